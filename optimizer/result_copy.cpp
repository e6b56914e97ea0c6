#include "optimizer/result_copy.h"

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/formula_object.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/roptimizer.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

const std::string kBlank11(11, ' ');

std::string& cell(fm::Row& row, std::size_t c) {
  if (row.size() <= c) row.resize(c + 1, kBlank11);
  return row[c];
}

// Difference cell: blank when both numbers are 0.
std::string diff_text(double a, double b) {
  if (a == 0.0 && b == 0.0) return kBlank11;
  return fit_number(MROUND(a - b, 3), 3);
}

bool is_column(const fm::Row& row, bool in_stock) {
  return row.size() > fm::YMPRICE && !fm::is_blank(row[fm::YMNAME]) && !fm::is_blank(row[fm::YMPRICE]) && in_stock;
}

bool has_mark(const std::string& s) { return s.find('*') != std::string::npos; }

} // namespace

void DOCOZAKTAR() {
  if (state().LYMAKTAR) ADDRESULTS_YM();
  if (state().LBMAKTAR) ADDRESULTS_BM();
}

void ADDRESULTS_YM() {
  OptimizerState& G = state();
  fm::OpenFormula& F = fm::sb();
  const Results& R = G.SBYMRESULTS;
  if (!R.empty()) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < F.ACFYMGIR.size(); ++j) {
      fm::Row& row = F.ACFYMGIR[j];
      bool stock = j < F.ALFYMSTK.size() ? bool(F.ALFYMSTK[j]) : true;
      if (is_column(row, stock) && k < R.size()) {
        if (F.NCOZUMSAY >= 2) cell(row, fm::YMOCOZUM) = cell(row, fm::YMACOZUM);
        cell(row, fm::YMACOZUM) = R[k].first;
        cell(row, fm::YMAZFIAT) = R[k].second;
        ++k;
        double c = result_value(row[fm::YMACOZUM]);
        if (F.NCOZUMSAY >= 2) cell(row, fm::YMCFARKI) = diff_text(c, result_value(row[fm::YMOCOZUM]));
        if (F.LFKCOZUM1) cell(row, fm::YMKCFARKI) = diff_text(c, result_value(cell(row, fm::YMKCOZUM)));
      } else {
        cell(row, fm::YMACOZUM) = kBlank11;
        cell(row, fm::YMAZFIAT) = kBlank11;
      }
    }
    if (G.last_single_optimal) F.LFYMDEG = true;
  }
  G.LYMAKTAR = false;
}

void ADDRESULTS_BM() {
  OptimizerState& G = state();
  fm::OpenFormula& F = fm::sb();
  const Results& R = G.SBBMRESULTS;
  // Result k belongs to the k-th named row.
  double km = 0.0;
  {
    std::size_t k = 0;
    for (std::size_t j = 0; j < F.ACFBMGIR.size(); ++j) {
      if (fm::is_blank(cell(F.ACFBMGIR[j], fm::BMNAME))) continue;
      std::string name = j < F.ACFBMNAME.size() ? fm::trim(F.ACFBMNAME[j]) : fm::trim(F.ACFBMGIR[j][fm::BMNAME]);
      if (name == fm::kDryMatterRow && k < R.size()) {
        km = result_value(R[k].first);
        break;
      }
      ++k;
    }
  }
  if (!R.empty()) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < F.ACFBMGIR.size(); ++j) {
      fm::Row& row = F.ACFBMGIR[j];
      if (fm::is_blank(cell(row, fm::BMNAME)) || k >= R.size()) {
        cell(row, fm::BMACOZUM) = cell(row, fm::BMSPRICE) = cell(row, fm::BMKMYYUZ) = kBlank11;
        continue;
      }
      std::string name = j < F.ACFBMNAME.size() ? fm::trim(F.ACFBMNAME[j]) : fm::trim(row[fm::BMNAME]);
      if (F.NCOZUMSAY >= 2) cell(row, fm::BMOCOZUM) = cell(row, fm::BMACOZUM);
      cell(row, fm::BMACOZUM) = R[k].first;
      cell(row, fm::BMSPRICE) = R[k].second;
      ++k;
      double v = result_value(row[fm::BMACOZUM]);
      double d = 0.0;
      if (km != 0.0) d = name == fm::kDryMatterRow ? v : name == fm::kWeightRow ? 1.0 : MROUND(v / km * 100.0, 4);
      cell(row, fm::BMKMYYUZ) = fit_number(d, 4);
      if (F.NCOZUMSAY >= 2) cell(row, fm::BMCFARKI) = diff_text(v, result_value(row[fm::BMOCOZUM]));
      if (F.LFKCOZUM2) cell(row, fm::BMKCFARKI) = diff_text(v, result_value(cell(row, fm::BMKCOZUM)));
    }
    if (G.last_single_optimal) F.LFBMDEG = true;
  }
  G.LBMAKTAR = false;
}

