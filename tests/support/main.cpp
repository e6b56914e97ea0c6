#include <gtest/gtest.h>

#include "platform/session.h"
#include "test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zeva::test::init_private_home();
  zeva::Session program_session;
  zeva::test::fresh_session_per_test();
  zeva::test::stamp_one_time();
  int rc = RUN_ALL_TESTS();
  zeva::test::remove_private_home();
  return rc;
}
