// Developer tool: two maintenance and two formulation programs on one farm,
// killed and started again at random moments, and a check after every action
// that the farm is whole.
//
//   tool_farm_programs [--minutes 10] [--actions N] [--seed N] [--dir folder] [--keep]
//
// CTest runs it briefly (bench/CMakeLists.txt): a fixed seed and a fixed
// number of actions, which give the same choices at every run as far as the
// programs' timing allows.
//
// The tool lays a fresh home through the setup step's own code (the starter
// database, whose nutrients get units of their own so that one nutrient's unit
// is never another's, the sample formulas ORNEK1..ORNEK5 and their feed codes),
// sets QENrmdo=1 (formulas take prices, stock, matrix and units from the farm's
// reference tables) and makes two sets, S1SET.QEN (ORNEK1..3) and S2SET.QEN
// (ORNEK3..5). It starts four programs, each a process of its own running the
// programs' core code without windows, the boxes and questions answered by a
// scripted user: programs 1 and 2 are maintenance programs, which loop at
// random over prices changed in the matrix editor (maint::load_matrix,
// save_matrix), a nutrient added, inserted, deleted or moved in the nutrient
// editor (NutrientList), an animal type inserted, renamed or deleted in the
// codes editor (AnimalTypeList), one type's flags changed in the flags editor
// (load_flag_editor, save_flag_rows), now and then a new farm (YENIISLETME;
// also again under the code of a farm folder that a killed one left without
// its record) and a backup (backup_farm); programs 3 and 4 are formulation
// programs, which loop over a formula opened, solved and saved (Kaydet), a new
// formula for an animal type (Dosya > Yeni, then Kaydet) and a set opened,
// solved and saved (Kaydet, or Kapat -> Evet). Some actions are two programs'
// at about the same moment (one offers it, another takes it at its next
// turn): a new user added under one name by two programs (any two), through
// the user dialog's add mode; and a Dosya > Yeni whose user picks an animal
// type in the dialog's list and waits while a maintenance program inserts a
// type at the top and saves, then presses Tamam. The question whether to save
// over another program's change is answered Evet or Hayır at random. This
// process kills the programs with SIGKILL at random moments (now and then just
// after a save began or passed its commit point; a save's file steps are
// slowed a little now and then) and starts them again; a start runs the
// log-on's settling.
//
// Every save carries a stamp that tells it apart: the matrix editor's the
// price of Çavdar (no sample formula's ingredient: the token / 100), the
// nutrient editor's the name of SULFUR ("Kükürt #<token>"), the codes editor's
// the name of the type Koyun-Kuzu ("Koyun-Kuzu #<token>"), the flags editor's
// the type's flags themselves (drawn at random), a formula's save its token in
// a report parameter. A save logs what it is to write (the matrix's prices,
// the nutrient and unit it adds, the type it inserts or renames, the flags it
// gives a type) before it begins, synced, and how it ended. After every action
// and every kill, under the read locks of the farm's folder, its data folder,
// its backup folder, the program folder and every farm's folder, and at the
// end (nothing running, after one more start has settled everything and made
// again every farm whose folder a killed one left without a record), this
// process reads the files and checks:
//  1. the farm's tables agree: reference_tables_match on matrix, nutrients and
//     flags; the flag fields past the animal-type count hold nothing; each
//     type's flags are its own (flags that a save given that type wrote, or
//     its flags from the setup or from its insertion, never another type's);
//     each nutrient's unit is the one it was made with; the matrix's prices
//     are those of the save whose stamp it holds. The backup folder's tables
//     agree too.
//  2. every formula's units and prices come from one version of the reference
//     tables: each nutrient row's unit is that nutrient's unit, and one
//     version of the matrix (the setup's or one a matrix save wrote) gives
//     every ingredient its price;
//  3. every save told saved is on disk, or a later save wrote over it: no
//     table, type or formula holds the stamp of a save that ended before a
//     save that wrote it began (with nothing left to settle); a type's flags
//     may go back to older ones only where a save was told Evet to saving over
//     another's change (or was killed). No stamp of a save that was refused,
//     declined or cancelled is anywhere;
//  4. every feed code in the feed-code table is one a Dosya > Yeni registered
//     (or a sample's) and has its file, and no refused Dosya > Yeni left its
//     code or its file; a Dosya > Yeni's formula has the nutrient rows of the
//     animal type picked, by name (flags that type had at some time);
//  5. every farm of the farm table has its folder, its data folder and its
//     four tables, which agree; no code is there twice and no refused new farm
//     left its record; a new farm made again under the code of a folder left
//     without a record is refused only when another program's change held a
//     folder;
//  6. every user name is in the user table once, every user told added is
//     there, and at the end each logs on with its password.
// A program that ends by itself, or a box that says a program stopped
// half-way while none was killed since the folders were last seen settled, is
// a fault too. A fault of what the files hold is told when a check first finds
// it and again only after a check found it gone; the last check tells every
// one it finds ("at the end: ..."). The counts are printed, each fault with
// what it saw, and the tool exits 1 on any fault. The folder is kept for a
// look when a fault was found (or with --keep), with each program's log and
// its boxes and questions (log-p1, diag-p1.txt, ...).
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/program_runs.h"
#include "bench/scripted_program.h"
#include "common/array_server.h"
#include "common/folder_read.h"
#include "common/folder_set.h"
#include "common/usual.h"
#include "formula/data_file.h"
#include "formula/formula_object.h"
#include "formula/set_document.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "maintenance/animal_types.h"
#include "maintenance/backup.h"
#include "maintenance/farms.h"
#include "maintenance/matrix_rules.h"
#include "maintenance/matrix_table.h"
#include "maintenance/nutrient_definitions.h"
#include "maintenance/reference_rows.h"
#include "maintenance/startup.h"
#include "mixes/multi_mix.h"
#include "mixes/open_formula_solves.h"
#include "mixes/quiet_hooks.h"
#include "mixes/single_mix.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/farm_table.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/user_table.h"
#include "shell/setup.h"
#include "startup/logon.h"
#include "startup/startup.h"

using namespace zeva;
using namespace zeva::bench;
namespace fs = std::filesystem;
namespace fm = zeva::formula;

namespace {

// ---- the farm ---------------------------------------------------------------------------------------

constexpr const char* kFormulas[] = {"ORNEK1.QXD", "ORNEK2.QXD", "ORNEK3.QXD", "ORNEK4.QXD", "ORNEK5.QXD"};
struct SetPlan {
  const char* file;
  std::vector<std::string> formulas;
};
const SetPlan kSets[] = {{"S1SET.QEN", {"ORNEK1.QXD", "ORNEK2.QXD", "ORNEK3.QXD"}},
                         {"S2SET.QEN", {"ORNEK3.QXD", "ORNEK4.QXD", "ORNEK5.QXD"}}};
// The stamps of the reference tables' saves (see the top of the file).
constexpr const char* kStampIngredient = "Çavdar";
constexpr const char* kStampNutrient = "SULFUR";
constexpr const char* kStampNutrientName = "Kükürt #";
constexpr const char* kStampType = "Koyun-Kuzu";
constexpr const char* kStampTypeName = "Koyun-Kuzu #";
constexpr const char* kTypeName = "Tür #";  // a type the codes editor inserts or renames
constexpr char kAddedNutrient = 'Z';       // the abbreviation of a nutrient the editor adds: Z<token>
constexpr long kSetupToken = 1;

constexpr int kPrograms = 4;  // 1, 2: maintenance; 3, 4: formulation
bool is_maintenance(int program) { return program <= 2; }

enum Kind {
  Matrix, Nutrients, Types, TypeAtTop, Flags, Farm, Backup, UserAdd,
  FormulaKaydet, FormulaNew, FormulaNewBesideInsert, SetKaydet, SetKapat, kKinds
};
constexpr const char* kKindNames[] = {"matrix",      "nutrients",      "types",      "type_at_top", "flags",
                                      "farm",        "backup",         "user_add",   "formula_kaydet",
                                      "formula_new", "formula_new_beside_insert", "set_kaydet", "set_kapat"};
constexpr const char* kKindTitles[] = {"matrix prices", "nutrient editor", "animal-type codes", "type at the top",
                                       "flags editor",  "new farm",        "backup",            "user added",
                                       "formula Kaydet", "Dosya > Yeni",   "Dosya > Yeni, insert", "set Kaydet",
                                       "set Kapat -> Evet"};

bool is_new_formula(Kind kind) { return kind == FormulaNew || kind == FormulaNewBesideInsert; }

Kind kind_named(const std::string& name) {
  for (int k = 0; k < kKinds; ++k)
    if (name == kKindNames[k]) return Kind(k);
  throw std::invalid_argument(name);
}

std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : sep) + p;
  return s;
}
std::string joined(const std::vector<std::string>& parts, char sep) { return joined(parts, std::string(1, sep)); }

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
  return parts;
}

std::string text_of(const Usual& u) { return is_text(u) ? std::get<std::string>(u) : std::string(); }

// A price as the tables and formulas hold it, in cents; nullopt for a blank one.
std::optional<long long> cents(const std::string& text) {
  const std::string t = fm::trim(text);
  if (t.empty()) return std::nullopt;
  return std::llround(VAL(t) * 100);
}

std::string price_text(long long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
  return text;
}

// The token after `prefix` in a text ("Kükürt #123" -> 123); 0 when the text
// has the prefix and no token after it, -1 when it lacks the prefix.
long token_after(const std::string& text, const std::string& prefix) {
  const std::string t = fm::trim(text);
  if (t.rfind(prefix, 0) != 0) return -1;
  const long token = token_digits(std::string_view(t).substr(prefix.size()));
  return token < 0 ? 0 : token;
}

// ---- a formula's stamp -------------------------------------------------------------------------------

// The formula's token: the setup's when it has none, -2 for what is no token.
long formula_token(const fm::Formula& f) {
  const std::string t = f.AFDEFPARMS.size() > fm::PRM_FEED ? fm::trim(f.AFDEFPARMS[fm::PRM_FEED]) : "";
  if (t.rfind("ZT", 0) != 0) return kSetupToken;
  return token_digits(std::string_view(t).substr(2));
}

// ---- a program ------------------------------------------------------------------------------------------

