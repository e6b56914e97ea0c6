// The user table: creation with the default user, the start-up check and its
// repairs, the user server, and password hashing.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sys/stat.h>

#include "common/folder_change.h"
#include "shared_tables/user_table.h"
#include "platform/settings.h"
#include "tables_fixture.h"
#include "support/test_env.h"
#include "support/write_guard.h"

namespace zeva {
namespace {

using tables_test::make_table;
using tables_test::run_python;
using tables_test::TablesTest;

class UserTable : public TablesTest {
protected:
  std::filesystem::path table() { return folder_set().PROGFOLDER / "KULLANICIID.DBF"; }
  std::filesystem::path index() { return folder_set().PROGFOLDER / "KULLIDX.CDX"; }
  std::vector<std::string> users() {
    std::vector<std::string> u;
    DbfTable t;
    if (!t.open(table(), OpenOptions{true, true})) return u;
    for (t.go_top(); !t.eof(); t.skip()) u.push_back(t.get_text("KULL_ID"));
    return u;
  }
};

TEST_F(UserTable, FirstStartCreatesTableIndexAndTheDefaultUser) {
  ASSERT_TRUE(KONTPWDBF(nullptr));
  EXPECT_TRUE(script->shown().empty());
  std::size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(folder_set().PROGFOLDER)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);  // no temporary file left

  int rc = 0;
  std::string out = run_python("import dbfread\nt=dbfread.DBF('" + table().string() +
                                   "')\nprint(t.encoding,[f.name+f.type+str(f.length) for f in t.fields])\n"
                                   "r=list(t)\nprint(len(r),r[0]['KULL_ID'],len(r[0]['PASSWORD']))",
                               &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "cp1254 ['KULL_IDC20', 'PASSWORDC20']\n1 KOVR 20\n");
  std::string dump;
  ASSERT_EQ(zeva::test::run_capture({"index_dump", "-type", "char", index().string(), "KULLIDX"}, &dump), 0) << dump;
  EXPECT_EQ(dump, "KOVR 1\n");

