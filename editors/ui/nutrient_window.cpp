/*
 * Builds the nutrient data window around one constraint pane, whose grid becomes the window's
 * BROWSER, with the nutrient menu and a solve item. The constructor fills the pane before showing
 * status and costs, and show_state re-enables the solve item each time it runs.
 */
#include "editors/ui/nutrient_window.h"

#include "controls/ui/icons.h"
#include "editors/ui/editor_menus.h"
#include "platform/ui/command.h"

namespace zeva::ui {

namespace {
const RegisterWindow<BBM_GIR_WIN> registered_nutrient_window("BBM_GIR_WIN");
} // namespace

BBM_GIR_WIN::BBM_GIR_WIN(ShellWindow* shell) : EditorWindow(shell, "BBM_GIR_WIN", "Besin Maddesi Verileri Giriş") {
  setWindowIcon(ICON_COMPTES().icon());
  build_frame(true);
  pane_ = new ConstraintPane(this, "BM_PANE", false);
  BROWSER = pane_->BROWSER;
  add_pane(pane_);
  set_menu(BM_GIRMENU());
  resize_du(484, 233);
  pane_->POSTINIT();
  COZDURUM();
  solve_item();
  MALIYETVEFARKLARI();
  BROWSER->setFocus();
}

void BBM_GIR_WIN::solve_item() {
  // Enabled in set mode, or when the open formula's LFRENABLED is on; otherwise greyed.
  if (Menu* m = own_menu()) m->enable(editor_id::kNutrientSolve, set_mode() || formula::sb().LFRENABLED);
}

void BBM_GIR_WIN::show_state() {
  EditorWindow::show_state();
  solve_item();
}

void BBM_GIR_WIN::PBCOZUM() {
  if (solve()) BROWSER->setFocus();
}

} // namespace zeva::ui

#include "moc_nutrient_window.cpp"
