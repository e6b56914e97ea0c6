#include "mixes/single_mix.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/file_functions.h"
#include "common/folder_read.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/openers.h"
#include "shared_tables/table_servers.h"
#include "common/turkish_text.h"
#include "formula/data_file.h"
#include "formula/set_file.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/result_copy.h"
#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/message_service.h"
#include "platform/session.h"
#include "reports/pdf_report.h"
#include "mixes/formula_editors.h"
#include "mixes/set_file_state.h"

namespace zeva::mixes {

namespace {
// Said of a formula opened here while a window of another program has it open
// (after "<file> dosyası başka bir programda açık"): each program's save asks
// before it writes over the other's.
constexpr const char* kOpenHereToo =
    "; burada da açıldı. Dosyayı iki programda birden değiştirirseniz, sonra kaydeden program öncekinin "
    "değişikliklerinin üzerine yazmadan önce sorar.";
} // namespace

using formula::sb;

// ---- menu state ----------------------------------------------------------------------

std::vector<std::pair<int, bool>> MenuState::items() const {
  return {{sb_id::kClose, open},       {sb_id::kSave, open},        {sb_id::kSaveAs, open},
          {sb_id::kIngredients, open}, {sb_id::kNutrients, open},   {sb_id::kMatrixEdit, lists},
          {sb_id::kSplit, lists},      {sb_id::kSolve, solve},      {sb_id::kActiveMatrix, solve}};
}

bool MenuState::enabled(int id) const {
  for (const auto& [item, on] : items())
    if (item == id) return on;
  return true;  // the other items are never disabled here
}

bool is_data_file_path(const std::string& path) { return formula::is_data_file_name(path); }

SingleMix& single_mix() { return session().part<SingleMix>(); }

void SingleMix::status(const std::string& text) { hooks.status(text); }

void SingleMix::caption(const std::string& text) { hooks.caption(text); }

void SingleMix::tell(const Notice& notice) const { pass_on(hooks.tell, notice); }

void SingleMix::close_server() {
  if (SBSERVER) SBSERVER->close();
  SBSERVER.reset();
}

void SingleMix::POSTINIT_SB() {
  LRESETOCB = true;
  MI_ENADISABLE();
}

// ---- open ------------------------------------------------------------------------------

bool SingleMix::DATAFOPEN_SB(const fs::path& file) {
  close_server();
  // What is opened now is what the next save checks against.
  if (SBGUARD.attached() && SBGUARD.file() == file) {
    SBGUARD.remember();
  } else {
    std::string why;
    int err = 0;
    if (!SBGUARD.attach(file, FileGuard::Use::Shared, &why, &err)) {
      // Where nothing can be written (a read-only disk, a folder this user
      // cannot write), the formula is opened to be looked at: its guard
      // knows it as read, and its saves are refused (settled_first).
      if (!only_to_look_at(file, err)) {
        tell(error_notice(GETFILENAME2(file) + " veri dosyası açılamadı! : " + why));
        return false;
      }
      SBGUARD.know(file, identity_of(file));
    }
  }
  // Another program's save or read that holds the table is waited for
  // (within the command's allowance of save waits) and, when it still does,
  // named, as a window of another program that has the file open is.
  auto server = std::make_unique<DBSERVERR>();
  HeldElsewhere held = HeldElsewhere::No;
  const bool opened = formula::open_data_table(*server, find_existing_path(file),
                                               OpenOptions{.shared = true, .exact_count = true}, &held);
  if (!opened || server->status()) {
    const bool in_use = held != HeldElsewhere::No || (server->status() && server->status()->code == TableError::Locked);
    const std::string error = in_use             ? formula::why_not_opened(*server, file, held)
                              : server->status() ? server->status()->description
                                                 : std::string();
    SBGUARD.release();
    tell(error_notice(GETFILENAME2(file) + " veri dosyası açılamadı! : " + error));
    return false;
  }
  SBSERVER = std::move(server);
  return true;
}

bool SingleMix::ESKIDDONUSTUR(const fs::path& file) {
  // The converter writes the new layout beside the old file and renames it over
  // the file only when complete, so a failure leaves the old file as it was.
  close_server();
  formula::Formula converted;
  Notice failure;
  const auto confirm = [this](const std::string& q) { return asked_yes(hooks.ask, {"Uyarı...", q, MsgIcon::Question}); };
  if (!formula::convert_data_file(file, owner, &converted, &failure, confirm)) {
    tell(failure);
    SBGUARD.release();
    MI_ENADISABLE();
    return false;
  }
  status(kSavedStatus);
  MI_ENADISABLE();
  return true;
}

void SingleMix::KAYITLICOZUM() { formula::mark_saved_solutions(sb()); }

bool SingleMix::DOOPENFILE_SB(const std::string& path, char mode) {
  if (path.empty()) return false;
  // The waits of the open for other programs' saves (the file closed first
  // saved, the file opened twice around a conversion) share one allowance.
  const SaveWaits waits;
  const std::string name = GETFILENAME(path);
  if (!is_data_file_path(path)) {
    tell(error_notice(name + " dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."));
    return false;
  }
  const fs::path file(path);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    if (is_open()) hooks.select_code(SBDATAFILE);
    else hooks.refill_combo();
    // A folder, FIFO, device, socket or a link that leads nowhere is named.
    const std::optional<Notice> what = not_a_file_notice(file);
    tell(what ? *what : error_notice(name + " dosyası bulunamıyor..."));
    return false;
  }
  if (is_open()) {
    if (SBDATAFILE.string() == path) {
      hooks.select_code(SBDATAFILE);
      return false;
    }
    LRESETOCB = false;
    if (!FILECLOSE_SB()) {
      // The open file stays, changes and all; the list shows it again.
      LRESETOCB = true;
      hooks.select_code(SBDATAFILE);
      return false;
    }
  }
  // The file is read with the farm's reference tables that give it its
  // matrix, units and prices, under their folders' read locks, so that no
  // other program changes them during the read; what another program's save
  // left half-done there is settled first, and told (only then is a folder's
  // write lock taken: a look needs none).
  FolderRead reading;
  {
    std::string why;
    FolderChange::Failure failure = FolderChange::Failure::None;
    if (!begin_open_read(reading, &why, hooks.tell, true, &failure)) {
      tell(error_notice(GETFILENAME2(file) + " veri dosyası açılamadı! : " + unsettled_text(why, failure)));
      return false;
    }
  }
  if (is_write_protected(file)) FACLEARRO(file);
  if (!DATAFOPEN_SB(file)) return false;
  if (SBSERVER->field_count() != formula::kDataFileFields) {
    if (!ESKIDDONUSTUR(file)) return false;
    if (!DATAFOPEN_SB(file)) return false;
  }
  // A new formula is written whole with its rows before it is opened
  // (YENIDOSYAGIR): an empty data file has nothing to read.
  if (SBSERVER->reccount() != 0) {
    formula::APRODIZOLUSTUR reader(owner, *SBSERVER, sb(), formula::reader());
    if (reader.RESULT != 1) {
      tell(reader.failure);
      LRESETOCB = true;
      CLOSEDATA();
      return false;
    }
    KAYITLICOZUM();
  }
  // The file as read (or as written for a new one).
  FolderRead::note(file, SBGUARD.remembered());
  // Open in another program's window too: said now, not first at a save.
  if (held_elsewhere(file) == HeldElsewhere::Open)
    tell(warning_notice(GETFILENAME2(file) + " dosyası başka bir programda açık" + kOpenHereToo));
  // Every box of the open (a question, a name matched, the note above) let
  // the folders go meanwhile: what was read must still be what they hold.
  if (!reading.still_as_read()) {
    tell(error_notice(GETFILENAME2(file) + " veri dosyası açılamadı! : formül okunurken başka bir program "
                                           "dosyalarını değiştirdi; formülü yeniden açınız."));
    LRESETOCB = true;
    CLOSEDATA();
    return false;
  }
  reading.end();
  caption("ZEVA_Tuvo 1.2 - [" + folder_set().FARMCODE + " İşletme]> " + GETFILENAME2(file));
  SBDATAFILE = file;
  MI_ENADISABLE();
  if (mode != 'H') hooks.select_code(file);
  hooks.open_ingredients();
  return true;
}

