// Developer tool: two formulation programs on one data folder, killed and
// started again at random moments, and a check that no formula file is ever a
// blend of two saves.
//
//   tool_two_programs [--minutes 1] [--seed N] [--dir folder] [--keep]
//
// The tool lays a fresh home (settings, the starter database, five formulas
// BR1..BR5.QXD and the set files P1SET.QEN and P2SET.QEN, each of all five) and
// starts two programs, each a process of its own running the program's
// documents without windows (mixes::SingleMix, mixes::MultiMix; the boxes and
// questions answered by a scripted user). Each loops at random over: its set
// opened (now and then the other's), some formulas changed in every part, then
// Kaydet, Kapat -> Evet or Farklı Kaydet over the other's set file; a formula
// opened, changed and saved with Kaydet, or with Farklı Kaydet over another
// formula. The question whether to overwrite a file another program changed
// is answered Evet or Hayır at random. This process kills the programs with
// SIGKILL at random moments (and now and then just after a save began or a
// set's save passed its commit point; a save's file steps are slowed a little
// now and then, so that kills land inside them) and starts them again; a start
// runs the log-on's settling.
//
// Every save stamps its token (the program's start number and the save's) into
// each part of every formula it writes: an ingredient's upper limit, the HP
// row's upper limit and its matrix cell of the last ingredient, and a report
// parameter. The programs log each save before it begins and after it ends
// (the log synced). After every action and every kill, under the data folder's
// read lock, and at the end, with no program running and after one more start
// has settled the folder, this process reads every formula file and checks
// that its parts carry one token (no blend); that the token is of a save that
// was told saved or was killed, never of one refused, declined or cancelled;
// and, with nothing left to settle in the folder, that no file holds a token
// of a save that ended before a save that wrote it began (a lost write, or a
// set's save that changed only some of its formulas). A box that says a
// program stopped half-way while none was killed since the folder was last
// seen settled is a fault too. The counts are printed; each fault is printed
// with its file and tokens, and the tool exits 1. The folder is kept for a
// look when a fault was found (or with --keep), with each program's log and
// its boxes and questions (log-p1, diag-p1.txt, ...).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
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
#include <vector>

#include "bench/program_runs.h"
#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/formula_object.h"
#include "formula/set_document.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "mixes/multi_mix.h"
#include "mixes/open_formula_solves.h"
#include "mixes/quiet_hooks.h"
#include "mixes/single_mix.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/openers.h"
#include "shell/setup.h"
#include "startup/startup.h"

using namespace zeva;
using namespace zeva::bench;
namespace fs = std::filesystem;
namespace fm = zeva::formula;

namespace {

constexpr const char* kFormulas[] = {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"};
constexpr long kSetupToken = 1;
constexpr long kSavesPerStart = 9999;  // a token is start * 10000 + save

std::string set_file_name(int program) { return "P" + std::to_string(program) + "SET.QEN"; }

// ---- the token in a formula's parts -----------------------------------------------------

std::string token_cell(long token) {
  const std::string digits = std::to_string(token);
  return std::string(digits.size() < 11 ? 11 - digits.size() : 0, ' ') + digits;
}

// Every part of `f` carries `token`, and every part is to be written.
void stamp(fm::Formula& f, long token) {
  const long hp = f.find_constraint("HP");
  if (f.ingredients.empty() || hp < 0 || std::size_t(hp) >= f.ACFMATRIX.size() || f.ACFMATRIX[std::size_t(hp)].empty())
    return;
  f.ingredients.front().cells[fm::YMULIMIT] = token_cell(token);
  f.constraints[std::size_t(hp)].cells[fm::BMULIMIT] = token_cell(token);
  f.ACFMATRIX[std::size_t(hp)].back() = token_cell(token);
  fm::XQPARMARRANGE(f);
  f.AFDEFPARMS[fm::PRM_FEED] = fm::pad_right("ZT" + std::to_string(token), 40);
  f.mark_changed(fm::Formula::kAllParts);
}

// A part's token: -1 for none, -2 for what is no token.
long token_in(const std::string& cell, const char* prefix = "") {
  std::string t = fm::trim(cell);
  if (t.empty()) return -1;
  if (t.rfind(prefix, 0) != 0) return -2;
  t.erase(0, std::strlen(prefix));
  if (t.empty() || t.size() > 12 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -2;
  return std::stol(t);
}

struct Stamps {
  long ingredient = -1, constraint = -1, matrix = -1, parameter = -1;
  bool one() const { return ingredient > 0 && ingredient == constraint && ingredient == matrix && ingredient == parameter; }
  std::string text() const {
    return "ingredient " + std::to_string(ingredient) + ", constraint " + std::to_string(constraint) + ", matrix " +
           std::to_string(matrix) + ", parameter " + std::to_string(parameter);
  }
};

Stamps stamps_of(const fm::Formula& f) {
  Stamps p;
  const long hp = f.find_constraint("HP");
  if (!f.ingredients.empty()) p.ingredient = token_in(f.ingredients.front().cells[fm::YMULIMIT]);
  if (hp >= 0) {
    p.constraint = token_in(f.constraints[std::size_t(hp)].cells[fm::BMULIMIT]);
    if (std::size_t(hp) < f.ACFMATRIX.size() && !f.ACFMATRIX[std::size_t(hp)].empty())
      p.matrix = token_in(f.ACFMATRIX[std::size_t(hp)].back());
  }
  if (f.AFDEFPARMS.size() > fm::PRM_FEED) p.parameter = token_in(f.AFDEFPARMS[fm::PRM_FEED], "ZT");
  return p;
}

// ---- a program ------------------------------------------------------------------------------

enum Kind { SetKaydet, SetKapat, SetFarkli, FormulaKaydet, FormulaFarkli, kKinds };
constexpr const char* kKindNames[] = {"set_kaydet", "set_kapat", "set_farkli", "formula_kaydet", "formula_farkli"};
constexpr const char* kKindTitles[] = {"set Kaydet", "set Kapat -> Evet", "set Farklı Kaydet", "formula Kaydet",
                                       "formula Farklı Kaydet"};

// One start of one program: its log, its user and its loop of actions.
class Program {
public:
  Program(int id, long start, const fs::path& root, std::uint64_t seed)
      : id_(id), start_(start), root_(root), rng_(seed * 1000003u + std::uint64_t(start)) {}
  int run(bool settle_only);

  // The user's answer to a box (MessageService of this program).
  MsgAnswer answer(const MessageBoxRequest& box);

private:
  void log(const std::string& line, bool sync = false);
  void diag(const std::string& line);
  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng_) < p; }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(pick(120))); }
  fs::path data() const { return folder_set().DATAFOLDER; }

  void act(Kind kind);
  void set_action(Kind kind);
  void formula_action(Kind kind);
  std::vector<std::string> stamp_set(long token);
  void begin_save(Kind kind, const std::vector<std::string>& files, long token);
  void end_save(long token, bool reported_saved, bool returned);
  void close_set();
  void close_formula();

  int id_;
  long start_;
  fs::path root_;
  std::mt19937_64 rng_;
  EventLog log_;
  long saves_ = 0;
  std::int64_t action_begin_ = 0;
  // What the user means now: a save (Evet to its questions) or a close without one.
  bool saving_ = false;
  // The save under way: what its boxes and questions came to.
  bool in_save_ = false, declined_ = false, closed_without_ = false, busy_ = false;
  int boxes_ = 0;
  std::string status_, save_as_;
};

