/*
 * Builds and solves the least-cost linear programme of one open formula (SB_ROPTIMIZER) or of a
 * set of formulas (MB_ROPTIMIZER), then turns the solution into text pairs for the report. Each
 * constructor reads ingredient columns into cols_ and constraint rows into cat_, drops
 * out-of-stock and unpriced columns, and splits rows that carry both a minimum and a maximum. It
 * records nbmsay_ as the count of reported rows, rewrites ratio and combination rows, and appends
 * ingredient-limit (and set-wide) rows. finish_programme then turns every limited catalogue row
 * into an lp_ row, run_solve solves it, and extract fills ymres_, bmres_ and ultres_. The steps
 * must run in that order, because each one reads the coefficients, kinds and row counts left by
 * the one before.
 */
#include "optimizer/roptimizer.h"

#include <cmath>
#include <cstdio>

#include "common/messages.h"
#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/text_util.h"
#include "optimizer/result_copy.h"
#include "platform/session.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

// What the GUI installed, kept in the session.
struct OptimizerHooks {
  SolveDialogFactory dialog_factory;
  std::shared_ptr<SingleMixReporter> reporter;
};
// Both accessors reach the OptimizerHooks part of the current session, so whatever the two setters
// below install is what the constructors read.
SolveDialogFactory& dialog_factory() { return session().part<OptimizerHooks>().dialog_factory; }
std::shared_ptr<SingleMixReporter>& reporter() { return session().part<OptimizerHooks>().reporter; }

// Eleven spaces: the empty half of a result pair, matching the width 11 passed to fit_number for
// constraint and set-wide results.
const std::string kBlank11(11, ' ');

// A suffix longer than s gives false before compare is reached.
bool ends_with(const std::string& s, const char* suffix) {
  std::string t(suffix);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
bool is_group_or_comb(const std::string& name) {
  return ends_with(name, fm::kGroupSuffix) || ends_with(name, fm::kCombinationSuffix);
}
bool is_comb(const std::string& name) { return ends_with(name, fm::kCombinationSuffix); }
// Any '/' makes a ratio row: the text before the slash names the numerator row and the text after
// it names the denominator row.
bool is_ratio(const std::string& name) { return name.find('/') != std::string::npos; }

// A missing or blank cell means no limit (nullopt), which is kept apart from a limit of 0.
std::optional<double> cell_limit(const fm::Row& row, std::size_t cell) {
  if (cell >= row.size() || fm::is_blank(row[cell])) return std::nullopt;
  return text_to_number(row[cell]);
}
// Out-of-range cells read as one static empty string, so the returned reference outlives the call.
const std::string& cell_at(const fm::Row& row, std::size_t cell) {
  static const std::string empty;
  return cell < row.size() ? row[cell] : empty;
}
// Blank or out-of-range matrix cells count as coefficient 0, so short matrix rows give zeros.
double matrix_value(const fm::Matrix& m, std::size_t r, std::size_t c) {
  if (r >= m.size() || c >= m[r].size()) return 0.0;
  const std::string& t = m[r][c];
  return fm::is_blank(t) ? 0.0 : text_to_number(t);
}

// Labels a limit kind as the code numbers it elsewhere: 1 fixed, 2 minimum, 3 maximum, anything
// else no limit.
const char* type_text(int kind) {
  switch (kind) {
  case 1: return "Sabit";
  case 2: return "Alt";
  case 3: return "Üst";
  default: return "Yok";
  }
}

// Puts v into the one slot that kind selects; any other kind leaves every slot empty.
Limits only_kind(int kind, double v) {
  Limits l;
  if (kind == 1) l.fix = v;
  else if (kind == 2) l.min = v;
  else if (kind == 3) l.max = v;
  return l;
}

// Shadow price text: "< 0.0000" below zero, the value with 4 decimals above.
std::string shadow_text(double p) {
  // Values within 1e-9 of zero become 0, so round-off prints as 0.0000 and not as the negative
  // text.
  if (std::fabs(p) < 1e-9) p = 0.0;
  if (p < 0) return pad_left("< 0.0000");
  if (p > 0) return fit_number(p, 4);
  return pad_left("0.0000");
}

// Stop poll and progress of a running solve, over the progress dialog.
class DialogProgress : public lp::SolveProgress {
public:
  // The dialog is not owned; run_solve keeps it alive for the whole lp::solve call.
  DialogProgress(SolveDialog* d, bool every_second) : d_(d), every_second_(every_second) {}
  bool stop_requested() override { return d_->LCANCEL(); }
  // With every_second false (multi-mix) each step ticks the dialog. In single-mix the shared
  // counter goes 1 (no tick), then 2 (tick, reset to 0), so the dialog ticks on every second step.
  void step(int, int) override {
    if (!every_second_) {
      d_->ITERATION();
      return;
    }
    // The counter lives in state(), so the alternation carries over from one solve to the next.
    unsigned& c = state().alert_counter;  // shared by all single-mix solves
    if (++c >= 2) {
      c = 0;
      d_->ITERATION();
    }
  }

private:
  SolveDialog* d_;
  bool every_second_;
};

// The LP column of ingredient row i: code, name, price, stock and its limits as
// shares of the mix, each times scale (the production amount in multi-mix mode).
LpColumn ingredient_column(const fm::Row& row, std::size_t i, const fm::Texts& names,
                           const fm::Flags& stock, double scale) {
  LpColumn c;
  c.code = fm::trim(cell_at(row, fm::YMKOD));
  // The name list wins when it has entry i; otherwise the row's own name cell is used. A short
  // stock list counts the ingredient as in stock.
  c.name = i < names.size() ? fm::trim(names[i]) : fm::trim(cell_at(row, fm::YMNAME));
  c.price = cell_limit(row, fm::YMPRICE);
  c.in_stock = i < stock.size() ? bool(stock[i]) : true;
  c.limits.fix = cell_limit(row, fm::YMFIX);
  c.limits.min = cell_limit(row, fm::YMLLIMIT);
  c.limits.max = cell_limit(row, fm::YMULIMIT);
  // Percent limits become fractions times scale. A 25 % minimum gives 0.25 at scale 1, and 500 in
  // multi-mix with an amount of 2000.
  for (auto* v : {&c.limits.fix, &c.limits.min, &c.limits.max})
    if (*v) **v = **v / 100.0 * scale;
  // Keeps the formula row index, so the matrix is read at the right column after rows with a blank
  // name have been skipped.
  c.source_row = int(i);
  return c;
}

} // namespace

