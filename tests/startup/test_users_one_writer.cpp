// The user table beside another program: every change of it is a change of
// the program folder, and what decides it (the name free, the current password
// right, the stored value still the one checked) is checked again inside, on
// the table as it stands while no other program can change it. The log-on
// only reads, also where this user can write nothing.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "common/turkish_text.h"
#include "platform/file_guard.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/table_servers.h"
#include "shared_tables/user_table.h"
#include "shell_fixture.h"
#include "startup/logon.h"
#include "support/held_folder.h"
#include "support/other_program.h"
#include "support/short_waits.h"
#include "support/write_guard.h"

namespace zeva::shell_test {
namespace {

namespace fs = std::filesystem;
using namespace zeva::startup;
using test::OtherProgram;
using F = PasswordChange::Fault;
using V = StartLogon::Verdict;

class UserTableBesideAnotherProgram : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    install();
    state().CURRENTUSER = "KOVR";
  }
  void TearDown() override { set_save_wait_notice(nullptr); }

  // The user names of the table in record order, read as an outside reader reads them.
  std::vector<std::string> names() {
    std::vector<std::string> all;
    DbfTable t;
    if (!t.open(prog() / kUserTable, {true, true})) return {"?"};
    for (t.go_top(); !t.eof(); t.skip()) all.push_back(trim(t.get_text("KULL_ID")));
    return all;
  }
  // KOVR's password stored plain, as an earlier version stored it (its
  // log-on then re-hashes it).
  void store_plain_password() {
    const test::OutsideWrites earlier_version;
    DbfTable t;
    ASSERT_TRUE(t.open(prog() / kUserTable));
    t.go_top();
    ASSERT_TRUE(t.put_text("PASSWORD", "MV57") && t.commit());
  }
  // Whether `name` logs on with `password`.
  static bool logs_on(const char* name, const char* password) {
    StartLogon logon;
    return logon.PBTAMAM(nullptr, name, password) == V::Accepted;
  }
};

// Another program's OK of the user dialog, stopped once its checks are made
// (the program folder held): before it adds its record, or before the first
// write of the record it changes.
OtherProgram other_dialog(bool add_mode, const char* password, const char* name) {
  return OtherProgram(OtherProgram::Job{[=] {
                                          append_retry_hooks().fault = [] {
                                            OtherProgram::step("append");
                                            return std::optional<TableStatus>();
                                          };
                                          std::string user = "KOVR";
                                          PasswordChange change(add_mode, user);
                                          return change.PBTAMAM(nullptr, "MV57", password, password, name) == F::None;
                                        },
                                        add_mode ? "append" : "io 1"});
}

// Both add the same name at once: the one whose change comes second finds it
// taken, and the name is in the table once, with the first one's password.
TEST_F(UserTableBesideAnotherProgram, TwoProgramsAddingOneNameSaveItOnce) {
  OtherProgram other = other_dialog(true, "bir", "ali");
  ASSERT_TRUE(other.there());
  ASSERT_TRUE(other.begin());
  std::vector<bool> waits;
  set_save_wait_notice([&](bool waiting) {
    waits.push_back(waiting);
    if (waiting) other.go();
  });
  PasswordChange add(true, state().CURRENTUSER);
  Notice refusal;
  EXPECT_EQ(add.PBTAMAM(&refusal, "MV57", "iki", "iki", "ALİ"), F::DuplicateUser);
  EXPECT_EQ(refusal.text, "Aynı isimde bir kullanıcı var!");
  EXPECT_FALSE(waits.empty()) << "it did not wait for the other program's change";
  EXPECT_TRUE(other.let_go()) << "the other program's user was not saved";
  EXPECT_EQ(names(), (std::vector<std::string>{"KOVR", "ALİ"}));
  EXPECT_TRUE(logs_on("ali", "bir"));
  EXPECT_FALSE(logs_on("ali", "iki"));
}

