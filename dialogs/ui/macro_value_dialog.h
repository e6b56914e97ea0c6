#pragma once
// "Makro BM Yeni Değer Girişi": one new value as text, for the macro nutrient of
// a nutrient linking. The caller passes a label and the current value and reads
// CTXTVAL, which only OK replaces.
#include <QLabel>
#include <QPushButton>
#include <string>

#include "common/ui/controls.h"
#include "common/ui/typed_numbers.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

class MBM_WIND : public Dialog {
  Q_OBJECT
public:
  MBM_WIND(QWidget* owner, const std::string& label, const std::string& value);

  std::string CTXTVAL;  // the value passed in until OK takes the edit's text

  QLabel* FIXEDTEXT1 = nullptr;
  XQSLE* MBM_EDIT = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;

public slots:
  void PBTAMAM();
  void PBIPTAL();

private:
  // A value typed: written as an 11-character number with 4 decimals when the
  // edit is left, a minus sign kept; refused when it is no number.
  NumberField* value_ = nullptr;
};

} // namespace zeva::ui
