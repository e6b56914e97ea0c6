/*
 * The shared behaviour of the tick-list add dialogs. Subclasses supply the grid, the adding of
 * ticked rows and the closing of tables. The tick-all and untick-all buttons also set or clear
 * CHKDEG. "Ekle" adds, clears the flag, closes the tables and ends with NRESULT. Cancel runs
 * SONKONT first, which asks question_ only when the selection changed and a row is ticked.
 */
#include "dialogs/ui/pick_dialog.h"

#include "common/ui/messages.h"
#include "dialogs/ui/list_grid.h"

namespace zeva::ui {

PickDialog::PickDialog(QWidget* owner, const QString& class_name, const char* tick_field, std::string question)
    : Dialog(owner, class_name), tick_field_(tick_field), question_(std::move(question)) {}

void PickDialog::place_buttons(int x, ButtonPlace all, ButtonPlace none, ButtonPlace add, ButtonPlace cancel,
                               const QString& add_tip) {
  PBHSEC_BUTTON = icon_button<HSECPUSHBUTTON>(this, "PBHSEC", "Hep. Seç ", "Hepsini seç", x, all.y, 60, all.h);
  PBHKALDIR_BUTTON =
      icon_button<HKALPUSHBUTTON>(this, "PBHKALDIR", "Hep. Kaldır ", "Hepsini kaldır", x, none.y, 60, none.h);
  PBEKLE_BUTTON = icon_button<OKPUSHBUTTON>(this, "PBEKLE", "Ekle ", add_tip, x, add.y, 60, add.h);
  PBIPTAL_BUTTON = icon_button<CANCELPUSHBUTTON>(this, "PBIPTAL", "İptal ", "İptal", x, cancel.y, 60, cancel.h);
}

bool PickDialog::any_ticked() { return !ticked_records(list(), tick_field_).empty(); }

void PickDialog::PBHSEC() {
  set_every_tick(list(), tick_field_, true);
  set_CHKDEG(true);
}

void PickDialog::PBHKALDIR() {
  set_every_tick(list(), tick_field_, false);
  set_CHKDEG(false);
}

void PickDialog::PBEKLE() {
  // NRESULT is reset here so that the value passed to end_dialog is the one add_ticked leaves.
  NRESULT = 0;
  add_ticked();
  set_CHKDEG(false);
  close_tables();
  end_dialog(NRESULT);
}

void PickDialog::SONKONT() {
  NRESULT = 0;
  // The short-circuit order means that SORU is asked only when CHKDEG is set and some row is
  // ticked. A change that leaves nothing ticked closes without a question.
  if (CHKDEG() && any_ticked() && SORU(static_cast<QWidget*>(this), "Uyarı...", question_)) {
    add_ticked();
    set_CHKDEG(false);
  }
  close_tables();
}

void PickDialog::PBIPTAL() {
  SONKONT();
  end_dialog(NRESULT);
}

} // namespace zeva::ui

#include "moc_pick_dialog.cpp"
