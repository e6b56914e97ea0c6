// Whether the box of a settling says that the program stopped in the middle of
// something: only when a program truly stopped in the change it settles,
// never after a run that ended normally and had said that it left the change
// for later (its settling put off, its clean-up unable to end the record).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/settled_sets.h"
#include "platform/atomic_file.h"
#include "platform/change_record.h"
#include "platform/file_io.h"
#include "platform/replace_set.h"
#include "platform/settings.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/platform_change.h"
#include "support/record_copies.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

// A set's save of the formulas A and B of `data` (their new bytes), as one change.
bool save(const fs::path& data, std::string* left_behind = nullptr) {
  ReplaceSet set;
  std::string why;
  if (!test::open_set(set, data, &why)) return false;
  set.set_kind(kSetSaveKind);
  for (const char* name : {"A", "B"}) {
    AtomicFileWriter* w = set.stage(name, &why);
    if (!w || !w->write(std::string(name) + " new")) return false;
  }
  const bool ok = set.commit(&why);
  if (left_behind) *left_behind = set.left_behind();
  return ok;
}

// The save killed once A is put and B is not: a program that stopped.
void killed(const fs::path& data) {
  bool was = false;
  test::run_killed_at_step([&] { save(data); }, "put B", &was);
  ASSERT_TRUE(was);
}

// The folder settled as a start settles it; whether it was done.
bool settle(const fs::path& data, std::vector<SettledSet>* told) {
  std::string error;
  return test::settle_folder(data, &error, told, nullptr, Settling{true, {}});
}

// Every removal and replacement of the change's record fails.
int record_stuck(io_testing::Step s, const fs::path& p) {
  const bool record = is_intent_name(p.filename().string());
  return record && (s == io_testing::Step::Remove || s == io_testing::Step::Rename) ? EIO : 0;
}

// `work` in a run of its own that then ends normally.
void in_a_run_that_ends_normally(const std::function<void()>& work) {
  bool was = false;
  test::run_child_killed_at(work, 0, {}, &was);
  EXPECT_FALSE(was);
}

// A save, in a run that then ends normally, whose second rename of a file
// `picked` fails, and every removal from then on.
void save_fails_at_second_rename(const fs::path& data, const std::function<bool(const fs::path&)>& picked) {
  in_a_run_that_ends_normally([&] {
    int renames = 0;
    bool failed = false;
    const test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
      if (failed) return s == io_testing::Step::Remove ? EIO : 0;
      failed = s == io_testing::Step::Rename && picked(p) && ++renames == 2;
      return failed ? EIO : 0;
    });
    EXPECT_FALSE(save(data));
    EXPECT_TRUE(failed);
  });
}

