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

#include "platform/checked_folder.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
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
      return s == io_testing::Step::Rename && ++renames == 3 ? EIO : 0;  // 1: the intent record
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
  ASSERT_EQ(steps, (std::vector<std::string>{"intent", "keep A", "keep B", "keep C", "keep D", "put A", "put B",
                                             "put C", "drop D", "done", "clean"}));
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
    // record was written and after it went there was no set to settle.
    if (kill_at == "intent" || kill_at == "clean") {
      EXPECT_TRUE(settled.empty()) << kill_at;
    } else {
      ASSERT_EQ(settled.size(), 1u) << kill_at;
      EXPECT_EQ(settled[0].kind, "restore");
      EXPECT_EQ(settled[0].finished, now == f.new_files()) << kill_at;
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

TEST(ReplaceSet, IntentRecordsThatAreNotOursAreNotActedOn) {
  const std::string good = std::string("zeva-set 1\n") +
                           "put\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t.~A.DBF.77.old\t9\n"
                           "put\tB.DBF\t.B.DBF.~zvXyZ789\t13\t40\t-\t0\n"
                           "drop\tA.CDX\t.~A.CDX.77.old\t10\n";
  std::vector<IntentEntry> entries;
  std::string kind = "x";
  ASSERT_TRUE(parse_intent_record(good, &entries, &kind));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(kind, "");
  EXPECT_EQ(format_intent_record(entries), good);
  // The kind of set, on the second line.
  const std::string named = "zeva-set 1\nkind\tbackup\n" + good.substr(good.find('\n') + 1);
  EXPECT_EQ(format_intent_record(entries, "backup"), named);
  ASSERT_TRUE(parse_intent_record(named, &entries, &kind));
  EXPECT_EQ(kind, "backup");
  EXPECT_EQ(entries.size(), 3u);
  const std::string bad[] = {
      "",
      "zeva-set 2\n",
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t.~A.DBF.77.old\t9",           // cut short
      "zeva-set 1\nput\t../A\t.../A.~zvAbC123\t12\t40\t-\t0\n",                       // a path
      "zeva-set 1\nput\tA.DBF\tB.DBF\t12\t40\t-\t0\n",                                 // not a temporary of A
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\tB.DBF\t9\n",                 // not A's second name
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t0\t40\t-\t0\n",                      // no inode
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t-\t9\n",                     // old file without name
      "zeva-set 1\ndrop\t.~zvset.5\t-\t0\n",                                           // a record of the mechanism
      "zeva-set 1\nput\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t-\t0\nput\tA.DBF\t.A.DBF.~zvAbC124\t13\t4\t-\t0\n",
      "zeva-set 1\nmove\tA.DBF\tB.DBF\n",
      "zeva-set 1\nkind\tBackup\ndrop\tA.CDX\t-\t0\n",                                  // kinds are lower case
      "zeva-set 1\nkind\t\ndrop\tA.CDX\t-\t0\n",
      "zeva-set 1\nkind\tback up\ndrop\tA.CDX\t-\t0\n",
      "zeva-set 1\ndrop\tA.CDX\t-\t0\nkind\tbackup\n",                                   // only on the second line
  };
  for (const std::string& b : bad) EXPECT_FALSE(parse_intent_record(b, &entries)) << b;

  // A record of several folders names each before its entries.
  const std::string entry_a = "put\tA.DBF\t.A.DBF.~zvAbC123\t12\t40\t.~A.DBF.77.old\t9\n",
                    entry_s = "put\tS.QEN\t.S.QEN.~zvAbC123\t14\t40\t-\t0\n";
  const std::string two = "zeva-set 1\nkind\tset_save\nfolder\t/home/u/Data\n" + entry_a +
                          "folder\t/home/u/Setler ve ötesi\n" + entry_s;
  std::vector<fs::path> folders;
  ASSERT_TRUE(parse_intent_record(two, &entries, &kind, &folders));
  EXPECT_EQ(folders, (std::vector<fs::path>{"/home/u/Data", "/home/u/Setler ve ötesi"}));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].folder, 0u);
  EXPECT_EQ(entries[1].folder, 1u);
  EXPECT_EQ(format_intent_record(entries, kind, folders), two);
  // The same target in two folders is two files.
  EXPECT_TRUE(parse_intent_record("zeva-set 1\nfolder\t/a\n" + entry_a + "folder\t/b\n" + entry_a, &entries));
  const std::string bad_folders[] = {
      "zeva-set 1\nfolder\t/a\n" + entry_a,                                    // one folder
      "zeva-set 1\nfolder\ta\n" + entry_a + "folder\t/b\n" + entry_s,          // not absolute
      "zeva-set 1\nfolder\t/a/../b\n" + entry_a + "folder\t/b\n" + entry_s,    // ".."
      "zeva-set 1\nfolder\t/a/\n" + entry_a + "folder\t/b\n" + entry_s,        // a trailing "/"
      "zeva-set 1\nfolder\t/a\rb\n" + entry_a + "folder\t/b\n" + entry_s,     // a control character
      "zeva-set 1\nfolder\t/a\n" + entry_a + "folder\t/a\n" + entry_s,         // a folder twice
      "zeva-set 1\nfolder\t/a\nfolder\t/b\n" + entry_s,                         // a folder without entries
      "zeva-set 1\nfolder\t/a\n" + entry_a + "folder\t/b\n",
      "zeva-set 1\n" + entry_a + "folder\t/b\n" + entry_s,              // an entry before the first folder
      "zeva-set 1\nfolder\t/a\n" + entry_a + "folder\t/b\n" + entry_s + entry_s,
      "zeva-set 1\nfolder\t/a\tx\n" + entry_a + "folder\t/b\n" + entry_s,
  };
  for (const std::string& b : bad_folders) EXPECT_FALSE(parse_intent_record(b, &entries)) << b;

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
  bool replace(std::string* error = nullptr) {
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
    const bool ok = set.commit(&why);
    if (error) *error = why;
    return ok;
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
    std::string out;
    for (const auto& [name, bytes] : d) out += "data/" + name + "=" + bytes + " ";
    for (const auto& [name, bytes] : s) out += "sets/" + name + "=" + bytes + " ";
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
};