// Hands back the previous factory so the caller can put it back later; set_single_mix_reporter
// below works the same way.
SolveDialogFactory set_solve_dialog_factory(SolveDialogFactory f) {
  SolveDialogFactory old = std::move(dialog_factory());
  dialog_factory() = std::move(f);
  return old;
}

std::shared_ptr<SingleMixReporter> set_single_mix_reporter(std::shared_ptr<SingleMixReporter> r) {
  auto old = reporter();
  reporter() = std::move(r);
  return old;
}

std::string pad_left(const std::string& s, std::size_t width) {
  // Width is counted with fm::char_count rather than the byte size; text already at or over width
  // comes back uncut.
  std::size_t n = fm::char_count(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string fit_number(double value, int decimals, int width, const std::string& prefix) {
  for (int d = decimals; d >= 0; --d) {
    double v = MROUND(value, d);
    // -0.0 compares equal to 0.0, so this turns a negative zero into a positive one.
    if (v == 0.0) v = 0.0;  // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string s = prefix + buf;
    if (int(s.size()) <= width) return pad_left(s, std::size_t(width));
    if (d == 0) break;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4g", value);
  return pad_left(prefix + buf, std::size_t(width));
}

// Strips the '*' marks that extract puts into result texts before parsing: "*12.500" reads as
// 12.5, and blank reads as 0.
double result_value(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '*') t += c;
  if (fm::is_blank(t)) return 0.0;
  return text_to_number(t);
}

// --- shared build steps --------------------------------------------------------

std::optional<double> OptimizerBase::ACTSINVALUE(std::size_t nRow) const {
  // nRow is 1-based; 0 or a row past the end gives nullopt.
  if (nRow == 0 || nRow > cat_.size()) return std::nullopt;
  return cat_[nRow - 1].entered.value();
}

// Returns " *" when the value breaks the entered limit: kind 1 not equal, kind 2 below, kind 3
// above. Both sides go through MROUND at nDecimals first, so differences finer than that do not
// mark. An empty string means the row has no limit; two spaces means no mark.
std::string OptimizerBase::ISARETVARMI(std::size_t nRow, double nValue, double nLimit, int nDecimals) const {
  if (nRow == 0 || nRow > cat_.size()) return "";
  const Limits& l = cat_[nRow - 1].entered;
  int kind = l.kind();
  if (kind == 0) return "";
  double v = MROUND(nValue, nDecimals);
  double lim = MROUND(nLimit, nDecimals);
  // After an optimal solve no row is marked.
  if (LOPTI_) return "  ";
  bool bad = kind == 1 ? v != lim : kind == 2 ? v < lim : v > lim;
  return bad ? " *" : "  ";
}

// A fixed value overrides min and max. A row holding both is split: it keeps its minimum, and a
// MaxCopy appended at the end carries the maximum and points back through source. For example, row
// 3 with min 10 and max 20 becomes row 3 (min 10) plus a last row (max 20, source 3).
void OptimizerBase::BMUSTLIMADD() {
  for (CatalogueRow& r : cat_)
    if (r.lp.fix) r.lp.min = r.lp.max = std::nullopt;
  // count is taken before the loop, so the appended copies are not visited again.
  std::size_t count = cat_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!(cat_[i].lp.min && cat_[i].lp.max)) continue;
    CatalogueRow copy = cat_[i];
    copy.part = CatalogueRow::MaxCopy;
    copy.lp = Limits{};
    copy.lp.max = cat_[i].lp.max;
    copy.source = int(i);
    cat_[i].lp.max = std::nullopt;
    cat_.push_back(std::move(copy));
  }
}

// entered keeps the limits as the user gave them; SINKONTROL later rewrites lp, and the report
// compares values against entered.
void OptimizerBase::ADDBMTYPE() {
  for (CatalogueRow& r : cat_) {
    r.type = type_text(r.lp.kind());
    r.entered = r.lp;
  }
}

