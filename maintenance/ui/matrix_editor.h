#pragma once
// The reference-matrix editor: the open farm's ZVAREFMAT.DBF read whole into
// memory and shown in a grid, one row per feed ingredient. Nutrient cells are
// typed in place; name and group go through the per-ingredient form, price and
// stock through the price and stock dialog; row commands, the cell clipboard,
// column arithmetic and the nutrient tools change the rows in memory, and
// "Kaydet" writes them back whole.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <vector>

#include "maintenance/editor_claims.h"
#include "maintenance/editor_rows.h"
#include "maintenance/matrix_rules.h"
#include "maintenance/matrix_table.h"
#include "maintenance/tables_read.h"
#include "maintenance/ui/editor_parts.h"
#include "platform/ui/shell_window.h"

namespace zeva::maint_ui {

namespace rm_id {
inline constexpr int kSave = 17249, kExit = 17251, kCut = 17253, kCopy = 17254, kPaste = 17255;
inline constexpr int kPriceStock = 17257, kForm = 17258, kAppend = 17260, kInsert = 17261, kDelete = 17262;
inline constexpr int kChoose = 17264, kMove = 17265, kTop = 17267, kPrevious = 17268, kNext = 17269,
                     kBottom = 17270;
inline constexpr int kCalculator = 17272, kColumnMath = 17273, kLink = 17275, kDcad = 17277, kEd = 17278;
inline constexpr int kCascade = 17280, kTile = 17282, kHelpIndex = 17284, kHelpContents = 17285,
                     kContextHelp = 17286, kAbout = 32031;
// Context menu.
inline constexpr int kCtxMove = 17617;
}  // namespace rm_id

ui::MenuTable STANDARDSHELLMENU();
ui::MenuTable DW_CONT_MENU();

// The matrix grid: a deleted row, a changed field or changed rows mark the
// editor changed (RMCHANGE). Enter in an open nutrient cell stores it and goes
// on to the row below, so a column can be typed downwards.
class RMAT_BBROWSER : public EditorGrid {
  Q_OBJECT
public:
  explicit RMAT_BBROWSER(QWidget* owner);

protected:
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class RM_EDIT_WINDOW : public ui::ChildWindow {
  Q_OBJECT
  Q_PROPERTY(bool RMCHANGE READ RMCHANGE WRITE set_RMCHANGE)
public:
  explicit RM_EDIT_WINDOW(ui::ShellWindow* shell);
  ~RM_EDIT_WINDOW() override;

  // Claims the matrix, creates it when missing, reads the nutrient definitions
  // and the matrix behind the wait notice and shows the rows. False when the
  // window cannot open (the user has been told); the caller then discards it
  // unshown.
  bool POSTINIT();

  RMAT_BBROWSER* BROWSER = nullptr;
  QLineEdit* SLE_ARA = nullptr;
  QPushButton* PBARA_BUTTON = nullptr;
  QPushButton* PBAHELP_BUTTON = nullptr;

  bool RMCHANGE() const { return changed_; }
  void set_RMCHANGE(bool on) { changed_ = on; }
  // The matrix was saved while the window was open (the backup question).
  bool saved() const { return saved_; }

  ARRAYSERVER* rows() const { return rows_.get(); }
  const std::vector<maint::MatrixNutrient>& nutrients() const { return nutrients_; }
  const std::vector<FieldDesc>& fields() const { return fields_; }
  // The result of the per-ingredient form or the price and stock dialog.
  maint::MatrixHandBack& handback() { return handback_; }
  // The row chosen with "Seç..." (0: none).
  std::uint32_t row_to_move() const { return chosen_.recno(); }

public slots:
  // File.
  void KAYDET();
  bool RMATRIXKAYDI();
  void CLOSE();
  // Cell clipboard and the Delete key (nutrient columns only).
  void CUT();
  void COPY();
  void PASTE();
  void FDELETE();
  // Dialogs.
  void FISTOEDIT();
  void RMEDIT();
  // Rows.
  bool YM_EKLE();
  void INSBLNKYM();
  void YMDELETE();
  void YMSEC();
  void YMKAYDIR();
  bool DODELETE();
  void GOTOP();
  void GOPREVIOUS();
  void GONEXT();
  void GOBOTTOM();
  // Tools.
  void WIN_HESMAK();
  void COLMATHBM();
  void BMBAGLA();
  void ED_CALC();
  void DCAD_CALC();
  // Search, help, about.
  void PBARA();
  void PBAHELP();
  void HELPINDEX();
  void HELPCONTENTS();
  void CONTEXTHELP();
  void HAKKINDA();

protected:
  bool QUERYCLOSE() override;
  void on_close() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool CELLEDIT(ui::CellEditEvent& e);
  void CELLDOUBLECLICK(int column);
  void set_up_grid();
  // The current cell of a nutrient column, or nothing.
  bool nutrient_cell() const;
  // Stores an open cell editor before a command works on the rows.
  void store_edit();
  // Frames a command that changes many rows: the grid neither paints nor hears
  // the rows until `done`, then refreshes once.
  template <class Fn>
  void bulk(Fn&& fn);
  void enable_move(bool on);
  // Row changes that keep the chosen row with its ingredient.
  bool insert_row(std::uint32_t p);
  bool delete_row(std::uint32_t p);
  void ion_balance(maint::IonBalance kind, const char* question);
  // The name search: `asked` by the search button (a box when nothing
  // matches), else as the name is typed (the status line says it).
  void search(bool asked);
  // After a save that failed: why, in a box.
  void report_save_failure(const std::string& error);

  // The matrix's rows are this window's while it is open: the nutrient editor
  // (which rebuilds the matrix) is refused meanwhile, and this one while it is open.
  std::unique_ptr<maint::TableClaim> claim_;
  maint::TablesRead read_;  // the farm's reference tables as the editor read them
  std::shared_ptr<ARRAYSERVER> rows_;
  std::vector<FieldDesc> fields_;
  std::vector<maint::MatrixNutrient> nutrients_;
  maint::MatrixHandBack handback_;
  maint::ChosenRow chosen_;
  bool changed_ = false;
  bool saved_ = false;
};

// The quick help of the matrix editor.
class AYARDIM_DLG : public ui::Dialog {
  Q_OBJECT
public:
  explicit AYARDIM_DLG(QWidget* owner);
  QLabel* FT_ACIKLA = nullptr;
  QPushButton* PBOK_BUTTON = nullptr;

public slots:
  void PBOK() { end_dialog(1); }
};

} // namespace zeva::maint_ui
