#include <QApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include "platform/ui/command.h"
#include "support/screenshot.h"
#include "windows.h"

namespace zeva::test {
int AboutBox::created = 0;

namespace {
using ui::Dispatched;

ui::MenuTable start_menu() {
  using namespace ui;
  return MenuTable{"START",
                   {popup(1, "&Dosya", "FILE"),
                    item(11, "&Kaydet", "SAVE", "Kaydet", "Ctrl+K"),
                    item(12, "&Sil", "FDELETE", "Sil"),
                    separator(),
                    item(13, "&Çıkış\tAlt+F4", "FILEEXIT", "Programı sonlandır", "Alt+F4"),
                    item(14, "Kapalı", "SAVE", "", "", false),
                    end_popup(),
                    popup(2, "&Yardım", "HELP"),
                    item(21, "&İndeks\tF1", "HELPINDEX", "Yardım indeksi", "F1"),
                    check_item(22, "&Referans Matris", "SAVE", "", true),
                    item(23, "&Hakkında...", "QENHAKKINDA", "Hakkında"),
                    end_popup()},
                   {{13, ToolImage::Exit, "Programı sonlandır"}, tool_separator(), {11, ToolImage::Save, "Kaydet"}}};
}

ui::MenuTable editor_menu() {
  using namespace ui;
  return MenuTable{"EDITOR", {popup(5, "&Yazım", "_YAZIM"), item(51, "&Sil", "FDELETE", "Sil"), end_popup()}, {}};
}

QStringList menubar_titles(ui::ShellWindow& shell) {
  QStringList out;
  for (QAction* a : shell.menuBar()->actions()) out << a->text();
  return out;
}

TEST(ShellDispatch, CommandGoesToActiveChildThenShellThenWindowClass) {
  TestShell shell;
  shell.set_menu(start_menu());
  shell.resize(800, 600);
  shell.show();
  ui::RegisterWindow<AboutBox> reg("QENHAKKINDA");
  AboutBox::created = 0;

  // No child: the shell answers.
  EXPECT_EQ(shell.dispatch("SAVE"), Dispatched::Shell);
  EXPECT_EQ(shell.ran, QStringList{"shell:SAVE"});

  QStringList log;
  auto* ed = new Editor(&shell, "BYM_GIR_WIN", &log);
  shell.open_child(ed);
  // The child has SAVE: it runs there and not on the shell.
  EXPECT_EQ(shell.dispatch("SAVE"), Dispatched::Child);
  EXPECT_EQ(log, QStringList{"BYM_GIR_WIN:SAVE"});
  EXPECT_EQ(shell.ran.size(), 1);
  // The child lacks HELPINDEX: the shell's runs.
  EXPECT_EQ(shell.dispatch("HELPINDEX"), Dispatched::Shell);
  EXPECT_EQ(shell.ran.last(), "shell:HELPINDEX");

  // A name that no slot can carry reaches the child's MENUCOMMAND.
  EXPECT_EQ(shell.dispatch("YAZıM_DÜZENLE_SOL"), Dispatched::Child);
  EXPECT_EQ(log.last(), "BYM_GIR_WIN:YAZıM_DÜZENLE_SOL");

  // A window class: opened once, then brought forward.
  EXPECT_EQ(shell.dispatch("QENHAKKINDA"), Dispatched::Opened);
  EXPECT_EQ(AboutBox::created, 1);
  EXPECT_EQ(shell.active_child()->objectName(), "QENHAKKINDA");
  shell.mdi_area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(ed->parentWidget()));
  EXPECT_EQ(shell.dispatch("QENHAKKINDA"), Dispatched::Raised);
  EXPECT_EQ(AboutBox::created, 1);
  EXPECT_EQ(shell.active_child()->objectName(), "QENHAKKINDA");