// What `work` tells, in a run of its own that then ends normally ("?" when it
// did not end so).
std::string told_by_a_run(const std::function<std::string()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "?";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const std::string told = work();
    ::_exit(::write(out[1], told.data(), told.size()) == ssize_t(told.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string told;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) told.append(buf, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? told : "?";
}

// The settings file cannot be written while it lives: a folder stands in its place.
class UnwritableSettings {
public:
  UnwritableSettings() { fs::create_directories(settings_file()); }
  ~UnwritableSettings() { fs::remove_all(settings_file()); }
  UnwritableSettings(const UnwritableSettings&) = delete;
  UnwritableSettings& operator=(const UnwritableSettings&) = delete;
};

} // namespace

// A run that leaves a change for later and cannot note so in the settings
// (QENleft) says so at once, with the rest of what it tells: the next start
// can only say that a program stopped in the change, and does.
TEST(StoppedOrNot, ANoteThatCannotBeWrittenIsToldAtOnce) {
  const std::string note = "Yarıda kalan işlemin bu çalışmada bırakıldığı ayar dosyasına yazılamadı (" +
                           settings_file().string() + ": " + os_error_text(EISDIR) +
                           "); programın bir sonraki açılışı bu işlemi, ortasında kapanan bir programın işlemi gibi "
                           "bildirebilir.";
  const std::string died = "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.";
  // A save of A and B whose commit fails as `fault` says: what it tells.
  const auto save_told = [](const fs::path& data, const test::ScopedIoFault::Fault& fault) {
    ReplaceSet set;
    std::string why, left;
    if (!test::open_set(set, data, &why)) return why;
    set.set_kind(kSetSaveKind);
    for (const char* name : {"A", "B"}) {
      AtomicFileWriter* w = set.stage(name, &why);
      if (!w || !w->write(std::string(name) + " new")) return why;
    }
    const test::ScopedIoFault failing(fault);
    const bool ok = set.commit(&why);
    return ok ? set.left_behind() : why;
  };
  struct Case {
    const char* what;
    std::function<std::string(const fs::path& data)> leave;  // in a run that ends normally: what it tells
  };
  const std::vector<Case> cases = {
      {"a save that failed before its commit point and could not remove its record",
       [&](const fs::path& data) {
         bool failed = false;
         int renames = 0;
         return save_told(data, [&](io_testing::Step s, const fs::path& p) {
           if (failed) return s == io_testing::Step::Remove ? EIO : 0;
           failed = s == io_testing::Step::Rename && is_intent_name(p.filename().string()) && ++renames == 2;
           return failed ? EIO : 0;
         });
       }},
      {"a save whose undo could not finish",
       [&](const fs::path& data) {
         bool failed = false;
         return save_told(data, test::undo_cannot_finish(data / "B", data / "A", &failed));
       }},
      {"a save whose clean-up could neither remove its record nor rewrite it",
       [&](const fs::path& data) {
         bool cleaning = false;
         replace_set_testing::step = [&](const std::string& s) { cleaning = cleaning || s == "clean"; };
         return save_told(data, [&](io_testing::Step s, const fs::path& p) { return cleaning ? record_stuck(s, p) : 0; });
       }},
      {"a save killed, then a start whose settling an I/O error put off",
       [&](const fs::path& data) {
         killed(data);
         const test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
           std::error_code ec;
           return s == io_testing::Step::Sync && fs::equivalent(p, data, ec) ? EIO : 0;
         });
         std::string error;
         test::settle_folder(data, &error, nullptr, nullptr, Settling{true, {}});
         return error;
       }},
      {"a save killed, then a start whose settling could neither remove the record nor rewrite it",
       [&](const fs::path& data) {
         killed(data);
         const test::ScopedIoFault fault(record_stuck);
         std::vector<SettledSet> told;
         std::string error;
         test::settle_folder(data, &error, &told, nullptr, Settling{true, {}});
         return settled_sets_text(data, told);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path data = test::fresh_dir("Data");
    for (const char* name : {"A", "B"}) std::ofstream(data / name, std::ios::binary) << name << " old";
    const std::string told = told_by_a_run([&] {
      const UnwritableSettings unwritable;
      return c.leave(data);
    });
    EXPECT_NE(told.find(note), std::string::npos) << told;
    ASSERT_FALSE(test::copies_in(data, ".~zvset.").empty()) << "the change's record is left";
    std::vector<SettledSet> settled;
    ASSERT_TRUE(settle(data, &settled));
    const Notice box = settled_sets_notice(settled_sets_text(data, settled), settled);
    EXPECT_EQ(box.text.substr(0, box.text.find("\r\n")), died) << box.text;
  }
}

TEST(StoppedOrNot, OnlyAChangeAProgramStoppedInIsSaidToHaveStoppedIt) {
  const std::string died = "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.";
  const std::string put_off = "Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı.";
  const std::string clean_up = "Daha önce tamamlanan bir işlemin yarım kalan temizliği şimdi bitirildi.";
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> leave;  // what an earlier run left
    std::string head;                                 // what the next start says first
    std::string files = "A new|B new";                // what A and B hold then
  };
  const std::vector<Case> cases = {
      {"a save killed after its commit point", killed, died},
      {"a save killed, then a start whose settling an I/O error put off",
       [](const fs::path& data) {
         killed(data);
         const test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
           std::error_code ec;
           return s == io_testing::Step::Sync && fs::equivalent(p, data, ec) ? EIO : 0;
         });
         std::vector<SettledSet> told;
         EXPECT_FALSE(settle(data, &told));
       },
       put_off},
      {"a save whose clean-up could neither remove its record nor rewrite it",
       [](const fs::path& data) {
         bool cleaning = false;
         replace_set_testing::step = [&](const std::string& s) { cleaning = cleaning || s == "clean"; };
         std::string left;
         {
           const test::ScopedIoFault fault(
               [&](io_testing::Step s, const fs::path& p) { return cleaning ? record_stuck(s, p) : 0; });
           EXPECT_TRUE(save(data, &left));
         }
         replace_set_testing::step = nullptr;
         EXPECT_FALSE(left.empty());
       },
       clean_up},
      {"a save killed, then a start whose settling could neither remove the record nor rewrite it",
       [](const fs::path& data) {
         killed(data);
         const test::ScopedIoFault fault(record_stuck);
         std::vector<SettledSet> told;
         EXPECT_TRUE(settle(data, &told));
       },
       clean_up},
      {"a save whose undo could not finish, in a run that then ended normally",
       [](const fs::path& data) {
         in_a_run_that_ends_normally([&] {
           bool failed = false;
           const test::ScopedIoFault fault(test::undo_cannot_finish(data / "B", data / "A", &failed));
           EXPECT_FALSE(save(data));
         });
       },
       put_off, "A old|B old"},
      {"a save whose undo put every file back but could not remove its second names, in a run that then "
       "ended normally",
       [](const fs::path& data) { save_fails_at_second_rename(data, [&](const fs::path& p) { return p == data / "B"; }); },
       put_off, "A old|B old"},
      {"a save that failed before its commit point and could remove neither its record nor its second "
       "names, in a run that then ended normally",
       // The record that says forward is not written; the one that says pending stays.
       [](const fs::path& data) {
         save_fails_at_second_rename(data, [](const fs::path& p) { return is_intent_name(p.filename().string()); });
       },
       put_off, "A old|B old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path data = test::fresh_dir("Data");
    for (const char* name : {"A", "B"}) std::ofstream(data / name, std::ios::binary) << name << " old";
    c.leave(data);
    ASSERT_FALSE(test::copies_in(data, ".~zvset.").empty()) << "the change's record is left";

    std::vector<SettledSet> told;
    ASSERT_TRUE(settle(data, &told));
    const Notice box = settled_sets_notice(settled_sets_text(data, told), told);
    EXPECT_EQ(box.text.substr(0, box.text.find("\r\n")), c.head) << box.text;
    EXPECT_EQ(test::read_file(data / "A") + "|" + test::read_file(data / "B"), c.files);
    EXPECT_TRUE(test::copies_in(data, ".~zvset.").empty());
  }
}

} // namespace zeva
