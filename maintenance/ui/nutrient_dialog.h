#pragma once
// The definition of one nutrient row: name, abbreviation, unit and decimals.
// An abbreviation names the nutrient's matrix column, so it can be typed only
// for a row that has none; leaving the field makes it a field name.
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <string>

#include "common/ui/typed_numbers.h"
#include "maintenance/nutrient_definitions.h"
#include "platform/ui/dialog.h"

namespace zeva::maint_ui {

class BM_EKLE_DLG : public ui::Dialog {
  Q_OBJECT
public:
  // values: name, abbreviation, unit and decimals as the row holds them
  // (blank texts for empty values).
  BM_EKLE_DLG(QWidget* owner, const std::array<std::string, 4>& values);

  QLineEdit* SLE_BMADI = nullptr;
  QLineEdit* SLE_KISALTMA = nullptr;
  QLineEdit* SLE_BRIM = nullptr;
  QLineEdit* SLE_DESIM = nullptr;
  QPushButton* PB_OK_BUTTON = nullptr;
  QPushButton* PB_IPTAL_BUTTON = nullptr;

  // The results: which parts the user changed and their texts (result 1).
  std::string SBMADI, SKISALTMA, SBRIM, SDESIM;
  bool LADEG = false;
  bool LBDEG = false;
  maint::DefinitionAnswer answer() const { return {LADEG, LBDEG, SBMADI, SKISALTMA, SBRIM, SDESIM}; }

public slots:
  void PB_OK();
  void PB_IPTAL();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void EDITFOCUSCHANGE(QLineEdit* edit);
  ui::NumberField* decimals_ = nullptr;  // a whole number of 0 to 9
};

} // namespace zeva::maint_ui
