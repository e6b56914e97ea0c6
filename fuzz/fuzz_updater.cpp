// What the updater reads from outside: the first byte chooses.
//   even: a folder listing from an update server, read as an MLSD reply, a LIST
//         reply (Unix and DOS forms) and an HTML index, each word also as an
//         MLSD time and as a size (a SIZE reply, a Content-Length); the entries then go through the update window's lists
//         (display entries, list items, every sort order, the setup file's
//         look-up).
//   odd:  the updater's settings file ZVAFTP.INI, read as the window reads it
//         (and rewritten when it differs from the built-in values).
#include <algorithm>

#include "fuzz_support.h"
#include "platform/net/listing.h"
#include "updater/dir_entries.h"
#include "updater/ftp_setup.h"

using namespace zeva;

namespace {

// 2024-03-15 12:00 UTC: a Unix date without a year falls on either side of it.
constexpr std::int64_t kNow = 1710504000;

void show(const std::vector<net::RemoteEntry>& listing) {
  const std::vector<updater::DirEntry> raw = updater::remote_entries(listing);
  updater::GETSIZE_(raw, updater::kSetupFileName);
  updater::entries_named(raw, updater::kSetupFileName);
  std::vector<updater::ListItem> items;
  for (const updater::DirEntry& e : updater::GETDIR_(raw, kNow)) items.push_back(updater::NEWITEM_(e));
  using C = updater::ListColumn;
  for (C column : {C::NAME, C::EXT, C::SIZE, C::DATE, C::TIME, C::ATTR})
    for (bool ascending : {true, false})
      std::stable_sort(items.begin(), items.end(), [&](const updater::ListItem& a, const updater::ListItem& b) {
        return updater::MYSORT(a, b, column, ascending) < 0;
      });
}

void listing(std::string_view text) {
  show(net::parse_mlsd(text));
  show(net::parse_ftp_list(text, kNow));
  show(net::parse_http_index(text));
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find_first_of(" ;=\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    net::parse_ftp_time(text.substr(start, end - start));
    net::parse_size(text.substr(start, end - start));
    start = end + 1;
  }
}

void settings_file(std::string_view text) {
  const auto file = fuzz::put_file(updater::kSettingsFileName, text);
  for (const std::string& value : updater::GETFTPSETUP(file)) updater::ADJUSTNAME_(value, 20);
  updater::FtpFields fields{updater::kDefaultUser, updater::kDefaultPassword, updater::kRemoteFolder,
                            updater::kDefaultServer, "", false};
  updater::read_setup(file, &fields, updater::kDefaultCipherKey);
  updater::ADJUSTNAME_(fields.proxy, 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text = fuzz::bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    listing(text);
  } else {
    fuzz::FreshSession fresh;
    settings_file(text);
  }
  return 0;
}
