/*
 * Draws a list whose rows each show a picture and a text, and keeps a table of nodes beside the
 * QListWidget items. Each item stores only its node number under Qt::UserRole. node_of_row, the
 * getters and REMOVENODE turn that number into a table position with TREESEEK, which needs nodes_
 * in ascending number; ADDNODE keeps that order by appending. RowDelegate paints each row from its
 * node and from row_look, which compares the row with NACTIVEINDEX; the constructor's connection
 * keeps NACTIVEINDEX in step with the current row. Up, Down, Delete and left double clicks are
 * routed to TVKEYDOWN and MOUSEBUTTONDOUBLECLICK.
 */
#include "controls/ui/bitmap_list_box.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zeva::ui {

// Binary search over 1-based positions low..high, so 0 can mean not found; mid - 1 turns a
// position into a vector index. Example: numbers {2,3,5}, id 5: mid 2 reads 3, so low becomes 3;
// mid 3 reads 5 and 3 is returned. An empty table skips the loop and returns 0.
int TREESEEK(const std::vector<BitmapListNode>& table, int id) {
  int low = 1, high = static_cast<int>(table.size());
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int at = table[mid - 1].id;
    if (at == id) return mid;
    if (at < id)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return 0;
}

namespace {

// Halves rounding towards minus infinity rather than towards zero: -12 gives -6, -13 gives -7, 13
// gives 6.
int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

class RowDelegate : public QStyledItemDelegate {
public:
  explicit RowDelegate(BITMAPLISTBOX* box) : QStyledItemDelegate(box), box_(box) {}

  // One size serves every row, which setUniformItemSizes lets the view reuse: the viewport's width
  // by the picture height.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(box_->viewport()->width(), box_->NBITMAPHEIGHT);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const BitmapListNode* node = box_->node_of_row(index.row());
    if (!node) return;  // a row without its node is not drawn
    const BITMAPLISTBOX::RowLook look = box_->row_look(index.row());
    const QPalette& pal = box_->palette();
    QRect r = option.rect;
    p->save();
    p->fillRect(r, look.selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    p->setPen(look.selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    // The text starts 2 px right of the picture cell; with NBITMAPWIDTH 20 it begins at x 22 of
    // the row.
    QRect tr = r.adjusted(box_->NBITMAPWIDTH + 2, 0, 0, 0);
    // In MULTILINE mode each ';' in the text starts a new drawn line, so "a;b" draws as two lines.
    if (box_->MULTILINE)
      p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, box_->text_lines(node->text).join(QLatin1Char('\n')));
    else
      p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, node->text);
    if (look.focus_frame) {
      p->setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
      p->setBrush(Qt::NoBrush);
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    // The picture lies over background and focus frame.
    const QPoint at = r.topLeft() + box_->picture_offset(node->kind);
    const QRect cell(at, QSize(box_->NBITMAPWIDTH, box_->NBITMAPHEIGHT));
    switch (node->kind) {
      // Only the top-left NBITMAPWIDTH x NBITMAPHEIGHT part of the bitmap is drawn.
      case 1:
        p->drawPixmap(at, node->bitmap, QRect(0, 0, box_->NBITMAPWIDTH, box_->NBITMAPHEIGHT));
        break;
      case 2:
        // picture_offset can place the 32 x 32 icon partly outside the row, so clipping is
        // switched off; p->restore() below brings it back.
        p->setClipping(false);
        node->icon.paint(p, QRect(at, QSize(32, 32)));
        break;
      case 4: {
        // Read from its file at each drawing; the first pixel's colour is
        // transparent.
        QPixmap pm(node->file);
        if (!pm.isNull()) {
          const QColor key = pm.toImage().pixelColor(0, 0);
          // MaskInColor makes every pixel of the key colour transparent.
          pm.setMask(pm.createMaskFromColor(key, Qt::MaskInColor));
          p->drawPixmap(cell.topLeft(), pm, QRect(0, 0, box_->NBITMAPWIDTH, box_->NBITMAPHEIGHT));
        }
        break;
      }
      default: break;
    }
    p->restore();
  }

private:
  BITMAPLISTBOX* box_;
};

} // namespace

