// The result texts of a solve: values, violation marks, shadow and entering
// prices of the last basis, each with the row it belongs to.
#include <cmath>
#include <utility>

#include "common/text_numbers.h"
#include "optimizer/catalogue.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

const std::string kBlankResult(11, ' ');

std::string without_blanks(const std::string& mark) {
  std::string m;
  for (char c : mark)
    if (c != ' ') m += c;
  return m;
}

} // namespace

void OptimizerBase::extract(bool multi) {
  const std::size_t n = cols_.size();
  const std::vector<double>& X = sol_.x;
  ymres_.clear();
  bmres_.clear();
  ultres_.clear();
  outcome_.unmet.clear();
  auto note_unmet = [&](const std::string& mark, const CatalogueRow& row, const std::string& name) {
    if (mark.find('*') != std::string::npos)
      outcome_.unmet.push_back({row.part == CatalogueRow::SetWide ? -1 : row.formula, name, row.type});
  };
  double cost = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const int row = cols_[k].source_row;
    if (sol_.basic[k]) {
      double x = X[k];
      cost += sol_.working_cost[k] * x;
      ymres_.push_back({fm::fit_number(MROUND(100.0 * x, 3), 3), kBlankResult, row});
    } else {
      const double v = MROUND(sol_.working_cost[k] - std::fabs(sol_.reduced_cost[k]), 6);
      ymres_.push_back({kBlankResult, fm::entering_price_text(v), row});
    }
  }
  cost_ = cost;

  // A ratio row's numerator and denominator over the mix (0 and 0 when a part is missing).
  auto ratio_parts = [&](const CatalogueRow& row) {
    std::string top, bottom;
    fm::split_ratio(row.own_name, &top, &bottom);
    const int a = find_row_for_part(top, row.formula), b = find_row_for_part(bottom, row.formula);
    if (a < 0 || b < 0) return std::pair<double, double>{0.0, 0.0};
    return std::pair<double, double>{fm::row_value(cat_[std::size_t(a)].coef, X),
                                     fm::row_value(cat_[std::size_t(b)].coef, X)};
  };

  // The shadow price of each row's own limit, per unit of the limit as entered.
  limit_prices_.assign(cat_.size(), std::nullopt);
  for (std::size_t i = 0; i < cat_.size(); ++i) {
    const CatalogueRow& row = cat_[i];
    // A combination row's own row holds the proportion; the limit is its group row's.
    if (row.kind == fm::RowKind::Combination && row.part != CatalogueRow::CombinationGroup && row.companion < 0) continue;
    const CatalogueRow& carrier = row.companion >= 0 ? cat_[std::size_t(row.companion)] : row;
    if (carrier.lp_row < 0 || std::size_t(carrier.lp_row) >= sol_.dual.size()) continue;
    double p = carrier.shadow_price(sol_.dual[std::size_t(carrier.lp_row)]);
    if (row.kind == fm::RowKind::Ratio && row.companion < 0) {
      // The programme holds numerator - limit x denominator >= 0 (or = or <=): one
      // unit of the ratio moves that row by the denominator's value in the mix (a
      // set's: of its formula's tons, so per ton of the formula).
      double den = ratio_parts(row).second;
      if (multi) {
        const std::size_t f = std::size_t(row.formula);
        const double N = row.formula >= 0 && f < amounts_.size() ? amounts_[f] : 0.0;
        den = N != 0.0 ? den / N : 0.0;
      }
      p *= den;
    }
    limit_prices_[i] = p;
  }
  auto price_text = [&](double p) { return fm::shadow_price_text(multi ? p : MROUND(p, 4)); };
  // The maximum copy of each row with two limits (a formula row's or a set-wide row's).
  std::vector<int> max_copy(cat_.size(), -1);
  for (std::size_t i = 0; i < cat_.size(); ++i)
    if ((cat_[i].part == CatalogueRow::MaxCopy || cat_[i].part == CatalogueRow::SetWide) && cat_[i].source >= 0 &&
        std::size_t(cat_[i].source) < cat_.size())
      max_copy[std::size_t(cat_[i].source)] = int(i);
  // Beside a row's limit, that limit's own figure; beside a row with two limits,
  // the one it lies at (the other does not bind, and its figure is 0), with each
  // limit's own for the reports' two lines. A row with no figure of its own shows blanks.
  auto figures_of = [&](std::size_t i, ResultPair& r) {
    if (!limit_prices_[i]) return;
    double p = *limit_prices_[i];
    if (max_copy[i] >= 0) {
      const std::optional<double>& up = limit_prices_[std::size_t(max_copy[i])];
      r.lower_price = price_text(p);
      r.upper_price = up ? price_text(*up) : kBlankResult;
      p += up.value_or(0.0);
    }
    r.price = price_text(p);
  };

  for (std::size_t i = 0; i < nbmsay_; ++i) {
    const CatalogueRow& row = cat_[i];
    const bool comb = row.kind == fm::RowKind::Combination, percent = fm::is_percent(row.kind);
    double v = 0.0, w = 0.0;
    if (row.kind == fm::RowKind::Ratio) {
      const auto [num, den] = ratio_parts(row);
      v = den != 0.0 ? num / den : 0.0;
    } else {
      const CatalogueRow& src = row.part == CatalogueRow::MaxCopy ? cat_[std::size_t(row.source)] : row;
      if (comb) {
        const fm::CombinationValue c = fm::combination_value(src.coef, X);
        v = c.share;
        w = c.activity;
      } else {
        v = fm::row_value(src.coef, X);
      }
      if (percent) v *= 100.0;
    }
    std::optional<double> L = row.entered.value();
    if (L && percent) *L *= 100.0;
    ResultPair r{"", kBlankResult, row.row};
    std::string mark;
    if (L) {
      figures_of(i, r);
      if (comb) {
        // The proportion (held at 0) and the entered limit on the members' total.
        bool bad = false;
        if (!LOPTI_) {
          bad = MROUND(w, 4) != 0.0;
          const Limits& lim = row.part == CatalogueRow::MaxCopy ? row.entered : row.combination_limits;
          if (auto lv = lim.value()) bad = bad || fm::limit_broken(lim.kind(), v, *lv * 100.0, 4);
        }
        mark = LOPTI_ ? "  " : bad ? " *" : "  ";
      } else {
        mark = ISARETVARMI(i + 1, v, *L, 4);
      }
      note_unmet(mark, row, row.part == CatalogueRow::MaxCopy ? cat_[std::size_t(row.source)].own_name : row.own_name);
    }
    r.value = fm::fit_number(MROUND(v, 4), 4, 11, without_blanks(mark));
    bmres_.push_back(std::move(r));
  }

  for (std::size_t i = nbmsay_; i < cat_.size(); ++i) {
    const CatalogueRow& row = cat_[i];
    if (row.part != CatalogueRow::IngredientLimit) continue;
    std::optional<double> L = row.entered.value();
    if (!L) continue;
    std::size_t k = std::size_t(row.column);
    std::string mark = ISARETVARMI(i + 1, X[k], *L, 5);
    note_unmet(mark, row, row.own_name);
    if (mark.find('*') != std::string::npos) {
      std::string t = ymres_[k].value;
      std::size_t b = t.find_first_not_of(' ');
      t = b == std::string::npos ? std::string("0.000") : t.substr(b);
      ymres_[k].value = fm::pad_left("*" + t);
    }
  }

  if (multi) {
    for (std::size_t i = nbmsay_; i < cat_.size(); ++i) {
      const CatalogueRow& row = cat_[i];
      if (row.part != CatalogueRow::SetWide) continue;
      double T = fm::row_value(row.coef, X);
      std::optional<double> L = row.entered.value();
      ResultPair r{"", kBlankResult, row.row};
      std::string mark;
      if (L) {
        figures_of(i, r);
        mark = ISARETVARMI(i + 1, T, *L, 5);
        note_unmet(mark, row, row.own_name);
      }
      r.value = fm::fit_number(MROUND(100.0 * T, 3), 3, 11, without_blanks(mark));
      ultres_.push_back(std::move(r));
    }
  }
}

} // namespace zeva::optimizer