Program* g_program = nullptr;

class ProgramUser : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override { return g_program->answer(box); }
};

void Program::log(const std::string& line, bool sync) { log_.write(start_, line, sync); }

void Program::diag(const std::string& line) { std::fprintf(stderr, "[%d/%ld] %s\n", id_, start_, line.c_str()); }

MsgAnswer Program::answer(const MessageBoxRequest& box) {
  const std::string& t = box.text;
  if (box.buttons == MsgButtons::Ok) {
    const char* what = box_kind(box.title, t);
    if (in_save_) {
      ++boxes_;
      busy_ = busy_ || std::strcmp(what, "busy") == 0;
    }
    log(std::string("box\t") + what + "\t" + std::to_string(action_begin_));
    diag(std::string("box ") + what + ": " + one_line(box.title + " " + t));
    return MsgAnswer::Ok;
  }
  std::string what = "other";
  MsgAnswer a = MsgAnswer::No;
  if (has(t, "başka bir programca değiştirildi") && has(t, "kaydetmek istiyor musunuz")) {
    what = "changed";
    a = chance(0.5) ? MsgAnswer::Yes : MsgAnswer::No;
    if (a == MsgAnswer::No && in_save_) declined_ = true;
  } else if (has(t, "okunamadı") && has(t, "devam edilsin mi?")) {
    // A formula of the set that cannot be read now (open in the other
    // program's window): the set opened without it, or not at all.
    what = "unread_formula";
    a = chance(0.5) ? MsgAnswer::Yes : MsgAnswer::No;
  } else if (has(t, "Üzerine yazılsın mı?")) {
    what = "replace";
    a = MsgAnswer::Yes;
  } else if (has(t, "kaydedilmeden kapatılsın mı?")) {
    what = "close_unsaved";
    a = saving_ ? MsgAnswer::No : MsgAnswer::Yes;
    // The question says why the set cannot be saved now: a refusal.
    if (in_save_) ++boxes_;
    if (a == MsgAnswer::Yes && in_save_) closed_without_ = true;
  } else if (has(t, "aydetmek istiyor musunuz?")) {
    what = "save";
    a = saving_ ? MsgAnswer::Yes : MsgAnswer::No;
  }
  log("question\t" + what + "\t" + (a == MsgAnswer::Yes ? "yes" : "no"));
  diag("question " + what + " -> " + (a == MsgAnswer::Yes ? "Evet" : "Hayır") + ": " + one_line(t));
  return a;
}

