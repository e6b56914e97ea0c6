#pragma once
// The folder set of both programs and the path rules for names taken from
// table contents. The shells set the folders at start-up and when a farm is
// opened; the table openers read them.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/message_service.h"

namespace zeva {

struct FolderSet {
  std::filesystem::path PROGFOLDER;  // program folder: user table
  std::filesystem::path DATAROOT;    // data root: farm table, base farm's tables
  std::filesystem::path DATAFOLDER;  // the open farm's "Data" folder
  std::string FARMCODE;              // open farm's code, trimmed; "Temel" for the base farm
  std::filesystem::path FARMFOLDER;  // DATAROOT for "Temel", else DATAROOT/OPERATIONS/<code>
  bool MOREFARMS = false;            // the farm table holds more than the base farm
  std::string STARTPATH;             // PATH at start-up
  // The runtime search path of the open farm (SETISLPATH). Kept for display
  // only: data files are always opened by full path.
  std::string SEARCHPATH;
};

// The folder set of the session.
FolderSet& folder_set();

inline constexpr std::string_view kBaseFarm = "Temel";

// True when a text taken from a table (a farm code, a data file name) can stand
// in a path as one name: not empty, no path separator, no NUL, not "." or "..".
bool is_single_name(std::string_view name);

// The folder of a farm: the data root for the base farm, else
// DATAROOT/OPERATIONS/<code>. Empty when the code is not a single name (the
// caller refuses it; see refuse_farm_code).
std::filesystem::path farm_folder_for(const std::filesystem::path& data_root, std::string_view farm_code);

// The refusal of a farm code or file name that cannot be used as a path name
// ("Hata..."); nothing is created, deleted or overwritten after it.
Notice path_name_refusal(std::string_view name);

} // namespace zeva
