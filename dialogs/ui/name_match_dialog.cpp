/*
 * Builds the name-matching dialog: a label naming the name, an editable combobox of the candidates
 * in sorted order, and OK, cancel and skip buttons that end the dialog with 1, 0 and 2. AADAYLAR
 * pairs each shown item with its 1-based position in the caller's list, so NSELECTED maps the
 * sorted choice back to the caller's order. DialogNameMatcher wraps the dialog as a
 * formula::NameMatcher and turns NSELECTED into a 0-based index. install_name_matching_dialog
 * registers it, and name_prompt falls back to a matcher that always answers 0.
 */
#include "dialogs/ui/name_match_dialog.h"

#include <algorithm>
#include <memory>

#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "formula/reference_data.h"

namespace zeva::ui {

CB_HSEC::CB_HSEC(QWidget* owner, const std::string& name, const std::vector<std::string>& candidates)
    : Dialog(owner, "CB_HSEC") {
  setWindowTitle("Eşleştirme Diyaloğu");
  setWindowIcon(ZVAMAIN().icon());
  resize_du(256, 99);
  CB_HSECBOX = new QComboBox(this);
  CB_HSECBOX->setObjectName("CB_HSEC");
  CB_HSECBOX->setEditable(true);
  CB_HSECBOX->setInsertPolicy(QComboBox::NoInsert);
  CB_HSECBOX->setCompleter(nullptr);  // typing never chooses an item by itself
  place_du(CB_HSECBOX, 112, 3, 100, 13);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 220, 7, true, 28, 26);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 220, 66, false, 28, 26);
  FT_BM_UN = new QLabel(this);
  FT_BM_UN->setObjectName("FT_BM_UN");
  FT_BM_UN->setAlignment(Qt::AlignRight | Qt::AlignTop);
  place_du(FT_BM_UN, 8, 7, 100, 22);
  PB_ATLA_BUTTON = picture_button(this, "PB_ATLA", ZVAATLA(), "Altla", 220, 36, false, 28, 26);

  FT_BM_UN->setText(QString::fromStdString(name) + " ->\nEşini Seçiniz:");
  // Positions are stored 1-based before sorting, so 0 stays free to mean that nothing was chosen.
  for (std::size_t i = 0; i < candidates.size(); ++i) AADAYLAR.emplace_back(unsigned(i + 1), candidates[i]);
  // Turkish alphabetical order of the upper-case forms.
  std::stable_sort(AADAYLAR.begin(), AADAYLAR.end(), [](const auto& a, const auto& b) {
    return TURKCE(TRUPPERXQ(a.second)) < TURKCE(TRUPPERXQ(b.second));
  });
  for (const auto& c : AADAYLAR) CB_HSECBOX->addItem(QString::fromStdString(c.second));
  // No item is preselected, so pressing OK straight away is refused until the user picks one.
  CB_HSECBOX->setCurrentIndex(-1);
  CB_HSECBOX->setFocus();
}

void CB_HSEC::IPTAL(bool remove) {
  // The null check makes a second call harmless once the button is gone.
  if (remove && PBIPTAL_BUTTON) {
    delete PBIPTAL_BUTTON;
    PBIPTAL_BUTTON = nullptr;
  }
}

void CB_HSEC::PBTAMAM() {
  NSELECTED = 0;
  // Only an item of the list counts, not text typed into the edit field.
  const int i = CB_HSECBOX->currentIndex();
  // An index that is still set but whose text was edited afterwards is refused. For example,
  // picking "Ca" and then typing "Cax" keeps the dialog open with focus on the box.
  if (i < 0 || std::size_t(i) >= AADAYLAR.size() || CB_HSECBOX->currentText() != CB_HSECBOX->itemText(i)) {
    CB_HSECBOX->setFocus();
    return;
  }
  NSELECTED = AADAYLAR[std::size_t(i)].first;
  end_dialog(1);
}

void CB_HSEC::PBIPTAL() {
  NSELECTED = 0;
  end_dialog(0);
}

void CB_HSEC::PB_ATLA() {
  NSELECTED = 0;
  end_dialog(2);
}

namespace {

class DialogNameMatcher : public formula::NameMatcher {
public:
  int match(WindowHandle owner, const std::string& caption, const std::string& name,
            const formula::Texts& candidates, std::size_t* selected) override {
    CB_HSEC dlg(static_cast<QWidget*>(owner), name, candidates);
    if (!caption.empty()) dlg.setWindowTitle(QString::fromStdString(caption));
    const int result = dlg.show_modal();
    // NSELECTED - 1 gives the 0-based index, written only after OK and only when the caller passed
    // a pointer.
    if (result == 1 && selected) *selected = dlg.NSELECTED - 1;
    return result;
  }
};

class CancellingMatcher : public formula::NameMatcher {
public:
  int match(WindowHandle, const std::string&, const std::string&, const formula::Texts&, std::size_t*) override {
    return 0;
  }
};

} // namespace

void install_name_matching_dialog() { formula::set_name_matcher(std::make_shared<DialogNameMatcher>()); }

formula::NameMatcher& name_prompt() {
  // The fallback is a function-local static, so the reference it returns stays valid for the whole
  // run.
  static CancellingMatcher cancelling;
  formula::NameMatcher* m = formula::name_matcher();
  return m ? *m : cancelling;
}

} // namespace zeva::ui

#include "moc_name_match_dialog.cpp"