int Program::run(bool settle_only) {
  if (!log_.open(root_ / ("log-p" + std::to_string(id_)))) return 8;
  g_program = this;
  Session session;
  set_message_service(std::make_shared<ProgramUser>());
  const NoticeFn tell = [](const Notice& n) {
    if (!n.empty()) show_box(notice_request(nullptr, n));
  };
  const AskFn ask = [](const Notice& q, MsgButtons buttons) { return show_box(notice_request(nullptr, q, buttons)); };
  action_begin_ = now_ns();
  log("start", true);
  if (startup::start_program(tell) != startup::StartOutcome::Ready) {
    log("start_failed", true);
    return 3;
  }
  Notice failure, settled;
  std::vector<WaitingSave> waiting;
  const bool farm = startup::choose_farm(kBaseFarm, &failure, &settled, &waiting);
  tell(settled);
  if (!farm) {
    tell(failure);
    log("start_failed", true);
    return 4;
  }
  const FileGuard::OverwriteChanged overwrite = [](const std::vector<fs::path>& files) {
    return show_box(notice_request(nullptr, {"Uyarı...", fm::changed_on_disk_question(files), MsgIcon::Stop},
                                   MsgButtons::YesNo)) == MsgAnswer::Yes;
  };
  mixes::SingleMixHooks& s = mixes::single_mix().hooks;
  s.tell = tell;
  s.ask = ask;
  s.overwrite_changed = overwrite;
  s.status = [this](const std::string& text) { status_ = text; };
  mixes::MultiMixHooks& m = mixes::multi_mix().hooks;
  m.tell = tell;
  m.ask = ask;
  m.overwrite_changed = overwrite;
  m.status = [this](const std::string& text) { status_ = text; };
  m.choose_save_as = [this](const std::string&) { return save_as_; };
  mixes::set_quiet_hooks();
  // A slow disk now and then: a save's file steps (each write, sync, rename and
  // removal, and each step of putting a set's files in place) take a few
  // milliseconds more, so that a kill lands inside them more often.
  const auto slow = [this] {
    if (in_save_ && chance(0.25)) std::this_thread::sleep_for(std::chrono::microseconds(500 + pick(3000)));
  };
  io_testing::fault = [slow](io_testing::Step, const fs::path&) {
    slow();
    return 0;
  };
  // The commit point of a set's save is logged: the tool kills there now and
  // then, among the formulas put in place one after another.
  replace_set_testing::step = [this, slow](const std::string& step) {
    if (in_save_ && step == "commit") log("commit");
    slow();
  };
  log("ready", true);
  if (settle_only) return 0;
  for (;;) {
    if (saves_ >= kSavesPerStart) {
      log("exhausted", true);
      return 0;
    }
    const std::size_t n = pick(100);
    act(n < 25 ? SetKaydet : n < 45 ? SetKapat : n < 55 ? SetFarkli : n < 85 ? FormulaKaydet : FormulaFarkli);
  }
}

void Program::act(Kind kind) {
  action_begin_ = now_ns();
  log(std::string("action\t") + kKindNames[kind]);
  if (kind == SetKaydet || kind == SetKapat || kind == SetFarkli) set_action(kind);
  else formula_action(kind);
  log(std::string("done\t") + kKindNames[kind]);
}

void Program::begin_save(Kind kind, const std::vector<std::string>& files, long token) {
  std::string list;
  for (const std::string& f : files) list += (list.empty() ? "" : ",") + upper(f);
  log("started\t" + std::to_string(token) + "\t" + kKindNames[kind] + "\t" + list, true);
  diag(std::string("save ") + kKindNames[kind] + " " + std::to_string(token) + " of " + list);
  in_save_ = saving_ = true;
  declined_ = closed_without_ = busy_ = false;
  boxes_ = 0;
  status_.clear();
}

void Program::end_save(long token, bool reported_saved, bool returned) {
  const char* outcome = closed_without_  ? "cancelled"
                        : reported_saved ? "saved"
                        : declined_      ? "declined"
                        : boxes_ > 0     ? "refused"
                                         : "cancelled";
  log("end\t" + std::to_string(token) + "\t" + outcome + "\t" + (busy_ ? "1" : "0") + "\t" + (returned ? "1" : "0"),
      true);
  diag(std::string("save ") + std::to_string(token) + " " + outcome);
  in_save_ = saving_ = false;
}

std::vector<std::string> Program::stamp_set(long token) {
  fm::SetDocument& set = fm::mbset();
  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < set.members.size(); ++i)
    if (set.formula(i)) usable.push_back(i);
  std::set<std::size_t> chosen;
  for (std::size_t i : usable)
    if (chance(0.5)) chosen.insert(i);
  if (chosen.empty() && !usable.empty()) chosen.insert(usable[pick(usable.size())]);
  std::vector<std::string> files;
  for (std::size_t i : usable) {
    fm::SFD_MANUPLATION* o = set.formula(i);
    // A formula the set marked to be written itself is stamped too: every
    // file a save writes carries its token.
    if (!chosen.count(i) && !o->LFDEG() && !o->any_changed()) continue;
    stamp(*o, token);
    o->mark_object_changed();
    files.push_back(set.members[i].DFPAN);
  }
  set.mark_changed();
  return files;
}

