#pragma once
// What the settling of files replaced together (platform/replace_set.h) tells
// the user: the changes a dead program (or a save of this run that could not
// be undone) left half-done, finished or rolled back, and those whose part
// waits for a folder that is not there.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_service.h"
#include "platform/replace_set.h"

namespace zeva {

// The kind of a set's save (its set file with its formulas) in the record of
// its files.
inline constexpr const char* kSetSaveKind = "set_save";

// What was done with the changes settled in `folder`, one paragraph each:
// "Yarıda kalmış bir geri yükleme tamamlandı: ..." (new files), "... geri
// alındı: ..." (old files back), "... hiçbir dosyayı değiştirmeden kesilmişti"
// (nothing had been replaced yet), naming each folder with its files, the
// folders whose part waits, and the files left as they were found.
std::string settled_sets_text(const std::filesystem::path& folder, const std::vector<SettledSet>& sets);
// The box that tells it. `this_run`: every change told was left by a save of
// this run of the program, not by one that died.
Notice settled_sets_notice(const std::string& text, bool this_run = false);
// True when every change settled was left by this run of the program.
bool all_of_this_run(const std::vector<SettledSet>& sets);

// The question about a change whose part waits for its folder: which files of
// which folder wait, what the data folder holds, that putting the folder back
// finishes it, and whether to go on waiting (Yes, the first button) or give
// the waiting part up (No).
Notice waiting_save_question(const WaitingSave& waiting);
// Gives the waiting part up (give_up_waiting). False with the box in *failure.
bool give_up_waiting_save(const WaitingSave& waiting, Notice* failure);
// True when the waiting part holds the file `file` (its folder by path).
bool waits_for(const WaitingSave& waiting, const std::filesystem::path& file);

} // namespace zeva
