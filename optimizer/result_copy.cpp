#include "optimizer/result_copy.h"

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/roptimizer.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

const std::string kBlank11(11, ' ');

std::string& result_cell(fm::Row& row, std::size_t c) {
  if (row.size() <= c) row.resize(c + 1, kBlank11);
  return row[c];
}

// Difference cell: blank when both numbers are 0.
std::string diff_text(double a, double b) {
  if (a == 0.0 && b == 0.0) return kBlank11;
  return fm::fit_number(MROUND(a - b, 3), 3);
}

// The difference to the previous solution; blank without one (no optimum before).
std::string previous_diff(double current, const std::string& previous, const fm::SolveRecord& solve) {
  return solve.has_previous() ? diff_text(current, fm::result_value(previous)) : kBlank11;
}

bool has_mark(const std::string& s) { return s.find('*') != std::string::npos; }

// The result of each of `rows` rows, or null for a row that has none (left out of
// the programme, or a row the programme added).
std::vector<const ResultPair*> by_row(const Results& results, std::size_t rows) {
  std::vector<const ResultPair*> out(rows, nullptr);
  for (const ResultPair& r : results)
    if (r.row >= 0 && std::size_t(r.row) < rows) out[std::size_t(r.row)] = &r;
  return out;
}

// Solution and entering price into an ingredient row (or a set-wide ingredient
// row): the solution replaced kept as the previous one when it was an optimum,
// the differences to the previous solution (from the second solve on) and (when
// `saved`) to the saved solution; blanks for a row without result.
void copy_ingredient(fm::Row& row, const ResultPair* r, const fm::SolveRecord& solve, bool saved) {
  const int solves = solve.count;
  result_cell(row, fm::YMKCFARKI);  // every cell present, so no cell moves below
  if (!r) {
    result_cell(row, fm::YMACOZUM) = result_cell(row, fm::YMAZFIAT) = kBlank11;
    return;
  }
  if (solve.replaced_an_optimum()) result_cell(row, fm::YMOCOZUM) = result_cell(row, fm::YMACOZUM);
  result_cell(row, fm::YMACOZUM) = r->value;
  result_cell(row, fm::YMAZFIAT) = r->price;
  const double c = fm::result_value(r->value);
  if (solves >= 2) result_cell(row, fm::YMCFARKI) = previous_diff(c, result_cell(row, fm::YMOCOZUM), solve);
  if (saved) result_cell(row, fm::YMKCFARKI) = diff_text(c, fm::result_value(result_cell(row, fm::YMKCOZUM)));
}

// A constraint row's value on 100 % dry matter, from its value `v` and the
// dry-matter row's value `km` in the same units (0 without a dry-matter value):
// the dry-matter row shows its own value, the weight row 1.
double dry_matter_value(const std::string& name, double v, double km) {
  if (km == 0.0) return 0.0;
  return name == fm::kDryMatterRow ? v : name == fm::kWeightRow ? 1.0 : MROUND(v / km * 100.0, 4);
}

// Value and shadow price into a constraint row, with its value on 100 % dry
// matter (`km`: the dry-matter row's value, 0 when none).
void copy_constraint(fm::Row& row, const std::string& name, const ResultPair* r, double km,
                     const fm::SolveRecord& solve, bool saved) {
  const int solves = solve.count;
  result_cell(row, fm::BMKCFARKI);  // every cell present, so no cell moves below
  if (!r) {
    result_cell(row, fm::BMACOZUM) = result_cell(row, fm::BMSPRICE) = result_cell(row, fm::BMKMYYUZ) = kBlank11;
    return;
  }
  if (solve.replaced_an_optimum()) result_cell(row, fm::BMOCOZUM) = result_cell(row, fm::BMACOZUM);
  result_cell(row, fm::BMACOZUM) = r->value;
  result_cell(row, fm::BMSPRICE) = r->price;
  const double v = fm::result_value(r->value);
  result_cell(row, fm::BMKMYYUZ) = fm::fit_number(dry_matter_value(name, v, km), 4);
  if (solves >= 2) result_cell(row, fm::BMCFARKI) = previous_diff(v, result_cell(row, fm::BMOCOZUM), solve);
  if (saved) result_cell(row, fm::BMKCFARKI) = diff_text(v, fm::result_value(result_cell(row, fm::BMKCOZUM)));
}

} // namespace

void DOCOZAKTAR(fm::OpenFormula& f, OptimizerState& results) {
  if (results.LYMAKTAR) ADDRESULTS_YM(f, results);
  if (results.LBMAKTAR) ADDRESULTS_BM(f, results);
}

void drop_waiting_results(OptimizerState& results) { results.LYMAKTAR = results.LBMAKTAR = false; }

