/*
 * Shows the records of an ARRAYSERVER in a QTableView, with optional leading columns held fixed
 * while the rest scroll. GridModel keeps the record numbers of the shown rows and reads every cell
 * through Grid::field_value, so the current record shows the server's edit buffer. GridDelegate
 * runs each edit through CELLEDIT in three stages (Begin, Taking, Written) and writes through the
 * model's setData into the server. The grid is a registered client of the server: NOTIFY turns the
 * server's changes into a rebuild, a cursor move or a repainted row, and a cursor move in the view
 * goes back as GOTO, with syncing_ keeping the two directions from echoing each other. The fixed
 * columns are a second view laid over the left edge that shares the model and the selection model;
 * shared scroll bars and snapping to column starts keep the two views aligned.
 */
#include "common/ui/grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "common/string_utils.h"
#include "platform/ui/command.h"

namespace zeva::ui {

// ---------------------------------------------------------------------------
// Helpers

std::string GridRow::text(const FieldRef& field) const {
  // Text fields come back as they are and nil as an empty string; any other value goes through
  // AsString.
  const Usual v = value(field);
  if (is_text(v)) return std::get<std::string>(v);
  if (is_nil(v)) return {};
  return AsString(v);
}

Usual GridRow::value(const FieldRef& field) const {
  // Field positions are 1-based and FIELDPOS gives 0 for an unknown field; a position past the end
  // of a short row also gives Nil instead of reading beyond the row.
  const std::uint32_t pos = server.FIELDPOS(field);
  if (pos == 0 || pos > row.size()) return Nil{};
  return row[pos - 1];
}

ColourCondition odd_rows(QColor background) {
  // Matches by record number, not by shown row: records 1, 3, 5 and so on are shaded, so when
  // deleted records are hidden the bands follow the records. Only the background is set.
  return ColourCondition{[](const GridRow& r) { return r.recno % 2 > 0; }, std::nullopt, background};
}

ColourCondition leading_star(const FieldRef& field, QColor text) {
  // Matches when the first non-blank character is '*': "  *Mix" matches, while "", "   " and
  // "Mix*" do not.
  return ColourCondition{[field](const GridRow& r) {
                           const std::string t = r.text(field);
                           const auto p = t.find_first_not_of(' ');
                           return p != std::string::npos && t[p] == '*';
                         },
                         text, std::nullopt};
}

ColourCondition row_flag(std::function<bool(std::uint32_t)> flag, QColor text) {
  // Colours the text of the records for which flag answers false; an empty std::function never
  // matches.
  return ColourCondition{[flag = std::move(flag)](const GridRow& r) { return flag && !flag(r.recno); }, text,
                         std::nullopt};
}

int GridMouseEvent::BUTTONID() const {
  // Maps the Qt button to the numbering 1 left, 2 right, 3 middle, and 0 for any other button.
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    default: return 0;
  }
}

QLineEdit* CellEditEvent::line_edit() const {
  // A combo box gives its embedded line edit, which Qt leaves null for a combo that is not
  // editable.
  if (auto* l = qobject_cast<QLineEdit*>(editor)) return l;
  if (auto* c = qobject_cast<QComboBox*>(editor)) return c->lineEdit();
  return nullptr;
}

QString CellEditEvent::text() const {
  // A combo box's current text is checked before a line edit; an editor of any other kind reports
  // the unchanged original text.
  if (auto* c = qobject_cast<QComboBox*>(editor)) return c->currentText();
  if (auto* l = qobject_cast<QLineEdit*>(editor)) return l->text();
  return original;
}

void CellEditEvent::set_text(const QString& t) {
  // A rewrite of the value is no typing: the typing filters do not see it.
  if (auto* c = qobject_cast<QComboBox*>(editor)) {
    QSignalBlocker block(c->lineEdit());
    // A combo that is not editable can only select a listed item: findText gives -1 for text it
    // does not hold, and index -1 leaves no item selected.
    if (c->isEditable())
      c->setEditText(t);
    else
      c->setCurrentIndex(c->findText(t));
  } else if (auto* l = qobject_cast<QLineEdit*>(editor)) {
    QSignalBlocker block(l);
    l->setText(t);
  }
}

void set_owner_flag(QObject* owner, const char* name, bool value) {
  // The flag is a dynamic Qt property looked up by name; a null owner sets nothing.
  if (owner) owner->setProperty(name, value);
}

// A null owner, or a property never set, reads as false, because an empty QVariant converts to
// false.
bool owner_flag(const QObject* owner, const char* name) { return owner && owner->property(name).toBool(); }

bool CheckColumn::CHECKED() const {
  // Asks about the server's current record, not the view's current row; without a server or at Eof
  // the answer is false.
  ARRAYSERVER* s = grid_ ? grid_->SERVER() : nullptr;
  return s && !s->Eof() && is_marked(s->RECNO());
}

void CheckColumn::CHECK() {
  ARRAYSERVER* s = grid_ ? grid_->SERVER() : nullptr;
  if (!s || s->Eof()) return;
  // Marks are kept by record number in a set, so checking twice adds nothing and a mark stays with
  // its record across a rebuild of the rows. The model reports no change for a mark, so the
  // viewport is repainted directly.
  marks_.insert(s->RECNO());
  grid_->viewport()->update();
}

void CheckColumn::UNCHECK() {
  ARRAYSERVER* s = grid_ ? grid_->SERVER() : nullptr;
  if (!s || s->Eof()) return;
  marks_.erase(s->RECNO());
  grid_->viewport()->update();
}

void CheckColumn::UNCHECKALL() {
  // Clears the marks even when no grid is attached; only the repaint needs one.
  marks_.clear();
  if (grid_) grid_->viewport()->update();
}

// ---------------------------------------------------------------------------
// Model

class GridModel : public QAbstractTableModel {
public:
  explicit GridModel(Grid* g) : QAbstractTableModel(g), g_(g) {}

