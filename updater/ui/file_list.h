#pragma once
// MYLISTVIEW: the file list of the update window, a list view in report view
// with the columns "Dosya Adı", "Tipi", "Boyut", "Tarih", "Saat" and "Nit.",
// grid lines and whole-row selection. Each row keeps what NEWITEM_ builds
// (updater/dir_entries.h); a click on a column caption sorts by that column
// (through the window's LISTVIEWCOLUMNCLICK).
#include <QTreeWidget>
#include <optional>
#include <string>
#include <vector>

#include "updater/dir_entries.h"

namespace zeva::ui {

class MYLISTVIEW : public QTreeWidget {
  Q_OBJECT
public:
  explicit MYLISTVIEW(QWidget* owner);

  // Removes every item, then adds one per entry in their order.
  void FILLUSING(const std::vector<updater::DirEntry>& entries);
  void NEWITEM_(const updater::DirEntry& entry);

  // The selected item's number (1 for the first), 0 when none is selected.
  int CURRENTITEMNO() const;
  // Selects that item; nothing selects item 1; a number outside the list
  // selects nothing.
  void set_CURRENTITEMNO(std::optional<int> number = std::nullopt);

  // The selected item's whole name, date and time, and its time text; "" or
  // nothing when none is selected.
  std::string GETITEMVALUE() const;
  std::optional<std::int64_t> GETITEMDATE() const;
  std::string GETITEMTIME() const;

  // Sorts by the column: a second time on the same column flips the direction,
  // another column sorts ascending.
  void COLUMNNAME(updater::ListColumn column);
  updater::ListColumn sort_column() const { return sort_column_; }
  bool ascending() const { return ascending_; }

  // The kept values of item `row` (0-based).
  const updater::ListItem* item_values(int row) const;

private:
  void sort_items();
  void fit_columns();

  updater::ListColumn sort_column_ = updater::ListColumn::NAME;
  bool ascending_ = true;
};

} // namespace zeva::ui
