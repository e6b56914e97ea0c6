// Files of one folder replaced as a set, and the folders the programs work in:
// all or none when a step fails or the process dies at any named step, the
// settling of what a dead process left, the intent record's reader, and the
// refusal of links and other users' folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include <sodium.h>

#include "platform/checked_folder.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
#include "support/record_copies.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_directory() ? "<klasör>" : test::read_file(e.path());
  return files;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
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
  std::map<std::string, std::string> old_files() const {
    return {{"A", "A old"}, {"B", "B old"}, {"C", "C old"}, {"D", "D old"}};
  }
  std::map<std::string, std::string> new_files() const { return {{"A", "A new"}, {"B", "B new"}, {"C", "C new"}}; }
};

TEST(ReplaceSet, PutsEveryFileInPlaceOrNone) {
  {
    Folder f;
    std::string error;
    ASSERT_TRUE(f.replace(&error)) << error;
    EXPECT_EQ(contents(f.dir), f.new_files()) << "no record, second name or temporary stays";
  }
  {
    // The second rename fails: the first file goes back.
    Folder f;
    int renames = 0;
    test::ScopedIoFault fault([&](io_testing::Step s, const fs::path&) {
      // 1: the record, 2-4: the new files under the change's names, 5: A, 6: B
      return s == io_testing::Step::Rename && ++renames == 6 ? EIO : 0;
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
  EXPECT_EQ(contents(f.dir), (std::map<std::string, std::string>{
                                 {"A", "A packed"}, {"B", "B new"}, {"C", "C new"}, {"D", "D old"}}));
}

// A child commits the set and is killed at one named step; the next settling
// of the folder (as a farm's opening does) leaves the old or the new files and
// nothing else.
TEST(ReplaceSet, AKillAtEveryStepIsSettledForwardOrBack) {
  std::vector<std::string> steps;
  {
    Folder dry;
    replace_set_testing::step = [&](const std::string& s) { steps.push_back(s); };
    ASSERT_TRUE(dry.replace());
    replace_set_testing::step = nullptr;
  }
  ASSERT_EQ(steps, (std::vector<std::string>{"intent", "new A", "new B", "new C", "keep A", "keep B", "keep C",
                                             "keep D", "put A", "put B", "put C", "drop D", "clean", "done"}));
  std::set<std::string> outcomes;
  for (const std::string& kill_at : steps) {
    Folder f;
    const pid_t pid = ::fork();
    if (pid == 0) {
      replace_set_testing::step = [&](const std::string& s) {
        if (s == kill_at) ::raise(SIGKILL);
      };
      f.replace();
      _exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << kill_at;
    std::string error;
    std::vector<SettledSet> settled;
    ASSERT_TRUE(recover_folder(f.dir, &error, &settled)) << kill_at << ": " << error;
    const auto now = contents(f.dir);
    EXPECT_TRUE(now == f.old_files() || now == f.new_files()) << "killed before " << kill_at;
    outcomes.insert(now == f.new_files() ? "new" : "old");
    // What the settling says it did is what the folder holds; before the
    // record was written there was no set to settle, and until the first put
    // the set had changed nothing.
    if (kill_at == "intent") {
      EXPECT_TRUE(settled.empty()) << kill_at;
    } else {
      ASSERT_EQ(settled.size(), 1u) << kill_at;
      EXPECT_EQ(settled[0].kind, "restore");
      EXPECT_EQ(settled[0].finished, now == f.new_files()) << kill_at;
      EXPECT_EQ(settled[0].changed_nothing, !settled[0].finished) << kill_at;
      EXPECT_EQ(settled[0].files, (std::vector<std::string>{"A", "B", "C", "D"}));
    }
    // A second settling finds nothing to do.
    settled.clear();
    ASSERT_TRUE(recover_folder(f.dir, &error, &settled));
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(contents(f.dir), now);
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"}));
}

// What a settling must not touch: a set whose process is still at work, and
// the record of another process.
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

// An entry of today's layout that puts a new file (old_hash "": there was none).
IntentEntry put_entry(std::size_t folder, const std::string& target, const std::string& new_hash,
                      const std::string& old_hash) {
  IntentEntry e;
  e.folder = folder;
  e.target = target;
  e.staged = ".~" + target + ".1000001.new";
  e.new_hash = new_hash;
  if (!old_hash.empty()) {
    e.kept = ".~" + target + ".1000002.old";
    e.old_hash = old_hash;
  }
  return e;
}

TEST(ReplaceSet, IntentRecordsThatAreNotOursAreNotActedOn) {
  // The earlier layout is still read, and written back the same.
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

  // Today's layout: the change's id, its folders, the hashes of the bytes,
  // and a last line with the hash of the whole, so that a cut or lengthened
  // copy is known.
  const std::string h1(64, 'a'), h2(64, 'b'), h3(64, 'c');
  IntentRecord two_folders;
  two_folders.id = "0123456789abcdef0123456789abcdef";
  two_folders.kind = "set_save";
  two_folders.folders = {"/home/u/Data", "/media/u/STICK/Setler ve ötesi"};
  two_folders.entries = {put_entry(0, "A.QXD", h1, h2), put_entry(0, "B.QXD", h2, h3), put_entry(1, "S.QEN", h3, "")};
  IntentEntry drop;
  drop.put = false;
  drop.target = "A.CDX";
  drop.kept = ".~A.CDX.4711000001.old";
  drop.old_hash = h1;
  two_folders.entries.push_back(drop);
  const std::string text = format_intent_record(two_folders);
  ASSERT_TRUE(parse_intent_record(text, &r)) << text;
  EXPECT_EQ(format_intent_record(r), text);
  EXPECT_EQ(r.folders, two_folders.folders);
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.entries[2].folder, 1u);
  EXPECT_EQ(r.part, -1);
  // A part names its folder; the main record may keep a decision and the folders done.
  IntentRecord part = two_folders;
  part.part = 1;
  ASSERT_TRUE(parse_intent_record(format_intent_record(part), &r));
  EXPECT_EQ(r.part, 1);
  IntentRecord waiting = two_folders;
  waiting.decision = "forward";
  waiting.settled = {0};
  ASSERT_TRUE(parse_intent_record(format_intent_record(waiting), &r));
  EXPECT_EQ(r.decision, "forward");
  EXPECT_EQ(r.settled, (std::vector<std::size_t>{0}));

  // What makes a record not one of ours: each change made to a good one.
  auto with = [&](const std::function<void(IntentRecord&)>& change) {
    IntentRecord x = two_folders;
    change(x);
    return format_intent_record(x);
  };
  auto replaced = [](std::string t, const std::string& from, const std::string& to) {
    const std::size_t at = t.find(from);
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  const std::string bad_2[] = {
      text.substr(0, text.size() - 1),                          // cut short
      text.substr(0, text.size() / 2),                          // cut in half
      text + "x\n",                                             // lengthened
      replaced(text, "A.QXD\t", "A.QXE\t"),                     // a byte changed: the last line no longer fits
      with([](IntentRecord& x) { x.id = "0123"; }),
      with([](IntentRecord& x) { x.id = "0123456789ABCDEF0123456789ABCDEF"; }),
      with([](IntentRecord& x) { x.folders.pop_back(); }),      // one folder
      with([](IntentRecord& x) { x.folders[1] = x.folders[0]; }),
      with([](IntentRecord& x) { x.folders[1] = "Setler"; }),
      with([](IntentRecord& x) { x.folders[1] = "/home/u/../v"; }),
      with([](IntentRecord& x) { x.folders = {}; x.part = 1; }),   // a part of one folder
      with([](IntentRecord& x) { x.part = 2; }),                 // no such folder
      with([](IntentRecord& x) { x.part = 1; x.decision = "forward"; }),
      with([](IntentRecord& x) { x.settled = {0}; }),            // settled without a decision
      with([](IntentRecord& x) { x.decision = "sideways"; }),
      with([](IntentRecord& x) { x.entries[2].folder = 2; }),
      with([](IntentRecord& x) { x.entries[2].folder = 0; }),    // a folder without entries
      with([](IntentRecord& x) { x.entries[0].staged = ".A.QXD.~zvAbC123"; }),  // a temporary is no change's name
      with([](IntentRecord& x) { x.entries[0].staged = ".~B.QXD.1000001.new"; }),
      with([](IntentRecord& x) { x.entries[0].kept = ".~A.QXD.4711.new"; }),
      with([](IntentRecord& x) { x.entries[0].old_hash = ""; }),  // a second name without bytes
      with([](IntentRecord& x) { x.entries[0].new_hash = "abc"; }),
      with([](IntentRecord& x) { x.entries[1].target = "../B.QXD"; x.entries[1].staged = ".~../B.QXD.1.new"; }),
      with([](IntentRecord& x) { x.entries[1].target = ".~zvset.5"; }),
      with([](IntentRecord& x) { x.entries[1] = x.entries[0]; }),  // a target twice
      with([](IntentRecord& x) { x.entries[3].kept = ""; x.entries[3].old_hash = ""; }),  // a drop without its old file
      with([](IntentRecord& x) { x.entries.clear(); x.folders.clear(); }),
  };
  for (const std::string& b : bad_2) EXPECT_FALSE(parse_intent_record(b, &r)) << b;

  // Such a record is removed; the files it names stay.
  Folder f;
  write(f.dir / ".~zvset.4242", "zeva-set 1\ndrop\tA\t-\t0\nput\n");
  std::string error;
  EXPECT_TRUE(recover_folder(f.dir, &error)) << error;
  EXPECT_EQ(contents(f.dir), f.old_files());
}

// A set of two folders: A and B in the data folder, SET in another; the set
// writes all three as "new".
struct TwoFolders {
  fs::path data = test::fresh_dir("data");
  fs::path sets = test::fresh_dir("sets");
  TwoFolders() {
    for (const char* n : {"A", "B"}) write(data / n, std::string(n) + " old");
    write(sets / "SET", "SET old");
  }
  bool replace(std::string* error = nullptr, CommitState* state = nullptr) {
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
    for (const char* n : {"A", "B"}) {
      AtomicFileWriter* w = set.stage(n, &why);
      if (!w || !w->write(std::string(n) + " new")) return failed(w ? w->error() : why);
    }
    AtomicFileWriter* w = set.stage_in(*other, "SET", &why);
    if (!w || !w->write("SET new")) return failed(w ? w->error() : why);
    const bool ok = set.commit(&why, nullptr, state);
    if (error) *error = why;
    return ok;
  }
  // What the targets hold.
  std::string targets() const {
    auto read = [](const fs::path& p) { return fs::exists(p) ? test::read_file(p) : std::string("-"); };
    return read(data / "A") + "|" + read(data / "B") + "|" + read(sets / "SET");
  }
  // Both folders, "old", "new", or what they hold.
  std::string state() const {
    const auto d = contents(data), s = contents(sets);
    if (d == std::map<std::string, std::string>{{"A", "A old"}, {"B", "B old"}} &&
        s == std::map<std::string, std::string>{{"SET", "SET old"}})
      return "old";
    if (d == std::map<std::string, std::string>{{"A", "A new"}, {"B", "B new"}} &&
        s == std::map<std::string, std::string>{{"SET", "SET new"}})
      return "new";
    // Hidden files by name only.
    std::string out;
    for (const auto& [name, bytes] : d) out += "data/" + name + (name[0] == '.' ? " " : "=" + bytes + " ");
    for (const auto& [name, bytes] : s) out += "sets/" + name + (name[0] == '.' ? " " : "=" + bytes + " ");
    return out;
  }
  // A child that commits the set and is killed at the named step.
  void kill_at(const std::string& step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      replace_set_testing::step = [&](const std::string& s) {
        if (s == step) ::raise(SIGKILL);
      };
      replace();
      _exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << step;
  }
  // The steps of a commit, the folders written as "<data>" and "<sets>".
  static std::vector<std::string> steps() {
    TwoFolders dry;
    std::vector<std::string> names;
    replace_set_testing::step = [&](const std::string& s) { names.push_back(dry.generic(s)); };
    EXPECT_TRUE(dry.replace());
    replace_set_testing::step = nullptr;
    return names;
  }
  std::string generic(std::string s) const { return replaced(replaced(s, data.string(), "<data>"), sets.string(), "<sets>"); }
  std::string specific(std::string s) const { return replaced(replaced(s, "<data>", data.string()), "<sets>", sets.string()); }
  static std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  }
  // The copies of the change's record in a folder.
  static std::vector<fs::path> copies(const fs::path& dir) { return test::copies_in(dir, ".~zv"); }
};

// Every file a folder holds, by name and bytes, its hidden ones too.
std::map<std::string, std::string> everything(const fs::path& dir) { return contents(dir); }

TEST(ReplaceSetInTwoFolders, PutsEveryFileOfBothFoldersInPlaceOrNone) {
  {
    TwoFolders f;
    std::vector<std::string> steps;
    replace_set_testing::step = [&](const std::string& s) { steps.push_back(f.generic(s)); };
    std::string error;
    const bool ok = f.replace(&error);
    replace_set_testing::step = nullptr;
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(f.state(), "new") << "no record, second name or temporary stays in either folder";
    // The part before the record, the new files under the change's names
    // before the old ones get theirs, the data folder's first new file (the
    // commit point) before every other, the parts gone before the record.
    EXPECT_EQ(steps, (std::vector<std::string>{"part <sets>", "intent <data>", "new <data>/A", "new <data>/B",
                                               "new <sets>/SET", "keep <data>/A", "keep <data>/B", "keep <sets>/SET",
                                               "put <data>/A", "put <data>/B", "put <sets>/SET", "clean",
                                               "done <sets>", "done <data>"}));
  }
  {
    // The last rename (the set file in the other folder) fails: both folders go back.
    TwoFolders f;
    int renames = 0;
    test::ScopedIoFault fault([&](io_testing::Step s, const fs::path&) {
      return s == io_testing::Step::Rename && ++renames == 8 ? EIO : 0;  // 1, 2: the copies; 3-5: the new files
    });
    std::string error;
    CommitState state;
    EXPECT_FALSE(f.replace(&error, &state));
    EXPECT_NE(error.find((f.sets / "SET").string()), std::string::npos) << error;
    EXPECT_FALSE(state.pending);
    EXPECT_EQ(f.state(), "old");
  }
  {
    // ... and B cannot be put back either: the record stays, the failure says
    // which file is new and which old, and the next settling puts B back.
    TwoFolders f;
    int renames = 0;
    test::ScopedIoFault fault([&](io_testing::Step s, const fs::path&) {
      if (s != io_testing::Step::Rename) return 0;
      ++renames;
      return renames == 8 || renames == 10 ? EIO : 0;  // 9: A, the commit point, goes back first
    });
    std::string error;
    CommitState state;
    EXPECT_FALSE(f.replace(&error, &state));
    EXPECT_TRUE(state.pending);
    EXPECT_FALSE(state.forward) << "A, the commit point, is back: the change goes back";
    EXPECT_EQ(state.now_new, (std::vector<fs::path>{f.data / "B"}));
    EXPECT_EQ(state.now_old, (std::vector<fs::path>{f.data / "A", f.sets / "SET"}));
    EXPECT_EQ(f.targets(), "A old|B new|SET old");
    io_testing::fault = nullptr;
    std::vector<SettledSet> settled;
    ASSERT_TRUE(recover_folder(f.data, &error, &settled)) << error;
    EXPECT_EQ(f.state(), "old");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].own) << "left by a failed commit of this process, not by a dead one";
    EXPECT_FALSE(settled[0].finished);
    EXPECT_FALSE(settled[0].changed_nothing);
  }
}

// A kill at every named step, settled from either folder first (as opening a
// farm settles the data folder, and opening a set its own folder): both
// folders end all old or all new already after the first, and once both are
// settled nothing of the set is left in either.
TEST(ReplaceSetInTwoFolders, AKillIsSettledFromEitherFolderForwardOrBack) {
  std::set<std::string> outcomes;
  for (const std::string& step : TwoFolders::steps())
    for (const bool data_first : {true, false}) {
      SCOPED_TRACE("killed before " + step + (data_first ? ", data folder settled first" : ", set folder first"));
      TwoFolders f;
      f.kill_at(f.specific(step));
      const fs::path first = data_first ? f.data : f.sets, second = data_first ? f.sets : f.data;
      std::string error;
      std::vector<SettledSet> settled;
      ASSERT_TRUE(recover_folder(first, &error, &settled)) << error;
      const std::string after_first = f.targets();
      EXPECT_TRUE(after_first == "A old|B old|SET old" || after_first == "A new|B new|SET new") << after_first;
      // What it says it settled: the files of both folders (of the set's
      // folder alone when the data folder had nothing of the set yet).
      const bool recorded = step != "part <sets>" && step != "intent <data>";
      for (const SettledSet& s : settled) {
        EXPECT_EQ(s.kind, "set_save");
        EXPECT_EQ(s.finished, after_first == "A new|B new|SET new");
        EXPECT_EQ(s.changed_nothing, !s.finished);
        const std::vector<std::string> here = data_first ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"SET"};
        EXPECT_EQ(s.files, here);
        ASSERT_EQ(s.elsewhere.size(), recorded ? 1u : 0u);
        if (recorded) {
          EXPECT_EQ(s.elsewhere[0].first, second);
        }
        EXPECT_TRUE(s.waiting.empty());
      }
      // The folder settled keeps no copy; the data folder's settling leaves
      // none in the other either, unless the set's folder got its part before
      // the data folder got the record.
      EXPECT_EQ(TwoFolders::copies(first), std::vector<fs::path>{});
      if (data_first && recorded) {
        EXPECT_EQ(TwoFolders::copies(f.sets), std::vector<fs::path>{});
      }
      ASSERT_TRUE(recover_folder(second, &error)) << error;
      EXPECT_EQ(TwoFolders::copies(second), std::vector<fs::path>{});
      const std::string state = f.state();
      EXPECT_TRUE(state == "old" || state == "new") << state;
      EXPECT_EQ(f.targets(), after_first) << "the second folder's settling changes no target";
      outcomes.insert(state);
    }
  EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"}));
}

// What may befall the folders between a kill and the next start: the set's
// folder copied away and back (new inode numbers), either copy of the record
// cut, lengthened past its limit or removed, another file saved in either
// folder, a file system without hard links. After each, settling the data
// folder and then the set's folder (as the next start and the set's opening
// do) leaves the set as it leaves it when nothing befell it.
TEST(ReplaceSetInTwoFolders, WhatBefallsAFolderBeforeTheNextStartChangesNoOutcome) {
  auto damage = [](const fs::path& dir, const std::string& how) { test::damage_copies(dir, ".~zv", how); };
  auto other_save = [](const fs::path& dir) { ASSERT_TRUE(write_file_atomically(dir / "OTHER", "other")); };
  const std::vector<std::pair<std::string, std::function<void(TwoFolders&)>>> happenings = {
      {"the set's folder renumbered", [](TwoFolders& f) { test::renumber(f.sets); }},
      {"the data folder renumbered", [](TwoFolders& f) { test::renumber(f.data); }},
      {"the record cut", [&](TwoFolders& f) { damage(f.data, "cut"); }},
      {"the record lengthened", [&](TwoFolders& f) { damage(f.data, "long"); }},
      {"the record removed", [&](TwoFolders& f) { damage(f.data, "removed"); }},
      {"the part cut", [&](TwoFolders& f) { damage(f.sets, "cut"); }},
      {"the part lengthened", [&](TwoFolders& f) { damage(f.sets, "long"); }},
      {"the part removed", [&](TwoFolders& f) { damage(f.sets, "removed"); }},
      {"another file saved in both folders",
       [&](TwoFolders& f) {
         other_save(f.data);
         other_save(f.sets);
       }},
  };
  for (const bool links : {true, false}) {
    replace_set_testing::no_hard_links = !links;
    for (const std::string& step : TwoFolders::steps()) {
      std::string expected;
      {
        TwoFolders f;
        f.kill_at(f.specific(step));
        ASSERT_TRUE(recover_folder(f.data, nullptr));
        ASSERT_TRUE(recover_folder(f.sets, nullptr));
        expected = f.state();
        ASSERT_TRUE(expected == "old" || expected == "new") << step << ": " << expected;
      }
      for (const auto& [what, happen] : happenings) {
        SCOPED_TRACE("killed before " + step + ", then " + what + (links ? "" : ", without hard links"));
        TwoFolders f;
        f.kill_at(f.specific(step));
        happen(f);
        std::string error;
        EXPECT_TRUE(recover_folder(f.data, &error)) << error;
        EXPECT_TRUE(recover_folder(f.sets, &error)) << error;
        fs::remove(f.data / "OTHER");
        fs::remove(f.sets / "OTHER");
        EXPECT_EQ(f.state(), expected);
      }
    }
  }
  replace_set_testing::no_hard_links = false;
}

// The set's folder away (a stick pulled, a share not mounted): the data folder
// is settled by itself and nothing is blocked; the set's part waits, and
// neither an empty folder nor one of other files at its path is taken for it.
// Once the folder is back, from either side, the set is complete.
TEST(ReplaceSetInTwoFolders, AMissingFolderWaitsAndBlocksNothing) {
  for (const bool from_the_sets_side : {false, true}) {
    SCOPED_TRACE(from_the_sets_side ? "back at another path, settled from there" : "back, settled from the data folder");
    TwoFolders f;
    f.kill_at("put " + (f.sets / "SET").string());  // A and B are new, SET old with its new file beside
    std::string error;
    std::vector<SettledSet> settled;
    std::vector<WaitingSave> waiting;
    if (from_the_sets_side) {
      // A folder that is there but cannot be written (a disk gone read-only)
      // waits as a missing one does.
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
        return s == io_testing::Step::Rename && p.parent_path() == f.sets ? EROFS : 0;
      });
      ASSERT_TRUE(recover_folder(f.data, &error, &settled, &waiting)) << error;
      EXPECT_EQ(f.targets(), "A new|B new|SET old");
    }
    const fs::path away = f.sets.string() + ".away";
    fs::rename(f.sets, away);
    // Said once, when the data folder was settled; waiting at every settling.
    waiting.clear();
    ASSERT_TRUE(recover_folder(f.data, &error, from_the_sets_side ? nullptr : &settled, &waiting)) << error;
    EXPECT_EQ(test::read_file(f.data / "A") + "|" + test::read_file(f.data / "B"), "A new|B new");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].finished);
    EXPECT_EQ(settled[0].files, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(settled[0].waiting.size(), 1u);
    EXPECT_EQ(settled[0].waiting[0].first, f.sets);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_TRUE(waiting[0].forward);
    EXPECT_EQ(waiting[0].main_files, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(waiting[0].waiting.size(), 1u);
    EXPECT_EQ(waiting[0].waiting[0].second, std::vector<std::string>{"SET"});

    // Said once as settled; as waiting at every settling. Another change of
    // the data folder goes on meanwhile.
    Folder other;
    fs::copy_file(other.dir / "A", f.data / "C");
    ReplaceSet more;
    ASSERT_TRUE(more.open(f.data, &error)) << error;
    AtomicFileWriter* w = more.stage("C", &error);
    ASSERT_TRUE(w && w->write("C new")) << error;
    ASSERT_TRUE(more.commit(&error)) << error;
    EXPECT_EQ(test::read_file(f.data / "C"), "C new");
    fs::remove(f.data / "C");

    // Stand-ins at the folder's path: an empty folder, a folder of other files
    // with the same names, a link to the folder elsewhere. None is touched.
    auto still_waits = [&](const std::string& what) {
      settled.clear();
      waiting.clear();
      const bool folder = fs::is_directory(fs::symlink_status(f.sets));
      const auto there = folder ? everything(f.sets) : std::map<std::string, std::string>{};
      ASSERT_TRUE(recover_folder(f.data, &error, &settled, &waiting)) << what << ": " << error;
      EXPECT_TRUE(settled.empty()) << what;
      EXPECT_EQ(waiting.size(), 1u) << what;
      if (folder) {
        EXPECT_EQ(everything(f.sets), there) << what;
      }
    };
    still_waits("nothing there");
    fs::create_directory(f.sets);
    still_waits("an empty folder");
    write(f.sets / "SET", "another SET");
    write(f.sets / ".~SET.1.old", "another old SET");
    still_waits("a folder of other files");
    fs::remove_all(f.sets);
    const auto away_before = everything(away);
    fs::create_directory_symlink(away, f.sets);
    still_waits("a link in its place");
    EXPECT_EQ(everything(away), away_before);
    fs::remove(f.sets);

    if (from_the_sets_side) {
      const fs::path elsewhere = f.sets.string() + ".mounted-elsewhere";
      fs::rename(away, elsewhere);
      settled.clear();
      ASSERT_TRUE(recover_folder(elsewhere, &error, &settled)) << error;
      EXPECT_EQ(test::read_file(elsewhere / "SET"), "SET new");
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_TRUE(settled[0].finished);
      EXPECT_EQ(settled[0].files, std::vector<std::string>{"SET"});
      EXPECT_EQ(everything(elsewhere), (std::map<std::string, std::string>{{"SET", "SET new"}}));
      fs::rename(elsewhere, f.sets);
    } else {
      fs::rename(away, f.sets);
      settled.clear();
      waiting.clear();
      ASSERT_TRUE(recover_folder(f.data, &error, &settled, &waiting)) << error;
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_TRUE(settled[0].files.empty()) << "the data folder was settled before";
      ASSERT_EQ(settled[0].elsewhere.size(), 1u);
      EXPECT_EQ(settled[0].elsewhere[0].first, f.sets);
      EXPECT_TRUE(waiting.empty());
    }
    EXPECT_EQ(f.state(), "new");
  }
}

