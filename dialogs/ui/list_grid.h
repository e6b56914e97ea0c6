#pragma once
// What the pick lists and choice lists of the selection dialogs share: the look
// of their grids, the centred hint under the grid, and walks over the tick
// field of every row.
#include <QLabel>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/array_server.h"
#include "common/ui/grid.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

inline constexpr const char* kTickHint = "Tek tıklama veya boşluk tuşu ile seçim";

// The rows' numbers, right-aligned in three characters: "  1", "  2", ...
std::string row_number(std::size_t position);

// Columns that cannot be moved, no row selector, captions centred in 8-point
// bold "Arial", Tab to the next control of the dialog (not the next cell), and
// (with `alternate`) a yellow background on the rows of odd record number.
void set_up_list_grid(Grid* grid, bool alternate = true);
// The yellow of the alternating rows.
QColor list_yellow();
// The width (pixels) that shows a caption whole in the lists' caption font.
int caption_width(const QString& caption);

// A column of the grid: caption, alignment and whether it may be edited.
GridColumn* list_column(Grid* grid, const QString& field, const QString& caption, Qt::Alignment alignment,
                        bool editable = false);

// One of the ready-made icon push buttons (OKPUSHBUTTON, HSECPUSHBUTTON, ...)
// with its caption and tooltip, placed in dialog units; a click calls the
// dialog's method `command`.
template <class Button>
Button* icon_button(Dialog* d, const QString& command, const QString& caption, const QString& tip, int x, int y,
                    int w, int h) {
  auto* b = new Button(d, caption);
  b->setObjectName(command);
  b->setToolTip(tip);
  b->setAutoDefault(false);
  d->place_du(b, x, y, w, h);
  d->connect_command(b, command);
  return b;
}

// A centred fixed text of a dialog.
QLabel* centred_text(Dialog* d, const QString& text, int x, int y, int w, int h);

// Sets the logical field of every row, with the grid's painting and the
// server's notifications suspended; then the first row, a repaint and the focus.
void set_every_tick(Grid* grid, const FieldRef& field, bool on);
// Record numbers of the rows whose logical field is set, in record order.
std::vector<std::uint32_t> ticked_records(Grid* grid, const FieldRef& field);
// Flips the field of the current row and tells the server's clients (the space
// key of the tick lists).
void flip_current_tick(Grid* grid, const FieldRef& field);

} // namespace zeva::ui
