// The multi-mix solve of a set over its merged arrays.
#include "common/text_numbers.h"
#include "formula/merge.h"
#include "formula/text_util.h"
#include "optimizer/roptimizer.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

// The programme of a set: run() builds and solves it.
class SetProgramme : public OptimizerBase {
public:
  SetProgramme(const fm::SetDocument& set, const SolveOptions& options);
  void run();

private:
  bool SINDIZOLUSUMU();
  void STOKKONTROL();
  void FIATSIZYEM();
  void ULTYEMMADADD();
  int find_row_for_part(const std::string& part, int formula) const override;
  const fm::SetDocument& S;
  const fm::MultiMixArrays& M;
  const std::vector<fm::SetWideRow>& ult_rows_;
  struct Ult {
    std::string name;
    std::string code;  // ingredient code: 1.0 in every column of that code
    std::vector<double> coef;
    Limits limits;
    int row = -1;  // its set-wide row; -1 for the maximum copy of a split row
    int copy_of = -1;  // the maximum copy of a split row: the position of the row it came from
  };
  std::vector<Ult> ult_;
};

SetProgramme::SetProgramme(const fm::SetDocument& set, const SolveOptions& options)
    : S(set), M(set.merged), ult_rows_(set.set_rows) {
  owner_ = options.owner;
  warm_ = options.warm;
  alert_counter_ = options.alert_counter;
}

void SetProgramme::run() {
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

  if (!run_solve(DialogKind::ActAlert, true)) {
    outcome_.end_note = "Çözüm iptal edildi...";
    return;
  }
  extract(true);
  ended_ = true;
}

bool SetProgramme::SINDIZOLUSUMU() {
  if (S.has_missing()) {
    refuse(Refusal::SetFormulaMissing, "Setin bazı formüllerinin veri dosyası bulunamıyor...\n\n"
                                       "Bu formüller setten çıkarılmadan çözüm yapılamaz.");
    return false;
  }
  for (const fm::SetMember& r : S.members) {
    codes_.push_back(fm::trim(r.KNAME));
    amounts_.push_back(text_to_number(r.PAMOUNT));
  }
  auto formula_of = [&](const std::string& code) {
    for (std::size_t f = 0; f < codes_.size(); ++f)
      if (codes_[f] == fm::trim(code)) return int(f);
    return -1;
  };
  for (std::size_t i = 0; i < M.ingredients.size(); ++i) {
    const fm::MergedIngredient& m = M.ingredients[i];
    if (fm::is_blank(cell_at(m.cells, fm::YMNAME))) continue;
    int f = formula_of(m.formula);
    if (f < 0) continue;
    double N = amounts_[std::size_t(f)];
    LpColumn c = ingredient_column(m.cells, i, m.name, m.in_stock, N);
    c.formula = f;
    cols_.push_back(std::move(c));
  }
  for (std::size_t i = 0; i < M.constraints.size(); ++i) {
    const fm::Row& row = M.constraints[i].cells;
    if (fm::is_blank(cell_at(row, fm::BMNAME))) continue;
    int f = formula_of(M.constraints[i].formula);
    if (f < 0) continue;
    double N = amounts_[std::size_t(f)];
    CatalogueRow r;
    r.part = CatalogueRow::Constraint;
    r.name = fm::trim(M.constraints[i].name);
    r.own_name = fm::own_name(r.name, codes_[std::size_t(f)]);
    r.formula = f;
    r.kind = M.constraints[i].kind;
    r.row = int(i);
    r.code = next_code_++;  // unique over the whole set
    r.lp.fix = cell_limit(row, fm::BMFIX);
    r.lp.min = cell_limit(row, fm::BMLLIMIT);
    r.lp.max = cell_limit(row, fm::BMULIMIT);
    double scale = fm::is_percent(r.kind) ? N / 100.0 : r.kind == fm::RowKind::Ratio ? 1.0 : N;
    for (auto* v : {&r.lp.fix, &r.lp.min, &r.lp.max})
      if (*v) **v *= scale;
    cat_.push_back(std::move(r));
  }
  // Set-wide ingredient rows (valid ones only).
  for (std::size_t i = 0; i < ult_rows_.size(); ++i) {
    const fm::UltRow& row = ult_rows_[i].cells;
    if (fm::is_blank(cell_at(row, fm::YMNAME))) continue;
    if (!ult_rows_[i].valid) continue;
    Ult u;
    u.name = fm::trim(cell_at(row, fm::YMNAME));
    u.code = fm::trim(cell_at(row, fm::YMKOD));
    u.limits.fix = cell_limit(row, fm::YMFIX);
    u.limits.min = cell_limit(row, fm::YMLLIMIT);
    u.limits.max = cell_limit(row, fm::YMULIMIT);
    u.row = int(i);
    ult_.push_back(std::move(u));
  }
  return true;
}

