// Writing a data file: the three part writers, the parameter widening and the
// safe save (copy beside, write, rename over).
#include "formula/data_file.h"

#include "common/file_functions.h"

#include "common/text_numbers.h"
#include "formula/text_util.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace zeva::formula {

namespace fs = std::filesystem;

TableStructure DATAFILESTRUCT() {
  return {
      {"YMKOD", 'N', 3, 0},    {"YMADI", 'C', 30, 0},    {"YMFIAT", 'C', 11, 0},   {"YMSABIT", 'C', 11, 0},
      {"YMALTLIM", 'C', 11, 0}, {"YMUSTLIM", 'C', 11, 0}, {"YMKCOZUM", 'C', 11, 0}, {"YMSTOKVY", 'L', 1, 0},
      {"BMKOD", 'N', 3, 0},    {"BMADI", 'C', 25, 0},    {"BMBIRIM", 'C', 11, 0},  {"BMSABIT", 'C', 11, 0},
      {"BMALTLIM", 'C', 11, 0}, {"BMUSTLIM", 'C', 11, 0}, {"BMKCOZUM", 'C', 11, 0}, {"YMBMAT", 'C', 1284, 0},
  };
}

namespace {

bool fail(Notice* failure, std::string text) {
  if (failure) *failure = {"Hata...", std::move(text), MsgIcon::Stop};
  return false;
}

} // namespace

bool DATAFILECREATE(const fs::path& file, Notice* failure) {
  TableStatus st;
  if (DbfTable::create(file, DATAFILESTRUCT(), &st)) return true;
  return fail(failure, file.filename().string() + " dosyası oluşturulamadı...");
}

namespace {

bool start_part(DbfTable& t) { return t.reccount() == 0 ? t.append() : t.go_top(); }

// Next record, appending one when past the last and `more` says another entry follows.
bool next_record(DbfTable& t, bool more) {
  // A skip fails when the record it leaves cannot be written (a full disk).
  if (!t.skip()) return false;
  if (t.eof() && more) return t.append();
  return true;
}

// A cell as the matrix field stores it: 11 characters, right-aligned.
std::string matrix_cell(const std::string& cell) {
  std::string s = trim(cell);
  if (s.empty()) return blank11();
  if (s.size() <= 11) return std::string(11 - s.size(), ' ') + s;
  return format_number(cell_value(s), kTextNumberWidth, 4);
}

bool YMKAYDI(DbfTable& t, Formula& f, bool solved) {
  if (!start_part(t)) return false;
  const bool has_stk = t.field_pos("YMSTOKVY") > 0;
  const std::size_t n = f.ingredients.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Row& r = f.ingredients[i].cells;
    bool ok = t.put_number("YMKOD", row_code(r)) && t.put_text("YMADI", r[YMNAME]) &&
              t.put_text("YMFIAT", r[YMPRICE]) && t.put_text("YMSABIT", r[YMFIX]) &&
              t.put_text("YMALTLIM", r[YMLLIMIT]) && t.put_text("YMUSTLIM", r[YMULIMIT]) &&
              t.put_text("YMKCOZUM", solved ? r[YMACOZUM] : r[YMKCOZUM]);
    if (ok && has_stk) ok = t.put_logical("YMSTOKVY", f.ingredients[i].in_stock);
    if (!ok || !next_record(t, i + 1 < n)) return false;
  }
  while (!t.eof()) {
    bool ok = t.put_number("YMKOD", 0);
    for (const char* fld : {"YMADI", "YMFIAT", "YMSABIT", "YMALTLIM", "YMUSTLIM", "YMKCOZUM"})
      ok = ok && t.put_text(fld, "");
    if (!ok || !t.skip()) return false;
  }
  f.clear_changed(Formula::kIngredients | Formula::kStock);
  return true;
}

