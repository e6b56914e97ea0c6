#include "mixes/multi_mix.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <system_error>

#include "common/file_functions.h"
#include "common/folder_read.h"
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/production_amount.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/result_copy.h"
#include "optimizer/roptimizer.h"
#include "optimizer/set_table.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/session.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_servers.h"
#include "mixes/single_mix.h"

namespace zeva::mixes {

namespace fm = zeva::formula;
namespace op = zeva::optimizer;
using fm::mbset;
using fm::sb;

MultiMix& multi_mix() { return session().part<MultiMix>(); }

bool is_set_file_path(const std::string& path) { return has_extension(path, {".QEN"}); }

namespace {

constexpr const char* kFormulasChanged = "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?";
// What Close adds to the refusal of a set file that cannot be written now.
constexpr const char* kCloseWithoutSetFile = "\n\nSet, set dosyasındaki değişiklikler kaydedilmeden kapatılsın mı?";
constexpr const char* kCloseWithoutBoth =
    "\n\nSet, set dosyasındaki ve formüllerdeki değişiklikler kaydedilmeden kapatılsın mı?";
constexpr const char* kCloseWithoutFormulas = "\n\nSet, formüllerdeki değişiklikler kaydedilmeden kapatılsın mı?";
constexpr const char* kTooFewRead = "Yeter sayıda formül okunmadı...";

// Why the rows cannot make a set: a formula twice, an amount that is no
// positive number, or a total the set cannot show; "" when they can.
std::string refusal_of(const std::vector<fm::SetRow>& rows) {
  double tons = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j)
      if (fm::trim(rows[j].KNAME) == fm::trim(rows[i].KNAME))
        return fm::trim(rows[i].KNAME) + " formülü sete iki kez eklenemez...";
    if (!fm::is_production_amount(rows[i].PAMOUNT))
      return fm::trim(rows[i].KNAME) + " formülünün üretim miktarı sıfırdan büyük bir sayı olmalıdır...";
    if (std::string too_large = fm::amount_too_large(rows[i].KNAME, rows[i].PAMOUNT, tons); !too_large.empty())
      return too_large;
    tons += text_to_number(rows[i].PAMOUNT);
  }
  return {};
}

std::string price_or_none(const std::string& price) { return price.empty() ? "boş" : price; }

std::string stock_word(bool in_stock) { return in_stock ? "stokta" : "stokta yok"; }

// The box that tells which formulas took the set's price or stock flag of an
// ingredient in place of their own, and the values; empty for none.
Notice taken_prices_notice(const std::vector<fm::TakenPrice>& taken) {
  if (taken.empty()) return {};
  std::vector<std::string> lines;
  for (const fm::TakenPrice& t : taken) {
    std::string line = t.formula + " - " + t.ingredient + ": ";
    if (t.price_changed()) line += "fiyat " + price_or_none(t.had_price) + " → " + price_or_none(t.price);
    if (t.price_changed() && t.had_valid != t.valid) line += ", ";
    if (t.had_valid != t.valid) line += stock_word(t.had_valid) + " → " + stock_word(t.valid);
    lines.push_back(std::move(line));
  }
  Notice n = warning_notice(
      "Sette her yem maddesinin tek bir fiyatı ve stok durumu vardır (set açılırken o yem maddesini içeren ilk "
      "formülden alınır). Aşağıdaki formüller kendi değerleri yerine setinkini alır; set kaydedilirse bunlar formül "
      "dosyalarına da yazılır:\r\n");
  // A long list (a set of many formulas) is shown whole in the box's details.
  constexpr std::size_t kShown = 12;
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) n.text += "\r\n" + lines[i];
  if (lines.size() > kShown) {
    n.text += "\r\n... ve " + std::to_string(lines.size() - kShown) + " satır daha (hepsi: Ayrıntıları Göster...)";
    for (const std::string& line : lines) n.details += (n.details.empty() ? "" : "\n") + line;
  }
  return n;
}

// A set file's path with its folder's real path: a folder the user reached
// through a link (~/Setler -> a disk's folder) is the folder the set's files
// are written and settled in, which refuses a link as the folder itself. As
// given when its folder cannot be found.
fs::path real_path_of(const fs::path& file) {
  if (!file.has_parent_path()) return file;
  std::error_code ec;
  const fs::path folder = fs::canonical(file.parent_path(), ec);
  return ec ? file : folder / file.filename();
}

// The refusal of a set file's name under which stands something a set cannot
// be saved over (a folder, a FIFO, a device, a socket, a link that leads
// nowhere), saying what it is; nothing for a regular file or nothing at all.
std::optional<Notice> no_file_refusal(const fs::path& file) {
  std::string what = broken_link_text(file);
  struct stat st {};
  if (what.empty() && ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) what = not_a_file_text(st.st_mode);
  if (what.empty()) return std::nullopt;
  return Notice{"Uyarı...",
                GETFILENAME2(file) + " bir dosya değil: " + what + ". Seti başka bir adla kaydediniz.",
                MsgIcon::Exclamation};
}

std::string farm_caption(const std::string& name) {
  const std::string farm = folder_set().FARMCODE.empty() ? std::string(kBaseFarm) : folder_set().FARMCODE;
  return "ZEVA_Tuvo 1.2 - [" + farm + " İşletme]> " + GETFILENAME(name);
}

} // namespace

// ---- hooks -------------------------------------------------------------------------------

void MultiMix::tell(const Notice& notice) const { pass_on(hooks.tell, notice); }

void MultiMix::tell_info(const std::string& text) const { tell(info_notice("Uyarı...", text)); }

bool MultiMix::asked(const std::string& question, MsgIcon icon) const {
  return asked_yes(hooks.ask, {"Uyarı...", question, icon});
}

MsgAnswer MultiMix::asked_to_save(const std::string& question) const {
  if (!hooks.ask) return MsgAnswer::No;
  return hooks.ask({"Uyarı...", question, MsgIcon::Question}, MsgButtons::YesNoCancel);
}

void MultiMix::caption(const std::string& text) { hooks.caption(text); }

void MultiMix::status(const std::string& text) { hooks.status(text); }