void Program::close_set() {
  saving_ = false;
  if (mixes::multi_mix().loaded() && !mixes::multi_mix().FILECLOSE()) mixes::multi_mix().MB_MI_DISABLE();
}

void Program::close_formula() {
  saving_ = false;
  if (mixes::single_mix().is_open() && !mixes::single_mix().FILECLOSE_SB()) mixes::single_mix().CLOSEDATA();
}

void Program::set_action(Kind kind) {
  mixes::MultiMix& mm = mixes::multi_mix();
  const fs::path own = data() / set_file_name(id_), other = data() / set_file_name(3 - id_);
  const fs::path set = kind != SetFarkli && chance(0.25) ? other : own;
  if (!mm.DOOPENFILE_MB(set.string())) {
    log(std::string("open_refused\t") + kKindNames[kind]);
    close_set();
    return;
  }
  pause();
  const long token = start_ * 10000 + ++saves_;
  begin_save(kind, stamp_set(token), token);
  bool saved = false;
  if (kind == SetKaydet) {
    saved = mm.FILESAVE();
  } else if (kind == SetKapat) {
    saved = mm.FILECLOSE();
  } else {
    save_as_ = other.string();
    saved = mm.FILESAVEAS();
  }
  end_save(token, saved, saved);
  close_set();
}

void Program::formula_action(Kind kind) {
  mixes::SingleMix& sm = mixes::single_mix();
  const std::size_t f = pick(std::size(kFormulas));
  std::size_t g = pick(std::size(kFormulas) - 1);
  if (g >= f) ++g;
  if (!sm.DOOPENFILE_SB((data() / kFormulas[f]).string())) {
    log(std::string("open_refused\t") + kKindNames[kind]);
    close_formula();
    return;
  }
  pause();
  const long token = start_ * 10000 + ++saves_;
  stamp(fm::sb(), token);
  begin_save(kind, {kind == FormulaKaydet ? kFormulas[f] : kFormulas[g]}, token);
  bool returned = false, saved = false;
  if (kind == FormulaKaydet) {
    saved = returned = sm.KAYDET();
  } else {
    returned = sm.FKAYDET((data() / kFormulas[g]).string());
    // Told saved by its status line even when the new file could not be
    // opened afterwards.
    saved = returned || status_ == "Dosya başarıyla farklı kaydedildi...";
  }
  end_save(token, saved, returned);
  close_formula();
}

// ---- the home the programs share --------------------------------------------------------

// The setup's user: every question answered Evet, every box to standard error.
class SetupUser : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override {
    if (box.buttons != MsgButtons::Ok) return MsgAnswer::Yes;
    std::fprintf(stderr, "setup: %s %s\n", box.title.c_str(), one_line(box.text).c_str());
    return MsgAnswer::Ok;
  }
};

bool lay_home(const fs::path& home, const fs::path& source, std::string* why) {
  Session session;
  const auto before = set_message_service(std::make_shared<SetupUser>());
  struct Restore {
    std::shared_ptr<MessageService> s;
    ~Restore() { set_message_service(s); }
  } restore{before};
  const NoticeFn tell = [](const Notice& n) {
    if (!n.empty()) show_box(notice_request(nullptr, n));
  };
  const AskFn ask = [](const Notice& q, MsgButtons buttons) { return show_box(notice_request(nullptr, q, buttons)); };
  auto fail = [&](const std::string& what) {
    *why = what;
    return false;
  };
  Notice failure;
  if (!write_setting("QENpath", (home / "prog").string())) return fail("QENpath not written");
  if (!startup::read_folders(&failure) || !startup::APP_INITIALIZE(tell)) return fail("start: " + failure.text);
  if (!startup::choose_farm(kBaseFarm, &failure)) return fail("farm: " + failure.text);
  shell::StarterData starter;
  std::string error;
  if (!shell::read_starter(source / "data" / "starter", &starter, &error) ||
      !shell::write_starter_database(starter, folder_set().FARMFOLDER, &error))
    return fail("starter database: " + error);
  const FeedCodeNames names = feed_code_names();
  SFDELETE(names.table);
  std::error_code ec;
  fs::remove(names.index, ec);
  if (!DOCREATEFKODDBF(names.table, &failure)) return fail("feed codes: " + failure.text);

  mixes::SingleMix& sm = mixes::single_mix();
  mixes::MultiMix& mm = mixes::multi_mix();
  sm.hooks.tell = mm.hooks.tell = tell;
  sm.hooks.ask = mm.hooks.ask = ask;
  mixes::set_quiet_hooks();
  const int types[] = {1, 2, 3, 1, 2};
  const double protein[] = {21.0, 19.5, 18.0, 22.0, 20.5};
  std::vector<mixes::AmountRow> amounts;
  for (std::size_t i = 0; i < std::size(kFormulas); ++i) {
    const fs::path file = folder_set().DATAFOLDER / kFormulas[i];
    if (!mixes::make_example_formula(file, types[i], &error)) return fail(kFormulas[i] + (": " + error));
    if (!sm.DOOPENFILE_SB(file.string())) return fail(std::string(kFormulas[i]) + " not opened");
    fm::OpenFormula& f = fm::sb();
    const long hp = f.find_constraint("HP");
    if (hp < 0) return fail(std::string(kFormulas[i]) + " has no HP row");
    f.constraints[std::size_t(hp)].cells[fm::BMLLIMIT] = format_number(protein[i], 11, 3);
    f.mark_changed(fm::Formula::kConstraints);
    mixes::SB_ROPTIMIZER solved(nullptr, optimizer::SolveMode::CopyResults);
    if (!solved.LOPTI_) return fail(std::string(kFormulas[i]) + " not solved");
    stamp(f, kSetupToken);
    if (!sm.KAYDET()) return fail(std::string(kFormulas[i]) + " not saved");
    sm.CLOSEDATA();
    const std::string code = "BR-" + std::to_string(i + 1);
    if (!mixes::ADDFEEDKOD(code, "Etlik " + code, kFormulas[i], tell)) return fail(code + " not registered");
    amounts.push_back({code, std::to_string(5 * (i + 1))});
  }
  for (int program : {1, 2}) {
    const std::string name = set_file_name(program);
    mm.prompts.choose_formulas = [&](WindowHandle, const std::vector<mixes::ListRow>&) {
      return std::optional(mixes::NewSetChoice{{1, 2, 3, 4, 5}, "Program " + std::to_string(program)});
    };
    mm.prompts.amounts = [&](WindowHandle, const std::vector<mixes::AmountRow>&, bool* changed) {
      if (changed) *changed = true;
      return std::optional<std::vector<mixes::AmountRow>>(amounts);
    };
    mm.prompts.new_set_name = [&](WindowHandle) { return std::optional<std::string>(name.substr(0, name.size() - 4)); };
    if (!mm.FILENEW() || !mm.FILECLOSE() || !fs::is_regular_file(folder_set().DATAFOLDER / name, ec))
      return fail(name + " not made");
  }
  return true;
}

