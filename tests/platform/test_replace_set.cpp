// Files replaced as a set, in one folder or in two (a set file on a stick, its
// formulas in the data folder), and the folders the programs work in: all or
// none when a step fails or the process dies at any named step, the settling of
// what a dead process left (from either folder, after the folders were copied,
// moved, renumbered, taken away or damaged), records and parts planted by
// others, the record's reader and the earlier layouts, and the refusal of links
// and other users' folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "platform/checked_folder.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/record_copies.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

using Files = std::map<std::string, std::string>;

Files contents(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_directory() ? "<klasör>" : test::read_file(e.path());
  return files;
}

// Every file under `root`, by its path below it.
Files tree(const fs::path& root) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    files[fs::relative(e.path(), root).string()] = e.is_directory() ? "<klasör>" : test::read_file(e.path());
  return files;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A record's text with its closing line.
std::string sealed(const std::string& body) { return body + "end\t" + text_hash(body) + "\n"; }

// An entry of today's layout that gives `target` the bytes `now` in place of
// `before` (none: it had no file).
IntentEntry put_entry(std::size_t folder, const std::string& target, const std::string& now,
                      const std::optional<std::string>& before) {
  IntentEntry e;
  e.folder = folder;
  e.target = target;
  e.new_hash = text_hash(now);
  e.new_size = now.size();
  if (before) {
    e.old_hash = text_hash(*before);
    e.old_size = before->size();
  }
  return e;
}

IntentEntry drop_entry(std::size_t folder, const std::string& target, const std::string& before) {
  IntentEntry e = put_entry(folder, target, "", before);
  e.put = false;
  e.new_hash.clear();
  e.new_size = kUnknownSize;
  return e;
}

IntentRecord record_of(const std::string& id, std::vector<fs::path> folders, std::vector<IntentEntry> entries,
                       ChangeState state = ChangeState::Forward, int part = -1) {
  IntentRecord r;
  r.id = id;
  r.kind = "set_save";
  r.folders = std::move(folders);
  r.entries = std::move(entries);
  r.state = state;
  r.part = part;
  return r;
}

// What one settling told.
struct Told {
  std::vector<SettledSet> settled;
  std::vector<WaitingSave> waiting;
};

Told settle(const fs::path& dir) {
  Told told;
  std::string error;
  EXPECT_TRUE(recover_folder(dir, &error, &told.settled, &told.waiting)) << dir << ": " << error;
  return told;
}

// The record or part of the change in a folder, read.
std::optional<IntentRecord> copy_in(const fs::path& dir, const std::string& prefix) {
  const std::vector<fs::path> found = test::copies_in(dir, prefix);
  IntentRecord r;
  if (found.size() != 1 || !parse_intent_record(test::read_file(found[0]), &r)) return std::nullopt;
  return r;
}

// A folder with A, B and C (version "old"); the set writes A, B and C as "new",
// and drops D.
struct Folder {
  fs::path dir = test::fresh_dir("set");
  Folder() {
    for (const char* n : {"A", "B", "C", "D"}) write(dir / n, std::string(n) + " old");
  }
  bool replace(std::string* error = nullptr) {
    ReplaceSet set;
    std::string why;
    if (!set.open(dir, &why)) {
      if (error) *error = why;
      return false;
    }
    set.set_kind("restore");
    for (const char* n : {"A", "B", "C"}) {
      AtomicFileWriter* w = set.stage(n, &why);
      if (!w || !w->write(std::string(n) + " new")) {
        if (error) *error = w ? w->error() : why;
        return false;
      }
    }
    set.drop("D");
    set.drop("E");  // not there: no failure
    const bool ok = set.commit(&why);
    if (error) *error = why;
    return ok;
  }
  Files old_files() const { return {{"A", "A old"}, {"B", "B old"}, {"C", "C old"}, {"D", "D old"}}; }
  Files new_files() const { return {{"A", "A new"}, {"B", "B new"}, {"C", "C new"}}; }
};

TEST(ReplaceSet, PutsEveryFileInPlaceOrNone) {
  {
    Folder f;
    std::string error;
    ASSERT_TRUE(f.replace(&error)) << error;
    EXPECT_EQ(contents(f.dir), f.new_files()) << "no record, second name or temporary stays";
  }
  {
    // The second put fails: the first file goes back.
    Folder f;
    int renames = 0;
    test::ScopedIoFault fault([&](io_testing::Step s, const fs::path&) {
      // 1: the record, 2-4: the new files under the change's names, 5: the
      // record that says forward, 6: A, 7: B
      return s == io_testing::Step::Rename && ++renames == 7 ? EIO : 0;
    });
    std::string error;
    EXPECT_FALSE(f.replace(&error));
    EXPECT_NE(error.find((f.dir / "B").string()), std::string::npos) << error;
    EXPECT_EQ(contents(f.dir), f.old_files());
  }
  {
    // A target that is a folder is named before anything is replaced.
    Folder f;
    fs::remove(f.dir / "C");
    fs::create_directory(f.dir / "C");
    std::string error;
    EXPECT_FALSE(f.replace(&error));
    EXPECT_EQ(error, (f.dir / "C").string() + ": bir klasör");
    auto expected = f.old_files();
    expected["C"] = "<klasör>";
    EXPECT_EQ(contents(f.dir), expected);
  }
}

// A table packed in its temporary is rebuilt under the temporary's name, and
// the rebuilt file is no writer's until the commit takes it back: the set's
// next writers in the folder must not take it for a stale temporary.
TEST(ReplaceSet, ATemporaryRebuiltUnderItsNameStaysTheSets) {
  Folder f;
  ReplaceSet set;
  std::string why;
  ASSERT_TRUE(set.open(f.dir, &why)) << why;
  AtomicFileWriter* a = set.stage("A", &why);
  ASSERT_NE(a, nullptr) << why;
  const fs::path rebuilt = f.dir / ".rebuilt";
  write(rebuilt, "A packed");
  fs::rename(rebuilt, a->temp_path());
  for (const char* n : {"B", "C"}) {
    AtomicFileWriter* w = set.stage(n, &why);
    ASSERT_TRUE(w && w->write(std::string(n) + " new")) << why;
  }
  ASSERT_TRUE(set.commit(&why)) << why;
  EXPECT_EQ(contents(f.dir), (Files{{"A", "A packed"}, {"B", "B new"}, {"C", "C new"}, {"D", "D old"}}));
}

// A child commits the set and is killed at one named step; the next settling
// of the folder (as a farm's opening does) leaves the old files before the
// commit point and the new ones after it, and nothing else. It tells what it
// changed: for a change that never went forward, the targets whose new files
// it dropped.
TEST(ReplaceSet, AKillAtEveryStepIsSettledForwardOrBack) {
  std::vector<std::string> steps;
  {
    Folder dry;
    replace_set_testing::step = [&](const std::string& s) { steps.push_back(s); };
    ASSERT_TRUE(dry.replace());
    replace_set_testing::step = nullptr;
  }
  ASSERT_EQ(steps, (std::vector<std::string>{"intent", "new A", "new B", "new C", "keep A", "keep B", "keep C",
                                             "keep D", "commit", "put A", "put B", "put C", "drop D", "clean",
                                             "done"}));
  const std::vector<std::string> all_new{"A", "B", "C"};
  const std::map<std::string, std::vector<std::string>> told = {
      {"new B", {"A"}},           {"new C", {"A", "B"}},       {"keep A", all_new},
      {"keep B", all_new},        {"keep C", all_new},         {"keep D", all_new},
      {"commit", all_new},        {"put A", {"A", "B", "C", "D"}}, {"put B", {"B", "C", "D"}},
      {"put C", {"C", "D"}},      {"drop D", {"D"}}};
  bool decided = false;
  for (const std::string& kill_at : steps) {
    SCOPED_TRACE("killed before " + kill_at);
    Folder f;
    bool killed = false;
    test::run_killed_at_step([&] { f.replace(); }, kill_at, &killed);
    ASSERT_TRUE(killed);
    std::string error;
    std::vector<SettledSet> settled;
    ASSERT_TRUE(recover_folder(f.dir, &error, &settled)) << error;
    EXPECT_EQ(contents(f.dir), decided ? f.new_files() : f.old_files());
    const auto named = told.find(kill_at);
    if (named == told.end()) {
      EXPECT_TRUE(settled.empty());
    } else {
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_EQ(settled[0].kind, "restore");
      EXPECT_EQ(settled[0].finished, decided);
      EXPECT_EQ(settled[0].changed_nothing, !decided);
      EXPECT_FALSE(settled[0].own);
      EXPECT_EQ(settled[0].files, named->second);
    }
    // A second settling finds nothing to do.
    const auto now = contents(f.dir);
    settled.clear();
    ASSERT_TRUE(recover_folder(f.dir, &error, &settled));
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(contents(f.dir), now);
    decided = decided || kill_at == "commit";
  }
}

