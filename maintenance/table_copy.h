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

#include "platform/message_service.h"

namespace zeva {
class ReplaceSet;
}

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

// Copies one table with its companion files over `target`, as one change
// (common/folder_change.h) of the target's folder that reads the source's
// folder: their locks taken in their one order, the target's folder settled
// first, and what was settled told to `told` once the locks are let go. False
// when the source is missing or another program keeps it open exclusively
// past the wait, another program keeps an existing target open past the wait,
// a folder's lock is not had in time, or the copy fails; the target is then
// unchanged. *why, when given, says why in the program's words.
bool copy_table(const std::filesystem::path& source, const std::filesystem::path& target,
                std::string* why = nullptr, const NoticeFn& told = {});

// Writes a copy of the table (with its companions) into `set` for the table
// `target_name` of the set's folder; the set's commit puts it in place. The
// target's files of another letter case and companions the source lacks go
// with the set. The source, and an existing target, that another program has
// open are waited for within the thread's allowance (SaveWaits). False (*why
// set) as copy_table.
bool stage_table_copy(ReplaceSet& set, const std::filesystem::path& source, const std::string& target_name,
                      std::string* why);

struct TableCopy {
  std::filesystem::path source;
  std::filesystem::path target;
};

// Copies a set of tables of one target folder as one (platform/replace_set.h):
// each copy is written beside its target first, and only when all of them are
// complete are they put in place, all or none, also when the process dies
// half-way. One change of the target folder that reads the sources' folders
// (as copy_table), so the tables copied are of one version; `kind` names the
// set in its record. On a failure nothing is replaced, *failed (when given) is
// the index of the copy that failed (the number of copies when a folder's lock
// was not had: no copy failed) and *why the reason.
bool copy_tables_whole(const std::vector<TableCopy>& copies, std::size_t* failed = nullptr,
                       std::string* why = nullptr, const NoticeFn& told = {}, const std::string& kind = "backup");

} // namespace zeva::maint
