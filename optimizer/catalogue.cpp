// The build steps both optimizers share: limits split into rows, ratio and
// combination rows rewritten, ingredient limits added, the programme filled,
// and the solve under its progress dialog.
#include "optimizer/catalogue.h"

#include "common/text_numbers.h"
#include "formula/row_rules.h"
#include "formula/text_util.h"
#include "platform/session.h"

namespace zeva::optimizer {

// Set-wide rows are held in tons as shown, so their dual passes through unchanged.
// Ingredient-limit rows, and rows whose kind formula::is_percent accepts, are shown in percent but
// held as shares, so they get a hundredth. For example, a dual of 250 on an ingredient limit
// becomes 2.5 per percentage point.
double CatalogueRow::shadow_price(double dual) const {
  if (part == SetWide) return dual;
  return part == IngredientLimit || formula::is_percent(kind) ? dual / 100.0 : dual;
}

namespace fm = zeva::formula;

namespace {

// What the GUI installed, kept in the session.
struct OptimizerHooks {
  // An empty factory means solves run with no dialog and no stop button.
  SolveDialogFactory dialog_factory;
};
// This returns a reference into the session, so set_solve_dialog_factory and run_solve read and
// write the same factory.
SolveDialogFactory& dialog_factory() { return session().part<OptimizerHooks>().dialog_factory; }

// At most one field is set, so kind() of the result is `kind` again. LimitKind::None leaves all
// three fields empty.
Limits only_kind(LimitKind kind, double v) {
  Limits l;
  if (kind == LimitKind::Fixed) l.fix = v;
  else if (kind == LimitKind::Minimum) l.min = v;
  else if (kind == LimitKind::Maximum) l.max = v;
  return l;
}

// Stop poll and progress of a running solve, over the progress dialog.
class DialogProgress : public lp::SolveProgress {
public:
  // A null `counter` falls back to this object's own counter, so the every-second count then
  // starts afresh with each solve.
  DialogProgress(SolveDialog* d, bool every_second, unsigned* counter)
      : d_(d), every_second_(every_second), counter_(counter ? counter : &own_counter_) {}
  bool stop_requested() override { return d_->LCANCEL(); }
  // ActAlert (every_second_ false) advances on each step. Alert advances on every second step,
  // counted on the shared counter. A counter left at 1 by the last solve therefore ticks on the
  // first step of the next one.
  void step(int, int) override {
    if (!every_second_) {
      d_->ITERATION();
      return;
    }
    unsigned& c = *counter_;  // shared by all single-mix solves
    if (++c >= 2) {
      c = 0;
      d_->ITERATION();
    }
  }

private:
  SolveDialog* d_;
  bool every_second_;
  unsigned own_counter_ = 0;
  unsigned* counter_;
};

} // namespace

// The previous factory is returned so a caller can put it back afterwards.
SolveDialogFactory set_solve_dialog_factory(SolveDialogFactory f) {
  SolveDialogFactory old = std::move(dialog_factory());
  dialog_factory() = std::move(f);
  return old;
}

const std::string& cell_at(const fm::Row& row, std::size_t cell) {
  // The static empty string lets a reference be returned for a cell past the row's end.
  static const std::string empty;
  return cell < row.size() ? row[cell] : empty;
}

std::optional<double> cell_limit(const fm::Row& row, std::size_t cell) {
  // A missing or blank cell gives no limit at all, which is not the same as a limit of 0.
  if (cell >= row.size() || fm::is_blank(row[cell])) return std::nullopt;
  return text_to_number(row[cell]);
}

double matrix_value(const fm::Matrix& m, std::size_t r, std::size_t c) {
  if (r >= m.size() || c >= m[r].size()) return 0.0;
  const std::string& t = m[r][c];
  return fm::is_blank(t) ? 0.0 : text_to_number(t);
}

LpColumn ingredient_column(const fm::Row& row, std::size_t i, const std::string& name, bool in_stock, double scale) {
  LpColumn c;
  c.code = fm::trim(cell_at(row, fm::YMKOD));
  c.name = fm::trim(name);
  c.price = cell_limit(row, fm::YMPRICE);
  c.in_stock = in_stock;
  c.limits.fix = cell_limit(row, fm::YMFIX);
  c.limits.min = cell_limit(row, fm::YMLLIMIT);
  c.limits.max = cell_limit(row, fm::YMULIMIT);
  // Each limit is entered in percent and becomes a share times `scale`. For example, a maximum of
  // 12.5 with scale 40 becomes 0.125 × 40 = 5.
  for (auto* v : {&c.limits.fix, &c.limits.min, &c.limits.max})
    if (*v) **v = **v / 100.0 * scale;
  c.source_row = int(i);
  return c;
}

std::optional<double> SolveResult::limit_shadow_price(std::size_t i) const {
  return i < limit_prices_.size() ? limit_prices_[i] : std::nullopt;
}

std::optional<double> SolveResult::ACTSINVALUE(std::size_t nRow) const {
  // nRow is 1-based, so 0 and any value past the catalogue's end give nothing.
  if (nRow == 0 || nRow > cat_.size()) return std::nullopt;
  return cat_[nRow - 1].entered.value();
}

std::string SolveResult::ISARETVARMI(std::size_t nRow, double nValue, double nLimit, int nDecimals) const {
  if (nRow == 0 || nRow > cat_.size()) return "";
  const LimitKind kind = cat_[nRow - 1].entered.kind();
  if (kind == LimitKind::None) return "";
  // After an optimum no row is marked, so every row with a limit gets two blanks.
  if (LOPTI_) return "  ";
  return fm::limit_broken(kind, nValue, nLimit, nDecimals) ? " *" : "  ";
}

void OptimizerBase::refuse(Refusal why, std::string text) {
  outcome_.refusal = why;
  outcome_.refusal_text = std::move(text);
}

void OptimizerBase::BMUSTLIMADD() {
  // A fixed limit overrides the others, so it clears minimum and maximum before any row is split.
  for (CatalogueRow& r : cat_)
    if (r.lp.fix) r.lp.min = r.lp.max = std::nullopt;
  // The count is taken before the loop, so the copies appended inside it are never visited again.
  std::size_t count = cat_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A row with both limits keeps its minimum. Its maximum moves to a MaxCopy row at the end. For
    // example, min 2 and max 5 leave the row at min 2, and a copy with max 5 and source i is
    // appended.
    if (!(cat_[i].lp.min && cat_[i].lp.max)) continue;
    CatalogueRow copy = cat_[i];
    copy.part = CatalogueRow::MaxCopy;
    copy.lp = Limits{};
    copy.lp.max = cat_[i].lp.max;
    copy.source = int(i);
    copy.row = -1;
    cat_[i].lp.max = std::nullopt;
    cat_.push_back(std::move(copy));
  }
}