// ---- close -----------------------------------------------------------------------------

bool SingleMix::settle_changes() {
  if (!sb().any_changed()) return true;
  const std::string text = GETFILENAME2(SBDATAFILE) + " Dosyasındaki veriler değişti!\n\nKaydetmek istiyor musunuz?";
  const MsgAnswer a =
      hooks.ask({"Uyarı...", text, MsgIcon::Question}, MsgButtons::YesNoCancel);
  // A save not known to be on disk keeps the formula open and marked changed:
  // once closed, a Kaydet of it unchanged would write nothing.
  if (a == MsgAnswer::Yes) return KAYDET() && !sb().any_changed();
  return a == MsgAnswer::No;
}

bool SingleMix::FILECLOSE_SB() {
  hooks.close_children();
  if (is_open() && !settle_changes()) return false;
  CLOSEDATA();
  return true;
}

void SingleMix::CLOSEDATA() {
  if (SBSERVER) {
    close_server();
    SBDATAFILE.clear();
  }
  SBGUARD.release();
  SBDATAFILE.clear();
  MI_ENADISABLE();
  if (LRESETOCB) {
    hooks.reset_combo();
  } else {
    LRESETOCB = true;
  }
}

MenuState SingleMix::MI_ENADISABLE() {
  MenuState st;
  auto& f = sb();
  if (is_open()) {
    st.open = true;
    f.LFRENABLED = false;
    st.lists = f.ingredients.size() >= 2 && f.constraints.size() >= 2;
    if (f.ACFMATRIX.size() >= 2 && f.ACFMATRIX[0].size() >= 2) {
      f.LFRENABLED = true;
      st.solve = true;
    }
  } else {
    caption(kNoFileCaption);
    formula::SB_MI_DISABLE(formula::sb());
    f.SFKOD.clear();
    f.AFDEFPARMS.clear();
    f.NFKCMALIYETI = 0;
    // Results of the closed formula must never be copied into the next one.
    optimizer::drop_waiting_results(optimizer::state());
  }
  hooks.menu_state(st);
  return st;
}

