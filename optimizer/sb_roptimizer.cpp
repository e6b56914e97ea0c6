// The single-mix solve of one formula.
#include <cmath>
#include <cstdio>

#include "common/text_numbers.h"
#include "formula/text_util.h"
#include "optimizer/result_copy.h"
#include "optimizer/roptimizer.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

// The programme of one formula: run() builds and solves it.
class SingleMixProgramme : public OptimizerBase {
public:
  SingleMixProgramme(const fm::Formula& f, SolveMode mode, const SolveOptions& options);
  void run();

private:
  bool SINDIZOLUSUMU();
  bool STKKONTROL();
  bool FIATSIZYEM();
  bool DELBMSINSIZ();
  int find_row_for_part(const std::string& part, int formula) const override;
  // Held by reference, not copied: the formula passed in must stay alive while the programme reads
  // it.
  const fm::Formula& F;
};

SingleMixProgramme::SingleMixProgramme(const fm::Formula& f, SolveMode mode, const SolveOptions& options) : F(f) {
  owner_ = options.owner;
  warm_ = options.warm;
  alert_counter_ = options.alert_counter;
  mode_ = mode;
}

// Steps run in a fixed order and any refusal returns before solving. Columns are first cut to
// those in stock, then to those with a price, and only then does each catalogue row get one
// coefficient per remaining column, so coefficient j always matches cols_[j]. nbmsay_ counts the
// catalogue rows before ADDBMTYPE runs. BuildOnly stops once the programme is built. A failed
// solve clears LOPTI_, and ended_ is set only after extract.
void SingleMixProgramme::run() {
  if (!SINDIZOLUSUMU() || !STKKONTROL() || !FIATSIZYEM()) return;
  BMUSTLIMADD();
  nbmsay_ = cat_.size();
  ADDBMTYPE();
  if (!SINKONTROL() || !DELBMSINSIZ()) return;
  YEMMADADD();
  finish_programme();
  if (mode_ == SolveMode::BuildOnly) return;
  if (!run_solve(DialogKind::Alert, mode_ != SolveMode::Silent)) {
    LOPTI_ = false;
    return;
  }
  extract(false);
  ended_ = true;
  awaits_report_ = mode_ == SolveMode::Report;
}

// Always returns true; it only reads rows, so an empty formula leaves cols_ and cat_ empty for the
// later checks to refuse.
bool SingleMixProgramme::SINDIZOLUSUMU() {
  // Rows with a blank name are left out together with their matrix column or row,
  // so names and values stay aligned.
  for (std::size_t i = 0; i < F.ingredients.size(); ++i) {
    const fm::Row& row = F.ingredients[i].cells;
    if (fm::is_blank(cell_at(row, fm::YMNAME))) continue;
    cols_.push_back(ingredient_column(row, i, F.ingredients[i].name, F.ingredients[i].in_stock, 1.0));
  }
  for (std::size_t i = 0; i < F.constraints.size(); ++i) {
    const fm::Row& row = F.constraints[i].cells;
    if (fm::is_blank(cell_at(row, fm::BMNAME))) continue;
    CatalogueRow r;
    r.part = CatalogueRow::Constraint;
    r.name = fm::trim(F.constraints[i].name);
    r.own_name = r.name;
    r.code = fm::row_code(row);
    r.kind = F.constraints[i].kind;
    // The constraint's own index, used later as the matrix row in FIATSIZYEM.
    r.row = int(i);
    r.lp.fix = cell_limit(row, fm::BMFIX);
    r.lp.min = cell_limit(row, fm::BMLLIMIT);
    r.lp.max = cell_limit(row, fm::BMULIMIT);
    // Percent kinds turn each given limit into a fraction (18 becomes 0.18); limits that are not
    // given stay empty.
    if (fm::is_percent(r.kind))
      for (auto* v : {&r.lp.fix, &r.lp.min, &r.lp.max})
        if (*v) **v /= 100.0;
    cat_.push_back(std::move(r));
  }
  return true;
}

// Columns out of stock are removed before the count, so two columns with only one in stock is
// refused.
bool SingleMixProgramme::STKKONTROL() {
  std::erase_if(cols_, [](const LpColumn& c) { return !c.in_stock; });
  if (cols_.size() < 2) {
    refuse(Refusal::TooFewInStock, "Çözüm için, en az iki yem maddesi stokda olmalı!");
    return false;
  }
  return true;
}

