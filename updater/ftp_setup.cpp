#include "updater/ftp_setup.h"

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/folder_change.h"
#include "common/ini_file.h"
#include "platform/file_io.h"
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

// A setting that is a positive whole number, else the fallback.
template <class T>
T positive_setting(const char* name, T fallback) {
  const std::string text = read_setting(name);
  const auto n = net::parse_size(text);
  if (!n || *n == 0 || *n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return fallback;
  return static_cast<T>(*n);
}

// A server text without its scheme and trailing "/", in lower case.
std::string server_key(std::string_view server) {
  const std::size_t sep = server.find("://");
  if (sep != std::string_view::npos) server.remove_prefix(sep + 3);
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  std::string key(server);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

std::string trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

// What stands in the file's place when it is no regular file (a FIFO, a
// device or a socket, or a link to one), in the users' words; "" otherwise.
std::string not_a_settings_file(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return not_a_file_text(st.st_mode);
}

// The file readable by its owner only; created holding the section header.
// False with *error when what is there is no file (left as it is).
bool prepare_private_file(const fs::path& file, std::string* error) {
  const int fd = open_file(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string header = "[FTP]\r\n";
    const bool ok = write_all(fd, header.data(), header.size(), 0);
    return ::close(fd) == 0 && ok;
  }
  if (errno != EEXIST) return false;
  if (const std::string what = not_a_settings_file(file); !what.empty()) {
    *error = what;
    return false;
  }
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
  const std::string setup = read_setting(kSetupFileSetting, kSetupFileName);
  if (is_single_file_name(setup)) b.setup_file = setup;
  b.limits.max_file_size = positive_setting(kMaxSizeSetting, b.limits.max_file_size);
  b.limits.time_limit = positive_setting(kTimeLimitSetting, b.limits.time_limit);
  b.limits.min_rate = positive_setting(kMinRateSetting, b.limits.min_rate);
  b.plain_servers = read_setting(kPlainServersSetting);
  b.local_folder = setup_download_dir();
  fs::path folder = program_folder.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  b.program_file = folder.parent_path().parent_path() / "bin" / kProgramFileName;
  return b;
}

bool plain_allowed(const BuiltIns& b, std::string_view server) {
  const std::string wanted = server_key(trim(server));
  if (wanted.empty()) return false;
  std::string_view list = b.plain_servers;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(" \t,;");
    const std::string_view entry = list.substr(0, end);
    if (!entry.empty() && server_key(entry) == wanted) return true;
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return false;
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

bool SETFTPSETUP(const fs::path& file, const FtpSetup& setup, std::string* error) {
  std::string reason;
  auto failed = [&] {
    if (reason.empty()) reason = errno ? os_error_text(errno) : std::string("yazılamadı");
    if (error) *error = file.string() + ": " + reason;
    return false;
  };
  errno = 0;
  if (setup.size() < 2) {
    if (error) *error = "eksik ayar listesi";
    return false;
  }
  // The settings file lies in the program folder, whose files change
  // together: it is written in a change of its folder.
  FolderChange change;
  if (!change.begin(file.parent_path(), &reason) || !prepare_private_file(file, &reason)) return failed();
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    if (!SETINISTRING("FTP", kKeys[i], file, i < setup.size() ? setup[i] : std::string())) return failed();
  return true;
}

std::string cipher_password(std::string_view text, std::string_view key) { return text_cipher(text, key); }

bool save_setup(const fs::path& file, const FtpFields& f, std::string_view key, std::string* error) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"Server", &f.server}, {"Proxy", &f.proxy}, {"Kullanıcı", &f.user}, {"Parola", &f.password}};
  for (const auto& [name, value] : fields) {
    std::size_t chars = 0;
    for (char c : *value) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars > kMaxSetupValueChars) {
      if (error)
        *error = std::string(name) + " alanı " + std::to_string(kMaxSetupValueChars) +
                 " karakterden uzun; ayarlar yazılmadı";
      return false;
    }
  }
  return SETFTPSETUP(file, {f.user, cipher_password(f.password, key), f.folder, f.server, f.proxy, f.http ? "1" : "0"},
                     error);
}

bool read_setup(const fs::path& file, FtpFields* f, std::string_view key, std::string* error) {
  if (const std::string what = not_a_settings_file(file); !what.empty()) {
    if (error) *error = file.string() + ": " + what;
    return false;
  }
  auto usable = [&](const FtpSetup& s) { return s[2] == f->folder && !trim(s[0]).empty() && !trim(s[3]).empty(); };
  FtpSetup s = GETFTPSETUP(file);
  if (!usable(s)) {
    // Nothing of a file that could not be rewritten is taken, not even the proxy.
    if (!save_setup(file, *f, key)) return true;
    s = GETFTPSETUP(file);
    if (!usable(s)) return true;
  }
  f->user = s[0];
  f->password = cipher_password(s[1], key);
  f->server = s[3];
  f->proxy = s[4];
  f->http = leading_number(s[5]) > 0;
  return true;
}

std::string ADJUSTNAME_(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> starts;  // byte offset of each character
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= limit) return std::string(text);
  return "..." + std::string(text.substr(starts[starts.size() - (limit + 1)]));
}

} // namespace zeva::updater