// What a settling must not touch: a set whose process is still at work.
TEST(ReplaceSet, ALiveSetIsLeftAlone) {
  Folder f;
  int pipe_to_child[2], pipe_from_child[2];
  ASSERT_EQ(::pipe(pipe_to_child), 0);
  ASSERT_EQ(::pipe(pipe_from_child), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Stops after its old files got their second names, until told to go on.
    replace_set_testing::step = [&](const std::string& s) {
      if (s != "put A") return;
      char c = 'x';
      if (::write(pipe_from_child[1], &c, 1) != 1 || ::read(pipe_to_child[0], &c, 1) != 1) _exit(3);
    };
    _exit(f.replace() ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(pipe_from_child[0], &c, 1), 1);
  std::string error;
  EXPECT_TRUE(recover_folder(f.dir, &error)) << error;
  std::size_t kept = 0, records = 0;
  for (const auto& [name, bytes] : contents(f.dir)) {
    kept += name.size() > 4 && name.substr(name.size() - 4) == ".old";
    records += name.rfind(".~zvset.", 0) == 0;
  }
  EXPECT_EQ(kept, 4u);
  EXPECT_EQ(records, 1u);
  ASSERT_EQ(::write(pipe_to_child[1], &c, 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(f.dir), f.new_files());
}

TEST(ReplaceSetRecord, OnlyWholeRecordsOfOurShapesAreRead) {
  // The first layout is still read, and written back the same.
  const std::string good = std::string("zeva-set 1\n") +
                           "put\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t.~A.DBF.77.old\t9\n"
                           "put\tB.DBF\t.B.DBF.~zvXyZ789\t13\t40\t-\t0\n"
                           "drop\tA.CDX\t.~A.CDX.77.old\t10\n";
  IntentRecord r;
  ASSERT_TRUE(parse_intent_record(good, &r));
  EXPECT_EQ(r.version, 1);
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.kind, "");
  EXPECT_EQ(format_intent_record(r), good);
  const std::string named = "zeva-set 1\nkind\tbackup\n" + good.substr(good.find('\n') + 1);
  ASSERT_TRUE(parse_intent_record(named, &r));
  EXPECT_EQ(r.kind, "backup");
  const std::string entry_a = "put\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t.~A.DBF.77.old\t9\n",
                    entry_s = "put\tS.QEN\t.S.QEN.~zvAbC123\t14\t40\t-\t0\n";
  const std::string two = "zeva-set 1\nkind\tset_save\nfolder\t/home/u/Data\n" + entry_a +
                          "folder\t/home/u/Setler ve ötesi\n" + entry_s;
  ASSERT_TRUE(parse_intent_record(two, &r));
  EXPECT_EQ(r.folders, (std::vector<fs::path>{"/home/u/Data", "/home/u/Setler ve ötesi"}));
  EXPECT_EQ(format_intent_record(r), two);
  const std::string bad_1[] = {
      "",
      "zeva-set 3\n",
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t.~A.DBF.77.old\t9",      // cut short
      "zeva-set 1\nput\t../A\t.../A.~zvAbC123\t12\t40\t-\t0\n",                  // a path
      "zeva-set 1\nput\tA.DBF\tB.DBF\t12\t40\t-\t0\n",                            // not a temporary of A
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\tB.DBF\t9\n",            // not A's second name
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t0\t40\t-\t0\n",                 // no inode
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t-\t9\n",                // old file without name
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t\t9\n",                 // an empty second name
      "zeva-set 1\ndrop\t.~zvset.5\t-\t0\n",                                      // a record of the mechanism
      "zeva-set 1\nkind\tBackup\ndrop\tA.CDX\t-\t0\n",                             // kinds are lower case
      "zeva-set 1\nfolder\t/a\n" + entry_a,                                       // one folder
      "zeva-set 1\nfolder\t/a/../b\n" + entry_a + "folder\t/b\n" + entry_s,       // ".."
      "zeva-set 1\nfolder\t/a\n" + entry_a + "folder\t/a\n" + entry_s,            // a folder twice
  };
  for (const std::string& b : bad_1) EXPECT_FALSE(parse_intent_record(b, &r)) << b;

  // Today's layout: the change's id, its state, its folders, the hashes and
  // sizes of the bytes, and a last line with the hash of the whole, so that a
  // cut or lengthened copy is known. The second names come from the id.
  const std::string id = "0123456789abcdef0123456789abcdef";
  IntentRecord two_folders = record_of(id, {"/home/u/Data", "/media/u/STICK/Setler ve ötesi"},
                                       {put_entry(0, "A.QXD", "A new", "A old"), put_entry(0, "B.QXD", "B new", "B"),
                                        put_entry(1, "S.QEN", "S new", std::nullopt), drop_entry(0, "A.CDX", "index")});
  const std::string text = format_intent_record(two_folders);
  ASSERT_TRUE(parse_intent_record(text, &r)) << text;
  EXPECT_EQ(format_intent_record(r), text);
  EXPECT_EQ(r.version, 3);
  EXPECT_EQ(r.state, ChangeState::Forward);
  EXPECT_EQ(r.folders, two_folders.folders);
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.entries[0].staged, ".~A.QXD." + id + ".new");
  EXPECT_EQ(r.entries[0].kept, ".~A.QXD." + id + ".old");
  EXPECT_EQ(r.entries[0].new_size, 5u);
  EXPECT_EQ(r.entries[2].folder, 1u);
  EXPECT_EQ(r.entries[2].kept, "") << "a new file has no old one";
  EXPECT_EQ(r.entries[3].staged, "") << "a dropped file has no new one";
  EXPECT_EQ(r.part, -1);
  // A part names its folder and holds no state; the main record may say not
  // to ask and keep the folders finished while others wait.
  IntentRecord part = two_folders;
  part.part = 1;
  ASSERT_TRUE(parse_intent_record(format_intent_record(part), &r));
  EXPECT_EQ(r.part, 1);
  IntentRecord main;
  ASSERT_TRUE(parse_intent_record(text, &main));
  EXPECT_TRUE(same_change(r, main));
  IntentRecord waiting = two_folders;
  waiting.state = ChangeState::Back;
  waiting.quiet = true;
  waiting.settled = {1};
  ASSERT_TRUE(parse_intent_record(format_intent_record(waiting), &r));
  EXPECT_EQ(r.state, ChangeState::Back);
  EXPECT_TRUE(r.quiet);
  EXPECT_EQ(r.settled, (std::vector<std::size_t>{1}));
  // A change of one folder names no folder.
  IntentRecord one = record_of(id, {}, {put_entry(0, "A", "A new", "A old")}, ChangeState::Pending);
  ASSERT_TRUE(parse_intent_record(format_intent_record(one), &r));
  EXPECT_TRUE(r.folders.empty());
  EXPECT_EQ(r.state, ChangeState::Pending);

  // What makes a record not one of ours: each change made to a good one, the
  // text sealed again so that only the change itself is refused.
  auto with = [&](const std::function<void(IntentRecord&)>& change) {
    IntentRecord x = two_folders;
    change(x);
    return format_intent_record(x);
  };
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string body = text.substr(0, text.rfind("end\t"));
    const std::size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return sealed(body);
  };
  const std::string bad_3[] = {
      text.substr(0, text.size() - 1),                           // cut short
      text.substr(0, text.size() / 2),                           // cut in half
      text + "x\n",                                              // lengthened
      text.substr(0, text.find("A.QXD")) + "A.QXE" + text.substr(text.find("A.QXD") + 5),  // the last line no longer fits
      with([](IntentRecord& x) { x.id = "0123"; }),
      with([](IntentRecord& x) { x.id = "0123456789ABCDEF0123456789ABCDEF"; }),
      with([](IntentRecord& x) { x.folders.pop_back(); }),       // one folder
      with([](IntentRecord& x) { x.folders[1] = x.folders[0]; }),
      with([](IntentRecord& x) { x.folders[1] = "Setler"; }),
      with([](IntentRecord& x) { x.folders[1] = "/home/u/../v"; }),
      with([](IntentRecord& x) { x.folders = {}; x.part = 1; }),  // a part of one folder
      with([](IntentRecord& x) { x.part = 2; }),                  // no such folder
      with([](IntentRecord& x) { x.settled = {0}; }),             // the main folder is never "settled"
      with([](IntentRecord& x) { x.settled = {2}; }),
      with([](IntentRecord& x) { x.entries[2].folder = 2; }),
      with([](IntentRecord& x) { x.entries[2].folder = 0; }),     // a folder without entries
      with([](IntentRecord& x) { x.entries[0].new_hash = "abc"; }),
      with([](IntentRecord& x) { x.entries[0].new_hash = x.entries[0].old_hash; }),  // changes nothing
      with([](IntentRecord& x) { x.entries[1].target = "../B.QXD"; }),
      with([](IntentRecord& x) { x.entries[1].target = ".~zvset.5"; }),
      with([](IntentRecord& x) { x.entries[1].target = ".~B.QXD." + x.id + ".new"; }),  // a second name
      with([](IntentRecord& x) { x.entries[1] = x.entries[0]; }),  // a target twice
      with([](IntentRecord& x) { x.entries[3].old_hash = ""; }),   // a drop without its old file
      with([](IntentRecord& x) { x.entries.clear(); x.folders.clear(); }),
      edited("state\tforward", "state\tsideways"),
      edited("state\tforward\n", ""),                              // neither a main record nor a part
      edited("state\tforward\n", "state\tforward\npart\t1\n"),     // both
      edited("\t5\t", "\tfive\t"),                                 // a size that is no number
      edited("put\t1\tS.QEN\t" + text_hash("S new") + "\t5\t-\t-", "put\t1\tS.QEN\t" + text_hash("S new") + "\t5\t-\t3"),  // a size without bytes
      edited("zeva-set 3", "zeva-set 4"),
      edited("kind\tset_save", "kind\tSet"),
  };
  for (const std::string& b : bad_3) EXPECT_FALSE(parse_intent_record(b, &r)) << b;
  EXPECT_TRUE(parse_intent_record(edited("S.QEN", "S.QEN"), &r)) << "sealing again keeps a good text good";

  // Such a record is removed; the files it names stay.
  Folder f;
  write(f.dir / ".~zvset.4242", "zeva-set 1\ndrop\tA\t-\t0\nput\n");
  std::string error;
  EXPECT_TRUE(recover_folder(f.dir, &error)) << error;
  EXPECT_EQ(contents(f.dir), f.old_files());
}

// A set saved across two folders of one home: the formulas A and B in the data
// folder, the set file SET in the set's folder. The save writes all three as
// "new", or leaves some with their own bytes (Options).
struct SaveOptions {
  bool first_save = false;     // SET is not there before (a first save onto the stick)
  bool same_formulas = false;  // A and B are written with their own bytes again
  bool same_set = false;       // SET is written with its own bytes again
};

struct TwoFolders {
  using Options = SaveOptions;
  struct Paths {
    fs::path data, sets;
  };
  // Where a home holds the two folders.
  static Paths in(const fs::path& home) { return {home / "ZEVA Veriler" / "Data", home / "Setler ve ötesi"}; }

  Options opt;
  fs::path home = test::fresh_dir("home");
  fs::path data = in(home).data, sets = in(home).sets;

  explicit TwoFolders(Options o = {}) : opt(o) {
    fs::create_directories(data);
    fs::create_directories(sets);
    for (const auto& [name, bytes] : old_data()) write(data / name, bytes);
    for (const auto& [name, bytes] : old_sets()) write(sets / name, bytes);
  }
  Paths paths() const { return {data, sets}; }

