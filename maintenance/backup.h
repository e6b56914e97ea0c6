#pragma once
// Backup of the open farm's tables: the four reference tables and the farm's
// feed-code table, copied as files into a folder the user picks.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_service.h"

namespace zeva::maint {

// The wait notice of a long table operation. The windows show and take down
// the notice; the operations only say when.
struct NoticeHooks {
  std::function<void()> show;
  std::function<void()> close;
};

// The file names of the open farm's backup set, in copy order: ZVAREFMAT,
// ZVABMDESC, ZVAHTBMSPEC, ZVAHATUKOD and the farm's feed-code table.
std::vector<std::string> backup_set();

// The folder the backup dialog proposes: the backup root's VTYed_Tuvo12 for the
// base farm, the farm's own folder there for any other farm.
std::filesystem::path default_backup_folder();

// Backs the open farm's tables up into the folder the user typed or chose.
// Ends silently (false) for an empty or relative path. A folder that is not
// there, the farm's own folder (however spelled) and a missing table of the set
// are refused with their boxes. The five files are copied beside their targets
// first and put in place only when all five are complete, so a failure leaves
// an earlier backup in the folder whole. True when all five were copied.
bool backup_farm(const std::string& folder_text, WindowHandle owner, const NoticeHooks& notice);

// The editors' backup after a save (VTYEDEKLE): the open farm's four
// reference tables (ZVAREFMAT, ZVABMDESC, ZVAHTBMSPEC, ZVAHATUKOD) copied into
// default_backup_folder(), made when missing. Each table replaces its older
// copy only when copied whole, and a failed copy does not stop the next.
// Returns the names of the tables that could not be copied, in copy order.
std::vector<std::string> backup_reference_tables();

} // namespace zeva::maint
