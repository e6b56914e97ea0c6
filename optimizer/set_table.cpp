#include "optimizer/set_table.h"

#include <vector>

#include "common/text_numbers.h"
#include "formula/row_rules.h"
#include "formula/text_util.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

const std::string kBlank(11, ' ');

} // namespace

void add_set_solution(fm::SetDocument& G, const OptimizerState& results, const fm::CostUnits& units, bool optimal) {
  // Each result names its set-wide row; the maximum copies of split rows name none
  // (the row's own result carries the figure of the limit it lies at).
  std::vector<const ResultPair*> result_of(G.set_rows.size(), nullptr);
  for (const ResultPair& r : results.MBRESULTS3)
    if (r.row >= 0 && std::size_t(r.row) < result_of.size() && !result_of[std::size_t(r.row)])
      result_of[std::size_t(r.row)] = &r;
  // The solution this solve replaced becomes the previous one only when it was an
  // optimum: the previous amounts and their total are always the last optimum's.
  const fm::SolveRecord& solve = G.set_solve();
  const bool replaced = solve.replaced_an_optimum(), previous = solve.has_previous();
  if (replaced) G.NMBOCOZTON = G.NMBCOZTON;
  double tons_total = 0, cost_total = 0;
  for (std::size_t j = 0; j < G.set_rows.size(); ++j) {
    fm::UltRow& row = G.set_rows[j].cells;
    const bool is_valid = G.set_rows[j].valid;
    if (replaced) fm::set_row_cell(row, fm::YMOCOZUM) = fm::set_row_cell(row, fm::YMACOZUM);
    G.set_rows[j].cost = 0;
    // Invalid rows were left out of the programme; unpriced ones show no amount.
    if (!is_valid || !result_of[j] || fm::is_blank(fm::set_row_cell(row, fm::YMPRICE))) {
      fm::set_row_cell(row, fm::YMACOZUM) = fm::set_row_cell(row, fm::YMTONMAL) = fm::set_row_cell(row, fm::YMMALFARKI) = kBlank;
      if (solve.count >= 2) fm::set_row_cell(row, fm::YMCFARKI) = kBlank;
      continue;
    }
    const std::string& text = result_of[j]->value;
    const bool marked = text.find('*') != std::string::npos;
    const double a = fm::result_value(text) / 100.0;
    tons_total += MROUND(a, 6);
    std::string shown = format_number(a, 11, 3);
    if (marked) {
      const std::string m = "*" + fm::trim(shown);
      shown = std::string(m.size() < 11 ? 11 - m.size() : 0, ' ') + m;
    }
    fm::set_row_cell(row, fm::YMACOZUM) = shown;
    if (!optimal) {
      // The values a solve without optimum stopped at are no result: no prices,
      // differences or costs are shown for them, only the amounts and their marks.
      for (std::size_t c : {std::size_t(fm::YMAZFIAT), std::size_t(fm::YMCFARKI), std::size_t(fm::YMKCFARKI),
                            std::size_t(fm::YMTONMAL), std::size_t(fm::YMMALFARKI)})
        fm::set_row_cell(row, c) = kBlank;
      continue;
    }
    fm::set_row_cell(row, fm::YMAZFIAT) = result_of[j]->price;
    // The differences are those of the amounts as the cells show them (3 decimals):
    // an amount that did not change differs by 0.000, not by its rounding.
    const double shown_a = MROUND(a, 3);
    if (solve.count >= 2) {
      const double p = fm::result_value(fm::set_row_cell(row, fm::YMOCOZUM));
      fm::set_row_cell(row, fm::YMCFARKI) = !previous || (a == 0 && p == 0) ? kBlank : format_whole(shown_a - p, 11, 3);
    }
    const double s = fm::result_value(fm::set_row_cell(row, fm::YMKCOZUM));
    fm::set_row_cell(row, fm::YMKCFARKI) = a == 0 && s == 0 ? kBlank : format_whole(shown_a - s, 11, 3);
    const double c = MROUND(a * fm::result_value(fm::set_row_cell(row, fm::YMPRICE)) * units.factor, 14);
    cost_total += c;
    // Money is written whole, and the difference worked out from the figures.
    G.set_rows[j].cost = c;
    fm::set_row_cell(row, fm::YMTONMAL) = format_whole(c, 11, 2);
    fm::set_row_cell(row, fm::YMMALFARKI) = format_whole(c - G.set_rows[j].saved_cost, 11, 2);
  }
  G.NMBCOZTON = MROUND(tons_total, 3);
  if (!optimal) {
    G.NMBCOFARKI = G.NMBKCFARKI = G.NMBMALIYETI = 0;
    return;
  }
  G.NMBCOFARKI = previous ? G.NMBCOZTON - G.NMBOCOZTON : 0;
  G.NMBKCFARKI = G.NMBCOZTON - G.NMBKCOZTON;
  G.NMBMALIYETI = cost_total;
}

} // namespace zeva::optimizer