// One start of one program: its loop of actions.
class Program : public ScriptedProgram {
public:
  using ScriptedProgram::ScriptedProgram;
  int run(bool settle_only);

private:
  void act(Kind kind);
  void act(Kind kind, const std::function<void()>& body) { action(kKindNames[kind], body); }
  bool take_offered();
  void offer_user();
  void add_user(const std::string& name);
  void begin_save(Kind kind, const std::vector<std::string>& fields, long token) {
    ScriptedProgram::begin_save(kKindNames[kind], fields, token);
  }
  void refused_to_open(Kind kind, const Notice& why = {}) {
    tell(why);
    ScriptedProgram::refused_to_open(kKindNames[kind]);
  }
  maint::OverwriteTables save_over() {
    // The editors' question before a save over another program's save, a box of its own.
    return [this](const std::string& question) {
      return ask({"Uyarı...", question, MsgIcon::Question}, MsgButtons::YesNo) == MsgAnswer::Yes;
    };
  }

  // The maintenance program.
  int run_maintenance(bool settle_only);
  bool open_base_farm();
  bool farm_settled();
  void matrix_prices();
  void nutrients();
  bool animal_types(bool at_top = false);
  void flags();
  void new_farm(const std::string& retry_code = {});
  std::vector<std::string> farm_folders_without_record();
  void backup();

  // The formulation program.
  int run_formulation(bool settle_only);
  void formula_kaydet();
  void formula_new(bool beside_insert);
  void set_action(Kind kind);
};

// The program code the user-add and Dosya > Yeni actions call, each as its window does.

// The user dialog's Tamam in its add mode: the logged-on user's password, the new user's twice, its name.
bool add_user_in_dialog(const std::string& name, const std::string& password, Notice* failure) {
  startup::state().CURRENTUSER = kDefaultUserName;  // as the log-on left it
  startup::PasswordChange dialog(true, startup::state().CURRENTUSER);
  return dialog.PBTAMAM(failure, kDefaultUserPassword, password, password, name) ==
         startup::PasswordChange::Fault::None;
}

// The new-file dialog's list of animal types, read as the dialog reads it when it opens: the
// first row is the blank choice.
using TypeChoice = std::pair<std::string, int>;
std::vector<TypeChoice> new_file_type_list(const NoticeFn& tell) { return mixes::animal_type_list(tell); }

// The new-file dialog's Tamam with `type` picked in its list.
bool new_file_from_dialog(const std::string& file, const std::string& feed_name, const TypeChoice& type) {
  return mixes::single_mix().YENIDOSYAGIR({file, file, feed_name, {type.second, type.first}});
}

int Program::run(bool settle_only) {
  Session session;
  if (!begin_run()) return 8;
  return is_maintenance(id_) ? run_maintenance(settle_only) : run_formulation(settle_only);
}

void Program::act(Kind kind) {
  act(kind, [&] {
    switch (kind) {
      case Matrix: matrix_prices(); break;
      case Nutrients: nutrients(); break;
      case Types: animal_types(); break;
      case Flags: flags(); break;
      case Farm: new_farm(); break;
      case Backup: backup(); break;
      case UserAdd: offer_user(); break;
      case FormulaKaydet: formula_kaydet(); break;
      case FormulaNew: formula_new(false); break;
      case FormulaNewBesideInsert: formula_new(true); break;
      case SetKaydet:
      case SetKapat: set_action(kind); break;
      case TypeAtTop:  // only for a Dosya > Yeni that offers it
      case kKinds: break;
    }
  });
}

// ---- actions of two programs at once ----------------------------------------------------------------

// An action that another program offered, done beside it: the user it adds added here too
// (any program), or (a maintenance program) an animal type inserted at the top and saved while
// its Dosya > Yeni waits. False when none was offered.
bool Program::take_offered() {
  if (std::optional<Offer> o = take("users")) {
    act(UserAdd, [&] { add_user(o->what); });
    return true;
  }
  if (std::optional<Offer> o = is_maintenance(id_) ? take("types") : std::nullopt) {
    bool saved = false;
    act(TypeAtTop, [&] { saved = animal_types(true); });
    finished(*o, saved ? "saved" : "not saved");
    return true;
  }
  return false;
}

// A new user's name offered to the other programs, and added here once one took it (or no one
// did within a while).
void Program::offer_user() {
  const long token = next_token();
  const std::string name = "K" + std::to_string(token);
  if (const fs::path offered = offer("users", token, name); !offered.empty()) taken(offered, std::chrono::seconds(2));
  add_user(name);
}

void Program::add_user(const std::string& name) {
  const long token = next_token();
  const std::string password = "S" + std::to_string(token);
  begin_save(UserAdd, {name, password}, token);
  Notice failure;
  const bool added = add_user_in_dialog(name, password, &failure);
  tell(failure);
  end_save(token, added ? "saved" : "refused");
}

// ---- the maintenance program ----------------------------------------------------------------------------

int Program::run_maintenance(bool settle_only) {
  if (maint::start_program(tell_fn()) != maint::StartOutcome::Ready) {
    log("start_failed", true);
    return 3;
  }
  if (!open_base_farm()) {
    log("start_failed", true);
    return 4;
  }
  slow_steps();
  log("ready", true);
  if (settle_only) {
    // A farm folder that a killed new farm left without its record is made
    // again under its code, as a user would try it again.
    for (const std::string& code : farm_folders_without_record()) new_farm(code);
    return 0;
  }
  return act_until_exhausted([&] {
    if (take_offered()) return;
    const std::size_t n = pick(100);
    act(n < 25 ? Matrix : n < 44 ? Nutrients : n < 63 ? Types : n < 88 ? Flags : n < 91 ? Farm : n < 95 ? Backup
                                                                                                  : UserAdd);
  });
}

bool Program::open_base_farm() {
  Notice failure, warning, settled;
  const bool opened = maint::open_farm(kBaseFarm, &failure, &warning, &settled);
  tell(settled);
  tell(opened ? warning : failure);
  return opened;
}

// As every farm command and every editor's save begins: what dead programs left
// in the farm's folders settled and told.
bool Program::farm_settled() {
  std::string why;
  Notice settled;
  const bool ok = maint::settle_open_farm(&why, &settled);
  tell(settled);
  if (!ok) tell(error_notice(startup::unsettled_farm_text(why)));
  return ok;
}

void Program::matrix_prices() {
  if (!farm_settled()) return refused_to_open(Matrix);
  maint::TablesRead read;
  read.remember(folder_set().FARMFOLDER, {kMatrixTable, kNutrientTable});
  std::vector<maint::MatrixNutrient> nutrients;
  maint::MatrixData data;
  Notice failure;
  if (!maint::read_matrix_nutrients(&nutrients, &failure) || !maint::load_matrix(&data, &failure))
    return refused_to_open(Matrix, failure);
  pause();
  const long token = next_token();
  // The price and stock dialog's rows, some prices changed, the stamp's too.
  ARRAYSERVER rows(data.fields, data.rows);
  maint::MatrixHandBack back;
  std::vector<std::size_t> priced;
  bool stamped = false;
  for (std::size_t i = 0; i < rows.DATA().size(); ++i) {
    Row r = rows.DATA()[i];
    r.resize(maint::kMatStock);
    const std::string name = fm::trim(text_of(r[maint::kMatName - 1]));
    if (name == kStampIngredient) {
      char price[32];
      std::snprintf(price, sizeof price, "%.2f", double(token) / 100);
      r[maint::kMatPrice - 1] = std::string(price);
      stamped = true;
    } else if (cents(text_of(r[maint::kMatPrice - 1]))) {
      priced.push_back(i);
    }
    back.ARMSONUC.push_back(
        {r[maint::kMatKod - 1], r[maint::kMatName - 1], r[maint::kMatPrice - 1], r[maint::kMatStock - 1]});
  }
  if (!stamped || priced.empty())
    return refused_to_open(Matrix, error_notice("Çavdar ya da fiyatlı yem maddesi yok"));
  for (std::size_t n = 1 + pick(3); n > 0; --n) {
    Row& r = back.ARMSONUC[priced[pick(priced.size())]];
    const double was = VAL(fm::trim(text_of(r[maint::kPricePrice - 1])));
    char price[32];
    const double now = was * std::uniform_real_distribution<>(0.85, 1.15)(rng_);
    std::snprintf(price, sizeof price, "%.2f", std::max(0.01, now));
    r[maint::kPricePrice - 1] = std::string(price);
  }
  maint::apply_price_stock(rows, back);
  std::vector<std::string> prices;
  for (const Row& r : rows.DATA())
    prices.push_back(fm::trim(text_of(r[maint::kMatName - 1])) + "=" + fm::trim(text_of(r[maint::kMatPrice - 1])));
  begin_save(Matrix, {joined(prices, '|')}, token);
  std::string error;
  failure = {};
  const bool saved = farm_settled() &&
                     maint::save_matrix(data.fields, rows.DATA(), &error, &failure, &read,
                                        save_over(),
                                        tell_fn());
  tell(failure);
  if (!error.empty()) tell(error_notice(error));
  end_save(token, saved ? "saved" : declined_ && error.empty() && failure.empty() ? "declined" : "refused");
}

void Program::nutrients() {
  if (!farm_settled()) return refused_to_open(Nutrients);
  maint::NutrientList list;
  Notice failure;
  if (!list.load(&failure)) return refused_to_open(Nutrients, failure);
  pause();
  const long token = next_token();
  const std::vector<maint::NutrientRow>& rows = list.rows();
  std::vector<std::size_t> added, movable;
  std::optional<std::size_t> stamp_row;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string abbr = fm::trim(rows[i].ABRRE);
    if (abbr == kStampNutrient) stamp_row = i;
    if (!abbr.empty() && abbr[0] == kAddedNutrient) added.push_back(i);
    if (!maint::reserved_nutrient(abbr)) movable.push_back(i);
  }
  if (!stamp_row || movable.size() < 2) return refused_to_open(Nutrients, error_notice("SULFUR yok"));
  std::vector<std::string> what;
  const std::string abbr = kAddedNutrient + std::to_string(token), unit = "b" + std::to_string(token);
  const maint::DefinitionAnswer made{true, true, "Ek besin " + std::to_string(token), abbr, unit, STR(2, 11, 0)};
  const std::size_t n = pick(100);
  if (n < 30 && added.size() < 6) {
    const std::size_t at = list.append();
    list.apply(at, made);
    what = {"add", abbr, unit};
  } else if (n < 55 && added.size() < 6) {
    const std::size_t at = movable[pick(movable.size())];
    if (list.insert_blank(at) != maint::RowFault::None) return refused_to_open(Nutrients);
    list.apply(at, made);
    what = {"insert", abbr, unit};
  } else if (n < 75 && !added.empty()) {
    const std::size_t at = added[pick(added.size())];
    what = {"delete", fm::trim(rows[at].ABRRE), ""};
    if (list.remove(at) != maint::RowFault::None) return refused_to_open(Nutrients);
  } else {
    const std::size_t from = movable[pick(movable.size())];
    std::size_t to = movable[pick(movable.size())];
    if (to == from)
      to = movable[std::size_t(std::find(movable.begin(), movable.end(), from) - movable.begin() + 1) % movable.size()];
    what = {"move", fm::trim(rows[from].ABRRE), ""};
    if (list.choose(from) != maint::RowFault::None || list.move_chosen(to).fault != maint::RowFault::None)
      return refused_to_open(Nutrients);
  }
  // The stamp: SULFUR's name (its place may have moved).
  for (std::size_t i = 0; i < list.rows().size(); ++i)
    if (fm::trim(list.rows()[i].ABRRE) == kStampNutrient) {
      const maint::NutrientRow& r = list.rows()[i];
      list.apply(i, {false, true, kStampNutrientName + std::to_string(token), "", r.UNIT, STR(r.DECIM, 11, 0)});
    }
  begin_save(Nutrients, what, token);
  std::string error;
  maint::SaveResult result = maint::SaveResult::Failed;
  if (farm_settled())
    result = list.save(&error, save_over(), tell_fn());
  if (!error.empty()) tell(error_notice(error));
  end_save(token, result == maint::SaveResult::Saved || result == maint::SaveResult::Rebuilt ? "saved"
                  : result == maint::SaveResult::Cancelled                                    ? "declined"
                  : result == maint::SaveResult::Unchanged                                    ? "cancelled"
                                                                                              : "refused");
}

