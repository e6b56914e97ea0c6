#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/session.h"
#include "test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zeva::test::init_private_home();
  zeva::Session program_session;
  zeva::test::fresh_session_per_test();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int rc;
  {
    QApplication app(argc, argv);
    // Text cursors do not blink, so that a picture of a window is the same at every run.
    QApplication::setCursorFlashTime(0);
    rc = RUN_ALL_TESTS();
  }
  zeva::test::remove_private_home();
  return rc;
}
