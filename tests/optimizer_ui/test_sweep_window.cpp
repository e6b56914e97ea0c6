// The result window of a marginal price sweep, over rows made here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/ui/sweep_window.h"
#include "support/screenshot.h"

namespace zeva::ui {
namespace {

std::string n11(double v, int d) { return format_number(v, 11, d); }

// A sweep of `steps` price steps over three ingredients: wheat moves from the
// third step on, soy never, and an unpriced ingredient has blank amounts.
void sweep(std::size_t steps) {
  auto& G = optimizer::state();
  G.CMEKOYMADI = "  Soya Küspesi %44 ";
  G.AMEKOANAL.clear();
  G.AMEKOYMLIST = {{"2", "Buğday", "     10.800"}, {"12", "Soya Küspesi %44", "     21.000"}, {"40", "Kepek", ""}};
  for (std::size_t j = 0; j < steps; ++j) {
    G.AMEKOANAL.push_back({n11(20.0 + double(j), 2), n11(100.0 + double(j), 2), n11(5000.0 + double(j), 2), n11(35, 2)});
    G.AMEKOYMLIST[0].push_back(n11(j < 2 ? 27.2 : 27.9, 3));
    G.AMEKOYMLIST[1].push_back(n11(5.6, 3));
    G.AMEKOYMLIST[2].push_back(std::string(11, ' '));
  }
  formula::mb().MB_ADEFPARMS = {"", "", "TL", "Kg"};
}

struct SweepWindow : ::testing::Test {
  ShellWindow shell;
};

TEST_F(SweepWindow, OneColumnPerStepAndChangedAmountsMarked) {
  sweep(2);
  shell.resize(900, 500);
  shell.show();
  auto* w = new MEKO_ANAL_WIND(&shell, optimizer::state().AMEKOANAL);
  shell.open_child(w);
  Grid* g = w->BROWSER();
  EXPECT_EQ(w->windowTitle(), "Soya Küspesi %44-Marjinal Ekonomik Analiz Sonuçları");
  ASSERT_EQ(g->column_count(), 5);
  EXPECT_EQ(g->GETCOLUMN(3)->caption, "\r\nFiyatı,\r\nTL/Kg");
  EXPECT_EQ(g->GETCOLUMN(4)->caption, "      20.00\r\n     100.00\r\n    5000.00");
  EXPECT_EQ(g->GETCOLUMN(5)->name, "EANAL2");
  EXPECT_EQ(g->cell_text(1, 2), "Buğday");
  EXPECT_EQ(w->footers(), (std::vector<QString>{"#", "", "#", "# 35.00", "# 35.00"}));
  // Two steps: only the second can differ from the first, and here it does not.
  for (int row = 1; row <= 3; ++row) EXPECT_FALSE(g->cell_colours(row, 5).first.isValid()) << row;
  test::save_screenshot(w, "MEKO_ANAL_WIND");
  w->CLOSE();
  QApplication::processEvents();
  EXPECT_TRUE(shell.children_list().empty());
  EXPECT_EQ(optimizer::state().AMEKOANAL.size(), 2u) << "the window works on copies";
}

TEST_F(SweepWindow, ManyStepsStayApartAndOnlyChangesAreMarked) {
  sweep(120);
  shell.resize(900, 500);
  shell.show();
  auto* w = new MEKO_ANAL_WIND(&shell, optimizer::state().AMEKOANAL);
  shell.open_child(w);
  Grid* g = w->BROWSER();
  ASSERT_EQ(g->column_count(), 3 + 120);
  EXPECT_EQ(g->GETCOLUMN(3 + 100)->name, "EANAL100");
  EXPECT_EQ(g->GETCOLUMN(3 + 120)->name, "EANAL120");
  EXPECT_EQ(g->cell_text(1, 3 + 120), "     27.900");
  // Wheat differs from step 3 on; soy never; blank amounts count as 0.
  EXPECT_FALSE(g->cell_colours(1, 3 + 2).first.isValid());
  EXPECT_TRUE(g->cell_colours(1, 3 + 3).first.isValid());
  EXPECT_TRUE(g->cell_colours(1, 3 + 120).first.isValid());
  EXPECT_FALSE(g->cell_colours(2, 3 + 120).first.isValid());
  EXPECT_FALSE(g->cell_colours(3, 3 + 120).first.isValid());

  // Scrolled to the last step, the code and the name still stand at the left.
  QApplication::processEvents();
  g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
  QApplication::processEvents();
  ASSERT_GT(g->horizontalScrollBar()->maximum(), 0);
  for (int column : {0, 1}) {
    const QPoint at = g->viewport()->mapTo(g, QPoint(column == 0 ? 4 : g->columnWidth(0) + 4, 4));
    QWidget* shown = g->childAt(at);
    ASSERT_NE(g->frozen_view(), nullptr);
    ASSERT_EQ(shown, g->frozen_view()->viewport()) << "column " << column;
    const QModelIndex cell = g->frozen_view()->indexAt(g->frozen_view()->viewport()->mapFrom(g, at));
    EXPECT_EQ(cell.column(), column);
    EXPECT_EQ(cell.row(), 0);
  }
  EXPECT_TRUE(w->footer_row()->findChild<QLabel*>("FOOTER1")->isVisible());
  test::save_screenshot(w, "MEKO_ANAL_WIND_last_steps");
  w->CLOSE();
}

} // namespace
} // namespace zeva::ui
