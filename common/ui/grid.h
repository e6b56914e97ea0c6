#pragma once
// The data grid of the editors and pick lists: a QTableView over an in-memory
// array server (zeva::ARRAYSERVER). It stands in for the grid component of the
// Windows platform (BBROWSER with its array server): open columns over fields, picture
// and check columns that are no fields, two-line captions, colour conditions
// written as code, key commands that call window methods by name, typed-
// character capture, cell editing in stages, hit testing, frozen columns, and
// painting that can be suspended.
//
// The grid is a client of its server: every notification reaches the virtual
// NOTIFY first, so a grid subclass can react (set its owner's changed flag) and
// then call the base, which keeps the view in step with the rows. The server's
// record pointer and the grid's current row follow each other.
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/array_server.h"

namespace zeva::ui {

class Grid;
class GridModel;

// One row as the colour conditions and picture columns see it.
struct GridRow {
  const ARRAYSERVER& server;
  std::uint32_t recno;  // 1-based record number
  const Row& row;
  // The field's value as text (texts as stored, other values in their text form);
  // empty for an unknown field.
  std::string text(const FieldRef& field) const;
  Usual value(const FieldRef& field) const;
};

struct ColourCondition {
  std::function<bool(const GridRow&)> when;
  std::optional<QColor> text;        // text colour while `when` holds
  std::optional<QColor> background;  // background while `when` holds
};

// Rows with an odd record number ("Server:RecNo%2>0") get the background.
ColourCondition odd_rows(QColor background);
// Red text when the field's text, left-trimmed, begins with "*" (a violated limit).
ColourCondition leading_star(const FieldRef& field, QColor text = QColor(255, 0, 0));
// Text colour for the rows whose outside flag (by record number) is false.
ColourCondition row_flag(std::function<bool(std::uint32_t recno)> flag, QColor text);

enum class ColumnKind { Data, Picture, Check };

class GridColumn {
public:
  virtual ~GridColumn() = default;

  QString name;                  // the field name, or the column's own name
  ColumnKind kind = ColumnKind::Data;
  std::uint32_t field = 0;       // 1-based field of the server; 0 for no field
  QString caption;               // "\r\n" (or "\n") separates the two caption lines
  int width = -1;                // pixels; -1: from the field's length
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::Alignment caption_alignment = Qt::AlignCenter;
  bool editable = true;
  bool bold = false;
  bool view_as_checkbox = false;  // a logical field drawn (and toggled) as a check box
  std::vector<ColourCondition> conditions;  // before the grid-wide ones
  // Picture columns: the picture of a row (a null icon draws nothing).
  std::function<QIcon(const GridRow&)> picture;
  QSize picture_size{16, 16};
};

// A check column that is no field: it keeps one mark per record itself.
class CheckColumn : public GridColumn {
public:
  explicit CheckColumn(Grid* grid) : grid_(grid) { kind = ColumnKind::Check; editable = false; }
  bool CHECKED() const;  // the current record is marked
  void CHECK();
  void UNCHECK();
  void UNCHECKALL();
  std::size_t CHECKEDCOUNT() const { return marks_.size(); }
  bool is_marked(std::uint32_t recno) const { return marks_.count(recno) != 0; }
  const std::set<std::uint32_t>& marks() const { return marks_; }

private:
  Grid* grid_;
  std::set<std::uint32_t> marks_;
};

// The cell under a point: column and row are 1-based; the caption row gives row
// 0, the row-selector area column 0, and space beyond the last row or column 0.
struct GridCell {
  int column = 0;
  int row = 0;
  bool operator==(const GridCell&) const = default;
};

struct GridMouseEvent {
  Qt::MouseButton button = Qt::NoButton;
  QPoint pos;                          // in the grid's own coordinates
  class QMouseEvent* qt_event = nullptr;  // the event when it came from Qt
  int BUTTONID() const;                // 1 left, 2 right, 3 middle, else 0
  bool ISLEFTBUTTON() const { return button == Qt::LeftButton; }
};

// The stages of a cell edit, numbered as the grid component numbered them.
enum class EditMode { Begin = 1, Taking = 3, Written = 7 };

class CellEditEvent {
public:
  EditMode mode = EditMode::Begin;
  int column = 0;              // 1-based display column
  std::uint32_t recno = 0;     // the edited record
  QString original;            // the cell's text when the edit began
  QWidget* editor = nullptr;   // the edit control (QLineEdit or QComboBox); null at Begin

  // The editor's text (Taking), and replacing it before it is stored (the
  // replacement is no typing: on_edit_change does not hear it).
  QString text() const;
  void set_text(const QString& t);
  bool modified() const { return text() != original; }
  QLineEdit* line_edit() const;
  // At Begin: edit with a drop-down combo box of these items instead of a line.
  void use_combo(const QStringList& items, bool editable = true) {
    combo_items = items;
    combo_editable = editable;
    want_combo = true;
  }

  bool want_combo = false;
  bool combo_editable = true;
  QStringList combo_items;
};

class Grid : public QTableView, public DataServerClient {
  Q_OBJECT
public:
  explicit Grid(QWidget* owner);
  ~Grid() override;

  // The window that created the grid (its flags are set by the subclasses).
  QObject* owner() const { return owner_; }

  // Attaches a server (null detaches). The grid shares ownership of it.
  void USE(std::shared_ptr<ARRAYSERVER> server);
  ARRAYSERVER* SERVER() const { return server_.get(); }
  std::shared_ptr<ARRAYSERVER> shared_server() const { return server_; }

