#pragma once
// Multi-mix mode without windows: the open set (its set file; its rows, formula
// objects, merged arrays and set-wide rows are the set document,
// formula::mbset()), the set commands (open, new, save,
// save as, close, formulas added or removed, production amounts), one formula
// of the set taken into the single-formula windows and back, the multi-mix solve
// and the set reports.
//
// The session holds the program's one MultiMix (multi_mix()). What it needs of
// windows comes through two sets of functions that the shell window fills:
// MultiMixHooks (caption, status bar, menu items, child windows, file dialogs)
// and MultiMixPrompts (the set dialogs and the report-data dialogs). Tests
// leave most hooks empty and script the prompts.
//
// Failures are never reported as success: a command that is refused or fails
// returns false (after its message), and the entry points of the set dialogs
// return the reason instead of showing it.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formula/formula_model.h"
#include "mixes/formula_editors.h"
#include "mixes/set_file_state.h"
#include "optimizer/catalogue.h"
#include "formula/set_document.h"
#include "platform/file_guard.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "platform/table/dbf_table.h"
#include "reports/report_view.h"

namespace zeva::mixes {

namespace fs = std::filesystem;

// Menu items of the multi-mix menu whose state follows the open set.
namespace mb_id {
inline constexpr int kNew = 28370;
inline constexpr int kOpen = 32001;
inline constexpr int kClose = 28373;
inline constexpr int kSave = 28375;
inline constexpr int kSaveAs = 28376;
inline constexpr int kAllFormulasPopup = 28379;
inline constexpr int kAllIngredients = 28380;
inline constexpr int kOneFormulaPopup = 28381;
inline constexpr int kIngredients = 28382;
inline constexpr int kNutrients = 28383;
inline constexpr int kMatrix = 28385;
inline constexpr int kSplit = 28387;
inline constexpr int kReport = 28389;
inline constexpr int kSavedReport = 28391;
inline constexpr int kAddRemove = 28395;
inline constexpr int kAmounts = 28397;
} // namespace mb_id

// Window classes the set commands open.
inline constexpr const char* kAllIngredientWindow = "OALL_ING_WIN";
inline constexpr const char* kIngredientWindow = "BYM_GIR_WIN";
inline constexpr const char* kNutrientWindow = "BBM_GIR_WIN";
inline constexpr const char* kMatrixWindow = "BAMAT_GIR_WIN";
inline constexpr const char* kSplitWindow = "SPLIT_SCREEN_WIND";

inline constexpr const char* kMbModeCaption = "ZEVA_Tuvo 1.2 - VOD Çoklu Karma Yem Formülü Hazırlama Uygulaması";
inline constexpr const char* kMbNoSetCaption = "ZEVA_Tuvo 1.2 - Çoklu Karma Yem Formülü Hazırlama Programı";
inline constexpr const char* kUnnamedSet = "Adsız...";

// A path names a set file: its name has the extension ".QEN" in any case (a
// name that is only ".QEN" names none).
bool is_set_file_path(const std::string& path);

// What the shell window does for multi-mix mode. The shell sets every hook but
// open_pdf and overwrite_changed, whose absence has a meaning of its own
// (unset_hooks names those it left unset).
struct MultiMixHooks {
  std::function<void(const std::string&)> caption;
  std::function<void(const std::string&)> status;
  std::function<void(int id, bool enabled)> enable;   // a menu item of the multi-mix menu
  std::function<void()> close_children;               // CLOSECHILDREN: every child writes back and closes
  std::function<void()> close_formula_windows;        // CLOSECHILDREN2: all but the all-ingredient window
  // Child windows by class name: brings an open one forward (false when none is
  // open); opens a new one sized to the canvas (false when the class does not
  // exist); takes an open one off the shell's list.
  std::function<bool(const std::string&)> show_window;
  std::function<bool(const std::string&)> open_window;
  std::function<void(const std::string&)> drop_window;
  std::function<void()> all_ingredients_to_first_item;  // SETCBITEM of the all-ingredient window
  // The all-ingredient window's chooser shows "Tüm Formüller" again (no other change).
  std::function<void()> chooser_to_all_formulas;
  std::function<void(const std::string&)> notice;       // the "Okunuyor..." notice; "" takes it away
  std::function<void()> show_report;                    // REPORTPAD on the last report
  // PDFOPEN; default: the desktop's viewer. False with the reason when it cannot be started.
  std::function<bool(const fs::path&, std::string* why)> open_pdf;
  std::function<std::string()> choose_open;             // open dialog; "" when cancelled
  std::function<std::string(const std::string& current)> choose_save_as;
  // Asked once before a save of the set file and its formulas when another
  // program has changed some of them since they were read, naming them all:
  // true overwrites them. None: that save is refused with a box.
  FileGuard::OverwriteChanged overwrite_changed;
  // The boxes of the set's commands (failures, refusals, notes) and their
  // questions.
  NoticeFn tell;
  AskFn ask;
  // How a solve went (refused, stopped, ended without optimum), told by the
  // window (show_solve_outcome).
  std::function<void(const optimizer::SolveOutcome&)> solve_outcome;
};

// A formula as the set dialogs list it: code and data-file name.
struct ListRow {
  std::string code;
  std::string file;
};
// A production amount (tons) per formula code, as the amount dialog shows it.
struct AmountRow {
  std::string code;
  std::string amount;
};
// What the formula choice of a new set answers.
struct NewSetChoice {
  std::vector<std::size_t> chosen;  // 1-based positions in the feed-code list, in list order
  std::string description;          // the set's description
};
struct AddRemoveChoice {
  std::vector<ListRow> rows;  // the formulas of the new list
  bool added = false;
  bool removed = false;
};
// The all-formula report's data.
struct AllFormulaReportData {
  int format = 1;  // 1 text, 2 PDF
  std::string company;
  std::string preparer;
};

// The dialogs the commands ask through. An empty answer is a cancel. The
// program sets every prompt but the two report-data dialogs, without which the
// proposed values are taken.
struct MultiMixPrompts {
  // KYF_KOD_SECIM: formulas of the farm's feed-code list for a new set.
  std::function<std::optional<NewSetChoice>(WindowHandle, const std::vector<ListRow>& feed_codes)> choose_formulas;
  // FPROD_IMP_WIND: one amount per code; *changed tells whether one was edited.
  std::function<std::optional<std::vector<AmountRow>>(WindowHandle, const std::vector<AmountRow>& proposed,
                                                      bool* changed)>
      amounts;
  // FEKLE_CIKAR_DWIN: the set's formulas to add to or take from.
  std::function<std::optional<AddRemoveChoice>(WindowHandle, const std::vector<ListRow>& rows)> add_remove;
  // YENIDOSYAWINDOW: the name of a new set file.
  std::function<std::optional<std::string>(WindowHandle)> new_set_name;
  // BCHOICE: the report's choice list; 1-based position, 0 when cancelled.
  std::function<unsigned(WindowHandle, const std::string& caption, const std::vector<std::string>& items)> choose;
  // MB_RAPVERI_DLG, given the proposed values; false when cancelled. Without
  // it the proposed values are taken.
  std::function<bool(WindowHandle, AllFormulaReportData&)> all_formula_data;
  // KYPARMGIR_WIN, given the formula of the set as reported (a copy, whose
  // report parameters take answers that change them) and the proposed values;
  // false when cancelled. Without it the proposed values (a detailed text
  // report) are taken.
  std::function<bool(WindowHandle, formula::Formula&, reports::RAPORVERI&)> one_formula_data;
};

// The names of the hooks and prompts a program must set that are unset.
std::vector<std::string> unset_hooks(const MultiMixHooks& hooks);
std::vector<std::string> unset_hooks(const MultiMixPrompts& prompts);

// What a multi-mix solve came to.
enum class SetSolve { NotRun, Stopped, Optimal, NotOptimal };

class MultiMix {
public:
  MultiMix() = default;
  MultiMix(const MultiMix&) = delete;
  MultiMix& operator=(const MultiMix&) = delete;