  Files old_data() const { return {{"A", "A old"}, {"B", "B old"}}; }
  Files new_data() const { return opt.same_formulas ? old_data() : Files{{"A", "A new"}, {"B", "B new"}}; }
  Files old_sets() const { return opt.first_save ? Files{} : Files{{"SET", "SET old"}}; }
  Files new_sets() const { return opt.same_set ? old_sets() : Files{{"SET", "SET new"}}; }

  bool replace(std::string* error = nullptr, CommitState* state = nullptr) const {
    ReplaceSet set;
    std::string why;
    auto failed = [&](const std::string& reason) {
      if (error) *error = reason;
      return false;
    };
    if (!set.open(data, &why)) return failed(why);
    const std::optional<std::size_t> other = set.add_folder(sets, &why);
    if (!other) return failed(why);
    set.set_kind("set_save");
    // The set file is staged first, as a set's save does; the data folder's
    // files are put first all the same.
    AtomicFileWriter* w = set.stage_in(*other, "SET", &why);
    if (!w || !w->write(opt.same_set ? "SET old" : "SET new")) return failed(why);
    for (const auto& [name, bytes] : new_data()) {
      AtomicFileWriter* f = set.stage(name, &why);
      if (!f || !f->write(bytes)) return failed(f ? f->error() : why);
    }
    const bool ok = set.commit(&why, nullptr, state);
    if (error) *error = why;
    return ok;
  }

  // What the targets hold, "-" for none: "A|B|SET".
  static std::string targets_at(const Paths& p) {
    auto read = [](const fs::path& file) { return fs::exists(file) ? test::read_file(file) : std::string("-"); };
    return read(p.data / "A") + "|" + read(p.data / "B") + "|" + read(p.sets / "SET");
  }
  std::string targets() const { return targets_at(paths()); }
  // The targets as the outcome "old" or "new" leaves them.
  std::string targets_when(const std::string& outcome) const {
    const Files d = outcome == "new" ? new_data() : old_data(), s = outcome == "new" ? new_sets() : old_sets();
    return d.at("A") + "|" + d.at("B") + "|" + (s.count("SET") ? s.at("SET") : "-");
  }
  // Both folders "old" or "new" with nothing else in them, or what they hold.
  std::string state_at(const Paths& p) const {
    const Files d = contents(p.data), s = contents(p.sets);
    if (d == old_data() && s == old_sets()) return "old";
    if (d == new_data() && s == new_sets()) return "new";
    // Hidden files by name only.
    std::string out;
    for (const auto& [name, bytes] : d) out += "data/" + name + (name[0] == '.' ? " " : "=" + bytes + " ");
    for (const auto& [name, bytes] : s) out += "sets/" + name + (name[0] == '.' ? " " : "=" + bytes + " ");
    return out;
  }
  std::string state() const { return state_at(paths()); }

  // A child that commits the set and is killed at the named step ("<data>"
  // and "<sets>" stand for the folders).
  void kill_at(const std::string& step) const {
    bool killed = false;
    test::run_killed_at_step([this] { replace(); }, specific(step), &killed);
    EXPECT_TRUE(killed) << step;
  }
  // The steps of a commit, the folders written as "<data>" and "<sets>".
  static std::vector<std::string> steps(Options o = {}) {
    const TwoFolders dry(o);
    std::vector<std::string> names;
    replace_set_testing::step = [&](const std::string& s) { names.push_back(dry.generic(s)); };
    EXPECT_TRUE(dry.replace());
    replace_set_testing::step = nullptr;
    return names;
  }
  std::string generic(const std::string& s) const {
    return replaced(replaced(s, data.string(), "<data>"), sets.string(), "<sets>");
  }
  std::string specific(const std::string& s) const {
    return replaced(replaced(s, "<data>", data.string()), "<sets>", sets.string());
  }
  static std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  }
  // The change's id, from its record or its part; "" when neither is there.
  std::string id() const {
    for (const fs::path& dir : {data, sets})
      for (const fs::path& copy : test::copies_in(dir, ".~zv")) {
        const std::string name = copy.filename().string();
        return name.substr(name.rfind('.') + 1);
      }
    return "";
  }
  static std::vector<fs::path> records(const fs::path& dir) { return test::copies_in(dir, ".~zvset."); }
};

// Where a kill left the change: its step, whether the commit point had passed,
// and what settling both folders makes of it.
struct Killed {
  std::string step;
  bool decided = false;
  std::string outcome;
};

// Every step of a commit with what it is killed at.
std::vector<Killed> kills(TwoFolders::Options o = {}) {
  std::vector<Killed> list;
  bool decided = false;
  for (const std::string& step : TwoFolders::steps(o)) {
    list.push_back({step, decided, decided ? "new" : "old"});
    decided = decided || step.starts_with("commit");
  }
  return list;
}

TEST(ReplaceSetInTwoFolders, PutsEveryFileOfBothFoldersInPlaceOrNone) {
  TwoFolders f;
  std::vector<std::string> steps;
  replace_set_testing::step = [&](const std::string& s) { steps.push_back(f.generic(s)); };
  std::string error;
  const bool ok = f.replace(&error);
  replace_set_testing::step = nullptr;
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(f.state(), "new") << "no record, second name or temporary stays in either folder";
  // The record (pending) before the part, the new files under the change's
  // names before the old ones get theirs, the record that says forward (the
  // commit point) before every put, the part gone before the record.
  EXPECT_EQ(steps, (std::vector<std::string>{"intent <data>", "part <sets>", "new <data>/A", "new <data>/B",
                                             "new <sets>/SET", "keep <data>/A", "keep <data>/B", "keep <sets>/SET",
                                             "commit <data>", "put <data>/A", "put <data>/B", "put <sets>/SET",
                                             "clean", "done <sets>", "done <data>"}));
}

// A change whose process is still at work is left alone in both folders, and
// so is a copy of the set's folder taken meanwhile: its part waits for the
// record, which is that process's.
TEST(ReplaceSetInTwoFolders, AChangeAtWorkIsLeftAloneInBothFolders) {
  TwoFolders f;
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const std::string pause_at = f.specific("put <data>/B");
  const pid_t pid = ::fork();
  if (pid == 0) {
    replace_set_testing::step = [&](const std::string& s) {
      char c = 'x';
      if (s == pause_at && (::write(from_child[1], &c, 1) != 1 || ::read(to_child[0], &c, 1) != 1)) _exit(3);
    };
    _exit(f.replace() ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(from_child[0], &c, 1), 1);
  const fs::path copy = test::fresh_dir("stick-copy") / "Setler";
  fs::copy(f.sets, copy, fs::copy_options::recursive);
  const Files data_before = contents(f.data), sets_before = contents(f.sets), copy_before = contents(copy);
  for (const fs::path& dir : {f.data, f.sets, copy}) {
    const Told told = settle(dir);
    EXPECT_TRUE(told.settled.empty()) << dir;
    EXPECT_TRUE(told.waiting.empty()) << dir;
  }
  EXPECT_EQ(contents(f.data), data_before);
  EXPECT_EQ(contents(f.sets), sets_before);
  EXPECT_EQ(contents(copy), copy_before);
  ASSERT_EQ(::write(to_child[1], &c, 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(f.state(), "new");
}

// A put fails after the commit point: the record says back first, and every
// target is put back. When that cannot finish, the record stays, the failure
// says which file is new and which old, and the next settling ends the
// change the way the record says: back, or forward when even saying back
// failed. That settling tells it as this process's own.
TEST(ReplaceSetInTwoFolders, AFailedPutIsUndoneOrLeftToTheNextSettling) {
  struct Case {
    std::string what;
    std::vector<int> failing;  // the renames that fail, counted from 1
    bool pending;
    std::optional<ChangeState> says;
    std::string targets, outcome;
    std::vector<std::string> now_new;
  };
  // Renames: 1 the record, 2 the part, 3-5 the new files, 6 the record that
  // says forward, 7 A, 8 B, 9 SET; undoing: 10 the record that says back,
  // 11 A and 12 B put back.
  const std::vector<Case> cases = {
      {"SET cannot be put", {9}, false, std::nullopt, "A old|B old|SET old", "old", {}},
      {"... nor B put back", {9, 12}, true, ChangeState::Back, "A old|B new|SET old", "old", {"B"}},
      {"... nor the record say back", {9, 10}, true, ChangeState::Forward, "A new|B new|SET old", "new", {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoFolders f;
    int renames = 0;
    std::string error;
    CommitState state;
    {
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path&) {
        if (s != io_testing::Step::Rename) return 0;
        ++renames;
        return std::find(c.failing.begin(), c.failing.end(), renames) != c.failing.end() ? EIO : 0;
      });
      EXPECT_FALSE(f.replace(&error, &state));
    }
    EXPECT_NE(error.find((f.sets / "SET").string()), std::string::npos) << error;
    EXPECT_EQ(f.targets(), c.targets);
    EXPECT_EQ(state.pending, c.pending);
    if (!c.pending) {
      EXPECT_EQ(f.state(), "old");
      continue;
    }
    EXPECT_EQ(state.forward, c.says == ChangeState::Forward);
    std::vector<fs::path> now_new, now_old;
    for (const char* name : {"A", "B"})
      (std::find(c.now_new.begin(), c.now_new.end(), name) != c.now_new.end() ? now_new : now_old)
          .push_back(f.data / name);
    now_old.push_back(f.sets / "SET");
    EXPECT_EQ(state.now_new, now_new);
    EXPECT_EQ(state.now_old, now_old);
    const std::optional<IntentRecord> record = copy_in(f.data, ".~zvset.");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, *c.says);

    const Told told = settle(f.data);
    EXPECT_EQ(f.targets(), f.targets_when(c.outcome));
    settle(f.sets);
    EXPECT_EQ(f.state(), c.outcome);
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].own) << "left by a failed commit of this process, not by a dead one";
    EXPECT_EQ(told.settled[0].finished, c.outcome == "new");
    EXPECT_FALSE(told.settled[0].changed_nothing);
  }
}

