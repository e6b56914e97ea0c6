// Every item of every menu of both programs runs a command: a method of the
// window that shows the menu (or of its pane), of the program's shell, or a
// window class the shell opens. And every menu can be worked by its access
// letters: every title of a menu bar and every item has one, no two titles of
// a bar and no two items of a menu share one, no caption marks two. The menus are walked as the
// windows build them, over the same windows as the label-fit test.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <set>
#include <sstream>

#include "editors/ui/editor_pane.h"
#include "editors/ui/editor_window.h"
#include "fit_layout.h"
#include "fit_registry.h"
#include "fit_shell_test.h"
#include "maintenance/ui/main_shell.h"
#include "mixes/multi_mix.h"
#include "mixes/single_fixture.h"
#include "platform/ui/command.h"
#include "platform/ui/menu.h"
#include "reports/ui/pad_menus.h"
#include "reports/ui/pad_window.h"
#include "shell/ui/shell_menus.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"

namespace zeva::fit {
namespace {

using Resolver = std::function<bool(const QString&)>;

// How a menu is shown: as a window's menu bar (in the formulation program's
// multi-mix mode beside the shell's own "&Tüm Formüller" and "Tek &Formül
// Verileri"), or as a context menu, whose one popup is the menu itself.
enum class Shown { Bar, BarBesideSetPopups, Context };

// The access letter of a caption, upper-cased as a menu matches a typed key;
// null without one. `marks` counts the "&" that mark a letter ("&&" is a
// plain "&").
QChar access_letter(const QString& caption, int* marks) {
  QChar letter;
  *marks = 0;
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    if (++*marks == 1) letter = caption[i + 1].toUpper();
  }
  return letter;
}

// The items of a menu that no one answers, and its access-letter faults, one line each.
struct MenuAudit {
  std::ostringstream unanswered;
  std::ostringstream letters;
  std::set<std::string> menus;  // the menus walked, by name

  void walk(const ui::Menu* m, const std::string& where, const Resolver& resolves, Shown shown,
            bool formulation = true) {
    if (!m) return;
    menus.insert(m->name().toStdString());
    for (const auto& [id, command] : m->items())
      if (!resolves(command))
        unanswered << where << " / " << m->name().toStdString() << ": " << id << " " << command.toStdString() << "\n";
    const std::string at = where + " / " + m->name().toStdString();
    commands_.clear();
    for (const auto& [id, command] : m->items()) commands_[m->action(id)] = command;
    if (shown == Shown::Context) {
      for (QMenu* p : m->popups()) items(p, at, formulation);
      return;
    }
    std::vector<QString> titles;
    for (QMenu* p : m->popups()) titles.push_back(p->title());
    if (shown == Shown::BarBesideSetPopups) {
      const ui::MenuTable set_menu = ui::EMPTYSHELLMENU();
      for (const ui::MenuEntry& e : set_menu.entries)
        if (e.id == mixes::mb_id::kAllFormulasPopup || e.id == mixes::mb_id::kOneFormulaPopup)
          titles.push_back(e.caption);
    }
    one_menu(titles, at + " bar");
    // Their editing popup is Ya&zım (Alt+A is Araçlar alone).
    for (const QString& t : titles) {
      int marks = 0;
      if (formulation && QString(t).remove('&') == "Yazım" && access_letter(t, &marks) != QChar('Z'))
        letters << at << " bar: \"" << t.toStdString() << "\" not on Z\n";
    }
    for (QMenu* p : m->popups()) items(p, at, formulation);
  }

private:
  std::map<const QAction*, QString> commands_;  // of the menu being walked

  // Every caption with exactly one letter, and no letter twice.
  void one_menu(const std::vector<QString>& captions, const std::string& at) {
    std::map<QChar, QString> taken;
    for (const QString& c : captions) {
      int marks = 0;
      const QChar l = access_letter(c, &marks);
      const std::string shown = c.section('\t', 0, 0).toStdString();
      if (marks > 1) letters << at << ": \"" << shown << "\" marks " << marks << " letters\n";
      if (l.isNull()) {
        letters << at << ": \"" << shown << "\" has no letter\n";
        continue;
      }
      if (auto [it, fresh] = taken.emplace(l, c); !fresh)
        letters << at << ": \"" << it->second.section('\t', 0, 0).toStdString() << "\" and \"" << shown
                << "\" on " << QString(l).toStdString() << "\n";
    }
  }

