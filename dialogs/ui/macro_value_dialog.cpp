/*
 * A dialog that asks for one new macro value. It shows the caller's label and value, and a
 * NumberField reformats the edit's text. OK stores the accepted value in CTXTVAL and ends with 1.
 * Cancel ends with 0 and leaves CTXTVAL as it was passed in.
 */
#include "dialogs/ui/macro_value_dialog.h"

#include "common/text_numbers.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"

namespace zeva::ui {

MBM_WIND::MBM_WIND(QWidget* owner, const std::string& label, const std::string& value)
    : Dialog(owner, "MBM_WIND") {
  setWindowTitle("Makro BM Yeni Değer Girişi");
  setWindowIcon(TUVOAPP().icon());
  resize_du(224, 59);
  FIXEDTEXT1 = new QLabel(this);
  FIXEDTEXT1->setObjectName("FIXEDTEXT1");
  FIXEDTEXT1->setFont(layout_font("Arial", 10));
  place_du(FIXEDTEXT1, 4, 11, 159, 18);
  MBM_EDIT = new XQSLE(this);
  MBM_EDIT->setObjectName("MBM_EDIT");
  place_du(MBM_EDIT, 168, 11, 52, 12);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 92, 33, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 120, 33);

  FIXEDTEXT1->setText(QString::fromStdString(label));
  MBM_EDIT->setText(QString::fromStdString(value));
  // The prefilled value counts as unedited, so the field starts from the caller's text rather than
  // a user change.
  MBM_EDIT->setModified(false);
  // The formatter ignores its error pointer and returns whatever SDAYA makes of the plain text
  // with 4.
  value_ = new NumberField(MBM_EDIT, true, [](const std::string& plain, std::string*) -> std::optional<std::string> {
    return SDAYA(plain, 4);
  });
  CTXTVAL = value;
}

void MBM_WIND::PBTAMAM() {
  const std::optional<std::string> value = value_->take();
  // When take() refuses the text, the dialog stays open and CTXTVAL keeps its previous value.
  if (!value) return;
  CTXTVAL = *value;
  end_dialog(1);
}

void MBM_WIND::PBIPTAL() { end_dialog(0); }

} // namespace zeva::ui

#include "moc_macro_value_dialog.cpp"