// A commit killed while it undoes a failed put, once its record says back:
// every file still new, the set file saved onto the stick for the first time.
// An empty folder at the stick's path is no folder of the change (its set
// file is missing as the undone change's is): the record waits for the
// stick, which goes back when it returns, from either side.
TEST(ReplaceSetInTwoFolders, AnUndoLeftHalfWayWaitsForTheStickBehindAStandIn) {
  for (const bool data_first : {true, false}) {
    SCOPED_TRACE(data_first ? "the stick back, data folder first" : "the stick back, its own folder first");
    TwoFolders f({.first_save = true});
    f.kill_at("clean");
    const fs::path record = TwoFolders::records(f.data).at(0);
    IntentRecord r;
    ASSERT_TRUE(parse_intent_record(test::read_file(record), &r));
    ASSERT_EQ(r.state, ChangeState::Forward);
    r.state = ChangeState::Back;
    write(record, format_intent_record(r));
    EXPECT_EQ(f.targets(), "A new|B new|SET new");

    const fs::path away = f.sets.string() + ".away";
    fs::rename(f.sets, away);
    fs::create_directory(f.sets);
    Told told = settle(f.data);
    EXPECT_TRUE(contents(f.sets).empty());
    ASSERT_EQ(told.waiting.size(), 1u);
    EXPECT_FALSE(told.waiting[0].forward);
    fs::remove(f.sets);
    fs::rename(away, f.sets);
    settle(data_first ? f.data : f.sets);
    settle(data_first ? f.sets : f.data);
    EXPECT_EQ(f.state(), "old");
    EXPECT_TRUE(TwoFolders::records(f.data).empty());
  }
}

// A kill at every named step, settled from either folder first (as opening a
// farm settles the data folder, and opening a set its own folder), with hard
// links and without (a FAT stick), for a set file that was there and for one
// saved there first: the set's folder settled first changes only itself, the
// data folder settled first settles both; once both are settled they are all
// old (killed before the commit point) or all new (after it) whichever came
// first, nothing of the change is left, and each settling tells what it
// changed in its folder (the data folder's also what it changed in the other).
TEST(ReplaceSetInTwoFolders, AKillIsSettledFromEitherFolderToTheSameOutcome) {
  struct Named {
    std::vector<std::string> data, sets;
  };
  const std::vector<std::string> both{"A", "B"}, set{"SET"};
  const std::map<std::string, Named> told = {
      {"new <data>/B", {{"A"}, {}}},      {"new <sets>/SET", {both, {}}}, {"keep <data>/A", {both, set}},
      {"keep <data>/B", {both, set}},     {"keep <sets>/SET", {both, set}}, {"commit <data>", {both, set}},
      {"put <data>/A", {both, set}},      {"put <data>/B", {{"B"}, set}}, {"put <sets>/SET", {{}, set}},
  };
  for (const bool links : {true, false})
    for (const bool first_save : {false, true}) {
      replace_set_testing::no_hard_links = !links;
      const TwoFolders::Options o{.first_save = first_save};
      std::set<std::string> outcomes;
      for (const Killed& k : kills(o))
        for (const bool data_first : {true, false}) {
          SCOPED_TRACE("killed before " + k.step + (data_first ? ", data folder first" : ", set folder first") +
                       (links ? "" : ", without hard links") + (first_save ? ", SET saved there first" : ""));
          TwoFolders f(o);
          f.kill_at(k.step);
          const Files data_before = contents(f.data);
          const Named named = told.count(k.step) ? told.at(k.step) : Named{};
          const Told first = settle(data_first ? f.data : f.sets);
          if (data_first) {
            EXPECT_EQ(f.targets(), f.targets_when(k.outcome)) << "the data folder's settling settles both";
          } else {
            EXPECT_EQ(contents(f.data), data_before) << "a part changes only its own folder";
          }
          const Told second = settle(data_first ? f.sets : f.data);
          EXPECT_EQ(f.state(), k.outcome);
          outcomes.insert(f.state());
          EXPECT_TRUE(first.waiting.empty());
          EXPECT_TRUE(second.waiting.empty());

          // What each says it did.
          std::vector<SettledSet> all = first.settled;
          all.insert(all.end(), second.settled.begin(), second.settled.end());
          for (const SettledSet& s : all) {
            EXPECT_EQ(s.kind, "set_save");
            EXPECT_EQ(s.finished, k.decided);
            EXPECT_EQ(s.changed_nothing, !k.decided);
            EXPECT_FALSE(s.own);
            EXPECT_TRUE(s.waiting.empty());
            EXPECT_TRUE(s.left.empty());
          }
          const std::vector<SettledSet>& by_data = data_first ? first.settled : second.settled;
          const std::vector<SettledSet>& by_sets = data_first ? second.settled : first.settled;
          const bool data_tells = !named.data.empty() || (data_first && !named.sets.empty());
          ASSERT_EQ(by_data.size(), data_tells ? 1u : 0u);
          if (data_tells) {
            EXPECT_EQ(by_data[0].files, named.data);
            if (data_first && !named.sets.empty()) {
              EXPECT_EQ(by_data[0].elsewhere, (FolderFiles{{f.sets, named.sets}}));
            } else {
              EXPECT_TRUE(by_data[0].elsewhere.empty());
            }
          }
          const bool sets_tells = !data_first && !named.sets.empty();
          ASSERT_EQ(by_sets.size(), sets_tells ? 1u : 0u);
          if (sets_tells) {
            EXPECT_EQ(by_sets[0].files, named.sets);
            EXPECT_TRUE(by_sets[0].elsewhere.empty());
          }
        }
      EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"}));
    }
  replace_set_testing::no_hard_links = false;
}

// The settling itself killed before each file it puts in place or puts back
// (from either folder): the next settling of both ends the change as an
// undisturbed one.
TEST(ReplaceSetInTwoFolders, ASettlingKilledHalfWayIsFinishedByTheNext) {
  const int stride = test::kill_stride();
  for (const bool links : {true, false}) {
    replace_set_testing::no_hard_links = !links;
    for (const Killed& k : kills())
      for (const bool data_first : {true, false})
        for (int kill_io = 1;; kill_io += stride) {
          SCOPED_TRACE("killed before " + k.step + ", the settling of the " + (data_first ? "data" : "set") +
                       " folder killed before its file step " + std::to_string(kill_io) +
                       (links ? "" : ", without hard links"));
          TwoFolders f;
          f.kill_at(k.step);
          bool killed = false;
          test::run_killed_child([&] { recover_folder(data_first ? f.data : f.sets, nullptr); }, kill_io, 0, &killed);
          settle(data_first ? f.data : f.sets);
          settle(data_first ? f.sets : f.data);
          EXPECT_EQ(f.state(), k.outcome);
          if (!killed) break;
        }
  }
  replace_set_testing::no_hard_links = false;
}

