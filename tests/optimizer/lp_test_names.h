#pragma once
// Short names the solver tests share.
#include <bit>
#include <cstdint>
#include <string>

#include "optimizer/simplex.h"

namespace zeva::lp {
inline constexpr RowSense EQ = RowSense::Equal, GE = RowSense::Greater, LE = RowSense::Less;
} // namespace zeva::lp

namespace zeva::test {
// The bits of a double, for results that must stay the same to the last bit.
inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
// A text number as the 11-character cells hold it.
inline std::string p11(const std::string& s) { return std::string(s.size() < 11 ? 11 - s.size() : 0, ' ') + s; }
} // namespace zeva::test