void MultiMix::enable(int id, bool on) { hooks.enable(id, on); }

// ---- set state and set file -----------------------------------------------------------------

bool MultiMix::DATAFOPEN_MB(const fs::path& file, const Notice* said_first) { return file_.open(file, said_first); }

void MultiMix::READSETDATA() { file_.read_rows(mbset()); }

std::optional<fs::path> MultiMix::set_file_named(const std::string& typed) {
  std::string name = fm::trim(typed);
  if (name.size() > 4 && is_set_file_path(name)) name.resize(name.size() - 4);
  name = CHRCONT(name);
  if (name.empty()) return std::nullopt;
  name += ".QEN";
  if (!is_single_name(name)) {
    tell(path_name_refusal(typed));
    return std::nullopt;
  }
  const fs::path path = real_path_of(folder_set().DATAFOLDER / name);
  if (const std::optional<Notice> refused = no_file_refusal(path)) {
    tell(*refused);
    return std::nullopt;
  }
  std::error_code ec;
  if (fs::exists(path, ec) && !asked(name + " Dosyası mevcut!\n\nÜzerine yazılsın mı?", MsgIcon::Stop))
    return std::nullopt;
  return path;
}

std::optional<fs::path> MultiMix::NEWSETDOLUSTUR() {
  const std::optional<std::string> name = prompts.new_set_name(owner);
  if (!name || fm::trim(*name).empty()) return std::nullopt;
  return set_file_named(*name);
}

MultiMix::ReferenceRead MultiMix::reference_tables_now() {
  const fs::path farm = folder_set().FARMFOLDER;
  return {identity_of(find_existing_path(farm / kMatrixTable)), identity_of(find_existing_path(farm / kNutrientTable))};
}

bool MultiMix::MB_IMPLIMENTATION(const std::string& name, bool keep, const Notice* loaded, bool* told) {
  return load_set(name, mbset().rows(), keep, loaded, told);
}

bool MultiMix::load_set(const std::string& name, const std::vector<fm::SetRow>& rows, bool keep,
                        const Notice* loaded, bool* told) {
  fm::SetDocument& set = mbset();
  const SetFileState::SetRead what = keep                 ? SetFileState::SetRead::Reload
                                     : name == kUnnamedSet ? SetFileState::SetRead::New
                                                           : SetFileState::SetRead::Open;
  // Nothing loaded: a set that was being opened is not opened.
  const auto not_loaded = [&] {
    if (!keep) {
      file_.close();
      caption(kMbNoSetCaption);
    }
    return false;
  };
  // The formulas are read with the farm's reference tables that give them
  // their matrix, units and prices, as their folders hold them between two
  // changes (part of the open's read when a set file is opened).
  FolderRead reading;
  if (std::string why; !begin_open_read(reading, &why, hooks.tell)) {
    tell(what == SetFileState::SetRead::Open ? error_notice(GETFILENAME(name) + " seti açılamadı: " + why)
                                             : error_notice("Formüller okunamadı: " + why));
    return not_loaded();
  }
  // Objects of the loaded set that a reload keeps: same code, same data file
  // (a formula that could not be read stays unread, without a second question).
  std::map<std::string, std::shared_ptr<fm::SFD_MANUPLATION>> kept;
  std::map<std::string, std::string> old_files;
  if (keep && loaded_)
    for (const fm::SetMember& m : set.members) {
      old_files[m.KNAME] = m.DFPAN;
      if (m.object && (!m.object->placeholder() || m.unreadable)) kept[m.KNAME] = m.object;
    }
  auto reuse = [&](const fm::SetRow& row) -> std::shared_ptr<fm::SFD_MANUPLATION> {
    auto it = kept.find(row.KNAME);
    if (it == kept.end() || old_files[row.KNAME] != row.DFPAN) return nullptr;
    return it->second;
  };
  // Taking their matrix, units and prices from the farm's reference tables
  // (QENrmdo=1), the formulas of a set are of one version of them: one that
  // joins the set is not read from another version than the set's formulas.
  const ReferenceRead reference_now = reference_tables_now();
  if (keep && loaded_ && fm::reader().MATSOURCEFLAG && reference_read_ != reference_now &&
      std::any_of(rows.begin(), rows.end(), [&](const fm::SetRow& row) { return !reuse(row); })) {
    tell(error_notice("Setin formülleri açıldıktan sonra referans matris ya da besin maddesi tanımları başka bir "
                      "programca değiştirildi; yeni formüller bu tabloların, setin formüllerinin okunduğundan başka "
                      "bir haliyle okunacaktı. Seti kaydedip kapatınız, yeniden açınız ve formülleri sonra "
                      "ekleyiniz."));
    return not_loaded();
  }
  // The formulas that cannot be read are told in one box: asked about when
  // the set can do without them, else said to leave too few.
  bool told_unreadable = false;
  auto skip = [&](const std::vector<fm::UnreadableFormula>& unreadable, std::size_t read) {
    told_unreadable = true;
    if (read >= 2) return asked(fm::unreadable_question(unreadable));
    tell_info(std::string(kTooFewRead) + "\r\n\r\n" + fm::unreadable_lines(unreadable));
    return false;
  };
  Notice busy;
  auto members = fm::READFASOBJARR(
      rows, owner, skip, reuse, [this](const std::string& q) { return asked(q, MsgIcon::Question); }, &busy);
  // Read from its file, or kept from the set loaded now (rebuilt from edits or
  // from the set's solution, which have no file read behind them).
  auto was_kept = [&](const std::shared_ptr<fm::SFD_MANUPLATION>& o) {
    return std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.second == o; });
  };
  const auto usable = members ? std::count_if(members->begin(), members->end(), [&](const fm::SetMember& m) {
    return m.object && !m.object->placeholder() && (m.object->RESULT == 1 || was_kept(m.object));
  }) : 0;
  if (!busy.empty() || !members || usable < 2) {
    // A formula another program is saving now is busy, not unreadable: a set
    // file is refused as one whose formulas are at work.
    if (!busy.empty()) tell(keep || name == kUnnamedSet ? busy : formulas_at_work_notice(name));
    else if (!told_unreadable) tell_info(kTooFewRead);
    return not_loaded();
  }

  // A new all-ingredient window comes with the new set; the old one writes back
  // first, so that the set-wide limits it holds can be carried over.
  hooks.drop_window(kAllIngredientWindow);
  // What the set becomes is made beside the set loaded now, and takes its
  // place only once every box of the read is over and what was read is
  // still what the folders hold.
  fm::SetDocument next = set;
  std::map<std::string, fm::SetWideRow> limits;
  if (keep)
    for (const fm::SetWideRow& r : set.set_rows) limits[fm::trim(r.cells[fm::YMKOD])] = r;

  // A formula that joins the set takes the set's price and valid flag of every
  // ingredient the set has already: the set has one of each per ingredient.
  std::vector<fm::TakenPrice> taken;
  auto note = [&taken](std::vector<fm::TakenPrice> more) { taken.insert(taken.end(), more.begin(), more.end()); };
  if (keep)
    for (const fm::SetMember& m : *members)
      if (m.object && !m.object->placeholder() && !was_kept(m.object)) note(fm::join_set_prices(next, *m.object));
  next.members = std::move(*members);
  next.merged = fm::AUGMENTATION(next);
  next.forget_set_solve();
  fm::clear_set_table(next);
  fm::build_set_table(next, fm::set_cost_units(next.merged));
  for (fm::SetWideRow& r : next.set_rows) {
    auto it = limits.find(fm::trim(r.cells[fm::YMKOD]));
    if (it == limits.end()) continue;
    for (std::size_t c : {fm::YMFIX, fm::YMLLIMIT, fm::YMULIMIT}) r.cells[c] = it->second.cells[c];
    r.valid = it->second.valid;
  }
  // One price and one valid flag per ingredient: the set-wide row's, which
  // every formula takes (formulas that disagreed are marked to be written).
  note(fm::share_set_prices(next));
  // The user is told what the set took in place of the formulas' own values,
  // before anything is solved or saved.
  if (loaded) tell(*loaded);
  if (told) *told = loaded != nullptr;
  tell(taken_prices_notice(taken));
  // Every box of the read (a question about a formula, a name matched, the
  // boxes above) let its folders go meanwhile: what was read must still be
  // what they hold.
  if (const std::optional<Notice> changed = file_.changed_while_read(reading, what)) {
    tell(*changed);
    // The set loaded already stays as it was, in its window again.
    if (keep) hooks.open_window(kAllIngredientWindow);
    return not_loaded();
  }
  reading.end();
  set = std::move(next);
  caption(farm_caption(name));
  op::OptimizerState& G = op::state();
  G.LMBYMAKTAR = G.LMBBMAKTAR = false;
  loaded_ = true;
  if (!keep) reference_read_ = reference_now;
  link_formula(0);
  NFCBITEM = 0;
  SFPENMENUS(false);
  MB_MI_ENABLE();
  hooks.open_window(kAllIngredientWindow);
  return true;
}

