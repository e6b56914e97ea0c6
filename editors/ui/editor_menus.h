#pragma once
// The menus of the single-formula editors: each window's menu bar with its
// toolbar and accelerators, and its context menu.
#include "platform/ui/menu.h"

namespace zeva::ui {

// Menu item numbers the windows address.
namespace editor_id {
inline constexpr int kIngredientSolve = 258;
inline constexpr int kNutrientSolve = 30342;
inline constexpr int kSplitSolve = 681;
} // namespace editor_id

MenuTable YM_GIRMENU();
MenuTable YM_CON_MENU();
MenuTable BM_GIRMENU();
MenuTable BM_CON_MENU();
MenuTable AMAT_GIRMENU();
MenuTable AM_CONT_MENU();
MenuTable YM_BM_BIR_MENU();

} // namespace zeva::ui