  WindowHandle owner = nullptr;
  MultiMixHooks hooks;
  MultiMixPrompts prompts;

  bool LYENISET = false;     // built by New, no set file yet
  // The set flags, each set and cleared by the members named beside it only.
  bool LSETLISTDEG() const { return LSETLISTDEG_; }   // mark_rows_changed / saved_or_closed
  bool LSFMENUACIK() const { return LSFMENUACIK_; }   // SFPENMENUS
  std::size_t NSETFORMUL() const { return NSETFORMUL_; }  // link_formula
  std::size_t NFCBITEM = 0;    // item last chosen in a formula chooser (1 all formulas, n + 1 formula n)
  std::string CSFDATAFILE;     // data-file name of that formula

  // The set rows changed (formulas added or removed, amounts changed): the
  // close asks to save them.
  void mark_rows_changed() { LSETLISTDEG_ = true; }

  // A set is loaded: its formula objects and merged arrays are built.
  bool loaded() const { return loaded_; }
  // The set is on its file (opened from it or saved into it, its lock held),
  // whether or not a failed save has left the file's table closed.
  bool set_file_open() const { return file_.on_file(); }
  const fs::path& set_file() const { return file_.path(); }

  // ---- set state and set file ----
  bool DATAFOPEN_MB(const fs::path& file, const Notice* said_first = nullptr);
  void READSETDATA();
  // Asks for the name of the set's new file (the name dialog): its path in the
  // data folder (a typed ".QEN" is not doubled; an existing file only after the
  // question whether to replace it; what is no regular file is refused before
  // it); nothing when cancelled or refused. No file is made: the save writes it
  // with the set.
  std::optional<fs::path> NEWSETDOLUSTUR();
  // Reads the formulas of the set's rows and merges them. `keep` carries the
  // formula objects (with their unsaved edits) and the set-wide limits of the
  // set loaded now over to the rows that stay. False (after its message) when
  // fewer than two formulas could be read; the loaded set is then as it was.
  // `loaded`, when given, is told once the formulas are read, before what the
  // set takes in place of their own prices (*told, when given, says whether it
  // was: a set is refused after it when a box let another program change what
  // was read).
  bool MB_IMPLIMENTATION(const std::string& name, bool keep = false, const Notice* loaded = nullptr,
                         bool* told = nullptr);
  void MB_MI_ENABLE();
  void MB_MI_DISABLE();
  void SFPENMENUS(bool on);
  void RESETCHANGES();
  // Offers to write the changed formulas of the set, all or none; false when
  // they stay unwritten for a reason (İptal, or a file that could not be written).
  bool TSETVERIKAYDET();

