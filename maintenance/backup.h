#pragma once
// Backup of the open farm's tables: the four reference tables and the farm's
// feed-code table, copied as files into a folder the user picks.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_service.h"

namespace zeva::maint {

// What a long table operation asks of the window that runs it: the wait
// notice shown and taken down (the operation only says when), its boxes
// (refusals, failures, the one that says it is done) and its questions.
struct NoticeHooks {
  std::function<void()> show;
  std::function<void()> close;
  NoticeFn tell;
  AskFn ask;  // unset: No
};

// The file names of the open farm's backup set, in copy order: ZVAREFMAT,
// ZVABMDESC, ZVAHTBMSPEC, ZVAHATUKOD, the farm's feed-code table and its index
// file when there is one.
std::vector<std::string> backup_set();

// The folder the backup dialog proposes: the backup root's VTYed_Tuvo12 for the
// base farm, the farm's own folder there for any other farm.
std::filesystem::path default_backup_folder();

// Backs the open farm's tables up into the folder the user typed or chose.
// Ends silently (false) for an empty or relative path. The farm's own folder
// (however spelled), another farm's folder and a missing table of the set are
// refused through notice.tell; a folder that is not there is made when
// notice.ask says so, and a link or another user's folder is refused. The five
// files are copied beside their targets first and put in place as one set, so
// a failure (or a kill) leaves an earlier backup in the folder whole. What a
// dead program left half-done in the folder is settled first and told before
// the backup's own box. True, with a notice that says so, when all five were
// copied.
bool backup_farm(const std::string& folder_text, const NoticeHooks& notice);

// The editors' backup after a save (VTYEDEKLE): the open farm's four
// reference tables (ZVAREFMAT, ZVABMDESC, ZVAHTBMSPEC, ZVAHATUKOD) copied into
// default_backup_folder(), made when missing, as one set: all four replace
// their older copies, or none does. False with *why when they could not.
// What the change's settling of the folders finished goes to `told` once their
// locks are let go.
bool backup_reference_tables(std::string* why, const NoticeFn& told = {});

} // namespace zeva::maint