void OptimizerBase::ADDBMTYPE() {
  for (CatalogueRow& r : cat_) {
    r.type = fm::limit_type_text(r.lp.kind());
    // This runs after the split, so `entered` of a split row holds only its minimum.
    r.entered = r.lp;
  }
}

bool OptimizerBase::SINKONTROL() {
  std::vector<std::string> handled;
  for (std::size_t i = 0; i < cat_.size(); ++i) {
    // cat_ grows while it is walked: take copies, never references, across push_back.
    const std::string name = cat_[i].name;
    const fm::RowKind row_kind = cat_[i].kind;
    const LimitKind kind = cat_[i].lp.kind();
    if (row_kind == fm::RowKind::Ratio) {
      if (kind != LimitKind::None) {
        std::string top, bottom;
        fm::split_ratio(cat_[i].own_name, &top, &bottom);
        int a = find_row_for_part(top, cat_[i].formula);
        int b = find_row_for_part(bottom, cat_[i].formula);
        if (a < 0 || b < 0) {
          refuse(Refusal::RatioPartMissing, "\"" + name +
                                                "\" oran satırının pay veya payda satırı bulunamadı...\n\n"
                                                "Çözüm yapılamadı.");
          return false;
        }
        // The limit L becomes part of the coefficients: each column gets a − L·b, and the
        // right-hand side becomes 0. For example, L 0.5, a 4 and b 6 give 4 − 3 = 1. A nonzero
        // difference goes through MROUND(d, 5), while an exact zero stays 0.
        double lim = *cat_[i].lp.value();
        std::vector<double> r(cols_.size(), 0.0);
        for (std::size_t j = 0; j < r.size(); ++j) {
          double d = cat_[std::size_t(a)].coef[j] - lim * cat_[std::size_t(b)].coef[j];
          r[j] = d == 0.0 ? 0.0 : MROUND(d, 5);
        }
        cat_[i].coef = std::move(r);
        cat_[i].lp = only_kind(kind, 0.0);
      }
    } else if (row_kind == fm::RowKind::Combination && kind != LimitKind::None) {
      // Companion group row: the combination's limit over its member ingredients.
      CatalogueRow g;
      g.part = CatalogueRow::CombinationGroup;
      g.kind = fm::RowKind::Group;
      g.name = fm::companion_group_name(name);
      g.own_name = fm::companion_group_name(cat_[i].own_name);
      g.entered = g.lp = only_kind(kind, *cat_[i].lp.value());
      g.type = fm::limit_type_text(kind);
      // The group row has coefficient 1 on each column where the combination row's coefficient is
      // nonzero, and it carries the combination's limit.
      g.coef.assign(cols_.size(), 0.0);
      for (std::size_t j = 0; j < g.coef.size(); ++j)
        if (cat_[i].coef[j] != 0.0) g.coef[j] = 1.0;
      g.code = 1000000 + long(i);  // local to this solve; the formula's counter is left alone
      g.source = int(i);
      g.formula = cat_[i].formula;
      // The companion's index is the catalogue size before push_back, which is the position the
      // group row takes.
      cat_[i].companion = int(cat_.size());
      cat_.push_back(std::move(g));
    }
    if (row_kind == fm::RowKind::Combination) {
      // Only the first row with a given name has its limits saved and is held at a fixed 0. A
      // later row with the same name keeps its limits.
      bool seen = false;
      for (const std::string& h : handled)
        if (h == name) seen = true;
      if (!seen) {
        handled.push_back(name);
        CatalogueRow& r = cat_[i];
        r.combination_limits = r.entered;
        r.lp = Limits{};
        r.lp.fix = 0.0;
        r.entered = r.lp;
      }
    }
  }
  return true;
}