void MB_DOCOZAKTAR() {
  if (state().LMBYMAKTAR) MB_ADDRESULTS_YM();
  if (state().LMBBMAKTAR) MB_ADDRESULTS_BM();
}

void MB_ADDRESULTS_YM() {
  OptimizerState& G = state();
  fm::MultiMixArrays& M = fm::mb();
  const Results& R = G.MBRESULTS1;
  if (!R.empty()) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < M.MB_ACYMGIR.size(); ++j) {
      fm::Row& row = M.MB_ACYMGIR[j];
      bool stock = j < M.MB_ALYMSTK.size() ? bool(M.MB_ALYMSTK[j]) : true;
      if (is_column(row, stock) && k < R.size()) {
        if (G.NMBCOZSAY >= 2) cell(row, fm::YMOCOZUM) = cell(row, fm::YMACOZUM);
        cell(row, fm::YMACOZUM) = R[k].first;
        cell(row, fm::YMAZFIAT) = R[k].second;
        ++k;
        double c = result_value(row[fm::YMACOZUM]);
        if (G.NMBCOZSAY >= 2) cell(row, fm::YMCFARKI) = diff_text(c, result_value(row[fm::YMOCOZUM]));
        cell(row, fm::YMKCFARKI) = diff_text(c, result_value(cell(row, fm::YMKCOZUM)));
      } else {
        cell(row, fm::YMACOZUM) = kBlank11;
        cell(row, fm::YMAZFIAT) = kBlank11;
      }
    }
  }
  G.LMBYMAKTAR = false;
}

void MB_ADDRESULTS_BM() {
  OptimizerState& G = state();
  fm::MultiMixArrays& M = fm::mb();
  const Results& R = G.MBRESULTS2;
  if (!R.empty()) {
    auto formula_of = [&](std::size_t j) {
      return j < M.MB_BMFORMULA.size() ? fm::trim(M.MB_BMFORMULA[j]) : std::string();
    };
    auto own_name = [&](std::size_t j) {
      std::string name = j < M.MB_ACBMNAME.size() ? fm::trim(M.MB_ACBMNAME[j]) : fm::trim(M.MB_ACBMGIR[j][fm::BMNAME]);
      std::string prefix = formula_of(j) + "_";
      return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    };
    // Result index of every named row, and the KM value of each formula.
    std::vector<long> index(M.MB_ACBMGIR.size(), -1);
    std::size_t k = 0;
    for (std::size_t j = 0; j < M.MB_ACBMGIR.size(); ++j)
      if (!fm::is_blank(cell(M.MB_ACBMGIR[j], fm::BMNAME))) index[j] = long(k++);
    auto km_of = [&](const std::string& f) {
      for (std::size_t j = 0; j < M.MB_ACBMGIR.size(); ++j)
        if (index[j] >= 0 && std::size_t(index[j]) < R.size() && formula_of(j) == f &&
            own_name(j) == fm::kDryMatterRow)
          return result_value(R[std::size_t(index[j])].first);
      return 0.0;
    };
    std::string last_formula;
    bool first = true;
    double km = 0.0;
    for (std::size_t j = 0; j < M.MB_ACBMGIR.size(); ++j) {
      fm::Row& row = M.MB_ACBMGIR[j];
      if (index[j] < 0 || std::size_t(index[j]) >= R.size()) {
        cell(row, fm::BMACOZUM) = cell(row, fm::BMSPRICE) = cell(row, fm::BMKMYYUZ) = kBlank11;
        continue;
      }
      std::string f = formula_of(j);
      if (first || f != last_formula) {
        km = km_of(f);
        last_formula = f;
        first = false;
      }
      std::string name = own_name(j);
      const ResultPair& res = R[std::size_t(index[j])];
      if (G.NMBCOZSAY >= 2) cell(row, fm::BMOCOZUM) = cell(row, fm::BMACOZUM);
      cell(row, fm::BMACOZUM) = res.first;
      cell(row, fm::BMSPRICE) = res.second;
      double v = result_value(res.first);
      double d = 0.0;
      if (km != 0.0) d = name == fm::kDryMatterRow ? v : name == fm::kWeightRow ? 1.0 : MROUND(v / km * 100.0, 4);
      cell(row, fm::BMKMYYUZ) = fit_number(d, 4);
      if (G.NMBCOZSAY >= 2) cell(row, fm::BMCFARKI) = diff_text(v, result_value(row[fm::BMOCOZUM]));
      cell(row, fm::BMKCFARKI) = diff_text(v, result_value(cell(row, fm::BMKCOZUM)));
    }
  }
  G.LMBBMAKTAR = false;
}

