#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/settings.h"
#include "support/test_env.h"
#include "updater/ftp_setup.h"

namespace zeva::updater {
namespace {

namespace fs = std::filesystem;

FtpFields built_in_fields() {
  return {"zevaguncel", kDefaultPassword, kRemoteFolder, "ftp.korvane.example", "", false};
}

void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(FtpSettingsFile, SaveWritesSixKeysOwnerOnlyWithTheCipheredPasswordAndReadBringsProxyAndHttpBack) {
  const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
  FtpFields saved = built_in_fields();
  saved.proxy = "vekil.example:3128";
  saved.http = true;
  ASSERT_TRUE(save_setup(file, saved, kDefaultCipherKey));

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = test::read_file(file);
  const std::string ciphered = cipher_password(kDefaultPassword, kDefaultCipherKey);
  EXPECT_NE(ciphered, kDefaultPassword);
  EXPECT_EQ(text, "[FTP]\r\nUSER=zevaguncel\r\nPASSWORD=" + ciphered +
                      "\r\nDIRECTORY=public_html\r\nSERVER=ftp.korvane.example\r\nPROXY=vekil.example:3128\r\n"
                      "USEHTTP=1\r\n");
  EXPECT_EQ(text.find(kDefaultPassword), std::string::npos);

  FtpFields opened = built_in_fields();
  read_setup(file, &opened, kDefaultCipherKey);
  EXPECT_EQ(opened.proxy, "vekil.example:3128");
  EXPECT_TRUE(opened.http);
  EXPECT_EQ(test::read_file(file), text);  // agreeing files are not rewritten
}

TEST(FtpSettingsFile, AFileDifferingInAFixedValueIsRewrittenAndLosesItsProxy) {
  struct Case {
    const char* what;
    FtpFields stored;
  };
  FtpFields base = built_in_fields();
  base.proxy = "vekil:8080";
  base.http = true;
  std::vector<Case> cases;
  for (int i = 0; i < 4; ++i) {
    FtpFields f = base;
    if (i == 0) f.user += "x";
    if (i == 1) f.password = "KoTeLiM#5270 ";
    if (i == 2) f.folder = "public_htm";
    if (i == 3) f.server = "baska.example";
    cases.push_back({std::array{"user", "password", "folder", "server"}[i], f});
  }
  for (const Case& c : cases) {
    const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
    ASSERT_TRUE(save_setup(file, c.stored, kDefaultCipherKey));
    FtpFields opened = built_in_fields();
    read_setup(file, &opened, kDefaultCipherKey);
    EXPECT_EQ(opened.proxy, "") << c.what;
    EXPECT_FALSE(opened.http) << c.what;
    EXPECT_EQ(opened.server, "ftp.korvane.example") << c.what;
    const FtpSetup now = GETFTPSETUP(file);
    EXPECT_EQ(now, (FtpSetup{"zevaguncel", cipher_password(kDefaultPassword, kDefaultCipherKey), "public_html",
                             "ftp.korvane.example", "", "0"}))
        << c.what;
  }
}

TEST(FtpSettingsFile, ReadsAsAProfileFile) {
  const std::string pw = cipher_password(kDefaultPassword, kDefaultCipherKey);
  struct Case {
    const char* text;
    const char* proxy;
    bool http;
  };
  const std::vector<Case> cases = {
      // LF line ends: each value ends at its own line.
      {"[FTP]\nUSER=zevaguncel\nPASSWORD=@\nDIRECTORY=public_html\nSERVER=ftp.korvane.example\nPROXY=p:1\nUSEHTTP=2\n",
       "p:1", true},
      // Names in any case, blanks around values, another section first.
      {"[Eski]\r\nPROXY=yok\r\n[ftp]\r\n user = zevaguncel \r\npassword=@\r\nDirectory=public_html\r\n"
       "SERVER=ftp.korvane.example\r\nproxy = p:2 \r\nUSEHTTP=abc\r\n",
       "p:2", false},
      // A "[" inside a value ends nothing; the first of two equal keys wins.
      {"[FTP]\r\nUSER=zevaguncel\r\nPASSWORD=@\r\nDIRECTORY=public_html\r\nSERVER=ftp.korvane.example\r\n"
       "PROXY=[::1]:8080\r\nPROXY=ikinci\r\nUSEHTTP=0.5\r\n",
       "[::1]:8080", true},
  };
  for (const Case& c : cases) {
    const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
    std::string text = c.text;
    text.replace(text.find('@'), 1, pw);
    write_text(file, text);
    FtpFields opened = built_in_fields();
    read_setup(file, &opened, kDefaultCipherKey);
    EXPECT_EQ(opened.proxy, c.proxy) << c.text;
    EXPECT_EQ(opened.http, c.http) << c.text;
    EXPECT_EQ(test::read_file(file), text) << "not rewritten: " << c.text;
  }
  for (const char* flag : {"0", "", "-1", "x1"}) {
    const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
    FtpFields f = built_in_fields();
    ASSERT_TRUE(save_setup(file, f, kDefaultCipherKey));
    ASSERT_TRUE(SETINISTRING("FTP", "USEHTTP", file, flag));
    read_setup(file, &f, kDefaultCipherKey);
    EXPECT_FALSE(f.http) << flag;
  }
}

TEST(FtpSettingsFile, ACipheredPasswordInQuotesSurvivesTheRoundTrip) {
  // A password whose ciphered form begins and ends with a double quote.
  const std::string password = cipher_password("\"KoTeLiM\"", kDefaultCipherKey);
  const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
  FtpFields f = built_in_fields();
  f.password = password;
  f.proxy = "kalır";
  ASSERT_TRUE(save_setup(file, f, kDefaultCipherKey));
  EXPECT_EQ(GETFTPSETUP(file)[1], "\"KoTeLiM\"");
  FtpFields opened = built_in_fields();
  opened.password = password;
  read_setup(file, &opened, kDefaultCipherKey);
  EXPECT_EQ(opened.proxy, "kalır");  // not rewritten
}

TEST(FtpSettingsFile, AnExistingFileIsMadeOwnerOnlyAndAShortListWritesNothing) {
  const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
  write_text(file, "[FTP]\r\n");
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(save_setup(file, built_in_fields(), kDefaultCipherKey));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const fs::path none = test::fresh_dir("prog") / kSettingsFileName;
  EXPECT_FALSE(SETFTPSETUP(none, {"yalnız"}));
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(GETFTPSETUP(none), FtpSetup(6));  // a missing file reads as six empty values
}

TEST(FtpBuiltIns, DefaultsAreSettingsAndTheProgramIsBesideTheProgramFolder) {
  BuiltIns b = built_in_values("/opt/zeva/share/zeva/");
  EXPECT_EQ(b.password, kDefaultPassword);
  EXPECT_EQ(b.cipher_key, "qhv");
  EXPECT_EQ(b.server, kDefaultServer);
  EXPECT_EQ(b.program_file, fs::path("/opt/zeva/bin/ZEVA_Tuvo12"));
  EXPECT_EQ(b.local_folder, test::home_dir() / "ZVA-Setup");
  ASSERT_TRUE(write_setting(kPasswordSetting, "başka"));
  ASSERT_TRUE(write_setting(kServerSetting, "ftp.example.com"));
  b = built_in_values("/opt/zeva/share/zeva");
  EXPECT_EQ(b.password, "başka");
  EXPECT_EQ(b.server, "ftp.example.com");
  EXPECT_EQ(b.program_file, fs::path("/opt/zeva/bin/ZEVA_Tuvo12"));
}

TEST(FtpAdjustName, LongTextsKeepTheirEnd) {
  const std::string fifty = "/home/" + std::string(34, 'k') + "/ZVA-Setup";
  ASSERT_EQ(fifty.size(), 50u);
  EXPECT_EQ(ADJUSTNAME_(fifty, 40), "..." + fifty.substr(9));
  EXPECT_EQ(ADJUSTNAME_(fifty.substr(10), 40), fifty.substr(10));
  // Characters, not bytes: "ş" and "ü" stay whole.
  EXPECT_EQ(ADJUSTNAME_("/home/şükrü/ZVA-Setup", 12), "...krü/ZVA-Setup");
  EXPECT_EQ(ADJUSTNAME_("/home/şükrü", 11), "/home/şükrü");
}

} // namespace
} // namespace zeva::updater
