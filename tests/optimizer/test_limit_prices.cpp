// The shadow price beside every limit is that limit's own: glpsol, re-solving
// the programme with the limit lowered a little as the window shows it (in the
// row's unit, in percentage points for group, combination and ingredient rows,
// as the ratio for a ratio row), gives the rate the window and the report show.
// A row with two limits shows the one it lies at, a formula's row and a
// set-wide row alike; a combination row the limit on its members' total, not
// the proportion that holds them together.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "formula/merge.h"
#include "glpk_judge.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/result_copy.h"
#include "optimizer/roptimizer.h"
#include "optimizer/set_table.h"
#include "platform/message_service.h"
#include "reports/sb_reporter.h"
#include "reports/sb_reports.h"
#include "support/formula_builder.h"
#include "support/test_env.h"

namespace zeva::optimizer {
namespace {

namespace fm = zeva::formula;
using test::Ing;
using test::Nut;

// Seven feed ingredients and their protein, energy, calcium, phosphorus and fibre.
const std::vector<double> kHP{8, 11, 44, 15, 0, 0, 0}, kME{3300, 2700, 2250, 1300, 0, 0, 8800},
    kCA{0.02, 0.05, 0.25, 0.1, 38, 23, 0}, kP{0.25, 0.35, 0.6, 1.1, 0, 18, 0}, kHS{2, 5, 7, 10, 0, 0, 0},
    kCereals{1, 1, 0, 0, 0, 0, 0}, kAll{1, 1, 1, 1, 1, 1, 1};

// The feeds, with the ingredient limits `limits` (name -> {min, max}, percent).
std::vector<Ing> feeds(const std::map<std::string, std::pair<std::string, std::string>>& limits = {}) {
  std::vector<Ing> out{{"MISIR", "10"}, {"ARPA", "8"},  {"SOYA", "18"}, {"KEPEK", "6"},
                       {"KIREC", "1"},  {"DCP", "25"}, {"YAG", "30"}};
  for (Ing& i : out)
    if (auto it = limits.find(i.name); it != limits.end()) {
      i.min = it->second.first;
      i.max = it->second.second;
    }
  return out;
}

Nut weight() { return {"AGIRLIK", "1", "", "", kAll, 1}; }

// Soybean meal and bran 4 : 1, at least `percent` % of the mix together (30 % is
// less than the optimum takes anyway).
fm::Formula soy_and_bran(const char* percent) {
  return test::make_formula(feeds(), {weight(),
                                      {"HP", "", "16", "", kHP, 2},
                                      {"ME", "", "2700", "", kME, 3},
                                      {"CA", "", "0.9", "1.1", kCA, 4},
                                      {"HP/ME", "", "0.007", "", {}, 101, "Oran"},
                                      {"TAHIL_Grp", "", "50", "", kCereals, 102, "%"},
                                      {"SOYKEP_Kmb", "", percent, "", {0, 0, -1, 4, 0, 0, 0}, 103, "%"}});
}

struct Case {
  const char* what;
  fm::Formula formula;
};

// Formulas whose optima lie, without degeneracy, at limits of every kind: a
// nutrient at a one-sided minimum and maximum and at either limit of two, a
// ratio at a minimum and at the upper of two, a group at a minimum and at the
// upper of two, an ingredient at a minimum and at the upper of two, a
// combination at a minimum and at the upper of two and one that does not bind.
std::vector<Case> cases() {
  return {
      {"nutrients and a ratio at the upper of two",
       test::make_formula(feeds(), {weight(),
                                    {"HP", "", "18", "", kHP, 2},
                                    {"ME", "", "2800", "3000", kME, 3},
                                    {"CA", "", "0.9", "1.05", kCA, 4},
                                    {"P", "", "0.45", "0.7", kP, 5},
                                    {"HS", "", "", "4", kHS, 6},
                                    {"CA/P", "", "1.5", "1.9", {}, 101, "Oran"}})},
      {"a nutrient and a group at the upper of two, an ingredient at the upper of two",
       test::make_formula(feeds({{"KEPEK", {"1", "2"}}, {"SOYA", {"32", ""}}}),
                          {weight(),
                           {"HP", "", "17", "", kHP, 2},
                           {"ME", "", "2600", "", kME, 3},
                           {"CA", "", "0.9", "1.0", kCA, 4},
                           {"P", "", "0.4", "", kP, 5},
                           {"HP/ME", "", "0.008", "", {}, 101, "Oran"},
                           {"TAHIL_Grp", "", "40", "60", kCereals, 102, "%"}})},
      {"a ratio and a combination at a minimum", soy_and_bran("33")},
      {"a combination that does not bind", soy_and_bran("30")},
      {"a combination at the upper of two",
       test::make_formula(feeds(), {weight(),
                                    {"HP", "", "15", "", kHP, 2},
                                    {"ME", "", "2650", "", kME, 3},
                                    {"CA", "", "0.9", "1.1", kCA, 4},
                                    {"ARPKEP_Kmb", "", "20", "40", {0, -1, 0, 3, 0, 0, 0}, 101, "%"}})},
      {"a group and an ingredient at a minimum",
       test::make_formula(feeds({{"MISIR", {"30", ""}}, {"SOYA", {"18", ""}}}),
                          {weight(),
                           {"HP", "", "16", "", kHP, 2},
                           {"ME", "", "2700", "", kME, 3},
                           {"CA", "", "0.9", "1.1", kCA, 4},
                           {"P", "", "0.4", "", kP, 5},
                           {"TAHIL_Grp", "", "78", "", kCereals, 101, "%"}})},
  };
}

// A set of three of those formulas, F1 to F3 at 5, 12 and 8 t, opened; its formulas.
std::vector<fm::Formula> open_set_of_three() {
  const std::vector<Case> all = cases();
  std::vector<fm::Formula> formulas;
  for (std::size_t k : {0u, 2u, 4u}) {
    formulas.push_back(all[k].formula);
    formulas.back().SFKOD = "F" + std::to_string(formulas.size());
  }
  test::open_set_of(formulas, {"5", "12", "8"});
  return formulas;
}

// One limit of a formula: a cell of a constraint row or of an ingredient row.
struct Limit {
  bool ingredient = false;
  std::size_t row = 0;   // in the formula
  std::size_t cell = 0;  // BMFIX/BMLLIMIT/BMULIMIT or YMFIX/YMLLIMIT/YMULIMIT
};

std::vector<Limit> limits_of(const fm::Formula& f) {
  std::vector<Limit> out;
  for (std::size_t i = 0; i < f.constraints.size(); ++i)
    for (std::size_t c : {std::size_t(fm::BMFIX), std::size_t(fm::BMLLIMIT), std::size_t(fm::BMULIMIT)})
      if (!fm::is_blank(f.constraints[i].cells[c])) out.push_back({false, i, c});
  for (std::size_t i = 0; i < f.ingredients.size(); ++i)
    for (std::size_t c : {std::size_t(fm::YMFIX), std::size_t(fm::YMLLIMIT), std::size_t(fm::YMULIMIT)})
      if (!fm::is_blank(f.ingredients[i].cells[c])) out.push_back({true, i, c});
  return out;
}

std::string& limit_cell(fm::Formula& f, const Limit& l) {
  return l.ingredient ? f.ingredients[l.row].cells[l.cell] : f.constraints[l.row].cells[l.cell];
}
const std::string& limit_cell(const fm::Formula& f, const Limit& l) {
  return l.ingredient ? f.ingredients[l.row].cells[l.cell] : f.constraints[l.row].cells[l.cell];
}

// How far a limit is moved: little enough to keep the optimum's basis, and in
// few enough decimals that a ratio's rewritten coefficients (5 decimals) stay exact.
double step_of(double limit) { return std::fabs(limit) >= 0.1 ? 0.002 : 0.0002; }

double glpsol_cost(const lp::Problem& p) {
  const test::GlpkVerdict g = test::glpsol_solve(p);
  EXPECT_EQ(g.status, "OPTIMAL");
  return g.objective;
}

// The rate of change of a least cost `at` as a limit is lowered, from the costs
// at the limit lowered by `step` and by half of it: two differences (a ratio's
// cost is not linear in its limit), extrapolated to a step of 0.
double lowering_rate(double at, const std::function<double(double)>& cost_lowered_by, double step) {
  const double half = (cost_lowered_by(step / 2) - at) / (step / 2), whole = (cost_lowered_by(step) - at) / step;
  return 2 * half - whole;
}

// glpsol's rate of change of the least cost `at` of formula `f` as the limit is
// lowered, per unit of the limit as the cell holds it.
double judged_rate(const fm::Formula& f, const Limit& l, double at) {
  const double limit = text_to_number(limit_cell(f, l));
  return lowering_rate(
      at,
      [&](double d) {
        fm::Formula moved = f;
        limit_cell(moved, l) = format_number(limit - d, 11, 4);
        return glpsol_cost(solve(moved, SolveMode::BuildOnly).problem());
      },
      step_of(limit));
}

// A figure shown beside a limit against glpsol's rate: the rate itself to 4
// decimals when the cost rises as the limit is lowered (an upper limit that
// binds), "< 0.0000" when it falls (a lower limit that binds), "0.0000" when
// the limit does not bind.
void expect_figure(const std::string& shown, double rate, const std::string& what) {
  SCOPED_TRACE(what + ": shown \"" + shown + "\", glpsol " + std::to_string(rate));
  const std::string t = fm::trim(shown);
  if (std::fabs(rate) < 1e-7) EXPECT_EQ(t, "0.0000");
  else if (rate < -1e-4) EXPECT_EQ(t, "< 0.0000");
  else if (rate > 1e-4) EXPECT_NEAR(text_to_number(t), rate, 6e-5);
  else ADD_FAILURE() << "a rate too small to tell its figure";
}

// Characters [from, from + n) of a UTF-8 line, blanks trimmed.
std::string chars_at(const std::string& line, std::size_t from, std::size_t n) {
  std::string out;
  std::size_t k = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) {
      if (k > from && k <= from + n) out += line[i];
      continue;
    }
    if (k >= from && k < from + n) out += line[i];
    ++k;
  }
  return fm::trim(out);
}

