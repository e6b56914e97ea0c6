// Files replaced as a set, in one folder or with an outbox file in another (a
// set file on a stick, its formulas in the data folder), and the folders the
// programs work in: all or none when a step fails or the process dies at any
// step, the settling of what a dead process left (the set file written where
// it belongs now, waiting while it cannot be, kept when it changed since),
// records and parts planted by others, the record's reader and the earlier
// layouts, and the refusal of links and other users' folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "platform/change_files.h"
#include "platform/checked_folder.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/not_a_file.h"
#include "support/platform_change.h"
#include "support/record_copies.h"
#include "support/short_waits.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

using Files = std::map<std::string, std::string>;

// The folder's files; not its lock file, which whoever holds the folder's lock
// makes and its last holder (or the next, after a kill) removes.
Files contents(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path() != FolderLock::lock_file_of(dir))
      files[e.path().filename().string()] = e.is_directory() ? "<klasör>" : test::read_file(e.path());
  return files;
}

// Every file under `root`, by its path below it; no folder's lock file (see contents).
Files tree(const fs::path& root) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path() != FolderLock::lock_file_of(e.path().parent_path()))
      files[fs::relative(e.path(), root).string()] = e.is_directory() ? "<klasör>" : test::read_file(e.path());
  return files;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A record's text with its closing line.
std::string sealed(const std::string& body) { return body + "end\t" + text_hash(body) + "\n"; }
// A record's text with `from` replaced by `to`, sealed again, so that only the
// change itself can make it no record of ours.
std::string resealed(const std::string& text, const std::string& from, const std::string& to) {
  std::string body = text.substr(0, text.rfind("end\t"));
  const std::size_t at = body.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) body.replace(at, from.size(), to);
  return sealed(body);
}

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

// A record of today's layout, or, naming folders, of the layout before.
IntentRecord record_of(const std::string& id, std::vector<fs::path> folders, std::vector<IntentEntry> entries,
                       ChangeState state = ChangeState::Forward, int part = -1) {
  IntentRecord r;
  r.version = folders.empty() ? 4 : 3;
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
  EXPECT_TRUE(test::settle_folder(dir, &error, &told.settled, &told.waiting)) << dir << ": " << error;
  return told;
}

// A question whether a copy of a waiting set file gets its new bytes: the copy, the set file.
using Asked = std::vector<std::pair<fs::path, fs::path>>;

// The data folder's settling (the program's start, a set's opening): outbox
// files are written where they belong; `opened`, the set file the user opens,
// and `overwrite`, the answer when a copy there holding a waiting set file's
// old bytes is to get its new ones (each question added to *asked).
Told settle_data(const fs::path& dir, const fs::path& opened = {}, bool overwrite = true, Asked* asked = nullptr) {
  Told told;
  std::string error;
  const Settling how{true, opened, [&](const fs::path& copy, const fs::path& target) {
                       if (asked) asked->emplace_back(copy, target);
                       return overwrite;
                     }};
  EXPECT_TRUE(test::settle_folder(dir, &error, &told.settled, &told.waiting, how)) << dir << ": " << error;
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
    if (!test::open_set(set, dir, &why)) {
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
  ASSERT_TRUE(test::open_set(set, f.dir, &why)) << why;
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
    ASSERT_TRUE(test::settle_folder(f.dir, &error, &settled)) << error;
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
    ASSERT_TRUE(test::settle_folder(f.dir, &error, &settled));
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(contents(f.dir), now);
    decided = decided || kill_at == "commit";
  }
}

// What a settling must not touch: a set whose process is still at work.
// A change at work is never met half-way by a settling of its folder, which
// waits for it: one that runs out of its allowance acts on nothing, and one
// whose wait the change ends finds nothing left to do.
TEST(ReplaceSet, ALiveSetIsWaitedFor) {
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
  {
    const test::ShortWaits waits(300);
    EXPECT_FALSE(test::settle_folder(f.dir, &error));
  }
  EXPECT_NE(error.find("klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz."), std::string::npos)
      << error;
  std::size_t kept = 0, records = 0;
  for (const auto& [name, bytes] : contents(f.dir)) {
    kept += name.size() > 4 && name.substr(name.size() - 4) == ".old";
    records += name.rfind(".~zvset.", 0) == 0;
  }
  EXPECT_EQ(kept, 4u);
  EXPECT_EQ(records, 1u);
  // The change goes on once the next settling waits for it.
  set_save_wait_notice([&](bool waiting) {
    if (waiting) {
      EXPECT_EQ(::write(pipe_to_child[1], &c, 1), 1);
    }
  });
  EXPECT_TRUE(test::settle_folder(f.dir, &error)) << error;
  set_save_wait_notice(nullptr);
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
  auto edited = [&](const std::string& from, const std::string& to) { return resealed(text, from, to); };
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

  // Such a record is left as it is, and so are the files it names; it is told.
  Folder f;
  const std::string junk = "zeva-set 1\ndrop\tA\t-\t0\nput\n";
  write(f.dir / ".~zvset.4242", junk);
  std::string error;
  std::vector<SettledSet> settled;
  EXPECT_TRUE(test::settle_folder(f.dir, &error, &settled)) << error;
  Files expected = f.old_files();
  expected[".~zvset.4242"] = junk;
  EXPECT_EQ(contents(f.dir), expected);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_TRUE(settled[0].unreadable);
  EXPECT_EQ(settled[0].files, (std::vector<std::string>{".~zvset.4242"}));
}

// A set saved with its set file in another folder (a stick, a shared folder):
// the formulas A and B in the data folder, the set file SET.QEN in the set's
// folder, the change's outbox. The save writes all three as "new", or leaves
// some with their own bytes (Options).
struct SaveOptions {
  bool first_save = false;     // SET.QEN is not there before (a first save onto the stick)
  bool same_formulas = false;  // A and B get their own bytes again: SET.QEN alone changes
  bool same_set = false;       // SET.QEN gets its own bytes again: the data folder's change alone
  bool on_stick = false;       // the set's folder lies outside the home
};

constexpr const char* kSet = "SET.QEN";

struct Outbox {
  using Options = SaveOptions;
  struct Paths {
    fs::path data, sets;
  };
  // Where a home holds the two folders.
  static Paths in(const fs::path& home) { return {home / "ZEVA Veriler" / "Data", home / "Setler ve ötesi"}; }

  Options opt;
  fs::path home = test::fresh_dir("home");
  fs::path data = in(home).data;
  fs::path sets = opt.on_stick ? test::fresh_dir("media") / "STICK" / "Setler" : in(home).sets;

  explicit Outbox(Options o = {}) : opt(o) {
    fs::create_directories(data);
    fs::create_directories(sets);
    for (const auto& [name, bytes] : old_data()) write(data / name, bytes);
    for (const auto& [name, bytes] : old_sets()) write(sets / name, bytes);
  }
  Paths paths() const { return {data, sets}; }
  fs::path set_file() const { return sets / kSet; }

  Files old_data() const { return {{"A", "A old"}, {"B", "B old"}}; }
  Files new_data() const { return opt.same_formulas ? old_data() : Files{{"A", "A new"}, {"B", "B new"}}; }
  Files old_sets() const { return opt.first_save ? Files{} : Files{{kSet, "SET old"}}; }
  Files new_sets() const { return opt.same_set ? old_sets() : Files{{kSet, "SET new"}}; }

  // The save as a set's save makes it, with $HOME the test's home: the set
  // file staged first, then the formulas.
  bool save(std::string* error = nullptr, CommitState* state = nullptr, std::string* warning = nullptr,
            std::string* failed_file = nullptr, std::string* left_behind = nullptr) const {
    const test::ScopedEnv env("HOME", home.c_str());
    ReplaceSet set;
    std::string why;
    auto failed = [&](const std::string& reason) {
      if (error) *error = reason;
      return false;
    };
    if (!test::open_set(set, data, &why)) return failed(why);
    set.set_kind("set_save");
    AtomicFileWriter* w = set.stage_outbox(set_file(), &why);
    if (!w || !w->write(opt.same_set ? "SET old" : "SET new")) return failed(w ? w->error() : why);
    for (const auto& [name, bytes] : new_data()) {
      AtomicFileWriter* f = set.stage(name, &why);
      if (!f || !f->write(bytes)) return failed(f ? f->error() : why);
    }
    const bool ok = set.commit(&why, failed_file, state);
    if (error) *error = why;
    if (warning) *warning = set.warning();
    if (left_behind) *left_behind = set.left_behind();
    return ok;
  }

  // What the targets hold, "-" for none: "A|B|SET".
  static std::string targets_at(const Paths& p) {
    auto read = [](const fs::path& file) { return fs::exists(file) ? test::read_file(file) : std::string("-"); };
    return read(p.data / "A") + "|" + read(p.data / "B") + "|" + read(p.sets / kSet);
  }
  std::string targets() const { return targets_at(paths()); }
  // The targets as the outcome "old" or "new" leaves them.
  std::string targets_when(const std::string& outcome) const {
    const Files d = outcome == "new" ? new_data() : old_data(), s = outcome == "new" ? new_sets() : old_sets();
    return d.at("A") + "|" + d.at("B") + "|" + (s.count(kSet) ? s.at(kSet) : "-");
  }
  // Both folders "old" or "new" with nothing else in them, or what they hold.
  std::string state_at(const Paths& p) const {
    const Files d = contents(p.data), s = contents(p.sets);
    if (d == old_data() && s == old_sets()) return "old";
    if (d == new_data() && s == new_sets()) return "new";
    std::string out;
    for (const auto& [name, bytes] : d) out += "data/" + name + (name[0] == '.' ? " " : "=" + bytes + " ");
    for (const auto& [name, bytes] : s) out += "sets/" + name + (name[0] == '.' ? " " : "=" + bytes + " ");
    return out;
  }
  std::string state() const { return state_at(paths()); }

  // A child that saves and is killed at the named step ("<data>" and "<sets>"
  // stand for the folders).
  void kill_at(const std::string& step) const {
    bool killed = false;
    test::run_killed_at_step([this] { save(); }, specific(step), &killed);
    EXPECT_TRUE(killed) << step;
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
  // The data folder's record, read ("" id when there is none).
  std::optional<IntentRecord> record() const { return copy_in(data, ".~zvset."); }
  std::string id() const {
    const auto r = record();
    return r ? r->id : "";
  }
};

// The names of ours in a folder: records, parts, second names, temporaries.
std::vector<std::string> ours_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : contents(dir))
    if (is_replace_set_name(name) || is_atomic_temp_name(name)) names.push_back(name);
  return names;
}

// Whether any of the files was opened, read, written, changed, moved or
// removed while watched.
class Touched {
public:
  explicit Touched(const std::vector<fs::path>& files) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    for (const fs::path& f : files)
      EXPECT_GE(::inotify_add_watch(fd_, f.c_str(),
                                    IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF),
                0)
          << f;
  }
  ~Touched() { ::close(fd_); }
  Touched(const Touched&) = delete;
  Touched& operator=(const Touched&) = delete;
  bool any() const {
    alignas(inotify_event) char buf[4096];
    return ::read(fd_, buf, sizeof buf) > 0;
  }

private:
  int fd_;
};

