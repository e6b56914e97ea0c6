#include "formula/set_file.h"

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/settled_sets.h"
#include "common/string_utils.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/production_amount.h"
#include "formula/text_util.h"
#include "platform/atomic_file.h"
#include "platform/change_files.h"
#include "platform/cp1254.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace zeva::formula {

namespace fs = std::filesystem;

TableStructure MB_DFILESTRUCT() {
  return {{"KNAME", 'C', 15, 0}, {"PAMOUNT", 'C', 11, 0}, {"DFPAN", 'C', 50, 0}, {"DESCRI", 'C', 20, 0}};
}

namespace {

// The data folder's change, which every write of a set file holds (wherever
// the set file lies), as a save's start: the caller's when it gave one (a
// window's DataFolderSave), else begun here.
class SetFileStart {
public:
  explicit SetFileStart(const FileGuard::Start& given) : start_(given) {
    if (start_.begin) return;
    start_ = {[this](std::string* why) {
                return change_.begin({{folder_set().DATAFOLDER, FolderChange::Use::Write, data_folder_settling()}}, why);
              },
              [this] { change_.end(); }};
  }
  SetFileStart(const SetFileStart&) = delete;
  SetFileStart& operator=(const SetFileStart&) = delete;
  const FileGuard::Start& start() const { return start_; }

private:
  FolderChange change_;
  FileGuard::Start start_;
};

// A set file's save under its guard (begun as `start` says), or, for a file
// without one (a new file), its write alone inside the change all the same.
bool set_file_saved(const fs::path& file, FileGuard* guard, const FileGuard::OverwriteChanged& overwrite,
                    const std::function<bool()>& write, const TableStatus& st, Notice* failure, const int& unsynced,
                    const FileGuard::Start& given) {
  const SetFileStart begun(given);
  const FileGuard::Start& start = begun.start();
  if (guard) return guarded_save(file, guard, overwrite, write, st, failure, unsynced, SavedWhole::Set, start);
  std::string why;
  if (!start.begin(&why)) {
    if (failure) *failure = error_notice(file.filename().string() + " dosyası kaydedilemedi! : " + why);
    return false;
  }
  const bool ok = guarded_save(file, nullptr, overwrite, write, st, failure, unsynced, SavedWhole::Set);
  start.end();
  return ok;
}

} // namespace

bool CREATE_MB_DATAFILE(const fs::path& cFile, Notice* failure) {
  const auto fail = [failure](std::string text) {
    if (failure) *failure = {"Hata...", std::move(text), MsgIcon::Stop};
    return false;
  };
  // Made inside the data folder's change, as every set file is written.
  FolderChange change;
  if (std::string why; !change.begin({{folder_set().DATAFOLDER, FolderChange::Use::Write, data_folder_settling()}}, &why))
    return fail("Dosya oluşturma başarısız...\r\n\r\n" + why);
  if (!DbfTable::create(cFile, MB_DFILESTRUCT())) return fail("Dosya oluşturma başarısız...");
  DbfTable t;
  if (!t.open(cFile, OpenOptions{false, false}))
    return fail(cFile.filename().string() + " çoklu karma veri dosyası açılamadı...");
  if (!t.append()) {
    t.close();
    return fail("Kayıt ekleme başarısız...");
  }
  t.commit();
  t.close();
  return true;
}

namespace {

// The set's description as record 1 holds it. Control characters (and the
// bytes the code page leaves undefined, which read as such) are blanks, and
// the user is told so: the set file is rewritten with them at the next save.
std::string read_description(const std::string& stored, const NoticeFn& tell) {
  const std::string read = trim(replace_control_chars(stored, ' '));
  const std::string description = read.empty() ? kNoDescription : read;
  if (has_control_chars(stored) && tell)
    tell({"Uyarı...",
          "Setin tanımında (DESCRI) denetim karakteri var: \"" + trim(replace_control_chars(stored, '?')) +
              "\"! Bu karakterler boşluk olarak okundu; set kaydedilince tanım \"" + description +
              "\" olarak yazılır.",
          MsgIcon::Exclamation});
  return description;
}

} // namespace