void MB_ADDRESULTS_MB() {
  OptimizerState& G = state();
  const Results& R = G.MBRESULTS3;
  if (R.empty()) return;
  std::size_t k = 0;
  for (std::size_t j = 0; j < G.MB_ULTYMGIR.size(); ++j) {
    UltRow& row = G.MB_ULTYMGIR[j];
    bool valid = j < G.MB_ULTYMSTK.size() ? bool(G.MB_ULTYMSTK[j]) : true;
    // Invalid rows were left out of the programme and have no result.
    if (fm::is_blank(cell(row, 1)) || !valid || k >= R.size()) {
      cell(row, 6) = cell(row, 7) = kBlank11;
      continue;
    }
    if (G.NMBCOZSAY >= 2) cell(row, 8) = cell(row, 6);
    cell(row, 6) = R[k].first;
    cell(row, 7) = R[k].second;
    ++k;
    double c = result_value(row[6]);
    if (G.NMBCOZSAY >= 2) cell(row, 9) = diff_text(c, result_value(row[8]));
    cell(row, 11) = diff_text(c, result_value(cell(row, 10)));
  }
}

// --- per-formula view ----------------------------------------------------------------

GETSFAFROMMBSOL::GETSFAFROMMBSOL(std::size_t nFormula) : NFSIRA_(nFormula) {
  const auto& rows = fm::mbset().AMBSETDATA;
  if (nFormula >= 1 && nFormula <= rows.size()) {
    const fm::SetRow& r = rows[nFormula - 1];
    CACTFKOD_ = fm::trim(r.KNAME);
    CACTDFILE_ = r.DFPAN;
    NPRDAMOUNT_ = text_to_number(r.PAMOUNT);
  }
}

void GETSFAFROMMBSOL::GETADATA() {
  GET_ACYMGIR();
  GET_ACBMGIR();
  GET_ACMATRIX();
}

namespace {

// A divided cell keeps its violation mark; a production amount of 0 gives blanks.
std::string divide_cell(const std::string& text, double N, int decimals) {
  if (fm::is_blank(text) || N == 0.0) return kBlank11;
  return fit_number(MROUND(result_value(text) / N, decimals), decimals, 11, has_mark(text) ? "*" : "");
}
std::string keep_cell(const std::string& text) {
  if (fm::is_blank(text)) return kBlank11;
  return pad_left(fm::trim(text));
}
std::string own_part(const std::string& name, const std::string& code) {
  std::string n = fm::trim(name);
  std::string prefix = code + "_";
  return n.compare(0, prefix.size(), prefix) == 0 ? n.substr(prefix.size()) : n;
}

} // namespace

void GETSFAFROMMBSOL::GET_ACYMGIR() {
  fm::OpenFormula& F = fm::sb();
  const fm::MultiMixArrays& M = fm::mb();
  const int solves = state().NMBCOZSAY;
  const double N = NPRDAMOUNT_;
  F.ACFYMGIR.clear();
  F.ACFYMNAME.clear();
  F.ALFYMSTK.clear();
  for (std::size_t i = 0; i < M.MB_ACYMGIR.size(); ++i) {
    if (i >= M.MB_YMFORMULA.size() || fm::trim(M.MB_YMFORMULA[i]) != CACTFKOD_) continue;
    fm::Row r = M.MB_ACYMGIR[i];
    std::string w = own_part(i < M.MB_ACYMNAME.size() ? M.MB_ACYMNAME[i] : cell(r, fm::YMNAME), CACTFKOD_);
    F.ACFYMNAME.push_back(w);
    cell(r, fm::YMNAME) = fm::pad_right(w, fm::kBmNameWidth);
    bool stock = i < M.MB_ALYMSTK.size() ? bool(M.MB_ALYMSTK[i]) : true;
    F.ALFYMSTK.push_back(stock);
    cell(r, fm::YMKCFARKI);  // all cells present
    if (!fm::is_blank(r[fm::YMPRICE]) && stock) {
      if (solves > 0) r[fm::YMACOZUM] = divide_cell(r[fm::YMACOZUM], N, 3);
      if (solves >= 2) {
        r[fm::YMOCOZUM] = divide_cell(r[fm::YMOCOZUM], N, 3);
        r[fm::YMCFARKI] = fm::is_blank(r[fm::YMACOZUM]) && fm::is_blank(r[fm::YMOCOZUM])
                              ? kBlank11
                              : fit_number(MROUND(result_value(r[fm::YMACOZUM]) - result_value(r[fm::YMOCOZUM]), 3), 3);
      }
      if (solves > 0)
        r[fm::YMKCFARKI] = fm::is_blank(r[fm::YMACOZUM]) && fm::is_blank(r[fm::YMKCOZUM])
                               ? kBlank11
                               : fit_number(MROUND(result_value(r[fm::YMACOZUM]) - result_value(r[fm::YMKCOZUM]), 3), 3);
    } else {
      r[fm::YMACOZUM] = r[fm::YMAZFIAT] = kBlank11;
    }
    F.ACFYMGIR.push_back(std::move(r));
  }
  F.LFYMDEG = true;
}

