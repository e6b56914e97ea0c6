#pragma once
// Single-mix mode without windows: the open data file (SBSERVER, SBDATAFILE),
// open, close, conversion, save, save-as and new file over the formula model,
// the menu state, the solve-and-report command, the farm's feed-code table as
// the formula-code combo sees it, and the active-matrix and price-list reports.
//
// The session holds the program's one SingleMix (single_mix()); the shell
// window answers its hooks: combo selection, editors, caption, status bar, menu state.
// Every hook may be left empty (tests leave most of them empty).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared_tables/reference_tables.h"
#include "shared_tables/table_servers.h"
#include "formula/formula_model.h"
#include "optimizer/catalogue.h"
#include "platform/file_guard.h"
#include "platform/message_service.h"

namespace zeva::mixes {

namespace fs = std::filesystem;

// Menu items of the single-mix menu whose state follows the open formula.
namespace sb_id {
inline constexpr int kNew = 871;
inline constexpr int kOpen = 873;
inline constexpr int kClose = 874;
inline constexpr int kSave = 876;
inline constexpr int kSaveAs = 877;
inline constexpr int kIngredients = 881;
inline constexpr int kNutrients = 882;
inline constexpr int kMatrixEdit = 884;
inline constexpr int kSplit = 886;
inline constexpr int kSolve = 888;
inline constexpr int kActiveMatrix = 890;
inline constexpr int kPriceList = 892;
inline constexpr int kAddCodes = 896;
} // namespace sb_id

// Which of the items above are enabled.
struct MenuState {
  bool open = false;   // 874, 876, 877, 881, 882
  bool lists = false;  // 884, 886: at least 2 ingredients and 2 constraint rows
  bool solve = false;  // 888, 890: a matrix of at least 2 x 2
  // (id, enabled) for every item the state decides.
  std::vector<std::pair<int, bool>> items() const;
  bool enabled(int id) const;
};

inline constexpr const char* kModeCaption = "ZEVA_Tuvo 1.2 - VOD Tekli Karma Yem Formülü Hazırlama Modülü";
inline constexpr const char* kNoFileCaption = "ZEVA_Tuvo 1.2 - VOD Tekli Karma Yem Formülü Hazırlama Uygulaması";
inline constexpr const char* kSavedStatus = "Değişikliklerin kaydı yapıldı...";
inline constexpr const char* kComboPlaceholder = "< Karma yem kodu >";

// A path names a data file (formula::is_data_file_name).
bool is_data_file_path(const std::string& path);

// The canonical form of a path for same-file tests (the file need not exist).
fs::path canonical_of(const fs::path& p);
// The file lies directly in the open farm's data folder.
bool in_data_folder(const fs::path& file);

// What the shell window does for single-mix mode. The shell sets every hook
// but open_pdf and overwrite_changed, whose absence has a meaning of its own
// (unset_hooks names those it left unset).
struct SingleMixHooks {
  std::function<void()> close_children;                // CLOSECHILDREN: editors write back and close
  std::function<void()> close_pads;                    // CLOSINGCHILD2
  std::function<void(const std::string&)> caption;
  std::function<void(const std::string&)> status;
  std::function<void(const MenuState&)> menu_state;
  std::function<void(const fs::path&)> select_code;    // SETFCODETOCB
  std::function<void()> refill_combo;                  // REFILLCB, entry 1 selected
  std::function<void()> reset_combo;                   // entry 1 selected
  std::function<void()> open_ingredients;              // YM_GIRIS_SB
  std::function<void()> show_report;                   // REPORTPAD on the last report
  // PDFOPEN; default: the desktop viewer. False with the reason when it cannot be started.
  std::function<bool(const fs::path&, std::string* why)> open_pdf;
  // Asked before a save when another program has changed the open file since it
  // was read: true overwrites it. None: the save is refused with a box.
  FileGuard::OverwriteChanged overwrite_changed;
  // The boxes of the commands (failures, refusals) and their questions (save
  // the changes? overwrite?).
  NoticeFn tell;
  AskFn ask;
  // How a solve went (refused, or ended without optimum), told by the window
  // (show_solve_outcome).
  std::function<void(const optimizer::SolveOutcome&)> solve_outcome;
};

// The names of the hooks a shell must set that are unset.
std::vector<std::string> unset_hooks(const SingleMixHooks& hooks);

// Answers of the new-data-file dialog.
struct NewFileAnswers {
  std::string CDOSYA;         // file name as typed
  std::string CFKOD;          // feed code
  std::string CFNAME;         // feed name
  ShownAnimalType IHAYTURU;   // animal type as the list showed it, number 0 for none
};

// What the solve command showed.
enum class ReportShown { None, Pad, Pdf };

class SingleMix {
public:
  SingleMix() = default;
  SingleMix(const SingleMix&) = delete;
  SingleMix& operator=(const SingleMix&) = delete;

