#pragma once
// Records of the earlier layouts, still settled when a folder holds one:
// version 3 (a change of several folders, each holding a copy of the record),
// version 1 (".~zvset.<pid>", files named by inode, decided by whether every
// new file is there) and version 2 (decided by its first changed file of the
// main folder, the marker).
#include <string>
#include <string_view>
#include <vector>

#include "platform/change_files.h"
#include "platform/change_record.h"
#include "platform/change_settle.h"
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

// Settles the change of version 2 or 3 whose main record `copy` lies in `here`
// under `name`: in `here` and in every other folder of it found holding the
// change's own copy (change_layout3.cpp). False with *error when a file of
// `here` could not be put where it belongs.
bool settle_record_3(const CheckedFolder& here, const std::string& name, const std::string& id, const Copy& copy,
                     const Telling& tell, std::string* error);

// The state of a change of version 2 as its main folder shows it: its decision
// when it kept one, else forward when its marker holds the new bytes and every
// new file of the main folder is there, else back.
ChangeState state_of_record_2(const IntentRecord& record, const CheckedFolder& main);

} // namespace earlier
} // namespace zeva