bool BMKAYDI(DbfTable& t, Formula& f, bool solved) {
  if (!start_part(t)) return false;
  const std::size_t n = f.constraints.size();
  for (std::size_t j = 0; j < n; ++j) {
    const Row& r = f.constraints[j].cells;
    bool ok = t.put_number("BMKOD", row_code(r)) && t.put_text("BMADI", r[BMNAME]) &&
              t.put_text("BMBIRIM", r[BMUNIT]) && t.put_text("BMSABIT", r[BMFIX]) &&
              t.put_text("BMALTLIM", r[BMLLIMIT]) && t.put_text("BMUSTLIM", r[BMULIMIT]) &&
              t.put_text("BMKCOZUM", solved ? r[BMACOZUM] : r[BMKCOZUM]);
    if (!ok || !next_record(t, j + 1 < n)) return false;
  }
  while (!t.eof()) {
    bool ok = t.put_number("BMKOD", 0);
    for (const char* fld : {"BMADI", "BMBIRIM", "BMSABIT", "BMALTLIM", "BMUSTLIM", "BMKCOZUM"})
      ok = ok && t.put_text(fld, "");
    if (!ok || !t.skip()) return false;
  }
  f.clear_changed(Formula::kConstraints);
  return true;
}

// Parameter texts never carry ",", the separator of the record.
std::string parameter_text(const Texts& parms) {
  Texts clean = parms;
  for (auto& p : clean)
    for (char& c : p)
      if (c == ',') c = ' ';
  return join_cells(clean);
}

// `shares`: the solution is written as the saved solution, so its cost is the saved cost.
bool MATRIXKAYDI(DbfTable& t, Formula& f, bool shares) {
  if (!start_part(t)) return false;
  const std::size_t cols = f.ACFMATRIX.empty() ? 0 : f.ACFMATRIX[0].size();
  for (const Row& row : f.ACFMATRIX) {
    std::string text;
    text.reserve(cols * 12);
    for (std::size_t c = 0; c < cols; ++c) {
      text += c < row.size() ? matrix_cell(row[c]) : blank11();
      text += ',';
    }
    if (!t.put_text("YMBMAT", text) || !next_record(t, true)) return false;
  }
  if (!t.put_text("YMBMAT", kParamMarker)) return false;
  XQPARMARRANGE(f);
  if (shares) f.AFDEFPARMS[PRM_SAVEDCOST] = format_number(f.NFCMALIYETI, kTextNumberWidth, 3);
  if (!next_record(t, true) || !t.put_text("YMBMAT", parameter_text(f.AFDEFPARMS))) return false;
  if (!t.skip()) return false;
  while (!t.eof())
    if (!t.put_text("YMBMAT", "") || !t.skip()) return false;
  f.clear_changed(Formula::kMatrix | Formula::kParameters);
  return true;
}

} // namespace

void XQPARMARRANGE(Formula& f) {
  Texts& p = f.AFDEFPARMS;
  if (p.empty()) {
    p = {"K", "1000.00", "Krş", "Kg"};
    f.mark_changed(Formula::kParameters);
  }
  if (p.size() == 4) {
    p.insert(p.end(), {std::string(40, ' '), std::string(40, ' '), std::string(40, ' '), std::string(11, ' ')});
    f.mark_changed(Formula::kParameters);
  }
  if (p.size() == 7) {
    p.push_back(std::string(11, ' '));
    f.mark_changed(Formula::kParameters);
  }
  // Any other short list (never written by the programs) is completed the same way.
  if (p.size() < PRM_COUNT) {
    Texts d = default_parameters();
    for (std::size_t i = p.size(); i < PRM_COUNT; ++i) p.push_back(d[i]);
    f.mark_changed(Formula::kParameters);
  }
}

bool write_formula_parts(DbfTable& t, Formula& f, bool solved) {
  bool ok = true;
  // The saved cost goes with the saved shares: written whenever they are.
  const bool shares = solved && (f.LFYMDEG() || f.LFSTKDEG());
  if (f.LFYMDEG() || f.LFSTKDEG()) ok = YMKAYDI(t, f, solved);
  if (ok && f.LFBMDEG()) ok = BMKAYDI(t, f, solved);
  if (ok && (f.LFMATDEG() || f.LFPARMDEG() || shares)) ok = MATRIXKAYDI(t, f, shares);
  // A commit after a failure would clear the table's account of it.
  return ok && t.commit();
}