std::string description_refusal(const std::string& description) {
  for (std::size_t i = 0; i < description.size();) {
    const std::size_t start = i;
    bool valid = true;
    const char32_t c = next_utf8(description, i, &valid);
    if (valid && is_control_char(c)) return "Set tanımında denetim karakteri var! Tanımı değiştiriniz.";
    if (!valid || cp1254_byte(c) < 0)
      return "Set tanımındaki \"" + description.substr(start, i - start) +
             "\" karakteri set dosyasına yazılamaz! Tanımı değiştiriniz.";
  }
  return {};
}

bool is_production_amount(const std::string& text) {
  const std::string amount = trim(text);
  return is_text_number(amount) && text_to_number(amount) > 0;
}

void READSETDATA(SetDocument& s, DbfTable& t, const NoticeFn& tell) {
  s.members.clear();
  s.refused.clear();
  s.CMBSETTANIM = kNoDescription;
  const bool has_descri = t.field_pos("DESCRI") > 0;
  double tons = 0;  // the amounts taken so far
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    SetMember row;
    row.KNAME = trim(t.get_text("KNAME"));
    row.PAMOUNT = trim(t.get_text("PAMOUNT"));
    row.DFPAN = trim(t.get_text("DFPAN"));
    if (row.KNAME.empty() || row.PAMOUNT.empty() || row.DFPAN.empty()) continue;
    row.record = {t.get_raw("KNAME"), t.get_raw("PAMOUNT"), t.get_raw("DFPAN")};
    if (has_descri) row.record.push_back(t.get_raw("DESCRI"));
    if (t.recno() == 1 && has_descri) s.CMBSETTANIM = read_description(t.get_text("DESCRI"), tell);
    // A refused record is no formula of the set, but stays in the set file at
    // its place: the save writes it back as it was read.
    auto refuse = [&](const std::string& why) {
      if (tell) tell({"Uyarı...", why + " Formül sete alınmadı.", MsgIcon::Exclamation});
      s.refused.push_back({s.members.size() + s.refused.size(), std::move(row.record)});
    };
    // A code or file name with control characters would reach the windows and
    // the reports as they are.
    if (const char* field = has_control_chars(row.KNAME) ? "KNAME" : has_control_chars(row.DFPAN) ? "DFPAN" : nullptr) {
      refuse("\"" + replace_control_chars(row.KNAME, '?') + "\" formülünün kaydında (" + field +
             ") denetim karakteri var!");
      continue;
    }
    if (!is_production_amount(row.PAMOUNT)) {
      refuse(row.KNAME + " formülünün üretim miktarı (" + row.PAMOUNT +
             ") geçersiz: sıfırdan büyük bir sayı olmalıdır.");
      continue;
    }
    if (const std::string too_large = amount_too_large(row.KNAME, row.PAMOUNT, tons); !too_large.empty()) {
      refuse(too_large);
      continue;
    }
    tons += text_to_number(row.PAMOUNT);
    Notice refused;
    fs::path p = resolve_data_file(row.DFPAN, &refused);
    if (p.empty()) {
      if (tell) tell(refused);
      row.missing = true;
    } else if (!name_taken(p)) {
      // Missing only when nothing stands under the name: anything else (a
      // folder, a FIFO, a link that leads nowhere) is read as the formula,
      // whose refusal says what it is.
      if (tell) tell({"Dikkat...", p.filename().string() + " Formül dosyası yok!", MsgIcon::Information});
      row.missing = true;
    }
    s.members.push_back(std::move(row));
  }
}

