#pragma once
// What the commit of a change (replace_set.cpp) shares with its settling
// (change_settle.cpp).
#include <string>
#include <vector>

namespace zeva {

struct SettledSet;
struct WaitingSave;

// Where a settling tells what it did.
struct Telling {
  std::vector<SettledSet>* settled = nullptr;
  std::vector<WaitingSave>* waiting = nullptr;
};

// The change `id` was left by a failed commit of this process: its settling
// is told as this run's own.
void remember_own_change(const std::string& id);
bool is_own_change(const std::string& id);

} // namespace zeva