void ADDRESULTS_YM(fm::OpenFormula& F, OptimizerState& G) {
  if (!G.SBYMRESULTS.empty()) {
    const auto results = by_row(G.SBYMRESULTS, F.ingredients.size());
    for (std::size_t j = 0; j < F.ingredients.size(); ++j)
      copy_ingredient(F.ingredients[j].cells, results[j], F.solve(), F.LFKCOZUM1);
    if (F.CSBOPTI() == "E") F.mark_changed(fm::Formula::kIngredients);
  }
  G.LYMAKTAR = false;
}

void ADDRESULTS_BM(fm::OpenFormula& F, OptimizerState& G) {
  if (!G.SBBMRESULTS.empty()) {
    const auto results = by_row(G.SBBMRESULTS, F.constraints.size());
    double km = 0.0;
    for (std::size_t j = 0; j < F.constraints.size(); ++j)
      if (results[j] && fm::trim(F.constraints[j].name) == fm::kDryMatterRow) {
        km = fm::result_value(results[j]->value);
        break;
      }
    for (std::size_t j = 0; j < F.constraints.size(); ++j)
      copy_constraint(F.constraints[j].cells, fm::trim(F.constraints[j].name), results[j], km, F.solve(), F.LFKCOZUM2);
    if (F.CSBOPTI() == "E") F.mark_changed(fm::Formula::kConstraints);
  }
  G.LBMAKTAR = false;
}

void MB_DOCOZAKTAR(fm::SetDocument& set, OptimizerState& results) {
  if (results.LMBYMAKTAR) MB_ADDRESULTS_YM(set, results);
  if (results.LMBBMAKTAR) MB_ADDRESULTS_BM(set, results);
}

void MB_ADDRESULTS_YM(fm::SetDocument& S, OptimizerState& G) {
  fm::MultiMixArrays& M = S.merged;
  if (!G.MBRESULTS1.empty()) {
    const auto results = by_row(G.MBRESULTS1, M.ingredients.size());
    for (std::size_t j = 0; j < M.ingredients.size(); ++j)
      copy_ingredient(M.ingredients[j].cells, results[j], S.set_solve(), true);
  }
  G.LMBYMAKTAR = false;
}

void MB_ADDRESULTS_BM(fm::SetDocument& S, OptimizerState& G) {
  fm::MultiMixArrays& M = S.merged;
  if (!G.MBRESULTS2.empty()) {
    const auto results = by_row(G.MBRESULTS2, M.constraints.size());
    auto formula_of = [&](std::size_t j) { return fm::trim(M.constraints[j].formula); };
    auto own_name = [&](std::size_t j) { return fm::own_name(fm::trim(M.constraints[j].name), formula_of(j)); };
    // The dry-matter value of a formula.
    auto km_of = [&](const std::string& f) {
      for (std::size_t j = 0; j < M.constraints.size(); ++j)
        if (results[j] && formula_of(j) == f && own_name(j) == fm::kDryMatterRow)
          return fm::result_value(results[j]->value);
      return 0.0;
    };
    auto amount_of = [&](const std::string& f) {
      for (const fm::SetMember& m : S.members)
        if (fm::trim(m.KNAME) == f) return text_to_number(m.PAMOUNT);
      return 0.0;
    };
    std::string last_formula;
    bool first = true;
    double km = 0.0, km_per_unit = 0.0;
    for (std::size_t j = 0; j < M.constraints.size(); ++j) {
      const std::string f = formula_of(j);
      if (results[j] && (first || f != last_formula)) {
        km = km_of(f);
        const double N = amount_of(f);
        km_per_unit = N != 0.0 ? km / N : 0.0;
        last_formula = f;
        first = false;
      }
      // Every value is the formula's production amount times its value per unit of
      // mix, the dry-matter row's too; a ratio is none, so it takes the dry matter
      // per unit of mix.
      const bool ratio = M.constraints[j].kind == fm::RowKind::Ratio;
      copy_constraint(M.constraints[j].cells, own_name(j), results[j], ratio ? km_per_unit : km, S.set_solve(), true);
    }
  }
  G.LMBBMAKTAR = false;
}

void MB_ADDRESULTS_MB(fm::SetDocument& S, const OptimizerState& G) {
  if (G.MBRESULTS3.empty()) return;
  const auto results = by_row(G.MBRESULTS3, S.set_rows.size());
  for (std::size_t j = 0; j < S.set_rows.size(); ++j)
    copy_ingredient(S.set_rows[j].cells, results[j], S.set_solve(), true);
}

// --- per-formula view ----------------------------------------------------------------

GETSFAFROMMBSOL::GETSFAFROMMBSOL(std::size_t nFormula, fm::Formula& into, const fm::SetDocument& set,
                                 const OptimizerState& results)
    : F_(into), S_(set), G_(results), NFSIRA_(nFormula) {
  const auto& rows = S_.members;
  if (nFormula >= 1 && nFormula <= rows.size()) {
    const fm::SetRow& r = rows[nFormula - 1];
    CACTFKOD_ = fm::trim(r.KNAME);
    CACTDFILE_ = r.DFPAN;
    NPRDAMOUNT_ = text_to_number(r.PAMOUNT);
  }
}