namespace {

// Writes one record: from its stored bytes as it was read when `record` holds
// them, else from the row's texts; record 1 (`first`) takes the description.
bool write_record(DbfTable& t, const SetRow* row, const std::vector<std::string>& record, bool first,
                  const std::string& descri) {
  const bool has_descri = t.field_pos("DESCRI") > 0;
  if (record.size() >= 3) {
    if (!t.put_raw("KNAME", record[0]) || !t.put_raw("PAMOUNT", record[1]) || !t.put_raw("DFPAN", record[2]))
      return false;
    if (has_descri) return first ? t.put_text("DESCRI", descri) : t.put_raw("DESCRI", record.size() > 3 ? record[3] : std::string());
    return true;
  }
  if (!t.put_text("KNAME", row->KNAME) || !t.put_text("PAMOUNT", row->PAMOUNT) || !t.put_text("DFPAN", row->DFPAN))
    return false;
  return !has_descri || t.put_text("DESCRI", first ? descri : std::string());
}

// A row that is no formula read (its file missing or unreadable) goes back as
// the file held it (a row whose code, amount or file changed holds no bytes).
const std::vector<std::string>& bytes_kept(const SetRow& r) {
  static const std::vector<std::string> none;
  return (r.unreadable || r.missing) ? r.record : none;
}

bool write_rows(const SetDocument& s, DbfTable& t) {
  if (!(t.reccount() == 0 ? t.append() : t.go_top())) return false;
  // The members in set order, with the refused records at their places.
  const std::size_t n = s.members.size() + s.refused.size();
  const std::string descri = s.CMBSETTANIM.empty() ? kNoDescription : s.CMBSETTANIM;
  std::size_t next_member = 0, next_refused = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (t.deleted()) t.recall();
    bool ok;
    if (next_refused < s.refused.size() &&
        (s.refused[next_refused].at <= i || next_member == s.members.size())) {
      ok = write_record(t, nullptr, s.refused[next_refused++].record, i == 0, descri);
    } else {
      const SetRow& r = s.members[next_member++];
      ok = write_record(t, &r, bytes_kept(r), i == 0, descri);
    }
    if (!ok || !t.skip()) return false;
    if (t.eof() && i + 1 < n && !t.append()) return false;
  }
  bool marked = false;
  while (!t.eof()) {
    if (!t.delete_record() || !t.skip()) return false;
    marked = true;
  }
  if (marked && !t.pack()) return false;
  return t.commit();
}

// Said when a save failed with every file of the set as it was.
constexpr const char* kNoneChanged = "Setin dosyalarından hiçbiri değiştirilmedi.";
// Said of a save that went through, but whose clean-up could not remove all it
// left beside its files in the data folder (its record says so, for the next
// settling).
constexpr const char* kLeftBehind =
    "Kaydetme tamamlandı, ancak kaydetmenin veri klasöründe bıraktığı gizli dosyaların bazıları kaldırılamadı; "
    "programın ya da bir setin bir sonraki açılışında kaldırılacak.";
// What to do when another program made a file under the new set file's name
// while the set was saved.
constexpr const char* kNameTakenMeanwhile =
    "Seti Farklı Kaydet ile başka bir adla kaydediniz ya da bu dosyanın yerine kaydetmek için aynı adı yeniden "
    "seçiniz.";

} // namespace

namespace {

// DOSAVE; *unsynced gets the error of the folder's sync after the rename.
bool save_open_set_file(const SetDocument& set, DbfTable& set_file, FileGuard* guard,
                        const FileGuard::OverwriteChanged& overwrite, Notice* failure, int* unsynced,
                        const FileGuard::Start& start) {
  const fs::path file = set_file.path();
  const OpenOptions opts{set_file.is_shared(), set_file.is_read_only(), true};
  set_file.close();
  TableStatus st;
  auto write = [&] { return replace_table_file(file, TableStart::Copy, MB_DFILESTRUCT(),
                                     [&](DbfTable& t) { return write_rows(set, t); }, &st, unsynced);
  };
  const bool ok = set_file_saved(file, guard, overwrite, write, st, failure, *unsynced, start);
  set_file.open(file, opts);
  return ok;
}

} // namespace