// A save of formulas and a set file of another folder: the record (today's
// layout) holds the set file's new bytes and is committed before the set's
// folder is touched at all; the set file is written last, in one step, and
// neither folder keeps anything of the change.
TEST(ReplaceSetOutbox, TheSetFileIsWrittenLastFromTheRecordAndItsFolderHoldsNothingElse) {
  struct Variant {
    std::string what;
    SaveOptions options;
    std::vector<std::string> steps;
  };
  const std::vector<std::string> both = {"intent",      "new A", "new B", "keep A", "keep B", "commit", "put A",
                                         "put B", "deliver <sets>/SET.QEN", "place <sets>/SET.QEN", "clean", "done"};
  const std::vector<Variant> variants = {
      {"in the home", {}, both},
      {"on a stick", {.on_stick = true}, both},
      {"saved there first", {.first_save = true}, both},
      // A change of the set file alone writes no record: its one write is all of it.
      {"the formulas keep their bytes", {.same_formulas = true}, {"deliver <sets>/SET.QEN", "place <sets>/SET.QEN"}},
      {"the set file keeps its bytes",
       {.same_set = true},
       {"intent", "new A", "new B", "keep A", "keep B", "commit", "put A", "put B", "clean", "done"}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    Outbox f(v.options);
    std::vector<std::string> steps;
    std::optional<IntentRecord> at_delivery;
    Files sets_at_delivery;
    replace_set_testing::step = [&](const std::string& s) {
      steps.push_back(f.generic(s));
      if (s.starts_with("deliver ")) {
        at_delivery = f.record();
        sets_at_delivery = contents(f.sets);
      }
    };
    std::string error, warning;
    const bool ok = f.save(&error, nullptr, &warning);
    replace_set_testing::step = nullptr;
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(steps, v.steps);
    EXPECT_EQ(f.state(), "new") << "nothing of the change left in either folder";
    if (v.options.same_set || v.options.same_formulas) {
      EXPECT_FALSE(at_delivery) << "no record";
      continue;
    }
    // Its new bytes come from the record, which is committed before the set's
    // folder is touched at all.
    EXPECT_EQ(sets_at_delivery, f.old_sets());
    ASSERT_TRUE(at_delivery);
    const IntentRecord& r = *at_delivery;
    EXPECT_EQ(r.version, 4);
    EXPECT_EQ(r.state, ChangeState::Forward);
    EXPECT_EQ(r.kind, "set_save");
    EXPECT_EQ(targets_of(entries_of(r, 0)), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(r.delivery);
    EXPECT_EQ(r.delivery->file, f.set_file());
    EXPECT_EQ(r.delivery->from, f.data);
    EXPECT_EQ(r.delivery->home, v.options.on_stick ? fs::path() : f.home) << "a home only when both lie in it";
    EXPECT_EQ(r.delivery->bytes, "SET new");
    EXPECT_EQ(r.delivery->old_hash, v.options.first_save ? "" : text_hash("SET old"));
  }
}

// A child saves and is killed at each named step and before each file step;
// the data folder's settling (the next start) ends the change all old (killed
// before the commit point) or all new (after it), with nothing of it left in
// either folder. The set's folder holds no record, part or second name at any
// moment: only, between "deliver" and "place", the temporary of its one write,
// which the next write there removes. Each settling names every file of the
// save as the kill left it (also when it had nothing left to change, and,
// killed before the record, the files whose writes were cut off); a second
// one finds nothing to do.
TEST(ReplaceSetOutbox, AKillAtAnyStepEndsAllOldOrAllNewWithNothingLeft) {
  struct Variant {
    std::string what;
    SaveOptions options;
  };
  const std::vector<Variant> variants = {{"", {}},
                                         {", SET saved there first", {.first_save = true}},
                                         {", the formulas keep their bytes", {.same_formulas = true}},
                                         {", the set file keeps its bytes", {.same_set = true}}};
  // What the settling tells after a kill at a named step: the data folder's
  // targets as they stand; the set file besides, when the change was decided.
  // Killed before its record, the save left only the temporaries of A and B.
  const std::vector<std::string> ab{"A", "B"};
  const int stride = test::kill_stride();
  int kills = 0;
  for (const bool links : {true, false})
    for (const Variant& v : variants) {
      replace_set_testing::no_hard_links = !links;
      test::ChildSteps dry;
      std::vector<std::string> named;
      {
        const Outbox f(v.options);
        bool killed = false;
        dry = test::run_killed_child([&] { f.save(); }, 0, 0, &killed);
        for (const std::string& s : dry.named) named.push_back(f.generic(s));
        ASSERT_FALSE(killed);
        ASSERT_EQ(f.state(), "new");
      }
      auto index_of = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < named.size(); ++i)
          if (named[i].starts_with(prefix)) return int(i);
        return -1;
      };
      const int deliver = index_of("deliver"), place = index_of("place"), commit = index_of("commit");
      ASSERT_EQ(deliver < 0, v.options.same_set);
      ASSERT_EQ(commit < 0, v.options.same_formulas);
      // Each kill: at named step `at` (from 0), or before file step `io` (from 1).
      auto check = [&](int at, int io) -> std::string {
        const std::string where =
            at >= 0 ? "killed at " + named[std::size_t(at)] : "killed before file step " + std::to_string(io);
        SCOPED_TRACE(where + v.what + (links ? "" : ", without hard links"));
        const Outbox f(v.options);
        bool killed = false;
        test::run_killed_child([&] { f.save(); }, io, at + 1, &killed);
        EXPECT_TRUE(killed);
        ++kills;
        // Between "deliver" and "place" (or the rename after it).
        const bool writing_set =
            deliver >= 0 && (at >= 0 ? at == place : io > dry.io_before[std::size_t(deliver)] &&
                                                          io <= dry.io_before[std::size_t(place)] + 1);
        for (const std::string& name : ours_in(f.sets)) {
          EXPECT_TRUE(writing_set && is_atomic_temp_name(name)) << name << " in the set's folder";
        }
        Files sets_names = contents(f.sets);
        std::erase_if(sets_names, [](const auto& e) { return is_atomic_temp_name(e.first); });
        EXPECT_TRUE(sets_names == f.old_sets() || sets_names == f.new_sets());

        // A set file saved onto the stick first goes into no empty folder (a
        // pulled disk's mount point) until the user opens it there.
        const bool empty_folder = contents(f.sets).empty();
        const Told told = settle_data(f.data);
        const bool waited = !told.waiting.empty();
        if (waited) {
          EXPECT_TRUE(v.options.first_save && empty_folder);
          EXPECT_EQ(told.waiting[0].reason, WaitReason::EmptyFolder);
          const fs::path copy = f.data / "SET_KAYDEDILEMEYEN.QEN";
          EXPECT_EQ(told.waiting[0].copy, copy);
          EXPECT_EQ(test::read_file(copy), "SET new") << "the waiting version at hand in the data folder";
          EXPECT_EQ(contents(f.data).size(), 4u) << "the formulas new, the record waits";
          EXPECT_TRUE(contents(f.sets).empty());
          const Told opened = settle_data(f.data, f.set_file());
          EXPECT_TRUE(opened.waiting.empty());
          EXPECT_EQ(opened.settled.size(), 1u);
          EXPECT_FALSE(fs::exists(copy)) << "written at its own path, the copy goes";
        }
        if (!ours_in(f.sets).empty()) {
          EXPECT_TRUE(writing_set && v.options.same_formulas) << "only a save without a record leaves its temporary";
          EXPECT_TRUE(write_file_atomically(f.sets / "OTHER", "other"));
          EXPECT_FALSE(ours_in(f.sets).empty()) << "another file's write leaves it";
          fs::remove(f.sets / "OTHER");
          remove_stale_temporaries_of(f.set_file());
          EXPECT_TRUE(ours_in(f.sets).empty()) << "the set's next open or close removes it";
        }
        const std::string outcome = f.state();
        EXPECT_TRUE(f.state() == "old" || f.state() == "new") << f.state();
        if (at >= 0) {
          const bool decided = commit >= 0 ? at > commit : false;
          EXPECT_EQ(f.state(), decided ? "new" : "old");
          // Before its record the save left the temporaries of A and B alone.
          const bool before_record = at == index_of("intent");
          if (!waited) {  // else told in two settlings
            if (v.options.same_set && at == index_of("done")) {
              EXPECT_TRUE(told.settled.empty()) << "nothing of it left but its record";
            } else if (v.options.same_formulas) {
              // Measured unchanged, their temporaries went before the set file was written.
              EXPECT_TRUE(told.settled.empty()) << "no formula took part, none is told";
            } else if (told.settled.size() != 1) {
              ADD_FAILURE() << told.settled.size() << " settled";
            } else {
              const SettledSet& s = told.settled[0];
              EXPECT_EQ(s.kind, before_record ? "" : "set_save");
              EXPECT_EQ(s.interrupted, before_record);
              EXPECT_EQ(s.finished, decided);
              EXPECT_EQ(s.changed_nothing, !decided);
              EXPECT_FALSE(s.own);
              EXPECT_FALSE(s.waited);
              EXPECT_EQ(s.files, ab);
              EXPECT_EQ(s.elsewhere, (decided && !v.options.same_set ? FolderFiles{{f.sets, {kSet}}} : FolderFiles{}));
              EXPECT_TRUE(s.left.empty());
              EXPECT_TRUE(s.kept_beside.empty());
            }
          }
        }
        // A second settling finds nothing to do.
        const Files data_now = contents(f.data), sets_now = contents(f.sets);
        const Told again = settle_data(f.data, f.set_file());
        EXPECT_TRUE(again.settled.empty());
        EXPECT_TRUE(again.waiting.empty());
        EXPECT_EQ(contents(f.data), data_now);
        EXPECT_EQ(contents(f.sets), sets_now);
        return outcome;
      };
      for (int at = 0; at < int(named.size()); ++at) check(at, 0);
      // Before each file step (the last one always): old until the commit
      // point, new from then on.
      std::string last = "old";
      for (int io = 1; io <= dry.io; io = io == dry.io ? io + 1 : std::min(io + stride, dry.io)) {
        const std::string outcome = check(-1, io);
        EXPECT_FALSE(last == "new" && outcome == "old") << "file step " << io << ": back to old after new";
        if (commit >= 0 && io <= dry.io_before[std::size_t(commit)]) {
          EXPECT_EQ(outcome, "old") << io;
        }
        if (io > dry.io_before.back() + 1) {  // after the last named step and the rename after "place"
          EXPECT_EQ(outcome, "new") << io;
        }
        last = outcome;
      }
      EXPECT_EQ(last, "new");
    }
  replace_set_testing::no_hard_links = false;
  std::cout << "[ kills    ] " << kills << " saves killed\n";
}

// A step that fails: before the commit point the change is forgotten; after it,
// a set file that cannot be written (its folder gone, a rename refused, a
// read-only disk, another program's file there now) undoes the formulas, and
// when even that cannot finish, the record stays and the next settling ends
// the change the way it says (told as this process's own). A folder that
// cannot be synced after the set file's rename is a warning only.
TEST(ReplaceSetOutbox, AFailedStepLeavesAllOldOrIsEndedByTheNextSettling) {
  using Fault = test::ScopedIoFault::Fault;
  using io_testing::Step;
  struct Case {
    std::string what;
    std::function<Fault(const Outbox&, bool* failed)> fault;                 // or null
    std::function<void(const Outbox&, const std::string& step)> at_step;    // or null
    bool ok;
    bool warns;
    std::string targets;        // after the save
    std::string error_names;    // "data" or "set": the folder or file the error names ("" when ok)
    bool pending = false;       // the record stays
    bool forward = false;       // ... saying forward
    std::string settled = {};   // the targets after the next settling, when pending
  };
  auto canonical = [](const fs::path& p) { return fs::weakly_canonical(p); };
  const std::vector<Case> cases = {
      {"the data folder cannot be synced before the commit point",
       [&](const Outbox& f, bool*) -> Fault {
         return [dir = canonical(f.data)](Step s, const fs::path& p) { return s == Step::Sync && p == dir ? EIO : 0; };
       },
       nullptr, false, false, "A old|B old|SET old", "data"},
      {"the set's folder removed after the commit point", nullptr,
       [](const Outbox& f, const std::string& s) {
         if (s == "put A") fs::remove_all(f.sets);
       },
       false, false, "A old|B old|-", "set"},
      {"the set file's rename refused",
       [](const Outbox& f, bool*) -> Fault {
         return [file = f.set_file()](Step s, const fs::path& p) { return s == Step::Rename && p == file ? EIO : 0; };
       },
       nullptr, false, false, "A old|B old|SET old", "set"},
      {"the stick read-only",
       [&](const Outbox& f, bool*) -> Fault {
         return [dir = canonical(f.sets)](Step s, const fs::path& p) {
           return (s == Step::Write || s == Step::Rename) && fs::weakly_canonical(p).parent_path() == dir ? EROFS : 0;
         };
       },
       nullptr, false, false, "A old|B old|SET old", "set"},
      {"the set file written by another program after the commit point", nullptr,
       [](const Outbox& f, const std::string& s) {
         if (s == "put A") write(f.set_file(), "SET mine");
       },
       false, false, "A old|B old|SET mine", "set"},
      {"the set's folder cannot be synced after the rename",
       [&](const Outbox& f, bool*) -> Fault {
         return [dir = canonical(f.sets)](Step s, const fs::path& p) { return s == Step::Sync && p == dir ? EIO : 0; };
       },
       nullptr, true, true, "A new|B new|SET new", ""},
      {"the set file's rename refused, and A cannot be put back",
       [](const Outbox& f, bool* failed) -> Fault {
         return test::undo_cannot_finish(f.set_file(), f.data / "A", failed, 1);
       },
       nullptr, false, false, "A new|B old|SET old", "set", true, false, "A old|B old|SET old"},
      {"the set file's rename refused, and nothing can be renamed after it",
       [](const Outbox& f, bool* failed) -> Fault {
         *failed = false;
         return [file = f.set_file(), failed](Step s, const fs::path& p) {
           if (s == Step::Rename && p == file) *failed = true;
           return s == Step::Rename && *failed ? EIO : 0;
         };
       },
       nullptr, false, false, "A new|B new|SET old", "set", true, true, "A new|B new|SET new"},
  };
  for (const bool first_save : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (first_save ? ", a first save" : ""));
      const Outbox f({.first_save = first_save});
      auto expect = [&](std::string targets) {
        if (first_save) targets = Outbox::replaced(targets, "SET old", "-");
        return targets;
      };
      bool failed = false;
      std::string error, warning;
      CommitState state;
      std::vector<std::string> steps;
      bool ok = false;
      {
        std::unique_ptr<test::ScopedIoFault> fault;
        if (c.fault) fault = std::make_unique<test::ScopedIoFault>(c.fault(f, &failed));
        replace_set_testing::step = [&](const std::string& s) {
          steps.push_back(f.generic(s));
          if (c.at_step) c.at_step(f, steps.back());
        };
        ok = f.save(&error, &state, &warning);
        replace_set_testing::step = nullptr;
      }
      EXPECT_EQ(ok, c.ok) << error;
      EXPECT_EQ(f.targets(), expect(c.targets));
      // Failed before the commit point, or at the set file (after it).
      EXPECT_EQ(std::count(steps.begin(), steps.end(), "commit"), c.error_names == "data" ? 0 : 1);
      if (c.error_names == "data") {
        EXPECT_NE(error.find(f.data.string()), std::string::npos) << error;
      }
      if (c.error_names == "set") {
        EXPECT_NE(error.find(f.set_file().string()), std::string::npos) << error;
      }
      if (c.what.starts_with("the set file written by another program")) {
        // A file that was to be new was made, not changed, by the other program.
        EXPECT_NE(error.find(f.set_file().string() + (first_save ? ": kaydetme sırasında başka bir programca oluşturuldu"
                                                                 : ": başka bir programca değiştirildi")),
                  std::string::npos)
            << error;
      }
      if (c.warns) {
        EXPECT_NE(warning.find(kSet), std::string::npos) << warning;
      } else {
        EXPECT_EQ(warning, "");
      }
      if (fs::exists(f.sets)) {
        EXPECT_TRUE(ours_in(f.sets).empty());
      }
      EXPECT_EQ(state.pending, c.pending);
      if (!c.pending) {
        EXPECT_TRUE(ours_in(f.data).empty()) << "nothing of the change left";
        EXPECT_TRUE(settle_data(f.data).settled.empty());
        continue;
      }
      EXPECT_EQ(state.forward, c.forward);
      std::vector<fs::path> now_new, now_old;
      for (const char* name : {"A", "B"})
        (test::read_file(f.data / name) == std::string(name) + " new" ? now_new : now_old).push_back(f.data / name);
      now_old.push_back(f.set_file());
      EXPECT_EQ(state.now_new, now_new);
      EXPECT_EQ(state.now_old, now_old);
      const std::optional<IntentRecord> r = f.record();
      ASSERT_TRUE(r);
      EXPECT_EQ(r->state, c.forward ? ChangeState::Forward : ChangeState::Back);

      // The user opens the set again (a set file saved there first waits for that).
      const Told told = settle_data(f.data, f.set_file());
      EXPECT_EQ(f.targets(), expect(c.settled));
      EXPECT_EQ(f.state(), c.forward ? "new" : "old");
      ASSERT_EQ(told.settled.size(), 1u);
      EXPECT_TRUE(told.settled[0].own) << "left by a failed commit of this process, not by a dead one";
      EXPECT_EQ(told.settled[0].finished, c.forward);
      EXPECT_TRUE(told.waiting.empty());
    }
}

