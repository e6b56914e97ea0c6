/*
 * Tests the common UI controls one at a time and then together on one panel. The controls covered
 * are edit and list boxes that hand Escape to their owner's PBIPTAL slot, a combo box whose VALUE
 * depends on having a current item, column fitting of tree lists, list check boxes that tick only
 * on their indicator, a grid column that flips a logical field on a click, and a progress bar that
 * stops at its maximum. Each test builds real widgets, sends synthetic Qt events straight to them
 * with sendEvent and checks the state that results. Several tests save a screenshot once their
 * checks have run.
 */
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

#include "common/ui/controls.h"
#include "owners.h"
#include "platform/ui/dialog.h"
#include "support/screenshot.h"

namespace zeva::test {
namespace {
using namespace ui;


// Each Escape is expected to reach the owner's PBIPTAL slot, so one per control gives the count of
// 2 checked below.
TEST(Controls, EscapeInEditCallsTheOwnersCancelOnce) {
  GridOwner owner;  // has PBIPTAL
  auto* sle = new XQSLE(&owner);
  auto* list = new XQLISTBOX(&owner);
  owner.show();
  // The casts give the initializer list a single element type, so both controls go through the
  // same Escape press.
  for (QWidget* w : {static_cast<QWidget*>(sle), static_cast<QWidget*>(list)}) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
  }
  EXPECT_EQ(owner.cancels, 2);
  // An ordinary key must still reach the edit as text and must not count as a cancel, so the count
  // stays at 2.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(sle, &a);
  EXPECT_EQ(sle->text(), "a");
  EXPECT_EQ(owner.cancels, 2);
}

TEST(Controls, ComboValueNeedsACurrentItem) {
  COMBOBOXEX cb;
  EXPECT_FALSE(cb.VALUE().has_value());
  cb.add_item("ZEVA-01", QString("ZEVA01.QXD"));
  cb.add_item("ZEVA-02", QString("ZEVA02.QXD"));
  // Index 1 is the second item, so VALUE returns its stored data, not its caption.
  cb.setCurrentIndex(1);
  EXPECT_EQ(cb.VALUE()->toString(), "ZEVA02.QXD");
  cb.setCurrentIndex(-1);
  EXPECT_FALSE(cb.VALUE().has_value());  // never the first item's value
}

TEST(Controls, ListViewColumnsFitItemsAndCaptions) {
  QTreeWidget empty;
  AUTOSIZE(&empty);  // no columns: nothing happens
  QTreeWidget list;
  // The second caption is far longer than its items, so header width decides column 1, while
  // column 0's long item outweighs the short caption.
  list.setHeaderLabels({"Kod", "Çok uzun bir sütun başlığı"});
  for (auto [a, b] : {std::pair{"ZEVA-0001-BÜYÜKBAŞ-BESİ", "x"}, std::pair{"K", "y"}})
    new QTreeWidgetItem(&list, QStringList{a, b});
  list.show();
  AUTOSIZE(&list);
  // Column 0: its widest item is wider than its caption; column 1 the other way.
  const int item0 = list.sizeHintForIndex(list.model()->index(0, 0)).width();
  // The expected width is the larger of the widest item hint and the header hint; the two checks
  // after it show which side wins in each column.
  EXPECT_EQ(list.columnWidth(0), std::max(item0, list.header()->sectionSizeHint(0)));
  EXPECT_GT(item0, list.header()->sectionSizeHint(0));
  EXPECT_EQ(list.columnWidth(1), list.header()->sectionSizeHint(1));
  EXPECT_GT(list.header()->sectionSizeHint(1), list.sizeHintForIndex(list.model()->index(0, 1)).width());
}

TEST(Controls, ListViewTicksOnlyOnTheCheckBox) {
  LSTVIEW_ list;
  list.setHeaderLabels({"Formül"});
  list.resize(300, 200);
  auto* item = new QTreeWidgetItem(&list, QStringList{"ZEVA-01 Besi"});
  item->setCheckState(0, Qt::Unchecked);
  list.show();
  QApplication::processEvents();
  const QRect r = list.visualItemRect(item);
  // The indicator's centre is worked out the way the style lays out a checkable text item, using
  // the row rectangle cut to column 0's width.
  QStyleOptionViewItem opt;
  opt.initFrom(&list);
  opt.rect = r;
  opt.rect.setWidth(list.columnWidth(0));
  opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QPoint box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &list).center();
  // A point on the label, 20 pixels in from the row's right edge, which the hit test must not take
  // for the box.
  const QPoint label(r.right() - 20, r.center().y());
  // Each call sends the given event and then a release at the same viewport point, as a real click
  // would.
  auto send = [&](QEvent::Type t, QPoint p) {
    QMouseEvent e(t, QPointF(p), list.viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &e);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), list.viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &up);
  };
  EXPECT_TRUE(list.GETCHECKBOXATPOSITION_(box));
  EXPECT_FALSE(list.GETCHECKBOXATPOSITION_(label));
  // A press on the label must leave the item unticked.
  send(QEvent::MouseButtonPress, label);
  EXPECT_EQ(item->checkState(0), Qt::Unchecked);
  send(QEvent::MouseButtonPress, box);
  EXPECT_EQ(item->checkState(0), Qt::Checked);
  // A double click: once on the press, once on the double-click message.
  send(QEvent::MouseButtonPress, box);
  send(QEvent::MouseButtonDblClick, box);
  EXPECT_EQ(item->checkState(0), Qt::Checked);
  save_screenshot(&list, "common_ui_listview");
  // With CHECKBOXES off, even a press on the indicator must no longer flip the item.
  list.CHECKBOXES = false;
  send(QEvent::MouseButtonPress, box);
  EXPECT_EQ(item->checkState(0), Qt::Checked);
}

