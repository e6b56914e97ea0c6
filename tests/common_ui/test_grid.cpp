#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "common/ui/grid.h"
#include "owners.h"
#include "support/qt_warnings.h"
#include "support/screenshot.h"

namespace zeva::test {
namespace {
using ui::EditMode;
using ui::Grid;

std::shared_ptr<ARRAYSERVER> ingredient_server() {
  std::vector<FieldDesc> fields{{"YMKOD", "N", 3, 0}, {"YMNAME", "C", 25, 0}, {"YMFIAT", "C", 11, 0},
                                {"YMACOZUM", "C", 11, 0}, {"STK", "L", 1, 0}};
  Rows rows{{1.0, std::string("Arpa"), std::string("     12.500"), std::string("     30.000"), true},
            {2.0, std::string("Mısır"), std::string("     14.000"), std::string("*     5.000"), false},
            {3.0, std::string("Soya Küspesi"), std::string("     25.000"), std::string("  *  20.000"), true},
            {4.0, std::string("Kepek"), std::string("      8.250"), std::string(""), true}};
  return std::make_shared<ARRAYSERVER>(fields, rows);
}

struct GridFixture : ::testing::Test {
  GridOwner owner;
  Grid* grid = new Grid(&owner);
  std::shared_ptr<ARRAYSERVER> server = ingredient_server();
  std::vector<EditMode> stages;