void OptimizerBase::YEMMADADD() {
  for (LpColumn& c : cols_)
    if (c.limits.fix) c.limits.min = c.limits.max = std::nullopt;
  // Rows are appended grouped by kind: all fixed rows first, then minimums, then maximums. A
  // column with both a minimum and a maximum gets two rows.
  for (LimitKind kind : {LimitKind::Fixed, LimitKind::Minimum, LimitKind::Maximum})
    for (std::size_t j = 0; j < cols_.size(); ++j) {
      const Limits& l = cols_[j].limits;
      std::optional<double> v = kind == LimitKind::Fixed ? l.fix : kind == LimitKind::Minimum ? l.min : l.max;
      if (!v) continue;
      CatalogueRow r;
      r.part = CatalogueRow::IngredientLimit;
      r.name = r.own_name = cols_[j].name;
      r.type = fm::limit_type_text(kind);
      r.entered = r.lp = only_kind(kind, *v);
      r.coef.assign(cols_.size(), 0.0);
      r.coef[j] = 1.0;
      r.column = int(j);
      r.formula = cols_[j].formula;
      cat_.push_back(std::move(r));
    }
}

void OptimizerBase::finish_programme() {
  lp_ = lp::Problem{};
  for (const LpColumn& c : cols_) {
    lp_.col_names.push_back(c.name);
    // An unpriced column costs 0 in the programme.
    lp_.cost.push_back(c.price.value_or(0.0));
  }
  for (CatalogueRow& r : cat_) {
    const LimitKind kind = r.lp.kind();
    if (kind == LimitKind::None) {
      r.lp_row = -1;
      continue;
    }
    // Rows are numbered consecutively in catalogue order, skipping rows without a limit.
    r.lp_row = lp_.row_count();
    lp::RowSense s = kind == LimitKind::Fixed     ? lp::RowSense::Equal
                     : kind == LimitKind::Minimum ? lp::RowSense::Greater
                                                  : lp::RowSense::Less;
    lp_.add_dense_row(r.name, s, *r.lp.value(), r.coef);
  }
}

bool OptimizerBase::run_solve(DialogKind kind, bool with_dialog) {
  std::unique_ptr<SolveDialog> dialog;
  if (with_dialog && dialog_factory()) dialog = dialog_factory()(owner_, kind);
  const bool bar = kind == DialogKind::ActAlert;
  if (dialog && bar) {
    int surplus = 0;
    for (const lp::Row& r : lp_.rows)
      if (r.sense == lp::RowSense::Greater) ++surplus;
    const int rows = lp_.row_count();
    // The bar's maximum counts each row twice over. For example, 10 rows (3 of them ≥) and 15
    // columns give cols 15 + 3 + 10 = 28 and a maximum of 200 + 56 = 256.
    const int cols = lp_.columns() + surplus + rows;
    dialog->SHOWPBAR(10, 10, 20 * rows + 2 * cols);
  }
  std::unique_ptr<DialogProgress> progress;
  // With no dialog, progress stays null and the solve receives no progress object.
  if (dialog) progress = std::make_unique<DialogProgress>(dialog.get(), !bar, alert_counter_);
  // A warm solver, when given, re-solves from its last basis instead of starting afresh.
  sol_ = warm_ ? warm_->resolve(lp_, progress.get()) : lp::solve(lp_, progress.get());
  LOPTI_ = sol_.status == lp::Status::Optimal;
  if (dialog) {
    if (bar) dialog->PROCEND();
    dialog->close();
  }
  outcome_.ran = true;
  outcome_.status = sol_.status;
  outcome_.optimum = LOPTI_;
  outcome_.safeguarded = sol_.safeguarded;
  if (sol_.status == lp::Status::Unbounded) outcome_.end_note = "Sınırsız çözüm...";
  if (sol_.status == lp::Status::IterationLimit)
    outcome_.end_note = "Çözüm, iterasyon sınırına ulaştığı için durduruldu...";
  outcome_.uncertain = sol_.status == lp::Status::Inaccurate;
  // An Inaccurate ending gets kUncertainEnding as its note.
  if (outcome_.uncertain) outcome_.end_note = kUncertainEnding;
  // Only a user stop counts as failure here. Infeasible, unbounded and other endings return true
  // and are left to the outcome.
  return sol_.status != lp::Status::Stopped;
}

} // namespace zeva::optimizer