// At the top (for a Dosya > Yeni that waits meanwhile): an animal type inserted before every
// other, which renumbers them all. True when it was saved.
bool Program::animal_types(bool at_top) {
  const Kind kind = at_top ? TypeAtTop : Types;
  if (!farm_settled()) return refused_to_open(kind), false;
  maint::AnimalTypeList list;
  Notice failure;
  if (!list.load(&failure)) return refused_to_open(kind, failure), false;
  if (!at_top) pause();
  const long token = next_token();
  std::vector<std::size_t> others;
  std::optional<std::size_t> stamp_row;
  for (std::size_t i = 0; i < list.rows().size(); ++i) {
    const std::string name = fm::trim(list.rows()[i].HTNAME);
    if (name == kStampType || name.rfind(kStampTypeName, 0) == 0) stamp_row = i;
    else if (!name.empty()) others.push_back(i);
  }
  if (!stamp_row || others.empty()) return refused_to_open(kind, error_notice("Koyun-Kuzu yok")), false;
  const std::string name = kTypeName + std::to_string(token);
  std::vector<std::string> what;
  // Past 20 types (the inserts at the top add them) the codes editor deletes one.
  const std::size_t n = at_top ? 0 : list.rows().size() >= 20 ? 99 : pick(100);
  if (at_top || n < 40) {
    const std::size_t at = at_top ? 0 : pick(list.rows().size() + 1);
    if (at == list.rows().size()) {
      const maint::AnimalTypeList::Appended a = list.append();
      if (a.fault != maint::AnimalTypeList::Fault::None) return refused_to_open(kind, list.flags_failure()), false;
      list.rename(a.place, name);
    } else {
      if (list.insert_blank(at) != maint::AnimalTypeList::Fault::None)
        return refused_to_open(kind, list.flags_failure()), false;
      list.rename(at, name);
    }
    what = {"insert", "", name};
  } else if (n < 70 || list.rows().size() <= 6) {
    const std::size_t at = others[pick(others.size())];
    what = {"rename", fm::trim(list.rows()[at].HTNAME), name};
    list.rename(at, name);
  } else {
    const std::size_t at = others[pick(others.size())];
    what = {"delete", fm::trim(list.rows()[at].HTNAME), ""};
    if (list.remove(at) != maint::AnimalTypeList::Fault::None)
      return refused_to_open(kind, list.flags_failure()), false;
  }
  for (std::size_t i = 0; i < list.rows().size(); ++i) {
    const std::string was = fm::trim(list.rows()[i].HTNAME);
    if (was == kStampType || was.rfind(kStampTypeName, 0) == 0) list.rename(i, kStampTypeName + std::to_string(token));
  }
  what.push_back(kStampTypeName + std::to_string(token));
  begin_save(kind, what, token);
  std::string error;
  const bool saved =
      farm_settled() &&
      list.save(&error, save_over(), tell_fn());
  if (!error.empty()) tell(error_notice(error));
  end_save(token, saved ? "saved" : declined_ && error.empty() ? "declined" : "refused");
  return saved;
}

void Program::flags() {
  if (!farm_settled()) return refused_to_open(Flags);
  maint::FlagEditorData data;
  Notice failure;
  if (!maint::load_flag_editor(&data, &failure)) return refused_to_open(Flags, failure);
  if (data.type_names.empty() || data.rows.empty()) return refused_to_open(Flags);
  pause();
  const long token = next_token();
  const std::size_t type = pick(std::min<std::size_t>(data.type_names.size(), kMaxAnimalTypes));
  std::vector<std::string> on, all;
  for (maint::FlagRow& r : data.rows) {
    r.flags[type] = chance(0.5);
    all.push_back(fm::trim(r.ABRRE));
    if (r.flags[type]) on.push_back(fm::trim(r.ABRRE));
  }
  begin_save(Flags, {fm::trim(data.type_names[type]), joined(on, ','), joined(all, ',')}, token);
  std::string error;
  const bool saved = farm_settled() &&
                     maint::save_flag_rows(data.folder, data.rows, &error, &data.read,
                                           save_over(),
                                           tell_fn());
  if (!error.empty()) tell(error_notice(error));
  end_save(token, saved ? "saved" : declined_ && error.empty() ? "declined" : "refused");
}

// The codes of the folders under OPERATIONS that the farm table has no record of.
std::vector<std::string> Program::farm_folders_without_record() {
  std::vector<std::string> codes;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder_set().DATAROOT / "OPERATIONS", ec)) {
    const std::string code = e.path().filename().string();
    Notice failure;
    if (e.is_directory(ec) && maint::check_new_farm_code(code, &failure) == maint::FarmCodeFault::None)
      codes.push_back(code);
  }
  return codes;
}

void Program::new_farm(const std::string& retry_code) {
  // Now and then the code of a farm folder that a killed new farm left
  // without its record: the user tries again under the same code.
  std::string code = retry_code;
  if (code.empty() && chance(0.5)) {
    const std::vector<std::string> left = farm_folders_without_record();
    if (!left.empty()) code = left[pick(left.size())];
  }
  const bool retry = !code.empty();
  const long token = next_token();
  if (code.empty()) code = "F" + std::to_string(token);
  Notice failure;
  // The detail dialog's check of the code.
  if (maint::check_new_farm_code(code, &failure) != maint::FarmCodeFault::None) return refused_to_open(Farm, failure);
  maint::FarmDetails details;
  details[0] = code;
  details[1] = "Çiftlik " + std::to_string(token);
  begin_save(Farm, {code, retry ? "1" : "0"}, token);
  const bool made = farm_settled() && maint::YENIISLETME(details, tell_fn(), {});
  end_save(token, made ? "saved" : "refused");
  // Back to the farm the programs share.
  for (int i = 0; i < 20 && !open_base_farm(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (folder_set().FARMCODE != kBaseFarm) {
    log("base_farm_lost", true);
    std::_Exit(6);
  }
}

void Program::backup() {
  if (!farm_settled()) return refused_to_open(Backup);
  const long token = next_token();
  const fs::path folder = maint::default_backup_folder();
  begin_save(Backup, {folder.string()}, token);
  maint::NoticeHooks hooks;
  hooks.show = hooks.close = [] {};
  hooks.tell = tell_fn();
  hooks.ask = ask_fn();
  const bool made = maint::backup_farm(folder.string(), hooks);
  end_save(token, made ? "saved" : "refused");
}

// ---- the formulation program ----------------------------------------------------------------------------

int Program::run_formulation(bool settle_only) {
  if (int exit = 0; !start_formulation(&exit)) return exit;
  slow_steps();
  log("ready", true);
  if (settle_only) return 0;
  return act_until_exhausted([&] {
    if (take_offered()) return;
    const std::size_t n = pick(100);
    act(n < 36 ? FormulaKaydet
        : n < 44 ? FormulaNew
        : n < 56 ? FormulaNewBesideInsert
        : n < 60 ? UserAdd
        : n < 80 ? SetKaydet
                 : SetKapat);
  });
}

void Program::formula_kaydet() {
  mixes::SingleMix& sm = mixes::single_mix();
  const std::string file = kFormulas[pick(std::size(kFormulas))];
  if (!sm.DOOPENFILE_SB((folder_set().DATAFOLDER / file).string())) {
    refused_to_open(FormulaKaydet);
    return close_formula();
  }
  pause();
  const long token = next_token();
  { mixes::SB_ROPTIMIZER solved(nullptr, optimizer::SolveMode::CopyResults); }
  stamp_parameter(fm::sb(), token);
  begin_save(FormulaKaydet, {file}, token);
  const bool saved = sm.KAYDET();
  end_save(token, told_outcome(saved));
  close_formula();
}

// Beside an insert: the user looks a moment at the dialog with a type picked, and meanwhile
// a maintenance program inserts an animal type at the top and saves; then Tamam.
void Program::formula_new(bool beside_insert) {
  const Kind kind = beside_insert ? FormulaNewBesideInsert : FormulaNew;
  const std::vector<TypeChoice> types = new_file_type_list(tell_fn());
  if (types.size() < 2) return refused_to_open(kind);
  const TypeChoice type = types[1 + pick(types.size() - 1)];
  const long token = next_token();
  const std::string name = "Y" + std::to_string(token);
  std::string inserted = "0";
  if (beside_insert)
    if (const fs::path offered = offer("types", token, ""); !offered.empty() && taken(offered, std::chrono::seconds(2)))
      inserted = done(offered, std::chrono::seconds(20)).value_or("") == "saved" ? "1" : "0";
  begin_save(kind, {name + ".QXD", name, fm::trim(type.first), inserted}, token);
  bool saved = false;
  const bool made = new_file_from_dialog(name, "Yeni " + std::to_string(token), type);
  if (made) {
    stamp_parameter(fm::sb(), token);
    saved = mixes::single_mix().KAYDET();
  }
  end_save(token, told_outcome(saved), made);
  close_formula();
}

void Program::set_action(Kind kind) {
  mixes::MultiMix& mm = mixes::multi_mix();
  const SetPlan& plan = kSets[pick(std::size(kSets))];
  if (!mm.DOOPENFILE_MB((folder_set().DATAFOLDER / plan.file).string())) {
    refused_to_open(kind);
    return close_set();
  }
  pause();
  const long token = next_token();
  { mixes::MB_ROPTIMIZER solved(nullptr); }
  // Every formula of the set carries the token: the solve changed them all.
  fm::SetDocument& set = fm::mbset();
  std::vector<std::string> files;
  for (std::size_t i = 0; i < set.members.size(); ++i)
    if (fm::SFD_MANUPLATION* o = set.formula(i)) {
      stamp_parameter(*o, token);
      o->mark_object_changed();
      files.push_back(upper(fm::trim(set.members[i].DFPAN)));
    }
  set.mark_changed();
  begin_save(kind, {joined(files, ',')}, token);
  const bool saved = kind == SetKaydet ? mm.FILESAVE() : mm.FILECLOSE();
  end_save(token, told_outcome(saved));
  close_set();
}

// ---- the home the programs share --------------------------------------------------------------------

// The starter data of `from` into `to`, each nutrient but the weight and dry
// matter rows with a unit of its own ("%-03"), so that a unit shows which
// nutrient it was taken from.
bool lay_source(const fs::path& from, const fs::path& to, std::string* why) {
  std::error_code ec;
  fs::create_directories(to, ec);
  for (const char* name : {"animal_types.csv", "ingredients.csv", "samples.csv", "nutrients.csv"}) {
    std::string text;
    if (!read_regular_file(from / name, &text)) {
      *why = (from / name).string() + " not read";
      return false;
    }
    if (std::string(name) == "nutrients.csv") {
      std::string out;
      int n = 0;
      for (const std::string& line : split(text, '\n')) {
        std::vector<std::string> f = split(line, ';');
        if (!line.empty() && line[0] != '#' && f.size() > 2 && f[0] != "AGIRLIK" && f[0] != "KM") {
          char suffix[16];
          std::snprintf(suffix, sizeof suffix, "-%02d", ++n);
          f[2] += suffix;
          out += joined(f, ';') + "\n";
        } else {
          out += line + "\n";
        }
      }
      text = out;
    }
    std::ofstream file(to / name, std::ios::binary | std::ios::trunc);
    if (!file.write(text.data(), std::streamsize(text.size()))) {
      *why = (to / name).string() + " not written";
      return false;
    }
  }
  return true;
}

bool lay_home(const fs::path& root, const fs::path& source, std::string* why) {
  Session session;
  const SetupSession user;
  auto fail = [&](const std::string& what) {
    *why = what;
    return false;
  };
  if (!lay_source(source / "data" / "starter", root / "source" / "starter", why)) return false;
  std::ostringstream said;
  if (shell::run_setup({root / "home" / "prog", root / "source"}, said) != 0) return fail("setup: " + said.str());
  if (!write_setting("QENrmdo", "1")) return fail("QENrmdo not written");
  Notice failure;
  if (!startup::read_folders(&failure) || !startup::APP_INITIALIZE(box_tell())) return fail("start: " + failure.text);
  if (!startup::choose_farm(kBaseFarm, &failure)) return fail("farm: " + failure.text);
  for (const SetPlan& plan : kSets) {
    const auto chosen = [&](const std::vector<mixes::ListRow>& rows) {
      std::vector<std::size_t> chosen;
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::count(plan.formulas.begin(), plan.formulas.end(), upper(fm::trim(rows[i].file))))
          chosen.push_back(i + 1);
      return chosen;
    };
    const auto amounts = [](std::vector<mixes::AmountRow> rows) {
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i].amount = std::to_string(10 * (i + 1));
      return rows;
    };
    if (!make_set(plan.file, std::string("Küme ") + plan.file, chosen, amounts))
      return fail(std::string(plan.file) + " not made");
  }
  return true;
}