void MultiMix::MB_MI_ENABLE() {
  for (int id : {mb_id::kClose, mb_id::kSaveAs, mb_id::kSave}) enable(id, true);
  enable(mb_id::kReport, mbset().NMBCOZSAY() != 0);
  for (int id : {mb_id::kSavedReport, mb_id::kAllIngredients, mb_id::kAddRemove, mb_id::kAmounts}) enable(id, true);
}

void MultiMix::MB_MI_DISABLE() {
  for (int id : {mb_id::kClose, mb_id::kSave, mb_id::kSaveAs, mb_id::kAllIngredients, mb_id::kAddRemove,
                 mb_id::kAmounts, mb_id::kSavedReport, mb_id::kReport})
    enable(id, false);
  SFPENMENUS(false);
  caption(kMbNoSetCaption);
  saved_or_closed();
  NFCBITEM = 0;
  mbset() = fm::SetDocument{};
  // Results of the closed set must never be copied into the next one.
  op::OptimizerState& G = op::state();
  G.LMBYMAKTAR = G.LMBBMAKTAR = false;
  file_.close();
  loaded_ = false;
  fm::SB_MI_DISABLE(fm::sb());
}

void MultiMix::SFPENMENUS(bool on) {
  for (int id : {mb_id::kIngredients, mb_id::kNutrients, mb_id::kSplit, mb_id::kMatrix}) enable(id, on);
  LSFMENUACIK_ = on;
}

void MultiMix::store_formula() {
  fm::SetDocument& set = mbset();
  // The merged rows follow the formula's prices, limits and rows.
  fm::RESET_MB_ACYMGIR(set, sb());
  fm::RESET_MB_ACBMGIR(set, sb());
  fm::RESET_MB_ACMATRIX(set, sb());
  // Ingredients new to the set get their set-wide rows; those no formula holds
  // any more lose theirs. A set whose formulas had no ingredient when it was
  // loaded gets its set-wide rows now.
  if (set.set_rows.empty()) fm::build_set_table(set, fm::set_cost_units(set.merged));
  fm::add_set_rows(set, sb());
  // A price or valid flag typed in the formula's own windows becomes the set's,
  // for every formula and the merged rows: a set has one of each per ingredient.
  fm::take_prices_of(set, sb());
  fm::RESETSFOBJECT(set, sb(), owner, NSETFORMUL_, sb().SFKOD);
  if (fm::drop_unused_set_rows(set) > 0) fm::refresh_saved_solution(set, fm::set_cost_units(set.merged));
  // A solution the formula was changed after is not kept as its solution either.
  if (sb().CSBOPTI() == "H" || sb().solve().outdated())
    if (fm::SFD_MANUPLATION* o = set.formula(NSETFORMUL_ - 1)) fm::drop_current_solution(*o);
}

void MultiMix::RESETCHANGES() {
  if (NSETFORMUL_ == 0 || sb().SFKOD.empty()) return;
  store_formula();
  fm::SB_MI_DISABLE(fm::sb());
}


