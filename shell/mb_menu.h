#pragma once
// Menu items of the multi-mix menu (EMPTYSHELLMENU) that the shell and the set
// commands address by number.
namespace zeva::shell::mb_id {

inline constexpr int kNew = 28370;
inline constexpr int kOpen = 32001;
inline constexpr int kClose = 28373;
inline constexpr int kSave = 28375;
inline constexpr int kSaveAs = 28376;
inline constexpr int kExit = 28378;
inline constexpr int kAllIngredients = 28380;
inline constexpr int kIngredients = 28382;
inline constexpr int kNutrients = 28383;
inline constexpr int kMatrix = 28385;
inline constexpr int kIngredientsAndNutrients = 28387;
inline constexpr int kReport = 28389;
inline constexpr int kSavedReport = 28391;
inline constexpr int kReportPad = 28393;
inline constexpr int kAddRemove = 28395;
inline constexpr int kAmounts = 28397;
inline constexpr int kHelpIndex = 28399;
inline constexpr int kHelpContents = 28400;
inline constexpr int kAbout = 32031;

// The items an open set enables and a closed set disables.
inline constexpr int kSetItems[] = {kClose, kSave, kSaveAs, kAllIngredients, kAddRemove, kAmounts, kSavedReport, kReport};

} // namespace zeva::shell::mb_id