  WindowHandle owner = nullptr;
  SingleMixHooks hooks;

  std::unique_ptr<DBSERVERR> SBSERVER;  // the open data file, shared
  // The open data file's lock and the file as it was read: another program's
  // save in between is found before ours replaces it.
  FileGuard SBGUARD;
  fs::path SBDATAFILE;                  // set after a complete load; empty when none
  bool LRESETOCB = true;

  bool is_open() const { return !SBDATAFILE.empty(); }

  // Open and close.
  bool DOOPENFILE_SB(const std::string& path, char mode = 'E');
  bool DATAFOPEN_SB(const fs::path& file);
  bool ESKIDDONUSTUR(const fs::path& file);
  void KAYITLICOZUM();
  // Closes the open file after the close question ("… veriler değişti!"):
  // Evet saves, Hayır discards, İptal (Escape, the box's close button) keeps the
  // file open with its changes, as does a save that failed. False when it stays.
  bool FILECLOSE_SB();
  void CLOSEDATA();
  MenuState MI_ENADISABLE();
  // Entering the mode: combo back to its first entry on the next close.
  void POSTINIT_SB();

  // Save, Save As (with the name chosen in the dialog), new file.
  bool KAYDET();
  bool FKAYDET(const std::string& chosen_path);
  // A new file of the dialog's answers. Refused, nothing written, when the
  // animal types were changed since the dialog read them so that its type is
  // no longer the one it showed: *types_changed (when given) is then true,
  // and the dialog is to be shown again with the list read anew.
  bool YENIDOSYAGIR(const NewFileAnswers& answers, bool* types_changed = nullptr);
  // The constraint rows of an animal type into `f`: names, units, codes, the
  // weight row fixed at 1, an empty matrix row each. The type is one found
  // (resolve_animal_type) in the same read or change of the farm's folder.
  // False, `f` untouched, with the box in *failure when the flag or nutrient
  // table cannot be read.
  bool GETBMFROMHTBS(formula::Formula& f, const AnimalTypeFlags& type, Notice* failure);

  // Solve with the report (the optimizer asks for the report data).
  ReportShown COZUM();
  bool TOPDF_OZET();