  // Open columns, in display order.
  GridColumn* add_column(const QString& field_name, int position = 0);  // 0: at the end
  // Opens a column per field at the end, the view reset once for all of them
  // (a grid of many columns: each add_column resets it).
  std::vector<GridColumn*> add_columns(const QStringList& field_names);
  GridColumn* add_picture_column(const QString& name, std::function<QIcon(const GridRow&)> picture,
                                 int position = 0);
  CheckColumn* add_check_column(const QString& name, int position = 0);
  // Opens a column made elsewhere (a column subclass).
  GridColumn* open_column(std::unique_ptr<GridColumn> c, int position = 0);
  // One column per field of the server, in field order.
  void add_all_columns();
  void remove_columns();
  GridColumn* GETOPENCOLUMN(const QString& name) const;
  GridColumn* GETCOLUMN(int position) const;  // 1-based
  int column_count() const { return int(columns_.size()); }
  int column_position(const GridColumn* c) const;  // 1-based, 0 when not open
  // Applies changed column settings (captions, widths, alignment) to the view.
  void apply_columns();

  // Grid-wide colour conditions, after the columns' own.
  void add_condition(ColourCondition c) { conditions_.push_back(std::move(c)); }
  void clear_conditions() { conditions_.clear(); }
  // The text and background colours of a cell as the conditions make them
  // (invalid colours: the default ones).
  std::pair<QColor, QColor> cell_colours(int row, int column) const;
  QString cell_text(int row, int column) const;  // 1-based row position and column

  // Look.
  void ENABLESELECTOR(bool on);
  void set_grid_colour(const QColor& c);
  void set_caption_font(const QFont& f);
  void set_columns_movable(bool on);
  // The first n columns stay when scrolling. The others then scroll by whole
  // columns: the first shown beside the fixed ones is never partly under them.
  void set_frozen_columns(int n);
  int frozen_columns() const { return frozen_; }
  // A fixed column is in view as it is; another is brought out from under them.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QTableView* frozen_view() const { return frozen_view_; }

  // Current cell. Rows are 1-based positions among the shown rows.
  int CURRENTCOLUMN() const;
  void set_CURRENTCOLUMN(int column);
  int GETROWNO() const;  // 0 when the grid has no current row
  int row_count() const;
  std::uint32_t recno_at(int row) const;  // 0 when out of range
  int row_of_recno(std::uint32_t recno) const;  // 0 when not shown
  void go_to_row(int row);

  GridCell GETCELLTOPOINT(const QPoint& pos) const;

  // Keys: a key (with its modifiers) calls the target's method of that name.
  void bind_key(int key, QObject* target, const QString& command,
                Qt::KeyboardModifiers mods = Qt::NoModifier);
  // Typed characters (code 32 and above) reach this first; true consumes one.
  std::function<bool(QChar)> on_char;

  // Cell editing. on_cell_edit is asked at every stage (see EditMode); false at
  // Begin refuses the edit, false at Taking throws the typed value away.
  std::function<bool(CellEditEvent&)> on_cell_edit;
  // Every change of the cell editor's text.
  std::function<void(QLineEdit*)> on_edit_change;
  virtual bool CELLEDIT(CellEditEvent& e);
  bool begin_edit();     // opens the editor on the current cell
  void commit_edit();    // stores the open editor's value
  void cancel_edit();    // closes the open editor without storing
  bool is_editing() const;
  QWidget* open_editor() const { return editor_; }
  // Toggles a check-box cell through the edit stages (Space on such a cell).
  bool toggle_check_cell();

  // Mouse: the grid component's handling moves the current cell to the point.
  virtual void MOUSEBUTTONDOWN(GridMouseEvent& e);

  // Server notifications (see the file comment).
  std::optional<bool> NOTIFY(ARRAYSERVER& server, Notify kind, const std::string& description) override;

  // Painting.
  void SUSPENDUPDATE();
  void RESTOREUPDATE();
  bool updates_suspended() const { return suspend_ > 0; }
  // Re-reads the rows and puts the current cell back on the server's record.
  void REFRESH();
  // Qt's reset of the view (the model's rows changed): the open editor goes with it.
  void reset() override;

  // The selected cells (or the current one) as tab-separated lines on the clipboard.
  QString copy_cells();

signals:
  void cell_edited(int row, int column);

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void commitData(QWidget* editor) override;

private:
  friend class GridModel;
  friend class GridDelegate;
  friend class CheckColumn;
  void sync_from_server();
  void layout_frozen();
  // `field`: the field's position when the caller knows it (0: looked up by name).
  std::unique_ptr<GridColumn> data_column(const QString& field_name, std::uint32_t field = 0) const;
  // The scroll positions that put a column's left edge at the fixed columns'
  // right edge, ascending; empty without fixed columns.
  std::vector<int> column_stops() const;
  void snap_to_column(int value);
  Usual field_value(std::uint32_t recno, std::uint32_t field) const;

  QPointer<QObject> owner_;
  std::shared_ptr<ARRAYSERVER> server_;
  GridModel* model_ = nullptr;
  std::vector<std::unique_ptr<GridColumn>> columns_;
  std::vector<ColourCondition> conditions_;
  struct Binding {
    QPointer<QObject> target;
    QString command;
  };
  std::map<std::pair<int, int>, Binding> keys_;
  int suspend_ = 0;
  bool syncing_ = false;
  int current_column_ = 1;
  int frozen_ = 0;
  QTableView* frozen_view_ = nullptr;
  int scrolled_to_ = 0;  // the last horizontal scroll position taken
  bool snapping_ = false;
  QPointer<QWidget> editor_;
};

// Sets a logical property of the owner to TRUE by name: the owner's Q_PROPERTY
// of that name when it declares one (its WRITE method runs), else a dynamic one.
void set_owner_flag(QObject* owner, const char* name, bool value = true);
bool owner_flag(const QObject* owner, const char* name);

} // namespace zeva::ui
