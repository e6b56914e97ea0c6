#pragma once
// The one open of a table beside other programs: every table of both programs,
// a formula's and the shared tables alike, is opened through it.
#include <filesystem>
#include <string>

#include "platform/file_guard.h"
#include "platform/table/dbf_table.h"

namespace zeva {

// Opens `file` into `table` as DbfTable::open does, waiting while the table is
// in use elsewhere (wait_for_other_program): another program's save of it, or
// its open of a moment (a start reading a shared table, a read of a formula),
// ends within the allowance of the thread's SaveWaits; a window of another
// program that keeps the file open is not waited for. *held says how another
// program held the file when that refused the open, when given (No for any
// other failure, and for a table in use where no lock file shows a holder).
bool open_table_waiting(DbfTable& table, const std::filesystem::path& file, OpenOptions options,
                        HeldElsewhere* held = nullptr);

// Why such an open failed: another program's hold in its words (a table in use
// where no lock file shows a holder is open in another program), else the
// table's.
std::string why_table_not_opened(const DbfTable& table, const std::filesystem::path& file, HeldElsewhere held);

} // namespace zeva