// Every name of a folder and what stands there, without following a link or
// reading what is no regular file; not the folder's lock file (see contents).
std::map<std::string, std::string> looks(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path() == FolderLock::lock_file_of(dir)) continue;
    const std::string name = e.path().filename().string();
    all[name] = e.is_regular_file() && !e.is_symlink() && ::access(e.path().c_str(), R_OK) == 0
                    ? test::read_file(e.path())
                    : test::look_of(e.path());
  }
  return all;
}

// Whatever lies under a record's name and is not a whole record of its own
// name (damaged at its head or in its body, empty, zeros, huge; a folder, a
// link, a FIFO, a file that cannot be read; another change's record) is left as
// it is with every file it names, neither followed nor read, and told with the
// hidden files beside it that may be its change's (its second names, the
// writers' temporaries, such as a set file's staged bytes an earlier version
// kept to the end of its save): a save killed past its commit point stays as
// the kill left it until the record is put right.
TEST(ReplaceSetOutbox, ARecordThatDoesNotReadIsLeftAsItIsAndTold) {
  using Spoil = std::function<void(const fs::path& record)>;
  const auto dangling = [](const fs::path& r) {
    fs::remove(r);
    fs::create_symlink(r.parent_path() / "yok", r);
  };
  std::vector<std::pair<std::string, Spoil>> spoils;
  for (const std::string& kind : test::head_damages())
    spoils.emplace_back(kind, [kind](const fs::path& r) { test::damage_copies(r.parent_path(), ".~zvset.", kind); });
  for (const std::string kind : {"cut", "long"})
    spoils.emplace_back(kind, [kind](const fs::path& r) { test::damage_copies(r.parent_path(), ".~zvset.", kind); });
  spoils.emplace_back("a folder", [](const fs::path& r) {
    fs::remove(r);
    fs::create_directory(r);
  });
  spoils.emplace_back("a link to a user's file", [](const fs::path& r) {
    const fs::path mine = test::fresh_dir("belgeler") / "NOTLAR.TXT";
    write(mine, "notlar");
    fs::remove(r);
    fs::create_symlink(mine, r);
  });
  spoils.emplace_back("a link to nothing", dangling);
  spoils.emplace_back("a FIFO", [](const fs::path& r) {
    fs::remove(r);
    ASSERT_TRUE(test::make_fifo(r));
  });
  spoils.emplace_back("a file that cannot be read", [](const fs::path& r) { fs::permissions(r, fs::perms::none); });
  spoils.emplace_back("under another change's name", [](const fs::path& r) {
    fs::rename(r, r.parent_path() / record_name(std::string(32, 'e')));
  });
  for (const auto& [kind, spoil] : spoils) {
    SCOPED_TRACE("the record: " + kind);
    if (kind == "a file that cannot be read" && ::geteuid() == 0) continue;  // root reads it all the same
    const Outbox f;
    f.kill_at("put B");
    const std::string id = f.id();
    ASSERT_FALSE(id.empty());
    const Files sets_then = contents(f.sets);
    const std::string staged = ".SET.QEN.~zvQ7mKx2";
    write(f.data / staged, "SET new");
    spoil(f.data / record_name(id));
    const auto spoilt = looks(f.data);
    std::string name;
    for (const auto& [n, what] : spoilt)
      if (is_intent_name(n)) name = n;
    for (const Told& told : {settle_data(f.data), settle(f.data), settle_data(f.data, f.set_file())}) {
      EXPECT_EQ(looks(f.data), spoilt) << "nothing removed, renamed or written";
      EXPECT_EQ(contents(f.sets), sets_then);
      EXPECT_TRUE(told.waiting.empty());
      ASSERT_EQ(told.settled.size(), 1u);
      EXPECT_TRUE(told.settled[0].unreadable);
      EXPECT_EQ(told.settled[0].files, (std::vector<std::string>{name, old_name_of("A", id), new_name_of("B", id),
                                                                 old_name_of("B", id), staged}));
    }
    EXPECT_EQ(f.targets(), "A new|B old|SET old") << "as the kill left it";
  }
  {
    SCOPED_TRACE("a huge file under a record's name");
    const Outbox f;
    const fs::path huge = f.data / record_name("0123456789abcdef0123456789abcdef");
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 20LL << 30), 0);
    ::close(fd);
    const Told told = settle_data(f.data);
    EXPECT_EQ(fs::file_size(huge), 20ULL << 30) << "left as it is";
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].unreadable);
  }
}

// Two programs at one waiting save at once: the one that settles it holds its
// record, and the other leaves it alone (no question, no false wait); a set
// file written by the other meanwhile is taken for written, not for another
// file. The waiting saves are named in the order they were made, also after
// their records were written again.
TEST(ReplaceSetOutbox, TwoProgramsNeverSettleOneSaveAtOnceAndWaitingSavesComeInTheirOrder) {
  {
    SCOPED_TRACE("a record held by another settling");
    const Outbox f;
    f.kill_at("put A");
    const fs::path record = f.data / record_name(f.id());
    const int held = ::open(record.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(take_live_lock(held));
    const Files before = contents(f.data);
    Told told = settle_data(f.data);
    EXPECT_TRUE(told.settled.empty());
    EXPECT_TRUE(told.waiting.empty()) << "nothing asked of a save another program is settling";
    EXPECT_EQ(contents(f.data), before);
    ::close(held);
    told = settle_data(f.data);
    EXPECT_EQ(f.state(), "new");
  }
  {
    SCOPED_TRACE("the set file written by another program between the checks");
    const Outbox f;
    f.kill_at("deliver <sets>/SET.QEN");
    const std::optional<IntentRecord> r = f.record();
    ASSERT_TRUE(r && r->delivery);
    CheckedFolder dir;
    ASSERT_TRUE(dir.open(f.sets, nullptr));
    static const Outbox* other = nullptr;
    other = &f;
    const DeliveryOutcome out = write_outbox(dir, kSet, *r->delivery, [](const std::string& step) {
      if (step.starts_with("deliver ")) write(other->set_file(), "SET new");
    });
    EXPECT_EQ(out.what, Delivered::AlreadyNew);
    EXPECT_EQ(test::read_file(f.set_file()), "SET new");
  }
  {
    SCOPED_TRACE("three waiting saves");
    const fs::path data = test::fresh_dir("data"), away = test::fresh_dir("away");
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
      IntentRecord r = record_of(std::string(31, 'a') + char('3' - i), {}, {put_entry(0, "F" + std::to_string(i), "new", std::nullopt)});
      r.placed = true;
      r.delivery = Delivery{away / "yok" / ("S" + std::to_string(i) + ".QEN"), data, {}, text_hash("S"), "", 1, 0, "S"};
      write(data / ("F" + std::to_string(i)), "new");
      const fs::path path = data / record_name(r.id);
      write(path, format_intent_record(r));
      const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + 100 * i, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      made.push_back(r.id);
    }
    auto order = [&] {
      std::vector<std::string> ids;
      for (const WaitingSave& w : settle_data(data).waiting) ids.push_back(w.id);
      return ids;
    };
    EXPECT_EQ(order(), made);
    std::string error;
    // Each answer silenced in a change of the data folder, as the programs silence it.
    const auto silenced = [&](const std::string& id, bool* ended = nullptr) {
      FolderLock change;
      EXPECT_TRUE(change.take(test::lock_entry(), data, FolderLock::Use::Write, &error)) << error;
      return stop_asking(data, id, &error, ended);
    };
    ASSERT_TRUE(silenced(made[0])) << error;
    EXPECT_EQ(order(), made) << "a record written again keeps its time";
    bool ended = true;
    EXPECT_FALSE(silenced(std::string(32, 'f'), &ended));
    EXPECT_TRUE(ended) << "no record: nothing left to silence";
    ended = false;
    EXPECT_TRUE(silenced(made[1], &ended));
    EXPECT_FALSE(ended);
    // Their set files written now: told in the order they were made too.
    fs::create_directories(away / "yok");
    write(away / "yok" / "BASKA.QEN", "another set");
    std::vector<std::string> told;
    for (const SettledSet& s : settle_data(data).settled) told.push_back(s.id);
    EXPECT_EQ(told, made);
  }
}