// ---- save ------------------------------------------------------------------------------

bool SingleMix::settled_first() {
  // Another program's save that a kill left half-way is put in place before
  // the file is checked: the save then asks before it writes over it.
  std::string why;
  FolderChange::Failure failure = FolderChange::Failure::None;
  if (settle_data_folder_first(hooks.tell, &why, SettledBy::Save, &failure)) return true;
  tell(error_notice(GETFILENAME2(SBDATAFILE) + " kaydedilemedi: " + unsettled_text(why, failure)));
  return false;
}

bool SingleMix::KAYDET() {
  if (!SBSERVER) return false;
  // The save and the table opened again after it wait for other programs'
  // saves within one allowance.
  const SaveWaits waits;
  if (!settled_first()) return false;
  // A formula opened to be looked at takes its lock now that it can be
  // written; either way the save checks the file against the one read.
  if (!SBGUARD.attached() && SBGUARD.knows_file()) {
    const fs::path file = SBGUARD.file();
    const FileIdentity read = SBGUARD.remembered();
    if (std::string ignored; SBGUARD.attach(file, FileGuard::Use::Shared, &ignored)) SBGUARD.remember(read);
    else SBGUARD.know(file, read);
  }
  // WOCHANGES_SB: the open editors write their edits back first.
  const WorkOutcome saved = formula_editors().run(Occasion::Save, nullptr, [this] {
    const DataFolderSave begun(hooks.tell);
    formula::PDBFUPDATE writer(*SBSERVER, sb(), &SBGUARD, hooks.overwrite_changed, begun.start());
    tell(writer.failure);
    return writer.ok ? WorkOutcome::Changed : WorkOutcome::Refused;  // the flags stay set
  });
  if (saved != WorkOutcome::Changed) return false;
  status(kSavedStatus);
  return true;
}

