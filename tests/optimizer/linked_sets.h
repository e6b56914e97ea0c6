#pragma once
// Sets whose formulas a set-wide stock maximum ties together where it binds: N
// realistic formulas at production amounts of 1-300 t, and N/3 set-wide rows, each
// holding one ingredient over about 60 % of the formulas to 70-95 % of what those
// formulas use of it when solved unlinked. Their inverse fills in across the
// formulas, which is where the method's 14-decimal arithmetic drifts.
// A compact sparse text form of such programmes (gzip) for test fixtures.
#include <functional>
#include <random>
#include <string>

#include "optimizer/simplex.h"
#include "realistic_feed.h"

namespace zeva::test {

// The set's merged programme with the linking rows appended (as the set optimizer
// builds it, set-wide rows last). Deterministic for a generator state. `feasible`
// (an outside judge), when given: the last linking rows are dropped until it says
// the programme is feasible.
lp::Problem linked_block_programme(const RealisticFeeds& feeds, std::mt19937& rng, int formulas,
                                   const std::function<bool(const lp::Problem&)>& feasible = {});

// "lpz" form: a line "lpz <columns> <rows>", a line of costs, then per row
// "<E|G|L> <rhs> <count> <column> <value> ...", numbers to the last bit; gzip.
bool write_lpz(const lp::Problem& p, const std::string& path);
bool read_lpz(const std::string& path, lp::Problem* p, std::string* error);

} // namespace zeva::test