bool OptimizerBase::SINKONTROL() {
  std::vector<std::string> handled;
  for (std::size_t i = 0; i < cat_.size(); ++i) {
    // cat_ grows while it is walked: take copies, never references, across push_back.
    const std::string name = cat_[i].name;
    const int kind = cat_[i].lp.kind();
    // A ratio row a/b within lim becomes a − lim·b compared against 0, with the same kind. For
    // example, lim 2 with coefficients 3 in a and 1 in b gives 3 − 2·1 = 1.
    if (is_ratio(name)) {
      if (kind != 0) {
        const std::string& own = cat_[i].own_name;
        std::size_t slash = own.find('/');
        int a = find_row_for_part(own.substr(0, slash), cat_[i].formula);
        int b = find_row_for_part(own.substr(slash + 1), cat_[i].formula);
        // A missing numerator or denominator row stops the whole build; the caller then ends
        // without solving.
        if (a < 0 || b < 0) {
          refuse_ratio(name);
          return false;
        }
        double lim = *cat_[i].lp.value();
        std::vector<double> r(cols_.size(), 0.0);
        for (std::size_t j = 0; j < r.size(); ++j) {
          double d = cat_[std::size_t(a)].coef[j] - lim * cat_[std::size_t(b)].coef[j];
          // Differences are rounded to 5 decimals, and an exact zero stays 0.
          r[j] = d == 0.0 ? 0.0 : MROUND(d, 5);
        }
        cat_[i].coef = std::move(r);
        cat_[i].lp = only_kind(kind, 0.0);
      }
    } else if (is_comb(name) && kind != 0) {
      // Companion group row: the combination's limit over its member ingredients.
      CatalogueRow g;
      g.part = CatalogueRow::CombinationGroup;
      // The name's last four characters are replaced by the group suffix, both for the shown name
      // and for own_name.
      g.name = name.substr(0, name.size() - 4) + fm::kGroupSuffix;
      g.own_name = cat_[i].own_name.substr(0, cat_[i].own_name.size() - 4) + fm::kGroupSuffix;
      g.entered = g.lp = only_kind(kind, *cat_[i].lp.value());
      g.type = type_text(kind);
      g.coef.assign(cols_.size(), 0.0);
      // A coefficient of 1 goes on each column where the combination has a non-zero coefficient,
      // so the group row sums the members' shares against the combination's limit.
      for (std::size_t j = 0; j < g.coef.size(); ++j)
        if (cat_[i].coef[j] != 0.0) g.coef[j] = 1.0;
      g.code = 1000000 + long(i);  // local to this solve; the formula's counter is left alone
      g.source = int(i);
      g.formula = cat_[i].formula;
      cat_.push_back(std::move(g));
    }
    // Only the first row with a given combination name is turned into a fixed-0 row that holds the
    // proportion, keeping its entered limits in combination_limits. A MaxCopy sharing the name
    // comes later in cat_, so it keeps its maximum and also gets its own group row.
    if (is_comb(name)) {
      bool seen = false;
      for (const std::string& h : handled)
        if (h == name) seen = true;
      if (!seen) {
        handled.push_back(name);
        CatalogueRow& r = cat_[i];
        // A blank type gets the no-limit label.
        if (r.type.empty()) r.type = "Yok";
        r.combination_limits = r.entered;
        r.lp = Limits{};
        r.lp.fix = 0.0;
        r.entered = r.lp;
      }
    }
  }
  return true;
}

// Appends one IngredientLimit row per limit, all fixed limits first, then minimums, then maximums.
// Each row has coefficient 1 on its own column only, so it bounds that ingredient's share.
void OptimizerBase::YEMMADADD() {
  for (LpColumn& c : cols_)
    if (c.limits.fix) c.limits.min = c.limits.max = std::nullopt;
  for (int kind = 1; kind <= 3; ++kind)
    for (std::size_t j = 0; j < cols_.size(); ++j) {
      const Limits& l = cols_[j].limits;
      std::optional<double> v = kind == 1 ? l.fix : kind == 2 ? l.min : l.max;
      if (!v) continue;
      CatalogueRow r;
      r.part = CatalogueRow::IngredientLimit;
      r.name = r.own_name = cols_[j].name;
      r.type = type_text(kind);
      r.entered = r.lp = only_kind(kind, *v);
      r.coef.assign(cols_.size(), 0.0);
      r.coef[j] = 1.0;
      r.column = int(j);
      r.formula = cols_[j].formula;
      cat_.push_back(std::move(r));
    }
}

void OptimizerBase::finish_programme() {
  // Rebuilds the programme from scratch, with one cost per column; a missing price costs 0.
  lp_ = lp::Problem{};
  for (const LpColumn& c : cols_) {
    lp_.col_names.push_back(c.name);
    lp_.cost.push_back(c.price.value_or(0.0));
  }
  for (CatalogueRow& r : cat_) {
    int kind = r.lp.kind();
    // Rows without a limit stay in cat_ for the report but get no LP row; lp_row −1 later makes
    // their shadow price 0.
    if (kind == 0) {
      r.lp_row = -1;
      continue;
    }
    r.lp_row = lp_.row_count();
    lp::RowSense s = kind == 1 ? lp::RowSense::Equal : kind == 2 ? lp::RowSense::Greater : lp::RowSense::Less;
    lp_.add_dense_row(r.name, s, *r.lp.value(), r.coef);
  }
}

void OptimizerBase::run_solve(SolveDialog* dialog, bool single_mix) {
  std::unique_ptr<DialogProgress> progress;
  // A progress object exists only with a dialog; lp::solve gets a null pointer otherwise.
  if (dialog) progress = std::make_unique<DialogProgress>(dialog, single_mix);
  sol_ = lp::solve(lp_, progress.get());
  // LOPTI_ is true only for an optimal status; the marks and costs in extract and AUTOSOLUTION
  // depend on it.
  LOPTI_ = sol_.status == lp::Status::Optimal;
}