// ---- what the files hold ---------------------------------------------------------------------------

// `file` copied into `scratch`, where nothing else opens it; false when it
// cannot be read.
bool copy_out(const fs::path& file, const fs::path& scratch, fs::path* copy) {
  std::string bytes;
  *copy = scratch / file.filename();
  return read_regular_file(file, &bytes) && put_bytes(*copy, bytes);
}

std::string value_text(const FieldValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

// A farm's reference tables as one reading.
struct Tables {
  std::string unread;    // what could not be read
  std::string mismatch;  // why they do not agree (reference_tables_match)
  std::vector<maint::NutrientRow> nutrients;
  std::vector<maint::AnimalTypeRow> types;
  std::vector<maint::FlagRow> flags;
  int flag_fields = 0;
  std::vector<std::pair<std::string, std::string>> prices;  // YM_ADI, FIATI (deciphered), record order
};

Tables read_tables(const fs::path& folder, const fs::path& scratch) {
  Tables t;
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  fs::path copies[4];
  const char* names[] = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};
  for (int i = 0; i < 4; ++i)
    if (!copy_out(folder / names[i], scratch, &copies[i]))
      t.unread += std::string(t.unread.empty() ? "" : ", ") + names[i];
  if (!t.unread.empty()) return t;
  if (!maint::reference_tables_match(copies[0], copies[1], copies[2], &t.mismatch) && t.mismatch.empty())
    t.mismatch = "?";
  const auto read = [&](const fs::path& copy, const std::function<bool(DbfTable&, std::string*)>& rows) {
    DbfTable table;
    std::string why;
    if (table.open(copy, OpenOptions{true, true}) && rows(table, &why)) return table.field_count();
    t.unread += copy.filename().string() + (why.empty() ? "" : ": " + why) + " ";
    return -1;
  };
  read(copies[1], [&](DbfTable& d, std::string* w) { return maint::read_nutrient_rows(d, &t.nutrients, w); });
  read(copies[3], [&](DbfTable& d, std::string* w) { return maint::read_animal_type_rows(d, &t.types, w); });
  const int fields =
      read(copies[2], [&](DbfTable& d, std::string* w) { return maint::read_flag_rows(d, &t.flags, w); });
  t.flag_fields = std::max(0, fields - kFlagFixedFields);
  CRYPTDBSERVER matrix(copies[0], true, true);
  if (matrix.status() || !matrix.is_open()) {
    t.unread += std::string(kMatrixTable) + " ";
  } else {
    for (matrix.go_top(); !matrix.eof(); matrix.skip())
      if (!matrix.deleted())
        t.prices.emplace_back(fm::trim(value_text(matrix.FIELDGET("YM_ADI"))), value_text(matrix.FIELDGET("FIATI")));
  }
  return t;
}

// The rows of a table of `folder` (a copy of it read), each row the fields named.
bool read_rows(const fs::path& file, const fs::path& scratch, const std::vector<std::string>& fields,
               std::vector<std::vector<std::string>>* rows) {
  fs::path copy;
  DbfTable t;
  if (!copy_out(file, scratch, &copy) || !t.open(copy, OpenOptions{true, true})) return false;
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    std::vector<std::string> row;
    for (const std::string& f : fields) row.push_back(fm::trim(t.get_text(f)));
    rows->push_back(std::move(row));
  }
  return true;
}

// ---- the third role: starts, kills, checks ------------------------------------------------------------

struct Save {
  int program = 0;
  long start = 0;
  Kind kind = Matrix;
  std::vector<std::string> args;
  std::vector<std::string> slots;  // what it writes: "matrix", "nutrients", "types", "flags:<type>", "file:<NAME>"
  std::int64_t began = 0;
  std::int64_t ended = -1;  // its end line, or its program's death; -1 while it goes on
  std::string outcome;      // saved, refused, declined, cancelled, killed; "" while it goes on
  std::string said;         // the boxes of a save that did not save
  bool busy = false, asked_yes = false, seen = false;
  std::string asked_tables;  // the reference tables a question it said Evet to named
  bool returned = false;    // the command said it was done (Dosya > Yeni: its file and code made)
  bool undone() const { return outcome == "refused" || outcome == "declined" || outcome == "cancelled"; }
};

// The flags a save gave an animal type (or the setup, or its insertion): by
// abbreviation; a nutrient it does not name has none.
struct Pattern {
  long token = 0;
  std::map<std::string, bool> flags;
};

// What a formula file came to, kept while the file stays as it was.
struct FormulaCheck {
  std::string unread;
  long token = 0;
  std::string parameter;
  std::set<std::string> rows;  // its nutrient rows but the weight's and the dry matter's
  std::vector<std::string> unit_faults;
  std::vector<long> versions;  // the matrix versions that give every ingredient its price
  std::string price_fault;
};

struct Counts {
  long actions[kKinds] = {}, opens_refused[kKinds] = {};
  std::map<std::string, long> saves[kKinds];
  long busy = 0;
};

class Driver {
public:
  Driver(fs::path root, std::uint64_t seed, RunLength length)
      : root_(std::move(root)), seed_(seed), length_(length), rng_(seed),
        runs_(root_, "tool_farm_programs", seed, kPrograms, &rng_) {
    runs_.event = [this](int program, const std::vector<std::string>& f) { event(program, f); };
    runs_.killed_in_save = [this](long token, std::int64_t at) {
      Save& s = saves_[token];
      s.ended = at;
      s.outcome = "killed";
      ++c_.saves[s.kind]["killed"];
    };
    runs_.violation = [this](const std::string& what) { violation(what); };
    runs_.check = [this](bool final) { check(final); };
  }
  int run();

private:
  void event(int program, const std::vector<std::string>& f);
  void began(long token, Save& s);
  void ended(long token, Save& s);
  void learn_initial();
  // What a check reads of the files before it reads the logs.
  struct Snapshot {
    std::vector<std::string> left;  // what a start should settle
    bool farm_clean = true, data_clean = true;
    // A folder a killed new farm left without its record holds what that
    // farm's making left there, which its retry settles (no start does).
    bool orphans_clean = true;
    Tables tables;  // the farm's reference tables
    // The formula files: name, size and time, and a copy of each that changed since it was last read.
    std::vector<std::tuple<std::string, std::string, fs::path>> formulas;
    std::set<std::string> data_files;
    bool codes_read = false;
    std::vector<std::vector<std::string>> codes, farms;  // the feed-code table's codes and files, the farm codes
    bool users_read = false;
    std::vector<std::vector<std::string>> users;  // the user table's names
  };
  Snapshot snapshot(const std::vector<std::string>& locked_codes);
  void check(bool final);
  bool check_reference_tables(const Tables& t, std::map<std::string, long>* holds);
  void check_formulas(const Snapshot& snap, std::map<std::string, long>* holds);
  FormulaCheck check_formula(const fs::path& copy);
  void check_feed_codes(const Snapshot& snap);
  void check_type_rows(const std::string& file, const FormulaCheck& fc, long token, const std::string& subject);
  void check_users(const Snapshot& snap, bool final);
  void check_farm_folders(const Snapshot& snap, const std::vector<std::string>& locked_codes);
  void check_farm_saves(const Snapshot& snap);
  void check_lost_writes(const std::map<std::string, long>& holds, bool farm_clean, bool data_clean);
  std::string tables_fault(const fs::path& folder);
  void held(const std::string& what, long token);
  std::optional<long> identity_of(const std::string& type_name) const;
  std::vector<std::string> farm_codes();
  void violation(const std::string& what) { faults_.once(what); }
  void fault(const std::string& subject, const std::string& what) { faults_.standing(subject, what); }
  void committed(long token);
  int summary() const;

