#include "reports/sb_reporter.h"

#include <cstdlib>

#include "shared_tables/farm_table.h"
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/text_util.h"
#include "platform/session.h"

namespace zeva::reports {

namespace fm = zeva::formula;

namespace {

long code_number(const std::string& text) {
  std::string t = fm::trim(text);
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  return end == t.c_str() ? 0 : v;
}

const std::string& row_cell(const fm::Row& row, std::size_t i) {
  static const std::string empty;
  return i < row.size() ? row[i] : empty;
}

// A solution cell: blank is no value; violation marks are not part of the number.
std::optional<double> solution_cell(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '*') t += c;
  if (fm::is_blank(t)) return std::nullopt;
  return text_to_number(fm::trim(t));
}

std::optional<double> limit_cell(const fm::Row& row, std::size_t i) {
  if (fm::is_blank(row_cell(row, i))) return std::nullopt;
  return text_to_number(fm::trim(row_cell(row, i)));
}

std::filesystem::path open_data_file() {
  auto& ctx = report_context();
  return ctx.open_data_file ? ctx.open_data_file() : std::filesystem::path();
}

ReportClock clock_now() {
  auto& ctx = report_context();
  return ctx.clock ? ctx.clock() : ReportClock::now();
}

void fill_context(SolveView& v) {
  v.data_file = open_data_file().string();
  v.data_folder = folder_set().DATAFOLDER.string();
}

// The units the formula's prices are in.
void price_units(SolveView& v, const fm::Formula& f) {
  const auto& p = f.AFDEFPARMS;
  v.price_currency = fm::trim(p.size() > fm::PRM_CURRENCY ? p[fm::PRM_CURRENCY] : std::string());
  v.price_weight = fm::trim(p.size() > fm::PRM_WEIGHT ? p[fm::PRM_WEIGHT] : std::string());
  if (v.price_currency.empty()) v.price_currency = "Krş";
  if (v.price_weight.empty()) v.price_weight = "Kg";
}

// The names and units of the formula's constraint rows.
void constraint_labels(SolveView& v, const fm::Formula& f) {
  v.bm_names = fm::row_names(f.constraints);
  v.bm_units = fm::record_fields(f.constraints, &fm::FormulaConstraint::unit);
}

} // namespace

ReportContext& report_context() { return session().part<ReportContext>(); }

SolveView solve_view(const optimizer::SolveResult& opt, const fm::Formula& formula, const RAPORVERI& params,
                     std::vector<std::string> producer_lines) {
  SolveView v;
  v.optimum = opt.LOPTI_;
  v.uncertain = opt.outcome().uncertain;
  v.params = params;
  v.producer_lines = std::move(producer_lines);
  price_units(v, formula);
  constraint_labels(v, formula);
  const lp::Solution& sol = opt.solution();
  const auto& cols = opt.columns();
  for (std::size_t k = 0; k < cols.size(); ++k) {
    ReportColumn c;
    c.code = code_number(cols[k].code);
    c.name = cols[k].name;
    c.price = cols[k].price.value_or(0.0);
    if (k < sol.working_cost.size()) c.cost = sol.working_cost[k];
    c.basic = k < sol.basic.size() && sol.basic[k];
    c.value = c.basic && k < sol.x.size() ? sol.x[k] : 0.0;
    c.reduced_cost = k < sol.reduced_cost.size() ? sol.reduced_cost[k] : 0.0;
    v.columns.push_back(std::move(c));
  }
  for (std::size_t i = 0; i < opt.catalogue().size(); ++i) {
    const optimizer::CatalogueRow& r = opt.catalogue()[i];
    ReportRow row;
    row.name = r.name;
    row.code = r.code;
    row.row_kind = r.kind;
    row.type = r.type;
    row.kind = r.entered.kind();
    row.limit = r.entered.value();
    row.coef = r.coef;
    row.shadow = opt.limit_shadow_price(i);
    if (r.part == optimizer::CatalogueRow::IngredientLimit) row.column = r.column;
    if (r.kind == fm::RowKind::Combination) {
      const optimizer::Limits& l = r.part == optimizer::CatalogueRow::MaxCopy ? r.entered : r.combination_limits;
      row.combination_kind = l.kind();
      row.combination_limit = l.value();
    }
    v.rows.push_back(std::move(row));
  }
  v.constraint_rows = opt.NBMSAY_();
  fill_context(v);
  return v;
}

