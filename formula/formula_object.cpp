/*
 * Loads one formula of a multi-mix set from its data file and checks it before the set uses it.
 * The constructor runs a fixed chain: a name check, then SFDATAFOPEN, which resolves the name
 * through data_file and resolve_data_file. When the layout is older, it converts and reopens. Then
 * AKTPRODIZOLUSTUR reads the table, the table is closed, and LKAYCOZUM and CHKTUVO run. Any
 * failing step leaves its box in failure and returns, so RESULT stays 0 and read_ stays empty.
 */
#include "formula/formula_object.h"

#include "common/file_functions.h"
#include "common/folder_read.h"
#include "common/folder_set.h"
#include "formula/data_file.h"
#include "formula/matrix_ops.h"
#include "formula/text_util.h"
#include "shared_tables/table_servers.h"

#include <system_error>

namespace zeva::formula {

namespace fs = std::filesystem;

namespace {

// Only ASCII A to Z are folded, so names that differ only in non-ASCII letters never match each
// other.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A row too short to reach column YMACOZUM (BMACOZUM for constraints) counts as holding nothing;
// the first non-blank cell found returns true.
bool any_solution(const Formula& f) {
  for (const FormulaIngredient& g : f.ingredients)
    if (g.cells.size() > YMACOZUM && !is_blank(g.cells[YMACOZUM])) return true;
  for (const FormulaConstraint& c : f.constraints)
    if (c.cells.size() > BMACOZUM && !is_blank(c.cells[BMACOZUM])) return true;
  return false;
}

} // namespace

// If the exact path is missing, the folder is scanned and the first case-insensitive match in
// directory order wins. With no match, the exact path is still returned, so the caller can report
// it as missing.
fs::path resolve_data_file(const std::string& name, Notice* failure) {
  if (!is_single_name(name)) {
    if (failure) *failure = path_name_refusal(name);
    return {};
  }
  const fs::path dir = folder_set().DATAFOLDER;
  fs::path p = dir / name;
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  // Files copied from Windows may differ in letter case.
  const std::string want = lower_ascii(name);
  // Filesystem errors go into ec instead of throwing; an error on opening or stepping ends the
  // scan.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (lower_ascii(it->path().filename().string()) == want) return it->path();
  return p;
}

SFD_MANUPLATION::SFD_MANUPLATION(WindowHandle owner, const std::string& cFile, const std::string& cCode,
                                 const ConfirmConversion& confirm)
    : owner_(owner) {
  RESULT = 0;
  // An empty name leaves an empty object with RESULT 0 and failure untouched.
  if (cFile.empty()) return;
  // Another set, or anything else that is no formula, is never opened as one.
  if (!is_data_file_name(cFile)) {
    failure = {"Hata...", cFile + " dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil...", MsgIcon::Stop};
    return;
  }
  if (!SFDATAFOPEN(cFile)) return;
  // A field count other than kDataFileFields marks an older layout. Conversion closes the table,
  // so the file is opened again afterwards.
  if (OFAKTPROBDBF->field_count() != kDataFileFields) {
    if (!ESKIDDONUSTUR(cFile, confirm)) return;
    if (!SFDATAFOPEN(cFile)) return;
  }
  // The identity is taken while the table is open, before reading; it is kept in read_ only once
  // the formula is accepted.
  const FileIdentity read = identity_of(file_);
  // Read with the set's other files, under its folders' read locks.
  FolderRead::note(file_, read);
  const bool ok = AKTPRODIZOLUSTUR();
  // The table is closed whether the read worked or not, so a constructed object never keeps its
  // file open.
  close_table();
  if (!ok) return;
  // Must come before CHKTUVO, which tests the LFKCOZUM1 and LFKCOZUM2 flags that LKAYCOZUM works
  // out.
  LKAYCOZUM();
  if (!CHKTUVO(cFile)) return;
  SFKOD = cCode;
  RESULT = 1;
  read_ = read;
  MATRIXCONTROL();
}

SFD_MANUPLATION::~SFD_MANUPLATION() = default;

void SFD_MANUPLATION::close_table() {
  if (OFAKTPROBDBF) OFAKTPROBDBF->close();
  OFAKTPROBDBF.reset();
}

// An empty path means resolve_data_file refused the name and has already filled failure.
fs::path SFD_MANUPLATION::data_file(const std::string& cFile) {
  const fs::path path = resolve_data_file(cFile, &failure);
  // Only where nothing stands under the name is the file missing: a folder, a
  // FIFO, a device, a socket or a link that leads nowhere is refused by the
  // table layer with what it is.
  if (!path.empty() && !name_taken(path)) {
    failure = {"Uyarı...", path.filename().string() + " dosyası bulunamıyor..!", MsgIcon::Exclamation};
    return {};
  }
  return path;
}

bool SFD_MANUPLATION::SFDATAFOPEN(const std::string& cFile) {
  // Reset first so that a failed resolution does not leave the status of an earlier open.
  saving_elsewhere_ = false;
  open_error_.clear();
  const fs::path path = data_file(cFile);
  if (path.empty()) return false;
  // The previous table is closed only after the path resolves; an open that fails later leaves
  // OFAKTPROBDBF null and file_ unchanged.
  close_table();
  auto t = std::make_unique<DbfTable>();
  HeldElsewhere held = HeldElsewhere::No;
  if (!open_data_table(*t, path, OpenOptions{.exact_count = true}, &held)) {
    saving_elsewhere_ = held == HeldElsewhere::Saving;
    open_error_ = why_not_opened(*t, path, held);
    failure = open_failure_notice(path.filename().string(), open_error_);
    return false;
  }
  OFAKTPROBDBF = std::move(t);
  file_ = path;
  return true;
}

bool SFD_MANUPLATION::AKTPRODIZOLUSTUR() {
  if (!OFAKTPROBDBF) return false;
  ReadOptions o;
  o.owner = owner_;
  o.from_reference = reader().MATSOURCEFLAG;
  ReadResult r;
  if (!read_formula(*OFAKTPROBDBF, o, &r)) {
    failure = r.failure;
    return false;
  }
  Formula& f = r.formula;
  ingredients = std::move(f.ingredients);
  constraints = std::move(f.constraints);
  ACFMATRIX = std::move(f.ACFMATRIX);
  AFDEFPARMS = std::move(f.AFDEFPARMS);
  // A zero cost in the file keeps the cost the object already had.
  if (f.NFKCMALIYETI != 0) NFKCMALIYETI = f.NFKCMALIYETI;
  merge_changed(f);
  return true;
}

bool SFD_MANUPLATION::has_solution() const { return any_solution(*this); }

void SFD_MANUPLATION::solution_saved(bool solved, unsigned written) {
  if (!solved) return;
  // Ingredient cells are copied when either the kIngredients or the kStock bit was written. For
  // example, written equal to kConstraints alone copies only the constraint cells.
  if (written & (kIngredients | kStock))
    for (FormulaIngredient& g : ingredients) g.cells[YMKCOZUM] = g.cells[YMACOZUM];
  if (written & kConstraints)
    for (FormulaConstraint& c : constraints) c.cells[BMKCOZUM] = c.cells[BMACOZUM];
  LKAYCOZUM();
}

bool SFD_MANUPLATION::DATAFILECREATE(const fs::path& file) { return formula::DATAFILECREATE(file, &failure); }

// cFile is unused; file_ is what gets converted, so a successful SFDATAFOPEN must come first. The
// converted Formula replaces the whole base part, flags included.
bool SFD_MANUPLATION::ESKIDDONUSTUR(const std::string& cFile, const ConfirmConversion& confirm) {
  (void)cFile;
  const fs::path old_file = file_;
  close_table();
  Formula converted;
  if (!convert_data_file(old_file, owner_, &converted, &failure, confirm)) return false;
  static_cast<Formula&>(*this) = std::move(converted);
  return true;
}

void SFD_MANUPLATION::LKAYCOZUM() { mark_saved_solutions(*this); }

bool SFD_MANUPLATION::CHKTUVO(const std::string& cFile) {
  // Both flags are needed. A matrix of at least 2 rows and 2 columns sets LFRENABLED, and a flag
  // already set is never cleared here.
  if (!LFKCOZUM1 || !LFKCOZUM2) {
    failure = {"Hata...", cFile + " dosyasında kayıtlı çözüm yok!", MsgIcon::Stop};
    return false;
  }
  if (ACFMATRIX.size() > 1 && ACFMATRIX[0].size() > 1) LFRENABLED = true;
  if (LFRENABLED) return true;
  std::string part = cFile;
  auto slash = part.find_last_of("\\/");
  // Only the last path component goes into the message; for example "a\b/C.DAT" becomes "C.DAT".
  if (slash != std::string::npos) part = part.substr(slash + 1);
  failure = {"Hata...", part + " dosyasına yeterli veri girişi yapılmamış!", MsgIcon::Stop};
  return false;
}

void SFD_MANUPLATION::MATRIXCONTROL() {
  // For example, 5 matrix rows and 3 constraints leave 3 rows. With no constraints, a non-empty
  // matrix is emptied. A shorter matrix is never padded.
  if (!ACFMATRIX.empty() && ACFMATRIX.size() > constraints.size()) ACFMATRIX.resize(constraints.size());
}

// Unlike AKTPRODIZOLUSTUR, the costs are copied even when zero. RESULT, failure, the table, file_
// and read_ are left untouched.
void SFD_MANUPLATION::copy_from_model(const Formula& m) {
  ingredients = m.ingredients;
  constraints = m.constraints;
  ACFMATRIX = m.ACFMATRIX;
  AFDEFPARMS = m.AFDEFPARMS;
  copy_changed(m);
  NFKCMALIYETI = m.NFKCMALIYETI;
  NFCMALIYETI = m.NFCMALIYETI;
  LFKCOZUM1 = m.LFKCOZUM1;
  LFKCOZUM2 = m.LFKCOZUM2;
  LFRENABLED = m.LFRENABLED;
}

} // namespace zeva::formula
