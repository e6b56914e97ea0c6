#pragma once
// "Yem Maddesi Verileri Giriş": the open formula's ingredients with price,
// fixed value, minimum and maximum in percent, and the solution columns. The
// user edits prices and limits, marks ingredients in or out of stock, adds
// ingredients from the reference matrix, deletes ingredients and solves.
#include "common/ui/editor_grids.h"
#include "editors/ingredient_sheet.h"
#include "editors/ui/editor_window.h"

namespace zeva::ui {

class BYM_GIR_WIN : public EditorWindow {
  Q_OBJECT
public:
  explicit BYM_GIR_WIN(ShellWindow* shell);

  YM_BBROWSER* BROWSER = nullptr;
  editors::IngredientSheet& rows() { return rows_; }
  bool YMGDEG() const { return GIRDEG(); }

  bool CELLEDIT(CellEditEvent& e) override;

public slots:
  void YEMMADEKLE();
  void PBSIL();
  void YMSTOKKONT();
  void ISLKYEMDETAY();
  void PBCOZUM();

protected:
  void write_back(editors::WriteBack how) override;

private:
  // A new working copy in the window's order, and the status of the last solve.
  void POSTINIT();
  void add_columns();
  editors::IngredientSheet rows_;
};

} // namespace zeva::ui
