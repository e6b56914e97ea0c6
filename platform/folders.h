#pragma once
// Where things live on a Linux desktop, standing in for the Windows folders.
#include <filesystem>
#include <string>

namespace zeva {

// $HOME (else the password database's home folder).
std::filesystem::path home_dir();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path config_dir();
// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in the
// config folder, else ~/Documents.
std::filesystem::path documents_dir();
// Stand-in for "C:\ZEVA_KData": ~/ZEVA_KData.
std::filesystem::path kdata_dir();
// Stand-in for "C:\ZVA-Setup": ~/ZVA-Setup.
std::filesystem::path setup_download_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cache_dir();
// $XDG_RUNTIME_DIR when it is set and a folder, else "".
std::filesystem::path runtime_dir();

// The path of an existing file or folder whose letters may differ in case from
// `path` (files copied from Windows). Each missing component is looked up
// case-insensitively in its folder; the exact name wins when it exists. When
// nothing matches, `path` comes back unchanged.
std::filesystem::path find_existing_path(const std::filesystem::path& path);

// Folds a name for case-insensitive comparison of file names (ASCII, Latin-1
// and the Turkish letters; İ/i and I/ı fold alike).
std::string fold_file_name(std::string_view name);

// True when a text from outside (a table, a server listing) can stand in a path
// as one name: not empty, no "/", "\\" or NUL, not "." or "..".
bool is_single_file_name(std::string_view name);

} // namespace zeva
