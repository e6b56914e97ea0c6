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

} // namespace zeva
