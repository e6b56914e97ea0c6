/*
 * Implements the control subclasses and list-view helpers. A plain Escape on XQSLE or XQLISTBOX is
 * passed to the window's PBIPTAL command when the window has one. LSTVIEW_ turns off the
 * delegate's mouse toggling and flips its check boxes itself, through point_on_item_state_image,
 * which asks the current style where the first column's check indicator lies. CHKBOXCOLUMN writes
 * its logical field through the grid's ARRAYSERVER and reports the change with NOTIFY. CBBROWSER
 * routes left clicks on data cells to that column.
 */
#include "common/ui/controls.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include "common/ui/messages.h"
#include "platform/process.h"
#include "platform/ui/command.h"

namespace zeva::ui {

void start_calculator(QWidget* owner) {
  std::string why;
  // launch_calculator fills why only when it fails, and only then is the warning shown.
  if (!launch_calculator(&why)) UYARI(owner, why);
}

void AUTOSIZE(QTreeWidget* list) {
  if (!list) return;
  for (int c = 0; c < list->columnCount(); ++c) AUTOSIZE(list, c);
}

void AUTOSIZE(QTreeWidget* list, int column) {
  if (!list || column < 0 || column >= list->columnCount()) return;
  // Only the model's top-level rows are measured. The larger of the widest item and the caption
  // hint wins: items up to 80 pixels under a 120-pixel caption give 120.
  int items = 0;
  for (int r = 0; r < list->model()->rowCount(); ++r)
    items = std::max(items, list->sizeHintForIndex(list->model()->index(r, column)).width());
  const int caption = list->header()->sectionSizeHint(column);
  list->setColumnWidth(column, std::max(items, caption));
}

namespace {

class GridLines : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The item is painted normally first, then its right and bottom edges in the palette's Mid
    // colour. Save and restore keep the pen change out of later painting.
    QStyledItemDelegate::paint(p, option, index);
    p->save();
    p->setPen(option.palette.color(QPalette::Mid));
    p->drawLine(option.rect.topRight(), option.rect.bottomRight());
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }
};

} // namespace

void show_grid_lines(QTreeWidget* list) {
  // The delegate is parented to the list, so the list deletes it.
  if (list) list->setItemDelegate(new GridLines(list));
}

bool point_on_item_state_image(const QTreeWidget* list, const QPoint& pos) {
  if (!list) return false;
  QTreeWidgetItem* item = list->itemAt(pos);
  if (!item) return false;
  const int column = list->header()->logicalIndexAt(pos.x());
  if (column != 0) return false;  // the check box sits in the first column
  // The option repeats what fixes the indicator's place in this item's first cell: the rect
  // clipped to column 0, the text, and the icon when there is one. The style then returns the
  // indicator rect for the same layout it paints.
  QStyleOptionViewItem opt;
  opt.initFrom(list);
  opt.rect = list->visualItemRect(item);
  opt.rect.setWidth(list->columnWidth(0));
  opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  opt.text = item->text(0);
  if (!item->icon(0).isNull()) opt.features |= QStyleOptionViewItem::HasDecoration;
  const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
  return box.contains(pos);
}

std::optional<QVariant> COMBOBOXEX::VALUE() const {
  const int i = currentIndex();
  // currentIndex is -1 for an empty combo box or when nothing is selected. An item added without
  // data gives an invalid QVariant rather than nothing.
  if (i < 0) return std::nullopt;
  return itemData(i);
}

namespace {
// Escape first reaches the cancel handler of the dialog that owns the control.
bool escape_to_owner(QWidget* control, QKeyEvent* e) {
  // Only a bare Escape is taken. With a modifier, or in a window without PBIPTAL, the control's
  // own key handling runs.
  if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier) return false;
  QWidget* owner = control->window();
  if (!owner || !has_command(owner, "PBIPTAL")) return false;
  call_by_name(owner, "PBIPTAL");
  e->accept();  // handled: the dialog must not cancel a second time
  return true;
}
} // namespace

void XQSLE::keyPressEvent(QKeyEvent* e) {
  if (escape_to_owner(this, e)) return;
  QLineEdit::keyPressEvent(e);
}

void XQLISTBOX::keyPressEvent(QKeyEvent* e) {
  if (escape_to_owner(this, e)) return;
  QListWidget::keyPressEvent(e);
}

