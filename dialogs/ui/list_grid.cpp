/*
 * Gives the list grids of the selection dialogs one look and one way of handling tick fields. The
 * tick helpers walk the grid's ARRAYSERVER record by record with painting and notifications
 * suspended, and leave the cursor on a known record.
 */
#include "dialogs/ui/list_grid.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>

namespace zeva::ui {

std::string row_number(std::size_t position) {
  std::string s = std::to_string(position);
  // Padded on the left to three characters; wider numbers come back unchanged. Example: 7 gives "
  // 7", and 1234 gives "1234".
  return s.size() < 3 ? std::string(3 - s.size(), ' ') + s : s;
}

QColor list_yellow() { return QColor(255, 255, 190); }

namespace {
QFont caption_font() { return layout_font("Arial", 8, true); }
} // namespace

// 12 pixels are added to the caption's text advance in 8-point bold Arial.
int caption_width(const QString& caption) { return QFontMetrics(caption_font()).horizontalAdvance(caption) + 12; }

void set_up_list_grid(Grid* grid, bool alternate) {
  // Tab leaves the list for the dialog's buttons, as in any dialog.
  grid->setTabKeyNavigation(false);
  grid->set_columns_movable(false);
  grid->ENABLESELECTOR(false);
  grid->set_caption_font(caption_font());
  if (alternate) grid->add_condition(odd_rows(list_yellow()));
}

GridColumn* list_column(Grid* grid, const QString& field, const QString& caption, Qt::Alignment alignment,
                        bool editable) {
  GridColumn* c = grid->add_column(field);
  // When add_column gives nullptr, it is passed on without touching a column.
  if (!c) return nullptr;
  c->caption = caption;
  // The caller's horizontal alignment is kept, and vertical centring is always added.
  c->alignment = alignment | Qt::AlignVCenter;
  c->editable = editable;
  return c;
}

QLabel* centred_text(Dialog* d, const QString& text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, d);
  l->setAlignment(Qt::AlignCenter);
  d->place_du(l, x, y, w, h);
  return l;
}

namespace {
// Runs `walk` over the server with painting and notifications suspended.
template <class Walk>
void walk_rows(Grid* grid, Walk walk) {
  ARRAYSERVER* s = grid->SERVER();
  if (!s) return;
  grid->SUSPENDUPDATE();
  s->SUSPENDNOTIFICATION();
  // Visits every record from the top until Eof, then leaves the cursor on the first record.
  for (s->GOTOP(); !s->Eof(); s->SKIP(1)) walk(*s);
  s->GOTOP();
  s->RESETNOTIFICATION();
  grid->RESTOREUPDATE();
}
} // namespace

void set_every_tick(Grid* grid, const FieldRef& field, bool on) {
  walk_rows(grid, [&](ARRAYSERVER& s) {
    s.FIELDPUT(field, on);
    s.COMMIT();
  });
  grid->REFRESH();
  grid->setFocus();
}

std::vector<std::uint32_t> ticked_records(Grid* grid, const FieldRef& field) {
  std::vector<std::uint32_t> out;
  ARRAYSERVER* s = grid->SERVER();
  if (!s) return out;
  const std::uint32_t here = s->RECNO();
  walk_rows(grid, [&](ARRAYSERVER& srv) {
    const Usual v = srv.FIELDGET(field);
    // Only a logical true counts, so a non-logical value reads as unticked.
    if (is_logic(v) && std::get<bool>(v)) out.push_back(srv.RECNO());
  });
  s->SUSPENDNOTIFICATION();
  // The walk ends on the first record, so the cursor is put back where it was without notifying
  // the grid.
  s->GOTO(here);
  s->RESETNOTIFICATION();
  return out;
}

void flip_current_tick(Grid* grid, const FieldRef& field) {
  ARRAYSERVER* s = grid->SERVER();
  // With no server, or the cursor past the last record, there is nothing to flip.
  if (!s || s->Eof()) return;
  const Usual v = s->FIELDGET(field);
  // A non-logical value counts as false, so it becomes true.
  s->FIELDPUT(field, !(is_logic(v) && std::get<bool>(v)));
  s->COMMIT();
  // Only the viewport is repainted.
  grid->viewport()->update();
}

} // namespace zeva::ui