  void SetUp() override {
    owner.resize(600, 300);
    grid->setGeometry(0, 0, 600, 300);
    grid->USE(server);
    grid->add_all_columns();
    grid->GETOPENCOLUMN("YMKOD")->editable = false;
    grid->GETOPENCOLUMN("YMNAME")->editable = false;
    grid->GETOPENCOLUMN("YMACOZUM")->editable = false;
    owner.show();
    QApplication::processEvents();
  }
  std::string field(std::uint32_t recno, std::uint32_t f) {
    return AsString(server->DATA()[recno - 1][f - 1]);
  }
  QLineEdit* line() { return qobject_cast<QLineEdit*>(grid->open_editor()); }
};

TEST_F(GridFixture, ModelFollowsAppendDeletePackAndFieldChanges) {
  EXPECT_EQ(grid->row_count(), 4);
  EXPECT_EQ(grid->cell_text(2, 2), "Mısır");
  EXPECT_EQ(grid->cell_text(1, 1), "1");
  EXPECT_EQ(grid->GETROWNO(), 1);

  // Append: the new row shows and becomes current.
  ASSERT_TRUE(server->APPEND());
  server->FIELDPUT("YMNAME", std::string("Buğday"));
  EXPECT_EQ(grid->row_count(), 5);
  EXPECT_EQ(grid->GETROWNO(), 5);
  EXPECT_EQ(grid->cell_text(5, 2), "Buğday");  // from the server's buffer
  server->COMMIT();

  // Delete with deleted rows hidden: the row leaves the grid; pack removes it.
  server->SETDELETED(true);
  server->GOTO(2);
  EXPECT_EQ(grid->GETROWNO(), 2);
  server->DELETE();
  EXPECT_EQ(grid->row_count(), 4);
  EXPECT_EQ(grid->cell_text(2, 2), "Soya Küspesi");
  server->GOTO(2);
  server->PACK();
  EXPECT_EQ(server->RECCOUNT(), 4u);
  EXPECT_EQ(grid->row_count(), 4);
  EXPECT_EQ(grid->cell_text(4, 2), "Buğday");

  // The grid's current row moves the server, and the server's moves the grid.
  grid->go_to_row(3);
  EXPECT_EQ(server->RECNO(), 3u);
  server->GOTOP();
  EXPECT_EQ(grid->GETROWNO(), 1);
  server->GOBOTTOM();
  EXPECT_EQ(grid->GETROWNO(), 4);
}

TEST_F(GridFixture, SuspendedNotificationsWaitForRefresh) {
  server->SUSPENDNOTIFICATION();
  grid->SUSPENDUPDATE();
  EXPECT_FALSE(grid->updatesEnabled());
  for (int i = 0; i < 3; ++i) {
    server->APPEND();
    server->FIELDPUT("YMNAME", std::string("Yeni"));
  }
  EXPECT_EQ(grid->row_count(), 4);  // the grid heard nothing
  server->RESETNOTIFICATION();
  grid->RESTOREUPDATE();
  EXPECT_TRUE(grid->updatesEnabled());
  grid->REFRESH();
  EXPECT_EQ(grid->row_count(), 7);
  EXPECT_EQ(grid->GETROWNO(), 7);
  // Suspensions nest.
  grid->SUSPENDUPDATE();
  grid->SUSPENDUPDATE();
  grid->RESTOREUPDATE();
  EXPECT_FALSE(grid->updatesEnabled());
  grid->RESTOREUPDATE();
  EXPECT_TRUE(grid->updatesEnabled());
}

TEST_F(GridFixture, CellEditRunsItsStagesAndMayRewriteTheValue) {
  grid->on_cell_edit = [&](ui::CellEditEvent& e) {
    stages.push_back(e.mode);
    if (e.mode == EditMode::Taking && e.modified() && e.column == 3) {
      QString t = e.text().trimmed().replace(',', '.');
      e.set_text(QString("%1").arg(t.toDouble(), 11, 'f', 3));
    }
    if (e.mode == EditMode::Written) server->COMMIT();
    return true;
  };
  grid->go_to_row(2);
  grid->set_CURRENTCOLUMN(3);
  ASSERT_TRUE(grid->begin_edit());
  ASSERT_NE(line(), nullptr);
  EXPECT_EQ(line()->text(), "     14.000");
  line()->setText("12,5");
  grid->commit_edit();
  EXPECT_FALSE(grid->is_editing());
  EXPECT_EQ(stages, (std::vector<EditMode>{EditMode::Begin, EditMode::Taking, EditMode::Written}));
  EXPECT_EQ(field(2, 3), "     12.500");
  EXPECT_EQ(grid->cell_text(2, 3), "     12.500");

  // A column that is not editable opens no editor at all.
  grid->set_CURRENTCOLUMN(2);
  EXPECT_FALSE(grid->begin_edit());
}

TEST_F(GridFixture, RefusedBeginRefusedValueAndCancelledEditChangeNothing) {
  // Out-of-stock rows refuse the edit (as the ingredient window does).
  grid->on_cell_edit = [&](ui::CellEditEvent& e) {
    stages.push_back(e.mode);
    if (e.mode == EditMode::Begin) return std::get<bool>(server->DATA()[e.recno - 1][4]);
    if (e.mode == EditMode::Taking) return e.text().trimmed() != "0";
    return true;
  };
  grid->go_to_row(2);
  grid->set_CURRENTCOLUMN(3);
  ASSERT_EQ(server->RECNO(), 2u);
  EXPECT_FALSE(grid->begin_edit());
  EXPECT_FALSE(grid->is_editing());
  EXPECT_EQ(stages, std::vector<EditMode>{EditMode::Begin});

  // A value refused at the Taking stage is thrown away.
  stages.clear();
  grid->go_to_row(1);
  grid->set_CURRENTCOLUMN(3);
  ASSERT_TRUE(grid->begin_edit());
  line()->setText("0");
  grid->commit_edit();
  EXPECT_EQ(stages, (std::vector<EditMode>{EditMode::Begin, EditMode::Taking}));
  EXPECT_EQ(grid->cell_text(1, 3), "     12.500");

  // Cancelling: no Taking stage, nothing stored.
  stages.clear();
  ASSERT_TRUE(grid->begin_edit());
  line()->setText("99");
  grid->cancel_edit();
  EXPECT_FALSE(grid->is_editing());
  EXPECT_EQ(stages, std::vector<EditMode>{EditMode::Begin});
  EXPECT_EQ(grid->cell_text(1, 3), "     12.500");

  // Escape from the keyboard cancels as well.
  ASSERT_TRUE(grid->begin_edit());
  line()->setText("77");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(line(), &esc);
  EXPECT_FALSE(grid->is_editing());
  EXPECT_EQ(grid->cell_text(1, 3), "     12.500");
}

TEST_F(GridFixture, ComboEditorAndTypingFilterAndServerCommitOfOpenCell) {
  grid->GETOPENCOLUMN("YMNAME")->editable = true;
  grid->on_cell_edit = [&](ui::CellEditEvent& e) {
    if (e.mode == EditMode::Begin && e.column == 2) e.use_combo({"Arpa", "Mısır", "Kepek"});
    return true;
  };
  int changes = 0;
  grid->on_edit_change = [&](QLineEdit* ed) {
    if (grid->CURRENTCOLUMN() != 3) return;
    ++changes;
    // The typing filter of the editors: digits, points and commas only.
    QString t = ed->text();
    t.remove(QRegularExpression("[^0-9.,]"));
    if (t != ed->text()) ed->setText(t);
  };
  grid->go_to_row(4);
  grid->set_CURRENTCOLUMN(2);
  ASSERT_TRUE(grid->begin_edit());
  auto* combo = qobject_cast<QComboBox*>(grid->open_editor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 3);
  combo->setCurrentIndex(1);
  grid->commit_edit();
  EXPECT_EQ(grid->cell_text(4, 2), "Mısır");  // in the server's buffer until a commit
  server->COMMIT();
  EXPECT_EQ(field(4, 2), "Mısır");

  grid->set_CURRENTCOLUMN(3);
  ASSERT_TRUE(grid->begin_edit());
  line()->setText("1a2-,5");
  EXPECT_EQ(line()->text(), "12,5");
  EXPECT_GT(changes, 0);
  // The editors' way of storing an open cell: move the server by zero rows and
  // notify a whole-data change.
  server->SKIP(0);
  server->NOTIFY(Notify::FileChange);
  EXPECT_FALSE(grid->is_editing());
  EXPECT_EQ(grid->cell_text(4, 3), "12,5");
}

TEST_F(GridFixture, ColourConditionsAsCode) {
  std::vector<bool> in_stock{true, false, true, true};
  grid->add_condition(ui::row_flag([&](std::uint32_t r) { return in_stock[r - 1]; }, Qt::cyan));
  grid->add_condition(ui::odd_rows(QColor(128, 128, 128)));
  grid->GETOPENCOLUMN("YMACOZUM")->conditions.push_back(ui::leading_star("YMACOZUM"));
  const int cozum = 4;
  struct Case { int row, col; QColor fg, bg; };
  for (const Case& c : {Case{1, 2, QColor(), QColor(128, 128, 128)},      // odd, in stock
                        Case{2, 2, QColor(Qt::cyan), QColor()},           // out of stock, even
                        Case{2, cozum, QColor(Qt::red), QColor()},        // "*" wins in its column
                        Case{3, cozum, QColor(Qt::red), QColor(128, 128, 128)},  // "  *" counts too
                        Case{4, cozum, QColor(), QColor()},               // empty solution
                        Case{1, cozum, QColor(), QColor(128, 128, 128)}}) {
    auto [fg, bg] = grid->cell_colours(c.row, c.col);
    EXPECT_EQ(fg, c.fg) << c.row << "," << c.col;
    EXPECT_EQ(bg, c.bg) << c.row << "," << c.col;
  }
  // Flags change outside the grid: the colours follow at the next paint.
  in_stock[1] = true;
  EXPECT_FALSE(grid->cell_colours(2, 2).first.isValid());
  save_screenshot(&owner, "common_ui_grid_colours");
}

TEST_F(GridFixture, CheckColumnAndCheckBoxField) {
  ui::CheckColumn* check = grid->add_check_column("CHECK", 1);
  EXPECT_EQ(grid->GETCOLUMN(1), check);
  EXPECT_EQ(grid->GETOPENCOLUMN("YMKOD"), grid->GETCOLUMN(2));
  server->GOTO(2);
  check->CHECK();
  server->GOTO(4);
  check->CHECK();
  EXPECT_EQ(check->CHECKEDCOUNT(), 2u);
  EXPECT_TRUE(check->CHECKED());
  check->UNCHECK();
  EXPECT_FALSE(check->CHECKED());
  EXPECT_TRUE(check->is_marked(2));
  // The marks belong to the column, not to the rows' fields.
  EXPECT_EQ(server->FCOUNT(), 5u);
  check->UNCHECKALL();
  EXPECT_EQ(check->CHECKEDCOUNT(), 0u);

  // A logical field shown as a check box toggles with Space, through the stages.
  ui::GridColumn* stk = grid->GETOPENCOLUMN("STK");
  EXPECT_TRUE(stk->view_as_checkbox);
  grid->on_cell_edit = [&](ui::CellEditEvent& e) {
    stages.push_back(e.mode);
    if (e.mode == EditMode::Written) server->COMMIT();
    return true;
  };
  grid->go_to_row(1);
  grid->set_CURRENTCOLUMN(grid->column_position(stk));
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(grid, &space);
  EXPECT_EQ(field(1, 5), ".F.");
  EXPECT_EQ(stages, (std::vector<EditMode>{EditMode::Begin, EditMode::Written}));
  // Refused: nothing changes.
  grid->on_cell_edit = [](ui::CellEditEvent& e) { return e.mode != EditMode::Begin; };
  QApplication::sendEvent(grid, &space);
  EXPECT_EQ(field(1, 5), ".F.");
}

TEST_F(GridFixture, KeyBindingsAndTypedCharacters) {
  grid->bind_key(Qt::Key_Delete, &owner, "FDELETE");
  grid->bind_key(Qt::Key_Home, &owner, "GOTOP", Qt::ControlModifier);
  QString typed;
  grid->on_char = [&](QChar c) {
    typed += c;
    return true;
  };
  grid->go_to_row(1);
  grid->set_CURRENTCOLUMN(3);  // editable: a typed letter would start an edit otherwise
  for (auto [key, mods, text] : {std::tuple{Qt::Key_Delete, Qt::NoModifier, QString()},
                                 std::tuple{Qt::Key_Home, Qt::ControlModifier, QString()},
                                 std::tuple{Qt::Key_S, Qt::NoModifier, QString("s")},
                                 std::tuple{Qt::Key_O, Qt::NoModifier, QString("o")}}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(grid, &e);
  }
  EXPECT_EQ(owner.ran, (QStringList{"FDELETE", "GOTOP"}));
  EXPECT_EQ(typed, "so");
  EXPECT_FALSE(grid->is_editing());
  // Without the capture a typed digit opens the editor of an editable cell.
  grid->on_char = nullptr;
  QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
  QApplication::sendEvent(grid, &seven);
  EXPECT_TRUE(grid->is_editing());
}

TEST_F(GridFixture, HitTestingAndMouse) {
  grid->ENABLESELECTOR(true);
  QApplication::processEvents();
  const QRect cell = grid->visualRect(grid->model()->index(1, 2));
  const QPoint in_cell = grid->viewport()->geometry().topLeft() + cell.center();
  EXPECT_EQ(grid->GETCELLTOPOINT(in_cell), (ui::GridCell{3, 2}));
  const QPoint header = grid->horizontalHeader()->geometry().topLeft() + QPoint(cell.center().x(), 3);
  EXPECT_EQ(grid->GETCELLTOPOINT(header).row, 0);
  EXPECT_EQ(grid->GETCELLTOPOINT(header).column, 3);
  const QPoint selector = grid->verticalHeader()->geometry().topLeft() + QPoint(3, cell.center().y());
  EXPECT_EQ(grid->GETCELLTOPOINT(selector).column, 0);
  const QPoint below = grid->viewport()->geometry().topLeft() + QPoint(cell.center().x(), grid->viewport()->height() - 2);
  EXPECT_EQ(grid->GETCELLTOPOINT(below).row, 0);

  // A click moves the current cell and the server with it.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()), grid->viewport()->mapToGlobal(QPointF(cell.center())),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &press);
  EXPECT_EQ(grid->GETROWNO(), 2);
  EXPECT_EQ(grid->CURRENTCOLUMN(), 3);
  EXPECT_EQ(server->RECNO(), 2u);
}

TEST_F(GridFixture, ClipboardOfCellsCaptionsAndFrozenColumns) {
  grid->go_to_row(3);
  grid->set_CURRENTCOLUMN(2);
  EXPECT_EQ(grid->copy_cells(), "Soya Küspesi");
  EXPECT_EQ(QApplication::clipboard()->text(), "Soya Küspesi");
  grid->GETOPENCOLUMN("YMFIAT")->caption = "Fiyatı,\r\nKrş/Kg";
  grid->apply_columns();
  EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Fiyatı,\nKrş/Kg");
  grid->set_frozen_columns(2);
  ASSERT_NE(grid->frozen_view(), nullptr);
  EXPECT_FALSE(grid->frozen_view()->isColumnHidden(1));
  EXPECT_TRUE(grid->frozen_view()->isColumnHidden(2));
  EXPECT_EQ(grid->frozen_view()->width(), grid->columnWidth(0) + grid->columnWidth(1));
  save_screenshot(&owner, "common_ui_grid_frozen");
}

// A grid with two fixed columns and more price columns than it shows: typed
// numbers go in, and no edit makes Qt warn, whether it starts beside the fixed
// columns or out in the scrolled part, and whether Enter, a click on a fixed
// cell, a click on another cell or a click on a field outside the grid ends it.
// (The two views once shared one delegate, and every committed edit warned that
// the editor did not belong to the fixed columns' view; and a refresh that closed
// the editor inside its commit left the delegate's own close to warn.)
TEST(GridFrozenColumns, EditsAreTakenWithoutAnyQtWarning) {
  QtWarnings warnings;
  GridOwner owner;
  owner.resize(420, 240);
  auto* grid = new Grid(&owner);
  grid->setGeometry(0, 0, 420, 200);
  auto* elsewhere = new QLineEdit(&owner);
  elsewhere->setGeometry(0, 210, 200, 24);
  constexpr int kPrices = 12;
  std::vector<FieldDesc> fields{{"YMKOD", "N", 3, 0}, {"YMNAME", "C", 25, 0}};
  for (int i = 1; i <= kPrices; ++i) fields.push_back({"P" + std::to_string(i), "C", 11, 0});
  Rows rows;
  for (int r = 1; r <= 4; ++r) {
    Row row{double(r), std::string("Yem ") + std::to_string(r)};
    for (int i = 1; i <= kPrices; ++i) row.push_back(std::string("      1.000"));
    rows.push_back(row);
  }
  auto server = std::make_shared<ARRAYSERVER>(fields, rows);
  grid->USE(server);
  grid->add_all_columns();
  grid->GETOPENCOLUMN("YMKOD")->editable = false;
  grid->GETOPENCOLUMN("YMNAME")->editable = false;
  for (int c = 1; c <= 2 + kPrices; ++c) grid->GETCOLUMN(c)->width = 80;
  grid->apply_columns();
  grid->set_frozen_columns(2);
  std::vector<EditMode> stages;
  grid->on_cell_edit = [&](ui::CellEditEvent& e) {
    stages.push_back(e.mode);
    if (e.mode == EditMode::Taking && e.modified())
      e.set_text(QString("%1").arg(e.text().trimmed().replace(',', '.').toDouble(), 11, 'f', 3));
    if (e.mode == EditMode::Written) {
      server->COMMIT();
      grid->REFRESH();  // as the editors do after a stored value, closing the editor inside its commit
    }
    return true;
  };
  owner.show();
  owner.activateWindow();
  QApplication::processEvents();
  ASSERT_NE(grid->frozen_view(), nullptr);

  enum class End { Enter, FixedCell, OtherCell, FieldOutside };
  struct Case {
    const char* what;
    int row, column;
    End end;
    QString typed, stored;
  };
  const Case cases[] = {
      {"beside the fixed columns, Enter", 1, 3, End::Enter, "12,5", "     12.500"},
      {"beside the fixed columns, a click on a fixed cell", 2, 4, End::FixedCell, "3", "      3.000"},
      {"in the scrolled part, Enter", 3, 2 + kPrices, End::Enter, "7,25", "      7.250"},
      {"in the scrolled part, a click on another cell", 4, 2 + kPrices - 1, End::OtherCell, "8", "      8.000"},
      {"in the scrolled part, a click outside the grid", 2, 2 + kPrices, End::FieldOutside, "9", "      9.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stages.clear();
    grid->setFocus();
    grid->go_to_row(c.row);
    grid->set_CURRENTCOLUMN(c.column);
    QApplication::processEvents();
    // The first key opens the editor and goes into it; the others follow the focus.
    QTest::keyClick(grid, c.typed[0].toLatin1());
    ASSERT_TRUE(grid->is_editing());
    for (QChar ch : c.typed.mid(1)) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    const QRect fixed_cell = grid->frozen_view()->visualRect(grid->model()->index(c.row - 1, 1));
    const QRect other_cell = grid->visualRect(grid->model()->index(c.row - 1, c.column - 2));
    switch (c.end) {
    case End::Enter: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
    case End::FixedCell:
      QTest::mouseClick(grid->frozen_view()->viewport(), Qt::LeftButton, Qt::NoModifier, fixed_cell.center());
      break;
    case End::OtherCell: QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, other_cell.center()); break;
    case End::FieldOutside:
      QTest::mouseClick(elsewhere, Qt::LeftButton);
      elsewhere->setFocus();  // as the click gives it on a desktop
      break;
    }
    QApplication::processEvents();
    EXPECT_FALSE(grid->is_editing());
    EXPECT_EQ(stages, (std::vector<EditMode>{EditMode::Begin, EditMode::Taking, EditMode::Written}));
    EXPECT_EQ(AsString(server->DATA()[c.row - 1][c.column - 1]), c.stored.toStdString());
    EXPECT_EQ(warnings.texts().join("\n").toStdString(), "");
    warnings.clear();
  }
  save_screenshot(&owner, "common_ui_grid_frozen_edited");
}

} // namespace
} // namespace zeva::test