// ---- the third role: starts, kills, checks --------------------------------------------------

// A copy to read a file from, written plainly: nothing needs it after the check.
bool put_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  return bool(out.write(bytes.data(), std::streamsize(bytes.size())));
}

struct Token {
  int program = 0;
  long start = 0;
  Kind kind = SetKaydet;
  std::vector<std::string> files;
  std::int64_t began = 0;
  std::int64_t ended = -1;  // its end line, or its program's death; -1 while it goes on
  std::string outcome;      // saved, refused, declined, cancelled, killed; "" while it goes on
  bool seen = false;        // found in a formula file
};

struct Counts {
  long starts = 0, start_failures = 0, kills = 0, kills_in_save = 0, kills_in_start = 0, kills_after_begin = 0,
       kills_after_commit = 0;
  long actions[kKinds] = {}, opens_refused[kKinds] = {};
  std::map<std::string, long> saves[kKinds];
  long questions = 0, changed_yes = 0, changed_no = 0, other_questions = 0;
  long settlings = 0, stopped_boxes = 0, busy = 0, saved_but_false = 0, exhausted = 0;
};

class Driver {
public:
  Driver(fs::path root, std::uint64_t seed, double minutes)
      : root_(std::move(root)), seed_(seed), minutes_(minutes), rng_(seed) {}
  int run();

private:
  struct Child {
    pid_t pid = -1;
    long start = 0;
    bool starting = false;
    std::optional<long> open_token;
    std::optional<std::int64_t> kill_at;
    int kill_why = 0;  // 1: just after a save began, 2: just after a set's save's commit point
  };

  pid_t spawn(int program, long start, bool settle_only);
  void start(int program, bool settle_only = false);
  void kill(int program, int why);
  void reaped(int program, int status, std::int64_t at);
  bool read_log(int program);
  void event(int program, const std::vector<std::string>& f);
  void check(bool final);
  std::vector<std::string> leftovers() const;
  void violation(const std::string& what);
  void committed(long token);
  int summary() const;
  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng_) < p; }
  std::int64_t ms(double from, double to) {
    return std::int64_t(std::uniform_real_distribution<>(from, to)(rng_) * 1e6);
  }

  fs::path root_, data_;
  std::uint64_t seed_;
  double minutes_;
  std::mt19937_64 rng_;
  long starts_ = 0;
  Child children_[3];
  LogReader logs_[3];
  std::map<long, Token> tokens_;
  std::vector<std::int64_t> deaths_, clean_;
  // Per formula file: the latest beginning of a save known to have written it, and that save.
  std::map<std::string, std::pair<std::int64_t, long>> written_after_;
  Counts c_;
  long checks_ = 0, clean_checks_ = 0, busy_checks_ = 0, violations_ = 0;
  std::vector<std::string> found_;
  std::set<std::string> reported_;
};

pid_t Driver::spawn(int program, long start, bool settle_only) {
  std::vector<std::string> args = {"tool_two_programs", "--program", std::to_string(program),
                                   "--start",           std::to_string(start), "--root",
                                   root_.string(),      "--seed", std::to_string(seed_)};
  if (settle_only) args.push_back("--settle-only");
  return spawn_self(std::move(args), root_ / ("run-p" + std::to_string(program)),
                    root_ / ("diag-p" + std::to_string(program) + ".txt"));
}

