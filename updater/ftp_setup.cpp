#include "updater/ftp_setup.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ini_file.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/text_cipher.h"

namespace zeva::updater {

namespace fs = std::filesystem;

namespace {

const char* const kKeys[] = {"USER", "PASSWORD", "DIRECTORY", "SERVER", "PROXY", "USEHTTP"};

// A value as the INI engine reads it back: matching quotes around it would be
// taken off, so such a value is written inside one more pair.
std::string stored_form(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return "\"" + std::string(value) + "\"";
  return std::string(value);
}

// The numeric value of a text, as far as it reads as a number (blanks, a sign,
// digits and a fraction); 0 when it does not.
double leading_number(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  double v = 0, scale = 1;
  bool fraction = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.' && !fraction) {
      fraction = true;
    } else if (s[i] >= '0' && s[i] <= '9') {
      if (fraction) v += (s[i] - '0') * (scale /= 10);
      else v = v * 10 + (s[i] - '0');
    } else {
      break;
    }
  }
  return negative ? -v : v;
}

// The file readable by its owner only; created holding the section header.
bool prepare_private_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string header = "[FTP]\r\n";
    const bool ok = ::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size());
    return ::close(fd) == 0 && ok;
  }
  if (errno != EEXIST) return false;
  return ::chmod(file.c_str(), 0600) == 0;
}

} // namespace

BuiltIns built_in_values(const fs::path& program_folder) {
  BuiltIns b;
  b.server = read_setting(kServerSetting, kDefaultServer);
  b.user = read_setting(kUserSetting, kDefaultUser);
  b.password = read_setting(kPasswordSetting, kDefaultPassword);
  b.cipher_key = read_setting(kCipherKeySetting, kDefaultCipherKey);
  if (b.cipher_key.empty()) b.cipher_key = kDefaultCipherKey;
  b.local_folder = setup_download_dir();
  fs::path folder = program_folder.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  b.program_file = folder.parent_path().parent_path() / "bin" / kProgramFileName;
  return b;
}

std::string GETINISTRING(std::string_view section, std::string_view key, const fs::path& file) {
  INIFILE ini(file.string());
  return ini.GETSTRING(std::string(section), std::string(key));
}

FtpSetup GETFTPSETUP(const fs::path& file) {
  FtpSetup setup;
  for (const char* key : kKeys) setup.push_back(GETINISTRING("FTP", key, file));
  return setup;
}

bool SETINISTRING(std::string_view section, std::string_view key, const fs::path& file, std::string_view value) {
  INIFILE ini(file.string());
  return ini.SETSTRING(std::string(section), std::string(key), stored_form(value));
}

bool SETFTPSETUP(const fs::path& file, const FtpSetup& setup) {
  if (setup.size() < 2) return false;
  if (!prepare_private_file(file)) return false;
  bool ok = true;
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    ok = SETINISTRING("FTP", kKeys[i], file, i < setup.size() ? setup[i] : std::string()) && ok;
  return ok;
}

std::string cipher_password(std::string_view text, std::string_view key) { return text_cipher(text, key); }

bool save_setup(const fs::path& file, const FtpFields& f, std::string_view key) {
  return SETFTPSETUP(file, {f.user, cipher_password(f.password, key), f.folder, f.server, f.proxy, f.http ? "1" : "0"});
}

void read_setup(const fs::path& file, FtpFields* f, std::string_view key) {
  FtpSetup s = GETFTPSETUP(file);
  if (f->user != s[0] || f->password != cipher_password(s[1], key) || f->folder != s[2] || f->server != s[3]) {
    save_setup(file, *f, key);
    s = GETFTPSETUP(file);
  }
  // A file that could not be rewritten must not bring in another server or account.
  f->proxy = s[4];
  f->http = leading_number(s[5]) > 0;
}

std::string ADJUSTNAME_(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> starts;  // byte offset of each character
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= limit) return std::string(text);
  return "..." + std::string(text.substr(starts[starts.size() - (limit + 1)]));
}

} // namespace zeva::updater
