#pragma once
// What the settling of files replaced together (platform/replace_set.h) tells
// the user: the sets a dead program left half-done, finished or rolled back.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_service.h"
#include "platform/replace_set.h"

namespace zeva {

// The kind of a set's save (its set file with its formulas) in the record of
// its files.
inline constexpr const char* kSetSaveKind = "set_save";

// What was done with the sets a dead program left in `folder`: per set "Yarıda
// kalmış bir geri yükleme tamamlandı: ..." or "... geri alındı: ...", naming the
// folder and the files (a set of several folders: each folder with its files).
std::string settled_sets_text(const std::filesystem::path& folder, const std::vector<SettledSet>& sets);
// The box that tells it.
Notice settled_sets_notice(const std::string& text);

} // namespace zeva
