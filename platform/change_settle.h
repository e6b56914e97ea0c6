#pragma once
// What the commit of a change (replace_set.cpp) shares with its settling
// (change_settle.cpp).
#include <string>
#include <vector>

namespace zeva {

class CheckedFolder;
struct SettledSet;
struct WaitingSave;

// Where a settling tells what it did.
struct Telling {
  std::vector<SettledSet>* settled = nullptr;
  std::vector<WaitingSave>* waiting = nullptr;
};

// Whatever lies under a record's name and is no whole record of that name:
// left as it is, with the second names of its id (and of the id it names,
// `named_id`) beside it, and told as unreadable.
void tell_unreadable(const CheckedFolder& here, const std::string& name, const std::string& id,
                     std::vector<SettledSet>* settled, const std::string& named_id = {});

// The change `id` was left by a failed commit of this process: its settling
// is told as this run's own.
void remember_own_change(const std::string& id);
bool is_own_change(const std::string& id);

// How a run of the programs left the record of a change it could not end, and
// said so: its settling put off (an I/O error, an undo that could not finish),
// or its change done with only its clean-up left (its record could be neither
// removed nor rewritten as a clean-up's). No program stopped in such a change:
// a later run's settling of it says so. Kept in the settings, not beside the
// record, whose disk is the one that failed, until a settling ends it; for the
// programs of this desk.
// A note that cannot be written (the settings file held by another program
// past the wait, or unwritable) is false with *failure (when given): what the
// user is to be told now, since the next settling of the change will say that
// a program stopped in it ("Yarıda kalan işlemin bu çalışmada bırakıldığı
// ayar dosyasına yazılamadı (<reason>); …").
enum class LeftAs { Unknown, PutOff, CleanUp };
bool remember_left_change(const std::string& id, LeftAs how, std::string* failure = nullptr);
LeftAs left_change(const std::string& id);
void forget_left_change(const std::string& id);

} // namespace zeva
