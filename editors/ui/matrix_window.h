#pragma once
// "Yem Maddesi & Besin Maddesi Matrisi Yazımı": the nutrient matrix of the open
// formula, one row per constraint row and one column per ingredient, and the
// macro-nutrient linking of one ingredient's column.
#include "common/ui/editor_grids.h"
#include "editors/matrix_sheet.h"
#include "editors/ui/editor_window.h"

namespace zeva::ui {

class BAMAT_GIR_WIN : public EditorWindow {
  Q_OBJECT
public:
  explicit BAMAT_GIR_WIN(ShellWindow* shell);

  AMAT_BBROWSER* BROWSER = nullptr;
  editors::MatrixSheet& cells() { return cells_; }
  bool MATGDEG() const { return GIRDEG(); }

  bool CELLEDIT(CellEditEvent& e) override;

public slots:
  void BMBAGLA();
  void GOTOP();
  void GOPREVIOUS();
  void GONEXT();
  void GOBOTTOM();

protected:
  void write_back(editors::WriteBack how) override;
  std::string typing_filter(const std::string& text) const override;
  void on_close() override;
  void lay_out() override;

private:
  void POSTINIT();
  void go_to(int row);
  editors::MatrixSheet cells_;
};

} // namespace zeva::ui
