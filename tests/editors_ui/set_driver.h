#pragma once
// Driving the multi-mix windows as a user does: a modal dialog answered from
// inside its loop once it is on screen, clicks on list rows and toolbar
// buttons, and a small set of feeds opened in the program's globals.
#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "dialogs_ui/driver.h"
#include "editors/editor_state.h"
#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/set_window_dialogs.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/price_sweep.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "mixes/multi_fixture.h"
#include "shell/ui/program.h"

namespace zeva::test {

// Runs `drive` on the next modal dialog of class D once it is on screen
// (waiting for it through the commands that open it, up to 20 seconds). A
// dialog that `drive` leaves open fails the test and is ended, unless it is one
// that its worker closes (`closes_itself`).
template <class D>
void when_shown(std::function<void(D&)> drive, bool closes_itself = false, int tries = 4000) {
  QTimer::singleShot(tries == 4000 ? 0 : 5, [drive, closes_itself, tries] {
    auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) {
      if (tries > 0) when_shown<D>(drive, closes_itself, tries - 1);
      else ADD_FAILURE() << D::staticMetaObject.className() << " never came";
      return;
    }
    d->activateWindow();
    QApplication::processEvents();
    drive(*d);
    if (closes_itself) return;
    if (!d->is_ended()) {
      ADD_FAILURE() << D::staticMetaObject.className() << " is still open";
      d->end_dialog(0);
    }
  });
}

// The next marginal price sweep starts `solves` solves, then holds its workers
// until it is stopped (or 20 seconds pass), so that a test stops a sweep at a
// known point whatever the machine's speed and however many workers it has.
inline void hold_sweeps_after(std::size_t solves) {
  auto started = std::make_shared<std::atomic<std::size_t>>(0);
  editors::state().sweep_pace = [solves, started](lp::SweepControl& c) {
    if (started->fetch_add(1) < solves) return;
    for (int waited = 0; !c.stop && waited < 20000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
}

// A left click on a row of a list view (0-based).
inline void click_row(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = list->topLevelItem(row);
  ASSERT_NE(item, nullptr) << "no row " << row;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

// A click on the toolbar button of a menu item.
inline void click_tool(ui::Menu* m, int id) {
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->toolbar(), nullptr);
  auto* b = qobject_cast<QToolButton*>(m->toolbar()->widgetForAction(m->action(id)));
  ASSERT_NE(b, nullptr) << "no toolbar button for " << id;
  QTest::mouseClick(b, Qt::LeftButton);
}

// The set-wide row of an ingredient after a solve of the set.
inline const formula::UltRow& set_row(const std::string& name) {
  for (const auto& r : formula::mbset().set_rows)
    if (formula::trim(r.cells[formula::YMNAME]) == name) return r.cells;
  static const formula::UltRow none(formula::ULT_CELLS, formula::blank11());
  ADD_FAILURE() << name << " has no set-wide row";
  return none;
}

// Replaces the text of a line edit as a user does: select all, type, leave.
inline void retype(QLineEdit* e, const QString& text) {
  ASSERT_NE(e, nullptr);
  e->setFocus();
  e->selectAll();
  type(e, text);
}

// Types a sweep's prices into the price-range dialog and leaves the last
// field with Tab (Enter there would be OK).
inline void type_sweep_prices(ui::HMFIYAT_ARALIGI_WIN& d, const QString& from, const QString& to, const QString& step) {
  retype(d.SLE_BFIYATI, from);
  retype(d.SLE_SFIYAT, to);
  retype(d.SLE_AARALIGI, step);
  key(d.SLE_AARALIGI, Qt::Key_Tab);
}

// The four registered feeds of a mill (three broiler feeds and a layer feed),
// each solved and saved, with the program's own dialogs installed.
class FourFeeds : public shell_test::MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas();
    set_formula("YT1.QXD", 4, 17.0, "YT-1");
    ui::install_program_windows();
  }
  // A formula's price of an ingredient; "none" when it lacks the ingredient.
  static std::string price_in(const formula::Formula& f, const std::string& name) {
    const long i = f.find_ingredient(name);
    return i < 0 ? std::string("none") : f.ingredients[std::size_t(i)].cells[formula::YMPRICE];
  }
  // The sheet record of an ingredient of the all-ingredient window.
  static std::uint32_t record_of(ui::OALL_ING_WIN* w, const std::string& name) {
    for (std::uint32_t r = 1; r <= w->sheet().rows(); ++r)
      if (w->sheet().name(r) == name) return r;
    ADD_FAILURE() << name << " is not in the set";
    return 0;
  }
};

} // namespace zeva::test
