#pragma once
// Runs a dialog modally, as its caller does, and drives it from inside its
// message loop with QTest: clicks on buttons and grid cells, typed keys.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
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
// One typed character, Turkish letters included (QTest's key clicks know only ASCII).
inline void type_char(QWidget* w, QChar c) {
  if (c.unicode() < 128) {
    QTest::keyClick(w, c.toLatin1());
    return;
  }
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}
inline void type(QWidget* w, const QString& text) {
  for (QChar c : text) type_char(w, c);
}
// Types each character into whichever widget has the focus at that moment.
inline void type_at_focus(const QString& text) {
  for (QChar c : text) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr) << "nothing has the focus";
    type_char(w, c);
  }
}

} // namespace zeva::test

namespace zeva::test {

// Types `text` into a grid cell as a user does: to the cell, F2 for its editor
// (a line or a combo box), the text over the old one, Enter.
inline void edit_cell(ui::Grid* g, int row, int column, const QString& text) {
  g->setFocus();
  g->set_CURRENTCOLUMN(column);
  g->go_to_row(row);
  QTest::keyClick(g, Qt::Key_F2);
  QWidget* editor = g->open_editor();
  ASSERT_NE(editor, nullptr) << "no editor on row " << row << " column " << column;
  QLineEdit* line = qobject_cast<QLineEdit*>(editor);
  if (auto* combo = qobject_cast<QComboBox*>(editor)) line = combo->lineEdit();
  ASSERT_NE(line, nullptr);
  line->selectAll();
  type(line, text);
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();  // the view commits and closes its editor from the queue
}

} // namespace zeva::test