TEST(Controls, CheckBoxColumnFlipsItsFieldOnAClick) {
  GridOwner owner;
  auto* grid = new CBBROWSER(&owner);
  grid->setGeometry(0, 0, 400, 200);
  // FIAT is type N with 3 as its last number, and its cell is expected to show three decimals, as
  // in "12.500".
  auto server = std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"SEC", "L", 1, 0}, {"AD", "C", 20, 0}, {"FIAT", "N", 11, 3}},
      Rows{{false, std::string("Arpa"), 12.5}, {true, std::string("Mısır"), 14.0}});
  grid->USE(server);
  grid->open_column(std::make_unique<CHKBOXCOLUMN>(grid, "SEC"));
  grid->add_column("AD");
  GridColumn* fiat = RDATACOLUMN(grid, "FIAT");
  EXPECT_EQ(fiat->alignment, Qt::AlignRight | Qt::AlignVCenter);
  // Columns count from 1: the check-box column is 1, AD is 2 and FIAT is 3, so cell (1, 3) is
  // Arpa's price.
  EXPECT_EQ(grid->cell_text(1, 3), "12.500");
  owner.show();
  QApplication::processEvents();
  int field_changes = 0;
  // Counts only FieldChange notices and gives no answer to any notice.
  FunctionClient counter([&](ARRAYSERVER&, Notify k, const std::string&) -> std::optional<bool> {
    if (k == Notify::FieldChange) ++field_changes;
    return std::nullopt;
  });
  server->RegisterClient(&counter);
  auto click = [&](int row, int col) {
    // Turns the 1-based row and column into the model's 0-based index; only a press is sent, with
    // no release.
    const QPoint p = grid->visualRect(grid->model()->index(row - 1, col - 1)).center();
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), grid->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &e);
  };
  click(1, 1);
  EXPECT_TRUE(std::get<bool>(server->DATA()[0][0]));  // written at once
  EXPECT_GE(field_changes, 1);
  click(2, 2);  // another column: nothing
  EXPECT_TRUE(std::get<bool>(server->DATA()[1][0]));
  // Row 2 started true, so a press on its check cell flips it to false.
  click(2, 1);
  EXPECT_FALSE(std::get<bool>(server->DATA()[1][0]));
  save_screenshot(&owner, "common_ui_cbbrowser");
  // Unregistered before counter leaves scope, so the server is not left holding a pointer to it.
  server->UnRegisterClient(&counter);
}