// Values, marks, shadow and entering prices of the last basis.
void OptimizerBase::extract(bool multi) {
  const std::size_t n = cols_.size();
  const std::vector<double>& X = sol_.x;
  ymres_.clear();
  bmres_.clear();
  ultres_.clear();
  double cost = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    // A basic column adds working_cost × x to the cost and shows its share as a percent with 3
    // decimals, so x = 0.1234 shows as 12.340. A non-basic column instead shows working_cost −
    // |reduced cost| in the second text, printed as the value when positive and as fixed text when
    // negative or zero.
    if (sol_.basic[k]) {
      double x = X[k];
      cost += sol_.working_cost[k] * x;
      ymres_.emplace_back(fit_number(MROUND(100.0 * x, 3), 3), kBlank11);
    } else {
      double v = MROUND(sol_.working_cost[k] - std::fabs(sol_.reduced_cost[k]), 6);
      std::string t = v > 0 ? fit_number(v, 3) : v < 0 ? pad_left("< 0.000") : pad_left("0.000");
      ymres_.emplace_back(kBlank11, t);
    }
  }
  cost_ = cost;

  // Sums coefficient × x over the columns, skipping zeros and rounding each product to 14 places.
  auto dot14 = [&](const std::vector<double>& R) {
    double s = 0.0;
    for (std::size_t m = 0; m < n && m < R.size(); ++m)
      if (X[m] != 0.0 && R[m] != 0.0) s += MROUND(R[m] * X[m], 14);
    return s;
  };
  // Reads the dual of the row's LP row; single-mix rounds it to 4 decimals first.
  auto shadow_of = [&](const CatalogueRow& r) {
    double p = r.lp_row >= 0 ? sol_.dual[std::size_t(r.lp_row)] : 0.0;
    return shadow_text(multi ? p : MROUND(p, 4));
  };

  // Only the first nbmsay_ rows are reported: the constraint rows and their MaxCopies.
  for (std::size_t i = 0; i < nbmsay_; ++i) {
    const CatalogueRow& row = cat_[i];
    const std::string& name = row.name;
    double v = 0.0, w = 0.0;
    // A ratio is recomputed as numerator total over denominator total; it is 0 when a part is
    // missing or the denominator total is 0.
    if (is_ratio(name)) {
      const std::string& own = row.own_name;
      std::size_t slash = own.find('/');
      int a = find_row_for_part(own.substr(0, slash), row.formula);
      int b = find_row_for_part(own.substr(slash + 1), row.formula);
      if (a >= 0 && b >= 0) {
        double num = dot14(cat_[std::size_t(a)].coef);
        double den = dot14(cat_[std::size_t(b)].coef);
        v = den != 0.0 ? num / den : 0.0;
      }
    } else {
      const CatalogueRow& src = row.part == CatalogueRow::MaxCopy ? cat_[std::size_t(row.source)] : row;
      // For a combination, w is the weighted proportion held at 0, and v is the plain sum of
      // member shares.
      if (is_comb(name)) {
        for (std::size_t m = 0; m < n; ++m)
          if (X[m] != 0.0 && src.coef[m] != 0.0) {
            w += src.coef[m] * X[m];
            v += MROUND(X[m], 14);
          }
      } else {
        v = dot14(src.coef);
      }
      // Group and combination values and limits are shown as percents, so 0.25 shows as 25.
      if (is_group_or_comb(name)) v *= 100.0;
    }
    std::optional<double> L = row.entered.value();
    if (L && is_group_or_comb(name)) *L *= 100.0;
    std::string mark, shadow = kBlank11;
    if (L) {
      shadow = shadow_of(row);
      if (is_comb(name)) {
        // The proportion (held at 0) and the entered limit on the members' total.
        bool bad = false;
        if (!LOPTI_) {
          // Any non-zero proportion marks the combination.
          bad = MROUND(w, 4) != 0.0;
          const Limits& lim = row.part == CatalogueRow::MaxCopy ? row.entered : row.combination_limits;
          if (auto lv = lim.value()) {
            // The entered limit is a fraction, so it is multiplied by 100 before it is compared
            // with the percent value.
            double vv = MROUND(v, 4), ll = MROUND(*lv * 100.0, 4);
            int k = lim.kind();
            bad = bad || (k == 1 ? vv != ll : k == 2 ? vv < ll : vv > ll);
          }
        }
        mark = LOPTI_ ? "  " : bad ? " *" : "  ";
      } else {
        mark = ISARETVARMI(i + 1, v, *L, 4);
      }
    }
    std::string m;
    // Spaces are dropped, so a '*' mark becomes the prefix of the number text.
    for (char c : mark)
      if (c != ' ') m += c;
    bmres_.emplace_back(fit_number(MROUND(v, 4), 4, 11, m), shadow);
  }

  // A broken ingredient limit puts '*' in front of that ingredient's share text. A non-basic
  // column has a blank share, so it shows "*0.000".
  for (std::size_t i = nbmsay_; i < cat_.size(); ++i) {
    const CatalogueRow& row = cat_[i];
    if (row.part != CatalogueRow::IngredientLimit) continue;
    std::optional<double> L = row.entered.value();
    if (!L) continue;
    std::size_t k = std::size_t(row.column);
    std::string mark = ISARETVARMI(i + 1, X[k], *L, 5);
    if (mark.find('*') != std::string::npos) {
      std::string t = ymres_[k].first;
      std::size_t b = t.find_first_not_of(' ');
      t = b == std::string::npos ? std::string("0.000") : t.substr(b);
      ymres_[k].first = pad_left("*" + t);
    }
  }

  if (multi) {
    for (std::size_t i = nbmsay_; i < cat_.size(); ++i) {
      const CatalogueRow& row = cat_[i];
      // Set-wide rows, including their max copies, sit after nbmsay_ and are reported only in
      // multi-mix mode.
      if (row.part != CatalogueRow::SetWide) continue;
      double T = dot14(row.coef);
      std::optional<double> L = row.entered.value();
      std::string mark, shadow = kBlank11;
      if (L) {
        shadow = shadow_of(row);
        mark = ISARETVARMI(i + 1, T, *L, 5);
      }
      std::string m;
      for (char c : mark)
        if (c != ' ') m += c;
      ultres_.emplace_back(fit_number(MROUND(100.0 * T, 3), 3, 11, m), shadow);
    }
  }
}

// --- single-mix ------------------------------------------------------------------

