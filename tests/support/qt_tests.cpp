#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/session.h"
#include "platform/ui/application.h"
#include "qt_tests.h"
#include "qt_warnings.h"
#include "test_env.h"

int zeva::test::run_qt_tests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zeva::test::init_private_home();
  zeva::Session program_session;
  zeva::test::fresh_session_per_test();
  zeva::test::stamp_one_time();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int rc;
  {
    // An item view's warning about an editor (a grid's cell editor committed or
    // closed by a view that does not hold it) fails the running test. Other Qt
    // warnings are not checked here: the offscreen platform gives notes of its
    // own (it cannot raise a window, grab the keyboard or pass size hints on).
    zeva::test::QtWarnings warnings([](const QString& text) {
      const bool editor = text.startsWith("QAbstractItemView::") || text == "edit: editing failed";
      if (editor && ::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << "Qt warned: " << text.toStdString();
    });
    // The programs' own: each user input is a command with its allowance of waits.
    zeva::ui::QtApplication app(argc, argv);
    // Text cursors do not blink, so that a picture of a window is the same at every run.
    QApplication::setCursorFlashTime(0);
    rc = RUN_ALL_TESTS();
  }
  zeva::test::remove_private_home();
  return rc;
}