TEST(Controls, ProgressBarMovesOneStepPerCall) {
  XQPROGBAR bar;
  bar.setRange(0, 10);
  // The range is 0 to 10: four calls give 4, and twenty more stop at 10.
  for (int i = 0; i < 4; ++i) bar.MOVEBAR();
  EXPECT_EQ(bar.value(), 4);
  for (int i = 0; i < 20; ++i) bar.MOVEBAR();
  EXPECT_EQ(bar.value(), 10);
}

} // namespace
} // namespace zeva::test

namespace zeva::test {
namespace {
// A panel of one of each control shows what each holds.
TEST(Controls, PanelOfEachControlShowsItsContent) {
  QWidget panel;
  // The controls sit at fixed coordinates on a 420×260 panel so that none overlaps another in the
  // screenshot.
  panel.resize(420, 260);
  auto* sle = new ui::XQSLE(&panel);
  sle->setGeometry(10, 10, 180, 24);
  sle->setText("Karma yem");
  auto* cb = new ui::COMBOBOXEX(&panel);
  cb->setGeometry(200, 10, 200, 24);
  // The first item, with an empty value, is the one expected to be current after showing.
  cb->add_item("< Karma yem kodu >", QString());
  cb->add_item("ZEVA-01", QString("ZEVA01.QXD"));
  auto* lb = new ui::XQLISTBOX(&panel);
  lb->setGeometry(10, 44, 180, 90);
  lb->addItems({"Ham Protein", "Ham Yağ", "Kalsiyum"});
  auto* xcb = new ui::XQCOMBOBOX(&panel);
  xcb->setGeometry(200, 44, 200, 24);
  xcb->addItems({"Topla", "Çarp"});
  auto* bar = new ui::XQPROGBAR(&panel);
  bar->setGeometry(200, 80, 200, 20);
  bar->setRange(0, 10);
  for (int i = 0; i < 6; ++i) bar->MOVEBAR();
  auto* lv = new ui::LSTVIEW_(&panel);
  lv->setGeometry(10, 144, 390, 100);
  lv->setHeaderLabels({"Kod", "Formül", "Miktar"});
  for (auto [k, f, m] : {std::tuple{"01", "Besi Yemi", "1000.00"}, std::tuple{"02", "Süt Yemi", "2500.00"}}) {
    auto* it = new QTreeWidgetItem(lv, QStringList{k, f, m});
    it->setCheckState(0, Qt::Checked);
  }
  // Runs after the rows exist; the loop below needs every column to be at least as wide as each of
  // its cells' size hints.
  ui::AUTOSIZE(lv);
  panel.show();
  QApplication::processEvents();
  EXPECT_EQ(sle->text(), "Karma yem");
  EXPECT_EQ(cb->currentText(), "< Karma yem kodu >");
  EXPECT_EQ(lb->count(), 3);
  EXPECT_EQ(bar->value(), 6);
  for (int c = 0; c < lv->columnCount(); ++c)
    for (int r = 0; r < lv->topLevelItemCount(); ++r)
      EXPECT_GE(lv->columnWidth(c), lv->sizeHintForIndex(lv->model()->index(r, c)).width()) << r << ", " << c;
  EXPECT_EQ(lv->topLevelItem(1)->checkState(0), Qt::Checked);
  save_screenshot(&panel, "common_ui_controls");
}
} // namespace
} // namespace zeva::test

#include "moc_owners.cpp"
