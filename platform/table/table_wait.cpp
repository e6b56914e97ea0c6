#include "platform/table/table_wait.h"

#include <optional>

namespace zeva {

bool open_table_waiting(DbfTable& table, const std::filesystem::path& file, OpenOptions options,
                        HeldElsewhere* held) {
  HeldElsewhere ignored;
  if (!held) held = &ignored;
  *held = HeldElsewhere::No;
  bool opened = false, in_use = false;
  wait_for_other_program([&]() -> std::optional<HeldElsewhere> {
    if ((opened = table.open(file, options))) return std::nullopt;
    in_use = table.status() && table.status()->code == TableError::Locked;
    if (!in_use) return std::nullopt;
    return *held = held_elsewhere(file);
  });
  if (!opened && !in_use) *held = HeldElsewhere::No;
  return opened;
}

std::string why_table_not_opened(const DbfTable& table, const std::filesystem::path& file, HeldElsewhere held) {
  // In use with no holder behind a lock file (a user's xBase tool, a read of
  // another program that outlasted the wait): open in another program.
  if (held == HeldElsewhere::No && table.status() && table.status()->code == TableError::Locked)
    held = HeldElsewhere::Open;
  if (held != HeldElsewhere::No) return held_elsewhere_text(file, held);
  return table.status() ? table.status()->text() : std::string();
}

} // namespace zeva