bool MultiMix::TSETVERIKAYDET() {
  const SaveWaits waits;
  // Other programs' saves are settled, and told, before the question.
  if (!settled_first()) return false;
  switch (asked_to_save(kFormulasChanged)) {
    case MsgAnswer::Yes: return save_set(false, true);
    case MsgAnswer::No: return true;
    default: return false;  // İptal: the formulas keep their changes, unwritten
  }
}

std::optional<bool> MultiMix::formulas_to_save() {
  if (!mbset().LSETDEG()) return false;
  const MsgAnswer a = asked_to_save(kFormulasChanged);
  if (a != MsgAnswer::Yes && a != MsgAnswer::No) return std::nullopt;
  return a == MsgAnswer::Yes;
}

bool MultiMix::save_set(bool set_file, bool formulas, const fs::path* new_file, bool closing) {
  fm::SetDocument& set = mbset();
  // The formulas go with their set file when another computer saved it
  // meanwhile: as Kaydet writes them, after its question, or not at all.
  if (formulas && !set_file && file_.changed_on_disk()) set_file = true;
  // A set file that cannot be written now is not tried: the set stays on it.
  if (const std::optional<Notice> refused =
          !set_file ? std::nullopt : new_file ? folder_gone_notice(*new_file, false) : file_.own_file_refusal()) {
    tell(*refused);
    return false;
  }
  FileGuard new_guard;
  std::optional<fm::SetFileSave> file;
  if (set_file && new_file) {
    if (!(file = file_.new_file_save(*new_file, &new_guard))) return false;
  } else if (set_file && set_file_open()) {
    file = file_.own_file_save();
  }
  Notice failure;
  bool written = true, unconfirmed = false;
  // Begun with the data folder's write lock and its settling, each time the
  // save checks its files.
  const DataFolderSave begun(hooks.tell);
  if (formulas) {
    op::take_set_solution(set, op::state());
    // The set file and the formula files change together, or none of them.
    CommitState left;
    written = fm::save_set(set, file ? &*file : nullptr, hooks.overwrite_changed, &failure, &left, &unconfirmed,
                           begun.start());
    // Files the failed save changed and could not change back: its own, not
    // another program's change, for the next save.
    file_.note_unsettled(left);
    // What the files hold is the saved solution the window and the reports show.
    fm::refresh_saved_solution(set, fm::set_cost_units(set.merged));
  } else if (file) {
    written = fm::save_set_file(set, *file, hooks.overwrite_changed, &failure, &unconfirmed, begun.start());
  }
  // A set closed by this save is to be opened before it is saved again.
  if (unconfirmed && closing) failure.text = unsynced_after_close(failure.text);
  tell(failure);
  if (!written) return false;
  if (!file) return true;
  saved_or_closed();
  if (new_file) file_.saved_into(*new_file, std::move(new_guard));
  file_.table();
  // Not known to be on disk: the set file is saved again at the next save.
  if (unconfirmed) mark_rows_changed();
  return true;
}

// ---- set commands ---------------------------------------------------------------------------

void MultiMix::formula_windows_closed() {
  link_formula(0);
  SFPENMENUS(false);
  if (NFCBITEM > 1) {
    NFCBITEM = 1;
    hooks.chooser_to_all_formulas();
  }
}

bool MultiMix::close_formula_windows() {
  hooks.close_formula_windows();
  if (!sb().LSETFDEG()) return false;
  RESETCHANGES();
  return true;
}

void MultiMix::hand_back_formula() {
  close_formula_windows();
  formula_windows_closed();
}

WorkOutcome MultiMix::set_wide(FormulaWindow* from, bool hand_back, const std::function<WorkOutcome()>& work,
                           FormulaWindow::Copy source) {
  WorkOutcome done = WorkOutcome::Changed;
  formula_editors().run(
      Occasion::SetCommand, from,
      [&] {
        if (hand_back) hand_back_formula();
        done = work ? work() : WorkOutcome::Changed;
        // A formula handed back may have given the set new set-wide rows.
        return hand_back ? WorkOutcome::Changed : done;
      },
      source);
  return done;
}

WorkOutcome MultiMix::set_command(FormulaWindow* from, const std::function<WorkOutcome()>& work,
                              FormulaWindow::Copy source) {
  return set_wide(from, NSETFORMUL_ != 0 || LSFMENUACIK_, work, source);
}

void MultiMix::close_every_window(Occasion why) {
  formula_editors().run(why, nullptr, [this] {
    hooks.close_children();
    // What the formula windows wrote back belongs to the set.
    if (sb().LSETFDEG()) RESETCHANGES();
    formula_windows_closed();
    return WorkOutcome::Changed;
  });
}

bool MultiMix::FILEOPEN() {
  const std::string path = hooks.choose_open();
  fm::QENDEFAULTS();
  if (path.empty()) return false;
  // The set that is open already keeps its windows.
  if (is_open_set_file(path)) return DOOPENFILE_MB(path);
  if (loaded_) close_every_window(Occasion::Close);
  return DOOPENFILE_MB(path);
}

bool MultiMix::is_open_set_file(const std::string& path) const {
  std::error_code ec;
  return set_file_open() && fs::is_regular_file(fs::path(path), ec) && canonical_of(set_file()) == canonical_of(path);
}