namespace {
// Leaves the mouse toggling of check boxes to the list view itself.
class NoMouseToggle : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Returning false for every press, release and double click keeps the base delegate from acting
  // on mouse clicks; other events still reach it.
  bool editorEvent(QEvent* e, QAbstractItemModel* m, const QStyleOptionViewItem& o, const QModelIndex& i) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return false;
      default:
        return QStyledItemDelegate::editorEvent(e, m, o, i);
    }
  }
};
} // namespace

LSTVIEW_::LSTVIEW_(QWidget* owner) : QTreeWidget(owner) {
  setItemDelegate(new NoMouseToggle(this));
  // Report form: no root decoration, and uniform heights so the view need not measure each row.
  setRootIsDecorated(false);
  setUniformRowHeights(true);
}

bool LSTVIEW_::GETCHECKBOXATPOSITION_(const QPoint& pos) const {
  // With CHECKBOXES off, no point counts as a check box, so clicks never toggle.
  if (!CHECKBOXES) return false;
  return point_on_item_state_image(this, pos);
}

void LSTVIEW_::toggle_at(const QPoint& pos) {
  if (!GETCHECKBOXATPOSITION_(pos)) return;
  if (QTreeWidgetItem* item = itemAt(pos))
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void LSTVIEW_::mousePressEvent(QMouseEvent* e) {
  // Qt's own toggling is left out (the items are not user-checkable), so the
  // press decides alone.
  QTreeWidget::mousePressEvent(e);
  // Base handling runs first, so selection follows the press; only the left button toggles.
  if (e->button() == Qt::LeftButton) toggle_at(e->position().toPoint());
}

void LSTVIEW_::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidget::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton) toggle_at(e->position().toPoint());
}

CHKBOXCOLUMN::CHKBOXCOLUMN(Grid* owner, const FieldRef& field) : VELD(field), grid_(owner) {
  ARRAYSERVER* s = owner ? owner->SERVER() : nullptr;
  // FIELDPOS gives the field's position on the grid's server. Without an owner or a server it
  // stays 0, and the column keeps its default name.
  this->field = s ? s->FIELDPOS(field) : 0;
  if (this->field) name = QString::fromStdString(s->FIELDNAME(this->field));
  caption = name;
  view_as_checkbox = true;
  // Not editable, so ONCLICK is the only way this column changes the field.
  editable = false;
  alignment = Qt::AlignCenter;
}

void CHKBOXCOLUMN::ONCLICK() {
  ARRAYSERVER* s = grid_ ? grid_->SERVER() : nullptr;
  if (!s || s->Eof()) return;
  const Usual v = s->FIELDGET(VELD);
  // A value that is not logical counts as false and becomes true; true becomes false.
  s->FIELDPUT(VELD, !(is_logic(v) && std::get<bool>(v)));
  s->COMMIT();
  // COMMIT runs before NOTIFY, so whatever handles FieldChange reads the stored value.
  grid_->NOTIFY(*s, Notify::FieldChange, {});
}

GridColumn* RDATACOLUMN(Grid* grid, const QString& field_name, int position) {
  GridColumn* c = grid->add_column(field_name, position);
  c->alignment = Qt::AlignRight | Qt::AlignVCenter;
  c->caption_alignment = Qt::AlignCenter;
  grid->apply_columns();
  return c;
}

void CBBROWSER::MOUSEBUTTONDOWN(GridMouseEvent& e) {
  Grid::MOUSEBUTTONDOWN(e);
  if (!e.ISLEFTBUTTON()) return;
  const GridCell cell = GETCELLTOPOINT(e.pos);
  // Base handling runs first; cells in column 0 or row 0 never reach CELLCLICKED.
  if (cell.column > 0 && cell.row > 0) CELLCLICKED(cell);
}

void CBBROWSER::CELLCLICKED(const GridCell& cell) {
  // Only CHKBOXCOLUMN cells act, and clicks on other columns are ignored. Subclasses may override
  // this.
  if (auto* c = dynamic_cast<CHKBOXCOLUMN*>(GETCOLUMN(cell.column))) c->ONCLICK();
}

} // namespace zeva::ui

#include "moc_controls.cpp"
