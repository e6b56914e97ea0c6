#pragma once
// The constraint rows of the open formula in a grid (nutrients, ratio, group
// and combination rows): fixed value, minimum and maximum, the limit arrows and
// the solution columns with shadow prices and dry-matter values. The user types
// limits, adds and deletes rows and looks at the ingredients' contributions to
// a nutrient. The nutrient window shows it alone, the split-screen window below
// the ingredient rows.
#include "common/ui/editor_grids.h"
#include "editors/constraint_sheet.h"
#include "editors/ui/editor_pane.h"

namespace zeva::ui {

class ConstraintPane : public EditorPane {
  Q_OBJECT
public:
  // `split`: the lower half of the split-screen window.
  ConstraintPane(EditorWindow* host, const QString& name, bool split);

  ChangeReportGrid* BROWSER = nullptr;
  editors::ConstraintSheet& rows() { return rows_; }

  bool CELLEDIT(CellEditEvent& e) override;
  void write_back(editors::WriteBack how) override;
  // The solution columns of the new solve (ADDSOLUTION); the row and column stay.
  void take_solution() override;

public slots:
  void BESMADEKLE();
  void PBSIL();
  // Deletes every nutrient row without limits (no menu item sends it).
  void SINBMSIL();
  void BMOEKLE();
  void GRPKOMEKLE();
  void GRPKOMDEG();
  void HYMADKATILIYOR();

protected:
  void take_new() override;
  void take_rows() override { rows_.take(); }
  void add_columns() override;

private:
  editors::ConstraintSheet rows_{formula::sb(), {formula::mbset(), editors::state()}};
};

} // namespace zeva::ui
