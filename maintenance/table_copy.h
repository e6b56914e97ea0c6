#pragma once
// Copies of whole tables for the backup, the restore, the conversions and new
// farms. Two rules hold for every copy: a table that another program (or
// another opener of this one) holds open is never copied from or replaced, and
// a target is replaced only by a complete copy, so a failure half-way leaves
// the previous file whole.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zeva::maint {

// Fault injection for tests: when set and it returns true for a source, that
// copy fails as a failed write would.
struct TableCopyHooks {
  std::function<bool(const std::filesystem::path& source)> fail;
};
TableCopyHooks& table_copy_hooks();

// True when the table exists and someone holds it open: exclusively (any_lock
// false) or in any way (any_lock true).
bool table_in_use(const std::filesystem::path& table, bool any_lock = false);

// Copies one table with its companion files over `target`. False when the
// source is missing or held open exclusively, an existing target is held open,
// or the copy fails; the target is then unchanged.
bool copy_table(const std::filesystem::path& source, const std::filesystem::path& target);

struct TableCopy {
  std::filesystem::path source;
  std::filesystem::path target;
};

// Copies a set of tables as one: each copy is written beside its target first,
// and only when all of them are complete are they renamed into place. On a
// failure nothing is replaced and *failed (when given) is the index of the
// copy that failed.
bool copy_tables_whole(const std::vector<TableCopy>& copies, std::size_t* failed = nullptr);

} // namespace zeva::maint
