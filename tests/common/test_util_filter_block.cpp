// Filter block over an array server.
#include <gtest/gtest.h>

#include "common/array_server.h"
#include "common/filter_block.h"

using namespace zeva;

// A block keeps its server and function, and each EVAL runs the function on the server's current
// record. After DESTROY, ODB is null and EVAL gives nil, while the other block on the same server
// keeps working.
TEST(FilterBlock, EvaluatesAgainstTheServersCurrentRecord) {
  ARRAYSERVER s({{"KOD", "N", 3, 0}}, {{1.0}, {5.0}, {9.0}});
  auto over4 = [](ARRAYSERVER& srv) -> Usual { return std::get<double>(srv.FIELDGET("KOD")) > 4; };
  FILTERBLOCK<ARRAYSERVER> a(s, over4);
  FILTERBLOCK<ARRAYSERVER> b(s, [](ARRAYSERVER& srv) -> Usual { return double(srv.RECNO()); });
  EXPECT_FALSE(std::get<bool>(a.EVAL()));
  EXPECT_EQ(std::get<double>(b.EVAL()), 1.0);
  s.SKIP(1);  // both follow the one server
  EXPECT_TRUE(std::get<bool>(a.EVAL()));
  EXPECT_EQ(std::get<double>(b.EVAL()), 2.0);
  a.DESTROY();
  EXPECT_EQ(a.ODB, nullptr);
  EXPECT_TRUE(is_nil(a.EVAL()));
  EXPECT_EQ(std::get<double>(b.EVAL()), 2.0);
}
