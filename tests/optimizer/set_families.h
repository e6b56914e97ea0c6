#pragma once
// Families of multi-mix programmes that try the method's 14-decimal arithmetic
// hardest, beside the linked block sets (linked_sets.h). Each is deterministic for
// a generator state.
// - Scarce sets: N realistic formulas sharing K main ingredients, each under a
//   set-wide maximum well below what the formulas would use of it unlinked, so
//   that the maxima bind and decide which formula gets how much.
// - Sets whose production amounts span five orders of magnitude (0.01-2000 t).
// - Programmes whose rows are scaled by 1e-4 .. 1e4, each row by its own factor.
#include <functional>
#include <random>

#include "optimizer/simplex.h"
#include "realistic_feed.h"

namespace zeva::test {

// A set of `formulas` formulas whose `scarce` ingredients (drawn from the ten most
// used main ingredients, used by three formulas at least and free of limits of their
// own in every formula) have set-wide maxima 50-85 % of the way from the least the
// formulas can do with to what they use of it unlinked. `feasible` (an outside
// judge), when given: the last scarce rows are dropped until it says the set's
// programme is feasible. The set holds no other set-wide rows.
RealisticSet scarce_set(const RealisticFeeds& feeds, std::mt19937& rng, int formulas, int scarce,
                        const std::function<bool(const lp::Problem&)>& feasible = {});

// A realistic set of `formulas` formulas at production amounts log-uniform over
// 0.01-2000 t (two decimals); its stock rows scaled to the new total.
RealisticSet spread_amount_set(const RealisticFeeds& feeds, std::mt19937& rng, int formulas);

// Multiplies every row of p (its entries and right-hand side) by its own factor
// log-uniform over 10^low_exp .. 10^high_exp: the same programme, its rows' sizes
// spread.
void scale_rows(lp::Problem& p, std::mt19937& rng, double low_exp = -4, double high_exp = 4);

// The programme the set optimizer builds of an open set (MB_ROPTIMIZER's).
lp::Problem set_programme(const RealisticSet& s);

} // namespace zeva::test
