#include "editors/ui/ingredient_window.h"

#include "controls/ui/icons.h"
#include "editors/ui/editor_menus.h"
#include "platform/ui/command.h"

namespace zeva::ui {

namespace {
const RegisterWindow<BYM_GIR_WIN> registered_ingredient_window("BYM_GIR_WIN");
} // namespace

BYM_GIR_WIN::BYM_GIR_WIN(ShellWindow* shell) : EditorWindow(shell, "BYM_GIR_WIN", "Yem Maddesi Verileri Giriş") {
  setWindowIcon(ICON_DEPENSE().icon());
  build_frame(true);
  pane_ = new IngredientPane(this, "YM_PANE", false);
  BROWSER = pane_->BROWSER;
  add_pane(pane_);
  set_menu(YM_GIRMENU());
  resize_du(466, 226);
  pane_->POSTINIT();
  COZDURUM();
  MALIYETVEFARKLARI();
  BROWSER->setFocus();
}

void BYM_GIR_WIN::PBCOZUM() {
  if (solve()) BROWSER->setFocus();
}

} // namespace zeva::ui

#include "moc_ingredient_window.cpp"