void Driver::start(int program, bool settle_only) {
  Child& ch = children_[program];
  ch = Child{-1, ++starts_, true, std::nullopt, std::nullopt, 0};
  ch.pid = spawn(program, ch.start, settle_only);
  ++c_.starts;
}

void Driver::reaped(int program, int status, std::int64_t at) {
  Child& ch = children_[program];
  read_log(program);
  logs_[program].mend();
  deaths_.push_back(at);
  if (ch.open_token) {
    Token& t = tokens_[*ch.open_token];
    t.ended = at;
    t.outcome = "killed";
    ++c_.saves[t.kind]["killed"];
  }
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)) ++c_.start_failures;
    violation("program " + std::to_string(program) + " (start " + std::to_string(ch.start) + ") ended by itself, " +
              (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status))));
  }
  ch.pid = -1;
  ch.open_token.reset();
}

void Driver::kill(int program, int why) {
  Child& ch = children_[program];
  if (ch.pid <= 0) return;
  const std::int64_t at = now_ns();
  ::kill(ch.pid, SIGKILL);
  int status = 0;
  ::waitpid(ch.pid, &status, 0);
  read_log(program);
  ++c_.kills;
  if (why == 1) ++c_.kills_after_begin;
  if (why == 2) ++c_.kills_after_commit;
  if (ch.open_token) ++c_.kills_in_save;
  if (ch.starting) ++c_.kills_in_start;
  reaped(program, status, at);
}

bool Driver::read_log(int program) {
  bool acted = false;
  logs_[program].read([&](const std::vector<std::string>& f) {
    if (f[2] == "done") acted = true;
    event(program, f);
  });
  return acted;
}

Kind kind_named(const std::string& name) {
  for (int k = 0; k < kKinds; ++k)
    if (name == kKindNames[k]) return Kind(k);
  return SetKaydet;
}

void Driver::event(int program, const std::vector<std::string>& f) {
  Child& ch = children_[program];
  const std::int64_t at = std::stoll(f[0]);
  const std::string& what = f[2];
  if (what == "ready") {
    ch.starting = false;
  } else if (what == "start_failed") {
    ch.starting = false;
  } else if (what == "exhausted") {
    ++c_.exhausted;
  } else if (what == "action" && f.size() > 3) {
    ++c_.actions[kind_named(f[3])];
  } else if (what == "open_refused" && f.size() > 3) {
    ++c_.opens_refused[kind_named(f[3])];
  } else if (what == "started" && f.size() > 5) {
    const long token = std::stol(f[3]);
    Token& t = tokens_[token];
    t.program = program;
    t.start = std::stol(f[1]);
    t.kind = kind_named(f[4]);
    t.began = at;
    std::stringstream files(f[5]);
    for (std::string file; std::getline(files, file, ',');) t.files.push_back(file);
    ch.open_token = token;
    // Now and then the program is killed while this save goes on.
    if (!ch.kill_at && chance(0.2)) {
      ch.kill_at = now_ns() + ms(0, 40);
      ch.kill_why = 1;
    }
  } else if (what == "commit") {
    if (chance(0.3)) {
      ch.kill_at = now_ns() + ms(0, 6);
      ch.kill_why = 2;
    }
  } else if (what == "end" && f.size() > 6) {
    const long token = std::stol(f[3]);
    Token& t = tokens_[token];
    t.ended = at;
    t.outcome = f[4];
    ++c_.saves[t.kind][t.outcome];
    if (f[5] == "1") ++c_.busy;
    if (t.outcome == "saved" && f[6] == "0") ++c_.saved_but_false;
    ch.open_token.reset();
    if (t.outcome == "saved") committed(token);
    else if (t.seen)
      violation("save " + f[3] + " (" + kKindTitles[t.kind] + ") was " + t.outcome + ", but its token was found in a file");
  } else if (what == "question" && f.size() > 4) {
    ++c_.questions;
    if (f[3] == "changed") ++(f[4] == "yes" ? c_.changed_yes : c_.changed_no);
    else if (f[3] == "other") ++c_.other_questions;
  } else if (what == "box" && f.size() > 4) {
    if (f[3] == "stopped" || f[3] == "settled") ++c_.settlings;
    if (f[3] == "stopped") {
      ++c_.stopped_boxes;
      // Leftovers a settling tells come from a program killed after the folder
      // was last seen settled before the action began.
      const std::int64_t begun = std::stoll(f[4]);
      std::int64_t settled = INT64_MIN;
      for (std::int64_t c : clean_)
        if (c < begun) settled = std::max(settled, c);
      const bool killed = std::any_of(deaths_.begin(), deaths_.end(), [&](std::int64_t d) { return d > settled && d < at; });
      if (!killed)
        violation("program " + std::to_string(program) + " (start " + f[1] +
                  ") was told that a program stopped half-way, but none was killed since the folder was last seen "
                  "settled (see diag-p" + std::to_string(program) + ".txt)");
    }
  }
}

