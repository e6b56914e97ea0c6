#pragma once
// The ingredient rows of the open formula in a grid: price, fixed value,
// minimum and maximum in percent, the limit arrows and the solution columns.
// The user types prices and limits, marks ingredients in or out of stock, adds
// ingredients from the reference matrix, deletes them and looks at an
// ingredient's nutrient content. The ingredient window shows it alone, the
// split-screen window above the constraint rows.
#include "common/ui/editor_grids.h"
#include "editors/ingredient_sheet.h"
#include "editors/ui/editor_pane.h"

namespace zeva::ui {

class IngredientPane : public EditorPane {
  Q_OBJECT
public:
  // `split`: the upper half of the split-screen window, whose grid class shows
  // the stock hint through the window around the pane.
  IngredientPane(EditorWindow* host, const QString& name, bool split);

  StockHintGrid* BROWSER = nullptr;
  editors::IngredientSheet& rows() { return rows_; }

  bool CELLEDIT(CellEditEvent& e) override;
  void write_back(editors::WriteBack how) override;
  // The solved rows in their new order.
  void take_solution() override { POSTINIT(); }

public slots:
  void YEMMADEKLE();
  void PBSIL();
  void YMSTOKKONT();
  void YMBMMUHTGOR();
  void ISLKYEMDETAY();

protected:
  void take_new() override;
  void take_rows() override { rows_.take_added(); }
  void add_columns() override;

private:
  editors::IngredientSheet rows_{formula::sb(), {formula::mbset(), editors::state()}};
};

} // namespace zeva::ui
