#pragma once
// "Besin Maddesi Verileri Giriş": the open formula's constraint rows
// (constraint_pane.h) with the solve panel.
#include "editors/ui/constraint_pane.h"
#include "editors/ui/editor_window.h"

namespace zeva::ui {

class BBM_GIR_WIN : public EditorWindow {
  Q_OBJECT
public:
  explicit BBM_GIR_WIN(ShellWindow* shell);

  ConstraintPane* pane() const { return pane_; }
  ChangeReportGrid* BROWSER = nullptr;
  editors::ConstraintSheet& rows() { return pane_->rows(); }
  bool BMGDEG() const { return GIRDEG(); }

  // Status, costs, and the solve item.
  void show_state() override;

public slots:
  void PBCOZUM();

private:
  // The solve item follows whether the formula can be solved.
  void solve_item();
  ConstraintPane* pane_ = nullptr;
};

} // namespace zeva::ui