void SetProgramme::STOKKONTROL() {
  std::erase_if(cols_, [](const LpColumn& c) { return !c.in_stock; });
}

void SetProgramme::FIATSIZYEM() {
  std::erase_if(cols_, [](const LpColumn& c) { return !c.price.has_value(); });
  // The matrix cells of the rows and of the columns that stay, each read once; the
  // merge's filler outside a formula's block is 0 without reading it.
  const fm::Matrix& X = M.MB_ACMATRIX;
  const std::string& filler = fm::merged_filler();
  for (CatalogueRow& r : cat_) {
    r.coef.resize(cols_.size());
    const std::size_t i = std::size_t(r.row);
    for (std::size_t j = 0; j < cols_.size(); ++j) {
      const std::size_t c = std::size_t(cols_[j].source_row);
      const bool filled = i < X.size() && c < X[i].size() && X[i][c] == filler;
      r.coef[j] = filled ? 0.0 : matrix_value(X, i, c);
    }
  }
  for (Ult& u : ult_) {
    u.coef.resize(cols_.size());
    for (std::size_t j = 0; j < cols_.size(); ++j) u.coef[j] = cols_[j].code == u.code ? 1.0 : 0.0;
  }
}

void SetProgramme::ULTYEMMADADD() {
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
      c.row = -1;
      c.copy_of = int(i);
      rows[i].limits.max = std::nullopt;
      rows.push_back(std::move(c));
    }
  const std::size_t first = cat_.size();
  for (Ult& u : rows) {
    CatalogueRow r;
    r.part = CatalogueRow::SetWide;
    r.name = r.own_name = u.name;
    r.type = fm::limit_type_text(u.limits.kind());
    r.entered = r.lp = u.limits;
    r.coef = u.coef;
    r.code = next_code_++;
    r.formula = -1;
    r.row = u.row;
    if (u.copy_of >= 0) r.source = int(first) + u.copy_of;
    cat_.push_back(std::move(r));
  }
}

int SetProgramme::find_row_for_part(const std::string& part, int formula) const {
  // The parts of a ratio row are rows of its own formula.
  return int(fm::find_ratio_part(part, cat_.size(), [&](std::size_t i) {
    const CatalogueRow& r = cat_[i];
    const bool own = r.formula == formula && r.part <= CatalogueRow::CombinationGroup;
    return fm::RatioPartCandidate{own ? &r.own_name : nullptr, r.kind == fm::RowKind::Ratio};
  }));
}

} // namespace

SolveResult solve_set(const fm::SetDocument& set, const SolveOptions& options) {
  SetProgramme p(set, options);
  p.run();
  return SolveResult(std::move(p));
}

void take_set_solve(SolveResult& r, fm::SetDocument& S, OptimizerState& G) {
  if (r.outcome_.refusal == Refusal::SetFormulaMissing) return;
  G.LMBYMAKTAR = true;
  G.LMBBMAKTAR = true;
  if (!r.ended_) return;
  r.ended_ = false;
  S.record_set_solve(r.LOPTI_, r.outcome_.uncertain);
  // The previous cost is the last optimum's, as the previous amounts are.
  if (S.set_solve().replaced_an_optimum()) S.NMBOMALIYETI = S.NMBMALIYETI;
  S.NMBMALIYETI = r.LOPTI_ ? MROUND(r.cost_, 3) : 0.0;
  r.outcome_.cost = S.NMBMALIYETI;
  r.NRESULT_ = 1;
  G.MBRESULTS1 = r.ymres_;
  G.MBRESULTS2 = r.bmres_;
  G.MBRESULTS3 = r.ultres_;
}

} // namespace zeva::optimizer
