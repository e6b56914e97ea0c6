#pragma once
// Path, file and folder functions. Paths are Linux paths ("/" separates
// folders); the extension functions know only extensions of three characters
// (".QXD", ".QEN", ".DBF", ".TXT", ".PDF").
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// True when a regular file is there, found case-insensitively as files copied from Windows are.
bool file_there(const std::filesystem::path& p);
// True when anything at all stands under the name, found the same way: a file,
// a folder, a FIFO, a device, a socket or a link (one that leads nowhere too).
// A table is created only where nothing is.
bool name_taken(const std::filesystem::path& p);

// The name of an unsaved data set.
inline constexpr const char* kUnnamed = "Adsız";

// --- paths --------------------------------------------------------------
// The text after the last "/"; the whole text when it holds none.
std::string GETFILENAME(std::string_view path);
// File name with extension, without the folder.
std::string GETFILENAME2(const std::filesystem::path& file);
// The extension with its point when the trimmed path's fourth-last character
// is "."; else "".
std::string SFILEEXT(std::string_view path);
// The path without its extension (unchanged when it has none).
std::string SFILEBASE(std::string_view path);
// The path with its file name cleaned (CHRCONT) and upper-cased (TRUPPERXQ);
// folder and extension keep their letters.
std::string SCHARFROMBASE(std::string_view path);
// Same extension (ignoring case) and same base (with case).
bool ISSAMEFILE(std::string_view a, std::string_view b);

// --- files --------------------------------------------------------------
// Makes the file writable again (clears its read-only state); false when the
// file is missing or its mode cannot be changed.
bool FACLEARRO(const std::filesystem::path& path);
// Deletes a table with its companion files (.CDX index, .FPT memo). True when
// the table is gone afterwards, also when it never existed.
bool SFDELETE(const std::filesystem::path& table);
// Deletes one file; false when it does not exist or cannot be deleted.
bool SFDELETEX(const std::filesystem::path& path);
// Copies a table with its companion files onto `target` (companions take the
// target's base name). Each file is written beside its target and renamed over
// it; target companions the source lacks are removed. False when the source
// table is missing or a copy fails.
bool SFCOPY(const std::filesystem::path& source, const std::filesystem::path& target);
// Deletes, in `folder`, the files matching a shell pattern ("*.*" when empty)
// or the files of a list of names. Stops at the first failure with false.
bool DELETEFILES(const std::filesystem::path& folder, std::string_view pattern);
bool DELETEFILES(const std::filesystem::path& folder, const std::vector<std::string>& names);

// The table and its existing companion files (found case-insensitively);
// empty when the table does not exist.
std::vector<std::filesystem::path> table_files(const std::filesystem::path& table);

// --- folders ------------------------------------------------------------
// The path is a folder that can be entered.
bool ISDIR(const std::filesystem::path& path);
// The folder standing for a drive (a mount point or a backup folder) is ready:
// it exists and can be entered and read.
bool ISDRIVEREADY(const std::filesystem::path& folder);

// --- names of the open data set ------------------------------------------
// Each takes the open file's path ("" when none is open) and, where needed,
// the data folder of the open farm.
std::string PROBFILEBASE_SB(std::string_view sb_data_file);
std::string PROBFILENAME_SB(std::string_view sb_data_file);
std::string PROBFILEDIR_SB(std::string_view sb_data_file, std::string_view data_folder);
std::string MB_PROBFILEBASE(std::string_view mb_set_file, std::string_view data_folder);
std::string PROBFILENAME_MB(std::string_view mb_set_file);
std::string PROBFILEDIR_MB(std::string_view mb_set_file, std::string_view data_folder);
std::string PROBFILEBASE(std::string_view mb_set_file);

} // namespace zeva