  void rebuild() {
    // A full reset: recnos_ is rebuilt in record order, leaving out deleted records while the
    // server hides them. Example: four records with record 2 deleted and SETDELETED on give {1, 3,
    // 4}, so shown row 2 is record 3.
    beginResetModel();
    recnos_.clear();
    if (ARRAYSERVER* s = g_->SERVER()) {
      const bool hide = s->SETDELETED();
      for (std::uint32_t r = 1; r <= s->RECCOUNT(); ++r)
        if (!(hide && s->IsDeleted(r))) recnos_.push_back(r);
    }
    endResetModel();
  }
  void columns_changed() {
    // Only the column set changed; the reset makes every view ask again for columnCount and the
    // captions.
    beginResetModel();
    endResetModel();
  }
  void row_changed(int row) {
    // Rows are 0-based here; callers pass row_of_recno minus one, so a record that is not shown
    // arrives as -1 and is dropped.
    if (row < 0 || row >= int(recnos_.size())) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }

  const std::vector<std::uint32_t>& recnos() const { return recnos_; }

  // A flat table: an index with a valid parent has no rows or columns beneath it.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(recnos_.size()); }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(g_->columns_.size());
  }

  QString display_text(const GridColumn& c, const Usual& v) const {
    if (is_nil(v)) return {};
    if (is_text(v)) return QString::fromStdString(std::get<std::string>(v));
    if (is_number(v)) {
      // Numbers use the decimals of the column's field from DBSTRUCT: 3.14159 in a field with 2
      // decimals shows "3.14", and a column without a field shows 0 decimals, so "3".
      const auto& st = g_->SERVER()->DBSTRUCT();
      int dec = 0;
      if (c.field >= 1 && c.field <= st.size()) dec = int(st[c.field - 1].decimals);
      return QString::number(std::get<double>(v), 'f', dec);
    }
    if (is_logic(v)) return std::get<bool>(v) ? "T" : "F";
    return QString::fromStdString(AsString(v));
  }

  QVariant data(const QModelIndex& idx, int role) const override {
    if (!idx.isValid() || !g_->SERVER()) return {};
    // Expects an index inside columns_ and recnos_; the views only ask for indexes inside rowCount
    // and columnCount.
    const GridColumn& c = *g_->columns_[idx.column()];
    const std::uint32_t recno = recnos_[idx.row()];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        // Columns shown as a checkbox, and check or picture columns, give no text, only a check
        // state or an icon.
        if (c.kind != ColumnKind::Data || c.view_as_checkbox) return {};
        return display_text(c, g_->field_value(recno, c.field));
      case Qt::CheckStateRole:
        // The mark of a check column is looked up by record number, not by row.
        if (c.kind == ColumnKind::Check)
          return static_cast<const CheckColumn&>(c).is_marked(recno) ? Qt::Checked : Qt::Unchecked;
        if (c.view_as_checkbox) {
          const Usual v = g_->field_value(recno, c.field);
          return is_logic(v) && std::get<bool>(v) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
      case Qt::DecorationRole:
        // The icon is computed from the row as shown, including unsaved changes of the current
        // record.
        if (c.kind == ColumnKind::Picture && c.picture) {
          QIcon icon;
          with_row(recno, [&](const GridRow& r) { icon = c.picture(r); });
          return icon;
        }
        return {};
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.alignment);
      case Qt::FontRole:
        if (c.bold) {
          QFont f = g_->font();
          f.setBold(true);
          return f;
        }
        return {};
      case Qt::ForegroundRole: {
        // cell_colours counts rows and columns from 1, so the model's 0-based index is shifted by
        // one.
        const QColor fg = g_->cell_colours(idx.row() + 1, idx.column() + 1).first;
        return fg.isValid() ? QVariant(fg) : QVariant();
      }
      case Qt::BackgroundRole: {
        const QColor bg = g_->cell_colours(idx.row() + 1, idx.column() + 1).second;
        return bg.isValid() ? QVariant(bg) : QVariant();
      }
      default:
        return {};
    }
  }

  // Calls fn with the row as the grid shows it: the stored row, or for the
  // current record the server's buffer.
  template <class Fn>
  void with_row(std::uint32_t recno, Fn&& fn) const {
    ARRAYSERVER* s = g_->SERVER();
    // The current record is assembled value by value through field_value, so edits still in the
    // server's buffer are what the colour and picture callbacks see.
    if (!s->Eof() && s->RECNO() == recno) {
      const Row row = current_row(recno);
      fn(GridRow{*s, recno, row});
      return;
    }
    // A static empty row stands in for a record number outside DATA, so GridRow never refers to a
    // temporary row.
    static const Row empty;
    const Rows& rows = s->DATA();
    fn(GridRow{*s, recno, recno >= 1 && recno <= rows.size() ? rows[recno - 1] : empty});
  }

  Row current_row(std::uint32_t recno) const {
    ARRAYSERVER* s = g_->SERVER();
    Row row;
    row.reserve(s->FCOUNT());
    // One value for each field 1..FCOUNT, in field order, matching the layout of a stored row.
    for (std::uint32_t f = 1; f <= s->FCOUNT(); ++f) row.push_back(g_->field_value(recno, f));
    return row;
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // The row header shows blank labels: it serves as a selector strip, without numbers.
    if (o == Qt::Vertical) {
      if (role == Qt::DisplayRole) return QString();
      return {};
    }
    if (section < 0 || section >= int(g_->columns_.size())) return {};
    const GridColumn& c = *g_->columns_[section];
    if (role == Qt::DisplayRole) {
      QString cap = c.caption;
      // Captions may be written with CRLF; turning that into a single newline breaks the header
      // line once instead of showing an extra character.
      cap.replace("\r\n", "\n");
      return cap;
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.caption_alignment);
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& idx) const override {
    if (!idx.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& c = *g_->columns_[idx.column()];
    // Only data columns that are editable, bound to a field and not shown as a checkbox get an
    // editor; a checkbox column changes through toggle_check_cell instead.
    if (c.kind == ColumnKind::Data && c.editable && !c.view_as_checkbox && c.field) f |= Qt::ItemIsEditable;
    return f;
  }

  bool setData(const QModelIndex& idx, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !idx.isValid()) return false;
    ARRAYSERVER* s = g_->SERVER();
    const GridColumn& c = *g_->columns_[idx.column()];
    if (!s || c.kind != ColumnKind::Data || !c.field) return false;
    const std::uint32_t recno = recnos_[idx.row()];
    // The server's buffer holds only its current record, so the write first moves there; if GOTO
    // refuses, nothing is written and false is returned.
    if (s->RECNO() != recno && !s->GOTO(recno)) return false;
    const auto& fd = s->DBSTRUCT()[c.field - 1];
    const QString t = value.toString();
    Usual v;
    // The text is converted by the field's type: N through VAL, L true for T, Y or J after
    // trimming and in any case (" y " gives true, "N" gives false), D through CTOD, and any other
    // type keeps the text.
    if (fd.type == "N")
      v = VAL(t.toStdString());
    else if (fd.type == "L")
      v = (t.trimmed().toUpper() == "T" || t.trimmed().toUpper() == "Y" || t.trimmed().toUpper() == "J");
    else if (fd.type == "D")
      v = CTOD(t.toStdString());
    else
      v = t.toStdString();
    // FIELDPUT writes into the current record's buffer; the server's FieldChange notice also
    // repaints the row through NOTIFY.
    s->FIELDPUT(c.field, v);
    emit dataChanged(idx, idx);
    return true;
  }

