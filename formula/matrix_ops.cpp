/*
 * Edits a formula's ACFMATRIX by row and column and derives ratio values between two constraint
 * rows. Also looks up a record number by code on the shared RMSERVER table, builds a field layout
 * and shortens ratio names. Each add grows the matrix by at most one row or column per call and
 * marks kMatrix as changed.
 */
#include "formula/matrix_ops.h"

#include "shared_tables/openers.h"
#include "common/text_numbers.h"
#include "formula/text_util.h"
#include "platform/cp1254.h"

namespace zeva::formula {

void DELMATROW(Formula& f, std::size_t nRow) { f.DELFMATROW(nRow); }
void DELMATCOL(Formula& f, std::size_t nCol) { f.DELFMATCOL(nCol); }

// An empty matrix gets one blank row as wide as the ingredient list; otherwise a row as wide as
// the first is added only while there are fewer than nRow rows. For example, 3 rows with nRow 4
// gives 4 rows, and nRow 3 changes nothing but still marks it changed.
void ADDMATROW(Formula& m, std::size_t nRow) {
  if (m.ACFMATRIX.empty()) {
    m.ACFMATRIX.push_back(Row(m.ingredients.size(), blank11()));
  } else if (m.ACFMATRIX.size() < nRow) {
    m.ACFMATRIX.push_back(Row(m.ACFMATRIX[0].size(), blank11()));
  }
  m.mark_changed(Formula::kMatrix);
}

void ADDMATCOL(Formula& m, std::size_t nCol) {
  // An empty matrix first gets one empty row per constraint, or a single row when there are none.
  if (m.ACFMATRIX.empty()) m.ACFMATRIX.assign(m.constraints.empty() ? 1 : m.constraints.size(), Row{});
  if (m.ACFMATRIX[0].size() < nCol)
    for (Row& r : m.ACFMATRIX) r.push_back(blank11());
  m.mark_changed(Formula::kMatrix);
}

// nCol is 1-based. The result is 0 for an unsplittable name, a part not found or past the matrix
// rows, a column past either row, or a non-positive cell. For example, cells 12 and 4 give
// MROUND(3, 4).
double AKTORANHES(const Formula& f, const std::string& cRatioName, std::size_t nCol) {
  std::string a, b;
  if (!split_ratio(cRatioName, &a, &b) || nCol == 0) return 0;
  // Called for every cell of a ratio row: the names are read in place, not copied.
  long ia = find_ratio_part(f.constraints, a), ib = find_ratio_part(f.constraints, b);
  if (ia < 0 || ib < 0 || std::size_t(ia) >= f.ACFMATRIX.size() || std::size_t(ib) >= f.ACFMATRIX.size())
    return 0;
  const Row& ra = f.ACFMATRIX[std::size_t(ia)];
  const Row& rb = f.ACFMATRIX[std::size_t(ib)];
  if (nCol > ra.size() || nCol > rb.size()) return 0;
  double den = cell_value(rb[nCol - 1]);
  if (den <= 0) return 0;
  double num = cell_value(ra[nCol - 1]);
  if (num <= 0) return 0;
  return MROUND(num / den, 4);
}

// KOD is read as a number or as numeric text; any other type becomes -1 and never matches. The
// cursor is put back where it was, and 0 means no match or a closed server.
unsigned ORECNOSEEK(unsigned nKod) {
  auto& server = servers().RMSERVER;
  if (!server || !server->is_open()) return 0;
  CRYPTDBSERVER& rm = *server;
  const std::uint32_t here = rm.recno();
  unsigned found = 0;
  for (rm.go_top(); !rm.eof(); rm.skip()) {
    FieldValue v = rm.FIELDGET("KOD");
    const double* d = std::get_if<double>(&v);
    const double kod = d ? *d : (std::get_if<std::string>(&v) ? cell_value(std::get<std::string>(v)) : -1);
    if (kod == double(nKod)) {
      found = rm.recno();
      break;
    }
  }
  rm.go_to(here);
  return found;
}

// Four fixed fields followed by 52 character fields of width 11, in the listed order.
TableStructure HKM_STRCREATE() {
  TableStructure s = {{"KOD", 'N', 5, 0}, {"YM_ADI", 'C', 25, 0}, {"FIATI", 'C', 11, 0}, {"GRUBU", 'C', 11, 0}};
  for (const char* n : {"KM",       "HP",       "SHP",      "BY-P",     "HY",      "HS",       "HK",       "ME_KA",
                        "ME_BB",    "NB",       "TSBM",     "NEL",      "KALSIYUM", "TFOSFOR", "FFOSFOR",  "SODYUM",
                        "POTASYUM", "KLOR",     "DEMIR",    "MAGNEZYUM", "MANGANEZ", "SULFUR", "BAKIR",    "SELENYUM",
                        "CINKO",    "FOLIKASIT", "PANTASIT", "LINASIT", "BIYOTIN",  "KOLIN",   "NIASIN",   "VITB6",
                        "VITB12",   "VITE",     "ARGININ",  "RFLAVIN",  "THIAMIN",  "GLISIN",  "SERIN",    "HISTIDIN",
                        "ISOLOSIN", "LOSIN",    "LIZIN",    "METIONIN", "SISTIN",   "MET+SIST", "FALANIN", "TYROZIN",
                        "FENATYRO", "TRIONIN",  "TRIPTOFAN", "VALIN"})
    s.push_back({n, 'C', 11, 0});
  return s;
}

// "A/B" is kept whole within kBmNameWidth characters. Otherwise each part is cut to
// kRatioPartWidth characters, using utf8_prefix_bytes so that a multibyte letter is never split.
std::string GETNTRUNCATED(const std::string& cA, const std::string& cB) {
  std::string r = cA + "/" + cB;
  if (char_count(r) <= kBmNameWidth) return r;
  auto cut = [](const std::string& s) {
    if (char_count(s) <= kRatioPartWidth) return s;
    return s.substr(0, utf8_prefix_bytes(s, kRatioPartWidth));
  };
  return cut(cA) + "/" + cut(cB);
}

} // namespace zeva::formula