fs::path canonical_of(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

bool in_data_folder(const fs::path& file) {
  return canonical_of(file.parent_path()) == canonical_of(folder_set().DATAFOLDER);
}

bool SingleMix::FKAYDET(const std::string& chosen_path) {
  if (!SBSERVER || !is_open()) return false;
  const fs::path old_file = SBDATAFILE;
  const std::string cleaned = SCHARFROMBASE(chosen_path);
  fs::path target = fs::path(SFILEBASE(cleaned) + ".QXD");
  // No name, or one that is only an extension (".QXD", ".TXT"), names no data file.
  if (!is_data_file_path(target.string())) {
    status("Geçerli dosya adı girilmedi...");
    return false;
  }
  if (!target.has_parent_path()) target = folder_set().DATAFOLDER / target;  // a bare name
  // Data files live in the farm's data folder only.
  if (!in_data_folder(target) || !is_single_name(target.filename().string())) {
    tell(path_name_refusal(chosen_path));
    return false;
  }
  if (canonical_of(target) == canonical_of(old_file)) {
    status("Açık dosyayı kendi üzerine kaydetme teşbbüsü...");
    return false;
  }
  const SaveWaits waits;
  if (!settled_first()) return false;
  // The file is saved over as it was when the user agreed to it (or as
  // missing): another program's save of it since is asked about, as every
  // save asks, and one under way is waited for.
  const FileIdentity agreed = identity_of(target);
  if (agreed.exists) {
    const std::string text = GETFILENAME2(target) + " Dosyası mevcut!\n\nÜzerine yazılsın mı?";
    if (!asked_yes(hooks.ask, {"Uyarı...", text, MsgIcon::Stop})) return false;
  }
  FileGuard target_guard;
  if (std::string ignored; target_guard.attach(target, FileGuard::Use::Shared, &ignored)) target_guard.remember(agreed);
  else target_guard.know(target, agreed);
  // The formula with the editors' edits goes into the new file only: the open
  // file stays as it is on disk. The new file is written beside the target and
  // renamed over it, so an existing file of that name is replaced only by a
  // complete one.
  Notice failure;
  bool declined = false;
  const FileGuard::OverwriteChanged overwrite = [&](const std::vector<fs::path>& files) {
    declined = !(hooks.overwrite_changed && hooks.overwrite_changed(files));
    return !declined;
  };
  const WorkOutcome written = formula_editors().run(Occasion::Save, nullptr, [&] {
    const DataFolderSave begun(hooks.tell);
    return formula::save_formula_as(target, sb(), formula::has_solution_to_save(sb()), &failure, &target_guard,
                                    hooks.overwrite_changed ? overwrite : FileGuard::OverwriteChanged{}, begun.start())
               ? WorkOutcome::Changed
               : WorkOutcome::Refused;
  });
  target_guard.release();
  if (declined) return false;
  if (written != WorkOutcome::Changed) {
    tell(failure.empty() ? error_notice("Farklı kaydedilen dosyaya veriler aktarılamadı...\r\n\r\nSonra tekrar deneyiniz.")
                         : failure);
    return false;
  }
  // Saved with a warning too: its disk did not confirm the write.
  tell(failure);
  status("Dosya başarıyla farklı kaydedildi...");
  if (DATAFOPEN_SB(target)) {
    SBDATAFILE = target;
    caption("ZEVA_Tuvo 1.2 - [" + folder_set().FARMCODE + " İşletme]> " + GETFILENAME2(target));
    MI_ENADISABLE();
    hooks.select_code(target);
    return true;
  }
  if (!DATAFOPEN_SB(old_file)) {
    SBDATAFILE.clear();
    MI_ENADISABLE();
  }
  return false;
}

// ---- new file --------------------------------------------------------------------------

namespace {

// The constraint rows of a new file in place of the formula's: the weight row
// (fixed at 1) first, each with its code, name and unit and a blank matrix row.
void new_file_constraint_rows(formula::Formula& f, const formula::Texts& names, const formula::Texts& units,
                              const std::vector<int>& codes) {
  formula::KeepChangedFlags building(f);
  f.clear_constraints();
  for (std::size_t i = 0; i < names.size(); ++i) {
    formula::Row row = formula::blank_constraint_row();
    formula::set_row_code(row, codes[i]);
    std::string name = names[i];
    name.resize(std::max(name.size(), formula::kBmNameWidth), ' ');
    row[formula::BMNAME] = name;
    std::string unit = units[i];
    unit.resize(std::max<std::size_t>(unit.size(), 11), ' ');
    row[formula::BMUNIT] = unit;
    if (i == 0) row[formula::BMFIX] = "  1.0000   ";
    f.add_constraint(row);
  }
}

} // namespace

bool SingleMix::GETBMFROMHTBS(formula::Formula& f, const AnimalTypeFlags& type, Notice* failure) {
  std::vector<FlaggedNutrient> flagged;
  if (!flagged_nutrients(type, &flagged, failure)) return false;
  formula::Texts names{formula::kWeightRow, formula::kDryMatterRow};
  formula::Texts units{"Kg/Kg", "%"};
  std::vector<int> codes{1, 2};
  for (const FlaggedNutrient& n : flagged) {
    if (n.ABRRE.empty() || std::find(names.begin(), names.end(), n.ABRRE) != names.end()) continue;
    names.push_back(n.ABRRE);
    codes.push_back(std::max(0, n.KOD));
  }
  if (!BMDATAFOPEN(failure)) return false;
  DBSERVERR& d = *servers().BMSERVER;
  units.resize(names.size());
  for (d.go_top(); !d.eof(); d.skip()) {
    const std::string abbr = trim(d.get_text("ABRRE"));
    auto it = std::find(names.begin(), names.end(), abbr);
    if (it != names.end()) units[static_cast<std::size_t>(it - names.begin())] = trim(d.get_text("UNIT"));
  }
  d.close();
  servers().BMSERVER.reset();
  new_file_constraint_rows(f, names, units, codes);
  f.mark_changed(formula::Formula::kConstraints);
  return true;
}

bool SingleMix::new_file_written(const fs::path& path, const std::string& name, const NewFileAnswers& a,
                                 FileIdentity* agreed, Notice* failure, bool* types_changed) {
  // One change of the farm's folder (its feed-code table, and the nutrient and
  // flag tables the rows are read from) and of the data folder, from the first
  // check to the last write.
  const fs::path codes = feed_code_folder();
  std::vector<FolderChange::Folder> folders{{codes}, {folder_set().DATAFOLDER, FolderChange::Use::Write,
                                                       formula::data_folder_settling()}};
  if (folder_set().FARMFOLDER != codes) folders.push_back({folder_set().FARMFOLDER, FolderChange::Use::Read});
  for (;;) {
    FolderChange change(hooks.tell);
    if (std::string why; !change.begin(folders, &why)) {
      *failure = error_notice(name + " dosyası oluşturulamadı: " + why);
      return false;
    }
    // A file made or changed by another program since the question is asked
    // about again, once the folders are let go.
    if (const FileIdentity now = identity_of(path); now.exists && !(now == *agreed)) {
      change.end();
      *agreed = now;
      if (!asked_yes(hooks.ask, {"Uyarı...", name + " dosyası mevcut!\n\nÜzerine yazılsın mı?", MsgIcon::Question}))
        return false;
      continue;
    }
    // The type as the dialog showed it is looked up again under these locks:
    // another program may have renumbered the types while the dialog waited.
    formula::Formula f;
    if (a.IHAYTURU.number > 0) {
      const std::optional<AnimalTypeFlags> type = resolve_animal_type(
          a.IHAYTURU, name + " dosyası oluşturulmadı, hiçbir şey kaydedilmedi.", failure, types_changed);
      if (!type || !GETBMFROMHTBS(f, *type, failure)) return false;
    }
    f.AFDEFPARMS = formula::default_parameters();
    f.mark_changed(formula::Formula::kAllParts);
    // A code taken refuses before anything is written. (One registered
    // already for this very file, by an earlier try, is this registration.)
    const auto same = [&](const std::string& registered) { return TRUPPERXQ(registered) == TRUPPERXQ(name); };
    bool registered = false;
    if (!feed_code_free(trim(a.CFKOD), same, &registered, failure)) return false;
    // The file first, then its code: a kill between the two leaves a file
    // without a code (which the next try asks about as any file of that
    // name), never a code without its file. A code that cannot be registered
    // takes the file back: what stood at its name stands there again.
    std::string before;
    const bool stood = identity_of(path).exists;
    if (stood && !read_regular_file(path, &before)) {
      *failure = error_notice(name + " dosyası oluşturulamadı: " + name + " okunamadı (" + os_error_text(errno) + ")");
      return false;
    }
    if (!formula::save_formula_as(path, f, false, failure)) return false;
    if (registered || register_feed_code(trim(a.CFKOD), trim(a.CFNAME), name, same, nullptr, failure)) return true;
    if (stood) write_file_atomically(path, before);
    else unlink_file(path);
    return false;
  }
}

bool SingleMix::YENIDOSYAGIR(const NewFileAnswers& a, bool* types_changed) {
  bool changed = false;
  if (!types_changed) types_changed = &changed;
  *types_changed = false;
  hooks.close_children();
  std::string name = a.CDOSYA;
  if (name.empty()) return false;
  if (name.size() > 4 && is_data_file_path(name)) name.resize(name.size() - 4);
  name = TRUPPERXQ(CHRCONT(trim(name)) + ".QXD");
  // CHRCONT has turned every separator into "_": the name is one name.
  if (!is_single_name(name)) {
    tell(path_name_refusal(a.CDOSYA));
    return false;
  }
  const SaveWaits waits;
  const fs::path path = folder_set().DATAFOLDER / name;
  // The questions come before the change; the file is replaced as it was
  // when the user agreed to it.
  FileIdentity agreed = identity_of(path);
  if (agreed.exists && !asked_yes(hooks.ask, {"Uyarı...", name + " dosyası mevcut!\n\nÜzerine yazılsın mı?", MsgIcon::Question}))
    return false;
  // The open formula's changes are offered for saving before anything is
  // written; a save that fails ends the command with nothing written.
  if (is_open()) {
    const bool changed = sb().any_changed();
    if (!settle_changes()) return false;
    // Saved into the very file to be replaced: that save is no change of
    // another program's to ask about.
    if (changed && !sb().any_changed() && canonical_of(SBDATAFILE) == canonical_of(path)) agreed = identity_of(path);
  }
  Notice failure;
  const bool written = new_file_written(path, name, a, &agreed, &failure, types_changed);
  // Told once the folders are let go: a refusal, or a warning of a file
  // written but not known to be on disk.
  tell(failure);
  if (!written) return false;
  // The question has been answered: the open file closes without asking again.
  if (is_open()) {
    LRESETOCB = false;
    CLOSEDATA();
  }
  return DOOPENFILE_SB(path.string(), 'E');
}

} // namespace zeva::mixes
