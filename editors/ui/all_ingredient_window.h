#pragma once
// OALL_ING_WIN, the all-ingredient window of an open multi-mix set: one grid
// row per distinct ingredient of the set with the shared price, the set-wide
// fixed, lower and upper amounts in tons, and the multi-mix solution with its
// costs. From it the user solves the set, carries prices and valid flags into
// every formula, adds ingredients and similar ingredients to the set, sees how
// an ingredient splits over the formulas, sweeps one ingredient's price, and
// chooses a formula for the single-formula windows.
//
// The working copy and the set-wide commands are editors::SetSheet and
// editors/set_edits.h, set_sweep.h; the window adds the grid, the menus, the
// cost boxes and status picture, the dialogs and the progress of the sweep.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "common/ui/editor_grids.h"
#include "common/ui/grid_footer.h"
#include "editors/set_sheet.h"
#include "mixes/multi_mix.h"
#include "mixes/formula_editors.h"
#include "platform/ui/shell_window.h"

namespace zeva::ui {

class ALERT;

// The window joins the editors' coordinator as the set's own window
// (mixes::ShownFormula::whole_set()): the set's occasions (its commands, a save, another formula
// chosen) have it write its grid back with the formula windows and take the
// set-wide rows again after them.
class OALL_ING_WIN : public ChildWindow, public mixes::FormulaWindow {
  Q_OBJECT
  Q_PROPERTY(bool GIRDEG READ GIRDEG WRITE set_GIRDEG)
public:
  explicit OALL_ING_WIN(ShellWindow* shell);
  ~OALL_ING_WIN() override;

  bool GIRDEG() const { return sheet_.changed(); }
  void set_GIRDEG(bool on) { sheet_.set_changed(on); }
  editors::SetSheet& sheet() { return sheet_; }

  YM_MB_BBROWSER* BROWSER = nullptr;
  QComboBox* CB_FORMUL_LIST = nullptr;
  QLineEdit* MBS_ACIKLAMA = nullptr;
  QLabel* FT_YEMMADDELERI = nullptr;   // the grid's label
  QLabel* FT_SAKLANMAZ = nullptr;      // the set-wide amounts live only while the set is open
  QLineEdit* SLE_COZUM_MAL = nullptr;
  QLineEdit* SLE_OCOZUM_MAL = nullptr;
  QLineEdit* SLE_COZUM_FARKI = nullptr;
  QLineEdit* SLE_KCOZUM_MAL = nullptr;
  QLineEdit* SLE_KCOZUM_FARKI = nullptr;
  QPushButton* PBDURUM = nullptr;
  GridFooter* FOOTERS = nullptr;

  // The grid's current record and field (0 when none).
  std::uint32_t current_record() const;
  std::uint32_t current_field() const;
  // The progress dialog while a sweep runs (null otherwise).
  ALERT* sweep_progress() const { return alert_; }
  // A formula chosen in CB_FORMUL_LIST (item n, 1 = all formulas); acts once
  // the combo box's own handling is over.
  void ITEMSELECT(int n);
  // CB_FORMUL_LIST names the formula of the set whose windows are open, and
  // with none open (however they were closed) shows "Tüm Formüller".
  void chooser_follows_windows();

  // The coordinator's steps (nothing else calls them): the grid goes into the
  // set-wide rows; the grid and its footers show the set-wide rows again
  // (`except` the window's own copy: it is up to date); the status picture and
  // the cost boxes follow the set's solve.
  void write_copies(bool closing) override;
  void take_rows(Copy except) override;
  void take_solution() override { take_rows(nullptr); }
  void show_state() override;

public slots:
  void CLOSE();
  void CUT();
  void COPY();
  void PASTE();
  void CLEAR();
  void FDELETE();
  void YMSTOKKONT();
  void YEMMADEKLE();
  void PBCOZUM_MB();
  void MARJ_EKO_ANALIZ_SB();
  void BENZER_HM_OLUSTUR();
  void CMFRMLREDGLM();
  void WIN_HESMAK();
  void CONTEXTHELP();
  void SETCBITEM();
  void CB_PAINT() { SETCBITEM(); }
  void BASDURUM();
  void COZDURUM();
  void MALIYETVEFARKLARI();

protected:
  // While a sweep runs inside this window's command the window stays: the
  // sweep is stopped and the window closes once it has ended.
  bool QUERYCLOSE() override;
  void on_close() override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  void POSTINIT();
  void set_up_grid();
  // The grid shows the set-wide rows again (after a command changed them), on
  // record `recno` and `column`.
  void show_table(std::uint32_t recno, int column);
  void show_footers();
  // The digits of the widest total the open set can reach (editors::set_total_digits),
  // and the cost boxes made wide enough for it.
  int total_digits() const;
  void size_cost_boxes();
  // The grid, its footers, the cost boxes and the note placed in the window's size.
  void lay_out();
  bool CELLEDIT(CellEditEvent& e);
  void EDITCHANGE(QLineEdit* editor);
  // A command that changes the set, through the coordinator: the cell being
  // typed is stored, every window of the set writes back, the single-formula
  // windows close and their formula goes back into the set, then `work`; when
  // it changed the set, the grid shows the set-wide rows again, with the focus.
  // Returns what `work` returned.
  mixes::WorkOutcome set_command(const std::function<mixes::WorkOutcome()>& work = {});
  void after_cell_command(editors::CellResult r, std::uint32_t field);
  // The set changed: its solution is out of date, here and in the formula windows.
  void set_changed();
  void enable_distribution();

  editors::SetSheet sheet_{formula::mbset()};
  QRect note_line_;  // FT_SAKLANMAZ's place beside the grid's label
  ALERT* alert_ = nullptr;
  bool close_after_sweep_ = false;
};

} // namespace zeva::ui
