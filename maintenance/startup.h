#pragma once
// Start-up of the maintenance program without windows: the single-instance
// test, the folder set from the settings store, the user and farm tables, and
// ZVADEFAULTS. The program in maintenance/ui runs these steps in order, then
// the splash screen, the shell and the farm-open dialog.
#include <string>

#include "platform/message_service.h"

namespace zeva::maint {

inline constexpr const char* kInstanceName = "ZEVA_Zov12";
inline constexpr const char* kShellCaption = "ZEVA_Dav 1.2 - ZEVA Programları Bakım Uygulaması";
inline constexpr const char* kSplashText = "ZEVA_Dav 1.2 - ZEVA_Tuvo 1.2 Programı Bakım Uygulaması";

// True when this is the only copy; otherwise false with the warning notice,
// and the program must end before it touches any table.
bool check_single_instance(Notice* failure);

// STATUSLAST: PROGFOLDER from "QENpath", DATAROOT and DATAFOLDER from the
// documents folder; the working folder becomes PROGFOLDER. False with the
// notice of startup::program_folder_setting.
bool STATUSLAST(Notice* failure);

// INITIALIZE: the search path, the user table and the farm table. Failures
// go to `tell`. False when the user table cannot be made or read: no log-on
// could succeed, so the start ends there; a farm table failure does not stop it.
bool INITIALIZE(const NoticeFn& tell);

// The search path after start-up: PATH, PROGFOLDER, DATAROOT and DATAFOLDER,
// each followed by ";".
std::string startup_search_path();

// Puts the working folder back to PROGFOLDER (after file and folder dialogs and
// on farm open and close).
void ZVADEFAULTS();

// Steps 2 to 4 in order, their notices to `tell`: which one stopped the start, if any.
enum class StartOutcome { Ready, AlreadyRunning, NotInstalled, CannotStart };
StartOutcome start_program(const NoticeFn& tell);

} // namespace zeva::maint
