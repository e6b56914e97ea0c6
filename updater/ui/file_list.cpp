#include "updater/ui/file_list.h"

#include <QHeaderView>
#include <algorithm>

#include "common/ui/controls.h"

namespace zeva::ui {

namespace {

using updater::ListColumn;
using updater::ListItem;

// Caption, width in characters, right alignment.
struct ColumnSpec {
  const char* caption;
  int chars;
  bool right;
};
const ColumnSpec kColumns[] = {{"Dosya Adı", 8, false}, {"Tipi", 4, false}, {"Boyut", 7, true},
                               {"Tarih", 6, false},     {"Saat", 6, false}, {"Nit.", 3, false}};

class FileItem : public QTreeWidgetItem {
public:
  explicit FileItem(ListItem values) : values_(std::move(values)) {
    const std::string texts[] = {values_.shown_name, values_.ext,   values_.shown_size,
                                 values_.date,       values_.clock, values_.attributes};
    for (int c = 0; c < 6; ++c) {
      setText(c, QString::fromStdString(texts[c]));
      if (kColumns[c].right) setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  const ListItem& values() const { return values_; }

private:
  ListItem values_;
};

} // namespace

MYLISTVIEW::MYLISTVIEW(QWidget* owner) : QTreeWidget(owner) {
  setColumnCount(6);
  QStringList captions;
  for (const ColumnSpec& c : kColumns) captions << QString::fromUtf8(c.caption);
  setHeaderLabels(captions);
  for (int c = 0; c < 6; ++c)
    if (kColumns[c].right) headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  show_grid_lines(this);
  setSortingEnabled(false);  // the list sorts itself (MYSORT); this also makes captions unclickable
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  fit_columns();
}

void MYLISTVIEW::FILLUSING(const std::vector<updater::DirEntry>& entries) {
  clear();
  for (const auto& e : entries) NEWITEM_(e);
  fit_columns();
}

void MYLISTVIEW::NEWITEM_(const updater::DirEntry& entry) { addTopLevelItem(new FileItem(updater::NEWITEM_(entry))); }

int MYLISTVIEW::CURRENTITEMNO() const {
  const auto selected = selectedItems();
  if (selected.isEmpty()) return 0;
  return indexOfTopLevelItem(selected.front()) + 1;
}

void MYLISTVIEW::set_CURRENTITEMNO(std::optional<int> number) {
  const int n = number.value_or(1);
  clearSelection();
  if (QTreeWidgetItem* item = topLevelItem(n - 1)) {
    setCurrentItem(item);
    item->setSelected(true);
  }
}

const ListItem* MYLISTVIEW::item_values(int row) const {
  const auto* item = static_cast<const FileItem*>(topLevelItem(row));
  return item ? &item->values() : nullptr;
}

std::string MYLISTVIEW::GETITEMVALUE() const {
  const ListItem* v = item_values(CURRENTITEMNO() - 1);
  return v ? v->name : std::string();
}

std::optional<std::int64_t> MYLISTVIEW::GETITEMDATE() const {
  const ListItem* v = item_values(CURRENTITEMNO() - 1);
  return v ? v->time : std::nullopt;
}

std::string MYLISTVIEW::GETITEMTIME() const {
  const ListItem* v = item_values(CURRENTITEMNO() - 1);
  return v ? v->clock : std::string();
}

void MYLISTVIEW::COLUMNNAME(ListColumn column) {
  if (column == sort_column_) {
    ascending_ = !ascending_;
  } else {
    sort_column_ = column;
    ascending_ = true;
  }
  sort_items();
}

void MYLISTVIEW::sort_items() {
  QTreeWidgetItem* selected = selectedItems().isEmpty() ? nullptr : selectedItems().front();
  std::vector<QTreeWidgetItem*> items;
  while (topLevelItemCount() > 0) items.push_back(takeTopLevelItem(0));
  std::stable_sort(items.begin(), items.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return updater::MYSORT(static_cast<FileItem*>(a)->values(), static_cast<FileItem*>(b)->values(), sort_column_,
                           ascending_) < 0;
  });
  for (QTreeWidgetItem* item : items) addTopLevelItem(item);
  if (selected) {
    setCurrentItem(selected);
    selected->setSelected(true);
  }
}

// Each column as wide as the documented number of characters, its caption and
// its widest text, so no text is cut.
void MYLISTVIEW::fit_columns() {
  AUTOSIZE(this);
  const int char_width = fontMetrics().averageCharWidth();
  for (int c = 0; c < 6; ++c) setColumnWidth(c, std::max(columnWidth(c), kColumns[c].chars * char_width));
}

} // namespace zeva::ui

#include "moc_file_list.cpp"