private:
  Grid* g_;
  std::vector<std::uint32_t> recnos_;
};

// ---------------------------------------------------------------------------
// Delegate: the edit stages

class GridDelegate : public QStyledItemDelegate {
public:
  // Owned by `owner` (the grid when none is given): a view's delegate goes with the view.
  explicit GridDelegate(Grid* g, QObject* owner = nullptr) : QStyledItemDelegate(owner ? owner : g), g_(g) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& idx) const override {
    // The Begin stage: CELLEDIT can refuse, and then no editor is made and no edit starts, or it
    // can ask for a combo box with its items and its editability.
    CellEditEvent e;
    e.mode = EditMode::Begin;
    e.column = idx.column() + 1;
    e.recno = g_->recno_at(idx.row() + 1);
    e.original = idx.data(Qt::EditRole).toString();
    if (!g_->CELLEDIT(e)) return nullptr;
    QWidget* ed = nullptr;
    if (e.want_combo) {
      auto* cb = new QComboBox(parent);
      cb->setEditable(e.combo_editable);
      cb->addItems(e.combo_items);
      ed = cb;
    } else {
      ed = QStyledItemDelegate::createEditor(parent, option, idx);
    }
    // original_ keeps the cell's text from before the edit for the Taking stage, which only
    // receives the editor; editor_ lets closeEditor and commitData ignore any other editor.
    if (!ed) return nullptr;
    original_ = e.original;
    g_->editor_ = ed;
    // An editable combo types into its embedded line edit, so typing is watched there as well as
    // in a plain line edit.
    QLineEdit* line = qobject_cast<QLineEdit*>(ed);
    if (!line)
      if (auto* cb = qobject_cast<QComboBox*>(ed)) line = cb->lineEdit();
    if (line) {
      QPointer<QLineEdit> lp(line);
      // The QPointer keeps on_edit_change from being called with a line edit that has already been
      // deleted.
      QObject::connect(line, &QLineEdit::textChanged, g_, [this, lp] {
        if (lp && g_->on_edit_change) g_->on_edit_change(lp);
      });
    }
    return ed;
  }

  void setEditorData(QWidget* ed, const QModelIndex& idx) const override {
    // Loads the current cell value into the editor; a combo box that is not editable selects the
    // matching item, or none when the text is not one of its items.
    const QString t = idx.data(Qt::EditRole).toString();
    if (auto* cb = qobject_cast<QComboBox*>(ed)) {
      if (cb->isEditable())
        cb->setEditText(t);
      else
        cb->setCurrentIndex(cb->findText(t));
      return;
    }
    if (auto* l = qobject_cast<QLineEdit*>(ed)) {
      QSignalBlocker block(l);  // loading the value is no change
      l->setText(t);
      return;
    }
    QStyledItemDelegate::setEditorData(ed, idx);
  }

  void setModelData(QWidget* ed, QAbstractItemModel* model, const QModelIndex& idx) const override {
    // The Taking stage sees the editor and the original text; CELLEDIT can rewrite the typed value
    // through set_text or refuse it before anything reaches the model.
    CellEditEvent e;
    e.mode = EditMode::Taking;
    e.column = idx.column() + 1;
    e.recno = g_->recno_at(idx.row() + 1);
    e.original = original_;
    e.editor = ed;
    if (!g_->CELLEDIT(e)) return;  // the typed value is thrown away
    // After the write, the Written stage follows and cell_edited reports the cell with 1-based row
    // and column.
    model->setData(idx, e.text(), Qt::EditRole);
    e.mode = EditMode::Written;
    g_->CELLEDIT(e);
    emit g_->cell_edited(idx.row() + 1, idx.column() + 1);
  }

private:
  Grid* g_;
  // createEditor and setModelData are const overrides, so the saved text has to be mutable; it
  // holds one value, for the one editor at a time.
  mutable QString original_;
};

// ---------------------------------------------------------------------------
// Caption row

// A caption row of fixed height has its size without measuring its captions
// (a header measures up to 200 of them whenever a column changes: a grid of a
// thousand three-line captions pays for that at every change).
class GridHeader : public QHeaderView {
public:
  explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }
  QSize sizeHint() const override {
    // With equal minimum and maximum heights the hint is the default section width by that fixed
    // height, and no caption is measured.
    if (minimumHeight() == maximumHeight()) return {defaultSectionSize(), maximumHeight()};
    return QHeaderView::sizeHint();
  }
};

// ---------------------------------------------------------------------------
// Grid

