#pragma once
// Small control subclasses of the dialogs: an edit and a list box on which
// Escape cancels the dialog, a combo box whose items carry values, a list view
// that ticks its own check boxes, list-view column fitting, a progress bar that
// advances by one step, and the grid whose check-box columns toggle on a click.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVariant>
#include <optional>

#include "common/ui/grid.h"

namespace zeva::ui {

// List views are QTreeWidgets in report form. Fits every column to the wider of
// its items and its caption; a list view without columns is left alone.
void AUTOSIZE(QTreeWidget* list);
void AUTOSIZE(QTreeWidget* list, int column);
// Draws the grid lines between the cells of a list view in report form.
void show_grid_lines(QTreeWidget* list);

// True when the point (in the list's viewport) lies on an item's check box.
bool point_on_item_state_image(const QTreeWidget* list, const QPoint& pos);

// The windows' calculator command (WIN_HESMAK): starts the desktop's
// calculator; when none can be started, a warning owned by `owner` says why.
void start_calculator(QWidget* owner);

// A combo box whose items carry values given when the list is filled.
class COMBOBOXEX : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;
  void add_item(const QString& text, const QVariant& value) { addItem(text, value); }
  // The value of the current item; nothing when no item is current.
  std::optional<QVariant> VALUE() const;
};

// Single-line edit of the dialogs: Escape calls the owning dialog's PBIPTAL.
class XQSLE : public QLineEdit {
  Q_OBJECT
public:
  using QLineEdit::QLineEdit;

protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// List box with the same Escape behaviour.
class XQLISTBOX : public QListWidget {
  Q_OBJECT
public:
  using QListWidget::QListWidget;

protected:
  void keyPressEvent(QKeyEvent* e) override;
};

class XQCOMBOBOX : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;
};

// A toolbar without owner and without bands.
class XQTOOLBAR : public QToolBar {
  Q_OBJECT
public:
  explicit XQTOOLBAR(QWidget* = nullptr) : QToolBar(nullptr) { setMovable(false); }
};

class XQPROGBAR : public QProgressBar {
  Q_OBJECT
public:
  using QProgressBar::QProgressBar;
  int step = 1;
  // Advances the bar by one step.
  void MOVEBAR() { setValue(std::min(maximum(), value() < minimum() ? minimum() + step : value() + step)); }
};

// A list view that ticks its item check boxes itself: a left press or a double
// click on an item's check box flips it; a click on the label or icon does not.
class LSTVIEW_ : public QTreeWidget {
  Q_OBJECT
public:
  explicit LSTVIEW_(QWidget* owner = nullptr);
  bool CHECKBOXES = true;  // the list shows check boxes (set by the dialogs)
  bool GETCHECKBOXATPOSITION_(const QPoint& viewport_pos) const;

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
  void toggle_at(const QPoint& pos);
};

// A grid column that shows a logical field as a check box; a click on it
// (through CBBROWSER) flips the field and writes it at once.
class CHKBOXCOLUMN : public GridColumn {
public:
  CHKBOXCOLUMN(Grid* owner, const FieldRef& field);
  FieldRef VELD;
  void ONCLICK();

private:
  Grid* grid_;
};

// A right-aligned data column with a centred caption.
GridColumn* RDATACOLUMN(Grid* grid, const QString& field_name, int position = 0);

// A grid whose check-box columns toggle on a left click in a data cell.
class CBBROWSER : public Grid {
  Q_OBJECT
public:
  using Grid::Grid;
  void MOUSEBUTTONDOWN(GridMouseEvent& e) override;
  virtual void CELLCLICKED(const GridCell& cell);
};

} // namespace zeva::ui