// The detailed report's line of a limit: code, name (its start), type.
struct LimitLine {
  std::string limit, value, shadow;
  bool found = false;
};
LimitLine report_line(const reports::ReportText& text, long code, const std::string& name, const std::string& type) {
  LimitLine out;
  for (const std::string& l : text.lines()) {
    if (chars_at(l, 10, 3) != std::to_string(code) || chars_at(l, 14, 25).rfind(name, 0) != 0 ||
        chars_at(l, 40, 8) != type)
      continue;
    out = {chars_at(l, 49, 11), chars_at(l, 61, 11), chars_at(l, 73, 11), true};
  }
  return out;
}

const char* type_of(std::size_t cell, bool ingredient) {
  const std::size_t fix = ingredient ? std::size_t(fm::YMFIX) : std::size_t(fm::BMFIX);
  const std::size_t min = ingredient ? std::size_t(fm::YMLLIMIT) : std::size_t(fm::BMLLIMIT);
  return cell == fix ? "Sabit" : cell == min ? "Alt" : "Üst";
}

struct LimitPrices : ::testing::Test {
  ScopedScriptedMessages msgs;
};

// One formula at a time: the nutrient window's figure (the formula's shadow
// price cell) and each limit's line in the detailed report, against glpsol.
TEST_F(LimitPrices, EveryFigureOfAFormulaIsItsLimitsOwn) {
  ZEVA_NEEDS(test::have_program("glpsol"), "glpsol");
  std::map<std::string, int> bound;  // kinds of rows seen at a limit, by the sign of their rate
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    fm::OpenFormula F;
    static_cast<fm::Formula&>(F) = c.formula;
    OptimizerState G;
    SolveResult r = solve(F, SolveMode::CopyResults);
    ASSERT_TRUE(r.LOPTI_);
    take_solve(r, F, G);
    const double base = glpsol_cost(r.problem());
    ASSERT_NEAR(r.solution().objective, base, 1e-9);
    const reports::ReportText report = reports::detailed_report(reports::solve_view(r, F), {"1/1/2027", "10:00:00"});

    // The window: a row's one figure, that of the limit it lies at.
    std::map<std::size_t, double> row_rate;
    for (const Limit& l : limits_of(c.formula)) {
      const double rate = judged_rate(c.formula, l, base);
      const std::string name = fm::trim(l.ingredient ? c.formula.ingredients[l.row].name : c.formula.constraints[l.row].name);
      const std::string type = type_of(l.cell, l.ingredient);
      if (std::fabs(rate) > 1e-4) {
        const fm::RowKind k = l.ingredient ? fm::RowKind::Nutrient : c.formula.constraints[l.row].kind;
        const std::string kind = l.ingredient ? "ingredient" : k == fm::RowKind::Ratio ? "ratio"
                                 : k == fm::RowKind::Combination ? "combination" : k == fm::RowKind::Group ? "group" : "nutrient";
        ++bound[kind + (rate > 0 ? " upper" : " lower")];
      }
      if (!l.ingredient) row_rate[l.row] += rate;
      // The report: each limit on its own line, with its own figure and the value it asks for.
      const fm::Row& cells = l.ingredient ? c.formula.ingredients[l.row].cells : c.formula.constraints[l.row].cells;
      const LimitLine line = report_line(report, fm::row_code(cells), name, type);
      ASSERT_TRUE(line.found) << name << " " << type;
      expect_figure(line.shadow, rate, "report " + name + " " + type);
      EXPECT_NEAR(text_to_number(line.limit), text_to_number(cells[l.cell]), 1e-9) << name << " " << type;
    }
    for (const auto& [row, rate] : row_rate) {
      const fm::FormulaConstraint& b = F.constraints[row];
      expect_figure(b.cells[fm::BMSPRICE], rate, "window " + fm::trim(b.name));
    }
  }
  // Every kind of row was met binding at each side.
  for (const char* kind : {"nutrient upper", "nutrient lower", "ratio upper", "ratio lower", "group upper",
                           "group lower", "combination upper", "combination lower", "ingredient upper",
                           "ingredient lower"})
    EXPECT_GT(bound[kind], 0) << kind;
}