bool MultiMix::DOOPENFILE_MB(const std::string& chosen) {
  if (chosen.empty()) return false;
  const SaveWaits waits;
  const std::string path = real_path_of(chosen).string();
  const std::string name = GETFILENAME(path);
  if (!is_set_file_path(path)) {
    tell(error_notice(name + " dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."));
    return false;
  }
  const fs::path file(path);
  std::error_code ec;
  bool settled = false;
  if (!fs::is_regular_file(file, ec)) {
    // A set whose save waits for the folder that is not there is said so; one
    // whose waiting save writes it now is opened.
    std::vector<WaitingSave> waiting;
    const bool missing = !fs::exists(fs::symlink_status(file, ec));
    settled = missing && file_.settle_set_folders(file, &waiting);
    if (settled && !fs::is_regular_file(file, ec) && file_.ask_about_waiting(file, waiting)) return false;
  }
  if (!fs::is_regular_file(file, ec)) {
    // A folder, FIFO, device, socket or a link that leads nowhere is named.
    const std::optional<Notice> what = not_a_file_notice(file);
    tell(what ? *what : error_notice(name + " dosyası bulunamıyor..."));
    return false;
  }
  if (is_open_set_file(path)) {
    // Open already: its window comes forward, or the user is told so.
    if (!(loaded_ && hooks.show_window(kAllIngredientWindow)))
      tell_info(name + " seti zaten açık...");
    return false;
  }
  // Another set, saved or new, is closed first (with its questions).
  if (loaded_ && !FILECLOSE()) return false;
  std::vector<WaitingSave> waiting;
  {
    // The set file, its formulas and the farm's reference tables are read as
    // their folders hold them between two changes: under their read locks,
    // taken before the settling (which, where anything is left to settle,
    // makes the data folder's a write lock while it settles), so that no
    // other program changes them between the settling and the read, nor
    // during it. The read is over, and checked (load_set), before anything
    // else is asked.
    FolderRead reading;
    if (std::string why; !begin_open_read(reading, &why, hooks.tell)) {
      tell(error_notice(GETFILENAME(path) + " seti açılamadı: " + why));
      return false;
    }
    SetFileState::SettledOnOpen on_open;
    if (!settled && !file_.settle_set_folders(file, &waiting, &on_open)) return false;
    if (is_write_protected(file)) FACLEARRO(file);
    if (!file_.open(file, on_open.not_opened ? &*on_open.not_opened : nullptr, std::move(on_open.version)))
      return false;
    READSETDATA();
    // What the settling did, with why the set shows a waiting save's version,
    // is told once its formulas are read, and so is the question about a save
    // that waits for this file (the folder there may be a stand-in for its
    // own: the set there is opened as it is). An open that fails tells what
    // was settled alone.
    const bool enough = mbset().members.size() >= 2;
    bool told = false;
    if (!enough || !MB_IMPLIMENTATION(path, false, on_open.opened ? &*on_open.opened : nullptr, &told)) {
      mbset().members.clear();
      if (on_open.not_opened && !told) tell(*on_open.not_opened);
      if (enough) return false;
      file_.close();
      tell_info("Okunan, geçerli formül sayısı yeterli değil!");
      caption(kMbNoSetCaption);
      return false;
    }
  }
  file_.ask_about_waiting(file, waiting);
  return true;
}

bool MultiMix::FILENEW() {
  if (loaded_) {
    close_every_window(Occasion::Close);
    if (!FILECLOSE()) return false;
  }
  mbset().members.clear();
  std::vector<ListRow> list;
  Notice failure;
  for (const auto& [code, file] : ::zeva::GETFKODLIST(&failure)) list.push_back({code, file});
  tell(failure);
  const std::optional<NewSetChoice> choice = prompts.choose_formulas(owner, list);
  if (!choice || choice->chosen.empty()) return false;
  if (choice->chosen.size() < 2) {
    tell_info("En az iki formül seçilmesi gerekir...");
    return false;
  }
  std::vector<AmountRow> proposed;
  std::vector<std::string> files;
  for (std::size_t pos : choice->chosen) {
    if (pos < 1 || pos > list.size()) return false;
    proposed.push_back({list[pos - 1].code, "1.000"});
    files.push_back(list[pos - 1].file);
  }
  bool changed = false;
  const auto amounts = prompts.amounts(owner, proposed, &changed);
  if (!amounts || amounts->empty()) return false;
  std::vector<fm::SetRow> rows;
  for (std::size_t j = 0; j < amounts->size() && j < files.size(); ++j)
    rows.push_back({fm::trim((*amounts)[j].code), fm::trim((*amounts)[j].amount), files[j]});
  std::string why;
  if (new_set(rows, choice->description, &why)) return true;
  if (!why.empty()) tell_info(why);
  return false;
}

bool MultiMix::new_set(const std::vector<fm::SetRow>& rows, const std::string& description, std::string* why) {
  if (why) why->clear();
  if (loaded_ && !FILECLOSE()) return false;
  if (rows.size() < 2) {
    mbset().take_rows(rows);
    if (why) *why = "En az iki formül olması gerekir...";
    return false;
  }
  std::string refused = refusal_of(rows);
  if (refused.empty()) refused = fm::description_refusal(description);
  if (!refused.empty()) {
    if (why) *why = refused;
    return false;
  }
  mbset().take_rows(rows);
  mbset().CMBSETTANIM = description;
  LYENISET = true;
  if (MB_IMPLIMENTATION(kUnnamedSet)) return true;
  LYENISET = false;
  mbset().members.clear();
  return false;
}

bool MultiMix::FILESAVE() { return save_command(nullptr); }

bool MultiMix::settled_first() {
  const std::optional<Notice> refused = file_.settle_first(mbset());
  if (refused) tell(*refused);
  return !refused;
}

bool MultiMix::save_command(const fs::path* save_as) {
  if (!loaded_) return false;
  // The settlings before the save and the save wait for other programs
  // within one allowance.
  const SaveWaits waits;
  // Other programs' saves are settled, and told, before any question (Farklı
  // Kaydet settled before its file dialog).
  if (!save_as && !settled_first()) return false;
  bool saved = false;
  // The set's windows write back and stay open: the formula they show is
  // stored into the set without being forgotten, the set is saved, and the
  // windows take again what the save left (the saved solution).
  formula_editors().run(Occasion::Save, nullptr, [&] {
    // Whatever the save comes to, the formula was stored into the set.
    if (sb().LSETFDEG() && NSETFORMUL_ != 0 && !sb().SFKOD.empty()) store_formula();
    // A set without a file is given a name; its file is made by the save. A
    // set whose own file cannot be written (its folder or the file gone, its
    // disk read-only) is told so before any question.
    std::optional<fs::path> target;
    if (save_as) {
      target = *save_as;
    } else if (!set_file_open()) {
      if (!(target = NEWSETDOLUSTUR())) return WorkOutcome::Changed;
    } else if (const std::optional<Notice> refused = file_.set_file_refusal()) {
      tell(*refused);
      return WorkOutcome::Changed;
    }
    // The formulas go with the set file, as one change, when the user says so;
    // İptal saves nothing.
    const std::optional<bool> formulas = formulas_to_save();
    if (!formulas) return WorkOutcome::Changed;
    saved = save_set(true, *formulas, target ? &*target : nullptr);
    if (!saved) return WorkOutcome::Changed;
    status(kSavedStatus);
    if (target && set_file_open())
      caption(save_as ? farm_caption(target->string()) : "ZEVA_Tuvo 1.2 - " + GETFILENAME(target->string()));
    return WorkOutcome::Changed;
  });
  return saved;
}