Grid::Grid(QWidget* owner) : QTableView(owner), owner_(owner) {
  // The header is installed before the model, so the fixed-height sizing applies from the first
  // layout.
  setHorizontalHeader(new GridHeader(this));
  model_ = new GridModel(this);
  setModel(model_);
  setItemDelegate(new GridDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Any key press may open an editor, but keyPressEvent first offers the key to key bindings, the
  // space toggle and on_char.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsMovable(false);
  // Rows have one fixed height, the font height plus 6 pixels; layout_frozen copies it to the
  // fixed columns.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setFixedWidth(14);
  setWordWrap(false);
}

Grid::~Grid() {
  // Unregisters so the server stops sending notices to a grid that is being destroyed.
  if (server_) server_->UnRegisterClient(this);
}

void Grid::USE(std::shared_ptr<ARRAYSERVER> server) {
  // The old server stops notifying before the new one is attached; passing null detaches the grid
  // and leaves it with no rows.
  if (server_) server_->UnRegisterClient(this);
  server_ = std::move(server);
  if (server_) {
    server_->RegisterClient(this);
    // Columns opened before the server find their fields now.
    for (auto& c : columns_) {
      // Only data columns still without a field are resolved; a name the server does not know
      // leaves field 0.
      if (c->kind != ColumnKind::Data || c->field) continue;
      c->field = server_->FIELDPOS(Symbol{c->name.toStdString()});
      // Logical fields are shown as a checkbox, the same as when the column is made with a server.
      if (c->field && server_->DBSTRUCT()[c->field - 1].type == "L") c->view_as_checkbox = true;
    }
  }
  // REFRESH rebuilds the rows for the new server and places the cursor on its current record.
  REFRESH();
}

Usual Grid::field_value(std::uint32_t recno, std::uint32_t field) const {
  // A field number outside 1..FCOUNT, or no server, gives Nil.
  if (!server_ || field == 0 || field > server_->FCOUNT()) return Nil{};
  // The current record may hold edits in the server's buffer.
  if (!server_->Eof() && server_->RECNO() == recno) return server_->FIELDGET(field);
  // Other records are read from DATA; a record number past the end, or a field past the length of
  // that row, gives Nil.
  const Rows& rows = server_->DATA();
  if (recno == 0 || recno > rows.size() || field > rows[recno - 1].size()) return Nil{};
  return rows[recno - 1][field - 1];
}

GridColumn* Grid::open_column(std::unique_ptr<GridColumn> c, int position) {
  GridColumn* raw = c.get();
  // Positions are 1-based: with three columns, position 2 inserts before the second, while
  // position 4, 0 or a negative number appends.
  if (position <= 0 || position > int(columns_.size()))
    columns_.push_back(std::move(c));
  else
    columns_.insert(columns_.begin() + (position - 1), std::move(c));
  // The model is reset, widths are recomputed and the cursor is placed again after every added
  // column.
  model_->columns_changed();
  apply_columns();
  sync_from_server();
  return raw;
}

std::unique_ptr<GridColumn> Grid::data_column(const QString& field_name, std::uint32_t field) const {
  auto c = std::make_unique<GridColumn>();
  c->name = field_name;
  c->caption = field_name;
  if (server_) {
    // An explicit field number skips the lookup by name; without a server the field stays 0 until
    // USE resolves it.
    c->field = field ? field : server_->FIELDPOS(Symbol{field_name.toStdString()});
    if (c->field) {
      const auto& fd = server_->DBSTRUCT()[c->field - 1];
      // Logical fields become a centred checkbox.
      if (fd.type == "L") {
        c->view_as_checkbox = true;
        c->alignment = Qt::AlignCenter;
      }
    }
  }
  return c;
}

GridColumn* Grid::add_column(const QString& field_name, int position) {
  return open_column(data_column(field_name), position);
}

std::vector<GridColumn*> Grid::add_columns(const QStringList& field_names) {
  // The fields by name once (a name is a symbol: without regard to case), not
  // a search of every field for each column.
  std::map<std::string, std::uint32_t> fields;
  // The loop runs from the last field down to the first, so when two names match without regard to
  // case the lower-numbered field is written last and wins; with FCOUNT 0 the loop does not run.
  if (server_)
    for (std::uint32_t f = server_->FCOUNT(); f >= 1; --f) fields[upper_ascii(server_->FIELDNAME(f))] = f;
  std::vector<GridColumn*> added;
  for (const QString& name : field_names) {
    const auto it = fields.find(upper_ascii(name.toStdString()));
    // A name no field matches gives a column with field 0; the model is reset once for all the
    // columns.
    columns_.push_back(data_column(name, it == fields.end() ? 0 : it->second));
    added.push_back(columns_.back().get());
  }
  model_->columns_changed();
  apply_columns();
  sync_from_server();
  return added;
}

GridColumn* Grid::add_picture_column(const QString& name, std::function<QIcon(const GridRow&)> picture, int position) {
  auto c = std::make_unique<GridColumn>();
  c->name = name;
  c->kind = ColumnKind::Picture;
  // A picture column shows only an icon, is never edited and is 28 pixels wide.
  c->editable = false;
  c->alignment = Qt::AlignCenter;
  c->picture = std::move(picture);
  c->width = 28;
  return open_column(std::move(c), position);
}

CheckColumn* Grid::add_check_column(const QString& name, int position) {
  auto c = std::make_unique<CheckColumn>(this);
  c->name = name;
  c->alignment = Qt::AlignCenter;
  c->width = 28;
  // The pointer returned is the CheckColumn made just above.
  return static_cast<CheckColumn*>(open_column(std::move(c), position));
}

void Grid::add_all_columns() {
  if (!server_) return;
  // Each field is added on its own, so the model is reset once per field.
  for (const auto& fd : server_->DBSTRUCT()) add_column(QString::fromStdString(fd.name));
}

void Grid::remove_columns() {
  // Widths are not recomputed here; nothing is left to size.
  columns_.clear();
  model_->columns_changed();
}

GridColumn* Grid::GETOPENCOLUMN(const QString& name) const {
  // Names are compared without regard to case; the first match wins.
  for (const auto& c : columns_)
    if (c->name.compare(name, Qt::CaseInsensitive) == 0) return c.get();
  return nullptr;
}

GridColumn* Grid::GETCOLUMN(int position) const {
  if (position < 1 || position > int(columns_.size())) return nullptr;
  return columns_[position - 1].get();
}

int Grid::column_position(const GridColumn* c) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].get() == c) return int(i) + 1;
  return 0;
}

