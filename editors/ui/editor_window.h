#pragma once
// The frame of the single-formula editors: an MDI child of the shell showing
// one working copy (editors/sheet.h) in a grid, with the one-cell clipboard,
// the write-back on close and on request (SONKONT2), the calculator, help and
// about commands, the formula combobox of a set's formula and, in the
// ingredient and nutrient windows, the solve panel: the status button and the
// five cost boxes.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "common/ui/grid.h"
#include "editors/sheet.h"
#include "platform/ui/shell_window.h"

namespace zeva::ui {

class EditorWindow : public ChildWindow {
  Q_OBJECT
  Q_PROPERTY(bool GIRDEG READ GIRDEG WRITE set_GIRDEG)
public:
  ~EditorWindow() override;

  // The window's changed flag: its working copy differs from the formula.
  bool GIRDEG() const;
  void set_GIRDEG(bool on);

  Grid* grid() const { return grid_; }
  editors::Sheet& sheet() const { return *sheet_; }

  // The solve panel (null in the matrix window).
  QPushButton* PBDURUM = nullptr;
  QLineEdit* SLE_COZUM_MAL = nullptr;
  QLineEdit* SLE_OCOZUM_MAL = nullptr;
  QLineEdit* SLE_COZUM_FARKI = nullptr;
  QLineEdit* SLE_KCOZUM_MAL = nullptr;
  QLineEdit* SLE_KCOZUM_FARKI = nullptr;
  // The formula of the set (multi-mix mode only; null otherwise).
  QComboBox* CB_FORMUL_LIST = nullptr;

  // A choice in the formula combobox (entry n, 1-based): handed to the shell
  // once this window's own handling is over.
  void ITEMSELECT(int n);

  // The grid's current record and field (0 when none).
  std::uint32_t current_record() const;
  std::uint32_t current_field() const;

public slots:
  // Closes the window once the command that asked for it is over.
  void CLOSE();
  void CUT();
  void COPY();
  void PASTE();
  void CLEAR();
  void FDELETE();
  void WIN_HESMAK();
  void CONTEXTHELP();
  void OHAKKINDA();
  // Writes the working copy back; the window stays open.
  void SONKONT2();
  // The status picture: "not solved", or as the last solve ended.
  void BASDURUM();
  void COZDURUM();
  void MALIYETVEFARKLARI();

  // The grid's edit stages (the window's cell rules).
  virtual bool CELLEDIT(CellEditEvent& e) = 0;

protected:
  EditorWindow(ShellWindow* shell, const QString& class_name, const QString& caption);
  // Builds the grid, the formula combobox and (solve_panel) the status button and
  // cost boxes; called by the derived window's constructor with its grid and sheet.
  void build_frame(Grid* grid, editors::Sheet* sheet, bool solve_panel);

  // The grid set-up shared by the three windows; `zebra` is the background of
  // rows with an odd record number.
  void set_up_grid(const QColor& zebra);
  // The grid columns of the ingredient and nutrient windows: opened in order
  // with numbers right-aligned; the first (the code) centred and bold, the
  // `left` ones left-aligned, the `marked` ones red for a value marked "*"; then
  // the picture column of the limit arrows in seventh place.
  struct ColumnSpec {
    const char* field;
    QString caption;
    bool editable;
  };
  void add_limit_columns(const std::vector<ColumnSpec>& columns, std::initializer_list<const char*> left,
                         std::initializer_list<const char*> marked, const char* picture_column,
                         std::function<editors::LimitPicture(std::uint32_t recno)> picture);
  // Puts the sheet's (new) server into the grid and goes to the record and column.
  void show_sheet(std::uint32_t recno = 1, int column = 3);
  // Fits each column to its caption and its widest cell text.
  void fit_columns();
  // Stores the cell being edited (TRICKSERVER).
  void commit_cell();
  // The shell is in multi-mix mode (the window edits a set's formula).
  static bool set_mode();
  // The last two stages of an edit of a number cell in fields first..last: a
  // changed, non-empty text is replaced by what `stored` makes of it (nothing
  // refuses the value); a stored value marks the window changed and, in a
  // solve-panel window, resets the status picture.
  using StoredText = std::function<std::optional<std::string>(std::uint32_t recno, const std::string& typed)>;
  bool number_cell(CellEditEvent& e, std::uint32_t first, std::uint32_t last, const StoredText& stored);
  // The field of the grid's display column, 0 for a column without one.
  std::uint32_t field_of(int column) const;
  // What a refused cell command tells the user.
  void refused(editors::CellResult r);
  // After a change of rows: the shell's single-mix menu follows the formula.
  void menu_state_changed();
  // The window's menu bar and context menu; items whose command neither the
  // window nor the shell answers are disabled.
  void put_menus(const MenuTable& bar, const MenuTable& context);

  // The write-back of the window's sheet.
  virtual void write_back(editors::WriteBack how);
  // The solve: write back, solve with the progress dialog, status and costs;
  // false when the solve was refused or stopped.
  bool solve();
  // The typing filter of the window's number cells.
  virtual std::string typing_filter(const std::string& text) const;

  void on_close() override;
  void resizeEvent(QResizeEvent* e) override;
  virtual void lay_out();

  Grid* grid_ = nullptr;

private:
  void build_solve_panel();
  void edit_change(QLineEdit* editor);
  void after_cell_command(editors::CellResult r);

  editors::Sheet* sheet_ = nullptr;
  QIcon down_, up_;
  bool edit_guard_ = false;
  bool has_panel_ = false;
};

} // namespace zeva::ui