void Driver::committed(long token) {
  const Token& t = tokens_[token];
  for (const std::string& file : t.files) {
    auto& latest = written_after_[file];
    if (t.began > latest.first) latest = {t.began, token};
  }
}

void Driver::violation(const std::string& what) {
  // A fault stays until the file is written again: told once.
  if (!reported_.insert(what).second) return;
  ++violations_;
  std::printf("VIOLATION: %s\n", what.c_str());
  std::fflush(stdout);
  if (found_.size() < 50) found_.push_back(what);
}

std::vector<std::string> Driver::leftovers() const {
  std::vector<std::string> left;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(data_, ec)) {
    const std::string name = e.path().filename().string();
    if ((name[0] == '.' && !name.ends_with(".lock")) || has(name, "_KAYDEDILEMEYEN")) left.push_back(name);
  }
  return left;
}

void Driver::check(bool final) {
  const SaveWaits waits;
  FolderLock lock;
  std::string why;
  if (!final && !lock.take(data_, FolderLock::Use::Read, &why)) {
    ++busy_checks_;
    return;
  }
  const std::int64_t at = now_ns();
  // Every save whose token a file can hold has logged its beginning by now.
  for (int p : {1, 2}) read_log(p);
  ++checks_;
  const std::vector<std::string> left = leftovers();
  const bool clean = left.empty();
  if (clean) {
    ++clean_checks_;
    clean_.push_back(at);
  } else if (final) {
    std::string names;
    for (const std::string& n : left) names += " " + n;
    violation("the data folder holds what a start should have settled:" + names);
  }
  const fs::path copy = root_ / "checked.QXD";
  std::map<std::string, long> holds;
  for (const char* name : kFormulas) {
    std::string bytes;
    DbfTable t;
    fm::ReadResult r;
    if (!read_regular_file(data_ / name, &bytes) || !put_bytes(copy, bytes) ||
        !t.open(copy, OpenOptions{true, true, true}) || !fm::read_formula(t, fm::ReadOptions{}, &r)) {
      violation(std::string(name) + " does not read as a formula: " + r.failure.text);
      continue;
    }
    const Stamps p = stamps_of(r.formula);
    if (!p.one()) violation(std::string("blend in ") + name + ": " + p.text());
    for (long token : {p.ingredient, p.constraint, p.matrix, p.parameter}) {
      if (token <= kSetupToken) continue;
      const auto it = tokens_.find(token);
      if (it == tokens_.end()) {
        violation(std::string(name) + " holds token " + std::to_string(token) + ", which no save logged");
        continue;
      }
      Token& t = it->second;
      if (!t.seen) {
        t.seen = true;
        committed(token);
      }
      if (t.outcome == "refused" || t.outcome == "declined" || t.outcome == "cancelled")
        violation(std::string(name) + " holds token " + std::to_string(token) + " of a " + kKindTitles[t.kind] +
                  " that was " + t.outcome);
    }
    if (p.one()) holds[upper(name)] = p.ingredient;
  }
  // With nothing left to settle, each file holds the last save that wrote it,
  // or one that may have come after it.
  if (clean)
    for (const auto& [file, token] : holds) {
      const auto latest = written_after_.find(file);
      if (latest == written_after_.end()) continue;
      const std::int64_t ended = token == kSetupToken ? INT64_MIN : tokens_[token].ended;
      if (ended < 0 && token != kSetupToken) continue;
      if (ended < latest->second.first) {
        const Token& lost = tokens_[latest->second.second];
        std::string files;
        for (const std::string& f : lost.files) files += " " + f + "=" + std::to_string(holds.count(f) ? holds[f] : -1);
        violation(file + " holds token " + std::to_string(token) + ", which ended before save " +
                  std::to_string(latest->second.second) + " (" + kKindTitles[lost.kind] + ", " +
                  (lost.outcome.empty() ? "going on" : lost.outcome) + ") began, which wrote it; that save's files:" +
                  files);
        written_after_.erase(file);
      }
    }
  for (int program : {1, 2}) {
    std::string bytes;
    const fs::path set_copy = root_ / "checked.QEN";
    DbfTable t;
    if (!read_regular_file(data_ / set_file_name(program), &bytes) || !put_bytes(set_copy, bytes) ||
        !t.open(set_copy, OpenOptions{true, true, true})) {
      violation(set_file_name(program) + " does not read");
      continue;
    }
    fm::SetDocument set;
    fm::READSETDATA(set, t);
    if (set.members.size() != std::size(kFormulas)) violation(set_file_name(program) + " lost some of its rows");
  }
}