void Grid::apply_columns() {
  const int avg = std::max(1, fontMetrics().averageCharWidth());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const GridColumn& c = *columns_[i];
    int w = c.width;
    // A negative width means automatic: the width in characters starts at 6, or at the field's
    // length, and grows to the longest caption line. Example: a field of length 10 with caption
    // "Name\r\nTotal" (lines of 4 and 5) keeps 10; at an average character width of 7 that is
    // 10*7+12 = 82 pixels.
    if (w < 0) {
      int chars = 6;
      if (server_ && c.field) chars = int(server_->DBSTRUCT()[c.field - 1].length);
      for (const QString& line : QString(c.caption).replace("\r\n", "\n").split('\n'))
        chars = std::max<int>(chars, line.size());
      w = chars * avg + 12;
    }
    setColumnWidth(int(i), w);
    // The fixed-column view gets the same widths, so its columns lie exactly over the grid's.
    if (frozen_view_) frozen_view_->setColumnWidth(int(i), w);
  }
  // std::max keeps the range valid when there are no columns.
  model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, int(columns_.size()) - 1));
  layout_frozen();
}

std::pair<QColor, QColor> Grid::cell_colours(int row, int column) const {
  // For text and background separately, the first matching condition wins; a column's own
  // conditions are tried before the grid's. Example: a column condition giving red text plus the
  // grid's odd_rows background give odd records both, while even records get only the red text.
  QColor fg, bg;
  const std::uint32_t recno = recno_at(row);
  const GridColumn* c = GETCOLUMN(column);
  if (!server_ || !recno || !c) return {fg, bg};
  if (c->conditions.empty() && conditions_.empty()) return {fg, bg};
  model_->with_row(recno, [&](const GridRow& r) {
    auto apply = [&](const std::vector<ColourCondition>& list) {
      for (const auto& cond : list) {
        // A condition that could only set colours already chosen is skipped without calling its
        // test.
        if ((fg.isValid() || !cond.text) && (bg.isValid() || !cond.background)) continue;
        if (!cond.when || !cond.when(r)) continue;
        if (!fg.isValid() && cond.text) fg = *cond.text;
        if (!bg.isValid() && cond.background) bg = *cond.background;
      }
    };
    apply(c->conditions);
    apply(conditions_);
  });
  return {fg, bg};
}

QString Grid::cell_text(int row, int column) const {
  // Row and column are 1-based; outside the grid the text is empty.
  if (row < 1 || row > row_count() || column < 1 || column > column_count()) return {};
  return model_->data(model_->index(row - 1, column - 1), Qt::DisplayRole).toString();
}

void Grid::ENABLESELECTOR(bool on) {
  // Showing or hiding the selector shifts the viewport, so the fixed-column view is placed again.
  verticalHeader()->setVisible(on);
  layout_frozen();
}

void Grid::set_grid_colour(const QColor& c) {
  // Replaces the grid's whole style sheet with this one rule.
  setStyleSheet(QString("QTableView { gridline-color: %1; }").arg(c.name()));
}

void Grid::set_caption_font(const QFont& f) {
  horizontalHeader()->setFont(f);
  if (frozen_view_) frozen_view_->horizontalHeader()->setFont(f);
}

void Grid::set_columns_movable(bool on) { horizontalHeader()->setSectionsMovable(on); }

void Grid::set_frozen_columns(int n) {
  frozen_ = std::max(0, n);
  // Zero or less removes the fixed-column view; the grid's scroll mode and connections set up with
  // it stay as they are.
  if (frozen_ == 0) {
    delete frozen_view_;
    frozen_view_ = nullptr;
    return;
  }
  if (!frozen_view_) {
    frozen_view_ = new QTableView(this);
    frozen_view_->setHorizontalHeader(new GridHeader(frozen_view_));
    frozen_view_->setObjectName("FROZEN");
    // The shared model and selection model make selection and the current cell one for both views.
    frozen_view_->setModel(model_);
    frozen_view_->setSelectionModel(selectionModel());
    // A delegate of its own, of the same kind: a delegate tells every view it
    // serves when its editor is done, and a view that hears of another view's
    // editor warns about it.
    frozen_view_->setItemDelegate(new GridDelegate(this, frozen_view_));
    // The fixed view never takes the keyboard and never opens an editor of its own; keys and edits
    // stay with the grid.
    frozen_view_->setFocusPolicy(Qt::NoFocus);
    frozen_view_->setFrameShape(QFrame::NoFrame);
    frozen_view_->horizontalHeader()->setHighlightSections(false);
    frozen_view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_view_->verticalHeader()->hide();
    frozen_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_view_->setStyleSheet(styleSheet());
    // A style sheet stops the font following the parent; the fixed columns
    // keep the grid's.
    frozen_view_->setFont(font());
    frozen_view_->horizontalHeader()->setFont(horizontalHeader()->font());
    frozen_view_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    // Presses in the fixed view are taken by eventFilter and sent through MOUSEBUTTONDOWN.
    frozen_view_->viewport()->installEventFilter(this);
    // The two vertical scroll bars follow each other; setValue emits nothing when the value is
    // already set, which ends the round trip.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_view_->verticalScrollBar(), &QScrollBar::setValue);
    connect(frozen_view_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    // Scrolled by pixels and put back on a column (snap_to_column): by items
    // a column would start under the fixed ones.
    setHorizontalScrollMode(ScrollPerPixel);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &Grid::snap_to_column);
    viewport()->stackUnder(frozen_view_);
    frozen_view_->show();
  }
  // apply_columns gives the fixed view its widths and runs layout_frozen.
  apply_columns();
}

