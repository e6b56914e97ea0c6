#pragma once
// "Yem Maddesi & Besin Maddesi Verileri Giriş": the ingredient rows and the
// constraint rows of the open formula one above the other, each in its pane
// with its own context menu, and the solve panel below them. The two panes
// edit one formula: a pane's command first has both write their edits back,
// and the other pane then takes the rows again; a solve writes both back.
// F6 and Shift+F6 move the focus between the panes.
#include "editors/ui/constraint_pane.h"
#include "editors/ui/editor_window.h"
#include "editors/ui/ingredient_pane.h"

namespace zeva::ui {

class SPLIT_SCREEN_WIND : public EditorWindow {
  Q_OBJECT
public:
  explicit SPLIT_SCREEN_WIND(ShellWindow* shell);

  IngredientPane* SUB_FORM1 = nullptr;
  ConstraintPane* SUB_FORM2 = nullptr;

  // The panes' changed flags.
  bool YMGDEG() const { return SUB_FORM1->GIRDEG(); }
  bool BMGDEG() const { return SUB_FORM2->GIRDEG(); }

public slots:
  void PBCOZUM();
  // The topic of the pane whose grid has the focus, else the window's.
  void CONTEXTHELP() override;

protected:
  void lay_out() override;

private:
  // The pane whose grid (or the cell open in it) has the focus; null when none.
  EditorPane* focused_pane() const;
  // F6: the other pane's grid takes the focus.
  void other_pane();
};

} // namespace zeva::ui
