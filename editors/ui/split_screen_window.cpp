#include "editors/ui/split_screen_window.h"

#include <QShortcut>

#include "controls/ui/icons.h"
#include "editors/ui/editor_menus.h"
#include "platform/ui/command.h"

namespace zeva::ui {

namespace {
const RegisterWindow<SPLIT_SCREEN_WIND> registered_split_screen_window("SPLIT_SCREEN_WIND");
} // namespace

SPLIT_SCREEN_WIND::SPLIT_SCREEN_WIND(ShellWindow* shell)
    : EditorWindow(shell, "SPLIT_SCREEN_WIND", "Yem Maddesi & Besin Maddesi Verileri Giriş ") {
  setWindowIcon(TUVOAPP().icon());
  build_frame(true);
  SUB_FORM1 = new IngredientPane(this, "SUB_FORM1", true);
  SUB_FORM2 = new ConstraintPane(this, "SUB_FORM2", true);
  add_pane(SUB_FORM1);
  add_pane(SUB_FORM2);
  set_menu(YM_BM_BIR_MENU());
  resize_du(714, 382);
  SUB_FORM1->POSTINIT();
  SUB_FORM2->POSTINIT();
  COZDURUM();
  MALIYETVEFARKLARI();
  SUB_FORM1->BROWSER->setFocus();
  // F6 and Shift+F6, the desktop's keys between the panes of a window: Tab
  // moves from cell to cell inside a grid.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)})
    new QShortcut(key, this, this, &SPLIT_SCREEN_WIND::other_pane, Qt::WidgetWithChildrenShortcut);
}

EditorPane* SPLIT_SCREEN_WIND::focused_pane() const {
  const QWidget* focus = focusWidget();
  for (EditorPane* pane : {static_cast<EditorPane*>(SUB_FORM1), static_cast<EditorPane*>(SUB_FORM2)}) {
    const QWidget* grid = pane->grid();
    if (focus && grid && (focus == grid || grid->isAncestorOf(focus))) return pane;
  }
  return nullptr;
}

void SPLIT_SCREEN_WIND::other_pane() {
  EditorPane* from = focused_pane();
  // A cell being typed into is taken, as Enter takes it.
  if (from) from->grid()->commit_edit();
  EditorPane* to = from == SUB_FORM2 ? static_cast<EditorPane*>(SUB_FORM1) : static_cast<EditorPane*>(SUB_FORM2);
  to->grid()->setFocus(Qt::OtherFocusReason);
}

void SPLIT_SCREEN_WIND::PBCOZUM() {
  // The pane the user was in keeps the focus; the upper one when none had it.
  EditorPane* had = focused_pane();
  if (solve()) (had ? had : SUB_FORM1)->grid()->setFocus();
}

void SPLIT_SCREEN_WIND::CONTEXTHELP() {
  const EditorPane* pane = focused_pane();
  show_help_topic(this, pane == SUB_FORM1   ? "Yem Maddesi Verileri"
                        : pane == SUB_FORM2 ? "Besin Maddesi Verileri"
                                            : "İkili Veri Giriş Pencereleri");
}

void SPLIT_SCREEN_WIND::lay_out() {
  if (!SUB_FORM1 || !SUB_FORM2) return;
  const DialogUnits u = units();
  if (CB_FORMUL_LIST) CB_FORMUL_LIST->setGeometry(u.x(4), u.y(3), u.x(104), CB_FORMUL_LIST->sizeHint().height());
  // The panes share what the strip of the formula list and the solve panel
  // leave, the ingredients 166 to the constraint rows' 155.
  const int left = u.x(4), top = u.y(18), gap = u.y(4);
  const int width_left = std::max(100, width() - 2 * left);
  const int both = std::max(120, height() - top - gap - solve_panel_height() - gap);
  const int upper = both * 166 / 321;
  SUB_FORM1->setGeometry(left, top, width_left, upper);
  SUB_FORM2->setGeometry(left, top + upper + gap, width_left, both - upper);
  place_solve_panel(top + both + 2 * gap, {u.x(192), u.x(252), u.x(312)}, u.x(372), u.x(28));
}

} // namespace zeva::ui

#include "moc_split_screen_window.cpp"
