#pragma once
// A work folder of the programs (Temp_Data and PDF_Out in the data root, the
// data root's Data, a backup folder in the backup root, a folder the user
// names for a backup), opened checked (platform/checked_folder.h) and made
// first when it is missing. A folder is made in a change of the folder it is
// made in, begun through its one entry (FolderChange): where that is one whose
// files change together (the data root, the backup root), the making never
// comes between two steps of another program's change there.
#include <filesystem>
#include <string>

#include "common/folder_change.h"
#include "platform/checked_folder.h"
#include "platform/message_service.h"

namespace zeva {

// Begins `change` as the change of `folder` alone, for writing: the session's
// data folder settled as the data folder is (data_folder_settling,
// common/settled_sets.h), any other folder as a folder of tables. False with
// *error as FolderChange::begin.
bool begin_change_of(FolderChange& change, const std::filesystem::path& folder, std::string* error);

// Opens `path` into *folder, made when missing with the missing folders above
// it, in a change of the nearest folder above that is there (where that is no
// real folder of this user's, a link such as a documents folder often is, it
// is made as it is). `told` hears what that change's settling finished. False
// with *error: the folder refused (a link, another user's, no folder), the
// lock of the folder it is made in not had, or the making failed.
bool open_work_folder(CheckedFolder& folder, const std::filesystem::path& path, std::string* error,
                      const NoticeFn& told = {});

} // namespace zeva