// What may befall the folders between a kill and the next start, with hard
// links and without: the whole home copied or moved, the set's folder copied
// elsewhere, renumbered, away while the data folder changes, a stand-in at its
// path, either copy of the record damaged. Each case settles as the programs
// would and checks what holds then; the outcome is the one a kill leaves when
// nothing befalls it.
TEST(ReplaceSetInTwoFolders, WhatBefallsTheFoldersBeforeTheNextStartChangesNoOutcome) {
  using Paths = TwoFolders::Paths;
  auto settle_both = [](const Paths& p) {
    settle(p.data);
    settle(p.sets);
  };
  auto elsewhere = [](const std::string& stem) { return test::fresh_dir(stem) / "home"; };
  auto copy_home = [&](const TwoFolders& f) {
    const fs::path home = elsewhere("copied");
    fs::copy(f.home, home, fs::copy_options::recursive);
    return TwoFolders::in(home);
  };
  // The folders at their new place settled from the data folder, which
  // settles the set's folder with it; then the set's folder.
  auto settle_from_data = [](const TwoFolders& f, const Paths& p, const Killed& k) {
    const Told told = settle(p.data);
    EXPECT_EQ(TwoFolders::targets_at(p), f.targets_when(k.outcome)) << "the set's folder settled with it";
    EXPECT_TRUE(told.waiting.empty());
    for (const SettledSet& s : told.settled)
      for (const auto& [folder, files] : s.elsewhere) EXPECT_EQ(folder, p.sets) << "named where it was found";
    settle(p.sets);
    EXPECT_EQ(f.state_at(p), k.outcome);
  };
  // The set's folder away and a stand-in at its path: the stand-in is not
  // touched, and the record waits once the change is decided. Then the real
  // folder is back.
  auto with_stand_in = [&](TwoFolders& f, const Killed& k, const std::function<void(const std::string& id)>& make) {
    const std::string id = f.id();
    const fs::path away = f.sets.string() + ".away";
    fs::rename(f.sets, away);
    fs::create_directory(f.sets);
    make(id);
    const Files stand_in = contents(f.sets);
    const Told told = settle(f.data);
    EXPECT_EQ(contents(f.sets), stand_in);
    EXPECT_EQ(told.waiting.size(), k.decided ? 1u : 0u);
    EXPECT_EQ(TwoFolders::records(f.data).size(), k.decided ? 1u : 0u);
    for (const SettledSet& s : told.settled) EXPECT_TRUE(s.elsewhere.empty());
    fs::remove_all(f.sets);
    fs::rename(away, f.sets);
    settle_both(f.paths());
    EXPECT_EQ(f.state(), k.outcome);
  };
  auto damaged = [&](bool record, const std::string& how, bool data_first) {
    return [=](TwoFolders& f, const Killed& k) {
      test::damage_copies(record ? f.data : f.sets, record ? ".~zvset." : ".~zvpart.", how);
      settle(data_first ? f.data : f.sets);
      settle(data_first ? f.sets : f.data);
      EXPECT_EQ(f.state(), k.outcome);
    };
  };
  const std::vector<std::pair<std::string, std::function<void(TwoFolders&, const Killed&)>>> cases = {
      {"the home copied, the copy settled from its data folder, then the original",
       [&](TwoFolders& f, const Killed& k) {
         const Paths copy = copy_home(f);
         const Files original = tree(f.home);
         settle_from_data(f, copy, k);
         EXPECT_EQ(tree(f.home), original) << "the original untouched";
         settle_both(f.paths());
         EXPECT_EQ(f.state(), k.outcome);
       }},
      {"the home copied, the original removed",
       [&](TwoFolders& f, const Killed& k) {
         const Paths copy = copy_home(f);
         fs::remove_all(f.home);
         settle_from_data(f, copy, k);
       }},
      {"the home moved",
       [&](TwoFolders& f, const Killed& k) {
         const fs::path moved = elsewhere("moved");
         fs::rename(f.home, moved);
         settle_from_data(f, TwoFolders::in(moved), k);
       }},
      {"the home moved, its set folder settled first",
       [&](TwoFolders& f, const Killed& k) {
         const fs::path moved = elsewhere("moved");
         fs::rename(f.home, moved);
         const Paths now = TwoFolders::in(moved);
         const Files data_before = contents(now.data);
         settle(now.sets);
         EXPECT_EQ(contents(now.data), data_before);
         EXPECT_EQ(test::read_file(now.sets / "SET"), k.outcome == "new" ? "SET new" : "SET old")
             << "it follows the record it finds beside it";
         settle(now.data);
         EXPECT_EQ(f.state_at(now), k.outcome);
       }},
      {"the set's folder copied elsewhere and the copy settled while it is away",
       [&](TwoFolders& f, const Killed& k) {
         const fs::path copy = test::fresh_dir("stick-copy") / "Setler";
         fs::copy(f.sets, copy, fs::copy_options::recursive);
         const fs::path away = f.sets.string() + ".away";
         fs::rename(f.sets, away);
         const Files data_before = contents(f.data);
         settle(copy);
         EXPECT_EQ(contents(f.data), data_before) << "a part never acts on the data folder";
         EXPECT_EQ(contents(copy), (Files{{"SET", k.outcome == "new" ? "SET new" : "SET old"}}))
             << "the copy follows the data folder's state";
         const Told told = settle(f.data);
         EXPECT_EQ(f.targets_at({f.data, copy}), f.targets_when(k.outcome));
         EXPECT_EQ(told.waiting.size(), k.decided ? 1u : 0u) << "the record still waits for the real folder";
         fs::rename(away, f.sets);
         settle_both(f.paths());
         EXPECT_EQ(f.state(), k.outcome);
         EXPECT_TRUE(TwoFolders::records(f.data).empty());
       }},
      {"the set's folder renumbered",
       [&](TwoFolders& f, const Killed& k) {
         test::renumber(f.sets);
         settle_both(f.paths());
         EXPECT_EQ(f.state(), k.outcome);
       }},
      {"the data folder renumbered",
       [&](TwoFolders& f, const Killed& k) {
         test::renumber(f.data);
         settle_both(f.paths());
         EXPECT_EQ(f.state(), k.outcome);
       }},
      {"the set's folder away while another change of the data folder commits",
       [&](TwoFolders& f, const Killed& k) {
         const fs::path away = f.sets.string() + ".away";
         fs::rename(f.sets, away);
         write(f.data / "C", "C old");
         ReplaceSet more;
         std::string error;
         ASSERT_TRUE(more.open(f.data, &error)) << error;
         AtomicFileWriter* w = more.stage("C", &error);
         ASSERT_TRUE(w && w->write("C new")) << error;
         ASSERT_TRUE(more.commit(&error)) << error;
         EXPECT_EQ(test::read_file(f.data / "C"), "C new");
         EXPECT_EQ(TwoFolders::records(f.data).size(), k.decided ? 1u : 0u);
         fs::remove(f.data / "C");
         fs::rename(away, f.sets);
         settle_both(f.paths());
         EXPECT_EQ(f.state(), k.outcome);
       }},
      {"an empty folder at the set folder's path",
       [&](TwoFolders& f, const Killed& k) { with_stand_in(f, k, [](const std::string&) {}); }},
      {"a folder of other files at its path",
       [&](TwoFolders& f, const Killed& k) {
         with_stand_in(f, k, [&](const std::string& id) {
           write(f.sets / "SET", "another SET");
           if (!id.empty()) write(f.sets / (".~SET." + id + ".old"), "another old SET");
         });
       }},
      {"a folder with a file under the part's name at its path",
       [&](TwoFolders& f, const Killed& k) {
         with_stand_in(f, k, [&](const std::string& id) {
           write(f.sets / "SET", "SET old");
           if (!id.empty()) write(f.sets / (".~zvpart." + id), "not a part");
         });
       }},
      {"another file saved in both folders",
       [&](TwoFolders& f, const Killed& k) {
         ASSERT_TRUE(write_file_atomically(f.data / "OTHER", "other"));
         ASSERT_TRUE(write_file_atomically(f.sets / "OTHER", "other"));
         settle_both(f.paths());
         fs::remove(f.data / "OTHER");
         fs::remove(f.sets / "OTHER");
         EXPECT_EQ(f.state(), k.outcome);
       }},
      {"the part cut, data folder first", damaged(false, "cut", true)},
      {"the part cut, set folder first", damaged(false, "cut", false)},
      {"the part lengthened, data folder first", damaged(false, "long", true)},
      {"the part lengthened, set folder first", damaged(false, "long", false)},
      {"the part removed, data folder first", damaged(false, "removed", true)},
      {"the part removed, set folder first", damaged(false, "removed", false)},
      {"the record cut, data folder first", damaged(true, "cut", true)},
      {"the record cut, set folder first", damaged(true, "cut", false)},
      {"the record lengthened, data folder first", damaged(true, "long", true)},
      {"the record lengthened, set folder first", damaged(true, "long", false)},
      // The state lives only in the record: removed after the commit point,
      // the outcome is lost. Still no target is damaged, and the part does not
      // act on the data folder.
      {"the record removed",
       [&](TwoFolders& f, const Killed&) {
         test::damage_copies(f.data, ".~zvset.", "removed");
         const Files data_before = contents(f.data);
         settle(f.sets);
         EXPECT_EQ(contents(f.data), data_before);
         settle(f.data);
         EXPECT_TRUE(test::read_file(f.data / "A") == "A old" || test::read_file(f.data / "A") == "A new");
         EXPECT_TRUE(test::read_file(f.data / "B") == "B old" || test::read_file(f.data / "B") == "B new");
         EXPECT_TRUE(test::read_file(f.sets / "SET") == "SET old" || test::read_file(f.sets / "SET") == "SET new");
       }},
  };
  for (const bool links : {true, false}) {
    replace_set_testing::no_hard_links = !links;
    for (const Killed& k : kills())
      for (const auto& [what, happen] : cases) {
        SCOPED_TRACE("killed before " + k.step + ", then " + what + (links ? "" : ", without hard links"));
        TwoFolders f;
        f.kill_at(k.step);
        happen(f, k);
      }
  }
  replace_set_testing::no_hard_links = false;
}

// A home moved (a new machine, a backup restored elsewhere) while the set's
// folder was on a stick that was away. The moved data folder finishes its own
// files and only looks at the stick at its recorded path, never acts there; the
// stick by itself cannot reach its data folder and waits. Opened from the
// moved home, the stick follows the record in the program's data folder, and
// the data folder's record then ends. With hard links and without.
TEST(ReplaceSetInTwoFolders, AHomeMovedWhileItsStickWasAwayIsFinishedFromTheStick) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard links" : "no hard links");
    replace_set_testing::no_hard_links = !links;
    TwoFolders f;
    const fs::path stick = test::fresh_dir("media") / "STICK" / "Setler";
    fs::create_directories(stick.parent_path());
    fs::rename(f.sets, stick);
    f.sets = stick;
    f.kill_at("put <data>/A");
    const fs::path away = test::fresh_dir("cekilen") / "Setler";
    fs::rename(stick, away);
    const fs::path moved = test::fresh_dir("yeni") / "derin" / "home";
    fs::create_directories(moved.parent_path());
    fs::rename(f.home, moved);
    const fs::path data = TwoFolders::in(moved).data;
    fs::rename(away, stick);
    const Files on_stick = contents(stick);

    Told told = settle(data);
    EXPECT_EQ(test::read_file(data / "A") + "|" + test::read_file(data / "B"), "A new|B new");
    EXPECT_EQ(contents(stick), on_stick) << "only looked at";
    ASSERT_EQ(told.waiting.size(), 1u);
    settle(stick);
    EXPECT_EQ(contents(stick), on_stick) << "its data folder is not where it was";

    std::string error;
    std::vector<SettledSet> settled;
    ASSERT_TRUE(recover_folder(stick, &error, &settled, nullptr, data)) << error;
    EXPECT_EQ(contents(stick), (Files{{"SET", "SET new"}}));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].files, std::vector<std::string>{"SET"});
    told = settle(data);
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_TRUE(told.settled.empty());
    EXPECT_EQ(contents(data), f.new_data());
  }
  replace_set_testing::no_hard_links = false;
}

// A part garbled in the middle (zeros, as a stick pulled while it was written
// may leave) beside the change's own second names is still the change's: the
// stick's own settling leaves it for the data folder, which settles the stick
// at once.
TEST(ReplaceSetInTwoFolders, APartGarbledBesideItsSecondNamesIsStillTheChanges) {
  for (const bool stick_first : {false, true}) {
    SCOPED_TRACE(stick_first ? "the stick settled first" : "the data folder settled first");
    TwoFolders f;
    f.kill_at("put <data>/A");
    const fs::path part = test::copies_in(f.sets, ".~zvpart.").at(0);
    std::string text = test::read_file(part);
    std::fill(text.begin() + std::ptrdiff_t(text.size() / 3), text.begin() + std::ptrdiff_t(2 * text.size() / 3), '\0');
    write(part, text);
    if (stick_first) {
      settle(f.sets);
      EXPECT_TRUE(fs::exists(part));
      EXPECT_EQ(test::read_file(f.sets / "SET"), "SET old");
    }
    const Told told = settle(f.data);
    EXPECT_EQ(f.state(), "new");
    EXPECT_TRUE(told.waiting.empty());
  }
}