bool MultiMix::FILESAVEAS() {
  if (!loaded_) return false;
  // The settling of a failed save and the save wait within one allowance.
  const SaveWaits waits;
  // Other programs' saves and a failed one of this set are settled, and told,
  // before the file dialog and any question.
  if (!settled_first()) return false;
  const std::string current = set_file_open() ? set_file().string() : (folder_set().DATAFOLDER / "").string();
  const std::string chosen = hooks.choose_save_as(current);
  fm::QENDEFAULTS();
  std::string cleaned = SCHARFROMBASE(chosen);
  if (fm::trim(cleaned).empty() || GETFILENAME(cleaned).empty()) {
    status("Geçerli dosya adı girilmedi...");
    return false;
  }
  if (!is_set_file_path(cleaned)) cleaned += ".QEN";
  fs::path target(cleaned);
  if (!target.has_parent_path()) target = folder_set().DATAFOLDER / target;
  if (!is_single_name(target.filename().string())) {
    tell(path_name_refusal(chosen));
    return false;
  }
  // Any folder will do: the set file names its formulas by their bare names,
  // which mean the data folder wherever the set file lies.
  target = real_path_of(target);
  if (const std::optional<Notice> gone = folder_gone_notice(target, false)) {
    tell(*gone);
    return false;
  }
  if (set_file_open() && canonical_of(target) == canonical_of(set_file())) {
    status("Açık dosyayı kendi üzerine farklı kaydetme teşbbüsü...");
    return false;
  }
  if (const std::optional<Notice> refused = no_file_refusal(target)) {
    tell(*refused);
    return false;
  }
  // A file another program holds is refused before anything is asked about it.
  if (FileGuard held_there; !file_.new_file_save(target, &held_there)) return false;
  std::error_code ec;
  if (fs::exists(target, ec) && !asked(GETFILENAME2(target) + " Dosyası mevcut!\n\nÜzerine yazılsın mı?", MsgIcon::Stop))
    return false;
  // The set is written into the new file only, with the changed formulas as
  // one change: the file it was read from stays as it is on disk, and a file of
  // the new name is replaced only by the complete new one.
  if (!save_command(&target)) return false;
  status("Dosya başarıyla kaydedildi...");
  return true;
}

bool MultiMix::has_set_wide_amounts() {
  for (const fm::SetWideRow& r : mbset().set_rows)
    for (std::size_t c : {fm::YMFIX, fm::YMLLIMIT, fm::YMULIMIT})
      if (c < r.cells.size() && !fm::is_blank(r.cells[c])) return true;
  return false;
}

bool MultiMix::FILECLOSE() {
  const SaveWaits waits;
  // A set with changes (of its set file, its formulas or both) whose set file
  // cannot be written now (its folder or the file gone, its disk read-only, a
  // waiting save of it stuck) is said so in the one question about them:
  // close without them, or stay open with them. Where nothing can be asked,
  // nothing is saved. Nothing is written after that question: the formulas go
  // with their set file, as Kaydet saves them, or not at all.
  const bool formulas_changed = mbset().LSETDEG() || (sb().LSETFDEG() && NSETFORMUL_ != 0);
  // Other programs' saves, and a failed one of this set, are settled and told
  // before any question. One that cannot be settled now keeps nobody from
  // closing the set without saving; a save the user asks for is refused with
  // why (nothing written).
  std::optional<Notice> unsettled;
  if (loaded_ && (LYENISET || !set_file_open() || LSETLISTDEG_ || formulas_changed))
    unsettled = file_.settle_first(mbset(), SettledBy::Open);
  if (loaded_ && !LYENISET && (LSETLISTDEG_ || formulas_changed))
    if (const std::optional<Notice> refused = file_.set_file_refusal()) {
      const char* without = !LSETLISTDEG_     ? kCloseWithoutFormulas
                            : formulas_changed ? kCloseWithoutBoth
                                               : kCloseWithoutSetFile;
      if (hooks.ask && !asked(refused->text + without)) return false;
      close_every_window(Occasion::Close);
      file_.close();
      MB_MI_DISABLE();
      return true;
    }
  // The set-wide amounts live only while the set is open.
  if (loaded_ && has_set_wide_amounts() &&
      !asked("Set geneli sabit, alt ve üst sınır miktarları set dosyasına kaydedilmez; set kapanınca "
             "kaybolur.\n\nSeti kapatmak istiyor musunuz?"))
    return false;
  close_every_window(Occasion::Close);
  // İptal on a save question keeps the set open with its changes.
  bool rows = false;
  std::optional<fs::path> new_file;
  if (LYENISET || (loaded_ && !set_file_open())) {
    const MsgAnswer a = asked_to_save("Aktif seti kaydetmek istiyor musunuz?");
    if (a == MsgAnswer::Cancel) return false;
    if (a == MsgAnswer::Yes) {
      if (!set_file_open() && !(new_file = NEWSETDOLUSTUR())) return false;
      rows = true;
    }
  } else if (LSETLISTDEG_ && set_file_open()) {
    const std::string text =
        "Açık set (" + GETFILENAME2(set_file()) + ") dosyası verileri değişti!\n\nKaydetmek istiyor musunuz?";
    const MsgAnswer a = asked_to_save(text);
    if (a == MsgAnswer::Cancel) return false;
    rows = a == MsgAnswer::Yes;
  }
  const std::optional<bool> formulas = formulas_to_save();
  if (!formulas) return false;
  if ((rows || *formulas) && unsettled) {
    tell(*unsettled);
    return false;
  }
  // A set whose files could not be written stays open with its changes.
  if (!save_set(rows, *formulas, new_file ? &*new_file : nullptr, true)) return false;
  file_.close();
  MB_MI_DISABLE();
  return true;
}