TEST(ReplaceSetInTwoFolders, PutsEveryFileOfBothFoldersInPlaceOrNone) {
  {
    TwoFolders f;
    std::vector<std::string> steps;
    replace_set_testing::step = [&](const std::string& s) { steps.push_back(s); };
    std::string error;
    const bool ok = f.replace(&error);
    replace_set_testing::step = nullptr;
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(f.state(), "new") << "no record, second name or temporary stays in either folder";
    const std::string d = f.data.string(), s = f.sets.string();
    EXPECT_EQ(steps, (std::vector<std::string>{"intent " + d, "intent " + s, "keep " + d + "/A", "keep " + d + "/B",
                                               "keep " + s + "/SET", "put " + d + "/A", "put " + d + "/B",
                                               "put " + s + "/SET", "done " + s, "done " + d, "clean"}));
  }
  {
    // The last rename (the set file in the other folder) fails: both folders go back.
    TwoFolders f;
    int renames = 0;
    test::ScopedIoFault fault([&](io_testing::Step s, const fs::path&) {
      return s == io_testing::Step::Rename && ++renames == 5 ? EIO : 0;  // 1, 2: the records
    });
    std::string error;
    EXPECT_FALSE(f.replace(&error));
    EXPECT_NE(error.find((f.sets / "SET").string()), std::string::npos) << error;
    EXPECT_EQ(f.state(), "old");
  }
}

