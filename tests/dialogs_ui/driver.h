#pragma once
// Runs a dialog modally, as its caller does, and drives it from inside its
// message loop with QTest: clicks on buttons and grid cells, typed keys.
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "common/ui/grid.h"
#include "platform/ui/dialog.h"
#include "support/screenshot.h"

namespace zeva::test {

// Shows the dialog with show_modal() and runs `drive` once its loop runs. A
// dialog that `drive` leaves open fails the test and is ended with -1.
template <class D>
int run_modal(D& dlg, const std::function<void(D&)>& drive) {
  bool driven = false;
  QTimer::singleShot(0, &dlg, [&] {
    dlg.activateWindow();
    QApplication::processEvents();
    drive(dlg);
    driven = true;
    if (!dlg.is_ended()) {
      ADD_FAILURE() << dlg.class_name().toStdString() << " is still open";
      dlg.end_dialog(-1);
    }
  });
  const int r = dlg.show_modal();
  EXPECT_TRUE(driven) << "the dialog was never shown";
  return r;
}

inline void click(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

// A left click in a cell (1-based row among the shown rows and column).
inline void click_cell(ui::Grid* g, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
  const QRect r = g->visualRect(g->model()->index(row - 1, column - 1));
  QTest::mouseClick(g->viewport(), button, Qt::NoModifier, r.center());
}

inline void key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }
inline void type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
// Types each character into whichever widget has the focus at that moment.
inline void type_at_focus(const QString& text) {
  for (QChar c : text) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr) << "nothing has the focus";
    QTest::keyClick(w, c.toLatin1() ? c.toLatin1() : ' ');
  }
}

} // namespace zeva::test
