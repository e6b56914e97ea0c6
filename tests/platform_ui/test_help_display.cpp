// The help display over a small guide: it opens at a topic's anchor with the
// topic's chapter current in the contents, keeps one window that a second
// topic moves and raises, goes back and forward, and finds a text in the page.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/message_service.h"
#include "platform/ui/help_display.h"
#include "platform/ui/shell_window.h"
#include "support/screenshot.h"
#include "support/window_keys.h"
#include "support/test_env.h"

namespace zeva::test {
namespace {

namespace fs = std::filesystem;

// A guide of two chapters, the second with a section; topics mark places in
// the middle of long chapters, so that showing one has to scroll.
fs::path write_guide() {
  const fs::path dir = fresh_dir("guide");
  std::ofstream out(dir / "Kilavuz.html");
  out << "<html><head><meta charset=\"utf-8\"><title>Deneme Kılavuzu</title></head><body>\n"
         "<h1 id=\"basla\"><a name=\"HelpContents\"></a>İçindekiler</h1>\n";
  for (int i = 0; i < 40; ++i) out << "<p>Giriş satırı " << i << "</p>\n";
  out << "<h1 id=\"formul\">Formül</h1>\n";
  for (int i = 0; i < 40; ++i) out << "<p>Formül satırı " << i << "</p>\n";
  out << "<h2 id=\"pencereler\">Pencereler</h2>\n<p><a name=\"Tekli Formül Verileri\"></a>Yem maddesi penceresi: "
         "gölge fiyat burada anlatılır.</p>\n";
  for (int i = 0; i < 40; ++i) out << "<p>Pencere satırı " << i << "</p>\n";
  out << "<p>Son söz: gölge fiyat.</p></body></html>\n";
  return dir / "Kilavuz.html";
}

// Typed as a user types, letter by letter (QTest knows no Turkish letters).
void type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

std::string s(const QString& q) { return q.toStdString(); }

void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { press_in_window(w, key, mods); }

// The document position of the anchor lies in the viewport.
bool anchor_in_view(QTextBrowser* b, const QString& anchor) {
  for (QTextBlock blk = b->document()->begin(); blk.isValid(); blk = blk.next())
    for (auto it = blk.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorNames().contains(anchor)) {
        QTextCursor c(b->document());
        c.setPosition(it.fragment().position());
        return b->viewport()->rect().contains(b->cursorRect(c).center());
      }
  return false;
}

TEST(HelpDisplay, OpensAtTheTopicAndOneWindowFollowsEveryHelpCommand) {
  {
    ui::HelpDisplay display(write_guide(), nullptr);
    std::string error;
    ASSERT_TRUE(display.show_topic("Tekli Formül Verileri", &error)) << error;
    QApplication::processEvents();
    EXPECT_TRUE(display.isVisible());
    EXPECT_EQ(s(display.windowTitle()), "Deneme Kılavuzu");
    EXPECT_EQ(s(display.shown_anchor()), "Tekli Formül Verileri");
    EXPECT_EQ(s(display.shown_section()), "pencereler");
    EXPECT_TRUE(anchor_in_view(display.browser(), "Tekli Formül Verileri"));
    // The contents: the chapters, the section under its chapter.
    ASSERT_EQ(display.contents()->topLevelItemCount(), 2);
    EXPECT_EQ(s(display.contents()->topLevelItem(1)->text(0)), "Formül");
    ASSERT_EQ(display.contents()->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(s(display.contents()->topLevelItem(1)->child(0)->text(0)), "Pencereler");
    save_screenshot(&display, "help_display_topic");

    // A second command with another topic moves the same window.
    ASSERT_TRUE(display.show_topic("HelpContents", &error));
    EXPECT_EQ(s(display.shown_section()), "basla");
    EXPECT_TRUE(anchor_in_view(display.browser(), "HelpContents"));
    // The same topic again after the reader scrolled away: back to its place.
    ASSERT_TRUE(display.show_topic("Tekli Formül Verileri", &error));
    display.browser()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(display.show_topic("Tekli Formül Verileri", &error));
    EXPECT_TRUE(anchor_in_view(display.browser(), "Tekli Formül Verileri"));
    // A topic the guide lacks opens it at its beginning.
    ASSERT_TRUE(display.show_topic("Bilinmeyen", &error));
    EXPECT_EQ(s(display.shown_anchor()), "");
    EXPECT_EQ(s(display.shown_section()), "basla");
  }
}

TEST(HelpDisplay, BackForwardAndTheContentsMoveThroughTheGuide) {
  ui::HelpDisplay display(write_guide(), nullptr);
  std::string error;
  ASSERT_TRUE(display.show_topic("HelpContents", &error)) << error;
  EXPECT_FALSE(display.back_action()->isEnabled());
  ASSERT_TRUE(display.show_topic("Tekli Formül Verileri", &error));
  ASSERT_TRUE(display.back_action()->isEnabled());

  press(&display, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(s(display.shown_anchor()), "HelpContents");
  EXPECT_EQ(s(display.shown_section()), "basla");
  ASSERT_TRUE(display.forward_action()->isEnabled());
  display.forward_action()->trigger();
  EXPECT_EQ(s(display.shown_anchor()), "Tekli Formül Verileri");

  // A click on a chapter in the contents goes there.
  QTreeWidgetItem* chapter = display.contents()->topLevelItem(1);
  const QRect at = display.contents()->visualItemRect(chapter);
  QTest::mouseClick(display.contents()->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
  EXPECT_EQ(s(display.shown_anchor()), "formul");
  EXPECT_TRUE(anchor_in_view(display.browser(), "formul"));
}

TEST(HelpDisplay, SearchFindsInThePageGoesRoundAndSaysWhenNothingIsThere) {
  ui::HelpDisplay display(write_guide(), nullptr);
  std::string error;
  ASSERT_TRUE(display.show_topic("HelpContents", &error)) << error;

  // Typed into the field: the first "gölge fiyat" below the top of the view.
  type(display.search_field(), "gölge fiyat");
  QTest::keyClick(display.search_field(), Qt::Key_Return);
  const int first = display.browser()->textCursor().selectionStart();
  EXPECT_EQ(s(display.browser()->textCursor().selectedText()), "gölge fiyat");
  EXPECT_TRUE(display.search_note()->text().isEmpty());
  // F3: the next one, further down; again: round the end to the first.
  press(&display, Qt::Key_F3);
  const int second = display.browser()->textCursor().selectionStart();
  EXPECT_GT(second, first);
  press(&display, Qt::Key_F3);
  EXPECT_EQ(display.browser()->textCursor().selectionStart(), first);
  // Shift+F3 goes backwards, round the beginning to the last one.
  press(&display, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(display.browser()->textCursor().selectionStart(), second);

  display.search_field()->clear();
  type(display.search_field(), "rasyon");
  QTest::keyClick(display.search_field(), Qt::Key_Return);
  EXPECT_EQ(s(display.search_note()->text()), "Bulunamadı.");
  save_screenshot(&display, "help_display_not_found");
}

TEST(HelpDisplay, TheShellKeepsOneDisplayAndReportsAGuideThatIsNotThere) {
  ScopedScriptedMessages script;
  ui::ShellWindow shell;
  const fs::path guide = write_guide();
  // The help-file name of earlier versions stands for the guide beside it.
  fs::path chm = guide;
  chm.replace_extension(".chm");
  EXPECT_EQ(ui::help_guide_path(chm), guide);
  shell.open_help(chm);
  ui::show_help_topic(&shell, "HelpContents");
  ui::HelpDisplay* first = shell.help_display();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  ui::show_help_topic(&shell, "Tekli Formül Verileri");
  EXPECT_EQ(shell.help_display(), first);
  EXPECT_EQ(s(first->shown_anchor()), "Tekli Formül Verileri");
  EXPECT_TRUE(script->shown().empty());

  const fs::path missing = fresh_dir("empty") / "ZEVA_Tuvo12.chm";
  shell.open_help(missing);
  ui::show_help_topic(&shell, "HelpIndex");
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].title, "Hata...");
  EXPECT_NE(script->shown()[0].text.find((missing.parent_path() / "ZEVA_Tuvo12.html").string()), std::string::npos)
      << script->shown()[0].text;
}

} // namespace
} // namespace zeva::test