// Every sync up to the one that makes the commit point durable is checked: any
// of them failing (the new files', the record's, the data folder's) fails the
// save with every file old and nothing left. A clean-up that cannot finish
// after the puts (a second name that cannot go, a sync) says why and leaves
// the record for the next settling, which ends it and tells a clean-up
// finished, never a save cut off. A settling checks its own syncs:
// the record ends only once the data folder's holds, and a set file written
// whose folder cannot be synced is told.
TEST(ReplaceSetOutbox, EverySyncUpToTheCommitPointIsCheckedAndSoAreTheSettlings) {
  using io_testing::Step;
  // The syncs of a whole save before its first put, in order.
  std::vector<std::string> syncs;
  {
    const Outbox f;
    bool putting = false;
    replace_set_testing::step = [&](const std::string& s) { putting = putting || s.starts_with("put "); };
    const test::ScopedIoFault watch([&](Step s, const fs::path& p) {
      if (s == Step::Sync && !putting) syncs.push_back(f.generic(p.string()));
      return 0;
    });
    ASSERT_TRUE(f.save());
    replace_set_testing::step = nullptr;
  }
  ASSERT_GE(syncs.size(), 6u) << "three new files, the record twice, the folder three times";
  EXPECT_EQ(std::count(syncs.begin(), syncs.end(), "<data>"), 3) << testing::PrintToString(syncs);
  EXPECT_EQ(syncs.back(), "<data>") << "the commit point's own sync comes last";
  for (std::size_t n = 0; n < syncs.size(); ++n) {
    SCOPED_TRACE("sync " + std::to_string(n + 1) + " of " + syncs[n] + " fails");
    const Outbox f;
    std::size_t seen = 0;
    bool putting = false;
    replace_set_testing::step = [&](const std::string& s) { putting = putting || s.starts_with("put "); };
    std::string error, failed = "-";
    bool ok = true;
    {
      const test::ScopedIoFault fault([&](Step s, const fs::path&) { return s == Step::Sync && seen++ == n ? EIO : 0; });
      ok = f.save(&error, nullptr, nullptr, &failed);
    }
    replace_set_testing::step = nullptr;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(putting) << "no file was put";
    EXPECT_NE(error.find(os_error_text(EIO)), std::string::npos) << error;
    // A new file's sync fails that file; the folder's or the record's, none.
    const std::string target = atomic_temp_target(fs::path(syncs[n]).filename().string());
    EXPECT_EQ(failed, target.starts_with(".~zvset.") ? "" : target) << error;
    if (failed.empty()) {
      EXPECT_TRUE(error.starts_with(f.data.string() + ": ")) << error;
    }
    EXPECT_EQ(f.state(), "old") << "every file old, nothing of the change left";
  }

  struct CleanUp {
    std::string what;
    std::function<int(const Outbox&, Step, const fs::path&)> fault;
  };
  const std::vector<CleanUp> clean_ups = {
      {"the data folder's last sync fails",
       [](const Outbox& f, Step s, const fs::path& p) { return s == Step::Sync && p == f.data ? EIO : 0; }},
      {"a second name cannot be removed",
       [](const Outbox&, Step s, const fs::path& p) {
         return s == Step::Remove && p.filename().string().ends_with(".old") ? EIO : 0;
       }},
  };
  for (const CleanUp& c : clean_ups) {
    SCOPED_TRACE(c.what);
    const Outbox f;
    bool cleaning = false;
    replace_set_testing::step = [&](const std::string& s) { cleaning = cleaning || s == "clean"; };
    std::string error, left_behind;
    bool ok = false;
    {
      const test::ScopedIoFault fault([&](Step s, const fs::path& p) { return cleaning ? c.fault(f, s, p) : 0; });
      ok = f.save(&error, nullptr, nullptr, nullptr, &left_behind);
    }
    replace_set_testing::step = nullptr;
    EXPECT_TRUE(ok) << error;
    EXPECT_NE(left_behind.find(os_error_text(EIO)), std::string::npos) << left_behind;
    EXPECT_EQ(f.targets(), f.targets_when("new"));
    const std::optional<IntentRecord> r = f.record();
    ASSERT_TRUE(r) << "the record stays for the next settling";
    EXPECT_TRUE(r->placed);
    EXPECT_FALSE(r->delivery) << "its set file is written";
    const Told told = settle_data(f.data);
    ASSERT_EQ(told.settled.size(), 1u) << "a save that succeeded is told as a clean-up finished";
    EXPECT_TRUE(told.settled[0].cleaned_up);
    EXPECT_FALSE(told.settled[0].changed_nothing) << "not as cut off";
    EXPECT_TRUE(told.settled[0].not_ended.empty());
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_EQ(f.state(), "new") << "no second name or record left";
  }

  {
    SCOPED_TRACE("the settling's sync of the data folder fails");
    const Outbox f;
    f.kill_at("put A");
    std::string error;
    {
      const test::ScopedIoFault fault([&](Step s, const fs::path& p) { return s == Step::Sync && p == f.data ? EIO : 0; });
      EXPECT_FALSE(test::settle_folder(f.data, &error, nullptr, nullptr, Settling{true, {}}));
    }
    EXPECT_EQ(error, f.data.string() + ": " + os_error_text(EIO));
    EXPECT_TRUE(f.record()) << "the record stays until a settling's syncs hold";
    EXPECT_EQ(f.targets(), "A new|B new|SET old") << "put, but not known to be on disk: the set file waits";
    const Told told = settle_data(f.data);
    EXPECT_EQ(f.state(), "new");
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].finished);
  }
  {
    // The set file is written, but the record cannot be ended: said so (the
    // save is not said to be ended), and the next settling ends it as a
    // clean-up, saying nothing of its files.
    SCOPED_TRACE("a waiting save's set file written, the data folder's sync failing");
    const Outbox f;
    f.kill_at("put A");
    const fs::path away = f.sets.parent_path() / "uzakta";
    fs::rename(f.sets, away);
    ASSERT_EQ(settle_data(f.data).waiting.size(), 1u);
    fs::rename(away, f.sets);
    Told told;
    std::string error;
    {
      const test::ScopedIoFault fault([&](Step s, const fs::path& p) { return s == Step::Sync && p == f.data ? EIO : 0; });
      EXPECT_TRUE(test::settle_folder(f.data, &error, &told.settled, &told.waiting, Settling{true, {}})) << error;
    }
    EXPECT_EQ(f.targets(), f.targets_when("new"));
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_EQ(told.settled[0].elsewhere, (FolderFiles{{f.sets, {kSet}}}));
    EXPECT_EQ(told.settled[0].not_ended, f.data.string() + ": " + os_error_text(EIO));
    const std::optional<IntentRecord> r = f.record();
    ASSERT_TRUE(r) << "the record stays";
    EXPECT_TRUE(r->placed);
    EXPECT_FALSE(r->delivery) << "its set file is written";
    told = settle_data(f.data);
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].cleaned_up);
    EXPECT_TRUE(told.settled[0].files.empty() && told.settled[0].elsewhere.empty());
    EXPECT_EQ(f.state(), "new");
  }
  {
    SCOPED_TRACE("the settling's sync of the set's folder fails");
    const Outbox f;
    f.kill_at("deliver <sets>/SET.QEN");
    Told told;
    {
      const test::ScopedIoFault fault([&](Step s, const fs::path& p) { return s == Step::Sync && p == f.sets ? EIO : 0; });
      told = settle_data(f.data);
    }
    EXPECT_EQ(f.state(), "new") << "written, and the record ends";
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_EQ(told.settled[0].warning, f.sets.string() + ": " + os_error_text(EIO) + "\r\n" + kSet +
                                           " yazıldı, ancak diske geçtiği doğrulanamadı; seti yeniden kaydediniz.");
  }
}

// An undo that cannot put back a formula another program changed meanwhile
// leaves it as it is and names it apart: not as missing, nor among the files
// that hold their old bytes.
TEST(ReplaceSetOutbox, AnUndoLeavesAFileAnotherProgramChangedAndNamesItApart) {
  const Outbox f;
  replace_set_testing::step = [&](const std::string& s) {
    if (s.starts_with("deliver ")) write(f.data / "A", "A mine");
  };
  std::string error;
  CommitState state;
  bool ok = true;
  {
    const test::ScopedIoFault fault([file = f.set_file()](io_testing::Step s, const fs::path& p) {
      return s == io_testing::Step::Rename && p == file ? EIO : 0;
    });
    ok = f.save(&error, &state);
  }
  replace_set_testing::step = nullptr;
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find((f.data / "A").string() + ": başka bir programca değiştirildi"), std::string::npos) << error;
  EXPECT_EQ(error.find(os_error_text(ENOENT)), std::string::npos) << error;
  EXPECT_TRUE(state.pending);
  EXPECT_EQ(state.changed, std::vector<fs::path>{f.data / "A"});
  EXPECT_TRUE(state.now_new.empty());
  EXPECT_EQ(state.now_old, (std::vector<fs::path>{f.data / "B", f.set_file()}));
  EXPECT_EQ(f.targets(), "A mine|B old|SET old");
}

// Killed once the formulas are put, with the set file's folder not there to
// write into, or something else at its path: the data folder is settled as
// decided, the record waits (marked placed) and says why; what stands at the
// path is not touched. The user asks not to be asked again: only the record
// changes. Once the folder is back, the set file is written and the record ends.
TEST(ReplaceSetOutbox, ASetFileThatCannotBeWrittenWaitsAndTheDataFolderIsAsDecided) {
  struct Case {
    std::string what;
    // What stands at the set folder's path while the real folder is away
    // (null: the folder stays, its disk read-only).
    std::function<void(const Outbox&, const fs::path& away)> make;
    WaitReason reason;
  };
  const std::vector<Case> cases = {
      {"the folder away", [](const Outbox&, const fs::path&) {}, WaitReason::FolderMissing},
      {"an empty folder at its path", [](const Outbox& f, const fs::path&) { fs::create_directory(f.sets); },
       WaitReason::EmptyFolder},
      {"the set file renamed there",
       [](const Outbox& f, const fs::path&) {
         fs::create_directory(f.sets);
         write(f.sets / "SET_ESKI.QEN", "SET old");
       },
       WaitReason::FileMissing},
      {"a folder holding another SET.QEN",
       [](const Outbox& f, const fs::path&) {
         fs::create_directory(f.sets);
         write(f.set_file(), "SET of another stick");
       },
       WaitReason::Differs},
      {"a link to the folder at its path",
       [](const Outbox& f, const fs::path& away) { fs::create_directory_symlink(away, f.sets); }, WaitReason::Failed},
      {"the stick read-only", nullptr, WaitReason::ReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outbox f;
    f.kill_at("put A");
    const std::string id = f.id();
    const fs::path away = f.sets.string() + ".away";
    std::unique_ptr<test::ScopedIoFault> read_only;
    if (c.make) {
      fs::rename(f.sets, away);
      c.make(f, away);
    } else {
      read_only = std::make_unique<test::ScopedIoFault>([dir = fs::weakly_canonical(f.sets)](io_testing::Step s,
                                                                                           const fs::path& p) {
        return s == io_testing::Step::Write && fs::weakly_canonical(p).parent_path() == dir ? EROFS : 0;
      });
    }
    // A writer's temporary of the set file in a folder that may be a stand-in
    // is no proof that the folder is the set's: it stays with the rest.
    if (c.make && fs::is_directory(f.sets) && !fs::is_empty(f.sets)) write(f.sets / ".SET.QEN.~zvK3pL9q", "SET yarım");
    const Files stand_in = fs::exists(f.sets) ? contents(f.sets) : Files{};
    const Files away_before = fs::exists(away) ? contents(away) : Files{};

    Told told = settle_data(f.data);
    EXPECT_EQ((fs::exists(f.sets) ? contents(f.sets) : Files{}), stand_in) << "what stands there is not touched";
    if (fs::exists(away)) {
      EXPECT_EQ(contents(away), away_before);
    }
    // Its folder there, the save's set file is at hand as a visible file of the data folder.
    const fs::path copy = f.data / "SET_KAYDEDILEMEYEN.QEN";
    const bool copied = c.reason != WaitReason::FolderMissing;
    Files data_now = contents(f.data);
    EXPECT_EQ(data_now.erase(record_name(id)), 1u) << "the record waits";
    EXPECT_EQ(data_now.erase(copy.filename().string()), copied ? 1u : 0u);
    EXPECT_EQ(data_now, f.new_data()) << "the formulas as decided, no second name left";
    if (copied) {
      EXPECT_EQ(test::read_file(copy), "SET new");
    }
    ASSERT_TRUE(f.record());
    EXPECT_TRUE(f.record()->placed);
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].finished);
    EXPECT_EQ(told.settled[0].files, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(told.settled[0].elsewhere.empty());
    EXPECT_EQ(told.settled[0].waiting, (FolderFiles{{f.sets, {kSet}}}));
    EXPECT_EQ(told.settled[0].reason, c.reason);
    EXPECT_EQ(told.settled[0].copy, copied ? copy : fs::path());
    auto check_waiting = [&](const Told& t, bool quiet) {
      ASSERT_EQ(t.waiting.size(), 1u);
      const WaitingSave& w = t.waiting[0];
      EXPECT_EQ(w.id, id);
      EXPECT_EQ(w.kind, "set_save");
      EXPECT_TRUE(w.forward);
      EXPECT_TRUE(w.main_done);
      EXPECT_EQ(w.quiet, quiet);
      EXPECT_EQ(w.main_folder, f.data);
      EXPECT_EQ(w.main_files, (std::vector<std::string>{"A", "B"}));
      EXPECT_EQ(w.waiting, (FolderFiles{{f.sets, {kSet}}}));
      EXPECT_EQ(w.reason, c.reason);
      EXPECT_EQ(w.failure.empty(), c.reason != WaitReason::Failed && c.reason != WaitReason::ReadOnly) << w.failure;
      EXPECT_EQ(w.copy, copied ? copy : fs::path());
    };
    check_waiting(told, false);

    // Asked not to be asked again: the record alone changes, and still waits.
    std::string error;
    Files data_before;
    {
      // Silenced in a change of the data folder, as the programs silence it.
      FolderLock change;
      ASSERT_TRUE(change.take(test::lock_entry(), f.data, FolderLock::Use::Write, &error)) << error;
      EXPECT_FALSE(stop_asking(f.data, "0123456789abcdef0123456789abcdef", &error));
      data_before = contents(f.data);
      ASSERT_TRUE(stop_asking(f.data, id, &error)) << error;
    }
    Files data_after = contents(f.data);
    EXPECT_NE(data_after[record_name(id)], data_before.at(record_name(id)));
    data_after[record_name(id)] = data_before.at(record_name(id));
    EXPECT_EQ(data_after, data_before);
    told = settle_data(f.data);
    EXPECT_TRUE(told.settled.empty()) << "it changed nothing";
    check_waiting(told, true);
    EXPECT_EQ((fs::exists(f.sets) ? contents(f.sets) : Files{}), stand_in);

    // The folder back.
    read_only.reset();
    if (c.make) {
      fs::remove_all(f.sets);
      fs::rename(away, f.sets);
    }
    told = settle_data(f.data);
    EXPECT_EQ(f.state(), "new") << "the copy gone too";
    EXPECT_TRUE(told.waiting.empty());
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].waited);
    EXPECT_TRUE(told.settled[0].finished);
    EXPECT_TRUE(told.settled[0].files.empty()) << "the data folder was settled before";
    EXPECT_EQ(told.settled[0].elsewhere, (FolderFiles{{f.sets, {kSet}}}));
  }
}