SB_ROPTIMIZER::SB_ROPTIMIZER(WindowHandle oOwner, std::optional<bool> lMode) {
  owner_ = oOwner;
  NRESULT_ = 0;
  // Any failed check ends through SETEXIT with NRESULT_ 0 and nothing solved.
  if (!SINDIZOLUSUMU() || !STKKONTROL() || !FIATSIZYEM()) {
    SETEXIT();
    return;
  }
  BMUSTLIMADD();
  // nbmsay_ is taken after the split but before SINKONTROL and YEMMADADD append their rows, so
  // companion group rows and ingredient-limit rows are not reported as constraints.
  nbmsay_ = cat_.size();
  ADDBMTYPE();
  if (!SINKONTROL() || !DELBMSINSIZ()) {
    SETEXIT();
    return;
  }
  YEMMADADD();
  finish_programme();

  std::unique_ptr<SolveDialog> dialog;
  // A dialog is made only when lMode has a value and a factory is installed.
  if (lMode && dialog_factory()) dialog = dialog_factory()(owner_, DialogKind::Alert);
  run_solve(dialog.get(), true);
  // A stopped solve records no results.
  if (sol_.status == lp::Status::Stopped) {
    if (dialog) dialog->close();
    SETEXIT();
    return;
  }
  if (sol_.status == lp::Status::Unbounded) MESS("Sınırsız çözüm...");
  if (sol_.status == lp::Status::IterationLimit)
    MESS("Çözüm, iterasyon sınırına ulaştığı için durduruldu...");
  if (dialog) dialog->close();

  // No lMode records the results only; true also copies them into the formula through DOCOZAKTAR.
  // false goes through the reporter: a refusal from PARMGIR returns with NRESULT_ 0, NRTIPI_ 1
  // writes the result file, 2 writes the summary, and any other value leaves 0.
  if (!lMode) {
    AUTOSOLUTION();
    GETGLOBARRAYS();
    NRESULT_ = 1;
  } else if (*lMode) {
    AUTOSOLUTION();
    GETGLOBARRAYS();
    DOCOZAKTAR();
    NRESULT_ = 1;
  } else {
    auto rep = reporter();
    if (!rep || !rep->PARMGIR(*this)) return;
    AUTOSOLUTION();
    GETGLOBARRAYS();
    AURETICI_ = rep->URETICIDETAYI();
    bool written = false;
    if (NRTIPI_ == 1) written = rep->SONUCDOSYA(*this);
    else if (NRTIPI_ == 2) written = rep->SONUCOZET(*this);
    NRESULT_ = written ? 1 : 0;
  }
}

void SB_ROPTIMIZER::SETEXIT() {
  LOPTI_ = false;
  NRESULT_ = 0;
}

bool SB_ROPTIMIZER::SINDIZOLUSUMU() {
  const fm::OpenFormula& F = fm::sb();
  state().LYMAKTAR = true;
  state().LBMAKTAR = true;
  // Rows with a blank name are left out together with their matrix column or row,
  // so names and values stay aligned.
  for (std::size_t i = 0; i < F.ACFYMGIR.size(); ++i) {
    const fm::Row& row = F.ACFYMGIR[i];
    if (fm::is_blank(cell_at(row, fm::YMNAME))) continue;
    cols_.push_back(ingredient_column(row, i, F.ACFYMNAME, F.ALFYMSTK, 1.0));
  }
  for (std::size_t i = 0; i < F.ACFBMGIR.size(); ++i) {
    const fm::Row& row = F.ACFBMGIR[i];
    if (fm::is_blank(cell_at(row, fm::BMNAME))) continue;
    CatalogueRow r;
    r.part = CatalogueRow::Constraint;
    r.name = i < F.ACFBMNAME.size() ? fm::trim(F.ACFBMNAME[i]) : fm::trim(cell_at(row, fm::BMNAME));
    r.own_name = r.name;
    r.code = fm::row_code(row);
    r.lp.fix = cell_limit(row, fm::BMFIX);
    r.lp.min = cell_limit(row, fm::BMLLIMIT);
    r.lp.max = cell_limit(row, fm::BMULIMIT);
    // Group and combination limits are entered as percents and are held as fractions.
    if (is_group_or_comb(r.name))
      for (auto* v : {&r.lp.fix, &r.lp.min, &r.lp.max})
        if (*v) **v /= 100.0;
    r.source = int(i);  // formula row, replaced by the source catalogue row for copies
    matrix_.emplace_back();
    // One matrix row is pushed per catalogue row, reading only the kept columns through
    // source_row, so matrix_[i] matches cat_[i].
    for (const LpColumn& c : cols_) matrix_.back().push_back(matrix_value(F.ACFMATRIX, i, std::size_t(c.source_row)));
    cat_.push_back(std::move(r));
  }
  // Every row starts without a source; the rows appended by BMUSTLIMADD and SINKONTROL set their
  // own.
  for (std::size_t i = 0; i < cat_.size(); ++i) cat_[i].source = -1;
  return true;
}

// Keeps the in-stock columns and shrinks each matrix row by the same indices in the same order.
// Fewer than two columns refuses the solve.
bool SB_ROPTIMIZER::STKKONTROL() {
  std::vector<LpColumn> kept;
  std::vector<std::size_t> keep;
  for (std::size_t j = 0; j < cols_.size(); ++j)
    if (cols_[j].in_stock) keep.push_back(j);
  for (std::size_t j : keep) kept.push_back(cols_[j]);
  for (auto& m : matrix_) {
    std::vector<double> r;
    for (std::size_t j : keep) r.push_back(m[j]);
    m = std::move(r);
  }
  cols_ = std::move(kept);
  if (cols_.size() < 2) {
    ERRBEEP();
    MESS2("Çözüm için, en az iki yem maddesi stokda olmalı!");
    return false;
  }
  return true;
}