bool MultiMix::FEKLE_CIKAR() {
  if (!loaded_) return false;
  set_wide(nullptr, true);
  const std::vector<fm::SetRow> set_rows = mbset().rows();
  std::vector<ListRow> list;
  for (const fm::SetRow& r : set_rows) list.push_back({r.KNAME, r.DFPAN});
  const std::optional<AddRemoveChoice> choice = prompts.add_remove(owner, list);
  if (!choice || choice->rows.empty()) return false;
  if (choice->rows.size() == 1) {
    tell_info("En az iki formül seçilmesi gerekir...");
    return false;
  }
  bool adding = choice->added;
  bool removing = !choice->added && choice->removed;
  if (adding) {
    std::size_t pairs = 0;
    for (const ListRow& c : choice->rows)
      for (const fm::SetRow& r : set_rows)
        if (c.code == r.KNAME) ++pairs;
    if (pairs == choice->rows.size()) {
      if (choice->rows.size() == set_rows.size()) return false;  // nothing changed
      adding = false;
      removing = true;
    }
  }
  std::vector<fm::SetRow> rows;
  if (adding) {
    std::vector<AmountRow> proposed;
    for (const ListRow& c : choice->rows) {
      std::string amount = "1.000";
      for (const fm::SetRow& r : set_rows)
        if (r.KNAME == c.code) amount = r.PAMOUNT;
      proposed.push_back({c.code, amount});
    }
    bool changed = false;
    const auto amounts = prompts.amounts(owner, proposed, &changed);
    if (!amounts || amounts->empty()) return false;
    for (std::size_t j = 0; j < amounts->size() && j < choice->rows.size(); ++j)
      rows.push_back({fm::trim((*amounts)[j].code), fm::trim((*amounts)[j].amount), choice->rows[j].file});
  } else if (removing) {
    for (const ListRow& c : choice->rows)
      for (const fm::SetRow& r : set_rows)
        if (r.KNAME == c.code) rows.push_back(r);
  } else {
    return false;
  }
  std::string why;
  if (set_formulas(rows, &why)) return true;
  if (!why.empty()) tell_info(why);
  return false;
}

bool MultiMix::URETMIKDEG() {
  if (!loaded_) return false;
  set_wide(nullptr, true);
  std::vector<AmountRow> proposed;
  for (const fm::SetMember& r : mbset().members) proposed.push_back({r.KNAME, r.PAMOUNT});
  bool changed = false;
  const auto amounts = prompts.amounts(owner, proposed, &changed);
  if (!changed || !amounts || amounts->empty()) return false;
  std::string why;
  if (set_amounts(*amounts, &why)) return true;
  if (!why.empty()) tell_info(why);
  return false;
}

bool MultiMix::reload(std::vector<fm::SetRow> rows, std::string* why) {
  if (why) why->clear();
  // A row that stays as it was keeps what was read of it (an unreadable row
  // goes back into the set file as it was).
  for (fm::SetRow& r : rows) {
    r.record.clear();
    for (const fm::SetMember& m : mbset().members)
      if (m.KNAME == r.KNAME && m.DFPAN == r.DFPAN && m.PAMOUNT == r.PAMOUNT) r.record = m.record;
  }
  const std::string name = set_file_open() ? set_file().string() : std::string(kUnnamedSet);
  // On failure the loaded set stays as it was.
  if (!load_set(name, rows, true)) return false;
  mark_rows_changed();
  return true;
}

bool MultiMix::set_formulas(const std::vector<fm::SetRow>& rows, std::string* why) {
  if (why) why->clear();
  if (!loaded_) return false;
  if (rows.size() < 2) {
    if (why) *why = "En az iki formül gerekir...";
    return false;
  }
  if (const std::string r = refusal_of(rows); !r.empty()) {
    if (why) *why = r;
    return false;
  }
  set_wide(nullptr, true);
  return reload(rows, why);
}

bool MultiMix::set_amounts(const std::vector<AmountRow>& amounts, std::string* why) {
  if (why) why->clear();
  if (!loaded_) return false;
  set_wide(nullptr, true);
  std::vector<fm::SetRow> rows = mbset().rows();
  for (std::size_t j = 0; j < amounts.size() && j < rows.size(); ++j) rows[j].PAMOUNT = fm::trim(amounts[j].amount);
  if (const std::string r = refusal_of(rows); !r.empty()) {
    if (why) *why = r;
    return false;
  }
  return reload(rows, why);
}

// ---- one formula of the set in the single-formula windows --------------------------------

bool MultiMix::GETSFDATA() {
  const fm::SetDocument& set = mbset();
  const fm::SFD_MANUPLATION* o = NSETFORMUL_ >= 1 ? set.formula(NSETFORMUL_ - 1) : nullptr;
  if (!o) {
    tell(error_notice("Geçiş sırasında hata, sonra tekrar deneyin!"));
    return false;
  }
  if (set.NMBCOZSAY() > 0) {
    op::GETSFAFROMMBSOL view(NSETFORMUL_, sb(), set, op::state());
    view.GETADATA();
    sb().SFKOD = view.GETACTFKOD();
    sb().set_object_current();
    // The windows' cost boxes show the formula's share of the set's solutions;
    // a solve without optimum has no cost, as one formula's has none.
    sb().NFCMALIYETI = set.CMBOPTI() == "H" ? 0.0 : fm::share_cost(sb());
  } else {
    fm::GETSFORMULAARRS(fm::sb(), fm::reader(), *o);
  }
  CSFDATAFILE = set.members[NSETFORMUL_ - 1].DFPAN;
  return true;
}

void MultiMix::YM_GIRIS() {
  if (!LSFMENUACIK_) SFPENMENUS(true);
  if (hooks.show_window(kIngredientWindow)) return;
  hooks.notice("Okunuyor...");
  const bool loaded_formula = GETSFDATA();
  hooks.notice("");
  if (!loaded_formula) {
    SFPENMENUS(false);
    return;
  }
  // The windows show the set's solve, as out of date once the set changed after
  // it, and the formula's share of the cost of the solve before.
  const fm::SetDocument& set = mbset();
  sb().take_set_solve(set.set_solve(), set.NMBCOZSAY() >= 2 ? fm::share_cost(sb(), fm::YMOCOZUM) : 0.0);
  hooks.open_window(kIngredientWindow);
}