// A first save onto a stick whose folder gained or lost a file before the next
// start: nothing is written there (it may be another stick), the save's set
// file is at hand in the data folder at once, and a copy the user changed is
// left there when the set file is written at last.
TEST(ReplaceSetOutbox, AFirstSaveWhoseFolderChangedWaitsWithItsVersionAtHand) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "the copy saved since" : "the copy as written");
    const Outbox f({.first_save = true});
    write(f.sets / "BASKA.QEN", "another set");
    f.kill_at("put A");
    write(f.sets / "YENI.QEN", "a set saved since");
    Told told = settle_data(f.data);
    ASSERT_EQ(told.waiting.size(), 1u);
    EXPECT_EQ(told.waiting[0].reason, WaitReason::FolderChanged);
    const fs::path copy = f.data / "SET_KAYDEDILEMEYEN.QEN";
    EXPECT_EQ(told.waiting[0].copy, copy);
    EXPECT_EQ(test::read_file(copy), "SET new");
    EXPECT_FALSE(fs::exists(f.set_file()));
    told = settle_data(f.data);
    ASSERT_EQ(told.waiting.size(), 1u);
    EXPECT_EQ(told.waiting[0].copy, copy) << "the same copy, not another";
    if (edited) write(copy, "SET edited");
    fs::remove(f.sets / "YENI.QEN");
    told = settle_data(f.data);
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_EQ(test::read_file(f.set_file()), "SET new");
    EXPECT_EQ(fs::exists(copy), edited) << "a copy changed since is the user's";
  }
  {
    // Empty at the save as at the start: a pulled disk's mount point looks the
    // same, so the new set file waits there too until the user opens it.
    SCOPED_TRACE("a first save into an empty folder");
    const Outbox f({.first_save = true});
    ASSERT_TRUE(fs::is_empty(f.sets));
    f.kill_at("put A");
    Told told = settle_data(f.data);
    ASSERT_EQ(told.waiting.size(), 1u);
    EXPECT_EQ(told.waiting[0].reason, WaitReason::EmptyFolder);
    EXPECT_TRUE(fs::is_empty(f.sets)) << "nothing written into it";
    told = settle_data(f.data, f.set_file());
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_EQ(f.state(), "new");
  }
}

// The set file the user opens (Settling::opened): a copy elsewhere holding the
// set file's old bytes (a copy of the stick, the stick at another mount path,
// a copy kept on purpose) gets the new ones too when the user says so (else it
// is opened as it is), while the record still waits for its own path. The
// very set file holding other bytes (saved on another computer since) is the
// user's: kept, the undelivered version written beside it, and the record
// ends. A copy holding other bytes, or opened after the record ended, stays.
TEST(ReplaceSetOutbox, TheSetFileOpenedGetsTheNewBytesOrIsKeptWithTheVersionBeside) {
  const fs::path beside = fs::path("SET_KAYDEDILEMEYEN.QEN");
  {
    SCOPED_TRACE("a copy of the stick opened while the stick is away");
    const Outbox f;
    f.kill_at("deliver <sets>/SET.QEN");
    const fs::path copy = test::fresh_dir("STICK2") / "Setler";
    fs::copy(f.sets, copy);
    const fs::path away = f.sets.string() + ".away";
    fs::rename(f.sets, away);
    Asked asked;
    Told told = settle_data(f.data, copy / kSet, false, &asked);
    EXPECT_EQ(asked, (Asked{{copy / kSet, f.set_file()}})) << "the question names both files";
    EXPECT_EQ(contents(copy), (Files{{kSet, "SET old"}})) << "Hayır: opened as it is";
    ASSERT_EQ(told.settled.size(), 1u) << "the data folder's files";
    EXPECT_TRUE(told.settled[0].elsewhere.empty());
    ASSERT_EQ(told.waiting.size(), 1u);
    asked.clear();
    told = settle_data(f.data, copy / kSet, true, &asked);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(contents(copy), (Files{{kSet, "SET new"}}));
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_EQ(told.settled[0].elsewhere, (FolderFiles{{copy, {kSet}}}));
    ASSERT_EQ(told.waiting.size(), 1u) << "the record waits for its own path";
    EXPECT_EQ(told.waiting[0].reason, WaitReason::FolderMissing);
    fs::rename(away, f.sets);
    told = settle_data(f.data);
    EXPECT_EQ(f.state(), "new");
    EXPECT_TRUE(told.waiting.empty());
    // Opened after the record ended, a copy with the old bytes stays as it is.
    write(copy / kSet, "SET old");
    asked.clear();
    told = settle_data(f.data, copy / kSet, true, &asked);
    EXPECT_TRUE(told.settled.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(contents(copy), (Files{{kSet, "SET old"}}));
  }
  {
    // The save ends at its own path first: a copy is offered the new bytes
    // only while the save still waits.
    SCOPED_TRACE("a copy opened with the stick there; another copy of other bytes");
    const Outbox f;
    f.kill_at("place <sets>/SET.QEN");
    const fs::path copy = test::fresh_dir("STICK2") / "Setler", other = test::fresh_dir("STICK3") / "Setler";
    fs::create_directories(copy);
    fs::create_directories(other);
    write(copy / kSet, "SET old");
    write(other / kSet, "SET of another set");
    Asked asked;
    const Told told = settle_data(f.data, copy / kSet, true, &asked);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.state(), "new");
    EXPECT_EQ(contents(copy), (Files{{kSet, "SET old"}}));
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_EQ(told.settled[0].elsewhere, (FolderFiles{{f.sets, {kSet}}}));
    EXPECT_TRUE(told.waiting.empty());
    asked.clear();
    EXPECT_TRUE(settle_data(f.data, other / kSet, true, &asked).settled.empty());
    EXPECT_TRUE(asked.empty()) << "nothing asked of a file that is no copy";
    EXPECT_EQ(contents(other), (Files{{kSet, "SET of another set"}}));
  }
  {
    SCOPED_TRACE("the stick's set file saved since, a copy opened elsewhere");
    const Outbox f;
    f.kill_at("deliver <sets>/SET.QEN");
    write(f.set_file(), "SET saved since");
    const fs::path copy = test::fresh_dir("STICK2") / "Setler";
    fs::create_directories(copy);
    write(copy / kSet, "SET old");
    const Told told = settle_data(f.data, copy / kSet);
    EXPECT_EQ(contents(copy), (Files{{kSet, "SET new"}}));
    EXPECT_EQ(contents(f.sets), (Files{{kSet, "SET saved since"}})) << "nothing written beside a file not opened";
    ASSERT_EQ(told.waiting.size(), 1u);
    EXPECT_EQ(told.waiting[0].reason, WaitReason::Differs);
  }
  struct Since {
    std::string what;
    Files taken;  // other files in the set's folder already
    fs::path written_beside;  // "": none, the stick read-only
  };
  const std::vector<Since> since = {
      {"the set file saved since", {}, beside},
      {"the set file saved since, the name beside taken", {{beside.string(), "mine"}}, "SET_KAYDEDILEMEYEN_2.QEN"},
      {"the set file saved since, its version beside already", {{beside.string(), "SET new"}}, beside},
      {"the set file saved since, the stick read-only", {}, ""},
  };
  for (const Since& s : since) {
    SCOPED_TRACE(s.what);
    const Outbox f;
    f.kill_at("deliver <sets>/SET.QEN");
    write(f.set_file(), "SET saved since");
    for (const auto& [name, bytes] : s.taken) write(f.sets / name, bytes);
    std::optional<test::ScopedIoFault> read_only;
    if (s.written_beside.empty())
      read_only.emplace([dir = fs::weakly_canonical(f.sets)](io_testing::Step step, const fs::path& p) {
        return step == io_testing::Step::Write && fs::weakly_canonical(p).parent_path() == dir ? EROFS : 0;
      });
    // Not opened: it waits, as for another stick at the path; its version at hand in the data folder.
    const fs::path in_data = f.data / beside;
    Told told = settle_data(f.data);
    ASSERT_EQ(told.waiting.size(), 1u);
    EXPECT_EQ(told.waiting[0].reason, WaitReason::Differs);
    EXPECT_EQ(told.waiting[0].copy, in_data);
    EXPECT_EQ(test::read_file(f.set_file()), "SET saved since");
    told = settle_data(f.data, f.set_file());
    Files expected = s.taken;
    expected[kSet] = "SET saved since";
    if (!s.written_beside.empty()) expected[s.written_beside.string()] = "SET new";
    EXPECT_EQ(contents(f.sets), expected);
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_FALSE(f.record()) << "the record ends";
    Files data = f.new_data();
    if (s.written_beside.empty()) data[beside.string()] = "SET new";
    EXPECT_EQ(contents(f.data), data) << "the version in the data folder stays only where it is the only one";
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].waited);
    EXPECT_TRUE(told.settled[0].elsewhere.empty());
    EXPECT_EQ(told.settled[0].kept_beside,
              (std::vector<std::pair<fs::path, fs::path>>{
                  {f.set_file(), s.written_beside.empty() ? in_data : f.sets / s.written_beside}}));
  }
}

// The home moved, copied or restored elsewhere ($HOME the test's, both folders
// in it): the data folder, no longer at its recorded path, writes the set file
// at the same place relative to where it lies now, never into the original's
// folder. A set folder outside the home (a stick) is written at its recorded
// path, also from a moved home.
TEST(ReplaceSetOutbox, AMovedOrCopiedHomeWritesTheSetFileWhereItsDataFolderLiesNow) {
  using Paths = Outbox::Paths;
  auto elsewhere = [](const std::string& stem) { return test::fresh_dir(stem) / "derin" / "home"; };
  struct Case {
    std::string what;
    bool on_stick;
    // Moves or copies the home; the folders to settle and to find the set file in.
    std::function<Paths(const Outbox&)> happen;
    bool original_untouched;  // the original home (the stick's folder aside) is untouched by the settling
    bool waits = false;       // the set's folder is not there where it is looked for
  };
  auto copy_home = [&](const Outbox& f) {
    const fs::path to = elsewhere("copied");
    fs::create_directories(to.parent_path());
    fs::copy(f.home, to, fs::copy_options::recursive);
    return to;
  };
  const std::vector<Case> cases = {
      {"the home copied", false, [&](const Outbox& f) { return Outbox::in(copy_home(f)); }, true},
      {"the home copied without its set folder", false,
       [&](const Outbox& f) {
         const Paths p = Outbox::in(copy_home(f));
         fs::remove_all(p.sets);
         return p;
       },
       true, true},
      {"the home moved", false,
       [&](const Outbox& f) {
         const fs::path to = elsewhere("moved");
         fs::create_directories(to.parent_path());
         fs::rename(f.home, to);
         return Outbox::in(to);
       },
       false},
      {"the home moved, the set on a stick", true,
       [&](const Outbox& f) {
         const fs::path to = elsewhere("moved");
         fs::create_directories(to.parent_path());
         fs::rename(f.home, to);
         return Paths{Outbox::in(to).data, f.sets};
       },
       false},
      {"the home copied, the set on a stick", true,
       [&](const Outbox& f) { return Paths{Outbox::in(copy_home(f)).data, f.sets}; }, true},
  };
  for (const std::string step : {"put A", "deliver <sets>/SET.QEN", "place <sets>/SET.QEN"})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + ", killed at " + step);
      const Outbox f({.on_stick = c.on_stick});
      f.kill_at(step);
      const Paths now = c.happen(f);
      const bool home_there = fs::exists(f.home);
      const Files original = home_there ? tree(f.home) : Files{};
      const Told told = settle_data(now.data);
      if (home_there) {
        EXPECT_EQ(tree(f.home), original) << "the original home untouched";
      }
      EXPECT_EQ(contents(now.data).size(), c.waits ? 3u : 2u);
      EXPECT_EQ(test::read_file(now.data / "A") + "|" + test::read_file(now.data / "B"), "A new|B new");
      if (c.waits) {
        ASSERT_EQ(told.waiting.size(), 1u);
        EXPECT_EQ(told.waiting[0].waiting, (FolderFiles{{now.sets, {kSet}}})) << "looked for in the copy";
        EXPECT_EQ(told.waiting[0].reason, WaitReason::FolderMissing);
        continue;
      }
      EXPECT_TRUE(told.waiting.empty());
      EXPECT_EQ(contents(now.sets), (Files{{kSet, "SET new"}}));
      if (c.original_untouched && home_there) {
        // The original's own record writes the original's set file.
        settle_data(f.data);
        EXPECT_EQ(f.state(), "new");
      }
    }
}