bool DOSAVE(const SetDocument& set, DbfTable& set_file, FileGuard* guard, const FileGuard::OverwriteChanged& overwrite,
            Notice* failure, const FileGuard::Start& start) {
  int unsynced = 0;
  return save_open_set_file(set, set_file, guard, overwrite, failure, &unsynced, start);
}

bool save_set_file(const SetDocument& set, const SetFileSave& file, const FileGuard::OverwriteChanged& overwrite,
                   Notice* failure, bool* unconfirmed, const FileGuard::Start& start) {
  int unsynced = 0;
  const auto said = [&](bool ok) {
    if (unconfirmed) *unconfirmed = ok && unsynced != 0;
    return ok;
  };
  if (file.open) return said(save_open_set_file(set, *file.open, file.guard, overwrite, failure, &unsynced, start));
  TableStatus st;
  // A new file is looked for once more just before it is renamed into place.
  bool taken = false;
  auto write = [&] {
    return replace_table_file(file.path, TableStart::Empty, MB_DFILESTRUCT(), [&](DbfTable& t) {
      if (!write_rows(set, t)) return false;
      taken = file.absent && name_taken(file.path);
      return !taken;
    }, &st, &unsynced);
  };
  if (set_file_saved(file.path, file.guard, overwrite, write, st, failure, unsynced, start)) return said(true);
  said(false);
  if (taken && failure)
    *failure = error_notice(file.path.filename().string() + " dosyası kaydedilemedi! : " + made_text(file.path) +
                            "\r\n\r\n" + kNoneChanged + " " + kNameTakenMeanwhile);
  return false;
}

namespace {

// Why a formula object could not be read: its table's open, else its read.
std::string why_unread(const SFD_MANUPLATION& o) { return o.open_error().empty() ? o.failure.text : o.open_error(); }

std::string unreadable_line(const UnreadableFormula& f) {
  return f.row.KNAME + "(" + f.row.DFPAN + ")" + (f.why.empty() ? "" : ": " + f.why);
}

} // namespace

std::string unreadable_lines(const std::vector<UnreadableFormula>& unreadable) {
  std::string lines;
  for (const UnreadableFormula& f : unreadable) lines += (lines.empty() ? "" : "\r\n") + unreadable_line(f);
  return lines;
}

std::string unreadable_question(const std::vector<UnreadableFormula>& unreadable) {
  if (unreadable.size() == 1) {
    const UnreadableFormula& f = unreadable.front();
    return f.row.KNAME + "(" + f.row.DFPAN + ") Kod'lu formül okunamadı" + (f.why.empty() ? "!" : ": " + f.why) +
           "\r\n\r\nDevam edilirse formül sette kalır: okunamadığı sürece çözüme katılmaz, set kaydedilince set "
           "dosyasına okunduğu gibi yazılır (setten Formül Ekle-Çıkar ile çıkarılabilir).\r\n\r\n"
           "Buna rağmen, devam edilsin mi?";
  }
  return std::to_string(unreadable.size()) + " formül okunamadı:\r\n\r\n" + unreadable_lines(unreadable) +
         "\r\n\r\nDevam edilirse bu formüller sette kalır: okunamadıkları sürece çözüme katılmaz, set kaydedilince "
         "set dosyasına okundukları gibi yazılır (setten Formül Ekle-Çıkar ile çıkarılabilir).\r\n\r\n"
         "Buna rağmen, devam edilsin mi?";
}