namespace {

void show_or_open(const MultiMixHooks& hooks, const char* window) {
  if (hooks.show_window(window)) return;
  hooks.open_window(window);
}

} // namespace

void MultiMix::BM_GIRIS() { show_or_open(hooks, kNutrientWindow); }
void MultiMix::AMAT_GIRIS() { show_or_open(hooks, kMatrixWindow); }
void MultiMix::YM_BM_BIR_GIRIS() { show_or_open(hooks, kSplitWindow); }

void MultiMix::MB_YM_WGIRIS() {
  formula_editors().run(Occasion::SwitchFormula, nullptr, [this] {
    to_all_formulas();
    return WorkOutcome::Changed;
  });
}

void MultiMix::to_all_formulas() {
  if (LSFKAPANDI_) {
    LSFKAPANDI_ = false;
  } else {
    if (!close_formula_windows()) fm::SB_MI_DISABLE(fm::sb());
    link_formula(0);
    sb().SFKOD.clear();
  }
  SFPENMENUS(false);
  NFCBITEM = 1;  // the choosers show all formulas again
  if (hooks.show_window(kAllIngredientWindow)) {
    hooks.all_ingredients_to_first_item();
    return;
  }
  hooks.open_window(kAllIngredientWindow);
}

void MultiMix::choose_set_formula(std::size_t item) {
  const std::size_t count = mbset().members.size();
  if (!loaded_ || item < 1 || item > count + 1) return;
  // The formula chosen last: its window comes forward; when the user has closed
  // its windows meanwhile, they open on it again below.
  if (item == NFCBITEM && (item == 1 || (hooks.show_window(kIngredientWindow)))) return;
  NFCBITEM = item;
  formula_editors().run(Occasion::SwitchFormula, nullptr, [this, item] {
    // The formula in the windows goes back into the set before another is loaded.
    close_formula_windows();
    if (item == 1) {
      LSFKAPANDI_ = true;
      sb().SFKOD.clear();
      link_formula(0);
      fm::SB_MI_DISABLE(fm::sb());
      to_all_formulas();
      return WorkOutcome::Changed;
    }
    link_formula(item - 1);
    sb().SFKOD = mbset().members[NSETFORMUL_ - 1].KNAME;
    // A formula still shown is another one: its windows are closed above.
    YM_GIRIS();
    return WorkOutcome::Changed;
  });
}

// ---- solve ----------------------------------------------------------------------------------

std::string MultiMix::unmet_limits_text() const {
  if (last_solve_.optimum) return {};
  // Not a sign of limits that cannot be met: the optimizer could not certify its ending.
  if (last_solve_.uncertain) return std::string("Çözüm Yok: ") + op::kUncertainEnding;
  const auto& unmet = last_solve_.unmet;
  // An iteration limit or an unbounded end may leave every limit met: its own note says why.
  if (unmet.empty()) return "Çözüm Yok: tablodaki miktarlar bir çözüm değildir.";
  std::string text = "Çözüm Yok: setin sınırları birlikte karşılanamıyor. Tablodaki miktarlar bir çözüm değildir.";
  const std::vector<std::string> lines = unmet_limit_lines();
  bool set_wide = false, formula_rows = false;
  for (const op::UnmetLimit& u : unmet) (u.formula < 0 ? set_wide : formula_rows) = true;
  text += "\n\nKarşılanamayan sınırlar:";
  constexpr std::size_t kShown = 12;
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
  if (lines.size() > kShown) text += "\n... ve " + std::to_string(lines.size() - kShown) + " sınır daha";
  // Where to look for them: only the set-wide rows are in this window.
  text += "\n";
  if (set_wide) text += "\nSet geneli sınırlar: bu penceredeki Çözüm sütununda * ile işaretlidir.";
  if (formula_rows) text += "\nFormül sınırları: formülün kendi sınırlığıdır; pencerelerde işaretlenmez, formülün sınırlık satırlarında kontrol ediniz.";
  return text;
}

std::vector<std::string> MultiMix::unmet_limit_lines(std::optional<std::size_t> formula) const {
  std::vector<std::string> out;
  if (last_solve_.optimum) return out;
  const auto& rows = mbset().members;
  for (const op::UnmetLimit& u : last_solve_.unmet) {
    if (formula && (u.formula < 0 || std::size_t(u.formula) != *formula)) continue;
    const std::string code = u.formula >= 0 && std::size_t(u.formula) < rows.size() ? rows[std::size_t(u.formula)].KNAME
                                                                                    : std::string();
    const std::string what = fm::own_name(fm::trim(u.name), code) + " (" + fm::trim(u.type) + ")";
    if (formula) out.push_back(what);
    else out.push_back((u.formula < 0 ? std::string("Set geneli") : fm::trim(code) + " formülü") + " - " + what);
  }
  return out;
}

SetSolve MultiMix::solve_set(optimizer::SolveResult* result) {
  if (!loaded_) return SetSolve::NotRun;
  fm::SetDocument& set = mbset();
  op::OptimizerState& G = op::state();
  const fm::CostUnits units = fm::set_cost_units(set.merged);
  if (set.set_rows.empty()) fm::build_set_table(set, units);
  op::SolveResult opt = op::solve_set(set, {owner});
  op::take_set_solve(opt, set, G);
  if (result) *result = opt;
  hooks.solve_outcome(opt.outcome());
  last_solve_ = opt.outcome();
  if (opt.RESULT() == 0) return opt.outcome().ran ? SetSolve::Stopped : SetSolve::NotRun;
  set.mark_changed();
  op::add_set_solution(set, G, units, opt.LOPTI_);
  op::MB_DOCOZAKTAR(set, G);
  MB_MI_ENABLE();
  return opt.LOPTI_ ? SetSolve::Optimal : SetSolve::NotOptimal;
}

} // namespace zeva::mixes