  void items(QMenu* popup, const std::string& at, bool formulation) {
    std::vector<QString> captions;
    for (QAction* a : popup->actions()) {
      if (a->isSeparator()) continue;
      captions.push_back(a->text());
      if (a->menu()) items(a->menu(), at + " / " + a->menu()->title().toStdString(), formulation);
      // The formulation program's windows close on Ka&pat, whichever window it is.
      int marks = 0;
      const QString command = commands_.count(a) ? commands_.at(a) : QString();
      if (formulation && (command == "CLOSE" || command.startsWith("FILECLOSE")) &&
          access_letter(a->text(), &marks) != QChar('P'))
        letters << at << ": \"" << a->text().toStdString() << "\" closes, not on P\n";
    }
    one_menu(captions, at + " / " + popup->title().toStdString());
  }
};

class MenuCommands : public EveryWindowTest {};

TEST_F(MenuCommands, EveryItemOfEveryWindowsMenusRunsACommand) {
  ui::SSHELLWINDOW& shell = *shell_;
  maint_ui::SSHELLWINDOW maintenance;
  Context context{&shell};
  MenuAudit found;

  // The shells' own menus, in every mode.
  for (const ui::MenuTable& t : {ui::QEN_MAIN_MENU(), ui::EMPTYSHELLMENU(), ui::EMPTYSHELLMENU_SB()}) {
    ui::Menu m(t, &shell, {});
    found.walk(&m, "ZEVA_Tuvo12", [&](const QString& c) { return shell.resolves(c); }, Shown::Bar);
  }
  found.walk(maintenance.menu(), "ZEVA_Rod11", [&](const QString& c) { return maintenance.resolves(c); }, Shown::Bar,
             false);

  for (const Window& entry : windows()) {
    QWidget* w = nullptr;
    in_message_loop([&] {
      w = entry.open(context);
      if (w) w->show();
      QApplication::processEvents();
    });
    ASSERT_NE(w, nullptr) << entry.name;
    // The maintenance program's windows run in its own shell.
    const bool maint = entry.name.rfind("maint_", 0) == 0;
    const ui::ShellWindow& program =
        maint ? static_cast<ui::ShellWindow&>(maintenance) : static_cast<ui::ShellWindow&>(shell);
    if (auto* s = qobject_cast<ui::ShellWindow*>(w)) {
      found.walk(s->menu(), entry.name, [s](const QString& c) { return s->resolves(c); }, Shown::Bar, !maint);
    } else if (auto* child = qobject_cast<ui::ChildWindow*>(w)) {
      const Resolver by_window = [&](const QString& c) { return child->answers(c) || program.resolves(c); };
      // The report pad's menu stands on the shell while a pad is open; it goes to the pad first.
      const bool pad = qobject_cast<ui::PADWIN*>(child) != nullptr;
      found.walk(child->own_menu(), entry.name, by_window, maint || pad ? Shown::Bar : Shown::BarBesideSetPopups,
                 !maint);
      found.walk(child->context_menu(), entry.name, by_window, Shown::Context, !maint);
      if (auto* editor = qobject_cast<ui::EditorWindow*>(child))
        for (ui::EditorPane* pane : editor->panes())
          found.walk(pane->context_menu(), entry.name + " pane",
                     [&](const QString& c) { return ui::has_command(pane, c) || by_window(c); }, Shown::Context);
      if (pad) {
        const ui::Menu pad_menu(ui::STANDARDPADMENU(), &shell, {});
        found.walk(&pad_menu, entry.name, by_window, Shown::Bar);
      }
    } else {
      // The dialog-style editors' context menus call the dialog's methods.
      for (const ui::Menu* m : w->findChildren<ui::Menu*>())
        found.walk(m, entry.name, [w](const QString& c) { return ui::has_command(w, c); }, Shown::Context, !maint);
    }
    if (auto* child = qobject_cast<ui::ChildWindow*>(w)) child->end_window();
    else delete w;
    QApplication::processEvents();
  }
  const std::set<std::string> every_menu{
      // ZEVA_Tuvo12
      "QEN_MAIN_MENU", "EMPTYSHELLMENU", "EMPTYSHELLMENU_SB", "YM_GIRMENU", "YM_CON_MENU", "BM_GIRMENU", "BM_CON_MENU",
      "AMAT_GIRMENU", "AM_CONT_MENU", "YM_BM_BIR_MENU", "MB_YM_WMENU", "MB_CONT_MENU", "MEKO_ANAL_MENU",
      "MEKO_ANAL_CON_MENU", "STANDARDPADMENU", "ED_CONT_MENU",
      // ZEVA_Rod11 (its shell's menu is named EMPTYSHELLMENU too)
      "STANDARDSHELLMENU", "DW_CONT_MENU", "HT_KODAD_MENU", "HT_BMS_MENU", "BM_ED_CONT_MENU"};
  EXPECT_EQ(found.menus, every_menu);
  EXPECT_EQ(found.unanswered.str(), "");
  EXPECT_EQ(found.letters.str(), "");
}

} // namespace
} // namespace zeva::fit
