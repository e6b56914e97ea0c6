// The single-mix optimizer over the open formula.
#include <cmath>
#include <cstdio>

#include "common/text_numbers.h"
#include "formula/text_util.h"
#include "optimizer/result_copy.h"
#include "optimizer/roptimizer.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

SB_ROPTIMIZER::SB_ROPTIMIZER(WindowHandle oOwner, SolveMode mode, lp::Solver* warm) : mode_(mode) {
  owner_ = oOwner;
  warm_ = warm;
  NRESULT_ = 0;
  if (!SINDIZOLUSUMU() || !STKKONTROL() || !FIATSIZYEM()) {
    SETEXIT();
    return;
  }
  BMUSTLIMADD();
  nbmsay_ = cat_.size();
  ADDBMTYPE();
  if (!SINKONTROL() || !DELBMSINSIZ()) {
    SETEXIT();
    return;
  }
  YEMMADADD();
  finish_programme();
  if (mode == SolveMode::BuildOnly) return;

  if (!run_solve(DialogKind::Alert, mode != SolveMode::Silent)) {
    SETEXIT();
    return;
  }
  if (mode == SolveMode::Report) {
    awaits_report_ = true;
    return;
  }
  finish();
  if (mode == SolveMode::CopyResults) DOCOZAKTAR();
}

void SB_ROPTIMIZER::finish() {
  awaits_report_ = false;
  AUTOSOLUTION();
  GETGLOBARRAYS();
  NRESULT_ = 1;
}

void SB_ROPTIMIZER::SETEXIT() {
  LOPTI_ = false;
  NRESULT_ = 0;
}

bool SB_ROPTIMIZER::SINDIZOLUSUMU() {
  const fm::OpenFormula& F = fm::sb();
  if (mode_ != SolveMode::BuildOnly) {  // results will wait to be copied
    state().LYMAKTAR = true;
    state().LBMAKTAR = true;
  }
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
    r.row = int(i);
    r.lp.fix = cell_limit(row, fm::BMFIX);
    r.lp.min = cell_limit(row, fm::BMLLIMIT);
    r.lp.max = cell_limit(row, fm::BMULIMIT);
    if (fm::is_percent_name(r.name))
      for (auto* v : {&r.lp.fix, &r.lp.min, &r.lp.max})
        if (*v) **v /= 100.0;
    cat_.push_back(std::move(r));
  }
  return true;
}

bool SB_ROPTIMIZER::STKKONTROL() {
  std::erase_if(cols_, [](const LpColumn& c) { return !c.in_stock; });
  if (cols_.size() < 2) {
    refuse(Refusal::TooFewInStock, "Çözüm için, en az iki yem maddesi stokda olmalı!");
    return false;
  }
  return true;
}

bool SB_ROPTIMIZER::FIATSIZYEM() {
  std::erase_if(cols_, [](const LpColumn& c) { return !c.price.has_value(); });
  // The matrix cells of the rows and of the columns that stay, each read once.
  const fm::Matrix& M = fm::sb().ACFMATRIX;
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

bool SB_ROPTIMIZER::DELBMSINSIZ() {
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

int SB_ROPTIMIZER::find_row_for_part(const std::string& part, int) const {
  std::size_t p = SCANEXTRUNC(part);
  return p == 0 ? -1 : int(p - 1);
}

std::size_t SB_ROPTIMIZER::SCANEXTRUNC(const std::string& cName) const {
  return std::size_t(1 + fm::find_ratio_part(cName, cat_.size(), [&](std::size_t i) { return &cat_[i].name; }));
}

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
  // A solve without optimum has no cost to show or to save.
  F.record_solve(LOPTI_, LOPTI_ ? MROUND(cost_, 3) : 0.0);
  outcome_.cost = F.NFCMALIYETI;
  if (LOPTI_) F.changed(fm::OpenFormula::kIngredients | fm::OpenFormula::kConstraints | fm::OpenFormula::kParameters);
}

void SB_ROPTIMIZER::GETGLOBARRAYS() {
  state().SBYMRESULTS = ymres_;
  state().SBBMRESULTS = bmres_;
}

} // namespace zeva::optimizer
