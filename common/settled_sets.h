#pragma once
// What the settling of files replaced together (platform/replace_set.h) tells
// the user, and the one policy on saves that wait for a folder that is not
// there: which are asked about, when, and what an answer does.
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
// (the change had not gone forward), naming the files this settling changed
// in each folder, the folders that were not found, and the files left as they
// were found.
std::string settled_sets_text(const std::filesystem::path& folder, const std::vector<SettledSet>& sets);
// The box that tells it. `this_run`: every change told was left by a save of
// this run of the program, not by one that died. `waited`: a save of an
// earlier run that waited for its set file's folder was finished.
Notice settled_sets_notice(const std::string& text, bool this_run = false, bool waited = false);
// True when a change settled had waited for its set file's folder.
bool any_waited(const std::vector<SettledSet>& sets);
// True when every change settled was left by this run of the program.
bool all_of_this_run(const std::vector<SettledSet>& sets);

// The saves to ask about now: waiting for a folder, not silenced by the user,
// their main folder as the save decided, not asked about yet in this run of
// the program; with `file`, only those whose waiting files include it.
std::vector<WaitingSave> saves_to_ask_about(const std::vector<WaitingSave>& waiting,
                                            const std::filesystem::path* file = nullptr);
// The one question about them: what waits for which folder, what is already
// saved, that the save is finished at the next start (or open of the set) once
// the folder is back, and whether to be reminded again (Yes, the first button).
Notice waiting_saves_question(const std::vector<WaitingSave>& saves);
// Asks about saves_to_ask_about(waiting, file) through `ask`, once; Hayır
// silences them for good (the saves still go on when their folders are back).
// True when it asked. A failure to silence one is put in *failure.
bool ask_about_waiting_saves(const std::vector<WaitingSave>& waiting, const AskFn& ask, Notice* failure,
                             const std::filesystem::path* file = nullptr);

} // namespace zeva