std::optional<std::vector<SetMember>> READFASOBJARR(const std::vector<SetRow>& rows, WindowHandle oOwner,
                                                    const SkipUnreadable& skip, const ObjectReuse& reuse,
                                                    const ConfirmConversion& confirm, Notice* busy) {
  std::vector<SetMember> result;
  std::vector<UnreadableFormula> unreadable;
  std::size_t read = 0;
  auto placeholder = [&](const SetRow& row) {
    auto p = std::make_shared<SFD_MANUPLATION>(oOwner);
    p->SFKOD = row.KNAME;
    p->set_placeholder(true);
    return p;
  };
  for (const SetRow& row : rows) {
    SetMember m{row, nullptr};
    if (row.missing) {
      m.object = placeholder(row);
    } else if (auto kept = reuse ? reuse(row) : nullptr) {
      m.unreadable = kept->placeholder();
      if (!m.unreadable) ++read;
      m.object = std::move(kept);
    } else {
      auto obj = std::make_shared<SFD_MANUPLATION>(oOwner, row.DFPAN, row.KNAME, confirm);
      if (obj->RESULT == 1) {
        m.unreadable = false;
        m.object = std::move(obj);
        ++read;
      } else if (obj->saving_elsewhere()) {
        if (busy) *busy = obj->failure;
        return std::nullopt;
      } else {
        unreadable.push_back({row, why_unread(*obj)});
        m.unreadable = true;
        m.object = placeholder(row);
      }
    }
    result.push_back(std::move(m));
  }
  if (!unreadable.empty() && (!skip || !skip(unreadable, read))) return std::nullopt;
  return result;
}

bool KCOZUMVARMI(const SFD_MANUPLATION& o) {
  for (const FormulaIngredient& g : o.ingredients)
    if (g.cells.size() > YMKCOZUM && !is_blank(g.cells[YMKCOZUM])) return true;
  return false;
}

void RESETSFOBJECT(SetDocument& set, OpenFormula& model, WindowHandle oOwner, std::size_t nIndex,
                   const std::string& cCode) {
  auto obj = std::make_shared<SFD_MANUPLATION>(oOwner);
  obj->copy_from_model(model);
  obj->SFKOD = cCode;
  obj->mark_object_changed();
  auto& members = set.members;
  if (nIndex == 0) nIndex = 1;
  // The rebuilt formula stands for the same file as it was read.
  if (nIndex <= members.size() && members[nIndex - 1].object)
    obj->set_read_identity(members[nIndex - 1].object->read_identity());
  if (nIndex > members.size()) members.resize(members.size() + 1);
  members[std::min(nIndex, members.size()) - 1].object = std::move(obj);
  model.set_object_current();
  set.mark_changed();
}

Texts GETCBARRAY(const SetDocument& set) {
  Texts list{kAllFormulas};
  const auto& rows = set.members;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].KNAME.empty()) continue;
    char num[32];
    std::snprintf(num, sizeof num, "%2zu", i + 1);
    list.push_back(std::string(num) + ".- " + rows[i].KNAME);
  }
  return list;
}

std::size_t GETSFKODPOS(const SetDocument& set, const std::string& cCode) {
  const auto& rows = set.members;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].KNAME == cCode) return i + 1;
  return 0;
}