namespace zeva::test {
namespace {
TEST_F(GridFixture, PictureColumnIsChosenPerRowAndIsNoField) {
  std::vector<std::uint32_t> asked;
  ui::GridColumn* pic = grid->add_picture_column(
      "YMICON",
      [&](const ui::GridRow& r) {
        asked.push_back(r.recno);
        // A down arrow where the solution is flagged, none elsewhere.
        return r.text("YMACOZUM").find('*') != std::string::npos ? QIcon(QPixmap(16, 16)) : QIcon();
      },
      4);
  EXPECT_EQ(grid->GETCOLUMN(4), pic);
  EXPECT_EQ(grid->GETCOLUMN(5)->name, "YMACOZUM");  // the solution columns follow it
  EXPECT_EQ(pic->field, 0u);
  auto icon_at = [&](int row) {
    return grid->model()->data(grid->model()->index(row - 1, 3), Qt::DecorationRole).value<QIcon>();
  };
  EXPECT_TRUE(icon_at(1).isNull());
  EXPECT_FALSE(icon_at(2).isNull());
  EXPECT_FALSE(icon_at(3).isNull());
  EXPECT_TRUE(icon_at(4).isNull());
  EXPECT_NE(std::find(asked.begin(), asked.end(), 3u), asked.end());
  // The current record is read from the server's buffer.
  server->GOTO(1);
  server->FIELDPUT("YMACOZUM", std::string("*    1.000"));
  EXPECT_FALSE(icon_at(1).isNull());
  EXPECT_EQ(grid->cell_text(1, 4), "");
}
} // namespace
} // namespace zeva::test

namespace zeva::test {
namespace {
TEST(GridSetup, ColumnsOpenedBeforeTheServerFindTheirFields) {
  GridOwner owner;
  auto* grid = new Grid(&owner);
  grid->add_column("YMNAME");
  grid->add_column("STK");
  grid->add_column("NO_SUCH_FIELD");
  EXPECT_EQ(grid->row_count(), 0);
  EXPECT_EQ(grid->GETROWNO(), 0);
  grid->USE(ingredient_server());
  EXPECT_EQ(grid->cell_text(3, 1), "Soya Küspesi");
  EXPECT_TRUE(grid->GETCOLUMN(2)->view_as_checkbox);
  EXPECT_EQ(grid->cell_text(3, 3), "");
  // Detaching leaves an empty grid.
  grid->USE(nullptr);
  EXPECT_EQ(grid->row_count(), 0);
  EXPECT_EQ(grid->GETROWNO(), 0);
}
} // namespace
} // namespace zeva::test