  KSERVER k;
  ASSERT_FALSE(k.status());
  ASSERT_TRUE(k.find_user("kovr"));
  EXPECT_TRUE(is_password_hash(k.PASSWORD()));
  EXPECT_EQ(k.PASSWORD().find("MV57"), std::string::npos);  // never stored in the clear
  EXPECT_TRUE(k.verify_password("mv57"));
  EXPECT_FALSE(k.verify_password("MV58"));
}

TEST_F(UserTable, DefaultUserComesFromTheSettings) {
  ASSERT_TRUE(write_setting(kDefaultUserSetting, "fikri"));
  ASSERT_TRUE(write_setting(kDefaultPasswordSetting, "gizli"));
  const bool made = KONTPWDBF(nullptr);
  write_setting(kDefaultUserSetting, kDefaultUserName);
  write_setting(kDefaultPasswordSetting, kDefaultUserPassword);
  ASSERT_TRUE(made);
  KSERVER k;
  ASSERT_TRUE(k.find_user("Fikri"));
  EXPECT_EQ(k.KULL_ID(), "FİKRİ" + std::string(15, ' '));
  EXPECT_TRUE(k.verify_password("GİZLİ"));
  EXPECT_FALSE(k.verify_password("MV57"));
}

TEST_F(UserTable, CheckRepairsWhatAHalfFinishedCreationLeft) {
  struct Case {
    const char* what;
    std::vector<std::vector<FieldValue>> rows;
    bool index;
    std::vector<std::string> after;
  };
  const std::string pad16(16, ' ');
  const Case cases[] = {
      {"empty table, no index", {}, false, {"KOVR" + pad16}},
      {"empty table with index", {}, true, {"KOVR" + pad16}},
      {"users, no index", {{std::string("ZEYNEP"), std::string("Z1")}, {std::string("AHMET"), std::string("A1")}},
       false, {"AHMET" + std::string(15, ' '), "ZEYNEP" + std::string(14, ' ')}},
      {"only blank names", {{std::string(""), std::string("X")}}, false, {std::string(20, ' '), "KOVR" + pad16}},
  };
  for (const Case& c : cases) {
    {
      // What the creation left.
      const test::OutsideWrites left;
      std::filesystem::remove(index());
    }
    make_table(table(), user_table_structure(), c.rows);
    if (c.index) {
      const test::OutsideWrites left;
      DbfTable t;
      ASSERT_TRUE(t.open(table()));
      ASSERT_TRUE(t.create_order(index(), "KULL_ID"));
    }
    ASSERT_TRUE(KONTPWDBF(nullptr)) << c.what;
    EXPECT_TRUE(std::filesystem::exists(index())) << c.what;
    KSERVER k;  // index order
    std::vector<std::string> seen;
    for (k.go_top(); !k.eof(); k.skip()) seen.push_back(k.KULL_ID());
    EXPECT_EQ(seen, c.after) << c.what;
    EXPECT_TRUE(k.find_user("KOVR") || c.after[0] != "KOVR" + pad16) << c.what;
  }
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(UserTable, BothFilesWithAUserAreLeftUntouched) {
  ASSERT_TRUE(KONTPWDBF(nullptr));
  const std::string t = zeva::test::read_file(table()), i = zeva::test::read_file(index());
  ASSERT_TRUE(KONTPWDBF(nullptr));
  EXPECT_EQ(zeva::test::read_file(table()), t);
  EXPECT_EQ(zeva::test::read_file(index()), i);
}

TEST_F(UserTable, TableAndIndexAreReadableByTheirOwnerOnly) {
  const mode_t old_mask = ::umask(022);
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  ASSERT_TRUE(KONTPWDBF(nullptr));
  EXPECT_EQ(mode(table()), 0600u);
  EXPECT_EQ(mode(index()), 0600u);
  {
    // Every rewrite keeps it: a new password (index rewritten), a pack.
    Notice failure;
    ASSERT_TRUE(change_user_table(
        [](KSERVER& k, Notice*) { return k.find_user("KOVR") && k.set_password("YENI1") && k.commit(); }, "",
        &failure))
        << failure.text;
  }
  {
    FolderChange change;
    std::string why;
    ASSERT_TRUE(begin_program_folder_change(change, folder_set().PROGFOLDER, &why)) << why;
    DbfTable t;
    ASSERT_TRUE(t.open(table()));
    ASSERT_TRUE(t.set_index(index()));
    ASSERT_TRUE(t.pack());
  }
  EXPECT_EQ(mode(table()), 0600u);
  EXPECT_EQ(mode(index()), 0600u);
  // Files an older version left readable by everyone are made private at start.
  ::chmod(table().c_str(), 0644);
  ::chmod(index().c_str(), 0644);
  ASSERT_TRUE(KONTPWDBF(nullptr));
  EXPECT_EQ(mode(table()), 0600u);
  EXPECT_EQ(mode(index()), 0600u);
  ::umask(old_mask);
}

TEST_F(UserTable, FailuresAreReported) {
  std::ofstream(table()) << "broken";
  Notice failure;
  EXPECT_FALSE(KONTPWDBF(&failure));
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_EQ(failure.icon, MsgIcon::Exclamation);
  // The box names the file and the table layer's reason.
  EXPECT_EQ(failure.text, "Koruma dosyası açma başarısız...\r\n\r\n" + table().string() +
                              ": Dosya eksik (kesik): KULLANICIID.DBF: başlık eksik");
  EXPECT_EQ(zeva::test::read_file(table()), "broken");

  folder_set().PROGFOLDER = root / "no-such-folder";
  EXPECT_FALSE(KONTPWDBF(&failure));
  EXPECT_EQ(failure.text.rfind("Koruma dosyası oluşturma başarısız...\r\n\r\n" +
                                   (root / "no-such-folder" / "KULLANICIID.DBF").string() + ": ",
                               0),
            0u)
      << failure.text;
  EXPECT_TRUE(script->shown().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_set().PROGFOLDER));
}

TEST_F(UserTable, PasswordChecks) {
  const std::string h = hash_password(" mv57 ");
  EXPECT_EQ(h.size(), 20u);
  EXPECT_TRUE(h.starts_with("$1"));
  EXPECT_NE(hash_password("MV57"), hash_password("MV57"));  // salted
  struct Case {
    std::string stored;
    const char* typed;
    PasswordCheck expect;
  };
  const Case cases[] = {
      {h, "MV57", PasswordCheck::Right},
      {h, "mv57", PasswordCheck::Right},
      {h, "MV5", PasswordCheck::Wrong},
      {h, "", PasswordCheck::Wrong},
      {hash_password("şifre"), "ŞİFRE", PasswordCheck::Right},
      {hash_password("şifre"), "SIFRE", PasswordCheck::Wrong},
      {"MV57" + std::string(16, ' '), "mv57", PasswordCheck::RightButPlain},
      {"MV57", "MV58", PasswordCheck::Wrong},
      {std::string(20, ' '), "", PasswordCheck::Wrong},
      {"ABCDEFGHJKLMNOPRSTUV", "abcdefghjklmnoprstuvyz", PasswordCheck::RightButPlain},  // cut to 20
      {"$1short", "$1short", PasswordCheck::RightButPlain},
  };
  for (const Case& c : cases) EXPECT_EQ(check_password(c.stored, c.typed), c.expect) << c.stored << " / " << c.typed;

  // The tests' hashes are the quick ones: a check costs a small part of the
  // programs' own (processor time of this thread, compared within one run, so a
  // loaded machine slows both alike).
  auto cpu_seconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  };
  auto seconds_to_check = [&](const std::string& stored) {
    const double start = cpu_seconds();
    check_password(stored, "MV57");
    return cpu_seconds() - start;
  };
  const double quick = seconds_to_check(h);
  const double standard = seconds_to_check(hash_password("MV57", PasswordScheme::Standard));
  EXPECT_LT(4 * quick, standard) << quick << " s against " << standard << " s";
}