// The set's folder away (a stick pulled, a share not mounted): the data folder
// is settled by itself and nothing is blocked; the record waits. A folder that
// cannot be written waits as a missing one does. Once the folder is back, from
// either side, the set is complete.
TEST(ReplaceSetInTwoFolders, AMissingFolderWaitsAndBlocksNothing) {
  for (const bool from_the_sets_side : {false, true}) {
    SCOPED_TRACE(from_the_sets_side ? "back at another path, settled from there" : "back, settled from the data folder");
    TwoFolders f;
    f.kill_at("put <data>/B");  // A new, B and SET old with their new files beside
    std::string error;
    Told told;
    if (from_the_sets_side) {
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
        return s == io_testing::Step::Rename && p.parent_path() == f.sets ? EROFS : 0;
      });
      told = settle(f.data);
      EXPECT_EQ(f.targets(), "A new|B new|SET old");
    }
    const fs::path away = f.sets.string() + ".away";
    fs::rename(f.sets, away);
    if (!from_the_sets_side) told = settle(f.data);
    EXPECT_EQ(test::read_file(f.data / "A") + "|" + test::read_file(f.data / "B"), "A new|B new");
    // Said once, when the data folder's file was changed; waiting at every settling.
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].finished);
    EXPECT_EQ(told.settled[0].files, (std::vector<std::string>{"B"}));
    EXPECT_EQ(told.settled[0].waiting, (FolderFiles{{f.sets, {"SET"}}}));
    told = settle(f.data);
    EXPECT_TRUE(told.settled.empty());
    ASSERT_EQ(told.waiting.size(), 1u);
    EXPECT_TRUE(told.waiting[0].forward);
    EXPECT_TRUE(told.waiting[0].main_done);
    EXPECT_FALSE(told.waiting[0].quiet);
    EXPECT_EQ(told.waiting[0].main_folder, f.data);
    EXPECT_EQ(told.waiting[0].main_files, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(told.waiting[0].waiting, (FolderFiles{{f.sets, {"SET"}}}));

    // A link in its place is no folder of the change.
    const auto away_before = contents(away);
    fs::create_directory_symlink(away, f.sets);
    told = settle(f.data);
    EXPECT_EQ(told.waiting.size(), 1u);
    EXPECT_EQ(contents(away), away_before);
    fs::remove(f.sets);

    if (from_the_sets_side) {
      const fs::path mounted = f.sets.string() + ".mounted-elsewhere";
      fs::rename(away, mounted);
      told = settle(mounted);
      EXPECT_EQ(contents(mounted), (Files{{"SET", "SET new"}}));
      ASSERT_EQ(told.settled.size(), 1u);
      EXPECT_TRUE(told.settled[0].finished);
      EXPECT_EQ(told.settled[0].files, std::vector<std::string>{"SET"});
      // At its own path again, it is found done; the record goes.
      fs::rename(mounted, f.sets);
      told = settle(f.data);
      EXPECT_TRUE(told.settled.empty());
    } else {
      fs::rename(away, f.sets);
      told = settle(f.data);
      ASSERT_EQ(told.settled.size(), 1u);
      EXPECT_TRUE(told.settled[0].files.empty()) << "the data folder was settled before";
      EXPECT_EQ(told.settled[0].elsewhere, (FolderFiles{{f.sets, {"SET"}}}));
    }
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_EQ(f.state(), "new");
  }
}

// Files written anew between the kill and the next start (by hand, by another
// program) are the user's: the settling leaves them as found and names them,
// in either folder, and finishes the rest. The set's folder settled first
// keeps its part, so that the data folder's settling still tells it from a
// stand-in and ends the record.
TEST(ReplaceSetInTwoFolders, ATargetWrittenSinceIsLeftAsFound) {
  for (const bool data_first : {true, false}) {
    SCOPED_TRACE(data_first ? "data folder first" : "set folder first");
    TwoFolders f;
    f.kill_at("put <data>/A");
    write(f.data / "B", "B mine");
    write(f.sets / "SET", "SET mine");
    const Told first = settle(data_first ? f.data : f.sets);
    const Told second = settle(data_first ? f.sets : f.data);
    EXPECT_EQ(f.targets(), "A new|B mine|SET mine");
    EXPECT_EQ(contents(f.sets), (Files{{"SET", "SET mine"}}));
    EXPECT_EQ(contents(f.data), (Files{{"A", "A new"}, {"B", "B mine"}})) << "nothing of the change left";
    const Told& by_data = data_first ? first : second;
    const Told& by_sets = data_first ? second : first;
    ASSERT_EQ(by_data.settled.size(), 1u);
    EXPECT_EQ(by_data.settled[0].files, std::vector<std::string>{"A"});
    EXPECT_TRUE(by_data.settled[0].elsewhere.empty());
    EXPECT_EQ(by_data.settled[0].left, (std::vector<fs::path>{f.data / "B", f.sets / "SET"}));
    EXPECT_TRUE(by_sets.settled.empty()) << "it changed nothing";
    EXPECT_TRUE(by_data.waiting.empty()) << "the set's folder is not taken for a stand-in";
    EXPECT_TRUE(TwoFolders::records(f.data).empty());
  }
}

// A waiting save the user asks not to be reminded of: nothing else changes.
// The record stays and still waits, reported as quiet, and when its folder
// returns it goes the way decided.
TEST(ReplaceSetInTwoFolders, AWaitingSaveNotAskedAboutStillGoesForwardWhenItsFolderReturns) {
  TwoFolders f;
  f.kill_at("put <sets>/SET");
  const fs::path away = f.sets.string() + ".away";
  fs::rename(f.sets, away);
  Told told = settle(f.data);
  ASSERT_EQ(told.waiting.size(), 1u);
  EXPECT_FALSE(told.waiting[0].quiet);
  std::string error;
  EXPECT_FALSE(stop_asking(f.data, "0123456789abcdef0123456789abcdef", &error));
  const Files data_before = contents(f.data);
  ASSERT_TRUE(stop_asking(f.data, told.waiting[0].id, &error)) << error;
  Files data_after = contents(f.data);
  const std::string record = TwoFolders::records(f.data).at(0).filename().string();
  EXPECT_NE(data_after[record], data_before.at(record));
  data_after[record] = data_before.at(record);
  EXPECT_EQ(data_after, data_before) << "only the record changes";
  const std::optional<IntentRecord> r = copy_in(f.data, ".~zvset.");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->quiet);
  EXPECT_EQ(r->state, ChangeState::Forward);

  told = settle(f.data);
  ASSERT_EQ(told.waiting.size(), 1u);
  EXPECT_TRUE(told.waiting[0].quiet);
  EXPECT_TRUE(told.settled.empty());
  fs::rename(away, f.sets);
  told = settle(f.data);
  ASSERT_EQ(told.settled.size(), 1u);
  EXPECT_TRUE(told.settled[0].finished);
  EXPECT_TRUE(told.waiting.empty());
  settle(f.sets);
  EXPECT_EQ(f.state(), "new");
}

// A change whose new bytes are the old ones for every file of one folder: the
// other folder's files alone form the change, a change of one folder that
// names no folders and leaves nothing in the unchanged one. Killed at every
// step and settled from either folder, it ends all old or all new.
TEST(ReplaceSetInTwoFolders, AFolderWhoseFilesKeepTheirBytesTakesNoPart) {
  struct Variant {
    std::string what;
    TwoFolders::Options options;
    std::vector<std::string> steps;
  };
  const std::vector<Variant> variants = {
      {"the formulas keep their bytes", {.same_formulas = true},
       {"intent", "new SET", "keep SET", "commit", "put SET", "clean", "done"}},
      {"the set file keeps its bytes", {.same_set = true},
       {"intent", "new A", "new B", "keep A", "keep B", "commit", "put A", "put B", "clean", "done"}},
  };
  for (const bool links : {true, false})
    for (const Variant& v : variants) {
      replace_set_testing::no_hard_links = !links;
      EXPECT_EQ(TwoFolders::steps(v.options), v.steps) << v.what;
      for (const Killed& k : kills(v.options))
        for (const bool data_first : {true, false}) {
          SCOPED_TRACE(v.what + ", killed before " + k.step + (data_first ? ", data folder first" : ", set folder first") +
                       (links ? "" : ", without hard links"));
          TwoFolders f(v.options);
          f.kill_at(k.step);
          const fs::path unchanged = v.options.same_formulas ? f.data : f.sets;
          const fs::path changed = v.options.same_formulas ? f.sets : f.data;
          EXPECT_TRUE(test::copies_in(unchanged, ".~").empty());
          if (const auto r = copy_in(changed, ".~zvset.")) {
            EXPECT_TRUE(r->folders.empty());
          }
          settle(data_first ? f.data : f.sets);
          settle(data_first ? f.sets : f.data);
          EXPECT_EQ(f.state(), k.outcome);
        }
    }
  replace_set_testing::no_hard_links = false;
}

// A copy of the data folder alone (restored beside it) settles itself, and
// waits for its set's folder, which it does not take from the original: the
// way from the copy leads to the original's set folder, which its own record
// settles. The original folders are left to that record.
TEST(ReplaceSetInTwoFolders, ACopiedDataFolderSettlesOnlyItself) {
  TwoFolders f;
  f.kill_at("put <data>/B");
  const fs::path copy = f.data.parent_path() / "Data yedek";
  fs::copy(f.data, copy, fs::copy_options::recursive);
  const Files data_before = contents(f.data), sets_before = contents(f.sets);
  const Told told = settle(copy);
  EXPECT_EQ(contents(f.data), data_before);
  EXPECT_EQ(contents(f.sets), sets_before);
  ASSERT_EQ(TwoFolders::records(copy).size(), 1u) << "it waits";
  Files now = contents(copy);
  now.erase(TwoFolders::records(copy)[0].filename().string());
  EXPECT_EQ(now, (Files{{"A", "A new"}, {"B", "B new"}}));
  ASSERT_EQ(told.settled.size(), 1u);
  EXPECT_EQ(told.settled[0].files, std::vector<std::string>{"B"});
  EXPECT_TRUE(told.settled[0].elsewhere.empty());
  ASSERT_EQ(told.waiting.size(), 1u);
  EXPECT_EQ(told.waiting[0].main_folder, copy);
  EXPECT_EQ(told.waiting[0].waiting, (FolderFiles{{f.sets, {"SET"}}}));
  settle(f.data);
  settle(f.sets);
  EXPECT_EQ(f.state(), "new");
}