  // The two list reports: written under DATAROOT/Temp_Data and shown.
  bool DOAMATREPORT();
  bool DOHMFIATLIST();

private:
  void tell(const Notice& notice) const;
  void close_server();
  void status(const std::string& text);
  void caption(const std::string& text);
  // The close question for changed data; true when the file may be left.
  bool settle_changes();
  // A save begins: what other programs' saves left in the data folder settled
  // and told (settle_data_folder_first); false, told, when it could not be.
  bool settled_first();
  // The new file's one change: its code registered and its file written with
  // the animal type's rows, or neither (false, the box in *failure;
  // *types_changed when its type is no longer as the dialog showed it). A file
  // at `path` that is not the one the user agreed to replace (`agreed`) is
  // asked about again first.
  bool new_file_written(const fs::path& path, const std::string& name, const NewFileAnswers& a,
                        FileIdentity* agreed, Notice* failure, bool* types_changed);
};

// The session's single-mix state.
SingleMix& single_mix();

// ---- the farm's feed-code table --------------------------------------------------

// The formula-code combo's entries: (shown text, value). Entry 1 is the
// placeholder; entry k + 1: "   " + k (2 wide) + ".- " + code, value the data file
// name. Empty when the table cannot be opened.
// The feed-code functions below give the notices of their failures and
// refusals to `tell`, the window's boxes.
using ComboEntries = std::vector<std::pair<std::string, std::string>>;
ComboEntries GETFKODLIST(const NoticeFn& tell);
// The code part of an entry: its shown text after the first ".- ".
std::string combo_code(const std::string& shown);
// The number of an entry (text before its first "."); 0 for the placeholder.
int combo_number(const std::string& shown);
// The entry a new code takes at the end of the list.
std::pair<std::string, std::string> next_combo_entry(const ComboEntries& list, const std::string& code,
                                                      const std::string& file);
// Position (0-based) of the entry whose code is that code (Turkish upper case), or -1.
long combo_find(const ComboEntries& list, const std::string& code);

// The feed code registered for a data file, "" when none.
std::string KODBUL(const fs::path& path, const NoticeFn& tell);
// Registers a code for a data file name; false (with its notice) for a
// duplicate code or a table that cannot be opened or written. A change of the
// table's folder (busy: refused, told).
bool ADDFEEDKOD(const std::string& code, const std::string& feed_name, const std::string& file_name,
                const NoticeFn& tell);
// The registration itself, inside the caller's change of the table's folder:
// appended (its record in *added), or, when the code is registered already
// for a file `same` takes for the very file of this registration, left as it
// is (*added 0); false with the box in *said (shown once the change is over):
// "<code> kodu mevcut...", the table's open or write failed. A record half
// written is taken out again.
using SameRegistration = std::function<bool(const std::string& registered_file)>;
bool register_feed_code(const std::string& code, const std::string& feed_name, const std::string& file_name,
                        const SameRegistration& same, std::uint32_t* added, Notice* said);
// Whether register_feed_code would go through, looked at only: true when the
// code is free or registered already for the very file (*registered then),
// false with its box in *said when it is taken or the table cannot be read.
bool feed_code_free(const std::string& code, const SameRegistration& same, bool* registered, Notice* said);
// Takes record `record` out of the table again (deleted and packed), inside
// the caller's change; false with the box in *said.
bool unregister_feed_code(std::uint32_t record, Notice* said);
// Offers (through `ask`) to delete the records without a code or whose data
// file is missing; deletes them only on Yes.
void CODEANDDFCONT(const NoticeFn& tell, const AskFn& ask);
// Start-up check of the table: created when missing; a table of another layout is
// reported and left alone. False when it is not usable.
bool BASEFKCONTROL(const NoticeFn& tell);

// Field tests of the new-file dialog: true (with an information notice) when
// the code (its first 15 characters) or the data-file name is registered
// already, in any letter case. A table that cannot be opened finds nothing.
bool ISFKODEXIST(const std::string& code, const NoticeFn& tell);
bool ISDADIMEVCUT(const std::string& file_name, const NoticeFn& tell);
// A feed code as typed into the dialog: trimmed, "_" turned into "-".
std::string feed_code_as_typed(const std::string& text);
// The data-file name the dialog tests for a typed name: CHRCONT + ".QXD"; "" for blank.
std::string file_name_to_test(const std::string& text);
// The animal types of the open farm for the new-file dialog: the prompt
// ("< Hayvan türü seçiniz >", 0), then (HTNAME, KOD) per record. Empty when the
// table cannot be opened.
std::vector<std::pair<std::string, int>> animal_type_list(const NoticeFn& tell);

// Rows of the feed-code entry window: data files of DATAFOLDER (*.QXD) without a
// record, and records that name a file but lack code or name. `record` is the
// record number of an incomplete record, 0 for an unregistered file.
struct CodeRow {
  std::string FEED_KOD, FEED_NAME, DATA_FNAME;
  std::uint32_t record = 0;
};
// False when the table cannot be opened (the opener's notice to `tell`).
bool unregistered_code_rows(std::vector<CodeRow>* rows, const NoticeFn& tell);
// Writes the rows that have a code: an incomplete record is completed in place,
// an unregistered file gets a new record. A code that is registered already, or
// given to two rows, is refused (information notice) and that row is not
// written. Returns the number of rows written; -1 when the table cannot be opened.
int save_code_rows(const std::vector<CodeRow>& rows, const NoticeFn& tell);

// The rows of the farm and feed detail dialog for a data-file name: {number
// (2 wide), farm line, feed line}; the missing side of a row is 35 blanks.
struct DetailRow {
  std::string NUM, ISLDESC, KYEMDESC;
};
std::vector<DetailRow> farm_feed_detail_rows(const std::string& data_file_name, const NoticeFn& tell);

// ---- the list reports -----------------------------------------------------------

// The active-matrix report of a formula, lines of 100 characters, CR LF, form feeds.
std::string active_matrix_text(const formula::Texts& ingredients, const formula::Texts& rows,
                               const formula::Matrix& matrix, const std::string& file_base);
struct PriceRecord {
  std::string KOD, YM_ADI, FIATI;
};
std::string price_list_text(const std::vector<PriceRecord>& records);
// DATAROOT/Temp_Data, created when missing; empty (with its notice) when it cannot be.
fs::path temp_data_folder(const NoticeFn& tell);
// A report written into `folder` (the data folder, or Temp_Data) by `write`,
// inside a change of that folder: another program's change of it is waited
// for, and what the change settled is told to `tell` once it is over. False
// with the box in *failure ("Rapor dosyası oluşturma başarısız!" and why) when
// the change could not begin, else what `write` says. A PDF report's text goes
// into PDF_Out of the data root (`pdf`): that folder is made first, in a
// change of the root that ends before the change of `folder` begins (the
// root's lock comes before the data folder's).
bool report_written(const fs::path& folder, const NoticeFn& tell, Notice* failure, const std::function<bool()>& write,
                    bool pdf = false);

// ---- an example formula ---------------------------------------------------------

// Writes a ready-to-solve broiler-grower data file from the open farm's reference
// tables (make_sample_formula of shell/setup.h): the rows of the animal type,
// which must carry HP, MEK, HS, CA, YP, NA, LIZ and MET, with a few limits, and
// ten priced ingredients. False (with *error) when the tables lack what it needs.
bool make_example_formula(const fs::path& file, int animal_type, std::string* error);

} // namespace zeva::mixes