bool SB_ROPTIMIZER::FIATSIZYEM() {
  std::vector<std::size_t> keep;
  for (std::size_t j = 0; j < cols_.size(); ++j)
    if (cols_[j].price) keep.push_back(j);
  std::vector<LpColumn> kept;
  for (std::size_t j : keep) kept.push_back(cols_[j]);
  for (auto& m : matrix_) {
    std::vector<double> r;
    for (std::size_t j : keep) r.push_back(m[j]);
    m = std::move(r);
  }
  cols_ = std::move(kept);
  // Coefficients are copied only after both column filters, so STKKONTROL must run before this.
  for (std::size_t i = 0; i < cat_.size(); ++i) cat_[i].coef = matrix_[i];
  if (cols_.size() < 2) {
    ERRBEEP();
    ERRMESS(owner_,
            "Yem maddelerine fiyat verilmedi...\n"
            "\n"
            "NOT: ZEVA_Tuvo 1.2 çözümleri En Düşük Maliyetli olarak yürütmektedir.\n"
            "Bir çözüm elde edebilmek için, en az iki yem maddesine fiyat verilmelidir.\n"
            "Fiyat verilmeyen diğer yem maddeleri ise hesaplamaya girmez ve sonuç\n"
            "raporunda yer almazlar.");
    return false;
  }
  return true;
}

// Counts every row with any kind, including the rows SINKONTROL reset to a fixed 0 and the rows it
// added; fewer than two refuses the solve.
bool SB_ROPTIMIZER::DELBMSINSIZ() {
  std::size_t rows = 0;
  for (const CatalogueRow& r : cat_)
    if (r.lp.kind() != 0) ++rows;
  if (rows < 2) {
    ERRBEEP();
    ERRMESS(owner_,
            "Hiç besin maddesi sınırı verilmedi...\n"
            "\n"
            "NOT: Bir hesap yürütebilmek için, en az iki adet besin maddesi sınırı\n"
            "verilmelidir. Sınır verilmeyen diğer besin maddeleri ise, raporda yer\n"
            "alsalar da, hesaplamada dikkate alınmazlar.");
    return false;
  }
  return true;
}

// Single-mix has one formula, so the formula argument is ignored; the 1-based position becomes
// 0-based, and no match gives −1.
int SB_ROPTIMIZER::find_row_for_part(const std::string& part, int) const {
  std::size_t p = SCANEXTRUNC(part);
  return p == 0 ? -1 : int(p - 1);
}

void SB_ROPTIMIZER::refuse_ratio(const std::string& row_name) {
  ERRBEEP();
  ERRMESS(owner_, "\"" + row_name + "\" oran satırının pay veya payda satırı bulunamadı...\n\n"
                  "Çözüm yapılamadı.");
}

// An exact name match wins first; otherwise the first non-ratio row accepted by
// fm::ratio_part_matches is taken.
std::size_t SB_ROPTIMIZER::SCANEXTRUNC(const std::string& cName) const {
  for (std::size_t i = 0; i < cat_.size(); ++i)
    if (cat_[i].name == cName) return i + 1;
  for (std::size_t i = 0; i < cat_.size(); ++i)
    if (fm::ratio_part_matches(cName, cat_[i].name) && !is_ratio(cat_[i].name)) return i + 1;
  return 0;
}

// Searches the reported rows only. Each non-zero coefficient is printed as its absolute value
// truncated to a whole number, at width 2, so −3.7 gives " 3".
std::vector<std::string> SB_ROPTIMIZER::KATBUL(const std::string& cName) const {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < nbmsay_ && i < cat_.size(); ++i)
    if (cat_[i].name == cName) {
      at = i + 1;
      break;
    }
  if (at == 0) return out;
  const CatalogueRow& r = cat_[at - 1];
  for (double v : r.coef)
    if (v != 0.0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%2.0f", std::trunc(std::fabs(v)));
      out.push_back(buf);
    }
  return out;
}

void SB_ROPTIMIZER::AUTOSOLUTION() {
  extract(false);
  fm::OpenFormula& F = fm::sb();
  // The old cost is overwritten only by a non-zero cost, so a solve without optimum, which records
  // 0, keeps the last real cost as the old one.
  if (F.NFCMALIYETI != 0) F.NFOCMALIYETI = F.NFCMALIYETI;
  // A solve without optimum has no cost to show or to save.
  F.NFCMALIYETI = LOPTI_ ? MROUND(cost_, 3) : 0.0;
  // The solve counter grows on every call, optimal or not.
  F.NCOZUMSAY += 1;
  if (LOPTI_) {
    F.LFYMDEG = F.LFBMDEG = F.LFPARMDEG = true;
    F.LSETFDEG = true;
  }
  state().last_single_optimal = LOPTI_;
}

void SB_ROPTIMIZER::GETGLOBARRAYS() {
  state().SBYMRESULTS = ymres_;
  state().SBBMRESULTS = bmres_;
}

// --- multi-mix ---------------------------------------------------------------------