namespace {

// One file a save of the set rewrites.
struct SavedFile {
  fs::path path;
  std::string name;                   // a formula's data-file name in the set file
  FileGuard* guard = nullptr;         // checks and locks the file for the save; null: none
  SFD_MANUPLATION* object = nullptr;  // a formula's object; null for the set file
  bool fresh = false;                 // the set file is built new, not from a copy of the file there
  bool absent = false;                // ... and nothing may stand at its path (SetFileSave::absent)
  FormulaWrite write;                 // a formula's parts (write.solved: it had a solution to save)
  unsigned written = 0;               // a formula's parts written: those changed before the save, or all
  bool staged() const { return !object || write.needed(); }
};

// Runs `save` begun as `start` says and under the save locks of the guards of
// `files`, every file checked first and one question asked about all the
// changed ones (FileGuard::save_together). When the locks or the question stop
// it, *refused names the files (the first one's SavedFile in *at) and *reason
// says why (no file when the start could not begin); a failed save sets *at
// and *reason itself.
FileGuard::SaveOutcome save_guarded(std::vector<SavedFile>& files, const FileGuard::OverwriteChanged& overwrite,
                                    const std::function<bool()>& save, std::string* reason, const SavedFile** at,
                                    std::vector<fs::path>* refused, const FileGuard::Start& start) {
  std::vector<FileGuard*> guards;
  for (const SavedFile& f : files) guards.push_back(f.guard);
  std::string busy;
  std::vector<const FileGuard*> stopped;
  const FileGuard::SaveOutcome outcome = FileGuard::save_together(guards, overwrite, save, &busy, &stopped, start);
  if (outcome == FileGuard::SaveOutcome::Saved || outcome == FileGuard::SaveOutcome::Failed) return outcome;
  for (const FileGuard* g : stopped) {
    const auto f = std::find_if(files.begin(), files.end(), [&](const SavedFile& s) { return s.guard == g; });
    if (f == files.end()) continue;
    if (refused->empty()) *at = &*f;
    refused->push_back(f->path);
  }
  if (outcome == FileGuard::SaveOutcome::Busy) *reason = busy;
  return outcome;
}

// The files put in place as one set in the formulas' folder; a set file of
// another folder is the change's outbox, written there after the formulas
// (platform/replace_set.h). Each new file is built from a copy of the live
// one in its temporary; a new set file, and a formula file another program
// saved since it was read, from an empty table. A failure of the
// folder or of the change's record is no file's: *at is then null.
bool replace_together(const SetDocument& set, std::vector<SavedFile>& files, std::string* reason,
                      const SavedFile** at, CommitState* state, std::string* warning, bool* unconfirmed) {
  ReplaceSet together;
  together.set_kind(kSetSaveKind);
  std::string why;
  const SavedFile* first = &files.front();
  for (const SavedFile& f : files)
    if (f.object && f.staged()) {
      first = &f;
      break;
    }
  // The save began with the folder's write lock, held since its files were
  // checked: no other program has changed them since, and a settling here
  // would have nothing to do.
  if (!together.open_settled(first->path.parent_path(), &why)) {
    *at = nullptr;
    *reason = why;
    return false;
  }
  for (SavedFile& f : files) {
    if (!f.staged()) continue;
    std::error_code ec;
    const bool here = fs::equivalent(f.path.parent_path(), together.folder().path(), ec);
    AtomicFileWriter* w =
        here ? together.stage(f.path.filename().string(), &why) : together.stage_outbox(f.path, &why);
    if (f.absent) together.expect_new(f.path.filename().string());
    // A formula file another program saved since it was read (the user said
    // to overwrite it) is written whole from this formula alone: its parts
    // left unchanged here would otherwise keep the other program's bytes.
    const bool whole = f.object && f.guard && f.guard->changed_on_disk();
    if (whole) {
      f.write.work.mark_changed(Formula::kAllParts);
      f.written = Formula::kAllParts;
    }
    DbfTable t;
    bool ok = w != nullptr;
    if (ok && (f.fresh || whole)) {
      std::string head;
      TableStatus st;
      ok = DbfTable::new_table_bytes(whole ? DATAFILESTRUCT() : MB_DFILESTRUCT(), &head, &st) && w->write(head);
    } else if (ok) {
      ok = w->copy_from(f.path);
    }
    ok = ok && t.open(w->temp_path(), OpenOptions{false, false});
    if (ok) ok = f.object ? fill_formula_table(t, f.write) : write_rows(set, t);
    if (!ok) {
      *at = &f;
      *reason = !w                    ? why
                : !w->error().empty() ? together.failure_of(*w)
                : t.status()          ? save_failure_reason(*t.status())
                                      : f.path.filename().string() + ": yazılamadı";
      return false;
    }
    t.close();
  }
  std::string failed;
  if (together.commit(&why, &failed, state)) {
    *warning = together.warning();
    *unconfirmed = !warning->empty();
    if (!together.left_behind().empty())
      *warning += (warning->empty() ? "" : "\r\n\r\n") + together.left_behind() + "\r\n" + kLeftBehind;
    return true;
  }
  *at = nullptr;
  for (const SavedFile& f : files)
    if (!failed.empty() && f.path.filename().string() == failed) *at = &f;
  *reason = why;
  return false;
}

// What a save whose undo could not finish left: the files that are new and
// those that are old, and what the next settling of the folders will do.
std::string half_done_text(const CommitState& state) {
  auto listed = [](const std::vector<fs::path>& files) {
    std::string text;
    for (const fs::path& f : files) text += "\r\n    " + f.string();
    return text;
  };
  std::string text = "Kaydetme yarıda kaldı ve geri alınamadı.";
  if (!state.now_new.empty()) text += "\r\nYeni halleriyle:" + listed(state.now_new);
  if (!state.now_old.empty()) text += "\r\nÖnceki halleriyle:" + listed(state.now_old);
  if (!state.changed.empty())
    text += "\r\nBaşka bir programca değiştirilmiş (dokunulmadı):" + listed(state.changed);
  constexpr const char* when = "(set yeniden kaydedilirken ya da kapatılırken, set ya da işletme yeniden açılırken)";
  // Only another program's files stood in the way: the next settling puts
  // nothing back, it ends the change and leaves them as they are.
  if (!state.unwritable)
    return text + "\r\n\r\nProgram, kaydetmeyi bir sonraki fırsatta " + when +
           " sonlandıracak; başka bir programca değiştirilmiş dosyalar oldukları gibi kalacak.";
  return text + "\r\n\r\nProgram, dosyalar yazılabilir olunca " + when + " kaydetmeyi " +
         (state.forward ? "tamamlayacak." : "geri alacak.");
}

} // namespace