  // ---- set commands ----
  bool FILEOPEN();
  // Opens the set file `path`. Its folder is taken by its real path: a set
  // reached through a link to its folder lives, saves and settles there.
  bool DOOPENFILE_MB(const std::string& path);
  // `path` names the set file that is open.
  bool is_open_set_file(const std::string& path) const;
  bool FILENEW();
  bool FILESAVE();
  // The set into a file the user names, in any folder (its formulas stay in
  // the data folder, which the set file's bare names mean). The set stays on
  // its old file, lock and caption until the new one is written.
  bool FILESAVEAS();
  // False when the set stays loaded (a save was cancelled or failed).
  bool FILECLOSE();
  bool FEKLE_CIKAR();
  bool URETMIKDEG();

  // Entry points of the set dialogs: each takes what its dialog chose and does
  // the set operation; false with *why (the message the caller shows in an
  // "Uyarı..." box, empty when the reload has shown its own) when refused.
  // A new set of these rows {code, amount, data-file name}; no set file yet.
  bool new_set(const std::vector<formula::SetRow>& rows, const std::string& description, std::string* why);
  // The set's formulas become these rows; formulas that stay keep their edits.
  bool set_formulas(const std::vector<formula::SetRow>& rows, std::string* why);
  // New production amounts, one per set row in set order.
  bool set_amounts(const std::vector<AmountRow>& amounts, std::string* why);

