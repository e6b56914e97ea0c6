#pragma once
// "Besin Maddesi Verileri Giriş": the open formula's constraint rows (nutrients,
// ratio, group and combination rows) with their fixed value, minimum and
// maximum, and the solution columns with shadow prices and dry-matter values.
#include "common/ui/editor_grids.h"
#include "editors/constraint_sheet.h"
#include "editors/ui/editor_window.h"

namespace zeva::ui {

class BBM_GIR_WIN : public EditorWindow {
  Q_OBJECT
public:
  explicit BBM_GIR_WIN(ShellWindow* shell);

  BM_BBROWSER* BROWSER = nullptr;
  editors::ConstraintSheet& rows() { return rows_; }
  bool BMGDEG() const { return GIRDEG(); }

  bool CELLEDIT(CellEditEvent& e) override;

public slots:
  void BESMADEKLE();
  void PBSIL();
  void BMOEKLE();
  void GRPKOMEKLE();
  void GRPKOMDEG();
  void PBCOZUM();

protected:
  void write_back(editors::WriteBack how) override;

private:
  void POSTINIT();
  void add_columns();
  // The solve item follows whether the formula can be solved.
  void solve_item();
  editors::ConstraintSheet rows_;
};

} // namespace zeva::ui
