#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/registry.h"

namespace zeva {

namespace {
// Far above what the programs write (a few lines).
constexpr off_t kMaxSettingsFileSize = 1 << 20;
} // namespace

std::filesystem::path settings_file() { return registry_key_file(kSettingsKey); }

bool settings_readable(std::string* why) {
  const std::filesystem::path file = settings_file();
  // A FIFO, a device or a socket in its place is named for what it is, never waited on.
  std::string fault;
  const int fd = open_regular_file(file, O_RDONLY, &fault);
  int error = fd < 0 && fault.empty() ? errno : 0;
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) error = errno;
    else if (st.st_size > kMaxSettingsFileSize) fault = "ayar dosyası olamayacak kadar büyük";
    else {
      // A damaged file (random bytes) would read as one without values, and the
      // start would take the program for not installed.
      std::string text(std::size_t(st.st_size), '\0');
      if (!read_all(fd, text.data(), text.size(), 0)) error = errno ? errno : EIO;
      else if (const std::string bad = settings_text_fault(text); !bad.empty()) fault = "ayar dosyası bozuk, " + bad;
    }
    ::close(fd);
  }
  if (fault.empty() && (error == 0 || error == ENOENT)) return true;
  *why = file.string() + ": " + (fault.empty() ? os_error_text(error) : fault);
  return false;
}

std::optional<std::string> find_setting(std::string_view name) {
  CLASS_HKLM reg;
  reg.WORKING_SUBKEY(kSettingsKey);
  std::string v = reg.GETSTRING("", name);
  if (reg.LASTERROR() != 0) return std::nullopt;
  return v;
}

std::string read_setting(std::string_view name, std::string_view fallback) {
  auto v = find_setting(name);
  return v ? *v : std::string(fallback);
}

bool write_setting(std::string_view name, std::string_view value, std::string* error) {
  CLASS_HKLM reg;
  reg.WORKING_SUBKEY(kSettingsKey);
  if (reg.WRITESTRING("", name, value) == 0) return true;
  if (error) *error = reg.LASTERRORTEXT();
  return false;
}

bool change_setting(std::string_view name, const std::function<std::string(const std::string&)>& edit,
                    std::string* error) {
  CLASS_HKLM reg;
  reg.WORKING_SUBKEY(kSettingsKey);
  if (reg.UPDATESTRING("", name, edit) == 0) return true;
  if (error) *error = reg.LASTERRORTEXT();
  return false;
}

} // namespace zeva
