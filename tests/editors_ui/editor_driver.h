#pragma once
// Driving the editor windows in the shell as a user does: menu items and
// toolbar buttons clicked, cells typed into, modal dialogs answered when they
// are up.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

#include "dialogs/ui/choice_lists.h"
#include "dialogs_ui/driver.h"
#include "editors/ui/editor_pane.h"
#include "editors/ui/editor_window.h"
#include "platform/ui/shell_window.h"

namespace zeva::test {

// Acts on the next modal dialog of class T (whose caption is `caption`, when
// given) once it is up; fails the test when none comes.
template <class T>
void on_modal(std::function<void(T&)> act, QString caption = {}, int tries = 300) {
  QTimer::singleShot(10, [act, caption, tries] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (d && (caption.isEmpty() || d->windowTitle() == caption)) {
      act(*d);
      if (!d->is_ended()) {
        ADD_FAILURE() << d->class_name().toStdString() << " left open";
        d->end_dialog(0);
      }
    } else if (tries > 0) {
      on_modal<T>(act, caption, tries - 1);
    } else {
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " " << caption.toStdString();
    }
  });
}

// Clicks the toolbar button of a window's menu item.
inline void click_tool(ui::ChildWindow* w, int id) {
  ASSERT_NE(w->own_menu(), nullptr);
  QToolBar* bar = w->own_menu()->toolbar();
  ASSERT_NE(bar, nullptr);
  QWidget* button = bar->widgetForAction(w->own_menu()->action(id));
  ASSERT_NE(button, nullptr) << "no toolbar button for " << id;
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
}

// Clicks the toolbar button of a menu item of the shell's own menu.
inline void click_shell_tool(ui::ShellWindow& shell, int id) {
  ASSERT_NE(shell.menu(), nullptr);
  QToolBar* bar = shell.menu()->toolbar();
  ASSERT_NE(bar, nullptr);
  QWidget* button = bar->widgetForAction(shell.menu()->action(id));
  ASSERT_NE(button, nullptr) << "no toolbar button for " << id;
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
}

// A right click on a cell of a pane's grid, then a click on the item `id` of
// the context menu that pops up.
inline void context_item(ui::EditorPane* pane, int row, int column, int id) {
  ui::Grid* g = pane->grid();
  g->setFocus();
  g->scrollTo(g->model()->index(row - 1, column - 1));
  QApplication::processEvents();
  const QRect cell = g->visualRect(g->model()->index(row - 1, column - 1));
  QTest::mouseClick(g->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
  ASSERT_EQ(g->GETROWNO(), row) << "the right click did not move to the row";
  // What the desktop sends after a right click.
  QContextMenuEvent menu_event(QContextMenuEvent::Mouse, cell.center(), g->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(g->viewport(), &menu_event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "no context menu";
  QAction* a = pane->context_menu()->action(id);
  ASSERT_NE(a, nullptr) << "no item " << id;
  ASSERT_TRUE(a->isEnabled()) << "item " << id << " is disabled";
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
  QApplication::processEvents();
}

// The grid row (1-based) whose column `column` reads `text` (trimmed); 0 when none.
inline int row_of(ui::Grid* g, int column, const QString& text) {
  for (int r = 1; r <= g->row_count(); ++r)
    if (g->cell_text(r, column).trimmed() == text) return r;
  return 0;
}

// A left click on a cell, scrolled into view first.
inline void click_visible(ui::Grid* g, int row, int column) {
  g->scrollTo(g->model()->index(row - 1, column - 1));
  QApplication::processEvents();
  click_cell(g, row, column);
}

// Goes to a cell and types its first character there, which opens the cell's
// editor as in a spreadsheet (F2 is the menus' help key); the editor, or null
// when the edit was refused.
inline QLineEdit* open_cell(ui::Grid* g, int row, int column, QChar first = '1') {
  g->setFocus();
  g->go_to_row(row);
  g->set_CURRENTCOLUMN(column);
  g->scrollTo(g->model()->index(row - 1, column - 1));
  type_char(g, first);
  QApplication::processEvents();
  return qobject_cast<QLineEdit*>(g->open_editor());
}

// Types a value into a cell as a user does: the text over the old one, Enter.
inline void type_cell(ui::Grid* g, int row, int column, const QString& text) {
  ASSERT_FALSE(text.isEmpty());
  QLineEdit* line = open_cell(g, row, column, text[0]);
  ASSERT_NE(line, nullptr) << "no editor on row " << row << " column " << column;
  type(line, text.mid(1));
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();
}

// Answers the two choice lists of a new ratio row.
inline void choose_ratio(const QString& numerator, const QString& denominator) {
  on_modal<ui::BCHOICE>(
      [numerator, denominator](ui::BCHOICE& d) {
        click_cell(d.BROWSER, row_of(d.BROWSER, 3, numerator), 3);
        on_modal<ui::BCHOICE>(
            [denominator](ui::BCHOICE& e) {
              click_cell(e.BROWSER, row_of(e.BROWSER, 3, denominator), 3);
              click(e.PBTAMAM_BUTTON);
            },
            "Bölen Seçimi");
        click(d.PBTAMAM_BUTTON);
      },
      "Bölünen Seçimi");
}

// The open child of that class, after pending closes and opens.
template <class W>
W* window(ui::ShellWindow& shell, const char* class_name) {
  QApplication::processEvents();
  return qobject_cast<W*>(shell.GETDWINDOW(class_name));
}

} // namespace zeva::test