// The owner becomes the Qt parent; an invalid size leaves the geometry untouched.
BITMAPLISTBOX::BITMAPLISTBOX(QWidget* owner, int id, QPoint origin, QSize size) : QListWidget(owner), id_(id) {
  if (size.isValid()) setGeometry(QRect(origin, size));
  setItemDelegate(new RowDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(192, 192, 192));  // light grey behind the rows
  setPalette(pal);
  // The viewport fills with Window, the grey set above, so the space below the last row shows grey
  // while the rows themselves fill with Base.
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Window);
  // NACTIVEINDEX follows the caret; a row of -1, as when the list empties, leaves it at its last
  // value. The whole viewport repaints because row_look of both the old and the new row depends on
  // it.
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) NACTIVEINDEX = row;
    viewport()->update();
  });
}

// Each number is one more than the last, so appending keeps nodes_ sorted by number whatever row
// the item gets. A row outside 0..count() appends. A picture that is neither a QPixmap nor a QIcon
// is dropped; kind is stored as given, whatever the picture.
int BITMAPLISTBOX::ADDNODE(const QString& text, const QVariant& value, const QVariant& picture, int kind,
                           const QString& file, int row) {
  BitmapListNode n;
  n.id = ++last_id_;
  n.text = text;
  n.value = value;
  if (picture.canConvert<QPixmap>() && picture.typeId() == QMetaType::QPixmap) n.bitmap = picture.value<QPixmap>();
  if (picture.typeId() == QMetaType::QIcon) n.icon = picture.value<QIcon>();
  n.kind = kind;
  n.file = file;
  nodes_.push_back(n);
  auto* item = new QListWidgetItem;
  item->setData(Qt::UserRole, n.id);
  if (row >= 0 && row <= count())
    insertItem(row, item);
  else
    addItem(item);
  return n.id;
}

// Maps a row through its item's stored number to the node; a missing item, or a number no longer
// in the table, gives null.
const BitmapListNode* BITMAPLISTBOX::node_of_row(int row) const {
  const QListWidgetItem* it = item(row);
  if (!it) return nullptr;
  const int pos = TREESEEK(nodes_, it->data(Qt::UserRole).toInt());
  return pos > 0 ? &nodes_[pos - 1] : nullptr;
}

// Linear scan, since rows are not in number order.
int BITMAPLISTBOX::row_of_node(int id) const {
  for (int r = 0; r < count(); ++r)
    if (item(r)->data(Qt::UserRole).toInt() == id) return r;
  return -1;
}

// An NACTIVEINDEX with no item gives -1, which TREESEEK never finds because numbers start at 2.
int BITMAPLISTBOX::GETACTIVEID() const {
  const QListWidgetItem* it = item(NACTIVEINDEX);
  return it ? it->data(Qt::UserRole).toInt() : -1;
}

int BITMAPLISTBOX::GETDROPPEDID() const {
  const QListWidgetItem* it = item(NDROPINDEX);
  return it ? it->data(Qt::UserRole).toInt() : -1;
}

QVariant BITMAPLISTBOX::GETACTIVEVALUE() const {
  const int pos = TREESEEK(nodes_, GETACTIVEID());
  // With no node the result is an empty-string variant, not an invalid QVariant.
  return pos > 0 ? nodes_[pos - 1].value : QVariant(QString());
}

QVariant BITMAPLISTBOX::GETDROPPEDVALUE() const {
  const int pos = TREESEEK(nodes_, GETDROPPEDID());
  return pos > 0 ? nodes_[pos - 1].value : QVariant(QString());
}

BitmapListNode* BITMAPLISTBOX::active_node() {
  const int pos = TREESEEK(nodes_, GETACTIVEID());
  return pos > 0 ? &nodes_[pos - 1] : nullptr;
}

BITMAPLISTBOX& BITMAPLISTBOX::SETACTIVETEXT(const QString& text) {
  if (BitmapListNode* n = active_node()) n->text = text;
  return *this;
}