int Driver::run() {
  const fs::path home = root_ / "home";
  lay_environment(root_, {"run-setup", "run-p1", "run-p2"});
  for (int p : {1, 2}) logs_[p] = LogReader(root_ / ("log-p" + std::to_string(p)));
  const char* source = std::getenv("ZEVA_SOURCE_DIR");
  std::string why;
  if (!lay_home(home, source && *source ? source : ZEVA_SOURCE_DIR, &why)) {
    std::fprintf(stderr, "the data folder could not be laid: %s\n", why.c_str());
    return 2;
  }
  // This process reads the files as they are; it changes none of them.
  Session session;
  if (!startup::read_folders(nullptr)) return 2;
  data_ = folder_set().DATAFOLDER;
  std::printf("two programs on %s for %g minutes, seed %llu\n", data_.c_str(), minutes_,
              static_cast<unsigned long long>(seed_));
  std::fflush(stdout);
  check(true);
  start(1);
  start(2);
  const std::int64_t end = now_ns() + std::int64_t(minutes_ * 60e9);
  std::int64_t next_kill = now_ns() + ms(300, 3000);
  while (now_ns() < end) {
    for (int p : {1, 2}) {
      int status = 0;
      if (children_[p].pid > 0 && ::waitpid(children_[p].pid, &status, WNOHANG) == children_[p].pid) {
        reaped(p, status, now_ns());
        start(p);
      }
    }
    bool acted = false;
    for (int p : {1, 2}) acted = read_log(p) || acted;
    if (acted) check(false);
    for (int p : {1, 2})
      if (children_[p].kill_at && now_ns() >= *children_[p].kill_at) {
        kill(p, children_[p].kill_why);
        check(false);
        start(p);
      }
    if (now_ns() >= next_kill) {
      const int p = chance(0.5) ? 1 : 2;
      kill(p, 0);
      check(false);
      start(p);
      next_kill = now_ns() + ms(300, 3000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  for (int p : {1, 2}) kill(p, 0);
  // One more start settles what the last kills left; then nothing runs.
  start(1, true);
  int status = 0;
  if (children_[1].pid > 0) ::waitpid(children_[1].pid, &status, 0);
  reaped(1, status, now_ns());
  read_log(2);
  check(true);
  return summary();
}

int Driver::summary() const {
  std::printf("\n%-34s %10ld  (%ld could not start, %ld ended after %ld saves)\n", "starts", c_.starts,
              c_.start_failures, c_.exhausted, kSavesPerStart);
  std::printf("%-34s %10ld  (%ld in a save, %ld in a start; %ld timed just after a save began, %ld just after "
              "a set's commit point)\n",
              "kills", c_.kills, c_.kills_in_save, c_.kills_in_start, c_.kills_after_begin, c_.kills_after_commit);
  long actions = 0;
  for (long a : c_.actions) actions += a;
  std::printf("%-34s %10ld\n", "actions", actions);
  std::printf("\n%-24s %7s %7s %7s %8s %9s %7s %11s\n", "saves", "actions", "saved", "refused", "declined",
              "cancelled", "killed", "not opened");
  const char* outcomes[] = {"saved", "refused", "declined", "cancelled", "killed"};
  for (int k = 0; k < kKinds; ++k) {
    std::printf("%-24s %7ld", kKindTitles[k], c_.actions[k]);
    for (const char* o : outcomes) {
      const auto it = c_.saves[k].find(o);
      std::printf(" %*ld", o == std::string("declined") ? 8 : o == std::string("cancelled") ? 9 : 7,
                  it == c_.saves[k].end() ? 0L : it->second);
    }
    std::printf(" %11ld\n", c_.opens_refused[k]);
  }
  std::printf("\n%-34s %10ld  (changed by another program: %ld Evet, %ld Hayır; %ld unforeseen)\n", "questions asked",
              c_.questions, c_.changed_yes, c_.changed_no, c_.other_questions);
  std::printf("%-34s %10ld  (%ld saying a program stopped)\n", "settlings told", c_.settlings, c_.stopped_boxes);
  std::printf("%-34s %10ld\n", "saves refused for a busy folder", c_.busy);
  std::printf("%-34s %10ld\n", "saves told saved, answered false", c_.saved_but_false);
  std::printf("%-34s %10ld  (%ld with nothing to settle, %ld put off: folder busy)\n", "checks", checks_,
              clean_checks_, busy_checks_);
  std::printf("violations: %ld\n", violations_);
  for (const std::string& v : found_) std::printf("  %s\n", v.c_str());
  return violations_ == 0 ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: tool_two_programs [--minutes M] [--seed N] [--dir folder] [--keep]\n"
    "  Two formulation programs save the formulas and sets of one data folder at\n"
    "  random while this process kills and restarts them; every formula file is\n"
    "  checked after each action and at the end (see the top of the source).\n"
    "  --minutes M   how long (default 1)\n"
    "  --seed N      the random choices (default: the clock)\n"
    "  --dir folder  where the home is laid (default: a new folder in $TMPDIR)\n"
    "  --keep        keep the folder (it is kept anyway when a fault was found)\n";

} // namespace

int main(int argc, char** argv) {
  ToolOptions o;
  if (int exit = 0; !parse_options(argc, argv, kUsage, &o, &exit)) return exit;
  if (o.program == 1 || o.program == 2) return Program(o.program, o.start, o.root, o.seed).run(o.settle_only);
  if (o.minutes <= 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const fs::path root = make_root(o.root, "zeva-two-programs-XXXXXX");
  if (root.empty()) return 2;
  return finish(root, Driver(root, o.seed, o.minutes).run(), o.keep);
}