void Grid::layout_frozen() {
  if (!frozen_view_) return;
  // The fixed columns' rows stand level with the grid's.
  frozen_view_->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
  frozen_view_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
  for (int i = 0; i < model_->columnCount(); ++i)
    if (frozen_view_->isColumnHidden(i) != (i >= frozen_)) frozen_view_->setColumnHidden(i, i >= frozen_);
  int w = 0;
  // The fixed view is exactly as wide as the grid's first frozen_ columns.
  for (int i = 0; i < frozen_ && i < model_->columnCount(); ++i) w += columnWidth(i);
  // A caption row of fixed height keeps it; otherwise the taller of its height and its need.
  const QHeaderView* h = horizontalHeader();
  const int header_h =
      h->minimumHeight() == h->maximumHeight() ? h->height() : std::max(h->height(), h->sizeHint().height());
  frozen_view_->horizontalHeader()->setFixedHeight(header_h);
  // Placed at the left of the viewport, after the selector when it shows, and as tall as the
  // viewport plus the caption row.
  frozen_view_->setGeometry(verticalHeader()->isVisible() ? verticalHeader()->width() + frameWidth() : frameWidth(),
                            frameWidth(), w, viewport()->height() + header_h);
}

std::vector<int> Grid::column_stops() const {
  // The scroll values at which a scrolling column starts just right of the fixed ones, in visual
  // order, skipping hidden sections and strictly increasing. Example: fixed columns 100 pixels
  // wide and next sections at 100, 180 and 300 give stops 0, 80 and 200. Without a fixed view
  // there are none.
  std::vector<int> stops;
  if (!frozen_view_) return stops;
  const QHeaderView* h = horizontalHeader();
  int fixed = 0;
  for (int v = 0; v < frozen_ && v < h->count(); ++v) fixed += h->sectionSize(h->logicalIndex(v));
  for (int v = frozen_; v < h->count(); ++v) {
    const int section = h->logicalIndex(v);
    if (h->isSectionHidden(section)) continue;
    const int stop = h->sectionPosition(section) - fixed;
    if (stop >= 0 && (stops.empty() || stop > stops.back())) stops.push_back(stop);
  }
  return stops;
}

void Grid::updateGeometries() {
  QTableView::updateGeometries();
  // The end of the range puts a column at the fixed ones too, even when that
  // leaves room after the last column.
  QScrollBar* bar = horizontalScrollBar();
  const std::vector<int> stops = column_stops();
  if (bar->maximum() <= 0 || stops.empty()) return;
  // Raises the maximum to the first stop at or above it: a maximum of 150 with stops 0, 80 and 200
  // becomes 200. A maximum beyond the last stop is left as it is.
  const auto end = std::lower_bound(stops.begin(), stops.end(), bar->maximum());
  if (end != stops.end()) bar->setMaximum(*end);
}

void Grid::snap_to_column(int value) {
  // Its own setValue below calls back into this method; the flag ends that round.
  if (snapping_) return;
  const std::vector<int> stops = column_stops();
  QScrollBar* bar = horizontalScrollBar();
  int to = value;
  // A value at a stop, or at the maximum, stays. Example with stops 0, 80, 200: dragging to 130
  // goes to 80 (50 below against 70 above, a tie going down), while an arrow step from 80 to 100
  // goes on up to 200.
  if (!stops.empty() && value != bar->maximum() && !std::binary_search(stops.begin(), stops.end(), value)) {
    const auto above = std::lower_bound(stops.begin(), stops.end(), value);
    const int up = above == stops.end() ? bar->maximum() : *above;
    const int down = above == stops.begin() ? 0 : *(above - 1);
    // A dragged handle goes to the nearer column; arrows, pages and the
    // keys go on in their direction, so that each step moves.
    if (bar->isSliderDown()) to = value - down <= up - value ? down : up;
    else to = value > scrolled_to_ ? up : down;
  }
  // scrolled_to_ is the last settled value, the reference for the direction of the next step.
  scrolled_to_ = to;
  if (to == value) return;
  snapping_ = true;
  bar->setValue(to);
  snapping_ = false;
}

void Grid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!frozen_view_ || !index.isValid()) {
    QTableView::scrollTo(index, hint);
    return;
  }
  QScrollBar* bar = horizontalScrollBar();
  const int before = bar->value();
  QTableView::scrollTo(index, hint);
  // A fixed column is always in view; another must not stay under them.
  if (index.column() < frozen_) {
    // Scrolling for a fixed column would only shift the others, so the old position is put back.
    bar->setValue(before);
    return;
  }
  int fixed = 0;
  for (int c = 0; c < frozen_ && c < model_->columnCount(); ++c) fixed += columnWidth(c);
  const int x = columnViewportPosition(index.column());
  // A column that starts under the fixed ones is scrolled right by the overlap: with fixed width
  // 100 and the column at x 40, the value drops by 60.
  if (x < fixed) bar->setValue(bar->value() - (fixed - x));
}

void Grid::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  // Keeps the fixed view's font in step with each later setFont on the grid.
  if (e->type() == QEvent::FontChange && frozen_view_) frozen_view_->setFont(font());
}

void Grid::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  // The fixed view's height follows the viewport, so each resize places it again.
  layout_frozen();
}

void Grid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // Repaints the fixed view after every scroll so its rows stay level with the grid's.
  if (frozen_view_) frozen_view_->viewport()->update();
}

bool Grid::eventFilter(QObject* o, QEvent* e) {
  // A press in the fixed view reaches MOUSEBUTTONDOWN with its position in grid coordinates and
  // without qt_event, and is consumed so the fixed view does not handle it too.
  if (frozen_view_ && o == frozen_view_->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    GridMouseEvent ge;
    ge.button = me->button();
    ge.pos = frozen_view_->viewport()->mapTo(this, me->position().toPoint());
    MOUSEBUTTONDOWN(ge);
    return true;
  }
  return QTableView::eventFilter(o, e);
}

int Grid::CURRENTCOLUMN() const {
  const QModelIndex i = currentIndex();
  // Without a current index, such as with no rows, the remembered column is given.
  return i.isValid() ? i.column() + 1 : current_column_;
}