std::string save_failure_reason(const TableStatus& st) {
  return st.os_error ? os_error_text(st.os_error) : st.text();
}

namespace {

// "A.QXD", "A.QXD ve B.QXD", "A.QXD, B.QXD ve C.QXD".
std::string named_files(const std::vector<fs::path>& files) {
  std::string names;
  for (std::size_t i = 0; i < files.size(); ++i)
    names += (i == 0 ? "" : i + 1 == files.size() ? " ve " : ", ") + files[i].filename().string();
  return names;
}

// "<file> dosyası, ..." / "<files> dosyaları, ...": changed since this
// program last looked at them, whether it opened them, saved them, or read
// them only when the user agreed to write over them (Farklı Kaydet).
std::string files_changed_elsewhere(const std::vector<fs::path>& files) {
  const bool several = files.size() > 1;
  return named_files(files) + (several ? " dosyaları, bu program onlara" : " dosyası, bu program ona") +
         " son baktığından beri başka bir programca değiştirildi";
}

} // namespace

std::string changed_on_disk_question(const std::vector<fs::path>& files) {
  return files_changed_elsewhere(files) + "!\r\n\r\nDeğişikliklerinizi " + (files.size() > 1 ? "onların" : "onun") +
         " üzerine kaydetmek istiyor musunuz?";
}

bool save_outcome(const std::vector<fs::path>& files, FileGuard::SaveOutcome outcome,
                  const FileGuard::OverwriteChanged& overwrite, const std::string& reason, Notice* failure) {
  switch (outcome) {
    case FileGuard::SaveOutcome::Saved:
      return true;
    case FileGuard::SaveOutcome::Failed:
    case FileGuard::SaveOutcome::Busy:
      return fail(failure, files.front().filename().string() + " dosyası kaydedilemedi! : " + reason);
    case FileGuard::SaveOutcome::Cancelled:
      // Declined by the user; nobody to ask is a refusal that needs saying.
      if (!overwrite) fail(failure, files_changed_elsewhere(files) + "; kaydedilmedi.");
      return false;
  }
  return false;
}

bool guarded_save(const fs::path& file, FileGuard* guard, const FileGuard::OverwriteChanged& overwrite,
                  const std::function<bool()>& write, const TableStatus& st, Notice* failure,
                  const int& unsynced, SavedWhole what, const FileGuard::Start& start) {
  std::string busy;
  const FileGuard::SaveOutcome outcome =
      guard ? guard->save(overwrite, write, &busy, start) : (write() ? FileGuard::SaveOutcome::Saved : FileGuard::SaveOutcome::Failed);
  if (!save_outcome({file}, outcome, overwrite, outcome == FileGuard::SaveOutcome::Busy ? busy : save_failure_reason(st),
                    failure))
    return false;
  if (unsynced && failure)
    *failure = warning_notice(unsynced_text(file.parent_path(), file.filename().string(), unsynced, what));
  return true;
}

bool FormulaWrite::needed() const { return work.any_changed(); }

bool prepare_formula_write(const fs::path& file, const Formula& f, bool solved, bool whole, FormulaWrite* out,
                           Notice* failure) {
  const std::string name = file.filename().string();
  const std::size_t cols = std::max(f.ingredients.size(), f.ACFMATRIX.empty() ? 0 : f.ACFMATRIX[0].size());
  if (cols > kMaxMatrixColumns)
    return fail(failure, name + " kaydedilmedi: formülde " + std::to_string(cols) +
                             " yem maddesi var; veri dosyası en çok " + std::to_string(kMaxMatrixColumns) +
                             " yem maddesi alabilir.");
  out->work = f;
  out->solved = solved;
  if (whole) out->work.mark_changed(Formula::kAllParts);
  return true;
}