TEST_F(UserTable, HashSchemesAreNamedByTheirPrefix) {
  // The programs' new hashes cost 3 passes over 64 MiB ("$2"); hashes of older
  // versions ("$1", 2 passes over 4 MiB) still log in and are replaced then.
  const std::string standard = hash_password("MV57", PasswordScheme::Standard);
  EXPECT_EQ(standard.size(), 20u);
  EXPECT_TRUE(standard.starts_with("$2"));
  EXPECT_TRUE(is_password_hash(standard));
  EXPECT_EQ(check_password(standard, " mv57"), PasswordCheck::Right);
  EXPECT_EQ(check_password(standard, "MV58"), PasswordCheck::Wrong);
  // The prefix decides the cost: the same salt and hash under the other prefix do not match.
  EXPECT_EQ(check_password("$1" + standard.substr(2), "MV57"), PasswordCheck::Wrong);

  unsetenv(kQuickHashVariable);  // as the programs run
  EXPECT_EQ(new_hash_scheme(), PasswordScheme::Standard);
  make_table(table(), user_table_structure(),
             {{std::string("KOVR"), hash_password("MV57", PasswordScheme::Quick)}});
  {
    KSERVER k;
    ASSERT_TRUE(k.find_user("KOVR"));
    EXPECT_EQ(check_password(k.PASSWORD(), "MV57"), PasswordCheck::RightButWeaker);
    EXPECT_TRUE(k.verify_password("MV57"));
    EXPECT_FALSE(k.verify_password("MV58"));
  }
  KSERVER again;
  ASSERT_TRUE(again.find_user("KOVR"));
  EXPECT_TRUE(again.PASSWORD().starts_with("$2"));
  EXPECT_EQ(check_password(again.PASSWORD(), "mv57"), PasswordCheck::Right);
  setenv(kQuickHashVariable, "quick", 1);
}

TEST_F(UserTable, ServerFindsWholeNamesAndRehashesPlainPasswords) {
  make_table(table(), user_table_structure(),
             {{std::string("KOVR"), std::string("MV57")}, {std::string("KOVRAN"), std::string("X")}});
  {
    // As an earlier version left it: plain passwords.
    const test::OutsideWrites earlier;
    DbfTable t;
    ASSERT_TRUE(t.open(table()));
    ASSERT_TRUE(t.create_order(index(), "KULL_ID"));
  }
  KSERVER k;
  ASSERT_FALSE(k.status());
  EXPECT_FALSE(k.find_user("KOV"));  // a prefix is not a user
  EXPECT_TRUE(k.eof());
  ASSERT_TRUE(k.find_user(" kovran "));
  EXPECT_EQ(k.recno(), 2u);
  ASSERT_TRUE(k.find_user("kovr"));
  EXPECT_EQ(k.recno(), 1u);
  EXPECT_TRUE(k.verify_password("mv57"));  // the old plain password, once
  EXPECT_TRUE(is_password_hash(k.PASSWORD()));
  k.close();

  KSERVER again;
  ASSERT_TRUE(again.find_user("KOVR"));
  EXPECT_TRUE(is_password_hash(again.PASSWORD()));
  EXPECT_TRUE(again.verify_password("MV57"));
  again.close();
  EXPECT_TRUE(change_user_table(
      [](KSERVER& users, Notice*) {
        EXPECT_TRUE(users.find_user("KOVR") && users.KULL_ID("çok uzun bir kullanıcı adı"));
        EXPECT_EQ(users.KULL_ID(), "ÇOK UZUN BİR KULLANI");
        return true;
      },
      "", nullptr));
}

TEST_F(UserTable, MissingTableLeavesTheServerClosedWithoutAMessage) {
  KSERVER k;
  EXPECT_TRUE(k.status());
  EXPECT_FALSE(k.is_open());
  EXPECT_FALSE(k.find_user("KOVR"));
  EXPECT_TRUE(script->shown().empty());
}

}  // namespace
}  // namespace zeva