bool save_set(SetDocument& set, const SetFileSave* set_file, const FileGuard::OverwriteChanged& overwrite,
              Notice* failure, CommitState* left, bool* unconfirmed, const FileGuard::Start& start) {
  if (failure) *failure = {};
  if (left) *left = {};
  bool set_file_unsynced = false;
  if (unconfirmed) *unconfirmed = false;
  std::vector<SavedFile> files;
  std::vector<std::unique_ptr<FileGuard>> guards;
  auto refuse = [&](const Notice& why) {
    if (failure) *failure = why;
    return false;
  };
  for (std::size_t i = 0; i < set.members.size(); ++i) {
    SFD_MANUPLATION* o = set.formula(i);
    if (!o || !o->LFDEG()) continue;
    SavedFile f;
    f.object = o;
    f.written = o->changed_parts();
    f.name = set.members[i].DFPAN;
    f.path = o->data_file(f.name);
    if (f.path.empty()) return refuse(o->failure);
    Notice why;
    if (!prepare_formula_write(f.path, *o, o->has_solution(), false, &f.write, &why)) return refuse(why);
    // Every file the save writes is saved under its guard: its save lock is
    // held whenever its table is (below). One not read from its file is
    // checked against the file as it is now.
    if (f.staged()) {
      auto guard = std::make_unique<FileGuard>();
      std::string busy;
      if (!guard->attach(f.path, FileGuard::Use::Shared, &busy))
        return refuse({"Hata...", f.path.filename().string() + " dosyası kaydedilemedi! : " + busy, MsgIcon::Stop});
      if (o->read_identity()) guard->remember(*o->read_identity());
      f.guard = guard.get();
      guards.push_back(std::move(guard));
    }
    files.push_back(std::move(f));
  }
  const bool any_formula = std::any_of(files.begin(), files.end(), [](const SavedFile& f) { return f.staged(); });
  bool set_written = false;
  if (set_file && !any_formula) {
    // The set file alone is one file replaced whole.
    Notice why;
    if (!save_set_file(set, *set_file, overwrite, &why, unconfirmed, start)) return refuse(why);
    // Saved, though not known to be on disk: said as the warning below is.
    if (failure) *failure = why;
    set_file = nullptr;
    set_written = true;
  }
  std::optional<OpenOptions> reopen;
  if (set_file) {
    SavedFile f;
    f.path = set_file->path;
    f.guard = set_file->guard && set_file->guard->knows_file() ? set_file->guard : nullptr;
    f.fresh = !set_file->open;
    f.absent = set_file->absent;
    if (DbfTable* open = set_file->open) {
      reopen = OpenOptions{open->is_shared(), open->is_read_only(), true};
      open->close();
    }
    files.insert(files.begin(), std::move(f));
  }
  std::string reason;
  const SavedFile* at = nullptr;
  CommitState state;
  std::string warning;
  // The formula files are held open alone while they are replaced (a file
  // another program has open is not replaced under it), taken only once every
  // save lock is held and every check made and question asked, and let go
  // before the locks are: another program that finds such a table in use
  // finds its save lock held too, and waits for the save.
  const auto save_files = [&] {
    bool opened = true;
    // A table that cannot be opened (open in a window of another program, or
    // a save or read of its that did not end in time) fails the save before
    // anything is written.
    for (SavedFile& f : files)
      if (opened && f.object && f.staged() && !(opened = f.object->SFDATAFOPEN(f.name))) {
        at = &f;
        reason = why_unread(*f.object);
      }
    const bool saved = opened && replace_together(set, files, &reason, &at, &state, &warning, &set_file_unsynced);
    for (SavedFile& f : files)
      if (f.object) f.object->close_table();
    return saved;
  };
  std::vector<fs::path> refused;
  const FileGuard::SaveOutcome outcome =
      any_formula ? save_guarded(files, overwrite, save_files, &reason, &at, &refused, start) : FileGuard::SaveOutcome::Saved;
  if (reopen) set_file->open->open(set_file->path, *reopen);
  if (outcome != FileGuard::SaveOutcome::Saved) {
    if (refused.empty() && at) refused.push_back(at->path);
    // A failure of no one file (the data folder's, the record's) is the set's.
    if (at) save_outcome(refused, outcome, overwrite, reason, failure);
    else if (failure) *failure = error_notice("Set kaydedilemedi! : " + reason);
    if (failure && !failure->empty() && !set_written) {
      failure->text += "\r\n\r\n" + (state.pending ? half_done_text(state) : std::string(kNoneChanged));
      // A new set file's name taken meanwhile: it is the other program's now.
      if (!state.pending && at && !at->object && at->absent && name_taken(at->path))
        failure->text += std::string(" ") + kNameTakenMeanwhile;
    }
    if (left) *left = std::move(state);
    return false;
  }
  for (SavedFile& f : files) {
    if (!f.object) continue;
    formula_written(*f.object, f.write);
    f.object->solution_saved(f.write.solved, f.written);
    if (f.guard) f.object->set_read_identity(f.guard->remembered());
    f.object->clear_object_changed();
  }
  set.mark_written();
  // Saved, though its set file's disk did not say that it holds it.
  if (failure && !warning.empty()) *failure = warning_notice(warning);
  if (unconfirmed && set_file_unsynced) *unconfirmed = true;
  return true;
}

