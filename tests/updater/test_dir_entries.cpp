#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "support/test_env.h"
#include "updater/dir_entries.h"

namespace zeva::updater {
namespace {

namespace fs = std::filesystem;

// Local noon of a day, as seconds since the epoch.
std::int64_t local_noon(int y, int m, int d) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(DisplayEntries, ParentThenBracketedFoldersThenFiles) {
  const std::int64_t t = local_noon(2024, 3, 15);
  const std::vector<DirEntry> raw{{"b.exe", 10, t, "N"},      {".", std::nullopt, t, "D"},
                                  {"eski", std::nullopt, t, "D"}, {"..", std::nullopt, t - 60, "D"},
                                  {".gizli", std::nullopt, t, "D"}, {"[x]", std::nullopt, t, "D"},
                                  {"a.exe", 20, t, "A"}};
  const auto shown = GETDIR_(raw, 0);
  EXPECT_EQ(names(shown), (std::vector<std::string>{"[..]", "[eski]", "[x]", "b.exe", "a.exe"}));
  EXPECT_EQ(shown[0].time, t - 60);  // the parent keeps its own date
  EXPECT_FALSE(shown[1].size.has_value());

  const auto no_parent = GETDIR_({{"a.exe", 1, t, "N"}}, 42);
  ASSERT_EQ(no_parent.size(), 2u);
  EXPECT_EQ(no_parent[0].name, "[..]");
  EXPECT_EQ(no_parent[0].time, 42);
  EXPECT_EQ(no_parent[0].attributes, "D");
}

TEST(DisplayEntries, OnlyTheSetupFileIsKeptByItsExactNameAndTheSizeLookUpIsExact) {
  const std::vector<DirEntry> raw{{"ZVA_Tuvo12-setup.exe.part", 5, 0, "N"}, {"zva_tuvo12-setup.exe", 6, 0, "N"},
                                  {"ZVA_Tuvo12-setup.exe", 7, 0, "N"},      {"ZVA_Tuvo12-setup.exe", std::nullopt, 0, "D"}};
  const auto shown = entries_named(GETDIR_(raw, 0), "ZVA_Tuvo12-setup.exe");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].size, 7u);
  EXPECT_EQ(GETSIZE_(raw, "ZVA_Tuvo12-setup.exe"), 7u);
  EXPECT_EQ(GETSIZE_(raw, "ZVA_Tuvo12"), std::nullopt);  // a beginning of a name is not the name
  EXPECT_TRUE(entries_named({{"..", 1, 0, "N"}, {"a/b", 1, 0, "N"}}, "..").empty());
}

TEST(FileListItem, ShowsNameTypeSizeDateAndTime) {
  struct Case {
    DirEntry entry;
    const char* name;
    const char* ext;
    const char* size;
  };
  const std::int64_t t = local_noon(2024, 3, 5) + 3723;  // 13:02:03
  const std::vector<Case> cases{
      {{"ZVA_Tuvo12-setup.exe", 7000, t, "N"}, "ZVA_Tuvo12-setup", "exe", "7000"},
      {{"kur.tar.gz", 0, t, "N"}, "kur", "tar.gz", "0"},
      {{"BENIOKU", 12, t, "N"}, "BENIOKU", "", "12"},
      {{"[..]", std::nullopt, t, "D"}, "[..]", "", "<Dir>"},
      {{"[eski.v1]", std::nullopt, t, "D"}, "[eski.v1]", "", "<Dir>"},
      {{"boyu-yok.exe", std::nullopt, t, "N"}, "boyu-yok", "exe", "Bilinmiyor"},  // a file whose size is unknown
  };
  for (const Case& c : cases) {
    const ListItem item = NEWITEM_(c.entry);
    EXPECT_EQ(item.name, c.entry.name);
    EXPECT_EQ(item.shown_name, c.name);
    EXPECT_EQ(item.ext, c.ext);
    EXPECT_EQ(item.shown_size, c.size);
    EXPECT_EQ(item.size, c.entry.size.value_or(0));
    EXPECT_EQ(item.date, "05/03/2024");
    EXPECT_EQ(item.clock, "13:02:03");
  }
  EXPECT_EQ(NEWITEM_({"x", 1, std::nullopt, "N"}).date, "");
}

TEST(FileListSort, KeysPerColumnAndDirection) {
  const ListItem a = NEWITEM_({"kur.exe", 300, local_noon(2024, 1, 2), "N"});   // 02/01/2024
  const ListItem b = NEWITEM_({"kur.bat", 100, local_noon(2024, 2, 1), "N"});   // 01/02/2024
  const ListItem c = NEWITEM_({"kurulum.exe", 200, local_noon(2024, 2, 1) - 3600, "A"});
  EXPECT_GT(MYSORT(a, b, ListColumn::NAME, true), 0);  // same name, the type decides
  EXPECT_LT(MYSORT(a, c, ListColumn::NAME, true), 0);  // a name that begins another goes first either way
  EXPECT_GT(MYSORT(c, a, ListColumn::NAME, true), 0);
  EXPECT_GT(MYSORT(a, c, ListColumn::NAME, false), 0);  // descending
  EXPECT_LT(MYSORT(b, a, ListColumn::EXT, true), 0);
  EXPECT_LT(MYSORT(b, c, ListColumn::SIZE, true), 0);
  EXPECT_LT(MYSORT(a, b, ListColumn::DATE, true), 0);  // January before February, though "02/01" > "01/02"
  EXPECT_LT(MYSORT(c, b, ListColumn::DATE, true), 0);  // same day: the time decides
  EXPECT_LT(MYSORT(c, b, ListColumn::TIME, true), 0);
  EXPECT_EQ(MYSORT(a, c, ListColumn::ATTR, true), 0);
  EXPECT_EQ(MYSORT(a, a, ListColumn::NAME, false), 0);
}

TEST(LocalEntries, FilesAndFoldersOfTheDownloadFolder) {
  const fs::path dir = test::fresh_dir("indir");
  std::ofstream(dir / "ZVA_Tuvo12-setup.exe") << std::string(123, 'x');
  fs::create_directory(dir / "eski");
  auto entries = local_entries(dir);
  std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "ZVA_Tuvo12-setup.exe");
  EXPECT_EQ(entries[0].size, 123u);
  EXPECT_FALSE(entries[0].is_dir());
  EXPECT_NEAR(static_cast<double>(*entries[0].time), static_cast<double>(std::time(nullptr)), 60);
  EXPECT_EQ(entries[1].name, "eski");
  EXPECT_TRUE(entries[1].is_dir());
  EXPECT_TRUE(local_entries(dir / "yok").empty());
}

} // namespace
} // namespace zeva::updater
