#pragma once
// What the settling of files replaced together (platform/replace_set.h) tells
// the user, and the one policy on saves whose set file waits to be written:
// which are asked about, when, and what an answer does.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_service.h"
#include "platform/replace_set.h"

namespace zeva {

// The kind of a set's save (its set file with its formulas) in the record of
// its files.
inline constexpr const char* kSetSaveKind = "set_save";

// How the data folder is settled (recover_folder): saves with an outbox (a
// set's save) ended, their set files written where they belong; the
// temporaries of what the programs write there removed: formulas (.QXD),
// sets (.QEN, a waiting save's version too), the copy kept of a formula
// converted from an older layout (.ESK), with the index and memo files copied
// beside it. Texts are not among them: the pad saves the user's own there,
// and a report's writer removes a temporary of its report when it writes it
// again. `opened`, `overwrite_copy`, `retried`: as Settling says.
Settling data_folder_settling(const std::filesystem::path& opened = {}, const OverwriteCopy& overwrite_copy = {},
                              bool retried = false);

// What was done with the changes settled in `folder`, one paragraph each:
// "Yarıda kalmış bir geri yükleme tamamlandı: ..." (new files), "... geri
// alındı: ..." (old files back), "... hiçbir dosyayı değiştirmeden kesilmişti"
// (the change had not gone forward), "Bekleyen bir set kaydı ..." (the set
// file of a save of an earlier run written now), naming the files this
// settling changed in each folder; a set file that still waits and why (its
// folder not found, the file gone from a folder that is there, another file in
// its place, a read-only disk, a failure); a set file changed since, kept, and
// the save's version written beside it; the files left as they were found; a
// record that does not read whole, left as it is; what a clean-up of a change
// done before could not remove then, removed now.
std::string settled_sets_text(const std::filesystem::path& folder, const std::vector<SettledSet>& sets);
// The box that tells it. `this_run`: every change told was left by a save of
// this run of the program, not by one that died. `waited`: a save of an
// earlier run, which waited, was settled further. `ended`: such a save ended
// (else it still waits, or its record could not be removed yet). `count`: how
// many saves the head speaks of.
Notice settled_sets_notice(const std::string& text, bool this_run = false, bool waited = false, bool ended = true,
                           std::size_t count = 1);
// The same, its head chosen from the changes told (`sets`, of every folder the
// text speaks of): this run's, a waiting save's set file written, a record that
// does not read, or else a program that died half-way; clean-ups alone, a
// clean-up finished (beside other changes, they leave the head to those).
Notice settled_sets_notice(const std::string& text, const std::vector<SettledSet>& sets);
// True when a change settled is a save whose set file had waited.
bool any_waited(const std::vector<SettledSet>& sets);
// True when every change settled was left by this run of the program, or by
// an earlier one that said it could not end it (none that stopped).
bool all_of_this_run(const std::vector<SettledSet>& sets);

// " (<reason>)", a reason put in parentheses, without a full stop of its own;
// "" for none.
std::string parenthesized(const std::string& reason);

// Said when a set is opened in the version of a save that waits for its set
// file (`w`), which still holds its bytes from before that save: that the set
// shows that save's version, and why the file waits (unless `why_said` by the
// box it joins).
std::string waiting_version_text(const WaitingSave& w, bool why_said);

// The question asked before a set file the user opens (`copy`), which holds
// the old bytes of a waiting save's set file (`target`), gets the save's new
// ones.
Notice copy_overwrite_question(const std::filesystem::path& copy, const std::filesystem::path& target);

// The saves to ask about now: their set file waiting, not silenced by the
// user, their data folder as the save decided, not asked about yet in this run
// of the program; with `file`, only those whose waiting files include it.
std::vector<WaitingSave> saves_to_ask_about(const std::vector<WaitingSave>& waiting,
                                            const std::filesystem::path* file = nullptr);
// The one question about them: each save's waiting file and why it waits, one
// short line a save (many saves: the first ones and how many more), and
// whether to be reminded again (Yes, the first button). The details hold each
// save whole: what of it is saved, which file waits and why, that it is
// written at the next start of the program or open of a set once it can be.
Notice waiting_saves_question(const std::vector<WaitingSave>& saves);
// Asks about saves_to_ask_about(waiting, file) through `ask`, once a run; Hayır
// only silences them (the saves still go on when their set files can be
// written), in a change of their data folders begun once the question is
// answered; Evet asks again at the next start. True when it asked. A failure
// to silence one is put in *failure, and what that change settled with it.
bool ask_about_waiting_saves(const std::vector<WaitingSave>& waiting, const AskFn& ask, Notice* failure,
                             const std::filesystem::path* file = nullptr);

} // namespace zeva