SolveView saved_view(const fm::Formula& f) {
  SolveView v;
  v.saved = true;
  v.optimum = false;  // marks show limits that the saved solution no longer meets
  v.has_solution = false;
  price_units(v, f);
  constraint_labels(v, f);

  std::vector<std::size_t> source;  // ingredient row of each column
  std::vector<optimizer::Limits> col_limits;
  for (std::size_t i = 0; i < f.ingredients.size(); ++i) {
    const fm::Row& r = f.ingredients[i].cells;
    if (fm::is_blank(row_cell(r, fm::YMNAME))) continue;
    ReportColumn c;
    c.code = fm::row_code(r);
    c.name = fm::trim(f.ingredients[i].name);
    c.price = fm::cell_value(row_cell(r, fm::YMPRICE));
    if (auto s = solution_cell(row_cell(r, fm::YMKCOZUM))) {
      c.basic = true;
      c.value = *s / 100.0;
      v.has_solution = true;
    }
    optimizer::Limits l;
    l.fix = limit_cell(r, fm::YMFIX);
    if (!l.fix) {
      l.min = limit_cell(r, fm::YMLLIMIT);
      l.max = limit_cell(r, fm::YMULIMIT);
    }
    col_limits.push_back(l);
    source.push_back(i);
    v.columns.push_back(std::move(c));
  }

  std::vector<ReportRow> copies;
  for (std::size_t i = 0; i < f.constraints.size(); ++i) {
    const fm::Row& r = f.constraints[i].cells;
    if (fm::is_blank(row_cell(r, fm::BMNAME))) continue;
    ReportRow row;
    row.name = fm::trim(f.constraints[i].name);
    row.code = fm::row_code(r);
    row.row_kind = f.constraints[i].kind;
    for (std::size_t k : source) {
      double x = 0;
      if (i < f.ACFMATRIX.size() && k < f.ACFMATRIX[i].size()) x = fm::cell_value(f.ACFMATRIX[i][k]);
      row.coef.push_back(x);
    }
    const bool percent = fm::is_percent(row.row_kind);
    auto scaled = [&](std::optional<double> x) {
      if (x && percent) *x /= 100.0;
      return x;
    };
    std::optional<double> fix = scaled(limit_cell(r, fm::BMFIX)), mn = scaled(limit_cell(r, fm::BMLLIMIT)),
                          mx = scaled(limit_cell(r, fm::BMULIMIT));
    const optimizer::Limits entered{fix, mn, mx};
    row.kind = entered.kind();
    row.limit = entered.value();
    row.type = fm::limit_type_text(row.kind);
    if (!fix && mn && mx) {
      ReportRow copy = row;
      copy.kind = fm::LimitKind::Maximum;
      copy.limit = mx;
      copy.type = fm::limit_type_text(copy.kind);
      if (copy.row_kind == fm::RowKind::Combination) {
        copy.combination_kind = fm::LimitKind::Maximum;
        copy.combination_limit = mx;
      }
      copies.push_back(std::move(copy));
    }
    if (row.row_kind == fm::RowKind::Combination) {
      // Held at 0 like the solve holds it; its own limit applies to the members' total.
      row.combination_kind = row.kind;
      row.combination_limit = row.limit;
      row.kind = fm::LimitKind::Fixed;
      row.limit = 0.0;
    }
    v.rows.push_back(std::move(row));
  }
  for (ReportRow& c : copies) v.rows.push_back(std::move(c));
  v.constraint_rows = v.rows.size();

  for (fm::LimitKind kind : {fm::LimitKind::Fixed, fm::LimitKind::Minimum, fm::LimitKind::Maximum})
    for (std::size_t j = 0; j < v.columns.size(); ++j) {
      const optimizer::Limits& l = col_limits[j];
      std::optional<double> x = kind == fm::LimitKind::Fixed ? l.fix : kind == fm::LimitKind::Minimum ? l.min : l.max;
      if (!x) continue;
      ReportRow row;
      row.name = v.columns[j].name;
      row.kind = kind;
      row.type = fm::limit_type_text(kind);
      row.limit = *x / 100.0;
      row.column = int(j);
      row.coef.assign(v.columns.size(), 0.0);
      row.coef[j] = 1.0;
      v.rows.push_back(std::move(row));
    }
  fill_context(v);
  return v;
}

namespace {

std::vector<std::string> producer_lines() {
  auto& ctx = report_context();
  if (ctx.producer_lines) return ctx.producer_lines();
  Notice failure;
  std::vector<std::string> lines = zeva::URETICIDETAYI(false, open_data_file().filename().string(), &failure);
  if (!failure.empty() && ctx.tell) ctx.tell(failure);
  return lines;
}

} // namespace

bool PARMGIR(WindowHandle owner, RAPORVERI* params) {
  auto& ctx = report_context();
  if (!ctx.ask_parameters) return false;
  // The dialog proposes the feed name of the file being reported, not of the last one reported.
  Notice failure;
  zeva::refresh_feed_name(open_data_file().filename().string(), &failure);
  if (!failure.empty() && ctx.tell) ctx.tell(failure);
  RAPORVERI p;
  if (!ctx.ask_parameters(owner, p)) return false;
  *params = p;
  return true;
}

namespace {

bool write_report_of(const SolveView& v, Notice* failure) {
  if (v.params.NRTIPI == ReportType::Detailed) return write_detailed_report(v, clock_now(), failure);
  if (v.params.NRTIPI == ReportType::Summary) return write_summary_report(v, clock_now(), folder_set().DATAROOT, failure);
  return false;
}

} // namespace

bool write_solve_report(const optimizer::SolveResult& solve, const fm::Formula& formula, const RAPORVERI& params,
                        Notice* failure) {
  return write_report_of(solve_view(solve, formula, params, producer_lines()), failure);
}

bool write_saved_solution_report(const fm::Formula& formula, const RAPORVERI& params, Notice* failure) {
  SolveView v = saved_view(formula);
  v.params = params;
  v.producer_lines = producer_lines();
  return write_report_of(v, failure);
}

} // namespace zeva::reports
