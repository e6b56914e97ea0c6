// The result window of a marginal price sweep, over rows made here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/ui/sweep_window.h"
#include "support/screenshot.h"

namespace zeva::ui {
namespace {

std::string n11(double v, int d) { return format_number(v, 11, d); }

// A sweep of `steps` price steps over three ingredients: wheat moves from the
// third step on, soy never, and an unpriced ingredient has blank amounts.
void sweep(std::size_t steps, double set_cost = 5000.0) {
  auto& G = optimizer::state();
  G.CMEKOYMADI = "  Soya Küspesi %44 ";
  G.AMEKOANAL.clear();
  G.AMEKOYMLIST = {{"2", "Buğday", "     10.800"}, {"12", "Soya Küspesi %44", "     21.000"}, {"40", "Kepek", ""}};
  for (std::size_t j = 0; j < steps; ++j) {
    G.AMEKOANAL.push_back({n11(20.0 + double(j), 2), n11(100.0 + double(j), 2), n11(set_cost + double(j), 2), n11(35, 2)});
    G.AMEKOYMLIST[0].push_back(n11(j < 2 ? 27.2 : 27.9, 3));
    G.AMEKOYMLIST[1].push_back(n11(5.6, 3));
    G.AMEKOYMLIST[2].push_back(std::string(11, ' '));
  }
  formula::mbset().merged.MB_ADEFPARMS = {"", "", "TL", "Kg"};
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

// Drags the handle of a scroll bar to `x` (in the bar) as a user does.
void drag_handle(QScrollBar* bar, int x) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.pageStep = bar->pageStep();
  opt.singleStep = bar->singleStep();
  opt.subControls = QStyle::SC_All;
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
  const QPoint to(x, handle.center().y());
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, handle.center());
  QMouseEvent move(QEvent::MouseMove, QPointF(to), bar->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
  QApplication::processEvents();
}

// Every step column the grid shows beside the code and the name is whole,
// with its figures and its footer; returns the first one shown (1-based).
int first_whole_step(MEKO_ANAL_WIND* w) {
  Grid* g = w->BROWSER();
  const QHeaderView* h = g->horizontalHeader();
  const int fixed = g->columnWidth(0) + g->columnWidth(1);
  const int room = g->viewport()->width();
  int first = 0;
  for (int c = 2; c < g->column_count(); ++c) {
    const int x = h->sectionViewportPosition(c);
    const int right = x + h->sectionSize(c);
    if (right <= fixed || x >= room) continue;  // under the fixed columns or right of the grid
    EXPECT_GE(x, fixed) << "column " << c + 1 << " lies partly under the code and the name";
    if (x < fixed) continue;
    if (!first) first = c + 1;
    if (right > room) continue;  // cut by the grid's right edge
    QLabel* footer = w->footer_row()->findChild<QLabel*>(QString("FOOTER%1").arg(c + 1));
    EXPECT_TRUE(footer && footer->isVisible()) << "column " << c + 1;
  }
  EXPECT_GT(first, 0) << "no step shown";
  return first;
}

// Scrolled to its end, as a user drags the scroll bar, the grid shows whole
// steps beside the code and the name, the first with its header figures and
// its footer; so it does wherever the handle is let go and after the keys.
TEST_F(SweepWindow, ScrolledStepsAreShownWholeBesideTheFixedColumns) {
  sweep(40, 23952.33);
  shell.resize(900, 500);
  shell.show();
  auto* w = new MEKO_ANAL_WIND(&shell, optimizer::state().AMEKOANAL);
  shell.open_child(w);
  QApplication::processEvents();
  Grid* g = w->BROWSER();
  QScrollBar* bar = g->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);

  drag_handle(bar, bar->width() - 1);
  EXPECT_EQ(bar->value(), bar->maximum());
  const int first = first_whole_step(w);
  // The last step is whole too.
  const int last = g->column_count() - 1;
  EXPECT_LE(g->horizontalHeader()->sectionViewportPosition(last) + g->columnWidth(last), g->viewport()->width());
  EXPECT_TRUE(w->footer_row()->findChild<QLabel*>(QString("FOOTER%1").arg(last + 1))->isVisible());
  const QString caption = g->GETCOLUMN(first)->caption;
  EXPECT_TRUE(caption.contains(QString::number(23952.33 + first - 4, 'f', 2))) << caption.toStdString();
  EXPECT_EQ(g->model()->headerData(first - 1, Qt::Horizontal).toString().split('\n').last().trimmed(),
            QString::number(23952.33 + first - 4, 'f', 2));
  test::save_screenshot(w, "MEKO_ANAL_WIND_scrolled_to_end");

  for (const int x : {bar->width() / 3, bar->width() / 2 + 7}) {
    SCOPED_TRACE(x);
    drag_handle(bar, x);
    first_whole_step(w);
  }
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 3, bar->height() / 2));  // the arrow
  QApplication::processEvents();
  first_whole_step(w);

  // Left from the first step shown brings the step before it out from under the name.
  const int shown = first_whole_step(w);
  g->setFocus();
  g->setCurrentIndex(g->model()->index(0, shown - 1));
  QTest::keyClick(g, Qt::Key_Left);
  QApplication::processEvents();
  EXPECT_EQ(g->currentIndex().column(), shown - 2);
  EXPECT_EQ(first_whole_step(w), shown - 1);
  // The code column is the grid's own: going there scrolls nothing away.
  const int at = bar->value();
  g->setCurrentIndex(g->model()->index(1, 0));
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), at);
  w->CLOSE();
}

} // namespace
} // namespace zeva::ui