void Grid::set_CURRENTCOLUMN(int column) {
  // The column is remembered even beyond the column count; the current index moves only within the
  // current row, and syncing_ keeps that move from reaching the server.
  if (column < 1) return;
  current_column_ = column;
  const QModelIndex i = currentIndex();
  if (i.isValid() && column <= column_count()) {
    syncing_ = true;
    setCurrentIndex(model_->index(i.row(), column - 1));
    syncing_ = false;
  }
}

int Grid::GETROWNO() const {
  // 0 without a server, at Eof or with no current index.
  if (!server_ || server_->Eof()) return 0;
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + 1 : 0;
}

int Grid::row_count() const { return model_->rowCount(); }

std::uint32_t Grid::recno_at(int row) const {
  const auto& r = model_->recnos();
  // Rows are 1-based; 0 means no such row.
  return row >= 1 && row <= int(r.size()) ? r[row - 1] : 0;
}

int Grid::row_of_recno(std::uint32_t recno) const {
  const auto& r = model_->recnos();
  // A linear search; 0 when the record is not shown, such as a deleted record while deleted ones
  // are hidden.
  auto it = std::find(r.begin(), r.end(), recno);
  return it == r.end() ? 0 : int(it - r.begin()) + 1;
}

void Grid::go_to_row(int row) {
  if (row < 1 || row > row_count() || column_count() == 0) return;
  // Keeps the current column, clamped into 1..column_count.
  setCurrentIndex(model_->index(row - 1, std::clamp(CURRENTCOLUMN(), 1, column_count()) - 1));
}

GridCell Grid::GETCELLTOPOINT(const QPoint& pos) const {
  // pos is in grid coordinates. The caption row gives row 0 and a 1-based column; the selector
  // gives column 0 and a row; the viewport gives both; a miss in any of them comes out as 0, since
  // Qt answers -1.
  GridCell cell;
  const QHeaderView* hh = horizontalHeader();
  const QHeaderView* vh = verticalHeader();
  if (hh->isVisible() && hh->geometry().contains(pos)) {
    cell.row = 0;
    cell.column = hh->logicalIndexAt(pos.x() - hh->x()) + 1;
    return cell;
  }
  if (vh->isVisible() && vh->geometry().contains(pos)) {
    cell.column = 0;
    const int r = vh->logicalIndexAt(pos.y() - vh->y());
    cell.row = r >= 0 ? r + 1 : 0;
    return cell;
  }
  if (!viewport()->geometry().contains(pos)) return cell;
  const QPoint vp = pos - viewport()->geometry().topLeft();
  const int r = rowAt(vp.y());
  const int c = columnAt(vp.x());
  cell.row = r >= 0 ? r + 1 : 0;
  cell.column = c >= 0 ? c + 1 : 0;
  return cell;
}

void Grid::bind_key(int key, QObject* target, const QString& command, Qt::KeyboardModifiers mods) {
  // A later binding for the same key and modifiers replaces the earlier one; keyPressEvent drops
  // the keypad modifier, so keypad keys match too.
  keys_[{key, int(mods)}] = Binding{target, command};
}

// Without an on_cell_edit handler every stage is allowed.
bool Grid::CELLEDIT(CellEditEvent& e) { return on_cell_edit ? on_cell_edit(e) : true; }

bool Grid::begin_edit() {
  const QModelIndex i = currentIndex();
  if (!i.isValid()) return false;
  edit(i, QAbstractItemView::AllEditTriggers, nullptr);  // true even when the editor was refused
  // Success is judged by whether an editor now exists.
  return is_editing();
}

void Grid::commit_edit() {
  if (!editor_) return;
  QWidget* ed = editor_;
  // The commit can make the window refresh the grid, which closes this editor itself; it is closed
  // here only when it is still the grid's editor.
  commitData(ed);
  if (editor_ == ed) closeEditor(ed, QAbstractItemDelegate::NoHint);
}

void Grid::cancel_edit() {
  if (!editor_) return;
  // RevertModelCache closes without writing the typed value.
  closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
}

bool Grid::is_editing() const { return editor_ != nullptr; }

// The grid has one editor at a time, `editor_`. A cell whose stored value makes
// the window refresh the grid closes its editor inside its own commit; the
// delegate's close that follows (queued by Enter, or after a lost focus) then
// names an editor the view no longer has, and is left alone.
void Grid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // editor_ is cleared before the base close, so a call made during that close finds no editor.
  if (!editor || editor != editor_) return;
  editor_ = nullptr;
  QTableView::closeEditor(editor, hint);
}

void Grid::commitData(QWidget* editor) {
  if (!editor || editor != editor_) return;
  QTableView::commitData(editor);
}

void Grid::reset() {
  // A reset of the model lets go of every editor without a close.
  editor_ = nullptr;
  QTableView::reset();
}

bool Grid::toggle_check_cell() {
  const QModelIndex i = currentIndex();
  GridColumn* c = i.isValid() ? GETCOLUMN(i.column() + 1) : nullptr;
  // Only a current cell in an editable checkbox column bound to a field can be toggled.
  if (!server_ || !c || !c->view_as_checkbox || !c->editable || !c->field) return false;
  CellEditEvent e;
  e.mode = EditMode::Begin;
  e.column = i.column() + 1;
  e.recno = recno_at(i.row() + 1);
  // Only the Begin and Written stages run: there is no typed text to take.
  if (!CELLEDIT(e)) return false;
  if (server_->RECNO() != e.recno) server_->GOTO(e.recno);
  const Usual v = server_->FIELDGET(c->field);
  // Nil or false becomes true, true becomes false; the result of GOTO above is not checked.
  server_->FIELDPUT(c->field, !(is_logic(v) && std::get<bool>(v)));
  e.mode = EditMode::Written;
  CELLEDIT(e);
  emit cell_edited(i.row() + 1, i.column() + 1);
  return true;
}

