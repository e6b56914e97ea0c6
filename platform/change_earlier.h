#pragma once
// Records of the earlier layouts, still settled when a folder holds one:
// version 1 (".~zvset.<pid>", files named by inode, decided by whether every
// new file is there) and version 2 (decided by its first changed file of the
// main folder, the marker).
#include <string>
#include <string_view>
#include <vector>

#include "platform/change_record.h"
#include "platform/checked_folder.h"

namespace zeva {

struct SettledSet;

namespace earlier {

// The second names an entry of version 1 or 2 may name.
bool valid_names(const IntentEntry& e, int version);
bool parse_record_1(const std::vector<std::string_view>& lines, IntentRecord* record);
std::string format_record_1(const IntentRecord& record);

// Settles a record of version 1 that lies in `here` under `name`. False with
// *error when a file could not be put where it belongs.
bool settle_record_1(const CheckedFolder& here, const std::string& name, const IntentRecord& record,
                     std::vector<SettledSet>* settled, std::string* error);

// The state of a change of version 2 as its main folder shows it: its decision
// when it kept one, else forward when its marker holds the new bytes and every
// new file of the main folder is there, else back.
ChangeState state_of_record_2(const IntentRecord& record, const CheckedFolder& main);

} // namespace earlier
} // namespace zeva