void GETSFAFROMMBSOL::GETADATA() {
  // `into` may be the object itself: its matrix and parameters are kept before
  // the rows are taken again (which cut the matrix to them).
  if (const fm::SFD_MANUPLATION* o = NFSIRA_ >= 1 ? S_.formula(NFSIRA_ - 1) : nullptr)
    taken_.emplace(o->ACFMATRIX, o->AFDEFPARMS);
  GET_ACYMGIR();
  GET_ACBMGIR();
  GET_ACMATRIX();
}

namespace {

// A divided cell keeps its violation mark; a production amount of 0 gives blanks.
std::string divide_cell(const std::string& text, double N, int decimals) {
  if (fm::is_blank(text) || N == 0.0) return kBlank11;
  return fm::fit_number(MROUND(fm::result_value(text) / N, decimals), decimals, 11, has_mark(text) ? "*" : "");
}
// The difference of two solution cells; blank when both are.
std::string difference_cell(const std::string& a, const std::string& b, int decimals) {
  if (fm::is_blank(a) && fm::is_blank(b)) return kBlank11;
  return fm::fit_number(MROUND(fm::result_value(a) - fm::result_value(b), decimals), decimals);
}
std::string keep_cell(const std::string& text) {
  if (fm::is_blank(text)) return kBlank11;
  return fm::pad_left(fm::trim(text));
}
std::string own_part(const std::string& name, const std::string& code) { return fm::own_name(fm::trim(name), code); }

// The merged rows (ingredients or constraint rows) of formula `code`, in
// order: `take` gets each one's position and a copy of its cells under its own
// name (the merged name without "<code>_"), with all its cells present.
template <class Merged, class Take>
void rows_of_formula(const std::string& code, const std::vector<Merged>& rows, Take take) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Merged& m = rows[i];
    if (fm::trim(m.formula) != code) continue;
    fm::Row r = m.cells;
    const std::string w = own_part(m.name, code);
    result_cell(r, Merged::kNameCell) = fm::pad_right(w, fm::kBmNameWidth);
    result_cell(r, Merged::kCellCount - 1);
    take(i, std::move(r), w);
  }
}

} // namespace

void GETSFAFROMMBSOL::GET_ACYMGIR() {
  fm::Formula& F = F_;
  const fm::MultiMixArrays& M = S_.merged;
  const int solves = S_.NMBCOZSAY();
  const bool previous = S_.set_solve().has_previous(), optimum = S_.CMBOPTI() != "H";
  const double N = NPRDAMOUNT_;
  {
    fm::KeepChangedFlags building(F);
    F.clear_ingredients();
    rows_of_formula(CACTFKOD_, M.ingredients,
                    [&](std::size_t i, fm::Row r, const std::string&) {
                      const bool stock = M.ingredients[i].in_stock;
                      if (!fm::is_blank(r[fm::YMPRICE]) && stock) {
                        if (solves > 0) r[fm::YMACOZUM] = divide_cell(r[fm::YMACOZUM], N, 3);
                        if (solves >= 2) {
                          r[fm::YMOCOZUM] = divide_cell(r[fm::YMOCOZUM], N, 3);
                          r[fm::YMCFARKI] = previous && optimum ? difference_cell(r[fm::YMACOZUM], r[fm::YMOCOZUM], 3)
                                                                : kBlank11;
                        }
                        if (solves > 0)
                          r[fm::YMKCFARKI] = optimum ? difference_cell(r[fm::YMACOZUM], r[fm::YMKCOZUM], 3) : kBlank11;
                        // The amounts a solve without optimum stopped at are no result:
                        // they are shown with their marks, and nothing is read off them.
                        if (solves > 0 && !optimum) r[fm::YMAZFIAT] = kBlank11;
                      } else {
                        r[fm::YMACOZUM] = r[fm::YMAZFIAT] = kBlank11;
                      }
                      F.add_ingredient(r, stock);
                    });
  }
  F.mark_changed(fm::Formula::kIngredients);
}