// Records, parts and second names planted in the set's folder (by hand, by
// another program, carried on a stick), of any layout, naming the change's id
// or its set file's second names: the data folder's settling and a save write
// the set file there as their own record says, and never open, change or
// remove what was planted.
TEST(ReplaceSetOutbox, FilesPlantedInTheSetsFolderAreNeverReadNorActedOn) {
  for (const std::string step : {"", "commit", "put A", "deliver <sets>/SET.QEN", "place <sets>/SET.QEN"}) {
    SCOPED_TRACE(step.empty() ? "not killed" : "killed at " + step);
    const Outbox f;
    if (!step.empty()) f.kill_at(step);
    const std::string id = step.empty() ? "00112233445566778899aabbccddeeff" : f.id();
    ASSERT_FALSE(id.empty());
    const std::string other = "ffeeddccbbaa99887766554433221100";
    // The set file going back to planted bytes, or the data folder's files.
    IntentRecord back = record_of(id, {}, {put_entry(0, kSet, "SET new", "SET planted")}, ChangeState::Back);
    IntentRecord v4 = record_of(id, {}, {put_entry(0, kSet, "SET planted", "SET old")});
    v4.delivery = Delivery{f.data / "A", f.sets, {}, text_hash("A planted"), text_hash("A old"), 9, 5, "A planted"};
    IntentRecord v3 = record_of(other, {f.sets, f.data},
                                {put_entry(0, kSet, "SET planted", "SET old"), put_entry(1, "A", "A planted", "A new")},
                                ChangeState::Back);
    IntentRecord part = record_of(id, {f.data, f.sets},
                                  {put_entry(0, "A", "A planted", "A old"), put_entry(1, kSet, "SET planted", "SET old")},
                                  ChangeState::Pending, 1);
    const Files planted = {
        {record_name(id), format_intent_record(back)},
        {record_name(other), format_intent_record(v3)},
        {".~zvset.77", "zeva-set 1\nput\tSET.QEN\t.SET.QEN.~zvAbC123\t12\t40\t.~SET.QEN.77.old\t9\n"},
        {part_name(id), format_intent_record(part)},
        {part_name(other), format_intent_record(v4)},
        {new_name_of(kSet, id), "SET planted"},
        {old_name_of(kSet, id), "SET planted"},
        {old_name_of(kSet, other), "SET planted"},
    };
    std::vector<fs::path> watched;
    for (const auto& [name, bytes] : planted) {
      write(f.sets / name, bytes);
      watched.push_back(f.sets / name);
    }
    {
      const Touched touched(watched);
      const Told told = settle_data(f.data, f.set_file());
      EXPECT_TRUE(told.waiting.empty());
      std::string error;
      if (step.empty()) {
        EXPECT_TRUE(told.settled.empty());
        EXPECT_EQ(test::read_file(f.set_file()), "SET old") << "no change of ours: the set file untouched";
        EXPECT_TRUE(f.save(&error)) << error;
      }
      EXPECT_FALSE(touched.any()) << "a planted file was opened, changed or removed";
    }
    Files now = contents(f.sets);
    for (const auto& [name, bytes] : planted) {
      EXPECT_EQ(now[name], bytes) << name;
      now.erase(name);
    }
    EXPECT_EQ(now, (Files{{kSet, step == "commit" ? "SET old" : "SET new"}}));
    EXPECT_EQ(contents(f.data), step == "commit" ? f.old_data() : f.new_data());
  }
}

// A record with an outbox file lying in a folder that is settled without
// delivering (a farm's folder, a backup's, the set's folder: Settling{false},
// as ReplaceSet::open settles): a set's save is settled by its data folder
// alone, so it writes no set file and changes nothing anywhere, itself
// included.
TEST(ReplaceSetOutbox, ARecordSettledWithoutDeliveringWritesNoSetFile) {
  const Outbox f;
  const fs::path farm = test::fresh_dir("farm");
  write(farm / "A", "A old");
  const std::string id = "00112233445566778899aabbccddeeff";
  const std::string set_bytes = "SET planted";
  auto delivery_to = [&](const fs::path& file, const std::optional<std::string>& old) {
    Delivery d{file, farm, {}, text_hash(set_bytes), old ? text_hash(*old) : "", set_bytes.size(),
               old ? old->size() : 0, set_bytes};
    return d;
  };
  struct Case {
    std::string what;
    fs::path folder;  // where the record lies
    IntentRecord record;
  };
  auto with = [&](IntentRecord r, Delivery d) {
    r.delivery = std::move(d);
    return r;
  };
  const std::vector<Case> cases = {
      {"in a farm's folder, the set file its old bytes", farm,
       with(record_of(id, {}, {}), delivery_to(f.set_file(), "SET old"))},
      {"in a farm's folder, a file the set's folder lacks", farm,
       with(record_of(id, {}, {}), delivery_to(f.sets / "NEW.QEN", std::nullopt))},
      {"in a farm's folder, with a formula of its own", farm,
       with(record_of(id, {}, {put_entry(0, "A", "A old", "A before")}), delivery_to(f.set_file(), "SET old"))},
      {"in the set's folder itself", f.sets, with(record_of(id, {}, {}), delivery_to(f.set_file(), "SET old"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = format_intent_record(c.record);
    IntentRecord check;
    ASSERT_TRUE(parse_intent_record(text, &check)) << text;
    write(c.folder / record_name(id), text);
    const Files home_before = tree(f.home), farm_before = tree(farm);
    std::string error;
    std::vector<SettledSet> settled;
    std::vector<WaitingSave> waiting;
    EXPECT_TRUE(test::settle_folder(c.folder, &error, &settled, &waiting)) << error;
    ReplaceSet set;
    EXPECT_TRUE(test::open_set(set, c.folder, &error)) << error;
    EXPECT_TRUE(settled.empty());
    EXPECT_TRUE(waiting.empty()) << "nothing to ask about";
    EXPECT_EQ(tree(f.home), home_before);
    EXPECT_EQ(tree(farm), farm_before);
    fs::remove(c.folder / record_name(id));
  }
}

// A record that names huge files (20 GB, sparse) at sizes it holds: they are
// never read (a file of another size is no file of the record), neither a
// target of the data folder nor the set file, and the settling ends at once.
// A record naming such a size is no record of ours.
TEST(ReplaceSetOutbox, AHugeFileOfAnotherSizeIsNotRead) {
  auto huge = [](const fs::path& p) {
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 20LL << 30), 0);
    ::close(fd);
  };
  for (const ChangeState state : {ChangeState::Forward, ChangeState::Back}) {
    SCOPED_TRACE(state == ChangeState::Forward ? "forward" : "back");
    const Outbox f;
    huge(f.data / "BIG");
    huge(f.set_file());
    const std::string id = "0123456789abcdef0123456789abcdef";
    IntentRecord r = record_of(id, {}, {put_entry(0, "BIG", "BIG new", "BIG old")}, state);
    r.delivery = Delivery{f.set_file(), f.data, {}, text_hash("SET new"), text_hash("SET old"), 7, 7, "SET new"};
    write(f.data / record_name(id), format_intent_record(r));
    Told told;
    {
      const Touched touched({f.data / "BIG", f.set_file()});
      told = settle_data(f.data);
      EXPECT_FALSE(touched.any()) << "read to settle";
    }
    // It changed nothing but, going forward, the waiting version it wrote
    // into the data folder, and says that alone.
    if (state == ChangeState::Forward) {
      ASSERT_EQ(told.settled.size(), 1u);
      EXPECT_TRUE(told.settled[0].files.empty() && told.settled[0].elsewhere.empty());
      EXPECT_EQ(told.settled[0].copy, f.data / "SET_KAYDEDILEMEYEN.QEN");
    } else {
      EXPECT_TRUE(told.settled.empty()) << "it changed nothing";
    }
    EXPECT_EQ(fs::file_size(f.data / "BIG"), 20ULL << 30);
    EXPECT_EQ(fs::file_size(f.set_file()), 20ULL << 30);
    if (state == ChangeState::Back) {
      EXPECT_FALSE(f.record()) << "nothing to do: it ends";
      EXPECT_TRUE(told.waiting.empty());
    } else {
      ASSERT_EQ(told.waiting.size(), 1u);
      EXPECT_EQ(told.waiting[0].reason, WaitReason::Differs);
    }

    // At its size, or at any above the largest a record holds, the record does not read.
    const std::string text = format_intent_record(r);
    const std::string body = text.substr(0, text.rfind("end\t"));
    IntentRecord check;
    ASSERT_TRUE(parse_intent_record(sealed(body), &check));
    const std::string sizes[] = {"7", std::to_string(kLargestRecordedSize), std::to_string(kLargestRecordedSize + 1),
                                 std::to_string(20ULL << 30)};
    for (const std::string& size : sizes)
      for (const std::string& at_size : {text_hash("BIG new") + "\t7\t", text_hash("BIG old") + "\t7\n",
                                         text_hash("SET old") + "\t7\n"}) {
        std::string edited = body;
        const std::size_t at = edited.find(at_size);
        ASSERT_NE(at, std::string::npos) << at_size;
        edited.replace(at + record_text::kHashChars + 1, 1, size);
        EXPECT_EQ(parse_intent_record(sealed(edited), &check), size == "7" || size == sizes[1]) << edited;
      }
  }
}

// A set file saved first into a folder of many documents (a shared folder):
// the save and the settling tell that folder from a stand-in at its path by
// its names and sizes and the bytes of a few of its files, never reading all
// of them; a stand-in whose first file differs is still told apart.
TEST(ReplaceSetOutbox, AFolderOfManyFilesIsNotReadThroughForAFirstSave) {
  for (const bool stand_in : {false, true}) {
    SCOPED_TRACE(stand_in ? "a stand-in with other bytes in its first file" : "the folder as it was");
    const Outbox f({.first_save = true});
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
      const int fd = ::open((f.sets / ("BELGE" + std::to_string(10000 + i) + ".PDF")).c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);  // sparse: no disk written
      ::close(fd);
    }
    // Files opened in the set's folder while watched.
    auto opened_during = [&](const std::function<void()>& work) {
      const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      EXPECT_GE(::inotify_add_watch(fd, f.sets.c_str(), IN_OPEN), 0);
      work();
      int files = 0;
      alignas(inotify_event) char buf[1 << 16];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
          files += !(reinterpret_cast<inotify_event*>(p)->mask & IN_ISDIR);
      ::close(fd);
      return files;
    };
    const int read_at_commit = opened_during([&] { f.kill_at("deliver <sets>/SET.QEN"); });
    EXPECT_LE(read_at_commit, int(kFolderSumBytes >> 20) + 1);
    if (stand_in) {
      ::truncate((f.sets / "BELGE10000.PDF").c_str(), 0);
      write(f.sets / "BELGE10000.PDF", std::string(1 << 20, 'x'));
    }
    Told told;
    const int read_at_start = opened_during([&] { told = settle_data(f.data); });
    EXPECT_LE(read_at_start, int(kFolderSumBytes >> 20) + 4)
        << "its lock file (made, then looked at as it goes), the set file's temporary, then the file";
    EXPECT_EQ(fs::exists(f.set_file()), !stand_in);
    EXPECT_EQ(told.waiting.size(), stand_in ? 1u : 0u);
  }
}