BITMAPLISTBOX& BITMAPLISTBOX::SETACTIVEVALUE(const QVariant& value) {
  if (BitmapListNode* n = active_node()) n->value = value;
  return *this;
}

// The BONDELETE handler is asked before the number is looked up, so it also runs for a number
// without a node; it does not run on an empty table.
BITMAPLISTBOX& BITMAPLISTBOX::REMOVENODE(int id) {
  if (id == 0) id = GETACTIVEID();
  if (nodes_.empty()) return *this;
  if (BONDELETE && BONDELETE(this)) return *this;
  const int pos = TREESEEK(nodes_, id);
  if (pos == 0) return *this;
  // The node's own row goes with it, so rows and nodes stay in step.
  const int row = row_of_node(id);
  if (row >= 0) delete takeItem(row);
  // Erasing keeps the remaining numbers in ascending order, so TREESEEK stays valid.
  nodes_.erase(nodes_.begin() + (pos - 1));
  return *this;
}

// last_id_ is not reset, so numbers added after a clear continue from the old count.
BITMAPLISTBOX& BITMAPLISTBOX::LISTCLEAR() {
  nodes_.clear();
  clear();
  return *this;
}

BITMAPLISTBOX& BITMAPLISTBOX::REFRESH() {
  viewport()->update();
  return *this;
}

BITMAPLISTBOX& BITMAPLISTBOX::REDRAW(bool on) {
  setUpdatesEnabled(on);
  return *this;
}

// setCurrentRow fires currentRowChanged, which moves NACTIVEINDEX. With no current row (-1), Down
// goes to row 0 and Up does nothing.
void BITMAPLISTBOX::TVKEYDOWN(int key) {
  const int caret = currentRow();
  if (key == Qt::Key_Down) {
    if (caret + 1 < count()) setCurrentRow(caret + 1);
  } else if (key == Qt::Key_Up) {
    if (caret > 0) setCurrentRow(caret - 1);
  } else if (key == Qt::Key_Delete) {
    REMOVENODE();
  }
}

// Uses the caret row, not NACTIVEINDEX; nothing happens without a handler or without a node for
// the row.
void BITMAPLISTBOX::MOUSEBUTTONDOUBLECLICK() {
  const QListWidgetItem* it = item(currentRow());
  if (!it) return;
  const int pos = TREESEEK(nodes_, it->data(Qt::UserRole).toInt());
  if (pos > 0 && BONMOUSEDBLCLK) BONMOUSEDBLCLK(this, nodes_[pos - 1].value);
}

BITMAPLISTBOX::RowLook BITMAPLISTBOX::row_look(int row) const {
  // The active row shows highlighted while the list has no focus, and plain
  // with a focus frame while it has; every other row is plain.
  RowLook look;
  if (row != NACTIVEINDEX) return look;
  if (hasFocus())
    look.focus_frame = true;
  else
    look.selected = true;
  return look;
}

QPoint BITMAPLISTBOX::picture_offset(int kind) const {
  // Centres a 32 x 32 icon on the cell: 20 x 16 gives (floor_half(-12), floor_half(-16)) = (-6,
  // -8), so the icon reaches 6 px left of and 8 px above the row.
  if (kind == 2) return QPoint(floor_half(NBITMAPWIDTH - 32), floor_half(NBITMAPHEIGHT - 32));
  return QPoint(0, 0);
}

QStringList BITMAPLISTBOX::text_lines(const QString& text) const {
  return MULTILINE ? text.split(QLatin1Char(';')) : QStringList{text};
}

// Up, Down and Delete bypass QListWidget's own handling; all other keys keep the standard
// behaviour.
void BITMAPLISTBOX::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_Delete) {
    TVKEYDOWN(e->key());
    return;
  }
  QListWidget::keyPressEvent(e);
}

void BITMAPLISTBOX::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // The press of the double click has already moved the caret.
    MOUSEBUTTONDOUBLECLICK();
    return;
  }
  QListWidget::mouseDoubleClickEvent(e);
}

} // namespace zeva::ui

#include "moc_bitmap_list_box.cpp"
