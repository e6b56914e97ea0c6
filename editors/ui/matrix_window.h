#pragma once
// "Yem Maddesi & Besin Maddesi Matrisi Yazımı": the nutrient matrix of the open
// formula, one row per constraint row and one column per ingredient, and the
// macro-nutrient linking of one ingredient's column.
#include "common/ui/editor_grids.h"
#include "editors/matrix_sheet.h"
#include "editors/ui/editor_window.h"

namespace zeva::ui {

// The matrix cells in the window's grid.
class MatrixPane : public EditorPane {
  Q_OBJECT
public:
  explicit MatrixPane(EditorWindow* host);

  AMAT_BBROWSER* BROWSER = nullptr;
  editors::MatrixSheet& cells() { return cells_; }

  // A new working copy and the grid's columns, one per ingredient (again
  // every time: the ingredients may have changed).
  void POSTINIT() override;

  bool CELLEDIT(CellEditEvent& e) override;
  void write_back(editors::WriteBack how) override;
  // The ingredient columns may have changed too.
  void retake() override { POSTINIT(); }
  void take_solution() override {}

protected:
  void take_new() override { cells_.take(); }
  void take_rows() override { cells_.take(); }
  void add_columns() override;
  void place_grid() override;

private:
  editors::MatrixSheet cells_{formula::sb(), {formula::mbset(), editors::state()}};
};

class BAMAT_GIR_WIN : public EditorWindow {
  Q_OBJECT
public:
  explicit BAMAT_GIR_WIN(ShellWindow* shell);

  MatrixPane* pane() const { return pane_; }
  AMAT_BBROWSER* BROWSER = nullptr;
  editors::MatrixSheet& cells() { return pane_->cells(); }
  bool MATGDEG() const { return GIRDEG(); }

public slots:
  void BMBAGLA();
  void GOTOP();
  void GOPREVIOUS();
  void GONEXT();
  void GOBOTTOM();

protected:
  void on_close() override;
  void lay_out() override;

private:
  void go_to(int row);
  // The macro link of BMBAGLA once the column is known: true when the cells changed.
  bool link_macro();
  MatrixPane* pane_ = nullptr;
};

} // namespace zeva::ui