bool fill_formula_table(DbfTable& table, FormulaWrite& w) {
  // A new table gets every row the formula takes before any part is written,
  // so that each part clears the rows past its end (a code of 0) as it does in
  // a copy of a file: a formula written whole has the bytes of the same save
  // written over its file.
  if (table.reccount() == 0) {
    const Formula& f = w.work;
    const std::size_t rows = std::max({f.ingredients.size(), f.constraints.size(), f.ACFMATRIX.size() + 2});
    for (std::size_t i = 0; i < rows; ++i)
      if (!table.append()) return false;
  }
  return write_formula_parts(table, w.work, w.solved);
}

void formula_written(Formula& f, const FormulaWrite& w) {
  f.AFDEFPARMS = w.work.AFDEFPARMS;
  if (f.AFDEFPARMS.size() > PRM_SAVEDCOST && !is_blank(f.AFDEFPARMS[PRM_SAVEDCOST]))
    f.NFKCMALIYETI = cell_value(f.AFDEFPARMS[PRM_SAVEDCOST]);
  f.copy_changed(w.work);
}

namespace {

// The changed parts of `f` (every part when `whole`: into a new table) written
// over `file`; the saving of save_formula_file and save_formula_as.
bool write_formula_file(const fs::path& file, Formula& f, bool solved, bool whole, Notice* failure, FileGuard* guard,
                        const FileGuard::OverwriteChanged& overwrite, const FileGuard::Start& start) {
  FormulaWrite w;
  if (!prepare_formula_write(file, f, solved, whole, &w, failure)) return false;
  if (!w.needed()) return true;
  TableStatus st;
  int unsynced = 0;
  unsigned parts = 0;
  auto write = [&] {
    // A file another program saved since it was read (the user said to
    // overwrite it) is written whole, none of its bytes kept.
    const bool over_another = guard && guard->changed_on_disk();
    if (over_another) w.work.mark_changed(Formula::kAllParts);
    parts = w.work.changed_parts();
    return replace_table_file(file, whole || over_another ? TableStart::Empty : TableStart::Copy, DATAFILESTRUCT(),
                              [&](DbfTable& t) { return fill_formula_table(t, w); }, &st, &unsynced);
  };
  if (!guarded_save(file, guard, overwrite, write, st, failure, unsynced, SavedWhole::Formula, start)) return false;
  formula_written(f, w);
  // Not known to be on disk: the next save writes those parts again.
  if (unsynced) f.mark_changed(parts);
  return true;
}

} // namespace

bool save_formula_file(const fs::path& file, Formula& f, bool solved, Notice* failure, FileGuard* guard,
                       const FileGuard::OverwriteChanged& overwrite, const FileGuard::Start& start) {
  return write_formula_file(file, f, solved, false, failure, guard, overwrite, start);
}

bool save_formula_as(const fs::path& file, Formula& f, bool solved, Notice* failure, FileGuard* guard,
                     const FileGuard::OverwriteChanged& overwrite, const FileGuard::Start& start) {
  return write_formula_file(file, f, solved, true, failure, guard, overwrite, start);
}

bool has_solution_to_save(const OpenFormula& f) { return f.NCOZUMSAY() > 0 && f.CSBOPTI() != "H"; }

bool has_formula_fields(const DbfTable& t) {
  for (const char* field : {"YMADI", "YMFIAT", "BMADI", "YMBMAT"})
    if (t.field_pos(field) <= 0) return false;
  return true;
}

bool is_data_file_name(const std::string& path) { return has_extension(path, {".QXD"}); }

fs::path conversion_backup(const fs::path& file) {
  const std::string stem = file.stem().string();
  std::error_code ec;
  fs::path backup = file.parent_path() / (stem + ".ESK");
  for (int n = 2; fs::exists(backup, ec); ++n) backup = file.parent_path() / (stem + "_" + std::to_string(n) + ".ESK");
  return backup;
}

