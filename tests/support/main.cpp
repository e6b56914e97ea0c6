#include <gtest/gtest.h>

#include "test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zeva::test::init_private_home();
  int rc = RUN_ALL_TESTS();
  zeva::test::remove_private_home();
  return rc;
}
