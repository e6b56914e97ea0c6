#include "platform/settings.h"

#include "platform/registry.h"

namespace zeva {

std::filesystem::path settings_file() { return registry_key_file(kSettingsKey); }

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

} // namespace zeva