MB_ROPTIMIZER::MB_ROPTIMIZER(WindowHandle oOwner) {
  owner_ = oOwner;
  NRESULT_ = 0;
  // Unlike single-mix, a failure here returns without SETEXIT; NRESULT_ is still 0, and the stock
  // and price filters never refuse.
  if (!SINDIZOLUSUMU()) return;
  STOKKONTROL();
  FIATSIZYEM();
  BMUSTLIMADD();
  nbmsay_ = cat_.size();
  ADDBMTYPE();
  if (!SINKONTROL()) return;
  YEMMADADD();
  if (!ult_.empty()) ULTYEMMADADD();
  finish_programme();

  std::unique_ptr<SolveDialog> dialog;
  if (dialog_factory()) {
    dialog = dialog_factory()(owner_, DialogKind::ActAlert);
    if (dialog) {
      // The bar's length is 20 × rows + 2 × (columns + Greater rows + rows). With 5 rows, 2 of
      // them Greater, and 8 columns: 100 + 2·15 = 130.
      int surplus = 0;
      for (const lp::Row& r : lp_.rows)
        if (r.sense == lp::RowSense::Greater) ++surplus;
      int rows = lp_.row_count();
      int cols = lp_.columns() + surplus + rows;
      dialog->SHOWPBAR(10, 10, 20 * rows + 2 * cols);
    }
  }
  run_solve(dialog.get(), false);
  // A stopped solve shows a notice and records nothing.
  if (sol_.status == lp::Status::Stopped) {
    if (dialog) {
      dialog->PROCEND();
      dialog->close();
    }
    MessageBoxRequest box;
    box.owner = owner_;
    box.title = "Bilgi...";
    box.text = "Çözüm iptal edildi...";
    box.icon = MsgIcon::Information;
    messages().show(box);
    return;
  }
  if (sol_.status == lp::Status::Unbounded) MESS("Sınırsız çözüm...");
  if (sol_.status == lp::Status::IterationLimit)
    MESS("Çözüm, iterasyon sınırına ulaştığı için durduruldu...");
  if (dialog) {
    dialog->PROCEND();
    dialog->close();
  }
  AUTOSOLUTION();
  NRESULT_ = 1;
  GETRESULTS();
}

bool MB_ROPTIMIZER::SINDIZOLUSUMU() {
  const fm::MultiMixArrays& M = fm::mb();
  const fm::SetState& S = fm::mbset();
  if (S.has_missing()) {
    ERRBEEP();
    ERRMESS(owner_, "Setin bazı formüllerinin veri dosyası bulunamıyor...\n\n"
                    "Bu formüller setten çıkarılmadan çözüm yapılamaz.");
    return false;
  }
  // Set row f gives formula index f: its trimmed code and its production amount.
  for (const fm::SetRow& r : S.AMBSETDATA) {
    codes_.push_back(fm::trim(r.KNAME));
    amounts_.push_back(text_to_number(r.PAMOUNT));
  }
  // A code not in the set gives −1, and rows of such formulas are skipped.
  auto formula_of = [&](const std::string& code) {
    for (std::size_t f = 0; f < codes_.size(); ++f)
      if (codes_[f] == fm::trim(code)) return int(f);
    return -1;
  };
  state().LMBYMAKTAR = true;
  state().LMBBMAKTAR = true;

  std::vector<std::size_t> src_cols;
  for (std::size_t i = 0; i < M.MB_ACYMGIR.size(); ++i) {
    const fm::Row& row = M.MB_ACYMGIR[i];
    if (fm::is_blank(cell_at(row, fm::YMNAME))) continue;
    int f = i < M.MB_YMFORMULA.size() ? formula_of(M.MB_YMFORMULA[i]) : -1;
    if (f < 0) continue;
    double N = amounts_[std::size_t(f)];
    LpColumn c = ingredient_column(row, i, M.MB_ACYMNAME, M.MB_ALYMSTK, N);
    c.formula = f;
    cols_.push_back(std::move(c));
  }
  for (std::size_t i = 0; i < M.MB_ACBMGIR.size(); ++i) {
    const fm::Row& row = M.MB_ACBMGIR[i];
    if (fm::is_blank(cell_at(row, fm::BMNAME))) continue;
    int f = i < M.MB_BMFORMULA.size() ? formula_of(M.MB_BMFORMULA[i]) : -1;
    if (f < 0) continue;
    double N = amounts_[std::size_t(f)];
    CatalogueRow r;
    r.part = CatalogueRow::Constraint;
    r.name = i < M.MB_ACBMNAME.size() ? fm::trim(M.MB_ACBMNAME[i]) : fm::trim(cell_at(row, fm::BMNAME));
    std::string prefix = codes_[std::size_t(f)] + "_";
    // own_name drops the "code_" prefix, so ratio parts are found by their name inside the
    // formula.
    r.own_name = r.name.compare(0, prefix.size(), prefix) == 0 ? r.name.substr(prefix.size()) : r.name;
    r.formula = f;
    r.code = next_code_++;  // unique over the whole set
    r.lp.fix = cell_limit(row, fm::BMFIX);
    r.lp.min = cell_limit(row, fm::BMLLIMIT);
    r.lp.max = cell_limit(row, fm::BMULIMIT);
    // Scales limits by the production amount. With amount 1000, a group minimum of 20 (%) becomes
    // 200 and a plain minimum of 0.5 becomes 500; ratio limits stay as entered.
    double scale = is_group_or_comb(r.own_name) ? N / 100.0 : is_ratio(r.own_name) ? 1.0 : N;
    for (auto* v : {&r.lp.fix, &r.lp.min, &r.lp.max})
      if (*v) **v *= scale;
    r.coef.reserve(cols_.size());
    for (const LpColumn& c : cols_) r.coef.push_back(matrix_value(M.MB_ACMATRIX, i, std::size_t(c.source_row)));
    cat_.push_back(std::move(r));
  }
  // Set-wide ingredient rows (valid ones only).
  const OptimizerState& G = state();
  for (std::size_t i = 0; i < G.MB_ULTYMGIR.size(); ++i) {
    const UltRow& row = G.MB_ULTYMGIR[i];
    // Rows with a blank name, and rows whose stock flag is false, stay out.
    if (fm::is_blank(cell_at(row, 1))) continue;
    if (i < G.MB_ULTYMSTK.size() && !G.MB_ULTYMSTK[i]) continue;
    Ult u;
    u.name = fm::trim(cell_at(row, 1));
    std::string code = fm::trim(cell_at(row, 0));
    // A coefficient of 1 goes on every column with the row's code, so the row totals that
    // ingredient over all formulas. Its limits are taken from cells 3 to 5 without scaling.
    for (const LpColumn& c : cols_) u.coef.push_back(c.code == code ? 1.0 : 0.0);
    u.limits.fix = cell_limit(row, 3);
    u.limits.min = cell_limit(row, 4);
    u.limits.max = cell_limit(row, 5);
    ult_.push_back(std::move(u));
  }
  return true;
}

