#pragma once
// "Referans Matris Fiyat-Stok Durumu Yazımı": every matrix row's price and
// in-stock flag in one grid. A save hands the rows back through the editor's
// MatrixHandBack (ARMSONUC), which the editor writes back row by row.
#include <QPushButton>
#include <cstdint>
#include <memory>

#include "maintenance/matrix_rules.h"
#include "maintenance/ui/editor_parts.h"
#include "platform/ui/dialog.h"

namespace zeva::maint_ui {

// The dialog's grid: Enter or Space on a stock cell, or a left click on one,
// switches the flag; every change marks the dialog changed (FSCHANGE).
class FSTOK_BBROWSER : public EditorGrid {
  Q_OBJECT
public:
  explicit FSTOK_BBROWSER(QWidget* owner);
  void MOUSEBUTTONDOWN(ui::GridMouseEvent& e) override;

protected:
  void keyPressEvent(QKeyEvent* e) override;
};

class FIAT_STOK_YAZ_WIN : public ui::Dialog {
  Q_OBJECT
  Q_PROPERTY(bool FSCHANGE READ FSCHANGE WRITE set_FSCHANGE)
public:
  // The matrix rows and the editor's current row; `result` receives the rows
  // of a save.
  FIAT_STOK_YAZ_WIN(QWidget* owner, ARRAYSERVER& matrix, std::uint32_t row, maint::MatrixHandBack& result);
  ~FIAT_STOK_YAZ_WIN() override;

  bool RESULT = false;
  bool FSCHANGE() const { return changed_; }
  void set_FSCHANGE(bool on) { changed_ = on; }

  FSTOK_BBROWSER* BROWSER = nullptr;
  QPushButton* PBKAYDET_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QPushButton* PBHSEC_BUTTON = nullptr;
  QPushButton* PBHKALDIR_BUTTON = nullptr;
  ARRAYSERVER* rows() const { return rows_.get(); }

public slots:
  void PBKAYDET();
  void PBIPTAL();
  void PBHSEC() { set_all(true); }
  void PBHKALDIR() { set_all(false); }
  // Delete in the grid: empties a price cell.
  void FDELETE();

private:
  bool CELLEDIT(ui::CellEditEvent& e);
  // The save question of the closing dialog; false (İptal) keeps it open.
  bool SONKONT();
  void DOKAYDET();
  void DOIPTAL();
  void set_all(bool in_stock);

  std::shared_ptr<ARRAYSERVER> rows_;
  maint::MatrixHandBack& result_;
  std::uint32_t row_ = 0;
  bool changed_ = false;
};

} // namespace zeva::maint_ui