// A kill at every named step, settled from either folder first (as opening a
// farm settles the data folder, and opening a set its own folder): both
// folders end all old or all new, the first settling already (the data
// folder's leaving no record in either), and once both are settled nothing of
// the set is left in either.
TEST(ReplaceSetInTwoFolders, AKillIsSettledFromEitherFolderForwardOrBack) {
  // The steps with the folders' paths as "<data>" and "<sets>".
  auto replace_all = [](std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  };
  std::vector<std::string> steps;
  {
    TwoFolders dry;
    replace_set_testing::step = [&](const std::string& s) {
      steps.push_back(replace_all(replace_all(s, dry.data.string(), "<data>"), dry.sets.string(), "<sets>"));
    };
    ASSERT_TRUE(dry.replace());
    replace_set_testing::step = nullptr;
  }
  std::set<std::string> outcomes;
  for (const std::string& step : steps)
    for (const bool data_first : {true, false}) {
      SCOPED_TRACE("killed before " + step + (data_first ? ", data folder settled first" : ", set folder first"));
      TwoFolders f;
      f.kill_at(replace_all(replace_all(step, "<data>", f.data.string()), "<sets>", f.sets.string()));
      const fs::path first = data_first ? f.data : f.sets, second = data_first ? f.sets : f.data;
      std::string error;
      std::vector<SettledSet> settled;
      ASSERT_TRUE(recover_folder(first, &error, &settled)) << error;
      // A record of the other folder alone may still hold its new files
      // beside the old ones: what the targets hold is all old or all new.
      auto targets = [&] {
        return test::read_file(f.data / "A") + "|" + test::read_file(f.data / "B") + "|" + test::read_file(f.sets / "SET");
      };
      const std::string after_first = targets();
      EXPECT_TRUE(after_first == "A old|B old|SET old" || after_first == "A new|B new|SET new") << after_first;
      // What it says it settled: the files of both folders.
      for (const SettledSet& s : settled) {
        EXPECT_EQ(s.kind, "set_save");
        EXPECT_EQ(s.finished, after_first == "A new|B new|SET new");
        const std::vector<std::string> here = data_first ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"SET"};
        EXPECT_EQ(s.files, here);
        ASSERT_EQ(s.elsewhere.size(), 1u);
        EXPECT_EQ(s.elsewhere[0].first, second);
      }
      // The data folder's record is the last to go: settling that folder
      // alone (as opening the farm does) leaves no record in either.
      if (data_first) {
        for (const fs::path& dir : {f.data, f.sets})
          for (const auto& [name, bytes] : contents(dir)) EXPECT_NE(name.rfind(".~zvset.", 0), 0u) << dir / name;
      }
      ASSERT_TRUE(recover_folder(second, &error)) << error;
      const std::string state = f.state();
      EXPECT_TRUE(state == "old" || state == "new") << state;
      EXPECT_EQ(targets(), after_first) << "the second folder's settling changes no target";
      outcomes.insert(state);
    }
  EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"}));
}

// A record naming a folder that is missing, or that is no real folder of the
// user's (a link in its place), is not acted on: it is reported, this folder's
// record, second names and new files stay, and nothing is removed behind the
// link. Once the folder is back the set is settled.
TEST(ReplaceSetInTwoFolders, ARecordWhoseOtherFolderIsGoneIsReportedAndKept) {
  TwoFolders f;
  f.kill_at("put " + (f.data / "B").string());  // A is new, B and SET old with their new files beside
  const auto data_before = contents(f.data);
  const fs::path away = test::fresh_dir("away");
  fs::remove(away);
  fs::rename(f.sets, away);
  std::string error;
  EXPECT_FALSE(recover_folder(f.data, &error));
  EXPECT_NE(error.find(f.sets.string()), std::string::npos) << error;
  EXPECT_EQ(contents(f.data), data_before);

  fs::create_directory_symlink(away, f.sets);
  const auto away_before = contents(away);
  error.clear();
  EXPECT_FALSE(recover_folder(f.data, &error));
  EXPECT_NE(error.find("sembolik bağlantı"), std::string::npos) << error;
  EXPECT_EQ(contents(f.data), data_before);
  EXPECT_EQ(contents(away), away_before);

  fs::remove(f.sets);
  fs::rename(away, f.sets);
  std::vector<SettledSet> settled;
  ASSERT_TRUE(recover_folder(f.data, &error, &settled)) << error;
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(f.state(), "new");
}

// A copy of a record in a folder it does not name (a data folder copied
// whole) is not acted on: it goes, and so do the copy's stale files; the
// folders it names are not touched.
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