bool SingleMixProgramme::FIATSIZYEM() {
  std::erase_if(cols_, [](const LpColumn& c) { return !c.price.has_value(); });
  // The matrix cells of the rows and of the columns that stay, each read once.
  const fm::Matrix& M = F.ACFMATRIX;
  // Filled even when the count below then refuses; each cell comes from the constraint's row and
  // the column's source row.
  for (CatalogueRow& r : cat_) {
    r.coef.resize(cols_.size());
    for (std::size_t j = 0; j < cols_.size(); ++j)
      r.coef[j] = matrix_value(M, std::size_t(r.row), std::size_t(cols_[j].source_row));
  }
  if (cols_.size() < 2) {
    refuse(Refusal::TooFewPriced,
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

// Rows without any limit stay in the catalogue but do not count toward the two needed.
bool SingleMixProgramme::DELBMSINSIZ() {
  std::size_t rows = 0;
  for (const CatalogueRow& r : cat_)
    if (r.lp.kind() != LimitKind::None) ++rows;
  if (rows < 2) {
    refuse(Refusal::TooFewLimits,
           "Hiç besin maddesi sınırı verilmedi...\n"
           "\n"
           "NOT: Bir hesap yürütebilmek için, en az iki adet besin maddesi sınırı\n"
           "verilmelidir. Sınır verilmeyen diğer besin maddeleri ise, raporda yer\n"
           "alsalar da, hesaplamada dikkate alınmazlar.");
    return false;
  }
  return true;
}

// SCANEXTRUNC is 1-based with 0 for none; this turns it into a 0-based row or -1. The formula
// number is ignored.
int SingleMixProgramme::find_row_for_part(const std::string& part, int) const {
  std::size_t p = SCANEXTRUNC(cat_, part);
  return p == 0 ? -1 : int(p - 1);
}

} // namespace

SolveResult solve(const fm::Formula& f, SolveMode mode, const SolveOptions& options) {
  SingleMixProgramme p(f, mode, options);
  p.run();
  return SolveResult(std::move(p));
}

// BuildOnly touches nothing. Otherwise both copy flags are set even if the solve ended without
// results; Report mode leaves finishing to a later finish_solve call.
void take_solve(SolveResult& r, fm::OpenFormula& f, OptimizerState& results) {
  if (r.mode_ == SolveMode::BuildOnly) return;
  // The results wait to be copied, whether or not this solve leaves any.
  results.LYMAKTAR = true;
  results.LBMAKTAR = true;
  if (!r.ended_ || r.mode_ == SolveMode::Report) return;
  finish_solve(r, f, results);
  if (r.mode_ == SolveMode::CopyResults) DOCOZAKTAR(f, results);
}

// MROUND(cost_, 3) is applied to the cost only at an optimum; otherwise 0 is recorded. The outcome
// then takes whatever cost the formula holds after record_solve.
void finish_solve(SolveResult& r, fm::OpenFormula& f, OptimizerState& results) {
  r.awaits_report_ = false;
  // A solve without optimum has no cost to show or to save.
  f.record_solve(r.LOPTI_, r.LOPTI_ ? MROUND(r.cost_, 3) : 0.0);
  r.outcome_.cost = f.NFCMALIYETI;
  if (r.LOPTI_) f.changed(fm::OpenFormula::kIngredients | fm::OpenFormula::kConstraints | fm::OpenFormula::kParameters);
  results.SBYMRESULTS = r.ymres_;
  results.SBBMRESULTS = r.bmres_;
  r.NRESULT_ = 1;
}

// A result of -1 from find_ratio_part becomes 0, which callers read as not found.
std::size_t SCANEXTRUNC(const std::vector<CatalogueRow>& cat, const std::string& cName) {
  return std::size_t(1 + fm::find_ratio_part(cat, cName));
}

// Only the first NBMSAY_ rows are searched, and the first exact name match wins; an unknown name
// gives an empty list.
std::vector<std::string> KATBUL(const SolveResult& r, const std::string& cName) {
  const std::vector<CatalogueRow>& cat = r.catalogue();
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < r.NBMSAY_() && i < cat.size(); ++i)
    if (cat[i].name == cName) {
      at = i + 1;
      break;
    }
  if (at == 0) return out;
  const CatalogueRow& row = cat[at - 1];
  // Each nonzero coefficient is shown as its truncated absolute value, two wide: -12.7 gives "12",
  // 0.4 gives " 0".
  for (double v : row.coef)
    if (v != 0.0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%2.0f", std::trunc(std::fabs(v)));
      out.push_back(buf);
    }
  return out;
}

} // namespace zeva::optimizer