// The record removed from outside once the change was decided: nothing decides
// any more, and the set's folder is not touched.
TEST(ReplaceSetOutbox, TheRecordRemovedLeavesTheSetsFolderUntouched) {
  for (const std::string step : {"put A", "deliver <sets>/SET.QEN", "place <sets>/SET.QEN", "clean"}) {
    SCOPED_TRACE("killed at " + step);
    const Outbox f;
    f.kill_at(step);
    test::damage_copies(f.data, ".~zvset.", "removed");
    const Files sets_before = contents(f.sets);
    Files data_before = contents(f.data);
    const Told told = settle_data(f.data, f.set_file());
    EXPECT_EQ(contents(f.sets), sets_before);
    std::erase_if(data_before, [](const auto& e) { return is_atomic_temp_name(e.first); });
    EXPECT_EQ(contents(f.data), data_before) << "no file of the data folder acted on either";
    EXPECT_TRUE(told.settled.empty());
    EXPECT_TRUE(told.waiting.empty());
  }
}

// A save still at work is never met half-way by a settling of its data folder:
// one that runs out of its allowance neither finishes nor writes anything, and
// one it waits for finds the save whole.
TEST(ReplaceSetOutbox, ASaveAtWorkIsLeftAlone) {
  const Outbox f;
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const std::string pause_at = f.specific("deliver <sets>/SET.QEN");
  const pid_t pid = ::fork();
  if (pid == 0) {
    replace_set_testing::step = [&](const std::string& s) {
      char c = 'x';
      if (s == pause_at && (::write(from_child[1], &c, 1) != 1 || ::read(to_child[0], &c, 1) != 1)) _exit(3);
    };
    _exit(f.save() ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(from_child[0], &c, 1), 1);
  const Files data_before = contents(f.data), sets_before = contents(f.sets);
  Told told;
  std::string error;
  {
    const test::ShortWaits waits(300);
    EXPECT_FALSE(test::settle_folder(f.data, &error, &told.settled, &told.waiting, Settling{true, f.set_file()}));
  }
  EXPECT_TRUE(told.settled.empty());
  EXPECT_TRUE(told.waiting.empty());
  EXPECT_EQ(contents(f.data), data_before);
  EXPECT_EQ(contents(f.sets), sets_before);
  // Waited for by the next settling, it ends whole, and leaves nothing to do.
  set_save_wait_notice([&](bool waiting) {
    if (waiting) {
      EXPECT_EQ(::write(to_child[1], &c, 1), 1);
    }
  });
  told = settle_data(f.data, f.set_file());
  set_save_wait_notice(nullptr);
  EXPECT_TRUE(told.settled.empty());
  EXPECT_TRUE(told.waiting.empty());
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(f.state(), "new");
}

// Files written anew between the kill and the next start are the user's: the
// settling leaves them as found and names them, and finishes the rest.
TEST(ReplaceSetOutbox, AFormulaWrittenSinceIsLeftAsFound) {
  const Outbox f;
  f.kill_at("put A");
  write(f.data / "B", "B mine");
  const Told told = settle_data(f.data);
  EXPECT_EQ(f.targets(), "A new|B mine|SET new");
  EXPECT_EQ(contents(f.data), (Files{{"A", "A new"}, {"B", "B mine"}})) << "nothing of the change left";
  ASSERT_EQ(told.settled.size(), 1u);
  EXPECT_EQ(told.settled[0].files, std::vector<std::string>{"A"});
  EXPECT_EQ(told.settled[0].left, std::vector<fs::path>{f.data / "B"});
  EXPECT_EQ(told.settled[0].elsewhere, (FolderFiles{{f.sets, {kSet}}}));
}

// A record of today's layout with its set file's bytes reads back the same,
// and any change to it that no commit writes makes it no record of ours.
TEST(ReplaceSetRecord, AnOutboxRecordReadsBackWholeAndNothingElse) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  // Bytes over several lines of hex.
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += char(i * 7);
  IntentRecord good = record_of(id, {}, {put_entry(0, "A.QXD", "A new", "A old"), drop_entry(0, "A.CDX", "index")});
  good.delivery = Delivery{"/media/u/STICK/Setler ve ötesi/SET.QEN", "/home/u/ZEVA Veriler/Data", "/home/u",
                           text_hash(bytes), text_hash("SET old"), bytes.size(), 7, bytes};
  const std::string text = format_intent_record(good);
  IntentRecord r;
  ASSERT_TRUE(parse_intent_record(text, &r)) << text;
  EXPECT_EQ(format_intent_record(r), text);
  EXPECT_EQ(r.version, 4);
  ASSERT_TRUE(r.delivery);
  EXPECT_EQ(r.delivery->bytes, bytes);
  EXPECT_EQ(r.delivery->home, "/home/u");
  EXPECT_EQ(r.entries.at(0).staged, new_name_of("A.QXD", id));
  // Waiting, not asked about; a change of the set file alone; one of no old set file.
  IntentRecord placed = good;
  placed.placed = placed.quiet = true;
  ASSERT_TRUE(parse_intent_record(format_intent_record(placed), &r));
  EXPECT_TRUE(r.placed && r.quiet);
  IntentRecord alone = good;
  alone.entries.clear();
  alone.delivery->old_hash.clear();
  alone.delivery->home.clear();
  ASSERT_TRUE(parse_intent_record(format_intent_record(alone), &r));
  EXPECT_TRUE(r.entries.empty());
  EXPECT_TRUE(r.delivery->old_hash.empty());

  auto with = [&](const std::function<void(IntentRecord&)>& change) {
    IntentRecord x = good;
    change(x);
    return format_intent_record(x);
  };
  auto edited = [&](const std::string& from, const std::string& to) { return resealed(text, from, to); };
  const std::size_t first_bytes = text.find("bytes\t");
  const std::string hex_line = text.substr(first_bytes, text.find('\n', first_bytes) + 1 - first_bytes);
  const std::string bad[] = {
      text.substr(0, text.size() - 1),
      text.substr(0, text.find("bytes\t")),
      text + "x\n",
      with([](IntentRecord& x) { x.delivery->bytes += "x"; }),                  // not the bytes its hash and size say
      with([](IntentRecord& x) { x.delivery->bytes.back() ^= 1; }),
      with([](IntentRecord& x) { x.delivery->new_hash = x.delivery->old_hash; }),  // changes nothing
      with([](IntentRecord& x) { x.delivery->file = "SET.QEN"; }),
      with([](IntentRecord& x) { x.delivery->file = "/"; }),
      with([](IntentRecord& x) { x.delivery->file = "/media/u/../SET.QEN"; }),
      with([](IntentRecord& x) { x.delivery->file = "/media/u/STICK/"; }),
      with([](IntentRecord& x) { x.delivery->from = "Data"; }),
      with([](IntentRecord& x) { x.delivery->file = "/home/u/ZEVA Veriler/Data/SET.QEN"; }),  // the record's own folder
      with([](IntentRecord& x) { x.delivery->file = "/home/u/ZEVA Veriler"; }),               // a folder it lies in
      with([](IntentRecord& x) { x.delivery->home = "/home/u/"; }),
      edited("/media/u/STICK/Setler ve ötesi/SET.QEN\t", "/media/u/SET\x01.QEN\t"),  // a control byte left plain
      with([](IntentRecord& x) { x.placed = true; x.state = ChangeState::Pending; }),  // placed is forward's alone
      with([](IntentRecord& x) {
        x.delivery->bytes = std::string(kLargestDelivery + 1, 'x');
        x.delivery->new_hash = text_hash(x.delivery->bytes);
        x.delivery->new_size = x.delivery->bytes.size();
      }),
      edited("\nfrom\t", "\nhome\t"),                                      // no from line
      edited("\nfrom\t/home/u/ZEVA Veriler/Data\nhome\t/home/u\n",
             "\nhome\t/home/u\nfrom\t/home/u/ZEVA Veriler/Data\n"),  // out of order
      edited(hex_line, ""),                                                // a line of its bytes lost
      edited(hex_line, hex_line + hex_line),                               // one twice
      edited(hex_line, "bytes\t" + std::string(4098, '0') + "\n"),          // a line too long
      edited(hex_line, "bytes\t0\n" + hex_line.substr(7)),                 // an odd number of digits
      edited(hex_line, Outbox::replaced(hex_line, "a", "A")),              // upper case
      edited(hex_line, "bytes\t\n" + hex_line),                            // an empty line
      edited("deliver\t", "put\t"),
      edited("\ndeliver\t", "\ndeliver\t/x\t" + text_hash("y") + "\t1\t-\t-\nfrom\t/d\nbytes\t79\ndeliver\t"),  // two
      edited("state\tforward\nput", "state\tforward\nfolder\t/a\nput"),    // the layout before's lines
  };
  for (const std::string& b : bad) EXPECT_FALSE(parse_intent_record(b, &r)) << b.substr(0, 600);
}

// Changes of the layout before (version 3) across the data folder and the
// set's folder, as a dead process of that layout left them: the record in the
// data folder, the part in the set's folder, each new and old file under its
// second name, the first `puts` of A, B and SET.QEN put in place.
struct Layout3 {
  Outbox f;
  std::string id = "00112233445566778899aabbccddeeff";
  IntentRecord r;
  Layout3(ChangeState state, int puts, bool links) {
    r = record_of(id, {f.data, f.sets},
                  {put_entry(0, "A", "A new", "A old"), put_entry(0, "B", "B new", "B old"),
                   put_entry(1, kSet, "SET new", "SET old")},
                  state);
    int n = 0;
    for (const IntentEntry& e : r.entries) {
      const fs::path dir = e.folder == 0 ? f.data : f.sets;
      write(dir / new_name_of(e.target, id), (e.target == kSet ? std::string("SET") : e.target) + " new");
      if (links) fs::create_hard_link(dir / e.target, dir / old_name_of(e.target, id));
      else fs::copy_file(dir / e.target, dir / old_name_of(e.target, id));
      if (n++ < puts) fs::rename(dir / new_name_of(e.target, id), dir / e.target);
    }
    write(f.data / record_name(id), format_intent_record(r));
    IntentRecord p = r;
    p.part = 1;
    write(f.sets / part_name(id), format_intent_record(p));
  }
};

// The data folder's record settles both folders as before; the set's folder
// away waits for it. A part alone (its record gone, or lying in another
// folder) is never settled from its own side: the set's folder is not touched.
TEST(ReplaceSetEarlierLayouts, AChangeOfTheLayoutBeforeIsSettledFromItsDataFolderOnly) {
  using S = ChangeState;
  struct Case {
    S state;
    int puts;
    std::string outcome;
  };
  const std::vector<Case> cases = {{S::Pending, 0, "old"}, {S::Forward, 0, "new"}, {S::Forward, 1, "new"},
                                   {S::Forward, 3, "new"}, {S::Back, 1, "old"},    {S::Back, 3, "old"}};
  for (const bool links : {true, false})
    for (const Case& c : cases) {
      const char* says = c.state == S::Pending ? "pending" : c.state == S::Forward ? "forward" : "back";
      SCOPED_TRACE(std::string(says) + ", " + std::to_string(c.puts) + " put" + (links ? "" : ", no hard links"));
      {
        const Layout3 l(c.state, c.puts, links);
        IntentRecord check;
        ASSERT_TRUE(parse_intent_record(test::read_file(l.f.data / record_name(l.id)), &check));
        ASSERT_EQ(check.version, 3);
        const Told told = settle_data(l.f.data, l.f.set_file());
        EXPECT_EQ(l.f.state(), c.outcome);
        EXPECT_TRUE(told.waiting.empty());
      }
      if (c.state != S::Pending) {
        // Its set's folder away: the data folder is settled, and waits. (A
        // change that never went forward waits for nothing: its part and
        // second names stay on the stick, which is never settled.)
        const Layout3 l(c.state, c.puts, links);
        const fs::path away = l.f.sets.string() + ".away";
        fs::rename(l.f.sets, away);
        const Told told = settle_data(l.f.data);
        EXPECT_EQ(test::read_file(l.f.data / "A") + "|" + test::read_file(l.f.data / "B") + "|",
                  l.f.targets_when(c.outcome).substr(0, 12))
            << "the data folder's files as decided";
        EXPECT_EQ(told.waiting.size(), 1u);
        fs::rename(away, l.f.sets);
        settle_data(l.f.data);
        EXPECT_EQ(l.f.state(), c.outcome);
      }
      for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "the record in another folder" : "the record gone");
        const Layout3 l(c.state, c.puts, links);
        const fs::path third = l.f.home / "Paylaşım";
        fs::create_directories(third);
        write(third / "A", "A old");
        if (elsewhere) fs::copy_file(l.f.data / record_name(l.id), third / record_name(l.id));
        fs::remove(l.f.data / record_name(l.id));
        const Files sets_before = contents(l.f.sets), data_before = contents(l.f.data);
        std::string error;
        for (const Settling& how : {Settling{}, Settling{true, l.f.set_file()}})
          EXPECT_TRUE(test::settle_folder(l.f.sets, &error, nullptr, nullptr, how)) << error;
        settle_data(l.f.data, l.f.set_file());
        settle_data(third);
        EXPECT_EQ(contents(l.f.sets), sets_before);
        EXPECT_EQ(contents(l.f.data), data_before);
      }
    }
}