namespace {
// Keeps the columns that keep accepts, in their order, and shrinks every catalogue and set-wide
// coefficient row by the same indices, so all of them stay aligned with cols_.
template <class Keep>
void drop_columns(std::vector<LpColumn>& cols, std::vector<CatalogueRow>& cat, std::vector<std::vector<double>>& ult,
                  Keep keep) {
  std::vector<std::size_t> idx;
  for (std::size_t j = 0; j < cols.size(); ++j)
    if (keep(cols[j])) idx.push_back(j);
  auto shrink = [&](std::vector<double>& v) {
    std::vector<double> r;
    r.reserve(idx.size());
    for (std::size_t j : idx) r.push_back(v[j]);
    v = std::move(r);
  };
  for (CatalogueRow& r : cat) shrink(r.coef);
  for (auto& u : ult) shrink(u);
  std::vector<LpColumn> kept;
  for (std::size_t j : idx) kept.push_back(cols[j]);
  cols = std::move(kept);
}
} // namespace

void MB_ROPTIMIZER::STOKKONTROL() {
  std::vector<std::vector<double>> u;
  // The coefficients are moved out and back because drop_columns works on plain vectors.
  for (Ult& x : ult_) u.push_back(std::move(x.coef));
  drop_columns(cols_, cat_, u, [](const LpColumn& c) { return c.in_stock; });
  for (std::size_t i = 0; i < ult_.size(); ++i) ult_[i].coef = std::move(u[i]);
}

void MB_ROPTIMIZER::FIATSIZYEM() {
  std::vector<std::vector<double>> u;
  for (Ult& x : ult_) u.push_back(std::move(x.coef));
  drop_columns(cols_, cat_, u, [](const LpColumn& c) { return c.price.has_value(); });
  for (std::size_t i = 0; i < ult_.size(); ++i) ult_[i].coef = std::move(u[i]);
}

void MB_ROPTIMIZER::ULTYEMMADADD() {
  // Split rows with two limits as the constraint rows are split: the row keeps its
  // minimum, a copy with the maximum follows the last set-wide row.
  std::vector<Ult> rows = ult_;
  for (Ult& u : rows)
    if (u.limits.fix) u.limits.min = u.limits.max = std::nullopt;
  std::size_t count = rows.size();
  for (std::size_t i = 0; i < count; ++i)
    if (rows[i].limits.min && rows[i].limits.max) {
      Ult c = rows[i];
      c.limits = Limits{};
      c.limits.max = rows[i].limits.max;
      rows[i].limits.max = std::nullopt;
      rows.push_back(std::move(c));
    }
  for (Ult& u : rows) {
    CatalogueRow r;
    r.part = CatalogueRow::SetWide;
    r.name = r.own_name = u.name;
    r.type = type_text(u.limits.kind());
    r.entered = r.lp = u.limits;
    r.coef = u.coef;
    r.code = next_code_++;
    // Formula −1 keeps set-wide rows out of the per-formula search in find_row_for_part.
    r.formula = -1;
    cat_.push_back(std::move(r));
  }
}

// Exact own_name first, then fm::ratio_part_matches against non-ratio rows. Both searches look
// only within the ratio row's formula and at rows whose part is at or before CombinationGroup.
int MB_ROPTIMIZER::find_row_for_part(const std::string& part, int formula) const {
  // The parts of a ratio row are rows of its own formula.
  for (std::size_t i = 0; i < cat_.size(); ++i)
    if (cat_[i].formula == formula && cat_[i].part <= CatalogueRow::CombinationGroup && cat_[i].own_name == part)
      return int(i);
  for (std::size_t i = 0; i < cat_.size(); ++i)
    if (cat_[i].formula == formula && cat_[i].part <= CatalogueRow::CombinationGroup &&
        !is_ratio(cat_[i].own_name) && fm::ratio_part_matches(part, cat_[i].own_name))
      return int(i);
  return -1;
}

void MB_ROPTIMIZER::refuse_ratio(const std::string& row_name) {
  ERRBEEP();
  ERRMESS(owner_, "\"" + row_name + "\" oran satırının pay veya payda satırı bulunamadı...\n\n"
                  "Çözüm yapılamadı.");
}

void MB_ROPTIMIZER::AUTOSOLUTION() {
  extract(true);
  OptimizerState& G = state();
  // As in single-mix, only a non-zero cost becomes the old cost.
  if (G.NMBMALIYETI != 0) G.NMBOMALIYETI = G.NMBMALIYETI;
  G.NMBMALIYETI = LOPTI_ ? MROUND(cost_, 3) : 0.0;
  G.NMBCOZSAY += 1;
  G.last_multi_optimal = LOPTI_;
}

void MB_ROPTIMIZER::GETRESULTS() {
  state().MBRESULTS1 = ymres_;
  state().MBRESULTS2 = bmres_;
  state().MBRESULTS3 = ultres_;
}

} // namespace zeva::optimizer