// A change of a user's record beside another program's change of the same
// record: nothing is written over the other's change unseen.
TEST_F(UserTableBesideAnotherProgram, AChangeOfAUserBesideAnotherProgramsLosesNoUpdate) {
  struct Case {
    const char* what;
    bool plain;                      // KOVR's password stored plain before
    std::function<OtherProgram()> other;
    std::function<void()> here;      // this program's action, while the other holds the folder
    std::vector<std::string> users;  // the names after
    const char* logs_on;             // the password KOVR (or VELİ) logs on with after
  };
  const Case cases[] = {
      {"two password changes", false, [] { return other_dialog(false, "bir", ""); },
       [] {
         PasswordChange change(false, state().CURRENTUSER);
         Notice refusal;
         EXPECT_EQ(change.PBTAMAM(&refusal, "MV57", "iki", "iki", ""), F::CurrentPassword);
         EXPECT_EQ(refusal.text, "Parola bu arada başka bir programda değiştirildi; mevcut parolayı yeniden giriniz.");
       },
       {"KOVR"}, "bir"},
      {"a log-on's re-hash of a plain password beside a password change", true,
       [] { return other_dialog(false, "bir", ""); },
       [] {
         StartLogon logon;
         EXPECT_EQ(logon.PBTAMAM(nullptr, "KOVR", "MV57"), V::Accepted) << "right when it was checked";
       },
       {"KOVR"}, "bir"},
      {"a password change beside a renaming", false, [] { return other_dialog(false, "bir", "veli"); },
       [] {
         PasswordChange change(false, state().CURRENTUSER);
         Notice refusal;
         EXPECT_EQ(change.PBTAMAM(&refusal, "MV57", "iki", "iki", ""), F::NoCurrentUser);
         EXPECT_EQ(refusal.text,
                   "\"KOVR\" kullanıcısının kaydı bu arada başka bir programda değiştirildi: kullanıcı eklenemez, "
                   "parola değiştirilemez! Programdan çıkıp yeniden oturum açınız.");
       },
       {"VELİ"}, "bir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const test::OutsideWrites reinstalled;
      fs::remove(prog() / kUserTable);
      fs::remove(prog() / kUserIndex);
    }
    ASSERT_TRUE(KONTPWDBF(nullptr));
    if (c.plain) store_plain_password();
    OtherProgram other = c.other();
    ASSERT_TRUE(other.there());
    ASSERT_TRUE(other.begin());
    bool waited = false;
    set_save_wait_notice([&](bool waiting) {
      if (!waiting) return;
      waited = true;
      other.go();
    });
    c.here();
    set_save_wait_notice(nullptr);
    EXPECT_TRUE(waited) << "it did not wait for the other program's change";
    EXPECT_TRUE(other.let_go()) << "the other program's change was not saved";
    EXPECT_EQ(names(), c.users);
    EXPECT_TRUE(logs_on(c.users[0].c_str(), c.logs_on)) << "the other program's change was lost";
    EXPECT_FALSE(logs_on(c.users[0].c_str(), "iki"));
    EXPECT_FALSE(logs_on(c.users[0].c_str(), "MV57"));
  }
}

// A log-on only reads: another program's change of the program folder does
// not hold it up. A re-hash that cannot be written then is left for later.
TEST_F(UserTableBesideAnotherProgram, ALogOnBesideAChangeOfTheProgramFolder) {
  const test::HeldFolder other(prog());
  const test::ShortWaits waits(100);
  bool waited = false;
  set_save_wait_notice([&](bool waiting) { waited = waited || waiting; });
  StartLogon logon;
  EXPECT_EQ(logon.user_names(), std::vector<std::string>{"KOVR"});
  EXPECT_EQ(logon.PBTAMAM(nullptr, "KOVR", "MV57"), V::Accepted);
  EXPECT_FALSE(waited) << "a log-on waited for a change of the program folder";

  store_plain_password();
  EXPECT_TRUE(logs_on("KOVR", "MV57"));
  EXPECT_EQ(trim(KSERVER(prog(), true).PASSWORD()), "MV57") << "written beside the other program's change";
}

// An install for every user: the program folder and the user table are
// another user's, which this user may read but not write. No lock is needed
// there: the log-on works (its re-hash left out) and a change is refused in
// words that say why and what to do.
TEST_F(UserTableBesideAnotherProgram, AProgramFolderThisUserCannotWrite) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no program of another user can be run";
  store_plain_password();
  ::chmod(prog().c_str(), 0755);
  ::chmod((prog() / kUserTable).c_str(), 0644);
  ::chmod((prog() / kUserIndex).c_str(), 0644);
  for (fs::path up = prog().parent_path(); up != test::home_dir().parent_path(); up = up.parent_path())
    fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
  const std::string before = test::read_file(prog() / kUserTable);
  // What went otherwise in the other user's program: 0 when all went as it should.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
    if (!KONTPWDBF(nullptr)) ::_exit(11);
    {
      StartLogon logon;
      if (logon.user_names() != std::vector<std::string>{"KOVR"}) ::_exit(12);
      if (logon.PBTAMAM(nullptr, "KOVR", "MV57") != V::Accepted) ::_exit(13);
    }
    std::string user = "KOVR";
    PasswordChange add(true, user);
    Notice refusal;
    if (add.PBTAMAM(&refusal, "MV57", "bir", "bir", "ali") != F::WriteFailed) ::_exit(14);
    const std::string words = "Koruma dosyasına kayıt ekleme başarısız...\r\n\r\n" + prog().string() +
                              ": program klasörüne bu kullanıcı yazamıyor (erişim izni yok). Kullanıcı eklemek ya da "
                              "parola değiştirmek için programı, bu klasöre yazabilen bir kullanıcıyla çalıştırınız.";
    if (refusal.text != words) {
      std::fprintf(stderr, "told: %s\n", refusal.text.c_str());
      ::_exit(15);
    }
    ::_exit(0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  fs::permissions(test::home_dir(), fs::perms::others_exec, fs::perm_options::remove);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 the start's check, 12 the names, 13 the log-on, 14 the add, "
                                       "15 its words";
  EXPECT_EQ(test::read_file(prog() / kUserTable), before);
}

} // namespace
} // namespace zeva::shell_test
