// INI file object with the profile-file rules.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ini_file.h"
#include "platform/folders.h"
#include "support/test_env.h"

using namespace zeva;

namespace {

void write_ini_text(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

const char* kSample =
    "; settings of the updater\r\n"
    "[FTP]\r\n"
    "Server = ftp.example.com \r\n"
    "  Port=21\r\n"
    "User=\"  anon  \"\r\n"
    "Neg= -5 \r\n"
    "Big=99999999999999999999999\r\n"
    "Mixed=12abc\r\n"
    "Passive= yes \r\n"
    "Flag=Y\r\n"
    "One=1\r\n"
    "NoValue\r\n"
    "server=second\r\n"
    "\r\n"
    "[Other]\r\n"
    "Port=99\r\n"
    "[ftp]\r\n"
    "Port=7\r\n";

}  // namespace

TEST(IniFile, ReadsWithProfileRules) {
  const auto dir = test::fresh_dir("ini");
  write_ini_text(dir / "A.INI", kSample);
  INIFILE ini((dir / "A.INI").string());
  struct Case {
    const char* section;
    const char* entry;
    const char* text;
  } cases[] = {
      {"FTP", "Server", "ftp.example.com"},  // blanks around the value go
      {"ftp", "SERVER", "ftp.example.com"},  // names match in any case; the first entry wins
      {"FTP", "Port", "21"},                 // the first section of a name wins
      {"FTP", "User", "anon"},               // quotes removed, then trimmed
      {"FTP", "NoValue", ""},
      {"FTP", "Missing", ""},
      {"Nowhere", "Port", ""},
      {"Other", "Port", "99"},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.GETSTRING(c.section, c.entry), c.text) << c.section << "/" << c.entry;
  EXPECT_EQ(ini.GETSTRINGUPPER("FTP", "server"), "FTP.EXAMPLE.COM");

  struct IntCase {
    const char* entry;
    long long value;
  } ints[] = {{"Port", 21}, {"Neg", -5}, {"Mixed", 12}, {"Server", 0}, {"Missing", 0}, {"Big", LLONG_MAX}};
  for (const auto& c : ints) EXPECT_EQ(ini.GETINT("FTP", c.entry), c.value) << c.entry;

  struct LogicCase {
    const char* entry;
    bool value;
  } logics[] = {{"Passive", true}, {"Flag", false}, {"One", false}, {"NoValue", false}, {"Missing", false}};
  for (const auto& c : logics) EXPECT_EQ(ini.GETLOGIC("FTP", c.entry), c.value) << c.entry;

  const auto entries = ini.GETSECTION("ftp");
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"Server", "ftp.example.com"}));
  EXPECT_EQ(entries[9], (std::pair<std::string, std::string>{"NoValue", ""}));
  // A repeated name reads the first entry's value.
  EXPECT_EQ(entries[10], (std::pair<std::string, std::string>{"server", "ftp.example.com"}));
  EXPECT_TRUE(ini.GETSECTION("Nowhere").empty());

  INIFILE missing((dir / "none.ini").string());
  EXPECT_EQ(missing.GETSTRING("FTP", "Port"), "");
  EXPECT_EQ(missing.GETINT("FTP", "Port"), 0);
  EXPECT_TRUE(missing.GETSECTION("FTP").empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST(IniFile, WritesKeepOtherLinesAndLineEnds) {
  const auto dir = test::fresh_dir("ini");
  const auto path = dir / "B.INI";
  write_ini_text(path, "; keep me\r\n[FTP]\r\nServer=a\r\n; note\r\n\r\n[Other]\r\nX=1\r\n");
  INIFILE ini(path.string());
  EXPECT_TRUE(ini.SETSTRING("ftp", std::string("SERVER"), std::string("b")));  // replaced in place
  EXPECT_TRUE(ini.SETSTRING("FTP", std::string("Port"), std::string("21")));     // added to the section
  EXPECT_TRUE(ini.SETINT("New", "Count", -5));                                  // new section at the end
  EXPECT_TRUE(ini.SETLOGIC("New", "On", true));
  EXPECT_EQ(zeva::test::read_file(path),
            "; keep me\r\n[FTP]\r\nServer=b\r\n; note\r\nPort=21\r\n\r\n[Other]\r\nX=1\r\n"
            "\r\n[New]\r\nCount=-5\r\nOn=TRUE\r\n");
  EXPECT_EQ(ini.GETINT("new", "count"), -5);
  EXPECT_TRUE(ini.GETLOGIC("New", "On"));

  EXPECT_TRUE(ini.DELETEENTRY("FTP", "port"));
  EXPECT_TRUE(ini.DELETEENTRY("FTP", "absent"));
  EXPECT_TRUE(ini.DELETESECTION("other"));
  EXPECT_TRUE(ini.GETSECTION("Other").empty());
  EXPECT_EQ(zeva::test::read_file(path), "; keep me\r\n[FTP]\r\nServer=b\r\n; note\r\n\r\n[New]\r\nCount=-5\r\nOn=TRUE\r\n");
}

TEST(IniFile, WritingCreatesTheFileAndRefusesLineBreakingTexts) {
  const auto dir = test::fresh_dir("ini");
  const auto path = dir / "sub" / "C.ini";
  INIFILE ini(path.string());
  EXPECT_TRUE(ini.SETSTRING("FTP", std::string("Server"), std::string("host")));
  EXPECT_EQ(zeva::test::read_file(path), "[FTP]\nServer=host\n");

  // A value cannot add an entry or a section of its own.
  EXPECT_FALSE(ini.SETSTRING("FTP", std::string("User"), std::string("x\n[Evil]\nA=1")));
  EXPECT_FALSE(ini.SETSTRING("FTP]\n[X", std::string("User"), std::string("x")));
  EXPECT_FALSE(ini.SETSTRING("FTP", std::string("A=B"), std::string("x")));
  EXPECT_EQ(zeva::test::read_file(path), "[FTP]\nServer=host\n");

  // Writes replace the file as a whole and leave no temporary files behind.
  std::size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(path.parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);

  // An unwritable folder reports failure and keeps the old content.
  ::chmod(path.parent_path().c_str(), 0500);
  if (::access(path.parent_path().c_str(), W_OK) != 0) {
    EXPECT_FALSE(ini.SETSTRING("FTP", std::string("Server"), std::string("other")));
    EXPECT_EQ(ini.GETSTRING("FTP", "Server"), "host");
  }
  ::chmod(path.parent_path().c_str(), 0700);
}

TEST(IniFile, FileWithByteOrderMark) {
  const auto path = test::fresh_dir("ini") / "BOM.INI";
  write_ini_text(path, "\xEF\xBB\xBF[FTP]\r\nServer=a\r\n");
  INIFILE ini(path.string());
  EXPECT_EQ(ini.GETSTRING("FTP", "Server"), "a");
  EXPECT_TRUE(ini.SETSTRING("FTP", std::string("Port"), std::string("21")));
  EXPECT_EQ(zeva::test::read_file(path), "\xEF\xBB\xBF[FTP]\r\nServer=a\r\nPort=21\r\n");
}

TEST(IniFile, CreateEmptiesAndRefusesWin) {
  const auto dir = test::fresh_dir("ini");
  const auto path = dir / "D.INI";
  write_ini_text(path, "[A]\nB=C\n");
  INIFILE ini(path.string());
  EXPECT_TRUE(ini.CREATE());
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_TRUE(ini.GETSECTION("A").empty());

  INIFILE win("  win ");
  EXPECT_FALSE(win.CREATE());
  EXPECT_FALSE(std::filesystem::exists(win.Path()));
}

TEST(IniFile, BareNameLivesInTheSettingsFolder) {
  INIFILE ini("ZVAFTP.INI");
  EXPECT_EQ(ini.Path(), config_dir() / "Korvane_Int" / "ZVAFTP.INI");
  EXPECT_TRUE(ini.SETSTRING("FTP", std::string("Server"), std::string("h")));
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "Korvane_Int" / "ZVAFTP.INI"));
}

// A subclass that replaces GETSTRING changes the readings built on it.
TEST(IniFile, DerivedReadingsGoThroughGetString) {
  struct Fixed : INIFILE {
    using INIFILE::INIFILE;
    std::string GETSTRING(const std::string&, const std::string&) override { return "on"; }
  };
  Fixed f((test::fresh_dir("ini") / "E.INI").string());
  EXPECT_TRUE(f.GETLOGIC("S", "E"));
  EXPECT_EQ(f.GETSTRINGUPPER("S", "E"), "ON");
}
