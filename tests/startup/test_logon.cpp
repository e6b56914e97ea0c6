#include <gtest/gtest.h>

#include "shared_tables/user_table.h"
#include "startup/logon.h"
#include "shell_fixture.h"

namespace zeva::shell_test {
namespace {

using namespace zeva::startup;
using V = StartLogon::Verdict;

class LogonTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    install();
  }
  // Adds a user with a password straight into the table.
  void add_user(const char* name, const char* password) {
    Notice failure;
    ASSERT_TRUE(change_user_table(
        [&](KSERVER& users, Notice*) {
          return users.APPEND() && users.KULL_ID(name) && users.set_password(password) && users.commit();
        },
        "", &failure))
        << failure.text;
  }
};

TEST_F(LogonTest, ThreeWrongPasswordsThenARightOneIsAccepted) {
  StartLogon logon;
  ASSERT_EQ(logon.user_names(), std::vector<std::string>{"KOVR"});
  for (int i = 0; i < 3; ++i) {
    Notice refusal;
    EXPECT_EQ(logon.PBTAMAM(&refusal, "KOVR", "yanlis"), V::Rejected);
    EXPECT_EQ(refusal.text, "Geçersiz parola!");
    EXPECT_EQ(refusal.title, "Hata...");
  }
  EXPECT_EQ(logon.NTRIES, 3u);
  Notice refusal;
  EXPECT_EQ(logon.PBTAMAM(&refusal, "KOVR", " mv57 "), V::Accepted);
  EXPECT_TRUE(refusal.empty());
  EXPECT_TRUE(logon.LOGONOK);
  EXPECT_EQ(logon.LOGONID, "KOVR" + std::string(16, ' '));
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(LogonTest, FourthWrongPasswordAbandonsWithoutAMessage) {
  StartLogon logon;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(logon.PBTAMAM(nullptr, "KOVR", "x"), V::Rejected);
  Notice refusal;
  EXPECT_EQ(logon.PBTAMAM(&refusal, "KOVR", "x"), V::Abandoned);
  EXPECT_FALSE(logon.LOGONOK);
  EXPECT_TRUE(refusal.empty());
}

TEST_F(LogonTest, EmptyPasswordCountsNothingAndUnknownUserIsRejected) {
  StartLogon logon;
  Notice refusal;
  EXPECT_EQ(logon.PBTAMAM(&refusal, "KOVR", "   "), V::Empty);
  EXPECT_EQ(logon.NTRIES, 0u);
  EXPECT_TRUE(refusal.empty());
  EXPECT_EQ(logon.PBTAMAM(nullptr, "KIMSE", "MV57"), V::Rejected);
  EXPECT_EQ(logon.NTRIES, 1u);
}

TEST_F(LogonTest, PasswordIsCheckedAgainstTheChosenUser) {
  add_user("ayşe", "gizli");
  StartLogon logon;
  EXPECT_EQ(logon.user_names(), (std::vector<std::string>{"AYŞE", "KOVR"}));
  ASSERT_TRUE(logon.select_user("KOVR"));
  EXPECT_TRUE(logon.password_matches("mv57"));
  EXPECT_FALSE(logon.password_matches("gizli"));
  // The padlock stood on KOVR, but OK checks the name chosen.
  EXPECT_EQ(logon.PBTAMAM(nullptr, "AYŞE", "MV57"), V::Rejected);
  EXPECT_EQ(logon.PBTAMAM(nullptr, "AYŞE", "Gizli"), V::Accepted);
  EXPECT_EQ(logon.LOGONID.substr(0, 5), "AYŞE");
}

TEST_F(LogonTest, NoUserTableRejectsEveryPassword) {
  StartLogon logon(false);
  EXPECT_TRUE(logon.user_names().empty());
  EXPECT_EQ(logon.PBTAMAM(nullptr, "KOVR", "MV57"), V::Rejected);
  EXPECT_FALSE(logon.LOGONOK);
}

TEST_F(LogonTest, LogonDialogAttemptsBelongToTheRun) {
  {
    LogonAttempts a(state().logon_attempt);
    Notice refusal;
    EXPECT_EQ(a.PBTAMAM(&refusal, "kovr", "yanlis"), LogonAttempts::Verdict::Retry);
    EXPECT_EQ(refusal.text, "Geçersiz giriş teşebbüsü!");
    EXPECT_EQ(a.LOGONID.substr(0, 4), "KOVR");
    refusal = {};
    EXPECT_EQ(a.PBTAMAM(&refusal, "", "x"), LogonAttempts::Verdict::Retry);
    EXPECT_TRUE(refusal.empty()) << "none for an empty name";
  }
  // Reopened: the third failure of the run ends it, never as a logon.
  LogonAttempts b(state().logon_attempt);
  EXPECT_EQ(b.attempt(), 3u);
  EXPECT_EQ(b.PBTAMAM(nullptr, "KOVR", "yanlis"), LogonAttempts::Verdict::Failed);
  EXPECT_FALSE(b.LOGONOK);
  EXPECT_EQ(b.LOGONID.substr(0, 4), "KOVR");
  LogonAttempts c(state().logon_attempt);
  EXPECT_EQ(c.PBTAMAM(nullptr, "KOVR", "yanlis"), LogonAttempts::Verdict::Failed);
  LogonAttempts d(state().logon_attempt);
  EXPECT_TRUE(d.password_matches("kovr", "mv57"));
  EXPECT_EQ(d.PBTAMAM(nullptr, "kovr", "mv57"), LogonAttempts::Verdict::Accepted);
  EXPECT_TRUE(d.LOGONOK);
}

using F = PasswordChange::Fault;

TEST_F(LogonTest, UserChangesNeedTheLoggedOnUsersPassword) {
  PasswordChange nobody(true, state().CURRENTUSER);
  EXPECT_FALSE(nobody.has_current_user());
  EXPECT_EQ(nobody.PBTAMAM(nullptr, "MV57", "kod", "kod", "ALI"), F::NoCurrentUser);
  nobody.close();

  state().CURRENTUSER = "KOVR";
  PasswordChange add(true, state().CURRENTUSER);
  EXPECT_TRUE(add.has_current_user());
  EXPECT_TRUE(add.current_password_matches("mv57"));
  EXPECT_EQ(add.PBTAMAM(nullptr, "yanlis", "kod", "kod", "ALI"), F::CurrentPassword);
  EXPECT_EQ(add.PBTAMAM(nullptr, "MV57", "  ", "  ", "ALI"), F::NewPassword);
  EXPECT_EQ(add.PBTAMAM(nullptr, "MV57", "kod", "koo", "ALI"), F::NewPassword);
  EXPECT_EQ(add.PBTAMAM(nullptr, "MV57", "kod", "KOD", ""), F::UserName);
  Notice refusal;
  EXPECT_EQ(add.PBTAMAM(&refusal, "MV57", "kod", "KOD", "kovr"), F::DuplicateUser);
  EXPECT_EQ(refusal.text, "Aynı isimde bir kullanıcı var!");
  EXPECT_EQ(refusal.icon, MsgIcon::Information);
  // Corrected name, OK again.
  EXPECT_EQ(add.PBTAMAM(nullptr, "MV57", "kod", "KOD", "ali"), F::None);
  add.close();

  StartLogon logon;
  EXPECT_EQ(logon.user_names(), (std::vector<std::string>{"ALİ", "KOVR"}));
  EXPECT_EQ(logon.PBTAMAM(nullptr, "ali", "kOd"), StartLogon::Verdict::Accepted);
}

TEST_F(LogonTest, ChangeModeRenamesAndKeepsANameLeftEmpty) {
  state().CURRENTUSER = "KOVR";
  {
    PasswordChange change(false, state().CURRENTUSER);
    EXPECT_EQ(change.PBTAMAM(nullptr, "MV57", "ikinci", "ikinci", ""), F::None);
  }
  EXPECT_EQ(state().CURRENTUSER, "KOVR");
  {
    PasswordChange change(false, state().CURRENTUSER);
    EXPECT_EQ(change.PBTAMAM(nullptr, "ikinci", "ucuncu", "ucuncu", "veli"), F::None);
  }
  EXPECT_EQ(state().CURRENTUSER, "VELİ");
  StartLogon logon;
  EXPECT_EQ(logon.user_names(), std::vector<std::string>{"VELİ"});
  EXPECT_EQ(logon.PBTAMAM(nullptr, "veli", "ucuncu"), StartLogon::Verdict::Accepted);
}

TEST_F(LogonTest, ChangeModeRefusesAnotherUsersName) {
  add_user("ali", "a");
  state().CURRENTUSER = "KOVR";
  PasswordChange change(false, state().CURRENTUSER);
  EXPECT_EQ(change.PBTAMAM(nullptr, "MV57", "b", "b", "ali"), F::DuplicateUser);
  EXPECT_EQ(change.PBTAMAM(nullptr, "MV57", "b", "b", "kovr"), F::None);
}

} // namespace
} // namespace zeva::shell_test