  fs::path root_, farm_, data_, backup_, prog_, scratch_;
  std::uint64_t seed_;
  RunLength length_;
  std::mt19937_64 rng_;
  ProgramRuns runs_;
  std::map<long, Save> saves_;
  // What the reference tables may hold: each version of the matrix's prices
  // (the setup's and each matrix save's, by token), the unit each nutrient was
  // made with (and the save that made it), each animal type's identity by name
  // (the setup's place, or the token of the save that inserted it) and the
  // flags each identity may hold.
  std::map<long, std::map<std::string, std::optional<long long>>> prices_;
  long long setup_stamp_ = 0;
  std::map<std::string, std::pair<std::string, long>> units_;
  std::set<std::string> deleted_;  // the nutrients a save deleted (or meant to)
  std::map<std::string, long> identity_;
  long stamp_identity_ = 0;
  std::map<long, std::vector<Pattern>> patterns_;
  // Per slot: the latest beginning of a save known to have written it, and that save.
  std::map<std::string, std::pair<std::int64_t, long>> written_after_;
  std::map<std::string, std::pair<std::string, FormulaCheck>> formula_cache_;
  std::pair<std::string, Tables> farm_tables_;  // the farm's reference tables as last read
  // Per farm folder (and the backup folder): its tables as last read, and what was wrong with them.
  std::map<std::string, std::pair<std::string, std::string>> tables_cache_;
  std::vector<std::int64_t> clean_;
  // The Dosya > Yeni saves whose formula's rows were checked, and those with another type's rows.
  std::set<long> rows_checked_, wrong_rows_;
  Counts c_;
  long checks_ = 0, clean_checks_ = 0, busy_checks_ = 0;
  Faults faults_{"FAULT"};
};

std::optional<long> Driver::identity_of(const std::string& type_name) const {
  if (type_name == kStampType || type_name.rfind(kStampTypeName, 0) == 0) return stamp_identity_;
  const auto it = identity_.find(type_name);
  return it == identity_.end() ? std::nullopt : std::optional(it->second);
}

// What a save is to write, as it logged it before it began.
void Driver::began(long token, Save& s) {
  const std::vector<std::string>& a = s.args;
  switch (s.kind) {
    case Matrix: {
      auto& version = prices_[token];
      for (const std::string& item : split(a.at(0), '|')) {
        const std::size_t eq = item.rfind('=');
        if (eq != std::string::npos) version[item.substr(0, eq)] = cents(item.substr(eq + 1));
      }
      s.slots = {"matrix"};
      break;
    }
    case Nutrients:
      if (a.at(0) == "add" || a.at(0) == "insert") units_[a.at(1)] = {a.at(2), token};
      if (a.at(0) == "delete") deleted_.insert(a.at(1));
      s.slots = {"nutrients"};
      break;
    case Types:
    case TypeAtTop: {
      s.slots = {"types"};
      if (a.at(0) == "insert") {
        identity_[a.at(2)] = token;
        // A new type has no flags: none of the nutrients made so far.
        Pattern none{token, {}};
        for (const auto& [abbr, unit] : units_) none.flags[abbr] = false;
        patterns_[token].push_back(std::move(none));
        s.slots.push_back("flags:" + std::to_string(token));
      } else if (a.at(0) == "rename") {
        const std::optional<long> id = identity_of(a.at(1));
        if (id) identity_[a.at(2)] = *id;
        else
          violation("save " + std::to_string(token) + " renamed the animal type \"" + a.at(1) +
                    "\", which no save made");
      }
      break;
    }
    case Flags: {
      const std::optional<long> id = identity_of(a.at(0));
      if (!id) {
        violation("save " + std::to_string(token) + " changed the flags of the animal type \"" + a.at(0) +
                  "\", which no save made");
        break;
      }
      Pattern p{token, {}};
      for (const std::string& abbr : split(a.at(2), ',')) p.flags[abbr] = false;
      for (const std::string& abbr : split(a.at(1), ',')) p.flags[abbr] = true;
      patterns_[*id].push_back(std::move(p));
      s.slots = {"flags:" + std::to_string(*id)};
      break;
    }
    case FormulaKaydet:
    case FormulaNew:
    case FormulaNewBesideInsert:
      s.slots = {"file:" + upper(a.at(0))};
      break;
    case UserAdd:
      s.slots = {"user:" + a.at(0)};
      break;
    case SetKaydet:
    case SetKapat:
      for (const std::string& file : split(a.at(0), ',')) s.slots.push_back("file:" + upper(file));
      break;
    case Farm:
    case Backup:
    case kKinds:
      break;
  }
}

void Driver::ended(long token, Save& s) {
  ++c_.saves[s.kind][s.outcome];
  if (s.busy) ++c_.busy;
  if (s.outcome == "saved") committed(token);
  else if (s.seen)
    violation("save " + std::to_string(token) + " (" + kKindTitles[s.kind] + ") was " + s.outcome +
              ", but what it wrote was found on disk");
  // A farm folder left without its record refuses nothing: made again, its
  // farm is made, unless another program's change held a folder or another
  // program made that farm meanwhile.
  const auto made_too = [&](const std::string& code) {
    return std::any_of(saves_.begin(), saves_.end(), [&](const auto& other) {
      const Save& o = other.second;
      return other.first != token && o.kind == Farm && !o.args.empty() && o.args[0] == code && !o.undone();
    });
  };
  if (s.kind == Farm && s.args.size() > 1 && s.args[1] == "1" && s.outcome == "refused" && !s.busy &&
      !made_too(s.args[0]))
    violation("the new farm " + s.args[0] + ", made again where a killed one left its folder without a record, was "
              "refused: " + s.said);
}

void Driver::event(int program, const std::vector<std::string>& f) {
  const std::int64_t at = std::stoll(f[0]);
  const std::string& what = f[2];
  if (what == "action" && f.size() > 3) {
    ++c_.actions[kind_named(f[3])];
  } else if (what == "open_refused" && f.size() > 3) {
    ++c_.opens_refused[kind_named(f[3])];
  } else if (what == "started" && f.size() > 4) {
    const long token = std::stol(f[3]);
    Save& s = saves_[token];
    s.program = program;
    s.start = std::stol(f[1]);
    s.kind = kind_named(f[4]);
    s.args.assign(f.begin() + 5, f.end());
    s.began = at;
    began(token, s);
  } else if (what == "end" && f.size() > 7) {
    const long token = std::stol(f[3]);
    Save& s = saves_[token];
    s.ended = at;
    s.outcome = f[4];
    s.busy = f[5] == "1";
    s.returned = f[6] == "1";
    s.asked_yes = f[7] == "1";
    s.said = f.size() > 8 ? f[8] : "";
    s.asked_tables = f.size() > 9 ? f[9] : "";
    ended(token, s);
  } else if (what == "box" && f.size() > 4 && f[3] == "stopped") {
    runs_.told_stopped(program, f, clean_);
  }
}

void Driver::committed(long token) {
  const Save& s = saves_[token];
  for (const std::string& slot : s.slots) {
    auto& latest = written_after_[slot];
    if (s.began > latest.first) latest = {s.began, token};
  }
}

// A stamp found on disk: its save wrote it (a killed one past its commit point
// too); one refused, declined or cancelled never does.
void Driver::held(const std::string& what, long token) {
  if (token == kSetupToken) return;
  const auto it = saves_.find(token);
  if (it == saves_.end()) {
    violation(what + " holds the stamp " + std::to_string(token) + ", which no save logged");
    return;
  }
  Save& s = it->second;
  if (!s.seen) {
    s.seen = true;
    committed(token);
  }
  if (s.undone())
    violation(what + " holds what save " + std::to_string(token) + " (" + kKindTitles[s.kind] + ") wrote, which was " +
              s.outcome);
}

std::vector<std::string> Driver::farm_codes() {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> codes;
  if (read_rows(farm_ / kFarmTable, scratch_, {"OPERCODE"}, &rows))
    for (const auto& r : rows) codes.push_back(r[0]);
  return codes;
}

// The state of the setup, read before any program starts: the matrix's
// prices, the nutrients' units, the animal types and their flags.
void Driver::learn_initial() {
  const Tables t = read_tables(farm_, scratch_ / "tables");
  if (!t.unread.empty()) violation("the setup's tables do not read: " + t.unread);
  auto& version = prices_[kSetupToken];
  for (const auto& [name, price] : t.prices) {
    version[name] = cents(price);
    if (name == kStampIngredient && version[name]) setup_stamp_ = *version[name];
  }
  for (const maint::NutrientRow& n : t.nutrients) units_[fm::trim(n.ABRRE)] = {fm::trim(n.UNIT), kSetupToken};
  for (std::size_t k = 0; k < t.types.size(); ++k) {
    const std::string name = fm::trim(t.types[k].HTNAME);
    const long id = long(k + 1);
    identity_[name] = id;
    if (name == kStampType) stamp_identity_ = id;
    Pattern p{kSetupToken, {}};
    for (const maint::FlagRow& r : t.flags) p.flags[fm::trim(r.ABRRE)] = r.flags[k];
    patterns_[id].push_back(std::move(p));
  }
}

// Whether an animal type's flags are those a pattern gives it.
bool matches(const Pattern& p, const std::map<std::string, bool>& column) {
  for (const auto& [abbr, on] : column) {
    const auto it = p.flags.find(abbr);
    if ((it != p.flags.end() && it->second) != on) return false;
  }
  return true;
}

// The size, time and place of the files a check reads again only when they changed.
std::string files_key(const fs::path& folder, const std::vector<std::string>& names) {
  std::string key;
  for (const std::string& name : names) {
    struct stat st {};
    if (::stat((folder / name).c_str(), &st) != 0) key += "-;";
    else
      key += std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
             "." + std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return key;
}

const std::vector<std::string> kReferenceTableNames = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};

