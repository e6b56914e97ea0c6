#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "common/folder_change.h"
#include "platform/settings.h"
#include "support/io_fault.h"
#include "support/not_a_file.h"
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

// Server, user and password are the user's to keep; the remote folder is not,
// and a file that names another one (or no server or user) is rewritten from
// the built-in values and loses its proxy and HTTP choice too.
TEST(FtpSettingsFile, TheUsersServerAndAccountAreTakenAndOnlyAnUnusableFileIsRewritten) {
  struct Case {
    const char* what;
    std::function<void(FtpFields&)> change;
    bool taken;
  };
  const std::vector<Case> cases{
      {"another user", [](FtpFields& f) { f.user = "baska"; }, true},
      {"another password", [](FtpFields& f) { f.password = "Yeni#Parola 1"; }, true},
      {"another server", [](FtpFields& f) { f.server = "ftp.example.com:2121"; }, true},
      {"another remote folder", [](FtpFields& f) { f.folder = "public_htm"; }, false},
      {"no server", [](FtpFields& f) { f.server = " "; }, false},
      {"no user", [](FtpFields& f) { f.user = ""; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
    FtpFields stored = built_in_fields();
    stored.proxy = "vekil:8080";
    stored.http = true;
    c.change(stored);
    ASSERT_TRUE(save_setup(file, stored, kDefaultCipherKey));
    const std::string text = test::read_file(file);
    FtpFields opened = built_in_fields();
    read_setup(file, &opened, kDefaultCipherKey);
    if (c.taken) {
      EXPECT_EQ(opened.user, stored.user);
      EXPECT_EQ(opened.password, stored.password);
      EXPECT_EQ(opened.server, stored.server);
      EXPECT_EQ(opened.proxy, "vekil:8080");
      EXPECT_TRUE(opened.http);
      EXPECT_EQ(test::read_file(file), text);
    } else {
      EXPECT_EQ(opened.user, "zevaguncel");
      EXPECT_EQ(opened.server, "ftp.korvane.example");
      EXPECT_EQ(opened.proxy, "");
      EXPECT_FALSE(opened.http);
      EXPECT_EQ(GETFTPSETUP(file), (FtpSetup{"zevaguncel", cipher_password(kDefaultPassword, kDefaultCipherKey),
                                             "public_html", "ftp.korvane.example", "", "0"}));
    }
  }
}

// A file that had to be rewritten and could not be brings nothing in: not its
// server or account, and not its proxy or HTTP choice either.
TEST(FtpSettingsFile, NothingIsTakenFromAFileThatCouldNotBeRewritten) {
  const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
  FtpFields stored{"baska", "baska-parola", "baska_klasor", "ftp.baska.example", "vekil:8080", true};
  ASSERT_TRUE(save_setup(file, stored, kDefaultCipherKey));
  const std::string text = test::read_file(file);
  FtpFields opened = built_in_fields();
  {
    test::ScopedIoFault fault(test::fail_renames);
    read_setup(file, &opened, kDefaultCipherKey);
    std::string error;
    EXPECT_FALSE(save_setup(file, stored, kDefaultCipherKey, &error));
    EXPECT_EQ(error, file.string() + ": disk okuma/yazma hatası");
  }
  EXPECT_EQ(opened.server, "ftp.korvane.example");
  EXPECT_EQ(opened.user, "zevaguncel");
  EXPECT_EQ(opened.password, kDefaultPassword);
  EXPECT_EQ(opened.proxy, "");
  EXPECT_FALSE(opened.http);
  EXPECT_EQ(test::read_file(file), text);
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
    {
      // Written as the program writes the file: in a change of its folder.
      FolderChange change;
      std::string why;
      ASSERT_TRUE(change.begin(file.parent_path(), &why)) << why;
      ASSERT_TRUE(SETINISTRING("FTP", "USEHTTP", file, flag));
    }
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

// A FIFO, a device (/dev/zero too) or a socket in the settings file's place is
// named for what it is, by the read and by the save, without waiting on it or
// changing it; the fields keep the built-in values.
TEST(FtpSettingsFile, SomethingThatIsNoFileIsNamedNeverWaitedOnAndLeftAsItIs) {
  for (const auto& thing : test::things_that_are_no_file()) {
    SCOPED_TRACE(thing.what);
    const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
    ASSERT_TRUE(thing.make(file));
    const std::string look = test::look_of(file);
    FtpFields fields = built_in_fields();
    FtpFields saved = built_in_fields();
    saved.proxy = "vekil:3128";
    std::string read_error, save_error;
    bool read = true, written = true;
    EXPECT_TRUE(test::returns_without_waiting(file, [&] {
      read = read_setup(file, &fields, kDefaultCipherKey, &read_error);
      written = save_setup(file, saved, kDefaultCipherKey, &save_error);
    }));
    EXPECT_FALSE(read);
    EXPECT_EQ(read_error, file.string() + ": " + thing.reason);
    EXPECT_EQ(fields.server, built_in_fields().server);
    EXPECT_FALSE(written);
    EXPECT_EQ(save_error, file.string() + ": " + thing.reason);
    EXPECT_EQ(test::look_of(file), look);
  }
}

// A value is kept whole or refused, never cut: 32,767 characters (counted as
// characters, not bytes) are written, one more is refused with nothing written.
TEST(FtpSettingsFile, AValueLongerThanTheLimitIsRefusedWhole) {
  const fs::path file = test::fresh_dir("prog") / kSettingsFileName;
  FtpFields f = built_in_fields();
  f.proxy.assign(kMaxSetupValueChars - 1, 'p');
  f.proxy += "ş";
  std::string error;
  ASSERT_TRUE(save_setup(file, f, kDefaultCipherKey, &error)) << error;
  EXPECT_EQ(GETFTPSETUP(file)[4], f.proxy);
  const std::string before = test::read_file(file);
  for (std::string FtpFields::*field : {&FtpFields::server, &FtpFields::proxy, &FtpFields::user, &FtpFields::password}) {
    FtpFields g = built_in_fields();
    g.*field = std::string(kMaxSetupValueChars + 1, 'x');
    EXPECT_FALSE(save_setup(file, g, kDefaultCipherKey, &error));
    EXPECT_NE(error.find(" alanı 32767 karakterden uzun; ayarlar yazılmadı"), std::string::npos) << error;
    EXPECT_EQ(test::read_file(file), before);
  }
}

TEST(FtpBuiltIns, DefaultsAreSettingsAndTheProgramIsBesideTheProgramFolder) {
  BuiltIns b = built_in_values("/opt/zeva/share/zeva/");
  EXPECT_EQ(b.password, kDefaultPassword);
  EXPECT_EQ(b.cipher_key, "qhv");
  EXPECT_EQ(b.server, kDefaultServer);
  EXPECT_EQ(b.setup_file, "ZVA_Tuvo12-setup.exe");
  EXPECT_EQ(b.program_file, fs::path("/opt/zeva/bin/ZEVA_Tuvo12"));
  EXPECT_EQ(b.local_folder, test::home_dir() / "ZVA-Setup");
  EXPECT_EQ(b.limits.max_file_size, 1u << 30);
  EXPECT_EQ(b.limits.time_limit, 3600);
  EXPECT_EQ(b.limits.min_rate, 1024);
  EXPECT_FALSE(plain_allowed(b, kDefaultServer));
  ASSERT_TRUE(write_setting(kPasswordSetting, "başka"));
  ASSERT_TRUE(write_setting(kServerSetting, "ftp.example.com"));
  ASSERT_TRUE(write_setting(kSetupFileSetting, "ZEVA-kur.deb"));
  ASSERT_TRUE(write_setting(kMaxSizeSetting, "200000000"));
  ASSERT_TRUE(write_setting(kTimeLimitSetting, "600"));
  ASSERT_TRUE(write_setting(kMinRateSetting, "10"));
  b = built_in_values("/opt/zeva/share/zeva");
  EXPECT_EQ(b.password, "başka");
  EXPECT_EQ(b.server, "ftp.example.com");
  EXPECT_EQ(b.setup_file, "ZEVA-kur.deb");
  EXPECT_EQ(b.program_file, fs::path("/opt/zeva/bin/ZEVA_Tuvo12"));
  EXPECT_EQ(b.limits.max_file_size, 200000000u);
  EXPECT_EQ(b.limits.time_limit, 600);
  EXPECT_EQ(b.limits.min_rate, 10);
  // Values that cannot stand leave the defaults.
  for (const char* bad : {"", "0", "-5", "1e9", "çok", "99999999999999999999999"}) {
    ASSERT_TRUE(write_setting(kTimeLimitSetting, bad));
    EXPECT_EQ(built_in_values("/opt/zeva/share/zeva").limits.time_limit, 3600) << bad;
  }
  for (const char* bad : {"", "../kur.exe", "alt/kur.exe", ".."}) {
    ASSERT_TRUE(write_setting(kSetupFileSetting, bad));
    EXPECT_EQ(built_in_values("/opt/zeva/share/zeva").setup_file, "ZVA_Tuvo12-setup.exe") << bad;
  }
}

TEST(FtpBuiltIns, PlainTransfersOnlyForTheServersTheSettingNames) {
  ASSERT_TRUE(write_setting(kPlainServersSetting, "127.0.0.1:2121, http://Yerel.Example/;ftp.ic.example"));
  const BuiltIns b = built_in_values("/opt/zeva/share/zeva");
  for (const char* yes : {"127.0.0.1:2121", " ftp://127.0.0.1:2121 ", "yerel.example", "https://YEREL.example",
                          "ftp.ic.example"})
    EXPECT_TRUE(plain_allowed(b, yes)) << yes;
  for (const char* no : {"127.0.0.1", "127.0.0.1:21", "ftp.korvane.example", "example", "", " "})
    EXPECT_FALSE(plain_allowed(b, no)) << no;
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
