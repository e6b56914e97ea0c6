#pragma once
// BITMAPLISTBOX: a list whose rows show a small picture (a bitmap, an icon or
// a bitmap file) and a text. Each row stands for a node {number, text, value,
// picture, kind, file}; the node table is kept in ascending number (the order
// of adding), the rows in display order, and a row finds its node by number.
// Up and Down move the caret, Delete removes the active node, a double click
// hands the active node's value to BONMOUSEDBLCLK.
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QVariant>
#include <functional>
#include <vector>

namespace zeva::ui {

struct BitmapListNode {
  int id = 0;
  QString text;
  QVariant value;
  QPixmap bitmap;  // kind 1
  QIcon icon;      // kind 2
  int kind = 0;    // 1 bitmap, 2 icon, 4 bitmap file; other values: no picture
  QString file;    // kind 4
};

// Position (1-based) of the node with that number in a table sorted by number,
// or 0.
int TREESEEK(const std::vector<BitmapListNode>& table, int id);

class BITMAPLISTBOX : public QListWidget {
  Q_OBJECT
public:
  BITMAPLISTBOX(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());

  bool MULTILINE = false;
  int NBITMAPWIDTH = 20;
  int NBITMAPHEIGHT = 16;
  std::function<void(BITMAPLISTBOX*, const QVariant&)> BONMOUSEDBLCLK;
  std::function<bool(BITMAPLISTBOX*)> BONDELETE;  // true cancels a removal
  std::function<void(BITMAPLISTBOX*)> BONMOVENODE;
  std::function<void(BITMAPLISTBOX*)> BONMOUSEDROP;
  bool LDRAGDROPON = true;
  bool LCANACTIVATE = true;
  int NACTIVEINDEX = 0;
  int NDROPINDEX = 0;

  const std::vector<BitmapListNode>& ALISTBOX() const { return nodes_; }
  bool EMPTY() const { return nodes_.empty(); }
  int control_id() const { return id_; }

  // Adds a node, and its row at that row index (-1: at the end). The picture is
  // a QPixmap (kind 1) or a QIcon (kind 2). Returns the node's number.
  int ADDNODE(const QString& text, const QVariant& value, const QVariant& picture = {}, int kind = 0,
              const QString& file = {}, int row = -1);
  // Removes the node with that number (0: the active node) and its own row.
  BITMAPLISTBOX& REMOVENODE(int id = 0);
  BITMAPLISTBOX& LISTCLEAR();
  int GETACTIVEID() const;
  QVariant GETACTIVEVALUE() const;
  int GETDROPPEDID() const;
  QVariant GETDROPPEDVALUE() const;
  BITMAPLISTBOX& SETACTIVETEXT(const QString& text);
  BITMAPLISTBOX& SETACTIVEVALUE(const QVariant& value);
  BITMAPLISTBOX& REFRESH();
  BITMAPLISTBOX& REDRAW(bool on);
  // Up, Down and Delete.
  void TVKEYDOWN(int key);
  void MOUSEBUTTONDOUBLECLICK();

  // How a row is drawn: highlighted or plain, with or without a focus frame.
  struct RowLook {
    bool selected = false;
    bool focus_frame = false;
  };
  RowLook row_look(int row) const;
  // Where the row's picture goes, relative to the row's top-left corner.
  QPoint picture_offset(int kind) const;
  // Lines of the node text as drawn.
  QStringList text_lines(const QString& text) const;
  // The node of a row (null when the row's number has no node).
  const BitmapListNode* node_of_row(int row) const;
  // Where the node with that number stands in the list (-1: nowhere).
  int row_of_node(int id) const;
  int next_id() const { return last_id_ + 1; }

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
  BitmapListNode* active_node();
  int id_;
  std::vector<BitmapListNode> nodes_;
  int last_id_ = 1;  // the first node gets 2
};

} // namespace zeva::ui