bool Driver::check_reference_tables(const Tables& t, std::map<std::string, long>* holds) {
  if (!t.unread.empty()) {
    fault("tables", "the farm's reference tables do not read: " + t.unread);
    return false;
  }
  if (!t.mismatch.empty()) fault("agree", "the farm's reference tables do not agree: " + one_line(t.mismatch));

  // Each nutrient with the unit it was made with; SULFUR's name the stamp.
  for (const maint::NutrientRow& n : t.nutrients) {
    const std::string abbr = fm::trim(n.ABRRE);
    const auto it = units_.find(abbr);
    if (it == units_.end()) {
      fault("nutrient " + abbr, std::string(kNutrientTable) + " holds the nutrient " + abbr + ", which no save made");
      continue;
    }
    if (fm::trim(n.UNIT) != it->second.first)
      fault("unit " + abbr, std::string(kNutrientTable) + " gives " + abbr + " the unit \"" + fm::trim(n.UNIT) +
                "\"; it was made with \"" + it->second.first + "\"");
    held(std::string(kNutrientTable) + " (the nutrient " + abbr + ")", it->second.second);
    if (abbr == kStampNutrient) {
      const long stamp = token_after(n.NAME, kStampNutrientName);
      if (stamp == 0) fault("SULFUR", std::string(kNutrientTable) + " names SULFUR \"" + fm::trim(n.NAME) + "\"");
      else (*holds)["nutrients"] = stamp < 0 ? kSetupToken : stamp;
    }
  }

  // The animal types: no flags past their count, each type's flags its own.
  const std::size_t types = t.types.size();
  if (int(types) > t.flag_fields)
    fault("type count", std::string(kAnimalTypeTable) + " holds " + std::to_string(types) + " animal types, " +
                            kFlagTable + " flag fields for " + std::to_string(t.flag_fields));
  for (std::size_t k = types; k < std::size_t(kMaxAnimalTypes); ++k) {
    std::vector<std::string> on;
    for (const maint::FlagRow& r : t.flags)
      if (r.flags[k]) on.push_back(fm::trim(r.ABRRE));
    if (!on.empty())
      fault("past " + std::to_string(k), std::string(kFlagTable) + " flags " + joined(on, ',') + " for animal type " +
                                             std::to_string(k + 1) + ", and " + kAnimalTypeTable + " holds " +
                                             std::to_string(types) + " types");
  }
  std::set<std::string> names;
  for (std::size_t k = 0; k < types; ++k) {
    const std::string name = fm::trim(t.types[k].HTNAME);
    if (!names.insert(name).second)
      fault("twice " + name, std::string(kAnimalTypeTable) + " holds \"" + name + "\" twice");
    if (const long stamp = token_after(name, kStampTypeName); name == kStampType || stamp > 0) {
      (*holds)["types"] = stamp > 0 ? stamp : kSetupToken;
      held(kAnimalTypeTable, stamp > 0 ? stamp : kSetupToken);
    }
    if (const long made = token_after(name, kTypeName); made > 0)
      held(std::string(kAnimalTypeTable) + " (the animal type \"" + name + "\")", made);
    const std::optional<long> id = identity_of(name);
    if (!id) {
      fault("type " + name,
            std::string(kAnimalTypeTable) + " holds the animal type \"" + name + "\", which no save made");
      continue;
    }
    std::map<std::string, bool> column;
    std::vector<std::string> on;
    for (const maint::FlagRow& r : t.flags) {
      column[fm::trim(r.ABRRE)] = r.flags[k];
      if (r.flags[k]) on.push_back(fm::trim(r.ABRRE));
    }
    const Pattern* holder = nullptr;
    const auto began = [&](long token) { return token == kSetupToken ? INT64_MIN : saves_[token].began; };
    for (const Pattern& p : patterns_[*id])
      if (matches(p, column) && (!holder || began(p.token) > began(holder->token))) holder = &p;
    if (!holder) {
      std::string whose;
      for (const auto& [other, list] : patterns_)
        for (const Pattern& p : list)
          if (other != *id && matches(p, column))
            for (const auto& [n, i] : identity_)
              if (i == other) whose = "\"" + n + "\"'s of save " + std::to_string(p.token);
      fault("flags " + std::to_string(*id), "the animal type \"" + name + "\" (field " + std::to_string(k + 1) +
                                                ") holds flags no save gave it" + (whose.empty() ? "" : ", " + whose) +
                                                ": " + joined(on, ','));
      continue;
    }
    (*holds)["flags:" + std::to_string(*id)] = holder->token;
    held(std::string(kFlagTable) + " (the flags of \"" + name + "\")", holder->token);
  }

  // The matrix: Çavdar's price the stamp, every price the stamp's save's.
  std::optional<long long> stamp;
  for (const auto& [name, price] : t.prices)
    if (name == kStampIngredient) stamp = cents(price);
  if (!stamp) {
    fault("stamp price", std::string(kMatrixTable) + " has no price of " + kStampIngredient);
    return true;
  }
  const long token = *stamp == setup_stamp_ ? kSetupToken : long(*stamp);
  (*holds)["matrix"] = token;
  held(kMatrixTable, token);
  const auto version = prices_.find(token);
  if (version == prices_.end()) return true;
  std::vector<std::string> wrong;
  for (const auto& [name, price] : t.prices) {
    const auto it = version->second.find(name);
    if (it == version->second.end() || it->second != cents(price))
      wrong.push_back(name + " " + fm::trim(price) + ", the save's " +
                      (it == version->second.end() || !it->second ? std::string("none") : price_text(*it->second)));
  }
  if (!wrong.empty())
    fault("prices", std::string(kMatrixTable) + " holds the stamp of save " + std::to_string(token) +
              " but not its prices: " + joined(wrong, "; "));
  return true;
}

FormulaCheck Driver::check_formula(const fs::path& copy) {
  FormulaCheck fc;
  DbfTable t;
  fm::ReadResult r;
  if (copy.empty() || !t.open(copy, OpenOptions{true, true, true}) || !fm::read_formula(t, fm::ReadOptions{}, &r)) {
    fc.unread = r.failure.text.empty() ? "not read" : one_line(r.failure.text);
    return fc;
  }
  fc.token = formula_token(r.formula);
  if (r.formula.AFDEFPARMS.size() > fm::PRM_FEED) fc.parameter = fm::trim(r.formula.AFDEFPARMS[fm::PRM_FEED]);
  // Each nutrient row with its nutrient's unit.
  for (const fm::FormulaConstraint& c : r.formula.constraints) {
    if (c.kind != fm::RowKind::Nutrient) continue;
    if (c.name != fm::kWeightRow && c.name != fm::kDryMatterRow) fc.rows.insert(c.name);
    const std::string unit = fm::trim(c.cells[fm::BMUNIT]);
    const auto it = units_.find(c.name);
    if (it == units_.end()) {
      fc.unit_faults.push_back(" " + c.name + " is no nutrient any save made");
    } else if (unit != it->second.first) {
      std::string whose;
      for (const auto& [abbr, made] : units_)
        if (made.first == unit) whose = " (that of " + abbr + ")";
      fc.unit_faults.push_back(" " + c.name + " has \"" + unit + "\"" + whose + ", not \"" + it->second.first + "\"");
    }
  }
  // One version of the matrix that gives every ingredient its price.
  std::vector<std::string> closest;
  long closest_token = 0;
  for (const auto& [token, version] : prices_) {
    std::vector<std::string> wrong;
    for (const fm::FormulaIngredient& g : r.formula.ingredients) {
      const auto it = version.find(g.name);
      if (it == version.end() || !it->second) continue;  // a blank reference price keeps the formula's
      if (cents(g.cells[fm::YMPRICE]) != it->second)
        wrong.push_back(g.name + " has " + fm::trim(g.cells[fm::YMPRICE]) + ", that version " +
                        price_text(*it->second));
    }
    if (wrong.empty()) fc.versions.push_back(token);
    else if (closest.empty() || wrong.size() < closest.size()) {
      closest = wrong;
      closest_token = token;
    }
  }
  if (fc.versions.empty())
    fc.price_fault = "the closest is save " + std::to_string(closest_token) + "'s, but " + joined(closest, "; ");
  return fc;
}

void Driver::check_formulas(const Snapshot& snap, std::map<std::string, long>* holds) {
  std::map<std::string, long> made;  // the Dosya > Yeni of each file
  for (const auto& [token, s] : saves_)
    if (is_new_formula(s.kind) && !s.args.empty()) made[upper(s.args[0])] = token;
  for (const auto& [name, key, copy] : snap.formulas) {
    auto& [known, fc] = formula_cache_[upper(name)];
    if (known != key) {
      fc = check_formula(copy);
      known = key;
    }
    // A fault of the file as it is now: told again once the file was written again.
    const std::string subject = upper(name) + " " + key;
    if (!fc.unread.empty()) {
      fault(subject + " read", name + " does not read as a formula: " + fc.unread);
      continue;
    }
    if (fc.token == -2) {
      fault(subject + " stamp", name + " carries no stamp of a save: \"" + fc.parameter + "\"");
    } else {
      held(name, fc.token);
      (*holds)["file:" + upper(name)] = fc.token;
    }
    if (const auto it = made.find(upper(name)); it != made.end()) check_type_rows(name, fc, it->second, subject);
    if (!fc.unit_faults.empty())
      fault(subject + " units",
            name + ": the units of its nutrient rows are not their nutrients': " + joined(fc.unit_faults, ';'));
    if (fc.versions.empty()) {
      fault(subject + " prices",
            name + ": no one version of " + kMatrixTable + " gives its ingredients their prices; " + fc.price_fault);
    } else if (std::all_of(fc.versions.begin(), fc.versions.end(),
                           [&](long v) { return v != kSetupToken && saves_[v].undone(); })) {
      fault(subject + " prices", name + " has the prices of a matrix save that was not saved (save " +
                                     std::to_string(fc.versions[0]) + ", " + saves_[fc.versions[0]].outcome + ")");
    }
  }
}

// Whether `rows` (a formula's nutrient rows but the weight's and the dry matter's) are those
// that `p` flags: no row of a nutrient it leaves off, and a row of each it flags unless a save
// deleted that nutrient since. A nutrient made after `p` may have a row.
bool rows_flagged(const Pattern& p, const std::set<std::string>& rows, const std::set<std::string>& deleted) {
  for (const std::string& row : rows)
    if (const auto it = p.flags.find(row); it != p.flags.end() && !it->second) return false;
  for (const auto& [abbr, on] : p.flags)
    if (on && abbr != fm::kWeightRow && abbr != fm::kDryMatterRow && !rows.count(abbr) && !deleted.count(abbr))
      return false;
  return true;
}

