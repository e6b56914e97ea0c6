/*
 * Exercises BITMAPLISTBOX, a list widget whose rows are backed by a separate table of nodes
 * (ALISTBOX), each with an id and a text. ADDNODE hands out ids, while REMOVENODE, LISTCLEAR and
 * the Delete key take nodes out. The active row (NACTIVEINDEX) decides which node GETACTIVEID,
 * GETACTIVEVALUE and the double-click callback see. The last test checks the pixels drawn for
 * bitmap and file pictures. Keys go through QApplication::sendEvent, which delivers them
 * synchronously, so each check can follow its key press at once.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include "controls/ui/bitmap_list_box.h"
#include "controls/ui/icons.h"
#include "support/screenshot.h"
#include "support/test_env.h"
#include "tests/controls_ui/test_ctl_print.h"

namespace zeva::test {
namespace {
using namespace ui;

void press_key(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The box is created with the owner as its parent, so Qt deletes it together with the owner when
// the fixture goes out of scope. Showing the owner gives the box real geometry for the pixel
// checks.
struct Fixture {
  QWidget owner;
  BITMAPLISTBOX* box;
  Fixture() {
    owner.resize(260, 160);
    box = new BITMAPLISTBOX(&owner, 1, QPoint(10, 10), QSize(240, 140));
    owner.show();
  }
  // Reads the row texts top to bottom through node_of_row, writing "?" for a row with no node, so
  // any mismatch between rows and nodes shows up in the comparison.
  QStringList shown() const {
    QStringList out;
    for (int r = 0; r < box->count(); ++r) {
      const BitmapListNode* n = box->node_of_row(r);
      out << (n ? n->text : QStringLiteral("?"));
    }
    return out;
  }
};

TEST(BitmapListBox, NumbersRowsAndNodeSearch) {
  Fixture f;
  EXPECT_TRUE(f.box->EMPTY());
  EXPECT_EQ(f.box->ADDNODE("Arpa", 10), 2);  // the first node gets 2
  EXPECT_EQ(f.box->ADDNODE("Buğday", 20), 3);
  // A row placed at the top; its node still goes to the end of the table.
  EXPECT_EQ(f.box->ADDNODE("Mısır", 30, {}, 0, {}, 0), 4);
  EXPECT_EQ(f.shown(), QStringList({"Mısır", "Arpa", "Buğday"}));
  EXPECT_EQ(f.box->ALISTBOX().back().text, QStringLiteral("Mısır"));
  // TREESEEK gives a node's position in the table counted from 1, or 0 when the id is absent. The
  // table is Arpa(2), Buğday(3), Mısır(4), so id 3 is at position 2, while id 9 and an empty table
  // both give 0.
  EXPECT_EQ(TREESEEK(f.box->ALISTBOX(), 3), 2);
  EXPECT_EQ(TREESEEK(f.box->ALISTBOX(), 9), 0);
  EXPECT_EQ(TREESEEK({}, 2), 0);
  // Numbering goes on after LISTCLEAR.
  f.box->LISTCLEAR();
  EXPECT_TRUE(f.box->EMPTY());
  EXPECT_EQ(f.box->count(), 0);
  EXPECT_EQ(f.box->ADDNODE("Soya", 1), 5);
}

TEST(BitmapListBox, ActiveNodeValuesAndRemoval) {
  Fixture f;
  const int a = f.box->ADDNODE("Arpa", 10);
  const int b = f.box->ADDNODE("Buğday", 20);
  const int c = f.box->ADDNODE("Mısır", 30);
  f.box->setCurrentRow(1);
  EXPECT_EQ(f.box->NACTIVEINDEX, 1);
  EXPECT_EQ(f.box->GETACTIVEID(), b);
  EXPECT_EQ(f.box->GETACTIVEVALUE(), QVariant(20));
  // The setters return the box itself, so they chain; the new value is read back through the
  // active row.
  f.box->SETACTIVEVALUE(21).SETACTIVETEXT("Buğday 2");
  EXPECT_EQ(f.box->GETACTIVEVALUE(), QVariant(21));
  // Removing a node that is not the active one removes exactly that node and its row.
  f.box->REMOVENODE(c);
  EXPECT_EQ(f.shown(), QStringList({"Arpa", "Buğday 2"}));
  EXPECT_EQ(f.box->ALISTBOX().size(), 2u);
  EXPECT_EQ(f.box->GETACTIVEID(), b);
  // BONDELETE can refuse.
  f.box->BONDELETE = [](BITMAPLISTBOX*) { return true; };
  press_key(f.box, Qt::Key_Delete);
  EXPECT_EQ(f.box->count(), 2);
  f.box->BONDELETE = nullptr;
  press_key(f.box, Qt::Key_Delete);
  EXPECT_EQ(f.shown(), QStringList({"Arpa"}));
  EXPECT_EQ(f.box->ALISTBOX().front().id, a);
  // No active row: empty value; nothing to remove on an empty list.
  f.box->NACTIVEINDEX = 5;
  EXPECT_EQ(f.box->GETACTIVEID(), -1);
  EXPECT_EQ(f.box->GETACTIVEVALUE(), QVariant(QString()));
  f.box->LISTCLEAR();
  press_key(f.box, Qt::Key_Delete);
  EXPECT_TRUE(f.box->EMPTY());
  f.box->NDROPINDEX = 0;
  EXPECT_EQ(f.box->GETDROPPEDVALUE(), QVariant(QString()));
}

TEST(BitmapListBox, KeysAndDoubleClick) {
  Fixture f;
  f.box->ADDNODE("Arpa", 10);
  f.box->ADDNODE("Buğday", 20);
  f.box->setCurrentRow(0);
  // Up on the first row, and the second Down on the last row, leave the current row where it is.
  press_key(f.box, Qt::Key_Up);
  EXPECT_EQ(f.box->currentRow(), 0);
  press_key(f.box, Qt::Key_Down);
  press_key(f.box, Qt::Key_Down);
  EXPECT_EQ(f.box->currentRow(), 1);
  QVariant got;
  f.box->BONMOUSEDBLCLK = [&](BITMAPLISTBOX*, const QVariant& v) { got = v; };
  // The double-click callback receives the active row's value, 20 for Buğday.
  f.box->MOUSEBUTTONDOUBLECLICK();
  EXPECT_EQ(got, QVariant(20));
}

TEST(BitmapListBox, LookOfRowsAndPictures) {
  Fixture f;
  QPixmap bmp(20, 16);
  bmp.fill(Qt::red);
  const auto file = fresh_dir() / "resim.png";
  QPixmap filepic(20, 16);
  filepic.fill(Qt::green);
  {
    QPainter p(&filepic);
    p.fillRect(0, 0, 1, 1, Qt::blue);  // the first pixel's colour becomes transparent
  }
  ASSERT_TRUE(filepic.save(QString::fromStdString(file.string())));
  f.box->ADDNODE("Kırmızı", 1, bmp, 1);
  f.box->ADDNODE("Simge", 2, QVariant::fromValue(ZVATOD().icon()), 2);
  f.box->ADDNODE("Dosya", 3, {}, 4, QString::fromStdString(file.string()));
  f.box->ADDNODE("Eksik", 4, {}, 4, "/yok/yok.png");
  f.box->MULTILINE = true;
  f.box->ADDNODE("İki;satır", 5);
  f.box->setCurrentRow(0);
  EXPECT_EQ(f.box->picture_offset(2), QPoint(-6, -8));
  EXPECT_EQ(f.box->picture_offset(1), QPoint(0, 0));
  // With MULTILINE set, text_lines splits a row's text at ';' into separate lines.
  EXPECT_EQ(f.box->text_lines("İki;satır"), QStringList({"İki", "satır"}));
  // Without the focus the active row is highlighted; with it, plain and framed.
  f.box->clearFocus();
  EXPECT_TRUE(f.box->row_look(0).selected);
  EXPECT_FALSE(f.box->row_look(1).selected);
  const QImage img = f.box->viewport()->grab().toImage();
  const QRect r0 = f.box->visualItemRect(f.box->item(0));
  EXPECT_EQ(img.pixelColor(r0.topLeft() + QPoint(2, 2)), QColor(Qt::red));
  const QRect r2 = f.box->visualItemRect(f.box->item(2));
  // Row 2 holds the file picture. Its green body is drawn, while its top-left pixel, blue in the
  // file, shows the list's Base colour, so the first pixel's colour was drawn as transparent.
  EXPECT_EQ(img.pixelColor(r2.topLeft() + QPoint(5, 5)), QColor(Qt::green));
  EXPECT_EQ(img.pixelColor(r2.topLeft()), f.box->palette().color(QPalette::Base));
  EXPECT_EQ(r0.height(), 16);
  save_screenshot(&f.owner, "ctl_bitmap_list_box");
}

} // namespace
} // namespace zeva::test
