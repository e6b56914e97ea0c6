#pragma once
// The matrix editor of the maintenance program over the starter farm, driven
// as a user drives it: menu items, clicks on grid cells, keys typed into the
// cell editor, scripted answers to the message boxes.
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTest>

#include "common/turkish_text.h"
#include "maint_ui_fixture.h"
#include "maintenance/matrix_table.h"
#include "maintenance/ui/matrix_editor.h"

namespace zeva::maint_ui_test {

// A value as the matrix's 11-character cells hold it.
inline std::string pad_cell(const std::string& t) { return std::string(t.size() < 11 ? 11 - t.size() : 0, ' ') + t; }

class MatrixEditorTest : public MaintUiTest {
protected:
  void SetUp() override {
    MaintUiTest::SetUp();
    install_and_open_base_farm();
    shell = std::make_unique<maint_ui::SSHELLWINDOW>();
    shell->resize(1100, 760);
    shell->show();
    shell->MENUENABLES();
  }
  void TearDown() override {
    shell.reset();
    MaintUiTest::TearDown();
  }

  // "&Referans Matris Yazımı" from the shell's menu.
  maint_ui::RM_EDIT_WINDOW* open_editor() {
    shell->menu()->trigger(maint_ui::menu_id::kMatrix);
    QApplication::processEvents();
    return qobject_cast<maint_ui::RM_EDIT_WINDOW*>(shell->GETDWINDOW("RM_EDIT_WINDOW"));
  }
  // An item of the editor's own menu, as a click runs it.
  static void menu(maint_ui::RM_EDIT_WINDOW* w, int id) { ASSERT_TRUE(w->own_menu()->trigger(id)); }

  // The grid column (1-based) of a matrix field.
  static int column_of(maint_ui::RM_EDIT_WINDOW* w, const std::string& field) {
    for (std::size_t i = 0; i < w->fields().size(); ++i)
      if (w->fields()[i].name == field) return int(i + 1);
    return 0;
  }
  // The row (1-based) of an ingredient.
  static int row_of(maint_ui::RM_EDIT_WINDOW* w, const std::string& name) {
    for (std::size_t i = 0; i < w->rows()->DATA().size(); ++i)
      if (trim(std::get<std::string>(w->rows()->DATA()[i][1])) == name) return int(i + 1);
    return 0;
  }
  static std::string cell(maint_ui::RM_EDIT_WINDOW* w, int row, const std::string& field) {
    return w->BROWSER->cell_text(row, column_of(w, field)).toStdString();
  }

  // A left click (or double click) on a cell of a grid, scrolled into view first.
  static void click_cell(ui::Grid* grid, int row, int column, bool twice = false) {
    const QModelIndex i = grid->model()->index(row - 1, column - 1);
    grid->scrollTo(i);
    QApplication::processEvents();
    QTableView* view = grid;
    if (grid->frozen_view() && column <= grid->frozen_columns()) view = grid->frozen_view();
    if (twice)
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
    else
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
    QApplication::processEvents();
  }
  static void double_click_cell(ui::Grid* grid, int row, int column) { click_cell(grid, row, column, true); }

  // Typing into the current cell: the first key opens the cell editor, the
  // rest go into it, Enter stores the value.
  static void type_cell(ui::Grid* grid, const QString& text, bool enter = true) {
    QTest::keyClick(grid, text[0].toLatin1());
    auto* editor = qobject_cast<QLineEdit*>(grid->open_editor());
    ASSERT_NE(editor, nullptr) << "no cell editor";
    if (text.size() > 1) type(editor, text.mid(1));
    if (enter) QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }

  // Runs `act` on the next modal dialog of class D, also when another modal
  // dialog is still ending (one dialog of a command after the other).
  template <class D>
  static void next_modal(std::function<void(D*)> act, int tries = 300) {
    QTimer::singleShot(5, [act, tries] {
      if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
        act(d);
        return;
      }
      if (tries > 0) {
        next_modal<D>(act, tries - 1);
        return;
      }
      ADD_FAILURE() << "no modal " << D::staticMetaObject.className();
    });
  }

  std::unique_ptr<maint_ui::SSHELLWINDOW> shell;
};

} // namespace zeva::maint_ui_test
