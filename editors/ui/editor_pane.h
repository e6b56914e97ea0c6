#pragma once
// One working copy (editors/sheet.h) in a grid inside an editor window: the
// grid's cell rules, the typing filter, the one-cell clipboard, the context
// menu, and (in the derived panes) the row commands of its rows. The window
// around it (editor_window.h) holds the menu bar, the solve panel and the
// write-back when it closes. The ingredient, nutrient and matrix windows hold
// one pane; the split-screen window two, over the same formula.
//
// A pane's row commands run through the formula's coordinator
// (mixes/formula_editors.h): every pane of every window writes its edits back
// first, and afterwards the other panes take the rows again, so no two panes
// show the formula differently.
#include <QIcon>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/grid.h"
#include "editors/sheet.h"
#include "mixes/formula_editors.h"
#include "platform/ui/menu.h"

namespace zeva::ui {

class EditorWindow;

class EditorPane : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool GIRDEG READ GIRDEG WRITE set_GIRDEG)
public:
  ~EditorPane() override;

  EditorWindow* host() const { return host_; }
  Grid* grid() const { return grid_; }
  editors::Sheet& sheet() const { return *sheet_; }
  Menu* context_menu() const { return context_.get(); }

  // The pane's changed flag: its working copy differs from the formula.
  bool GIRDEG() const;
  void set_GIRDEG(bool on);
  // The pane's grid has the focus.
  bool ISACTIVE() const;

  // The grid's current record and field (0 when none).
  std::uint32_t current_record() const;
  std::uint32_t current_field() const;

  // A new working copy of the formula's rows and the grid over it (its
  // columns the first time).
  virtual void POSTINIT();

  // Runs the pane's command of that name; false when it has none.
  bool send(const QString& command);

  // Stores the cell being edited into the working copy.
  void TRICKSERVER();
  // Writes the working copy into the formula when it was changed.
  virtual void write_back(editors::WriteBack how) = 0;
  // A new working copy of the formula's rows, keeping the current row and
  // column: another pane or a dialog changed the formula. Asked by the
  // coordinator (through the window) only.
  virtual void retake();
  // A new working copy of the solved rows.
  virtual void take_solution() = 0;
  // The window closes: the grid lets go of its rows.
  void close_rows();

  // The grid's edit stages (the pane's cell rules).
  virtual bool CELLEDIT(CellEditEvent& e) = 0;

public slots:
  void CUT();
  void COPY();
  void PASTE();
  void CLEAR();
  void FDELETE();
  // The window's status bar (the stock hint of the ingredient grid).
  void STATUSMESSAGE(const QString& text);

protected:
  EditorPane(EditorWindow* host, const QString& name);
  // Takes the grid (a child of the pane) and the sheet, and builds the context
  // menu; its commands go to the pane, else to the window, else to the shell.
  void build(Grid* grid, editors::Sheet* sheet, const MenuTable& context);

  // The grid set-up shared by the panes; `zebra` is the background of rows
  // with an odd record number.
  void set_up_grid(const QColor& zebra);
  // The grid columns of the ingredient and constraint rows: opened in order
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
  // The last two stages of an edit of a number cell in fields first..last: a
  // changed, non-empty text is replaced by what `stored` makes of it (nothing
  // refuses the value); a stored value marks the pane changed and resets the
  // window's status picture.
  using StoredText =
      std::function<std::optional<std::string>(std::uint32_t recno, const std::string& typed, std::string* error)>;
  bool number_cell(CellEditEvent& e, std::uint32_t first, std::uint32_t last, const StoredText& stored);
  // The field of the grid's display column, 0 for a column without one.
  std::uint32_t field_of(int column) const;
  // What a refused cell command tells the user.
  void refused(editors::CellResult r);
  // The typing filter of the pane's number cells.
  // Places the grid in the pane (the default fills it).
  virtual void place_grid();
  // The sheet takes the formula's rows: a new working copy (POSTINIT), and
  // again after another pane's command (retake, keeping what it can).
  virtual void take_new() = 0;
  virtual void take_rows() = 0;
  // The grid's columns (POSTINIT, the first time).
  virtual void add_columns() = 0;

  // Runs a row command, a view or an add dialog of the pane through the
  // formula's coordinator: every window of the formula writes its edits back
  // first; when `work` returns true (it changed the formula's rows) the other
  // panes and windows take them again, and this pane too unless
  // `self_updated` (the work brought its copy up to date). Returns what `work`
  // returned.
  mixes::WorkOutcome command(const std::function<mixes::WorkOutcome()>& work, bool self_updated);
  // A command whose add dialog (`dialog` runs it and returns its NRESULT, 1
  // when rows were added) changes the formula: every pane takes the rows
  // (a formula without constraint rows receives the weight and dry-matter
  // rows too), the shell's menu follows and the grid has the focus.
  bool add_rows(const std::function<int()>& dialog);
  // Inside a command: runs `remove` (rows leave the sheet and the formula) with
  // the grid's drawing held, then goes to the row now at `recno` (or the last)
  // in `column`; the shell's menu follows.
  void delete_rows(std::uint32_t recno, int column, const std::function<void()>& remove);

  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  Grid* grid_ = nullptr;

private:
  void edit_change(QLineEdit* editor);
  void after_cell_command(editors::CellResult r);

  EditorWindow* host_;
  editors::Sheet* sheet_ = nullptr;
  std::unique_ptr<Menu> context_;
  QIcon down_, up_;
};

} // namespace zeva::ui
