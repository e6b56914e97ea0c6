#include "maintenance/ui/nutrient_dialog.h"

#include <QGroupBox>
#include <cmath>

#include "common/ui/messages.h"
#include "common/ui/typed_numbers.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "startup/ui/dialog_parts.h"
#include "platform/ui/qt_text.h"

namespace zeva::maint_ui {

namespace {

std::string text_of_edit(const QLineEdit* e) { return e->text().toStdString(); }

} // namespace

BM_EKLE_DLG::BM_EKLE_DLG(QWidget* owner, const std::array<std::string, 4>& values)
    : ui::Dialog(owner, "BM_EKLE_DLG") {
  using ui::parts::edit;
  using ui::parts::label;
  setWindowTitle("Besin Maddesi Özellik Yazımı");
  setWindowIcon(ui::ZVAMAIN().icon());
  resize_du(268, 103);
  auto* frame = new QGroupBox(this);
  frame->setObjectName("GB_BMOZ_");
  place_du(frame, 8, 4, 220, 92);
  label(this, "Besin maddesi adı:", 20, 18, 68, 11)->setObjectName("FIXEDTEXT1");
  label(this, "Kısaltma:", 20, 36, 68, 12)->setObjectName("FIXEDTEXT2");
  label(this, "Birim:", 20, 55, 68, 11)->setObjectName("FIXEDTEXT3");
  label(this, "Desimal hane sayısı:", 20, 73, 68, 11)->setObjectName("FIXEDTEXT4");
  SLE_BMADI = edit(this, "SLE_BMADI", 96, 18, 120, 11, false);
  SLE_KISALTMA = edit(this, "SLE_KISALTMA", 96, 36, 80, 12, false);
  SLE_BRIM = edit(this, "SLE_BRIM", 96, 55, 52, 11, false);
  SLE_DESIM = edit(this, "SLE_DESIM", 96, 73, 53, 11, false);
  // The widths of the nutrient table's fields.
  SLE_BMADI->setMaxLength(30);
  SLE_BRIM->setMaxLength(11);
  PB_OK_BUTTON = picture_button(this, "PB_OK", ui::ZVAOK2(), "Tamam", 236, 27, true, 25, 22);
  PB_IPTAL_BUTTON = picture_button(this, "PB_IPTAL", ui::ZVAIPTAL2(), "İptal", 236, 53, false, 25, 22);

  // Filling: the texts given count as unchanged.
  const std::string name = trim(values[0]), abbreviation = trim(values[1]), unit = trim(values[2]),
                    decimals = trim(values[3]);
  SLE_BMADI->setText(ui::q(name));
  if (abbreviation.empty()) {
    SLE_KISALTMA->setMaxLength(int(maint::kAbbreviationLength));
  } else {
    SLE_KISALTMA->setText(ui::q(abbreviation));
    SLE_KISALTMA->setEnabled(false);
  }
  SLE_BRIM->setText(ui::q(unit));
  SLE_DESIM->setText(ui::q(decimals));
  decimals_ = new ui::NumberField(SLE_DESIM, false, [](const std::string& plain, std::string* why) -> std::optional<std::string> {
    if (plain.empty()) return std::string();
    const double n = text_to_number(plain);
    if (n != std::floor(n) || n > 9) {
      *why = "Desimal hane sayısı 0 ile 9 arasında bir tam sayı olmalıdır";
      return std::nullopt;
    }
    return SDAYA(plain, 0);
  });

  for (QLineEdit* e : {SLE_BMADI, SLE_KISALTMA, SLE_BRIM, SLE_DESIM}) {
    e->installEventFilter(this);
    connect(e, &QLineEdit::textEdited, this, [this, e] {
      if (e == SLE_KISALTMA) LADEG = true;
      else LBDEG = true;
    });
  }
  SLE_BMADI->setFocus();
}

bool BM_EKLE_DLG::eventFilter(QObject* watched, QEvent* event) {
  if (ui::parts::enter_moves_on(watched, event)) return true;
  if (event->type() == QEvent::FocusOut) EDITFOCUSCHANGE(qobject_cast<QLineEdit*>(watched));
  return ui::Dialog::eventFilter(watched, event);
}

// Leaving a field: the abbreviation becomes a field name (the decimals are a number field).
void BM_EKLE_DLG::EDITFOCUSCHANGE(QLineEdit* edit) {
  if (edit == SLE_KISALTMA && SLE_KISALTMA->isEnabled()) {
    SLE_KISALTMA->setText(ui::q(maint::normalise_abbreviation(text_of_edit(SLE_KISALTMA))));
  }
}

void BM_EKLE_DLG::PB_OK() {
  // A click on OK may come before the field was left.
  if (!decimals_->take()) return;
  EDITFOCUSCHANGE(SLE_KISALTMA);
  for (QLineEdit* e : {SLE_BMADI, SLE_KISALTMA, SLE_BRIM, SLE_DESIM}) {
    if (trim(text_of_edit(e)).empty()) {
      e->setFocus();
      return;
    }
  }
  if (LBDEG && !maint::decimals_from_text(text_of_edit(SLE_DESIM))) {
    UYARI(this, "Desimal hane sayısı 0 ile 9 arasında bir tam sayı olmalıdır!");
    SLE_DESIM->setFocus();
    return;
  }
  if (LADEG) {
    // A name the matrix cannot take is put right here; a taken one is the editor's to refuse.
    const auto fault = maint::check_new_abbreviation(text_of_edit(SLE_KISALTMA), {});
    if (fault != maint::AbbreviationFault::None) {
      UYARI(this, maint::abbreviation_fault_text(fault));
      SLE_KISALTMA->setFocus();
      SLE_KISALTMA->selectAll();
      return;
    }
  }
  if (LBDEG) {
    SBMADI = trim(text_of_edit(SLE_BMADI));
    SBRIM = trim(text_of_edit(SLE_BRIM));
    SDESIM = SDAYA(text_of_edit(SLE_DESIM), 0);
  }
  if (LADEG) SKISALTMA = trim(text_of_edit(SLE_KISALTMA));
  if (!LADEG && !LBDEG) {
    PB_IPTAL();
    return;
  }
  end_dialog(1);
}

void BM_EKLE_DLG::PB_IPTAL() {
  SBMADI.clear();
  SKISALTMA.clear();
  SBRIM.clear();
  SDESIM.clear();
  LADEG = LBDEG = false;
  end_dialog(0);
}

} // namespace zeva::maint_ui

#include "moc_nutrient_dialog.cpp"
