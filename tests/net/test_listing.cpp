#include <ctime>
#include <limits>
#include <gtest/gtest.h>

#include "platform/net/listing.h"

namespace zeva::net {
namespace {

// "YYYY-MM-DD HH:MM:SS" as UTC seconds.
std::int64_t utc(const char* text) {
  std::tm tm{};
  strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
  return timegm(&tm);
}

TEST(FtpTime, ReadsUtcAndRefusesImpossibleDates) {
  EXPECT_EQ(parse_ftp_time("19700101000000"), 0);
  EXPECT_EQ(parse_ftp_time("20240229120000.123"), 1709208000);
  for (const char* bad : {"", "2024022912000", "20240230120000", "20241301000000", "20240101246000",
                          "2024010112000x", "20240101120000.", "20240101120000.5x", "19690101000000"})
    EXPECT_FALSE(parse_ftp_time(bad).has_value()) << bad;
}

TEST(MlsdListing, ReadsTypesSizesAndExactTimes) {
  const auto e = parse_mlsd(
      "type=cdir;modify=20240101000000; .\r\n"
      "type=pdir;modify=20240101000000; ..\r\n"
      "modify=20240315101112;perm=r;size=7000;type=file;unique=fe00; ZVA_Tuvo12-setup.exe\r\n"
      "Type=DIR;Modify=20231201080000; eski sürümler\r\n"
      "size=12;modify=bozuk;type=file; a;b c.txt\n"
      "size=5; no type, skipped\r\n"
      "garbage-without-space\r\n");
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].name, ".");
  EXPECT_TRUE(e[0].is_dir);
  EXPECT_EQ(e[1].name, "..");
  EXPECT_EQ(e[2].name, "ZVA_Tuvo12-setup.exe");
  EXPECT_FALSE(e[2].is_dir);
  EXPECT_EQ(e[2].size, 7000u);
  EXPECT_EQ(e[2].mtime, utc("2024-03-15 10:11:12"));
  EXPECT_TRUE(e[2].exact_time);
  EXPECT_EQ(e[3].name, "eski sürümler");
  EXPECT_TRUE(e[3].is_dir);
  EXPECT_EQ(e[4].name, "a;b c.txt");
  EXPECT_FALSE(e[4].mtime.has_value());
  EXPECT_FALSE(e[4].exact_time);
}

TEST(FtpListListing, ReadsUnixAndDosLines) {
  const std::int64_t now = utc("2024-03-20 12:00:00");
  const auto e = parse_ftp_list(
      "total 24\r\n"
      "-rw-r--r--   1 owner    group        7000 Mar 15 10:11 ZVA_Tuvo12-setup.exe\r\n"
      "-rw-r--r--   1 owner    group          10 Dec 31 23:59 last year.txt\r\n"
      "drwxr-xr-x   2 owner    group        4096 Jan  2  2019 arşiv\r\n"
      "lrwxrwxrwx   1 owner    group          20 Mar  1 09:00 link -> target\r\n"
      "-rw-r--r--   1 ftp          123 Feb 29  2020 no group\r\n"
      "03-15-24  10:11AM       <DIR>          Setup Files\r\n"
      "03-15-2024  01:05PM             2500 kur.exe\r\n"
      "this is no listing line\r\n",
      now);
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].name, "ZVA_Tuvo12-setup.exe");
  EXPECT_EQ(e[0].size, 7000u);
  EXPECT_EQ(e[0].mtime, utc("2024-03-15 10:11:00"));
  EXPECT_FALSE(e[0].exact_time);
  EXPECT_EQ(e[1].name, "last year.txt");
  EXPECT_EQ(e[1].mtime, utc("2023-12-31 23:59:00"));  // no year given, and not in the future
  EXPECT_EQ(e[2].name, "arşiv");
  EXPECT_TRUE(e[2].is_dir);
  EXPECT_EQ(e[2].mtime, utc("2019-01-02 00:00:00"));
  EXPECT_EQ(e[3].name, "link");
  EXPECT_EQ(e[4].name, "no group");
  EXPECT_EQ(e[4].size, 123u);
  EXPECT_EQ(e[5].name, "Setup Files");
  EXPECT_TRUE(e[5].is_dir);
  EXPECT_EQ(e[5].mtime, utc("2024-03-15 10:11:00"));
  EXPECT_EQ(e[6].name, "kur.exe");
  EXPECT_EQ(e[6].size, 2500u);
  EXPECT_EQ(e[6].mtime, utc("2024-03-15 13:05:00"));
}

// A listed size is what the server claims: a number too large for 64 bits is
// the largest one, for the download to refuse, never a wrapped or zero size.
TEST(ListedSizes, ReadWithoutOverflow) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* text;
    std::optional<std::uint64_t> size;
  } cases[] = {{"0", 0u},
               {" 10000\t", 10000u},
               {"999999999999999", 999999999999999u},
               {"9223372036854775808", std::uint64_t(1) << 63},
               {"18446744073709551615", kMax},
               {"18446744073709551616", kMax},
               {"99999999999999999999999999999", kMax},
               {"", std::nullopt},
               {"-1", std::nullopt},
               {"12a", std::nullopt},
               {"1 2", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_size(c.text), c.size) << c.text;

  EXPECT_EQ(parse_mlsd("type=file;size=18446744073709551616; a.exe\r\n")[0].size, kMax);
  const auto list = parse_ftp_list(
      "-rw-r--r--   1 o g 9223372036854775808 Mar 15 10:11 a.exe\r\n"
      "03-15-24  10:11AM  99999999999999999999 b.exe\r\n",
      1710936000);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].size, std::uint64_t(1) << 63);
  EXPECT_EQ(list[1].size, kMax);
}

TEST(HttpIndexListing, ReadsTheLinksOfThisFolderOnly) {
  const auto e = parse_http_index(R"(<html><body><h1>Index of /public_html</h1>
<a href="?C=N;O=D">Name</a> <a HREF='?C=M;O=A'>Last modified</a>
<a href="/">Parent Directory</a> <a href="../">up</a>
<li><a href="ZVA_Tuvo12-setup.exe">ZVA_Tuvo12-setup.exe</a> 15-Mar-2024 10:11 7000
<li><a href="eski%20s%C3%BCr%C3%BCmler/">eski sürümler/</a>
<li><a class=x href=notlar&amp;bilgi.txt>notlar</a>
<li><a href="./okuyun.txt">okuyun</a>
<li><a href="alt/derin.exe">deep</a> <a href="https://baska.example/x.exe">x</a>
<li><a href="mailto:destek@example.com">destek</a> <a href="#top">top</a>
<li><a href="ZVA_Tuvo12-setup.exe">again</a> <a name="anchor">no href</a> <abbr href="x">abbr</abbr>
<a href="%zz.txt">odd escape</a>)");
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& x : e) got.emplace_back(x.name, x.is_dir);
  const std::vector<std::pair<std::string, bool>> want{{"ZVA_Tuvo12-setup.exe", false},
                                                       {"eski sürümler", true},
                                                       {"notlar&bilgi.txt", false},
                                                       {"okuyun.txt", false},
                                                       {"%zz.txt", false}};
  EXPECT_EQ(got, want);
  for (const auto& x : e) {
    EXPECT_FALSE(x.size.has_value());
    EXPECT_FALSE(x.mtime.has_value());
  }
}

} // namespace
} // namespace zeva::net