// A waiting save the user asks not to be reminded of: nothing else changes.
// It still waits, reported as quiet, and when its folder returns it goes the
// way decided.
TEST(ReplaceSetInTwoFolders, AWaitingSaveNotAskedAboutStillGoesForwardWhenItsFolderReturns) {
  TwoFolders f;
  f.kill_at("put " + (f.sets / "SET").string());
  const fs::path away = f.sets.string() + ".away";
  fs::rename(f.sets, away);
  std::string error;
  std::vector<WaitingSave> waiting;
  ASSERT_TRUE(recover_folder(f.data, &error, nullptr, &waiting)) << error;
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_FALSE(waiting[0].quiet);
  EXPECT_TRUE(waiting[0].main_done);
  EXPECT_FALSE(stop_asking(f.data, "0123456789abcdef0123456789abcdef", &error));
  ASSERT_TRUE(stop_asking(f.data, waiting[0].id, &error)) << error;
  waiting.clear();
  std::vector<SettledSet> settled;
  ASSERT_TRUE(recover_folder(f.data, &error, &settled, &waiting)) << error;
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(waiting[0].quiet);
  EXPECT_TRUE(settled.empty());
  fs::rename(away, f.sets);
  ASSERT_TRUE(recover_folder(f.data, &error, &settled, &waiting)) << error;
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_TRUE(settled[0].finished);
  EXPECT_EQ(f.state(), "new");
}

