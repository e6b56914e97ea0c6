#pragma once
// The formulation program's three menus, with their toolbars and accelerators:
// the start menu, the multi-mix menu and the single-mix menu. Each item carries
// its fixed identifier, caption, command, status text and state at creation.
#include "platform/ui/menu.h"

namespace zeva::ui {

MenuTable QEN_MAIN_MENU();
MenuTable EMPTYSHELLMENU();
MenuTable EMPTYSHELLMENU_SB();

// Identifiers the shell addresses.
namespace menu_id {
inline constexpr int kReferenceMatrix = 28453;  // "&Referans Matris"
inline constexpr int kDataFile = 28455;         // "&Veri Dosyası"
inline constexpr int kStartExit = 28447;
} // namespace menu_id

} // namespace zeva::ui