  // Unknown names do nothing; signals and methods with arguments are not commands.
  EXPECT_EQ(shell.dispatch("NO_SUCH_COMMAND"), Dispatched::Unknown);
  EXPECT_EQ(shell.dispatch("destroyed"), Dispatched::Unknown);
  save_screenshot(&shell, "platform_ui_shell");
  for (QMdiSubWindow* sub : shell.mdi_area()->subWindowList()) {
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(sub->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(sub->size(), shell.mdi_area()->viewport()->size());
  }
  EXPECT_EQ(shell.dispatch("CLOSECHILDREN2"), Dispatched::Shell);  // has a default argument: callable
  ui::WindowRegistry::instance().remove("QENHAKKINDA");
}

TEST(ShellDispatch, MenuItemsAndAcceleratorsRunTheirCommands) {
  TestShell shell;
  ui::Menu* m = shell.set_menu(start_menu());
  shell.show();
  EXPECT_TRUE(m->trigger(11));
  EXPECT_EQ(shell.ran.last(), "shell:SAVE");
  EXPECT_FALSE(m->trigger(14));  // disabled
  EXPECT_FALSE(m->trigger(999));
  EXPECT_EQ(m->id_for_key(QKeySequence("Alt+F4")), 13);
  EXPECT_EQ(m->id_for_key(QKeySequence("F1")), 21);
  EXPECT_EQ(m->id_for_key(QKeySequence("F2")), 0);
  // The accelerator is on the shell, so it works while no menu is open.
  EXPECT_TRUE(shell.actions().contains(m->action(13)));
  // Toolbar buttons are the items' actions and follow their state.
  ASSERT_NE(m->toolbar(), nullptr);
  EXPECT_TRUE(m->toolbar()->actions().contains(m->action(11)));
  m->disable(11);
  EXPECT_FALSE(m->toolbar()->actions()[2]->isEnabled());
}

TEST(ShellMenu, CheckMarksAndUnknownItems) {
  TestShell shell;
  ui::Menu* m = shell.set_menu(start_menu());
  EXPECT_TRUE(m->ISCHECKED(22));
  m->uncheck(22);
  EXPECT_FALSE(m->ISCHECKED(22));
  m->check(11);
  EXPECT_TRUE(m->ISCHECKED(11));
  EXPECT_FALSE(m->ISCHECKED(4711));  // not held: reads false
  EXPECT_FALSE(m->is_enabled(4711));
  EXPECT_EQ(m->command(23), "QENHAKKINDA");
  EXPECT_EQ(m->status_text(21), "Yardım indeksi");
}

TEST(ShellMenu, MenuSwapsWithModeAndActiveChild) {
  TestShell shell;
  shell.set_menu(start_menu());
  shell.show();
  EXPECT_EQ(menubar_titles(shell), (QStringList{"&Dosya", "&Yardım"}));
  QToolBar* start_tb = shell.shown_menu()->toolbar();
  ASSERT_TRUE(start_tb && start_tb->isVisible());

  // A child with a menu of its own replaces the shell's menu and toolbar while active.
  QStringList log;
  auto* ed = new Editor(&shell, "BYM_GIR_WIN", &log);
  ed->set_menu(editor_menu());
  shell.open_child(ed);
  EXPECT_EQ(shell.shown_menu(), ed->own_menu());
  EXPECT_EQ(menubar_titles(shell), QStringList{"&Yazım"});
  EXPECT_FALSE(start_tb->isVisible());
  // Its item runs on the child.
  ed->own_menu()->trigger(51);
  EXPECT_EQ(log, QStringList{"BYM_GIR_WIN:FDELETE"});

  // A child without a menu shows the shell's.
  auto* plain = new Editor(&shell, "PLAIN", &log);
  shell.open_child(plain);
  EXPECT_EQ(shell.shown_menu(), shell.menu());

  // Closing the child with the menu brings back the shell's menu.
  shell.bring_forward(ed);
  EXPECT_EQ(shell.shown_menu(), ed->own_menu());
  ed->end_window();
  QApplication::processEvents();
  EXPECT_EQ(shell.shown_menu(), shell.menu());

  // A mode change replaces the whole menu.
  ui::Menu* second = shell.set_menu(editor_menu());
  plain->end_window();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(shell.shown_menu(), second);
  EXPECT_EQ(menubar_titles(shell), QStringList{"&Yazım"});
  EXPECT_EQ(shell.findChildren<QToolBar*>().size(), 0);  // the old toolbar went with its menu
}

TEST(ShellChildren, RegisterFindAndCloseOnce) {
  TestShell shell;
  shell.show();
  QStringList log;
  auto* a = new Editor(&shell, "BYM_GIR_WIN", &log);
  auto* b = new Editor(&shell, "BBM_GIR_WIN", &log);
  auto* c = new Editor(&shell, "OALL_ING_WIN", &log);
  for (auto* e : {a, b, c}) shell.open_child(e);
  shell.ADDCHILD(a);  // a second registration is ignored
  EXPECT_EQ(shell.children_list().size(), 3u);
  EXPECT_EQ(shell.GETDWINDOW("BBM_GIR_WIN"), b);
  EXPECT_EQ(shell.GETDWINDOW("NONE"), nullptr);

  // CLOSECHILDREN2 closes all but the all-ingredient window, which stays listed.
  shell.CLOSECHILDREN2();
  EXPECT_EQ(log, (QStringList{"BYM_GIR_WIN:closed", "BBM_GIR_WIN:closed"}));
  ASSERT_EQ(shell.children_list().size(), 1u);
  EXPECT_EQ(shell.children_list()[0], c);
  EXPECT_EQ(shell.GETDWINDOW("BYM_GIR_WIN"), nullptr);  // closed windows are never found
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(shell.mdi_area()->subWindowList().size(), 1);

  // A child that refuses its close stays open and listed; the others close.
  auto* d = new Editor(&shell, "BAMAT_GIR_WIN", &log);
  shell.open_child(d);
  d->refuse = true;
  log.clear();
  shell.CLOSECHILDREN();
  EXPECT_EQ(log, QStringList{"OALL_ING_WIN:closed"});
  ASSERT_EQ(shell.children_list().size(), 1u);
  EXPECT_EQ(shell.children_list()[0], d);
  EXPECT_TRUE(d->isVisible());
  d->refuse = false;
  shell.CLOSECHILDREN();
  EXPECT_TRUE(shell.children_list().empty());
  EXPECT_EQ(d->closes, 1);
  // Closing again through any path runs nothing twice.
  EXPECT_TRUE(d->end_window());
  EXPECT_EQ(d->closes, 1);
}

TEST(ShellChildren, ClosingTheShellClosesItsChildrenUnlessRefused) {
  QStringList log;
  {
    TestShell shell;
    shell.show();
    auto* a = new Editor(&shell, "BYM_GIR_WIN", &log);
    shell.open_child(a);
    shell.allow_close = false;
    EXPECT_FALSE(shell.close());
    EXPECT_TRUE(log.isEmpty());
    shell.allow_close = true;
    EXPECT_TRUE(shell.close());
    EXPECT_EQ(log, QStringList{"BYM_GIR_WIN:closed"});
  }
  // Destroying a shell with open children is clean too (checked under ASan).
  {
    TestShell shell;
    auto* a = new Editor(&shell, "BYM_GIR_WIN", &log);
    a->set_menu(editor_menu());
    shell.open_child(a);
  }
}

TEST(ShellStatus, StatusMessageAndClock) {
  TestShell shell;
  QStringList log;
  auto* a = new Editor(&shell, "BYM_GIR_WIN", &log);
  shell.open_child(a);
  a->STATUSMESSAGE("Yem maddesi stokda yok!");
  EXPECT_EQ(shell.status_text(), "Yem maddesi stokda yok!");
  EXPECT_TRUE(QTime::fromString(shell.clock()->text(), "HH:mm:ss").isValid());
}

} // namespace
} // namespace zeva::test

namespace zeva::test {
namespace {
TEST(ShellMenu, ACommandMayReplaceTheMenuThatRanIt) {
  ModeShell shell;
  shell.show();
  ui::Menu* first = shell.set_menu(start_menu());
  QPointer<ui::Menu> watch(first);
  ASSERT_TRUE(first->trigger(11));  // SAVE switches to the single-mix menu
  EXPECT_EQ(shell.modes, 1);
  EXPECT_NE(shell.menu(), first);
  EXPECT_FALSE(watch.isNull());  // still alive while its command runs
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(menubar_titles(shell), QStringList{"&Yazım"});
}
} // namespace
} // namespace zeva::test