void Grid::MOUSEBUTTONDOWN(GridMouseEvent& e) {
  // A real Qt press keeps Qt's handling; subclasses override this method to act on clicks first.
  if (e.qt_event) {
    QTableView::mousePressEvent(e.qt_event);
    return;
  }
  const QPoint vp = e.pos - viewport()->geometry().topLeft();
  const QModelIndex i = indexAt(vp);
  // A press sent from the fixed view only makes the cell under it current, and only for the left
  // or right button.
  if (i.isValid() && (e.button == Qt::LeftButton || e.button == Qt::RightButton)) setCurrentIndex(i);
}

void Grid::mousePressEvent(QMouseEvent* me) {
  GridMouseEvent e;
  e.button = me->button();
  // Every click goes through the virtual MOUSEBUTTONDOWN, with its position in grid coordinates.
  e.pos = viewport()->mapTo(this, me->position().toPoint());
  e.qt_event = me;
  MOUSEBUTTONDOWN(e);
}

void Grid::keyPressEvent(QKeyEvent* e) {
  // Order: key bindings, then Space on a checkbox cell, then on_char for printable characters
  // (code 32 and above), then Qt's own handling, which may open an editor. A binding without a
  // target falls through.
  const int mods = int(e->modifiers() & ~Qt::KeypadModifier);
  if (auto it = keys_.find({e->key(), mods}); it != keys_.end() && it->second.target) {
    call_by_name(it->second.target, it->second.command);
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Space && toggle_check_cell()) {
    e->accept();
    return;
  }
  const QString t = e->text();
  if (on_char && !t.isEmpty() && t[0].unicode() >= 32 && on_char(t[0])) {
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

void Grid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // The column is remembered before any early return, so it holds even while syncing.
  if (current.isValid()) current_column_ = current.column() + 1;
  if (syncing_ || !server_ || !current.isValid()) return;
  // Moving within one row leaves the server alone, unless it is at Eof and needs placing on the
  // record.
  if (previous.isValid() && previous.row() == current.row() && !server_->Eof()) return;
  const std::uint32_t recno = recno_at(current.row() + 1);
  if (recno && (server_->Eof() || server_->RECNO() != recno)) {
    syncing_ = true;
    const bool moved = server_->GOTO(recno);
    syncing_ = false;
    // A refused GOTO leaves the server where it was, so the cursor is put back on the server's
    // record.
    if (!moved) sync_from_server();  // a refused move puts the cursor back
  }
}

void Grid::sync_from_server() {
  if (!server_ || column_count() == 0) return;
  // Eof, or a record that is not shown, gives row 0, and the current index is cleared.
  const int row = server_->Eof() ? 0 : row_of_recno(server_->RECNO());
  // syncing_ keeps currentChanged from sending this move back to the server as a GOTO.
  syncing_ = true;
  if (row > 0)
    setCurrentIndex(model_->index(row - 1, std::clamp(current_column_, 1, column_count()) - 1));
  else
    selectionModel()->clearCurrentIndex();
  syncing_ = false;
}

std::optional<bool> Grid::NOTIFY(ARRAYSERVER& server, Notify kind, const std::string&) {
  // Notices from any other server are not answered.
  if (&server != server_.get()) return std::nullopt;
  switch (kind) {
    case Notify::IntentToMove:
      // An open editor is committed before the server leaves its record, except during a move the
      // grid is making itself; the answer is true.
      if (editor_ && !syncing_) commit_edit();
      return true;
    case Notify::FieldChange:
      // Only the current record's row is repainted.
      if (!server_->Eof()) model_->row_changed(row_of_recno(server_->RECNO()) - 1);
      break;
    case Notify::RecordChange:
    case Notify::GoTop:
    case Notify::GoBottom:
      if (!syncing_) sync_from_server();
      break;
    case Notify::Delete:
      // With deleted records hidden the row has to disappear, so the rows are rebuilt; otherwise
      // the row is only repainted.
      if (server_->SETDELETED())
        REFRESH();
      else if (!server_->Eof())
        model_->row_changed(row_of_recno(server_->RECNO()) - 1);
      break;
    case Notify::Append:
    case Notify::FileChange:
      // The typed value is committed first, because REFRESH would cancel the editor and lose it.
      if (editor_) commit_edit();
      REFRESH();
      break;
    case Notify::Close:
      viewport()->update();
      break;
  }
  return std::nullopt;
}

void Grid::SUSPENDUPDATE() {
  // A nesting counter: only the outermost pair switches updates off and on. Two SUSPENDUPDATE
  // calls and one RESTOREUPDATE leave updates off.
  if (suspend_++ == 0) setUpdatesEnabled(false);
}

void Grid::RESTOREUPDATE() {
  // An extra RESTOREUPDATE does nothing.
  if (suspend_ == 0) return;
  if (--suspend_ == 0) {
    setUpdatesEnabled(true);
    viewport()->update();
  }
}

void Grid::REFRESH() {
  const int col = current_column_;
  // An open editor is cancelled; its typed value is not written.
  if (editor_) cancel_edit();
  model_->rebuild();
  apply_columns();
  // The rebuild may move the current index, so the remembered column is put back before the cursor
  // is placed again.
  current_column_ = col;
  sync_from_server();
  viewport()->update();
}

QString Grid::copy_cells() {
  // Uses the selection, or the current cell when nothing is selected, sorted row by row and left
  // to right.
  QModelIndexList sel = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
  if (sel.isEmpty() && currentIndex().isValid()) sel << currentIndex();
  std::sort(sel.begin(), sel.end(), [](const QModelIndex& a, const QModelIndex& b) {
    return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
  });
  QString out;
  int row = -1;
  for (const QModelIndex& i : sel) {
    // Cells of one row are joined by tabs and rows by newlines: cells a and b in one row and c in
    // the next give "a\tb\nc". Missing cells get no placeholder, and checkbox columns give empty
    // text.
    if (row != -1) out += (i.row() != row) ? "\n" : "\t";
    row = i.row();
    out += model_->data(i, Qt::DisplayRole).toString();
  }
  // The clipboard is set only when there is text; the text is returned either way.
  if (!out.isEmpty()) QApplication::clipboard()->setText(out);
  return out;
}

} // namespace zeva::ui

#include "moc_grid.cpp"
