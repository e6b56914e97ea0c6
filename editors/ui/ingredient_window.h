#pragma once
// "Yem Maddesi Verileri Giriş": the open formula's ingredient rows
// (ingredient_pane.h) with the solve panel.
#include "editors/ui/editor_window.h"
#include "editors/ui/ingredient_pane.h"

namespace zeva::ui {

class BYM_GIR_WIN : public EditorWindow {
  Q_OBJECT
public:
  explicit BYM_GIR_WIN(ShellWindow* shell);

  IngredientPane* pane() const { return pane_; }
  StockHintGrid* BROWSER = nullptr;
  editors::IngredientSheet& rows() { return pane_->rows(); }
  bool YMGDEG() const { return GIRDEG(); }

public slots:
  void PBCOZUM();

private:
  IngredientPane* pane_ = nullptr;
};

} // namespace zeva::ui