// Records that no change of ours wrote: put into the data folder or the set's
// folder by hand or by another program, or copied from another home. They
// name any folders, files and bytes. None of them removes, renames or
// replaces a file its change did not write.
TEST(ReplaceSetInTwoFolders, ARecordActsOnlyOnFilesItsChangeWrote) {
  const fs::path data = test::fresh_dir("data"), sets = test::fresh_dir("sets"), home = test::fresh_dir("private");
  const std::map<std::string, std::string> data_files{{"A", "A"}, {"B", "B"}}, home_files{{"DOC", "a document"}};
  const std::map<std::string, std::string> sets_files{{"SET", "SET"}};
  // The hash a record gives for bytes (BLAKE2b, 32 bytes, in hex).
  auto hash_of = [](const std::string& bytes) {
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    std::string hex;
    for (unsigned char c : out) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return hex;
  };
  const std::string hA = hash_of("A"), hB = hash_of("B"), hDOC = hash_of("a document"), hSET = hash_of("SET"),
                    hX = hash_of("anything");
  ASSERT_EQ(hA.size(), 64u);
  const auto put = put_entry;
  auto drop = [](std::size_t folder, const std::string& target, const std::string& old_hash) {
    IntentEntry e;
    e.put = false;
    e.folder = folder;
    e.target = target;
    e.kept = ".~" + target + ".1000003.old";
    e.old_hash = old_hash;
    return e;
  };
  const std::string id = "00112233445566778899aabbccddeeff";
  struct Planted {
    std::string what;
    fs::path where;      // the folder the record is put into
    bool part;           // as a part (else as the record)
    IntentRecord record;
  };
  auto record = [&](std::vector<fs::path> folders, std::vector<IntentEntry> entries, int part = -1) {
    IntentRecord r;
    r.id = id;
    r.kind = "set_save";
    r.folders = std::move(folders);
    r.entries = std::move(entries);
    r.part = part;
    return r;
  };
  // Folders named through a linked parent.
  const fs::path links = test::fresh_dir("links");
  fs::create_directory_symlink(home.parent_path(), links / "up");
  const fs::path linked_home = links / "up" / home.filename(), linked_data = links / "up" / data.filename();
  const std::vector<Planted> planted = {
      {"a record naming a private folder, its document's bytes new", data, false,
       record({data, home}, {put(0, "A", hA, hX), put(1, "DOC", hDOC, "")})},
      {"a record that goes back over a private folder's document", data, false,
       record({data, home}, {put(0, "A", hX, hA), put(1, "DOC", hDOC, "")})},
      {"a record going back over a file of its own folder", data, false, record({}, {put(0, "A", hX, hA), put(0, "B", hB, "")})},
      {"a record of only drops", data, false, record({}, {drop(0, "A", hA), drop(0, "B", hB)})},
      {"a record dropping a private document", data, false,
       record({data, home}, {put(0, "A", hA, hX), put(1, "DOC", hX, hDOC)})},
      {"a record naming a folder through a link", data, false,
       record({data, linked_home}, {put(0, "A", hX, hA), put(1, "DOC", hDOC, "")})},
      {"a record naming its own folder twice", data, false,
       record({data, linked_data}, {put(0, "A", hA, hX), put(1, "B", hB, "")})},
      {"a part naming a private folder as the data folder", sets, true,
       record({home, sets}, {put(0, "DOC", hX, hDOC), put(1, "SET", hSET, "")}, 1)},
      {"a record copied from another home", data, false,
       record({"/home/someone/Belgeler/ZEVA_Tuvo12 Veriler/Data", sets}, {put(0, "A", hX, hA), put(1, "SET", hSET, "")})},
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
    write(p.where / (p.part ? part_name(id) : record_name(id)), text);
    std::string error;
    for (const fs::path& dir : {data, sets, home}) recover_folder(dir, &error);
    std::map<std::string, std::string> d = everything(data), s = everything(sets), h = everything(home);
    for (auto* m : {&d, &s})
      for (auto it = m->begin(); it != m->end();) it = it->first.rfind(".~zv", 0) == 0 ? m->erase(it) : std::next(it);
    EXPECT_EQ(d, data_files);
    EXPECT_EQ(s, sets_files);
    EXPECT_EQ(h, home_files);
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

// A copy of a record in a folder it does not name (a data folder copied
// whole) is not acted on: it goes, and so do the copy's files of the change;
// the folders it names are not touched.
TEST(ReplaceSetInTwoFolders, ACopiedRecordIsNotActedOnElsewhere) {
  TwoFolders f;
  f.kill_at("put " + (f.data / "B").string());
  const fs::path copy = test::fresh_dir("copy");
  for (const auto& e : fs::directory_iterator(f.data)) fs::copy_file(e.path(), copy / e.path().filename());
  const auto data_before = contents(f.data), sets_before = contents(f.sets);
  std::string error;
  std::vector<SettledSet> settled;
  ASSERT_TRUE(recover_folder(copy, &error, &settled)) << error;
  EXPECT_TRUE(settled.empty());
  EXPECT_EQ(contents(copy), (std::map<std::string, std::string>{{"A", "A new"}, {"B", "B old"}}));
  EXPECT_EQ(contents(f.data), data_before);
  EXPECT_EQ(contents(f.sets), sets_before);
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
  EXPECT_EQ(contents(elsewhere), (std::map<std::string, std::string>{{"ZVAREFMAT.DBF", "kept"}}));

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
