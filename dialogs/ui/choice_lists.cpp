#include "dialogs/ui/choice_lists.h"

#include <algorithm>

#include "common/ui/messages.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "dialogs/group_combination.h"
#include "dialogs/ui/list_grid.h"

namespace zeva::ui {

namespace {

Rows numbered_rows(const std::vector<std::string>& items, bool with_tick) {
  Rows rows;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Row r;
    if (with_tick) r.push_back(false);
    r.push_back(row_number(i + 1));
    r.push_back(items[i]);
    rows.push_back(std::move(r));
  }
  return rows;
}

void number_and_name_columns(Grid* grid) {
  list_column(grid, "NUM", "No", Qt::AlignHCenter);
  list_column(grid, "NAME", "İsim", Qt::AlignLeft);
}

} // namespace

BCHOICE::BCHOICE(QWidget* owner, const std::string& caption, const std::vector<std::string>& items)
    : Dialog(owner, "BCHOICE"), caption_(caption) {
  setWindowIcon(ZVAMAIN().icon());
  resize_du(213, 178);
  BROWSER = new CHOICE_BBROWSER(this);
  place_du(BROWSER, 8, 7, 164, 148);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 180, 64, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 180, 90);
  FT_ACIKLAMA = centred_text(this, kTickHint, 8, 158, 164, 11);

  setWindowTitle(QString::fromStdString(caption));
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"NUM", "C", 3, 0}, {"NAME", "C", 28, 0}}, numbered_rows(items, false)));
  set_up_list_grid(BROWSER);
  CheckColumn* check = BROWSER->add_check_column("CHECK", 1);
  check->caption = "Seç";
  check->alignment = Qt::AlignCenter;
  check->width = std::max(20, caption_width(check->caption));
  number_and_name_columns(BROWSER);
  BROWSER->apply_columns();
  BROWSER->bind_key(Qt::Key_Space, this, "CHKSELECT");
  BROWSER->set_CURRENTCOLUMN(1);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

unsigned BCHOICE::GETSELECTED() {
  auto* check = dynamic_cast<CheckColumn*>(BROWSER->GETOPENCOLUMN("CHECK"));
  if (check && !check->marks().empty()) return *check->marks().begin();
  INFOBOX(static_cast<QWidget*>(this), "Uyarı...", dialogs::nothing_chosen_text(caption_));
  return 0;
}

void BCHOICE::PBTAMAM() {
  NSELECTED = GETSELECTED();
  if (NSELECTED != 0) {
    end_dialog(1);
    return;
  }
  BROWSER->setFocus();
}

void BCHOICE::PBIPTAL() {
  NSELECTED = 0;
  end_dialog(0);
}

void BCHOICE::CHKSELECT() {
  if (BROWSER->hasFocus()) BROWSER->CELLCLICKED();
}

BMARKTOPBOT::BMARKTOPBOT(QWidget* owner, const std::string& caption, const std::vector<std::string>& items)
    : Dialog(owner, "BMARKTOPBOT") {
  setWindowIcon(ZVAMAIN().icon());
  resize_du(213, 179);
  BROWSER = new MTBOT_BBROWSER(this);
  place_du(BROWSER, 8, 7, 164, 151);
  PBHSEC_BUTTON = picture_button(this, "PBHSEC", HEPSEC(), "Hepsini seç", 180, 36, false, 24, 23);
  PBHKALDIR_BUTTON = picture_button(this, "PBHKALDIR", HEPKAL(), "Hepsini kaldır", 180, 63, false, 24, 21);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 180, 88, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 180, 114);
  FT_ACIKLAMA = centred_text(this, kTickHint, 8, 162, 164, 11);

  setWindowTitle(QString::fromStdString(caption));
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"CHK", "L", 1, 0}, {"NUM", "C", 3, 0}, {"NAME", "C", 28, 0}},
      numbered_rows(items, true)));
  set_up_list_grid(BROWSER);
  list_column(BROWSER, "CHK", "Seç", Qt::AlignHCenter, true);
  number_and_name_columns(BROWSER);
  BROWSER->apply_columns();
  BROWSER->bind_key(Qt::Key_Space, this, "CHKSELECT");
  BROWSER->set_CURRENTCOLUMN(3);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

void BMARKTOPBOT::PBHSEC() { set_every_tick(BROWSER, "CHK", true); }
void BMARKTOPBOT::PBHKALDIR() { set_every_tick(BROWSER, "CHK", false); }

void BMARKTOPBOT::PBTAMAM() {
  ANSELECTED.clear();
  for (std::uint32_t r : ticked_records(BROWSER, "CHK")) ANSELECTED.push_back(r);
  end_dialog(1);
}

void BMARKTOPBOT::PBIPTAL() {
  ANSELECTED.clear();
  end_dialog(0);
}

void BMARKTOPBOT::CHKSELECT() {
  if (BROWSER->hasFocus()) flip_current_tick(BROWSER, "CHK");
}

} // namespace zeva::ui

#include "moc_choice_lists.cpp"