// A Dosya > Yeni's formula has the nutrient rows of the animal type picked in the dialog, by
// name: the flags that type had at some time.
void Driver::check_type_rows(const std::string& file, const FormulaCheck& fc, long token, const std::string& subject) {
  const Save& s = saves_[token];
  if (s.args.size() < 3) return;
  const std::string& type = s.args[2];
  const std::optional<long> id = identity_of(type);
  if (!id) return;  // told where the animal-type table is checked
  rows_checked_.insert(token);
  const auto flagged = [&](long identity) {
    const std::vector<Pattern>& ps = patterns_[identity];
    return std::any_of(ps.begin(), ps.end(), [&](const Pattern& p) { return rows_flagged(p, fc.rows, deleted_); });
  };
  if (flagged(*id)) return;
  wrong_rows_.insert(token);
  std::vector<std::string> whose;
  for (const auto& [name, other] : identity_)
    if (other != *id && flagged(other) && whose.size() < 4)
      whose.push_back(whose.size() < 3 ? "\"" + name + "\"" : "...");
  std::vector<std::string> rows = {fm::kWeightRow, fm::kDryMatterRow};
  rows.insert(rows.end(), fc.rows.begin(), fc.rows.end());
  fault(subject + " type rows",
        file + ", made by Dosya > Yeni (save " + std::to_string(token) + ") for the animal type \"" + type + "\"" +
            (s.args.size() > 3 && s.args[3] == "1" ? " while a type was inserted at the top" : "") +
            ", has the nutrient rows " + joined(rows, ',') + ", which no flags of that type give" +
            (whose.empty() ? "" : "; those of " + joined(whose, " or ")));
}

// Every user name is in the user table once, and a user told added is there; at the end (nothing
// running) it logs on with its password, as the log-on dialog checks it.
void Driver::check_users(const Snapshot& snap, bool final) {
  if (!snap.users_read) {
    fault("users", std::string(kUserTable) + " does not read");
    return;
  }
  std::map<std::string, int> names;
  for (const std::vector<std::string>& r : snap.users)
    if (const std::string name = normalise_credential(r[0]); !name.empty()) ++names[name];
  for (const auto& [name, n] : names)
    if (n > 1)
      fault("user twice " + name,
            std::string(kUserTable) + " holds the user " + name + " " + std::to_string(n) + " times");
  for (const auto& [token, s] : saves_) {
    if (s.kind != UserAdd || s.outcome != "saved" || s.args.size() < 2) continue;
    const std::string name = normalise_credential(s.args[0]), &password = s.args[1];
    if (!names.count(name)) {
      fault("user " + name, "the user " + name + " was told added (save " + std::to_string(token) + "), but " +
                                kUserTable + " has no such user");
    } else if (final) {
      unsigned tries = 0;
      if (!startup::LogonAttempts(tries).password_matches(name, password))
        fault("logon " + std::to_string(token), "the user " + name + " was told added (save " + std::to_string(token) +
                                                     ") with the password " + password + ", which does not log on");
    }
  }
}

void Driver::check_feed_codes(const Snapshot& snap) {
  if (!snap.codes_read) {
    fault("ZVAFEEDKOD", "ZVAFEEDKOD.DBF does not read");
    return;
  }
  const std::set<std::string>& files = snap.data_files;
  std::set<std::string> codes;
  std::map<std::string, long> made;  // the Dosya > Yeni of each code
  for (const auto& [token, s] : saves_)
    if (is_new_formula(s.kind) && s.args.size() > 1) made[upper(s.args[1])] = token;
  for (const std::vector<std::string>& r : snap.codes) {
    if (r[0].empty()) continue;
    codes.insert(upper(r[0]));
    const auto it = made.find(upper(r[0]));
    if (it == made.end() && r[0].rfind("ORNEK", 0) != 0) {
      fault("code " + r[0],
            "ZVAFEEDKOD.DBF holds the code " + r[0] + " (" + r[1] + "), which no Dosya > Yeni registered");
      continue;
    }
    if (files.count(upper(r[1]))) continue;
    std::string whose;
    if (it != made.end()) {
      const Save& s = saves_[it->second];
      whose = " (its Dosya > Yeni, save " + std::to_string(it->second) + ", " +
              (s.outcome.empty() ? std::string("was going on") : "was " + s.outcome) + ")";
    }
    fault("code " + r[0], "the feed code " + r[0] + " names " + r[1] + ", which is not in the data folder" + whose);
  }
  for (const auto& [token, s] : saves_) {
    if (!is_new_formula(s.kind) || s.args.size() < 2) continue;
    const std::string code = upper(s.args[1]);
    if (s.outcome == "saved" && (!codes.count(code) || !files.count(upper(s.args[0]))))
      fault("new " + std::to_string(token),
            "Dosya > Yeni " + s.args[0] + " was told saved, but " +
                (codes.count(code) ? "its file is not in the data folder" : "its code is not in ZVAFEEDKOD.DBF"));
    if (s.ended >= 0 && s.outcome != "killed" && !s.returned && codes.count(code))
      fault("new " + std::to_string(token),
            "Dosya > Yeni " + s.args[0] + " was refused, but its code " + s.args[1] + " is in ZVAFEEDKOD.DBF");
    else if (s.ended >= 0 && s.outcome != "killed" && !s.returned && files.count(upper(s.args[0])))
      fault("new " + std::to_string(token), "Dosya > Yeni " + s.args[0] + " was refused, but it wrote its file");
  }
}

// Each farm of the farm table whole: its folder, its data folder, its four
// tables, which agree.
void Driver::check_farm_folders(const Snapshot& snap, const std::vector<std::string>& locked_codes) {
  std::map<std::string, int> seen;
  for (const std::vector<std::string>& r : snap.farms) {
    const std::string& code = r[0];
    if (++seen[upper(code)] == 2)
      fault("farm twice " + code, std::string(kFarmTable) + " holds the farm " + code + " twice");
    if (code == kBaseFarm || std::find(locked_codes.begin(), locked_codes.end(), code) == locked_codes.end()) continue;
    const fs::path folder = farm_ / "OPERATIONS" / code;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      fault("farm " + code, "the farm " + code + " has its record, but no folder");
      continue;
    }
    if (!fs::is_directory(folder / "Data", ec)) fault("farm data " + code, "the farm " + code + " has no data folder");
    std::vector<std::string> missing;
    for (const std::string& name : kReferenceTableNames)
      if (!fs::is_regular_file(folder / name, ec)) missing.push_back(name);
    if (!missing.empty()) {
      fault("farm " + code, "the farm " + code + " lacks " + joined(missing, ','));
      continue;
    }
    if (const std::string wrong = tables_fault(folder); !wrong.empty())
      fault("farm " + code, "the farm " + code + "'s tables " + wrong);
  }
}

// Every new farm told made has its record; no refused one left it.
void Driver::check_farm_saves(const Snapshot& snap) {
  std::set<std::string> recorded;
  for (const std::vector<std::string>& r : snap.farms) recorded.insert(upper(r[0]));
  for (const auto& [token, s] : saves_) {
    if (s.kind != Farm || s.args.size() < 2) continue;
    if (s.outcome == "saved" && !recorded.count(upper(s.args[0])))
      fault("farm save " + std::to_string(token),
            "the new farm " + s.args[0] + " was told made, but " + kFarmTable + " has no record of it");
    if (s.undone() && s.args[1] == "0" && recorded.count(upper(s.args[0])))
      fault("farm save " + std::to_string(token),
            "the new farm " + s.args[0] + " was refused, but " + kFarmTable + " holds its record");
  }
}

// What is wrong with the four tables of another farm's folder or the backup
// folder: they do not read, or do not agree; read again only when they changed.
std::string Driver::tables_fault(const fs::path& folder) {
  // What a killed change left half-done there is settled before any program
  // reads the tables (a restore, a copy): judged once settled.
  if (has_unsettled_changes(folder)) return {};
  auto& [key, fault] = tables_cache_[folder.string()];
  if (const std::string now = files_key(folder, kReferenceTableNames); now != key) {
    const Tables t = read_tables(folder, scratch_ / "other");
    fault = !t.unread.empty()     ? "do not read: " + t.unread
            : !t.mismatch.empty() ? "do not agree: " + one_line(t.mismatch)
                                  : "";
    key = now;
  }
  return fault;
}

void Driver::check_lost_writes(const std::map<std::string, long>& holds, bool farm_clean, bool data_clean) {
  const auto what = [&](const std::string& slot) -> std::string {
    if (slot == "matrix") return kMatrixTable;
    if (slot == "nutrients") return kNutrientTable;
    if (slot == "types") return kAnimalTypeTable;
    if (slot.rfind("file:", 0) == 0) return slot.substr(5);
    const long id = std::stol(slot.substr(6));
    for (const auto& [name, i] : identity_)
      if (i == id) return "the flags of \"" + name + "\"";
    return slot;
  };
  // A save of the farm's tables told Evet to saving over another program's
  // change of `table` (or killed, or going on) after `lost` began may have put
  // the table back as it read it: an editor's save writes its own tables, and
  // puts back as read a table another program changed that must agree with
  // them (the question names it).
  const auto overwritten = [&](long lost, const std::string& table) {
    const Save& l = saves_[lost];
    return std::any_of(saves_.begin(), saves_.end(), [&](const auto& entry) {
      const Save& w = entry.second;
      const bool editor =
          w.kind == Flags || w.kind == Nutrients || w.kind == Types || w.kind == TypeAtTop || w.kind == Matrix;
      return entry.first != lost && editor && (w.ended < 0 || w.ended > l.began) &&
             (w.outcome.empty() || w.outcome == "killed" ||
              (w.outcome == "saved" && w.asked_yes && w.asked_tables.find(table) != std::string::npos));
    });
  };
  for (const auto& [slot, token] : holds) {
    const bool file = slot.rfind("file:", 0) == 0;
    if (!(file ? data_clean : farm_clean)) continue;
    const auto latest = written_after_.find(slot);
    if (latest == written_after_.end() || latest->second.second == token) continue;
    const std::int64_t ended = token == kSetupToken ? INT64_MIN : saves_[token].ended;
    if ((token != kSetupToken && ended < 0) || ended >= latest->second.first) continue;
    const long lost = latest->second.second;
    if (!file && overwritten(lost, slot.rfind("flags:", 0) == 0 ? std::string(kFlagTable) : what(slot))) continue;
    const Save& l = saves_[lost];
    const std::string writer = token == kSetupToken ? std::string("the setup") : "save " + std::to_string(token);
    violation(what(slot) + " holds what " + writer + " wrote, which ended before save " + std::to_string(lost) + " (" +
              kKindTitles[l.kind] + ", " + (l.outcome.empty() ? "going on" : l.outcome) +
              ") began, which wrote it too");
    written_after_.erase(latest);
  }
}

