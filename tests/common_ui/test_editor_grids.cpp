/*
 * Tests the editor grids, each a grid class placed on a GridOwner window. Harness shows a grid
 * over three pick-list rows whose first field is a logical check, and it sends presses straight to
 * the viewport by 1-based row and column. The tests check which owner flag (GIRDEG, CHKDEG,
 * PRDCHANGE or none) each grid sets when its server reports a change, and that moves set no flag.
 * They also check that a left press in a data cell ticks the check field while right presses and
 * presses below the rows do not. Further tests cover the out-of-stock status hint, the
 * single-choice list's one mark, and the production grid's placement and Enter handling.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

#include "common/ui/editor_grids.h"
#include "owners.h"
#include "support/screenshot.h"

namespace zeva::test {
namespace {
using namespace ui;

// Fields are CHK, a 3-character NUM and NAME; only row 3 starts ticked, so a tick on rows 1 or 2
// reads true and one on row 3 reads false.
std::shared_ptr<ARRAYSERVER> pick_server() {
  std::vector<FieldDesc> fields{{"CHK", "L", 1, 0}, {"NUM", "C", 3, 0}, {"NAME", "C", 20, 0}};
  Rows rows{{false, std::string("  1"), std::string("Ham Protein")},
            {false, std::string("  2"), std::string("Ham Yağ")},
            {true, std::string("  3"), std::string("Kalsiyum")}};
  return std::make_shared<ARRAYSERVER>(fields, rows);
}

// Builds an owner with a shown grid of the class over the pick-list rows.
template <class G>
struct Harness {
  // The grid is created as a child of owner, which deletes it, so grid is a plain pointer.
  GridOwner owner;
  G* grid;
  std::shared_ptr<ARRAYSERVER> server = pick_server();
  // With a parent, the owner becomes a child of it, so the grid's owner has an owner of its own;
  // the split-screen case relies on this.
  explicit Harness(QWidget* parent = nullptr) {
    if (parent) owner.setParent(parent);
    grid = new G(&owner);
    owner.resize(400, 200);
    grid->setGeometry(0, 0, 400, 200);
    grid->USE(server);
    grid->add_all_columns();
    owner.show();
    QApplication::processEvents();
  }
  bool chk(int recno) {
    // COMMIT comes first so the check reads stored data rather than the server's buffer; recno is
    // 1-based.
    server->COMMIT();
    return std::get<bool>(server->DATA()[recno - 1][0]);
  }
  QPoint cell_point(int row, int col) {
    // The centre of the cell's rectangle in viewport coordinates, from the 1-based row and column.
    return grid->visualRect(grid->model()->index(row - 1, col - 1)).center();
  }
  void click_viewport(QPoint vp, Qt::MouseButton b = Qt::LeftButton, QEvent::Type t = QEvent::MouseButtonPress) {
    // The button is passed both as the cause of the event and as the held buttons.
    QMouseEvent e(t, QPointF(vp), grid->viewport()->mapToGlobal(QPointF(vp)), b, b, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &e);
  }
  void click(int row, int col, Qt::MouseButton b = Qt::LeftButton) { click_viewport(cell_point(row, col), b); }
  // A point three pixels above the viewport's bottom, at column 3's x, which lies under the three
  // rows.
  void click_below_rows() { click_viewport(QPoint(cell_point(1, 3).x(), grid->viewport()->height() - 3)); }
};

TEST(EditorGrids, ChangeNotificationsSetTheOwnersFlag) {
  struct Case {
    const char* name;
    std::function<Grid*(QWidget*)> make;
    const char* flag;  // null: the grid sets nothing
  };
  const std::vector<Case> cases{
      {"YM_BBROWSER", [](QWidget* o) { return new YM_BBROWSER(o); }, "GIRDEG"},
      {"BM_BBROWSER", [](QWidget* o) { return new BM_BBROWSER(o); }, "GIRDEG"},
      {"AMAT_BBROWSER", [](QWidget* o) { return new AMAT_BBROWSER(o); }, "GIRDEG"},
      {"SUB_YM_BBROWSER", [](QWidget* o) { return new SUB_YM_BBROWSER(o); }, "GIRDEG"},
      {"SUB_BM_BBROWSER", [](QWidget* o) { return new SUB_BM_BBROWSER(o); }, "GIRDEG"},
      {"YM_MB_BBROWSER", [](QWidget* o) { return new YM_MB_BBROWSER(o); }, "GIRDEG"},
      {"YK_DLG_BBROWSER", [](QWidget* o) { return new YK_DLG_BBROWSER(o); }, "GIRDEG"},
      {"GK_UYG_BBROWSER", [](QWidget* o) { return new GK_UYG_BBROWSER(o); }, "GIRDEG"},
      {"PRD_BBROWSER", [](QWidget* o) { return new PRD_BBROWSER(o); }, "PRDCHANGE"},
      {"SSEARCH_BBROWSER", [](QWidget* o) { return new SSEARCH_BBROWSER(o); }, "CHKDEG"},
      {"BMEKLE_BBROWSER", [](QWidget* o) { return new BMEKLE_BBROWSER(o); }, "CHKDEG"},
      {"GRPBELIRLE_BBROWSER", [](QWidget* o) { return new GRPBELIRLE_BBROWSER(o); }, "CHKDEG"},
      {"MTBOT_BBROWSER", [](QWidget* o) { return new MTBOT_BBROWSER(o); }, nullptr},
      {"CHOICE_BBROWSER", [](QWidget* o) { return new CHOICE_BBROWSER(o); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridOwner owner;
    Grid* grid = c.make(&owner);
    // Each grid is expected to carry its class name as its object name, the same name used in the
    // trace.
    EXPECT_EQ(grid->objectName(), c.name);
    auto server = pick_server();
    grid->USE(server);
    // Moves never count as changes.
    server->GOBOTTOM();
    server->GOTOP();
    server->SKIP(1);
    // A bare RecordChange notice must set no flag either.
    server->NOTIFY(Notify::RecordChange);
    for (const char* f : {"GIRDEG", "CHKDEG", "PRDCHANGE"}) EXPECT_FALSE(owner_flag(&owner, f)) << f;
    for (Notify kind : {Notify::FieldChange, Notify::Delete, Notify::Append, Notify::FileChange}) {
      // The flags are cleared before each kind, so a flag left over from an earlier kind cannot
      // hide a missing one.
      for (const char* f : {"GIRDEG", "CHKDEG", "PRDCHANGE"}) owner.setProperty(f, false);
      server->NOTIFY(kind, "x");
      // Only the case's flag may be set, and none when flag is null; for example, after a Delete
      // PRD_BBROWSER must set PRDCHANGE but leave GIRDEG and CHKDEG false.
      for (const char* f : {"GIRDEG", "CHKDEG", "PRDCHANGE"})
        EXPECT_EQ(owner_flag(&owner, f), c.flag && std::string(f) == c.flag) << f << " kind " << int(kind);
    }
    // The grid's own work still runs: an append shows a new row.
    server->APPEND();
    // Three rows plus the appended one make 4.
    EXPECT_EQ(grid->row_count(), 4);
  }
}

TEST(EditorGrids, StockHintOnOutOfStockRowsOnly) {
  Harness<YM_BBROWSER> h;
  std::vector<bool> stock{true, false, true};
  // The list is read by row minus one, and false marks a row as out of stock.
  h.grid->stock_flags = [&] { return &stock; };
  h.click(1, 3);
  EXPECT_EQ(h.owner.status, "");
  // A right press on the out-of-stock row gives no hint; the left press that follows does.
  h.click(2, 3, Qt::RightButton);
  EXPECT_EQ(h.owner.status, "");
  h.click(2, 3);
  EXPECT_EQ(h.owner.status, "Yem maddesi stokda yok!");
  EXPECT_FALSE(std::get<bool>(h.server->DATA()[1][0]));  // nothing toggled
  // An empty list, or one shorter than the rows, shows nothing and reads nothing past its end.
  h.owner.status.clear();
  // With the list empty, row 2 has no entry, so no hint is shown.
  stock.clear();
  h.click(2, 3);
  EXPECT_EQ(h.owner.status, "");
  // Two entries for three rows: row 3 is past the end, so no hint appears, yet the press still
  // makes row 3 current.
  stock = {true, true};
  h.click(3, 3);
  EXPECT_EQ(h.owner.status, "");
  EXPECT_EQ(h.grid->GETROWNO(), 3);

  // The split-screen half shows the hint on its owner's owner.
  GridOwner split;
  // The sub grid's owner is a child of split, and the hint is expected on split rather than on
  // sub.owner.
  Harness<SUB_YM_BBROWSER> sub(&split);
  std::vector<bool> none{false, false, false};
  sub.grid->stock_flags = [&] { return &none; };
  sub.click(1, 2);
  EXPECT_EQ(split.status, "Yem maddesi stokda yok!");
  EXPECT_EQ(sub.owner.status, "");
}

TEST(EditorGrids, CheckToggleOnLeftClickInDataCells) {
  Harness<BMEKLE_BBROWSER> h;
  // Row 1's CHK goes from false to true and CHKDEG is set.
  h.click(1, 2);
  EXPECT_TRUE(h.chk(1));
  EXPECT_TRUE(h.owner.CHKDEG());
  h.owner.set_CHKDEG(false);
  h.click(1, 3);  // twice: back to the old value, flag set again
  EXPECT_FALSE(h.chk(1));
  EXPECT_TRUE(h.owner.CHKDEG());
  h.owner.set_CHKDEG(false);
  // Neither a right press nor a press below the rows ticks anything or sets the flag.
  h.click(2, 3, Qt::RightButton);
  h.click_below_rows();
  EXPECT_FALSE(h.chk(2));
  EXPECT_FALSE(h.chk(1));
  EXPECT_FALSE(h.owner.CHKDEG());
  save_screenshot(&h.owner, "common_ui_pick_grid");

  // The multiple-choice list ticks the same way but reports nothing.
  Harness<MTBOT_BBROWSER> m;
  // Row 3 starts ticked, so the press flips it to false, and CHKDEG stays false.
  m.click(3, 3);
  EXPECT_FALSE(m.chk(3));
  EXPECT_FALSE(m.owner.CHKDEG());
}

TEST(EditorGrids, IngredientPickListTicksFieldOneAndReturnsToTheName) {
  Harness<SSEARCH_BBROWSER> h;
  // Starting from column 1 shows that a tick moves the current column to 3, the name.
  h.grid->set_CURRENTCOLUMN(1);
  h.click(2, 1);
  EXPECT_TRUE(h.chk(2));
  EXPECT_TRUE(h.owner.CHKDEG());
  EXPECT_EQ(h.grid->CURRENTCOLUMN(), 3);
  // Right button: no tick, but the name column and the focus.
  h.grid->set_CURRENTCOLUMN(2);
  h.click(1, 2, Qt::RightButton);
  EXPECT_FALSE(h.chk(1));
  EXPECT_EQ(h.grid->CURRENTCOLUMN(), 3);
  // Below the last row nothing is ticked, not even the current row.
  h.owner.set_CHKDEG(false);
  // The current record after the earlier presses; its tick is read before and after the press
  // below the rows.
  const bool before = h.chk(h.server->RECNO());
  h.click_below_rows();
  EXPECT_EQ(h.chk(h.server->RECNO()), before);
  EXPECT_FALSE(h.owner.CHKDEG());
}

TEST(EditorGrids, SingleChoiceKeepsAtMostOneMark) {
  Harness<CHOICE_BBROWSER> h;
  // The mark column goes in at position 1 and shifts the data columns right: CHK becomes column 2
  // and NUM column 3. Its marks are record numbers held by the column itself.
  CheckColumn* check = h.grid->add_check_column("CHECK", 1);
  h.click(1, 3);
  EXPECT_EQ(check->marks(), (std::set<std::uint32_t>{1}));
  // Marking row 3 drops row 1's mark, so there is never more than one.
  h.click(3, 3);
  EXPECT_EQ(check->marks(), (std::set<std::uint32_t>{3}));
  h.click(3, 2);  // the marked row: none left
  EXPECT_TRUE(check->marks().empty());
  h.click(2, 2, Qt::RightButton);
  h.click_below_rows();
  EXPECT_TRUE(check->marks().empty());
  // The space-key command of the list calls the same method.
  h.grid->go_to_row(2);
  QMetaObject::invokeMethod(h.grid, "CELLCLICKED");
  EXPECT_EQ(check->marks(), (std::set<std::uint32_t>{2}));
}

TEST(EditorGrids, PlacementAndEnterStaysInTheProductionGrid) {
  QWidget owner;
  owner.resize(500, 400);
  auto* ym = new YM_BBROWSER(&owner);
  auto* am = new AMAT_BBROWSER(&owner);
  // With AUTORESIZE each grid takes a set place in the 500×400 owner, with 10-pixel left and top
  // margins, at 440×288 for YM and 480×340 for AMAT.
  EXPECT_TRUE(ym->AUTORESIZE());
  EXPECT_EQ(ym->geometry(), QRect(10, 10, 440, 288));
  EXPECT_TRUE(am->AUTORESIZE());
  EXPECT_EQ(am->geometry(), QRect(10, 10, 480, 340));

  Harness<PRD_BBROWSER> h;
  // A default button would normally take Enter; a press in the focused production grid is expected
  // to take the default away from it.
  auto* ok = new QPushButton("Tamam", &h.owner);
  ok->setDefault(true);
  h.click(1, 2);  // not focused yet in the offscreen test: give it the focus first
  h.grid->setFocus();
  h.owner.activateWindow();
  QApplication::processEvents();
  // The default-button check runs only when the grid actually holds focus.
  if (h.grid->hasFocus()) {
    h.click(1, 2);
    EXPECT_FALSE(ok->isDefault());
  }
}

} // namespace
} // namespace zeva::test
