#pragma once
// The programs' settings (the key Software\Korvane_Int\QENSetings): QENpath
// (program folder), QENrmdo ("1": ingredient data from the reference matrix),
// QENScrPos (the shell window's saved rectangle) and QENleft (the changes a run
// left unended knowingly, platform/change_settle.h). Stored in
// $XDG_CONFIG_HOME/Korvane_Int/QENSetings.ini, section [QENSetings].
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zeva {

inline constexpr const char* kSettingsKey = "Software\\Korvane_Int\\QENSetings";

std::filesystem::path settings_file();

// False with *why ("<file>: <reason>") when the settings file is there but
// cannot be read (a folder in its place, no permission) or is no settings text
// (damaged: "ayar dosyası bozuk, 1. satır ..."); a missing file is no failure
// (nothing is set).
bool settings_readable(std::string* why);

// The value, or nullopt when it is missing. Trailing blanks are dropped.
std::optional<std::string> find_setting(std::string_view name);
// The value, or `fallback` when it is missing.
std::string read_setting(std::string_view name, std::string_view fallback = {});
// Writes the value (the file is replaced atomically). On failure returns false
// and says why in *error; the previous file stays whole.
bool write_setting(std::string_view name, std::string_view value, std::string* error = nullptr);
// Rewrites the value from what it holds now ("" when missing): read and
// written under the settings file's lock, so that two programs changing it at
// once lose neither's change. As write_setting otherwise.
bool change_setting(std::string_view name, const std::function<std::string(const std::string& now)>& edit,
                    std::string* error = nullptr);

} // namespace zeva