void GETSFAFROMMBSOL::GET_ACBMGIR() {
  fm::Formula& F = F_;
  const fm::MultiMixArrays& M = S_.merged;
  const int solves = S_.NMBCOZSAY();
  const bool previous = S_.set_solve().has_previous(), optimum = S_.CMBOPTI() != "H";
  const double N = NPRDAMOUNT_;
  limit_shadows_.clear();
  // The two limits' figures of the last solve, while its rows are the set's rows
  // and it found an optimum.
  const auto results = solves > 0 && optimum && !S_.set_solve().outdated()
                           ? by_row(G_.MBRESULTS2, M.constraints.size())
                           : std::vector<const ResultPair*>(M.constraints.size());
  {
    fm::KeepChangedFlags building(F);
    F.clear_constraints();
    rows_of_formula(CACTFKOD_, M.constraints,
                    [&](std::size_t i, fm::Row r, const std::string&) {
                      limit_shadows_.push_back(results[i] ? LimitShadows{results[i]->lower_price, results[i]->upper_price}
                                                          : LimitShadows{});
                      // Ratios need no scaling; every other value (combination totals too) is per formula.
                      // The previous value keeps the decimals of the value it was, so that an
                      // unchanged value differs by 0.
                      const bool undivided = M.constraints[i].kind == fm::RowKind::Ratio;
                      auto per_formula = [&](const std::string& t) {
                        return undivided ? keep_cell(t) : divide_cell(t, N, 4);
                      };
                      if (solves > 0) r[fm::BMACOZUM] = per_formula(r[fm::BMACOZUM]);
                      if (solves >= 2) {
                        r[fm::BMOCOZUM] = per_formula(r[fm::BMOCOZUM]);
                        r[fm::BMCFARKI] =
                            previous && optimum ? difference_cell(r[fm::BMACOZUM], r[fm::BMOCOZUM], 4) : kBlank11;
                      }
                      if (solves > 0) {
                        r[fm::BMKCFARKI] = optimum ? difference_cell(r[fm::BMACOZUM], r[fm::BMKCOZUM], 4) : kBlank11;
                        // No shadow price of the point a solve without optimum stopped at.
                        if (!optimum) r[fm::BMSPRICE] = kBlank11;
                      }
                      // The unit and kind as the merged rows hold them.
                      const std::size_t at = F.add_constraint(r);
                      F.constraints[at].unit = M.constraints[i].unit;
                      F.constraints[at].kind = M.constraints[i].kind;
                    });
    // The values on 100 % dry matter, from the values as the formula's rows show
    // them, by the rule of one formula's solve.
    if (solves > 0) {
      double km = 0.0;
      for (const fm::FormulaConstraint& b : F.constraints)
        if (b.name == fm::kDryMatterRow) {
          km = fm::result_value(b.cells[fm::BMACOZUM]);
          break;
        }
      for (fm::FormulaConstraint& b : F.constraints) {
        const std::string& v = b.cells[fm::BMACOZUM];
        b.cells[fm::BMKMYYUZ] = fm::is_blank(v) || N == 0.0
                                    ? kBlank11
                                    : fm::fit_number(dry_matter_value(b.name, fm::result_value(v), km), 4);
      }
    }
  }
  F.mark_changed(fm::Formula::kConstraints);
}

void GETSFAFROMMBSOL::GET_ACMATRIX() {
  fm::Formula& F = F_;
  const fm::SFD_MANUPLATION* o = NFSIRA_ >= 1 ? S_.formula(NFSIRA_ - 1) : nullptr;
  if (!o) return;
  if (o != &F) {
    F.copy_changed(*o, fm::Formula::kStock | fm::Formula::kMatrix | fm::Formula::kParameters);
    F.LFKCOZUM1 = o->LFKCOZUM1;
    F.LFKCOZUM2 = o->LFKCOZUM2;
    F.LFRENABLED = o->LFRENABLED;
    F.NFCMALIYETI = o->NFCMALIYETI;
    F.NFKCMALIYETI = o->NFKCMALIYETI;
  }
  // As GETADATA took them; called alone, from the object as it is.
  F.ACFMATRIX = taken_ ? taken_->first : o->ACFMATRIX;
  F.AFDEFPARMS = taken_ ? taken_->second : o->AFDEFPARMS;
  taken_.reset();
}

void GETFRMLSFROMMBSOL(fm::SetDocument& set, const OptimizerState& results) {
  for (std::size_t i = 0; i < set.members.size(); ++i) {
    fm::SFD_MANUPLATION* o = set.formula(i);
    if (!o) continue;
    GETSFAFROMMBSOL(i + 1, *o, set, results).GETADATA();
    // The saved cost written with the share belongs to the share.
    o->NFCMALIYETI = fm::share_cost(*o);
    o->mark_object_changed();
  }
  set.mark_changed();
}

void take_set_solution(fm::SetDocument& set, const OptimizerState& results) {
  const bool outdated = set.set_solve().outdated();
  if (set.NMBCOZSAY() > 0 && set.CMBOPTI() == "E" && !outdated) {
    GETFRMLSFROMMBSOL(set, results);
  } else if (outdated) {
    for (std::size_t i = 0; i < set.members.size(); ++i)
      if (fm::SFD_MANUPLATION* o = set.formula(i); o && o->LFDEG()) fm::drop_current_solution(*o);
  }
}

} // namespace zeva::optimizer