// What a check reads of the files, and what the files tell without the logs.
// It is all read before the logs: a save logs its beginning before it writes
// anything, so the logs read afterwards know every save whose stamp the files
// hold, also that of a writer that takes no lock.
Driver::Snapshot Driver::snapshot(const std::vector<std::string>& locked_codes) {
  Snapshot snap;
  std::error_code ec;
  for (const fs::path& folder : {farm_, data_, backup_})
    for (const std::string& name : leftovers(folder)) {
      snap.left.push_back((folder / name).string());
      (folder == data_ ? snap.data_clean : snap.farm_clean) = false;
    }
  // Read again only when they changed.
  if (const std::string key = files_key(farm_, kReferenceTableNames); key != farm_tables_.first)
    farm_tables_ = {key, read_tables(farm_, scratch_ / "tables")};
  snap.tables = farm_tables_.second;
  // The formula files that changed since they were last read, copied.
  fs::create_directories(scratch_ / "formulas", ec);
  for (const fs::directory_entry& e : fs::directory_iterator(data_, ec)) {
    const std::string name = e.path().filename().string();
    snap.data_files.insert(upper(name));
    if (upper(e.path().extension().string()) != ".QXD" || name[0] == '.' || !e.is_regular_file(ec)) continue;
    const std::string key = files_key(data_, {name});
    fs::path copy;
    if (formula_cache_[upper(name)].first != key && !copy_out(e.path(), scratch_ / "formulas", &copy)) copy.clear();
    snap.formulas.emplace_back(name, key, copy);
  }
  for (const SetPlan& plan : kSets) {
    fs::path copy;
    DbfTable t;
    fm::SetDocument set;
    if (!copy_out(data_ / plan.file, scratch_, &copy) || !t.open(copy, OpenOptions{true, true, true})) {
      fault(plan.file, std::string(plan.file) + " does not read");
      continue;
    }
    fm::READSETDATA(set, t);
    if (set.members.size() != plan.formulas.size()) fault(plan.file, std::string(plan.file) + " lost some of its rows");
  }
  snap.codes_read = read_rows(farm_ / "ZVAFEEDKOD.DBF", scratch_, {"FEED_KOD", "DATA_FNAME"}, &snap.codes);
  snap.users_read = read_rows(prog_ / kUserTable, scratch_, {"KULL_ID"}, &snap.users);
  if (!read_rows(farm_ / kFarmTable, scratch_, {"OPERCODE"}, &snap.farms))
    fault(kFarmTable, std::string(kFarmTable) + " does not read");
  std::set<std::string> recorded;
  for (const std::vector<std::string>& r : snap.farms) recorded.insert(upper(r[0]));
  // (Its folders: the farm's own, and its backup folder beside the base farm's.)
  for (const fs::path& root : {farm_ / "OPERATIONS", backup_.parent_path()})
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
      if (e.is_directory(ec) && e.path() != backup_ && !recorded.count(upper(e.path().filename().string())) &&
          !leftovers(e.path()).empty())
        snap.orphans_clean = false;
  check_farm_folders(snap, locked_codes);
  if (std::all_of(kReferenceTableNames.begin(), kReferenceTableNames.end(),
                  [&](const std::string& n) { return fs::is_regular_file(backup_ / n, ec); }))
    if (const std::string wrong = tables_fault(backup_); !wrong.empty())
      fault("backup", "the tables of the backup folder " + backup_.string() + " " + wrong);
  return snap;
}

void Driver::check(bool final) {
  const SaveWaits waits;
  // The farms' folders, as the farm table names them now; a farm recorded
  // after this is looked at the next time.
  std::vector<FolderRead::Folder> folders;
  for (const fs::path& folder : {farm_, data_, backup_, prog_}) folders.push_back({folder, tables_settling(), false});
  std::vector<std::string> codes;
  std::error_code ec;
  for (const std::string& code : farm_codes()) {
    if (code == kBaseFarm) continue;
    codes.push_back(code);
    if (fs::is_directory(farm_ / "OPERATIONS" / code, ec))
      folders.push_back({farm_ / "OPERATIONS" / code, tables_settling(), false});
  }
  // Read as the programs read, under the folders' read locks; what a killed
  // program left is not settled by the check.
  FolderRead reading;
  std::string why;
  if (!reading.begin(std::move(folders), &why) && !final) {
    ++busy_checks_;
    return;
  }
  const std::int64_t at = now_ns();
  ++checks_;
  faults_.begin_check(final && checks_ > 1);
  const Snapshot snap = snapshot(codes);
  runs_.read_logs();
  if (snap.left.empty() && snap.orphans_clean) {
    ++clean_checks_;
    clean_.push_back(at);
  } else if (final && !snap.left.empty()) {
    violation("what a start should have settled is still there: " + joined(snap.left, ','));
  }
  std::map<std::string, long> holds;
  // A save a killed program left half-done in the farm's folder is settled
  // by the next program that reads the tables, before it reads them: no
  // program reads the farm so, and neither does the check.
  if (!has_unsettled_changes(farm_)) check_reference_tables(snap.tables, &holds);
  check_formulas(snap, &holds);
  check_feed_codes(snap);
  check_users(snap, final);
  check_farm_saves(snap);
  check_lost_writes(holds, snap.farm_clean, snap.data_clean);
  faults_.end_check();
}

int Driver::run() {
  lay_environment(root_, {"run-setup", "run-p1", "run-p2", "run-p3", "run-p4"});
  // The programs add users by the hundred: new password hashes take the quick scheme, as in
  // the tests (shared_tables/user_table.h).
  setenv(kQuickHashVariable, "quick", 1);
  const char* source = std::getenv("ZEVA_SOURCE_DIR");
  std::string why;
  if (!lay_home(root_, source && *source ? source : ZEVA_SOURCE_DIR, &why)) {
    std::fprintf(stderr, "the farm could not be laid: %s\n", why.c_str());
    return 2;
  }
  // This process reads the files as they are; it changes none of them.
  Session session;
  if (!startup::read_folders(nullptr)) return 2;
  farm_ = folder_set().DATAROOT;
  data_ = folder_set().DATAFOLDER;
  prog_ = folder_set().PROGFOLDER;
  backup_ = startup::farm_backup_folder(std::string(kBaseFarm));
  scratch_ = root_ / "check";
  std::error_code ec;
  fs::create_directories(scratch_, ec);
  learn_initial();
  std::printf("four programs on %s for %s, seed %llu\n", farm_.c_str(), length_.text().c_str(),
              static_cast<unsigned long long>(seed_));
  std::fflush(stdout);
  check(true);
  // One more start at the end settles what the last kills left and makes again
  // the farms whose folders killed ones left without a record; then nothing runs.
  runs_.run(length_);
  return summary();
}

int Driver::summary() const {
  runs_.print_starts();
  runs_.print_cpu();
  print_saves(kKinds, kKindTitles, c_.actions, c_.saves, c_.opens_refused);
  long told_saved = 0;
  for (const auto& saves : c_.saves)
    if (const auto it = saves.find("saved"); it != saves.end()) told_saved += it->second;
  std::printf("%-34s %10ld\n", "saves told saved", told_saved);
  runs_.print_questions();
  std::printf("%-34s %10ld\n", "saves refused for a busy folder", c_.busy);
  // The actions of two programs at once.
  std::map<std::string, std::pair<int, int>> users;  // per name: adds begun, told saved
  long beside = 0, beside_wrong = 0;
  for (const auto& [token, s] : saves_) {
    if (s.kind == UserAdd && !s.args.empty()) {
      auto& [begun, saved] = users[s.args[0]];
      ++begun;
      saved += s.outcome == "saved";
    }
    if (s.kind == FormulaNewBesideInsert && s.args.size() > 3 && s.args[3] == "1" && rows_checked_.count(token)) {
      ++beside;
      beside_wrong += long(wrong_rows_.count(token));
    }
  }
  const long pairs = std::count_if(users.begin(), users.end(), [](const auto& u) { return u.second.first > 1; });
  const long both = std::count_if(users.begin(), users.end(), [](const auto& u) { return u.second.second > 1; });
  std::printf("%-34s %10ld  (%ld of them added by both)\n", "user names added by two programs", pairs, both);
  std::printf("%-34s %10zu  (%ld beside an insert at the top saved meanwhile, %ld of them with another "
              "type's rows)\n",
              "new formulas' rows checked", rows_checked_.size(), beside, beside_wrong);
  std::printf("%-34s %10zu\n", "new formulas with another type's rows", wrong_rows_.size());
  std::printf("%-34s %10ld  (%ld with nothing to settle, %ld put off: a folder busy)\n", "checks", checks_,
              clean_checks_, busy_checks_);
  return faults_.print("faults", 100);
}

constexpr const char* kUsage =
    "usage: tool_farm_programs [--minutes M] [--actions N] [--seed N] [--dir folder] [--keep]\n"
    "  Two maintenance and two formulation programs change one farm at random\n"
    "  while this process kills and restarts them; the farm is checked after\n"
    "  each action and at the end (see the top of the source).\n"
    "  --minutes M   how long (default 10, unless --actions is given)\n"
    "  --actions N   end after the programs ended N actions (with --minutes: the first reached)\n"
    "  --seed N      the random choices (default: the clock)\n"
    "  --dir folder  where the home is laid (default: a new folder where the tests make theirs)\n"
    "  --keep        keep the folder (it is kept anyway when a fault was found)\n";

} // namespace

int main(int argc, char** argv) {
  ToolOptions o;
  if (int exit = 0; !parse_options(argc, argv, kUsage, &o, &exit)) return exit;
  if (o.program >= 1 && o.program <= kPrograms) return Program(o.program, o.start, o.root, o.seed).run(o.settle_only);
  if (o.length.minutes <= 0 && o.length.actions <= 0) o.length.minutes = 10;
  const fs::path root = make_root(o.root, "zeva-farm-programs-XXXXXX");
  if (root.empty()) return 2;
  return finish(root, Driver(root, o.seed, o.length).run(), o.keep);
}