std::string conversion_question(const fs::path& file) {
  return file.filename().string() + " veri dosyası programın eski bir sürümünün biçiminde.\r\n\r\n"
         "Yeni biçime dönüştürülsün mü? Eski dosya " + conversion_backup(file).filename().string() +
         " adıyla saklanır.";
}

bool convert_data_file(const fs::path& file, WindowHandle owner, Formula* out, Notice* failure,
                       const ConfirmConversion& confirm) {
  Formula f;
  {
    DbfTable old;
    if (!old.open(file, OpenOptions{.exact_count = true}))
      return fail(failure, file.filename().string() + " veri dosyası açılamadı! : " +
                               (old.status() ? old.status()->text() : std::string()));
    // A set file or any other table named as a formula is never rewritten.
    if (!has_formula_fields(old))
      return fail(failure, file.filename().string() + " dosyası bir formül veri dosyası değil; açılmadı...");
    if (!confirm || !confirm(conversion_question(file))) {
      if (failure) *failure = {};
      return false;
    }
    ReadOptions o;
    o.owner = owner;
    o.from_reference = reader().MATSOURCEFLAG;
    ReadResult r;
    if (!read_formula(old, o, &r)) {
      if (failure) *failure = r.failure;
      return false;
    }
    f = std::move(r.formula);
  }
  // A change of the data folder: its one writer while the files are written.
  FolderLock writing;
  if (std::string why; !writing.take(file.parent_path(), FolderLock::Use::Write, &why))
    return fail(failure, file.filename().string() + " dosyası dönüştürülemedi: " + why);
  AtomicFileWriter temp;
  std::string head;
  if (!temp.open(file) || !DbfTable::new_table_bytes(DATAFILESTRUCT(), &head) || !temp.write(head))
    return fail(failure, file.filename().string() + " dosyası oluşturulamadı...");
  f.mark_changed(Formula::kAllParts);
  if (f.AFDEFPARMS.size() < PRM_COUNT) f.AFDEFPARMS = default_parameters();
  {
    DbfTable t;
    bool ok = t.open(temp.temp_path(), OpenOptions{false, false});
    // The saved solution read from the old file stays with its rows.
    ok = ok && write_formula_parts(t, f, false);
    t.close();
    if (!ok) return fail(failure, file.filename().string() + " dosyası dönüştürülemedi...");
  }
  const std::string temp_name = temp.temp_path().filename().string();
  // The old file is kept, whole, before the converted one takes its name.
  const fs::path backup = conversion_backup(file);
  if (!SFCOPY(file, backup)) return fail(failure, backup.filename().string() + " dosyası oluşturulamadı...");
  if (!temp.commit()) return fail(failure, temp_name + " dosyası kopyalanamadı...");
  if (out) *out = std::move(f);
  return true;
}

bool save_open_data_file(DbfTable& table, OpenFormula& f, Notice* failure, FileGuard* guard,
                         const FileGuard::OverwriteChanged& overwrite, const FileGuard::Start& start) {
  const fs::path file = table.path();
  const OpenOptions opts{table.is_shared(), table.is_read_only(), true};
  table.close();
  Notice why;
  // A solve that found no optimum leaves figures of its last basis in the solution
  // columns: they are not a solution to keep.
  const bool ok = save_formula_file(file, f, has_solution_to_save(f), &why, guard, overwrite, start);
  // Another program may have begun to save the file since.
  HeldElsewhere held = HeldElsewhere::No;
  if (!open_data_table(table, file, opts, &held) && why.empty())
    fail(&why, file.filename().string() + " veri dosyası açılamadı! : " + why_not_opened(table, file, held));
  if (failure) *failure = why;
  return ok;
}

PDBFUPDATE::PDBFUPDATE(DbfTable& table, OpenFormula& f, FileGuard* guard, const FileGuard::OverwriteChanged& overwrite,
                       const FileGuard::Start& start) {
  ok = save_open_data_file(table, f, &failure, guard, overwrite, start);
}

} // namespace zeva::formula