bool write_changed_formulas(SetDocument& set, const FileGuard::OverwriteChanged& overwrite, Notice* failure,
                            const FileGuard::Start& start) {
  return save_set(set, nullptr, overwrite, failure, nullptr, nullptr, start);
}

bool settle_data_folder(const fs::path& folder, std::string* error, std::vector<SettledSet>* settled,
                        std::vector<WaitingSave>* waiting, const fs::path& opened, const OverwriteCopy& overwrite_copy,
                        bool retried, FolderChange::Failure* failure) {
  bool ok = false;
  {
    FolderChange change;
    ok = change.begin({{folder, FolderChange::Use::Write, data_folder_settling(opened, overwrite_copy, retried)}}, error);
    if (failure) *failure = change.failure();
    const std::vector<SettledSet> done = change.take_settled();
    if (settled) settled->insert(settled->end(), done.begin(), done.end());
    if (waiting) waiting->insert(waiting->end(), change.waiting().begin(), change.waiting().end());
  }
  remove_stale_lock_files(folder);
  return ok;
}

void QENDEFAULTS() {
  const fs::path& prog = folder_set().PROGFOLDER;
  if (prog.empty()) return;
  std::error_code ec;
  if (fs::current_path(ec) != prog) fs::current_path(prog, ec);
}

} // namespace zeva::formula