// Records and parts that no change of ours wrote: put into the data folder or
// the set's folder by hand or by another program, or copied from another home.
// They name any folders, files and bytes. None of them removes, renames or
// replaces a file its change did not write, and none tells anything.
TEST(ReplaceSetInTwoFolders, ARecordActsOnlyOnFilesItsChangeWrote) {
  const fs::path data = test::fresh_dir("data"), sets = test::fresh_dir("sets"), home = test::fresh_dir("private");
  const Files data_files{{"A", "A"}, {"B", "B"}}, home_files{{"DOC", "a document"}}, sets_files{{"SET", "SET"}};
  const auto put = put_entry;
  const auto none = std::nullopt;
  const std::string id = "00112233445566778899aabbccddeeff";
  struct Planted {
    std::string what;
    fs::path where;  // the folder the record is put into
    IntentRecord record;
  };
  // Folders named through a linked parent.
  const fs::path links = test::fresh_dir("links");
  fs::create_directory_symlink(home.parent_path(), links / "up");
  const fs::path linked_home = links / "up" / home.filename(), linked_data = links / "up" / data.filename();
  using S = ChangeState;
  const std::vector<Planted> planted = {
      {"a record naming a private folder, its document's bytes new", data,
       record_of(id, {data, home}, {put(0, "A", "A", "anything"), put(1, "DOC", "a document", none)})},
      {"a record that goes back over a private folder's document", data,
       record_of(id, {data, home}, {put(0, "A", "anything", "A"), put(1, "DOC", "a document", none)}, S::Back)},
      {"a record going back over a file of its own folder", data,
       record_of(id, {}, {put(0, "A", "anything", "A"), put(0, "B", "B", none)}, S::Back)},
      {"a record of only drops", data, record_of(id, {}, {drop_entry(0, "A", "A"), drop_entry(0, "B", "B")})},
      {"a record dropping a private document", data,
       record_of(id, {data, home}, {put(0, "A", "A", "anything"), put(1, "DOC", "anything", "a document")})},
      {"a record naming a folder through a link", data,
       record_of(id, {data, linked_home}, {put(0, "A", "anything", "A"), put(1, "DOC", "a document", none)}, S::Back)},
      {"a record naming its own folder twice", data,
       record_of(id, {data, linked_data}, {put(0, "A", "A", "anything"), put(1, "B", "B", none)})},
      {"a part naming a private folder as the data folder", sets,
       record_of(id, {home, sets}, {put(0, "DOC", "anything", "a document"), put(1, "SET", "SET", none)}, S::Pending, 1)},
      {"a record copied from another home", data,
       record_of(id, {"/home/someone/Belgeler/ZEVA_Tuvo12 Veriler/Data", sets},
                 {put(0, "A", "anything", "A"), put(1, "SET", "SET", none)}, S::Back)},
      {"a record of the set's folder naming the data folder", sets,
       record_of(id, {sets, data}, {put(0, "SET", "anything", "SET"), put(1, "A", "anything", "A")}, S::Back)},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    for (const auto& [dir, files] : {std::pair{data, data_files}, std::pair{sets, sets_files}, std::pair{home, home_files}}) {
      fs::remove_all(dir);
      fs::create_directories(dir);
      for (const auto& [name, bytes] : files) write(dir / name, bytes);
    }
    const std::string text = format_intent_record(p.record);
    IntentRecord check;
    ASSERT_TRUE(parse_intent_record(text, &check)) << text;
    write(p.where / (p.record.part > 0 ? part_name(id) : record_name(id)), text);
    for (const fs::path& dir : {data, sets, home}) {
      const Told told = settle(dir);
      EXPECT_TRUE(told.settled.empty()) << dir;
    }
    Files d = contents(data), s = contents(sets), h = contents(home);
    for (auto* m : {&d, &s})
      for (auto it = m->begin(); it != m->end();) it = it->first.rfind(".~zv", 0) == 0 ? m->erase(it) : std::next(it);
    EXPECT_EQ(d, data_files);
    EXPECT_EQ(s, sets_files);
    EXPECT_EQ(h, home_files);
  }
}

// Records and parts planted beside a real change that waits, by the same user
// (a shared drive, a FAT stick where every file shows as the user's), with the
// change's id and what its copies say: they act on no folder of the real
// change, which still ends as its own record says.
TEST(ReplaceSetInTwoFolders, PlantedCopiesActOnNoFolderOfARealChange) {
  using S = ChangeState;
  struct Case {
    std::string what;
    std::string kill_at;
    // The planted file's folder (a third folder of the home, or a shared one
    // elsewhere), its name and text, from the real change's id and part.
    std::function<std::pair<std::string, std::string>(const TwoFolders&, const fs::path& third, const std::string& id,
                                                      const IntentRecord& part)>
        plant;
    bool third_in_home = true;
    bool sets_away = false;
    std::string third_set = "SET old";  // what the third folder's own SET holds then
  };
  auto as_main = [](IntentRecord r, std::vector<fs::path> folders, const std::string& id, S state) {
    r.part = -1;
    r.id = id;
    r.state = state;
    if (!folders.empty()) r.folders = std::move(folders);
    return r;
  };
  const std::string new_id = "ffeeddccbbaa99887766554433221100";
  // The part with the stick's second names copied beside it: the real part's
  // text makes the third folder a copy of the stick, which follows the record;
  // a part of other folders finds no record of its change, which is over.
  auto planted_part = [](bool own_list) {
    return [own_list](const TwoFolders& f, const fs::path& third, const std::string& id, const IntentRecord& part) {
      for (const char* end : {".new", ".old"})
        fs::copy_file(f.sets / (".~SET." + id + end), third / (".~SET." + id + end));
      IntentRecord p = part;
      if (own_list) p.folders = {f.data, third};
      return std::pair{part_name(id), format_intent_record(p)};
    };
  };
  auto planted_main = [&](bool own_list, bool real_id) {
    return [=](const TwoFolders& f, const fs::path& third, const std::string& id, const IntentRecord& part) {
      const std::string planted_id = real_id ? id : new_id;
      IntentRecord r = as_main(part, own_list ? std::vector<fs::path>{third, f.sets} : std::vector<fs::path>{},
                               planted_id, S::Back);
      return std::pair{record_name(planted_id), format_intent_record(r)};
    };
  };
  std::vector<Case> cases;
  for (const bool away : {true, false}) {
    const std::string where = away ? " while the stick is away" : " with the stick back";
    cases.push_back({"the real part's text in a third folder" + where, "put <sets>/SET", planted_part(false), true, away,
                     "SET new"});
    cases.push_back({"a part of its id with its own folders in a third folder" + where, "put <sets>/SET",
                     planted_part(true), true, away});
  }
  for (const bool own_list : {true, false})
    for (const bool real_id : {true, false})
      for (const bool in_home : {true, false})
        cases.push_back({std::string("a record naming the stick's entries, ") + (own_list ? "its own folders" : "the real folders") +
                             (real_id ? ", the change's id" : ", a new id") + (in_home ? ", in the home" : ", in a shared folder"),
                         "clean", planted_main(own_list, real_id), in_home, false});
  // The data folder holds the change's new files under their second names and
  // no part: a record elsewhere that names it as one of its other folders is
  // not its record.
  cases.push_back({"a record naming the data folder as its other folder", "commit <data>",
                   [&](const TwoFolders& f, const fs::path& third, const std::string& id, const IntentRecord& part) {
                     IntentRecord r = as_main(part, {third, f.data}, id, S::Forward);
                     r.entries.clear();
                     r.entries.push_back(put_entry(0, "NOTE", "a note", std::nullopt));
                     for (IntentEntry e : part.entries)
                       if (e.folder == 0) {
                         e.folder = 1;
                         r.entries.push_back(e);
                       }
                     return std::pair{record_name(id), format_intent_record(r)};
                   },
                   true, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoFolders f;
    f.kill_at(c.kill_at);
    const std::string id = f.id();
    const std::optional<IntentRecord> part = copy_in(f.sets, ".~zvpart.");
    ASSERT_TRUE(part);
    // In the home beside the data folder: the record's way from it to the set's
    // folder leads to the real one.
    const fs::path third = c.third_in_home ? f.data.parent_path() / "Paylaşım" : test::fresh_dir("shared") / "Paylaşım";
    fs::create_directories(third);
    write(third / "SET", "SET old");
    const auto [name, text] = c.plant(f, third, id, *part);
    write(third / name, text);
    const fs::path away = f.sets.string() + ".away";
    if (c.sets_away) {
      fs::rename(f.sets, away);
      settle(f.data);
    }
    // The home but the third folder.
    auto rest_of_home = [&] {
      Files files = tree(f.home);
      std::erase_if(files, [&](const auto& e) { return (f.home / e.first).string().starts_with(third.string()); });
      return files;
    };
    const Files home_before = rest_of_home();
    const Told told = settle(third);
    EXPECT_EQ(told.settled.size(), c.third_set == "SET old" ? 0u : 1u) << "told only when its own SET changed";
    EXPECT_EQ(rest_of_home(), home_before) << "the data folder and the stick untouched";
    Files left = contents(third);
    std::erase_if(left, [](const auto& e) { return e.first.starts_with(".~zvset."); });  // a planted record waits
    EXPECT_EQ(left, (Files{{"SET", c.third_set}})) << "nothing of the change left there";
    if (c.sets_away) fs::rename(away, f.sets);
    settle(f.data);
    settle(f.sets);
    EXPECT_EQ(f.state(), c.kill_at == "commit <data>" ? "old" : "new") << "the real change ends as its record says";
  }
}

// A record that names a huge file is settled without reading it: its size is
// none the record holds. It can change nothing and waits for nothing, so it goes.
TEST(ReplaceSetInTwoFolders, AHugeFileOfAnotherSizeIsNotRead) {
  for (const ChangeState state : {ChangeState::Forward, ChangeState::Back}) {
    const fs::path dir = test::fresh_dir("big"), other = test::fresh_dir("other");
    const int fd = ::open((dir / "BIG").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 20LL << 30), 0);
    ::close(fd);
    // The other folder's BIG already what the state makes it.
    write(other / "BIG", state == ChangeState::Forward ? "BIG new" : "BIG old");
    const std::string id = "0123456789abcdef0123456789abcdef";
    write(dir / record_name(id),
          format_intent_record(record_of(id, {dir, other},
                                         {put_entry(0, "BIG", "BIG new", "BIG old"), put_entry(1, "BIG", "BIG new", "BIG old")},
                                         state)));
    const auto start = std::chrono::steady_clock::now();
    const Told told = settle(dir);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(told.settled.empty());
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_TRUE(TwoFolders::records(dir).empty());
    EXPECT_EQ(fs::file_size(dir / "BIG"), 20ULL << 30);
  }
}