// A set of three of those formulas, tied by a set-wide upper amount of corn
// that binds: a set formula's window shows, per ton of the formula, the
// change of the set's cost for one unit of its limit as the window shows it;
// the set-wide row shows the change per ton of its amount.
TEST_F(LimitPrices, EveryFigureOfASetFormulaIsItsLimitsOwn) {
  ZEVA_NEEDS(test::have_program("glpsol"), "glpsol");
  const std::vector<fm::Formula> formulas = open_set_of_three();
  const std::vector<double> amounts{5, 12, 8};
  fm::UltRow corn(fm::ULT_CELLS, std::string(11, ' '));
  corn[fm::YMKOD] = "1";
  corn[fm::YMNAME] = "MISIR";
  constexpr double kCornTons = 7.5;  // the formulas alone take 7.93 t
  corn[fm::YMULIMIT] = format_number(kCornTons, 11, 4);
  fm::mbset().set_rows = {{corn}};
  const fm::SetDocument set = fm::mbset();
  const fm::MultiMixArrays merged = set.merged;
  const std::vector<fm::SetWideRow> set_rows = set.set_rows;
  auto set_cost = [&](const fm::MultiMixArrays& m, const std::vector<fm::SetWideRow>& rows) {
    fm::SetDocument changed = set;
    changed.merged = m;
    changed.set_rows = rows;
    return glpsol_cost(solve_set(changed).problem());
  };

  mixes::MB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_) << lp::status_name(opt.status()) << " " << opt.outcome().refusal_text;
  const double base = set_cost(merged, set_rows);
  ASSERT_NEAR(opt.solution().objective, base, 1e-7);
  MB_DOCOZAKTAR(fm::mbset(), state());

  int bound = 0;
  for (std::size_t k = 0; k < formulas.size(); ++k) {
    SCOPED_TRACE(formulas[k].SFKOD);
    fm::Formula shown;
    GETSFAFROMMBSOL view(k + 1, shown, fm::mbset(), state());
    view.GETADATA();
    std::map<std::size_t, double> row_rate;
    for (const Limit& l : limits_of(formulas[k])) {
      if (l.ingredient) continue;  // no window shows a set formula's ingredient limits
      const std::string name = fm::trim(formulas[k].constraints[l.row].name);
      std::size_t at = merged.constraints.size();
      for (std::size_t i = 0; i < merged.constraints.size(); ++i)
        if (fm::trim(merged.constraints[i].formula) == formulas[k].SFKOD &&
            fm::own_name(fm::trim(merged.constraints[i].name), formulas[k].SFKOD) == name)
          at = i;
      ASSERT_LT(at, merged.constraints.size()) << name;
      const double limit = text_to_number(limit_cell(formulas[k], l));
      const double rate = lowering_rate(
                              base,
                              [&](double d) {
                                fm::MultiMixArrays m = merged;
                                m.constraints[at].cells[l.cell] = format_number(limit - d, 11, 4);
                                return set_cost(m, set_rows);
                              },
                              step_of(limit)) /
                          amounts[k];
      bound += std::fabs(rate) > 1e-4;
      row_rate[l.row] += rate;
    }
    for (const auto& [row, rate] : row_rate)
      expect_figure(shown.constraints[row].cells[fm::BMSPRICE], rate, "window " + fm::trim(shown.constraints[row].name));
  }
  EXPECT_GT(bound, 10);

  const double rate = lowering_rate(
      base,
      [&](double d) {
        std::vector<fm::SetWideRow> rows = set_rows;
        rows[0].cells[fm::YMULIMIT] = format_number(kCornTons - d, 11, 4);
        return set_cost(merged, rows);
      },
      0.002);
  EXPECT_GT(rate, 1e-4) << state().MBRESULTS3[0].value;  // the set-wide amount binds
  ASSERT_EQ(state().MBRESULTS3.size(), 1u);
  expect_figure(state().MBRESULTS3[0].price, rate, "set-wide MISIR");
}

