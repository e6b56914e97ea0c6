#include "dialogs/ui/add_nutrient_dialog.h"

#include "controls/ui/icons.h"
#include "dialogs/ui/list_grid.h"
#include "dialogs/ui/name_match_dialog.h"
#include "platform/ui/message_box.h"

namespace zeva::ui {

BBESMADEKLE_DLG::BBESMADEKLE_DLG(QWidget* owner, formula::Formula& target)
    : PickDialog(owner, "BBESMADEKLE_DLG", "CHK",
                 "Seçilen besin maddeleri var!\r\n\r\nAktif matrise eklensin mi?"),
      target_(target) {
  setWindowTitle("Besin Maddesi Ekleme Diyaloğu");
  setWindowIcon(BMMUHT().icon());
  resize_du(240, 186);
  BROWSER = new BMEKLE_BBROWSER(this);
  place_du(BROWSER, 4, 3, 168, 163);
  place_buttons(176, {48, 18}, {73, 19}, {99, 19}, {125, 19}, "Seçili besin maddelerini ekle");
  FT_ACIKLAMA = centred_text(this, kTickHint, 4, 169, 168, 11);

  // Opening: the nutrient definitions, then the reference matrix, read once and closed again.
  formula::NutrientDefinitions definitions;
  Notice failure;
  if (!formula::load_nutrient_definitions(definitions, &failure) || !formula::load_reference_matrix(matrix_, &failure)) {
    show_notice(nullptr, failure);
    NRESULT = 0;
    end_dialog(0);
    return;
  }
  nutrients_ = dialogs::nutrient_list(definitions);
  Rows rows;
  for (std::size_t i = 0; i < nutrients_.size(); ++i)
    rows.push_back(Row{false, row_number(i + 1), nutrients_[i].ABRRE, nutrients_[i].UNIT});
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"CHK", "L", 1, 0}, {"NUM", "C", 3, 0}, {"BMNAME", "C", 15, 0}, {"BIRIM", "C", 11, 0}},
      std::move(rows)));
  set_up_list_grid(BROWSER);
  list_column(BROWSER, "CHK", "Seç", Qt::AlignHCenter, true);
  list_column(BROWSER, "NUM", "No", Qt::AlignHCenter);
  list_column(BROWSER, "BMNAME", "Besin Maddesi Adı", Qt::AlignLeft);
  list_column(BROWSER, "BIRIM", "Birim", Qt::AlignLeft);
  BROWSER->apply_columns();
  BROWSER->bind_key(Qt::Key_Space, this, "CHKSELECT");
  BROWSER->set_CURRENTCOLUMN(3);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

void BBESMADEKLE_DLG::CHKSELECT() {
  if (!BROWSER->hasFocus()) return;
  flip_current_tick(BROWSER, "CHK");
  set_CHKDEG(true);
  BROWSER->setFocus();
}

void BBESMADEKLE_DLG::add_ticked() {
  if (!CHKDEG()) return;
  std::vector<std::size_t> chosen;
  for (std::uint32_t r : ticked_records(BROWSER, "CHK")) chosen.push_back(r - 1);
  if (!chosen.empty() &&
      dialogs::add_nutrients(target_, chosen, nutrients_, matrix_, dialogs::MatchPrompt{name_prompt(), static_cast<QWidget*>(this)})
          .added_any())
    NRESULT = 1;
}

void BBESMADEKLE_DLG::close_tables() {
  matrix_ = {};
  if (BROWSER->SERVER()) BROWSER->USE(nullptr);
}

} // namespace zeva::ui

#include "moc_add_nutrient_dialog.cpp"
