// Developer tool: two formulation programs on one data folder, killed and
// started again at random moments, and a check that no formula file is ever a
// blend of two saves.
//
//   tool_two_programs [--minutes 1] [--actions N] [--seed N] [--dir folder] [--keep]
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
#include "bench/scripted_program.h"
#include "common/file_functions.h"
#include "common/folder_read.h"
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
  stamp_parameter(f, token);
}

// A part's token: -1 for none, -2 for what is no token.
long token_in(const std::string& cell, const char* prefix = "") {
  std::string t = fm::trim(cell);
  if (t.empty()) return -1;
  if (t.rfind(prefix, 0) != 0) return -2;
  return token_digits(std::string_view(t).substr(std::strlen(prefix)));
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

// One start of one program: its loop of actions.
class Program : public ScriptedProgram {
public:
  using ScriptedProgram::ScriptedProgram;
  int run(bool settle_only);

private:
  void act(Kind kind);
  void set_action(Kind kind);
  void formula_action(Kind kind);
  std::vector<std::string> stamp_set(long token);
  void begin_save(Kind kind, const std::vector<std::string>& files, long token);

  std::string save_as_;
};

int Program::run(bool settle_only) {
  Session session;
  if (!begin_run()) return 8;
  if (int exit = 0; !start_formulation(&exit)) return exit;
  mixes::multi_mix().hooks.choose_save_as = [this](const std::string&) { return save_as_; };
  slow_steps();
  log("ready", true);
  if (settle_only) return 0;
  return act_until_exhausted([&] {
    const std::size_t n = pick(100);
    act(n < 25 ? SetKaydet : n < 45 ? SetKapat : n < 55 ? SetFarkli : n < 85 ? FormulaKaydet : FormulaFarkli);
  });
}

void Program::act(Kind kind) {
  action(kKindNames[kind], [&] {
    if (kind == SetKaydet || kind == SetKapat || kind == SetFarkli) set_action(kind);
    else formula_action(kind);
  });
}

void Program::begin_save(Kind kind, const std::vector<std::string>& files, long token) {
  std::string list;
  for (const std::string& f : files) list += (list.empty() ? "" : ",") + upper(f);
  ScriptedProgram::begin_save(kKindNames[kind], {list}, token);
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

void Program::set_action(Kind kind) {
  mixes::MultiMix& mm = mixes::multi_mix();
  const fs::path own = data() / set_file_name(id_), other = data() / set_file_name(3 - id_);
  const fs::path set = kind != SetFarkli && chance(0.25) ? other : own;
  if (!mm.DOOPENFILE_MB(set.string())) {
    refused_to_open(kKindNames[kind]);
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
  end_save(token, told_outcome(saved), saved);
  close_set();
}

void Program::formula_action(Kind kind) {
  mixes::SingleMix& sm = mixes::single_mix();
  const std::size_t f = pick(std::size(kFormulas));
  std::size_t g = pick(std::size(kFormulas) - 1);
  if (g >= f) ++g;
  if (!sm.DOOPENFILE_SB((data() / kFormulas[f]).string())) {
    refused_to_open(kKindNames[kind]);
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
  end_save(token, told_outcome(saved), returned);
  close_formula();
}

// ---- the home the programs share --------------------------------------------------------

bool lay_home(const fs::path& home, const fs::path& source, std::string* why) {
  Session session;
  const SetupSession user;
  const NoticeFn tell = box_tell();
  const AskFn ask = box_ask();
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
  sm.hooks.tell = tell;
  sm.hooks.ask = ask;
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
  for (int program : {1, 2})
    if (!make_set(set_file_name(program), "Program " + std::to_string(program),
                  [](const std::vector<mixes::ListRow>&) { return std::vector<std::size_t>{1, 2, 3, 4, 5}; },
                  [&](const std::vector<mixes::AmountRow>&) { return amounts; }))
      return fail(set_file_name(program) + " not made");
  return true;
}

// ---- the third role: starts, kills, checks --------------------------------------------------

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
  long actions[kKinds] = {}, opens_refused[kKinds] = {};
  std::map<std::string, long> saves[kKinds];
  long busy = 0, saved_but_false = 0;
};

class Driver {
public:
  Driver(fs::path root, std::uint64_t seed, RunLength length)
      : root_(std::move(root)), seed_(seed), length_(length), rng_(seed),
        runs_(root_, "tool_two_programs", seed, 2, &rng_) {
    runs_.event = [this](int program, const std::vector<std::string>& f) { event(program, f); };
    runs_.killed_in_save = [this](long token, std::int64_t at) {
      Token& t = tokens_[token];
      t.ended = at;
      t.outcome = "killed";
      ++c_.saves[t.kind]["killed"];
    };
    runs_.violation = [this](const std::string& what) { violation(what); };
    runs_.check = [this](bool final) { check(final); };
  }
  int run();

private:
  void event(int program, const std::vector<std::string>& f);
  void check(bool final);
  void violation(const std::string& what) { faults_.once(what); }
  void committed(long token);
  int summary() const;

  fs::path root_, data_;
  std::uint64_t seed_;
  RunLength length_;
  std::mt19937_64 rng_;
  ProgramRuns runs_;
  std::map<long, Token> tokens_;
  std::vector<std::int64_t> clean_;
  // Per formula file: the latest beginning of a save known to have written it, and that save.
  std::map<std::string, std::pair<std::int64_t, long>> written_after_;
  Counts c_;
  long checks_ = 0, clean_checks_ = 0, busy_checks_ = 0;
  Faults faults_{"VIOLATION"};
};

Kind kind_named(const std::string& name) {
  for (int k = 0; k < kKinds; ++k)
    if (name == kKindNames[k]) return Kind(k);
  return SetKaydet;
}

void Driver::event(int program, const std::vector<std::string>& f) {
  const std::int64_t at = std::stoll(f[0]);
  const std::string& what = f[2];
  if (what == "action" && f.size() > 3) {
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
  } else if (what == "end" && f.size() > 6) {
    const long token = std::stol(f[3]);
    Token& t = tokens_[token];
    t.ended = at;
    t.outcome = f[4];
    ++c_.saves[t.kind][t.outcome];
    if (f[5] == "1") ++c_.busy;
    if (t.outcome == "saved" && f[6] == "0") ++c_.saved_but_false;
    if (t.outcome == "saved") committed(token);
    else if (t.seen)
      violation("save " + f[3] + " (" + kKindTitles[t.kind] + ") was " + t.outcome + ", but its token was found in a file");
  } else if (what == "box" && f.size() > 4 && f[3] == "stopped") {
    runs_.told_stopped(program, f, clean_);
  }
}

void Driver::committed(long token) {
  const Token& t = tokens_[token];
  for (const std::string& file : t.files) {
    auto& latest = written_after_[file];
    if (t.began > latest.first) latest = {t.began, token};
  }
}

void Driver::check(bool final) {
  const SaveWaits waits;
  // Read as a program reads, under the data folder's read lock; what a killed
  // save left there is not settled by the check.
  FolderRead reading;
  std::string why;
  if (!final && !reading.begin({{data_, tables_settling(), false}}, &why)) {
    ++busy_checks_;
    return;
  }
  const std::int64_t at = now_ns();
  // Every save whose token a file can hold has logged its beginning by now.
  runs_.read_logs();
  ++checks_;
  const std::vector<std::string> left = leftovers(data_);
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
  std::printf("two programs on %s for %s, seed %llu\n", data_.c_str(), length_.text().c_str(),
              static_cast<unsigned long long>(seed_));
  std::fflush(stdout);
  check(true);
  // One more start at the end settles what the last kills left; then nothing runs.
  runs_.run(length_);
  return summary();
}

int Driver::summary() const {
  runs_.print_starts();
  runs_.print_cpu();
  print_saves(kKinds, kKindTitles, c_.actions, c_.saves, c_.opens_refused);
  runs_.print_questions();
  std::printf("%-34s %10ld\n", "saves refused for a busy folder", c_.busy);
  std::printf("%-34s %10ld\n", "saves told saved, answered false", c_.saved_but_false);
  std::printf("%-34s %10ld  (%ld with nothing to settle, %ld put off: folder busy)\n", "checks", checks_,
              clean_checks_, busy_checks_);
  return faults_.print("violations", 50);
}

constexpr const char* kUsage =
    "usage: tool_two_programs [--minutes M] [--actions N] [--seed N] [--dir folder] [--keep]\n"
    "  Two formulation programs save the formulas and sets of one data folder at\n"
    "  random while this process kills and restarts them; every formula file is\n"
    "  checked after each action and at the end (see the top of the source).\n"
    "  --minutes M   how long (default 1, unless --actions is given)\n"
    "  --actions N   end after the programs ended N actions (with --minutes: the first reached)\n"
    "  --seed N      the random choices (default: the clock)\n"
    "  --dir folder  where the home is laid (default: a new folder where the tests make theirs)\n"
    "  --keep        keep the folder (it is kept anyway when a fault was found)\n";

} // namespace

int main(int argc, char** argv) {
  ToolOptions o;
  if (int exit = 0; !parse_options(argc, argv, kUsage, &o, &exit)) return exit;
  if (o.program == 1 || o.program == 2) return Program(o.program, o.start, o.root, o.seed).run(o.settle_only);
  if (o.length.minutes <= 0 && o.length.actions <= 0) o.length.minutes = 1;
  const fs::path root = make_root(o.root, "zeva-two-programs-XXXXXX");
  if (root.empty()) return 2;
  return finish(root, Driver(root, o.seed, o.length).run(), o.keep);
}