// Planted records that name folders that are not there wait, but say that the
// data folder's files do not hold what they decided: the waiting question is
// not asked about them. One whose folders are all there and that changes
// nothing goes without a word.
TEST(ReplaceSetInTwoFolders, PlantedRecordsAreNotAskedAboutAndChangeNothing) {
  TwoFolders f;
  auto id_of = [](int n) {
    std::string id = std::to_string(n);
    return std::string(32 - id.size(), '0') + id;
  };
  for (int n = 0; n < 300; ++n) {
    const ChangeState state = n % 2 ? ChangeState::Forward : ChangeState::Back;
    const IntentRecord r = record_of(id_of(n), {f.data, "/nowhere/" + std::to_string(n) + "/Setler"},
                                     {put_entry(0, "A", "A planted " + std::to_string(n), "A before"),
                                      put_entry(1, "SET", "SET planted", "SET old")},
                                     state);
    write(f.data / record_name(r.id), format_intent_record(r));
  }
  const Files before = contents(f.data);
  Told told = settle(f.data);
  EXPECT_EQ(contents(f.data), before);
  EXPECT_TRUE(told.settled.empty());
  EXPECT_EQ(told.waiting.size(), 300u);
  for (const WaitingSave& w : told.waiting) EXPECT_FALSE(w.main_done) << w.id;
  for (const auto& [name, bytes] : before)
    if (name.starts_with(".~zvset.")) fs::remove(f.data / name);

  struct Quiet {
    std::string what;
    IntentRecord record;
  };
  const std::string id = id_of(1);
  const std::vector<Quiet> quiet = {
      {"pending", record_of(id, {f.data, f.sets}, {put_entry(0, "A", "A new", "A old"), put_entry(1, "SET", "SET new", "SET old")},
                            ChangeState::Pending)},
      {"forward, every file new already",
       record_of(id, {f.data, f.sets}, {put_entry(0, "A", "A old", "A before"), put_entry(1, "SET", "SET old", "SET before")})},
      {"back, every file old already",
       record_of(id, {f.data, f.sets}, {put_entry(0, "A", "A after", "A old"), put_entry(1, "SET", "SET after", "SET old")},
                 ChangeState::Back)},
      {"of one folder, its file neither", record_of(id, {}, {put_entry(0, "A", "A after", "A before")})},
  };
  for (const Quiet& q : quiet) {
    SCOPED_TRACE(q.what);
    const Files home_before = tree(f.home);
    write(f.data / record_name(id), format_intent_record(q.record));
    told = settle(f.data);
    EXPECT_TRUE(told.settled.empty());
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_EQ(tree(f.home), home_before) << "the record gone, nothing else changed";
  }
}

// Records of the earlier layouts are still settled. The first named files by
// inode and was settled in each folder by that folder's own files: a folder
// that is away settles its own copy when it is back, and the settling tells
// which folder it waits for. The second was decided by the first changed file
// of the data folder, the marker: its new bytes there, forward; else back.
TEST(ReplaceSetInTwoFolders, RecordsOfTheEarlierLayoutsAreSettled) {
  {
    TwoFolders f;
    auto inode = [](const fs::path& p) {
      struct stat st {};
      return ::lstat(p.c_str(), &st) == 0 ? std::to_string(st.st_ino) : std::string("0");
    };
    write(f.data / ".A.~zvAbC123", "A new");
    fs::create_hard_link(f.data / "A", f.data / ".~A.7.old");
    write(f.sets / ".SET.~zvAbC123", "SET new");
    fs::create_hard_link(f.sets / "SET", f.sets / ".~SET.7.old");
    const std::string text = "zeva-set 1\nkind\tset_save\nfolder\t" + f.data.string() + "\nput\tA\t.A.~zvAbC123\t" +
                             inode(f.data / ".A.~zvAbC123") + "\t5\t.~A.7.old\t" + inode(f.data / "A") + "\nfolder\t" +
                             f.sets.string() + "\nput\tSET\t.SET.~zvAbC123\t" + inode(f.sets / ".SET.~zvAbC123") +
                             "\t7\t.~SET.7.old\t" + inode(f.sets / "SET") + "\n";
    IntentRecord check;
    ASSERT_TRUE(parse_intent_record(text, &check));
    write(f.data / ".~zvset.4242", text);
    write(f.sets / ".~zvset.4242", text);
    const fs::path away = f.sets.string() + ".away";
    fs::rename(f.sets, away);
    Told told = settle(f.data);
    EXPECT_EQ(contents(f.data), (Files{{"A", "A new"}, {"B", "B old"}}));
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].finished);
    EXPECT_EQ(told.settled[0].files, std::vector<std::string>{"A"});
    EXPECT_EQ(told.settled[0].waiting, (FolderFiles{{f.sets, {"SET"}}}));
    EXPECT_TRUE(told.waiting.empty()) << "no asking about records of the earlier layouts";
    fs::rename(away, f.sets);
    told = settle(f.sets);
    EXPECT_EQ(contents(f.sets), (Files{{"SET", "SET new"}}));
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_EQ(told.settled[0].files, std::vector<std::string>{"SET"});
  }
  for (const bool marker_new : {true, false}) {
    SCOPED_TRACE(marker_new ? "the marker holds its new bytes" : "the marker holds its old bytes");
    TwoFolders f;
    IntentRecord r = record_of("0123456789abcdef0123456789abcdef", {f.data, f.sets},
                               {put_entry(0, "A", "A new", "A old"), put_entry(0, "B", "B new", "B old"),
                                put_entry(1, "SET", "SET new", "SET old")});
    r.version = 2;
    for (IntentEntry& e : r.entries) {
      e.new_size = e.old_size = kUnknownSize;
      e.staged = ".~" + e.target + ".1000001.new";
      e.kept = ".~" + e.target + ".1000002.old";
      const fs::path dir = e.folder == 0 ? f.data : f.sets;
      write(dir / e.staged, e.target + " new");
      fs::create_hard_link(dir / e.target, dir / e.kept);
    }
    if (marker_new) fs::rename(f.data / ".~A.1000001.new", f.data / "A");
    write(f.data / ".~zvset.0123456789abcdef0123456789abcdef", format_intent_record(r));
    IntentRecord part = r;
    part.part = 1;
    write(f.sets / ".~zvpart.0123456789abcdef0123456789abcdef", format_intent_record(part));
    IntentRecord check;
    ASSERT_TRUE(parse_intent_record(format_intent_record(r), &check));
    ASSERT_EQ(check.version, 2);
    const Told told = settle(f.data);
    EXPECT_EQ(f.targets(), f.targets_when(marker_new ? "new" : "old"));
    EXPECT_TRUE(told.waiting.empty());
    settle(f.sets);
    EXPECT_EQ(f.state(), marker_new ? "new" : "old");
  }
}

// A record of the earlier layout names files by inode: a target that had no
// old file is not removed for its inode alone, and a second name of another
// inode is not the change's.
TEST(ReplaceSet, ARecordOfTheEarlierLayoutRemovesNoFileByItsInodeAlone) {
  Folder f;
  write(f.dir / ".~A.99.old", "another change's old A");
  auto inode = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? std::to_string(st.st_ino) : std::string("0");
  };
  write(f.dir / ".~zvset.77", "zeva-set 1\nput\tB\t.B.~zvAbC123\t" + inode(f.dir / "B") + "\t5\t-\t0\n" +
                                  "put\tA\t.A.~zvXyZ123\t1\t1\t.~A.99.old\t1\n");
  const auto before = contents(f.dir);
  std::string error;
  ASSERT_TRUE(recover_folder(f.dir, &error)) << error;
  auto expected = before;
  expected.erase(".~zvset.77");  // settled: rolled back, which changed nothing
  EXPECT_EQ(contents(f.dir), expected);
}

TEST(CheckedFolder, LinksAndOtherUsersFoldersAreRefused) {
  const fs::path dir = test::fresh_dir("checked");
  const fs::path elsewhere = test::fresh_dir("elsewhere");
  write(elsewhere / "ZVAREFMAT.DBF", "kept");
  fs::create_directory_symlink(elsewhere, dir / "Temp_Data");
  CheckedFolder folder;
  std::string error;
  EXPECT_FALSE(folder.open(dir / "Temp_Data", &error, true));
  EXPECT_EQ(error, (dir / "Temp_Data").string() + ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı.");
  EXPECT_FALSE(recover_folder(dir / "Temp_Data", &error));
  ReplaceSet set;
  EXPECT_FALSE(set.open(dir / "Temp_Data", &error));
  EXPECT_EQ(contents(elsewhere), (Files{{"ZVAREFMAT.DBF", "kept"}}));

  // Made when asked, and worked in through the open folder: a link planted
  // inside it is removed, never its target.
  ASSERT_TRUE(folder.open(dir / "Yedek" / "Temel", &error, true)) << error;
  fs::create_symlink(elsewhere / "ZVAREFMAT.DBF", dir / "Yedek" / "Temel" / "ZVAREFMAT.DBF");
  EXPECT_FALSE(folder.has_file("ZVAREFMAT.DBF"));
  EXPECT_LT(folder.open_file("ZVAREFMAT.DBF", O_RDONLY), 0);
  EXPECT_TRUE(folder.remove_file("ZVAREFMAT.DBF"));
  EXPECT_EQ(test::read_file(elsewhere / "ZVAREFMAT.DBF"), "kept");
  EXPECT_FALSE(folder.remove_file("../elsewhere"));

  CheckedFolder inside;
  EXPECT_FALSE(inside.open_inside(folder, "yok", &error));
  EXPECT_EQ(error, (dir / "Yedek" / "Temel" / "yok").string() + ": dosya veya klasör yok");
  EXPECT_TRUE(inside.open_inside(folder, "Yeni", &error, true)) << error;

  if (::geteuid() == 0) {
    const fs::path theirs = dir / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(folder.open(theirs, &error));
    EXPECT_EQ(error, theirs.string() + ": başka bir kullanıcının klasörü! Güvenlik nedeniyle kullanılmadı.");
  }
}

} // namespace
} // namespace zeva