// A set-wide row with two limits shows the figure of the one it lies at, as a
// formula's row does: the set of three formulas, its corn held at its maximum
// with and without a minimum, at its minimum with and without a maximum, fixed
// below and above what the formulas take alone (7.93 t), and between its
// limits. The all-ingredient table's figure is glpsol's rate over the row's limits.
TEST_F(LimitPrices, ASetWideRowShowsTheFigureOfTheLimitItLiesAt) {
  ZEVA_NEEDS(test::have_program("glpsol"), "glpsol");
  open_set_of_three();
  const fm::CostUnits units = fm::set_cost_units(fm::mbset().merged);
  fm::build_set_table(fm::mbset(), units);
  std::size_t corn = fm::mbset().set_rows.size();
  for (std::size_t j = 0; j < fm::mbset().set_rows.size(); ++j)
    if (fm::trim(fm::mbset().set_rows[j].cells[fm::YMNAME]) == "MISIR") corn = j;
  ASSERT_LT(corn, fm::mbset().set_rows.size());
  const fm::SetDocument opened = fm::mbset();

  struct SetWideCase {
    const char* what;
    const char *fix, *min, *max;
    int side;  // the limit it lies at: 1 an upper one, -1 a lower one, 0 none
  };
  const SetWideCase set_wide_cases[] = {
      {"at its maximum, with a minimum", "", "5", "7.5", 1},
      {"at its maximum", "", "", "7.5", 1},
      {"at its minimum, with a maximum", "", "8.5", "12", -1},
      {"at its minimum", "", "8.5", "", -1},
      {"fixed below", "7.5", "", "", 1},
      {"fixed above", "8.5", "", "", -1},
      {"between its limits", "", "5", "12", 0},
  };
  for (const SetWideCase& c : set_wide_cases) {
    SCOPED_TRACE(c.what);
    fm::mbset() = opened;
    fm::UltRow& cells = fm::mbset().set_rows[corn].cells;
    cells[fm::YMFIX] = fm::pad_left(c.fix);
    cells[fm::YMLLIMIT] = fm::pad_left(c.min);
    cells[fm::YMULIMIT] = fm::pad_left(c.max);
    const std::vector<fm::SetWideRow> rows = fm::mbset().set_rows;
    mixes::MB_ROPTIMIZER opt(nullptr);
    ASSERT_TRUE(opt.LOPTI_) << lp::status_name(opt.status());
    const double base = glpsol_cost(opt.problem());
    ASSERT_NEAR(opt.solution().objective, base, 1e-7);
    add_set_solution(fm::mbset(), state(), units);

    double rate = 0;
    for (std::size_t cell : {std::size_t(fm::YMFIX), std::size_t(fm::YMLLIMIT), std::size_t(fm::YMULIMIT)}) {
      if (fm::is_blank(rows[corn].cells[cell])) continue;
      const double limit = text_to_number(rows[corn].cells[cell]);
      rate += lowering_rate(
          base,
          [&](double d) {
            fm::SetDocument moved = opened;
            moved.set_rows = rows;
            moved.set_rows[corn].cells[cell] = format_number(limit - d, 11, 4);
            return glpsol_cost(solve_set(moved).problem());
          },
          0.002);
    }
    EXPECT_EQ(rate > 1e-4 ? 1 : rate < -1e-4 ? -1 : 0, c.side) << rate;
    expect_figure(fm::mbset().set_rows[corn].cells[fm::YMAZFIAT], rate, "set-wide MISIR");
  }
}

}  // namespace
}  // namespace zeva::optimizer