// Records and parts that no change of ours wrote: put into the data folder or
// the set's folder by hand or by another program, or copied from another home.
// They name any folders, files and bytes. None of them removes, renames or
// replaces a file its change did not write, and none tells anything.
TEST(ReplaceSetPlanted, ARecordActsOnlyOnFilesItsChangeWrote) {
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
      const Told told = dir == data ? settle_data(dir) : settle(dir);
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

// Planted records of the layout before that name folders that are not there wait, but say that the
// data folder's files do not hold what they decided: the waiting question is
// not asked about them. One whose folders are all there and that changes
// nothing goes without a word.
TEST(ReplaceSetPlanted, RecordsOfTheLayoutBeforeAreNotAskedAboutAndChangeNothing) {
  const Outbox f;
  auto id_of = [](int n) {
    std::string id = std::to_string(n);
    return std::string(32 - id.size(), '0') + id;
  };
  for (int n = 0; n < 300; ++n) {
    const ChangeState state = n % 2 ? ChangeState::Forward : ChangeState::Back;
    const IntentRecord r = record_of(id_of(n), {f.data, "/nowhere/" + std::to_string(n) + "/Setler"},
                                     {put_entry(0, "A", "A planted " + std::to_string(n), "A before"),
                                      put_entry(1, kSet, "SET planted", "SET old")},
                                     state);
    write(f.data / record_name(r.id), format_intent_record(r));
  }
  const Files before = contents(f.data);
  Told told = settle_data(f.data);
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
      {"pending", record_of(id, {f.data, f.sets}, {put_entry(0, "A", "A new", "A old"), put_entry(1, kSet, "SET new", "SET old")},
                            ChangeState::Pending)},
      {"forward, every file new already",
       record_of(id, {f.data, f.sets}, {put_entry(0, "A", "A old", "A before"), put_entry(1, kSet, "SET old", "SET before")})},
      {"back, every file old already",
       record_of(id, {f.data, f.sets}, {put_entry(0, "A", "A after", "A old"), put_entry(1, kSet, "SET after", "SET old")},
                 ChangeState::Back)},
      {"of one folder, its file neither", record_of(id, {}, {put_entry(0, "A", "A after", "A before")})},
  };
  for (const Quiet& q : quiet) {
    SCOPED_TRACE(q.what);
    const Files home_before = tree(f.home);
    write(f.data / record_name(id), format_intent_record(q.record));
    told = settle_data(f.data);
    EXPECT_TRUE(told.settled.empty());
    EXPECT_TRUE(told.waiting.empty());
    EXPECT_EQ(tree(f.home), home_before) << "the record gone, nothing else changed";
  }
}

// Records of the earlier layouts are still settled. The first named files by
// inode and was settled in each folder by that folder's own files: a folder
// that is away settles its own copy when it is back, and the settling tells
// which folder it waits for. The second was decided by the first changed file

// Records of the first two layouts are still settled by the data folder's
// record. The first named files by inode, kept a copy in each folder and was
// decided by whether every new file was there; the second was decided by the
// first changed file of the data folder, the marker: its new bytes there,
// forward; else back.
TEST(ReplaceSetEarlierLayouts, RecordsOfTheFirstTwoLayoutsAreSettledFromTheDataFolder) {
  {
    const Outbox f;
    auto inode = [](const fs::path& p) {
      struct stat st {};
      return ::lstat(p.c_str(), &st) == 0 ? std::to_string(st.st_ino) : std::string("0");
    };
    write(f.data / ".A.~zvAbC123", "A new");
    fs::create_hard_link(f.data / "A", f.data / ".~A.7.old");
    write(f.sets / ".SET.QEN.~zvAbC123", "SET new");
    fs::create_hard_link(f.set_file(), f.sets / ".~SET.QEN.7.old");
    const std::string text = "zeva-set 1\nkind\tset_save\nfolder\t" + f.data.string() + "\nput\tA\t.A.~zvAbC123\t" +
                             inode(f.data / ".A.~zvAbC123") + "\t5\t.~A.7.old\t" + inode(f.data / "A") + "\nfolder\t" +
                             f.sets.string() + "\nput\tSET.QEN\t.SET.QEN.~zvAbC123\t" +
                             inode(f.sets / ".SET.QEN.~zvAbC123") + "\t7\t.~SET.QEN.7.old\t" + inode(f.set_file()) + "\n";
    IntentRecord check;
    ASSERT_TRUE(parse_intent_record(text, &check));
    write(f.data / ".~zvset.4242", text);
    write(f.sets / ".~zvset.4242", text);
    const Told told = settle_data(f.data);
    EXPECT_EQ(contents(f.data), (Files{{"A", "A new"}, {"B", "B old"}}));
    EXPECT_EQ(contents(f.sets), (Files{{kSet, "SET new"}}));
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].finished);
    EXPECT_EQ(told.settled[0].files, std::vector<std::string>{"A"});
    EXPECT_EQ(told.settled[0].elsewhere, (FolderFiles{{f.sets, {kSet}}}));
    EXPECT_TRUE(told.waiting.empty()) << "no asking about records of the earlier layouts";
  }
  for (const bool marker_new : {true, false}) {
    SCOPED_TRACE(marker_new ? "the marker holds its new bytes" : "the marker holds its old bytes");
    const Outbox f;
    IntentRecord r = record_of("0123456789abcdef0123456789abcdef", {f.data, f.sets},
                               {put_entry(0, "A", "A new", "A old"), put_entry(0, "B", "B new", "B old"),
                                put_entry(1, kSet, "SET new", "SET old")});
    r.version = 2;
    for (IntentEntry& e : r.entries) {
      e.new_size = e.old_size = kUnknownSize;
      e.staged = ".~" + e.target + ".1000001.new";
      e.kept = ".~" + e.target + ".1000002.old";
      const fs::path dir = e.folder == 0 ? f.data : f.sets;
      write(dir / e.staged, (e.target == kSet ? std::string("SET") : e.target) + " new");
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
    const Told told = settle_data(f.data);
    EXPECT_EQ(f.state(), marker_new ? "new" : "old") << "both folders settled, the part gone";
    EXPECT_TRUE(told.waiting.empty());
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
  ASSERT_TRUE(test::settle_folder(f.dir, &error)) << error;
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
  EXPECT_FALSE(test::settle_folder(dir / "Temp_Data", &error));
  ReplaceSet set;
  EXPECT_FALSE(test::open_set(set, dir / "Temp_Data", &error));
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

// A staged file whose new bytes are its old ones leaves the change with its
// temporary, and so does the set file's temporary once the record holds its
// bytes: a save killed after that leaves in the data folder no writer's
// temporary but those of the files it changes, and the next settling tells no
// save cut off before it changed anything.
TEST(ReplaceSetOutbox, AKilledSaveLeavesNoTemporaryOfAFileThatKeptItsBytes) {
  {
    // Only the set file changes: it is written alone, without a record.
    test::ChildSteps dry;
    {
      const Outbox f({.same_formulas = true});
      bool killed = true;
      dry = test::run_killed_child([&] { f.save(); }, 0, 0, &killed);
      ASSERT_FALSE(killed);
    }
    const auto place = std::find_if(dry.named.begin(), dry.named.end(),
                                    [](const std::string& s) { return s.starts_with("place "); });
    ASSERT_NE(place, dry.named.end());
    const int renamed = dry.io_before[std::size_t(place - dry.named.begin())] + 1;
    for (const bool after_rename : {false, true}) {
      SCOPED_TRACE(after_rename ? "killed after the set file's rename" : "killed before it");
      const Outbox f({.same_formulas = true});
      bool killed = false;
      if (after_rename) test::run_killed_child([&] { f.save(); }, renamed + 1, 0, &killed);
      else test::run_killed_at_step([&] { f.save(); }, f.specific("place <sets>/SET.QEN"), &killed);
      ASSERT_TRUE(killed);
      EXPECT_EQ(f.targets(), after_rename ? "A old|B old|SET new" : "A old|B old|SET old");
      EXPECT_EQ(ours_in(f.data), std::vector<std::string>{});
      const Told told = settle_data(f.data);
      EXPECT_TRUE(told.settled.empty()) << (told.settled.empty() ? "" : testing::PrintToString(told.settled[0].files));
      EXPECT_TRUE(told.waiting.empty());
    }
  }
  {
    SCOPED_TRACE("one folder: A keeps its bytes, B changes");
    const fs::path dir = test::fresh_dir("set");
    write(dir / "A", "A old");
    write(dir / "B", "B old");
    bool killed = false;
    test::run_killed_at_step(
        [&] {
          ReplaceSet set;
          std::string why;
          if (!test::open_set(set, dir, &why)) return;
          for (const auto& [name, bytes] : Files{{"A", "A old"}, {"B", "B new"}})
            if (AtomicFileWriter* w = set.stage(name, &why)) w->write(bytes);
          set.commit(&why);
        },
        "put B", &killed);
    ASSERT_TRUE(killed);
    for (const std::string& name : ours_in(dir)) EXPECT_NE(atomic_temp_target(name), "A") << name;
    const Told told = settle_data(dir);
    ASSERT_EQ(told.settled.size(), 1u) << "only the change itself is told";
    EXPECT_TRUE(told.settled[0].finished);
    EXPECT_FALSE(told.settled[0].interrupted);
    EXPECT_EQ(told.settled[0].files, std::vector<std::string>{"B"});
    EXPECT_EQ(contents(dir), (Files{{"A", "A old"}, {"B", "B new"}}));
  }
}

// An undo that could not finish says which files another program changed
// (the set file too, when another file stands at its path or it is gone:
// not among those holding their old bytes) and whether a file could not be
// written; the next settling ends the change as said.
TEST(ReplaceSetOutbox, AnUndoThatCouldNotFinishSaysWhatAnotherProgramChangedAndWhetherAWriteFailed) {
  struct Case {
    std::string what;
    std::function<void(const Outbox&)> at_deliver;           // another program, between the delivery's checks
    std::function<test::ScopedIoFault::Fault(const Outbox&, bool*)> fault;  // or null
    std::vector<std::string> now_new, now_old, changed;      // "A", "B", "SET"
    bool unwritable;
    std::string after_settling;                              // the targets
  };
  const std::vector<Case> cases = {
      {"another set file put there, A changed",
       [](const Outbox& f) {
         write(f.set_file(), "SET theirs");
         write(f.data / "A", "A theirs");
       },
       nullptr, {}, {"B"}, {"A", "SET"}, false, "A theirs|B old|SET theirs"},
      {"the set file removed, A changed",
       [](const Outbox& f) {
         fs::remove(f.set_file());
         write(f.data / "A", "A theirs");
       },
       nullptr, {}, {"B"}, {"A", "SET"}, false, "A theirs|B old|-"},
      {"the set file's rename refused, A cannot be put back", nullptr,
       [](const Outbox& f, bool* failed) { return test::undo_cannot_finish(f.set_file(), f.data / "A", failed, 1); },
       {"A"}, {"B", "SET"}, {}, true, "A old|B old|SET old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outbox f;
    auto paths = [&](const std::vector<std::string>& names) {
      std::vector<fs::path> out;
      for (const std::string& n : names) out.push_back(n == "SET" ? f.set_file() : f.data / n);
      return out;
    };
    replace_set_testing::step = [&](const std::string& s) {
      if (c.at_deliver && s.starts_with("deliver ")) c.at_deliver(f);
    };
    bool failed = false;
    std::string error;
    CommitState state;
    {
      std::unique_ptr<test::ScopedIoFault> fault;
      if (c.fault) fault = std::make_unique<test::ScopedIoFault>(c.fault(f, &failed));
      EXPECT_FALSE(f.save(&error, &state));
    }
    replace_set_testing::step = nullptr;
    ASSERT_TRUE(state.pending) << error;
    EXPECT_FALSE(state.forward);
    EXPECT_EQ(state.unwritable, c.unwritable);
    EXPECT_EQ(state.now_new, paths(c.now_new));
    EXPECT_EQ(state.now_old, paths(c.now_old));
    EXPECT_EQ(state.changed, paths(c.changed));

    const Told told = settle_data(f.data, f.set_file());
    EXPECT_EQ(f.targets(), c.after_settling);
    EXPECT_FALSE(f.record()) << "ended";
    ASSERT_EQ(told.settled.size(), 1u);
    EXPECT_TRUE(told.settled[0].own);
    EXPECT_EQ(told.settled[0].left, c.unwritable ? std::vector<fs::path>{} : std::vector<fs::path>{f.data / "A"});
  }
}

} // namespace
} // namespace zeva
