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

  // Such a record is removed; the files it names stay.
  Folder f;
  write(f.dir / ".~zvset.4242", "zeva-set 1\ndrop\tA\t-\t0\nput\n");
  std::string error;
  EXPECT_TRUE(recover_folder(f.dir, &error)) << error;
  EXPECT_EQ(contents(f.dir), f.old_files());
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