  // A set-wide command of the all-ingredient window `from` (prices, valid
  // flags, added ingredients, the solve, the sweep), through the editors'
  // coordinator: every window of the set writes back; the single-formula
  // windows, when a formula is shown, close, so that none of them holds a
  // formula the command changes, and their formula is stored into the set;
  // then `work` runs, and the windows still open take the set-wide rows again
  // (`source`: the copy of `from` that is up to date already). Returns what
  // `work` returned (Changed without work).
  WorkOutcome set_command(FormulaWindow* from, const std::function<WorkOutcome()>& work = {},
                      FormulaWindow::Copy source = nullptr);
  // Whether a set-wide row carries a fixed, lower or upper amount (kept in no file).
  static bool has_set_wide_amounts();

  // ---- one formula of the set in the single-formula windows ----
  void YM_GIRIS();
  bool GETSFDATA();
  void BM_GIRIS();
  void AMAT_GIRIS();
  void YM_BM_BIR_GIRIS();
  void MB_YM_WGIRIS();
  // A formula chooser (of the all-ingredient window or of a formula window):
  // item 1 all formulas, item n + 1 formula n. The formula windows are closed
  // and their formula written back into the set before another one is loaded.
  void choose_set_formula(std::size_t item);

  // ---- solve and reports ----
  // The multi-mix solve of the all-ingredient window, without the window: the
  // set-wide rows built when empty, the solve, its results in the set-wide and
  // merged rows, the report item enabled. `result`, when given, receives the
  // optimizer's own figures (programme, columns, solution) of that solve.
  SetSolve solve_set(optimizer::SolveResult* result = nullptr);
  // After a solve without optimum: that there is none, and which set-wide
  // amounts and formula rows its last values do not meet (the rows its amounts
  // mark with "*"); "" after an optimum.
  std::string unmet_limits_text() const;
  // The limits the last solve without optimum left unmet, one line each: where the
  // limit is, its name and type; `formula` (0-based) keeps only that formula's.
  std::vector<std::string> unmet_limit_lines(std::optional<std::size_t> formula = std::nullopt) const;
  bool RAPORAL();
  bool KRAPORAL();

private:
  void caption(const std::string& text);
  void status(const std::string& text);
  // The set commands' boxes and questions, through the hooks: a notice; an
  // information box "Uyarı..."; a question "Uyarı..." answered Yes.
  void tell(const Notice& notice) const;
  void tell_info(const std::string& text) const;
  bool asked(const std::string& question, MsgIcon icon = MsgIcon::Question) const;
  // A save question of the set (Evet, Hayır, İptal); İptal, Escape and the
  // box's close button answer Cancel, which keeps the set open with its changes.
  MsgAnswer asked_to_save(const std::string& question) const;
  void enable(int id, bool on);
  // A set-wide occasion through the editors' coordinator: every window of the
  // set writes back; the single-formula windows close and their formula goes
  // back into the set (when `hand_back`); then `work`, and the windows still
  // open take the set's rows again. Returns what `work` returned.
  WorkOutcome set_wide(FormulaWindow* from, bool hand_back, const std::function<WorkOutcome()>& work = {},
                   FormulaWindow::Copy source = nullptr);
  // A step of an occasion's work: the single-formula windows close (every
  // window but the all-ingredient window) and the formula they wrote back goes
  // into the set (true) when it changed.
  bool close_formula_windows();
  // close_formula_windows, and the single-mix globals forget the formula.
  void hand_back_formula();
  // Every child window closes (`why`: the set closes, another is opened, a
  // report is made), the formula windows' formula going back into the set.
  void close_every_window(Occasion why);
  // MB_YM_WGIRIS as a step of an occasion's work: the formula windows close
  // (unless a chooser has closed them already, LSFKAPANDI_) and the
  // all-ingredient window comes forward.
  void to_all_formulas();
  // The formula windows are closed: no formula is chosen any more, and the
  // choosers offer every formula again.
  void formula_windows_closed();
  // The formula in the single-mix globals into its place of the set (and the
  // merged rows); a solve without optimum is not kept as its solution.
  void store_formula();
  // MB_IMPLIMENTATION over these rows: on success they are the set's.
  bool load_set(const std::string& name, const std::vector<formula::SetRow>& rows, bool keep,
                const Notice* loaded = nullptr, bool* told = nullptr);
  bool reload(std::vector<formula::SetRow> rows, std::string* why);
  // The set file typed in the name dialog (see NEWSETDOLUSTUR).
  std::optional<fs::path> set_file_named(const std::string& typed);
  // The set's save as one change (formula::save_set): the set file (when
  // `set_file`: the open one, or `new_file`) and the changed formulas (when
  // `formulas`, with the set's solution), or none; its failure told. A new file
  // is locked for the save and becomes the set's file once written (the old
  // one let go); until then nothing of it is made. True also when nothing was
  // to be saved. A set file written but not known to be on disk (its folder's
  // sync failed) leaves the rows marked changed (LSETLISTDEG), so that the next
  // save writes it again; `closing`: the set closes after the save, and the
  // warning says to open it before saving it again.
  bool save_set(bool set_file, bool formulas, const fs::path* new_file = nullptr, bool closing = false);
  // A save is to be made: the data folder settled before anything is checked
  // (SetFileState::settle_first); false, told, when it could not be.
  bool settled_first();
  // Save and Save As (`save_as`: the new file) with the set's windows: the
  // formula they show stored into the set, a set without a file named, the
  // formulas' question, then save_set; the caption names a new file once the
  // set is in it.
  bool save_command(const fs::path* save_as);
  // Whether the set's changed formulas go with its save: false when none
  // changed or the user said Hayır; none for İptal (nothing is saved).
  std::optional<bool> formulas_to_save();
  bool run_set_report(bool current);
  bool all_formula_report(bool current);
  bool one_formula_report(bool current, std::size_t index);
  // The formula of the set in the single-mix globals (1-based; 0 none).
  void link_formula(std::size_t n) { NSETFORMUL_ = n; }
  // The set rows are as in the set file (saved), or the set is gone.
  void saved_or_closed() { LSETLISTDEG_ = LYENISET = false; }

  // The set's file on disk: its table (MBSETSERVER), lock, read-only disk,
  // waiting save's version and what a failed save left.
  SetFileState file_{hooks.tell, hooks.ask};
  bool LSETLISTDEG_ = false;  // rows changed: formulas added or removed, amounts changed
  bool LSFMENUACIK_ = false;  // the four single-formula items are enabled
  bool LSFKAPANDI_ = false;   // a formula window's chooser has already written its formula back
                              // (set by choose_set_formula, cleared by to_all_formulas)
  std::size_t NSETFORMUL_ = 0;  // position (1-based) of the formula in the single-mix globals; 0 none
  bool loaded_ = false;
  // The farm's reference matrix and nutrient definitions as the set's
  // formulas were read with them (QENrmdo=1).
  using ReferenceRead = std::pair<FileIdentity, FileIdentity>;
  static ReferenceRead reference_tables_now();
  ReferenceRead reference_read_;
  optimizer::SolveOutcome last_solve_;     // of the last multi-mix solve
};

// The session's multi-mix state.
MultiMix& multi_mix();

} // namespace zeva::mixes