void GETSFAFROMMBSOL::GET_ACBMGIR() {
  fm::OpenFormula& F = fm::sb();
  const fm::MultiMixArrays& M = fm::mb();
  const int solves = state().NMBCOZSAY;
  const double N = NPRDAMOUNT_;
  F.ACFBMGIR.clear();
  F.ACFBMNAME.clear();
  F.ACFBMUNIT.clear();
  for (std::size_t i = 0; i < M.MB_ACBMGIR.size(); ++i) {
    if (i >= M.MB_BMFORMULA.size() || fm::trim(M.MB_BMFORMULA[i]) != CACTFKOD_) continue;
    fm::Row r = M.MB_ACBMGIR[i];
    std::string w = own_part(i < M.MB_ACBMNAME.size() ? M.MB_ACBMNAME[i] : cell(r, fm::BMNAME), CACTFKOD_);
    F.ACFBMNAME.push_back(w);
    cell(r, fm::BMNAME) = fm::pad_right(w, fm::kBmNameWidth);
    F.ACFBMUNIT.push_back(i < M.MB_ACBMUNIT.size() ? M.MB_ACBMUNIT[i] : std::string());
    cell(r, fm::BMKCFARKI);  // all cells present
    // Ratios need no scaling; every other value (combination totals too) is per formula.
    const bool undivided = w.find('/') != std::string::npos;
    if (solves > 0) r[fm::BMACOZUM] = undivided ? keep_cell(r[fm::BMACOZUM]) : divide_cell(r[fm::BMACOZUM], N, 4);
    if (solves >= 2) {
      r[fm::BMOCOZUM] = undivided ? keep_cell(r[fm::BMOCOZUM]) : divide_cell(r[fm::BMOCOZUM], N, 3);
      r[fm::BMCFARKI] = fm::is_blank(r[fm::BMACOZUM]) && fm::is_blank(r[fm::BMOCOZUM])
                            ? kBlank11
                            : fit_number(MROUND(result_value(r[fm::BMACOZUM]) - result_value(r[fm::BMOCOZUM]), 4), 4);
    }
    if (solves > 0)
      r[fm::BMKCFARKI] = fm::is_blank(r[fm::BMACOZUM]) && fm::is_blank(r[fm::BMKCOZUM])
                             ? kBlank11
                             : fit_number(MROUND(result_value(r[fm::BMACOZUM]) - result_value(r[fm::BMKCOZUM]), 4), 4);
    if (w == fm::kDryMatterRow) r[fm::BMKMYYUZ] = divide_cell(r[fm::BMKMYYUZ], N, 4);
    F.ACFBMGIR.push_back(std::move(r));
  }
  F.LFBMDEG = true;
}

void GETSFAFROMMBSOL::GET_ACMATRIX() {
  fm::OpenFormula& F = fm::sb();
  const auto& objs = fm::mbset().AFASOBJARR;
  if (NFSIRA_ >= 1 && NFSIRA_ <= objs.size() && objs[NFSIRA_ - 1]) {
    const fm::SFD_MANUPLATION& o = *objs[NFSIRA_ - 1];
    F.ACFMATRIX = o.ACFMATRIX;
    F.AFDEFPARMS = o.AFDEFPARMS;
    F.LFSTKDEG = o.LFSTKDEG;
    F.LFMATDEG = o.LFMATDEG;
    F.LFPARMDEG = o.LFPARMDEG;
    F.LFKCOZUM1 = o.LFKCOZUM1;
    F.LFKCOZUM2 = o.LFKCOZUM2;
    F.LFRENABLED = o.LFRENABLED;
    F.NFCMALIYETI = o.NFCMALIYETI;
    F.NFKCMALIYETI = o.NFKCMALIYETI;
  }
  F.LSETFDEG = false;
}

} // namespace zeva::optimizer
