// The result texts of a solve: values, violation marks, shadow and entering
// prices of the last basis, each with the row it belongs to.
#include <cmath>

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

  auto shadow_of = [&](const CatalogueRow& r) {
    const double p = r.lp_row >= 0 ? r.shadow_price(sol_.dual[std::size_t(r.lp_row)]) : 0.0;
    return fm::shadow_price_text(multi ? p : MROUND(p, 4));
  };

  for (std::size_t i = 0; i < nbmsay_; ++i) {
    const CatalogueRow& row = cat_[i];
    const bool comb = row.kind == fm::RowKind::Combination, percent = fm::is_percent(row.kind);
    double v = 0.0, w = 0.0;
    if (row.kind == fm::RowKind::Ratio) {
      std::string top, bottom;
      fm::split_ratio(row.own_name, &top, &bottom);
      int a = find_row_for_part(top, row.formula);
      int b = find_row_for_part(bottom, row.formula);
      if (a >= 0 && b >= 0) {
        double num = fm::row_value(cat_[std::size_t(a)].coef, X);
        double den = fm::row_value(cat_[std::size_t(b)].coef, X);
        v = den != 0.0 ? num / den : 0.0;
      }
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
    std::string mark, shadow = kBlankResult;
    if (L) {
      shadow = shadow_of(row);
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
    bmres_.push_back({fm::fit_number(MROUND(v, 4), 4, 11, without_blanks(mark)), shadow, row.row});
  }

  // Each upper limit's own figure beside the lower one's, on the row it came from.
  for (std::size_t i = 0; i < nbmsay_; ++i)
    if (cat_[i].part == CatalogueRow::MaxCopy && cat_[i].source >= 0 && std::size_t(cat_[i].source) < i)
      bmres_[std::size_t(cat_[i].source)].upper_price = bmres_[i].price;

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
      std::string mark, shadow = kBlankResult;
      if (L) {
        shadow = shadow_of(row);
        mark = ISARETVARMI(i + 1, T, *L, 5);
        note_unmet(mark, row, row.own_name);
      }
      ultres_.push_back({fm::fit_number(MROUND(100.0 * T, 3), 3, 11, without_blanks(mark)), shadow, row.row});
    }
  }
}

} // namespace zeva::optimizer
