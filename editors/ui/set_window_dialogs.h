#pragma once
// The dialogs of the all-ingredient window: how an ingredient's solution splits
// over the formulas (MB_SYM_FMIKT_DLG), the name and price of a similar
// ingredient (BEN_HM_DLG) and the price range of a marginal price sweep
// (HMFIYAT_ARALIGI_WIN).
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <string>
#include <vector>

#include "common/ui/grid.h"
#include "common/ui/typed_numbers.h"
#include "editors/set_edits.h"
#include "editors/ui/form_fields.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

class MB_SYM_FMIKT_DLG : public Dialog {
  Q_OBJECT
public:
  // One line per formula that holds the ingredient; the dialog keeps its own
  // copy. A `note` (the solution is out of date) stands under the list.
  MB_SYM_FMIKT_DLG(QWidget* owner, const std::vector<editors::DistributionLine>& lines,
                   const std::string& note = {});
  Grid* BROWSER = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QLabel* NOTE = nullptr;  // only with a note

public slots:
  void PBTAMAM() { end_dialog(1); }
};

class BEN_HM_DLG : public Dialog {
  Q_OBJECT
public:
  // The source ingredient: its code and name.
  BEN_HM_DLG(QWidget* owner, int code, const std::string& name);
  std::string SBENYMADI;   // the new name, trimmed
  std::string SBYMFIYATI;  // the new price, trimmed
  int RESULT = 0;

  QLineEdit* SLE_YM_ADI = nullptr;
  QLineEdit* SLE_BYM_ADI = nullptr;
  QLineEdit* SLE_BYMFIATI = nullptr;

public slots:
  void PB_TAMAM();
  void PB_IPTAL();

private:
  NumberField* price_ = nullptr;
};

class HMFIYAT_ARALIGI_WIN : public Dialog {
  Q_OBJECT
public:
  // The analysed ingredient: its name and price text.
  HMFIYAT_ARALIGI_WIN(QWidget* owner, const std::string& name, const std::string& price);
  double NBASLA = 0, NSON = 0, NAARA = 0;
  int RESULT = 0;

  QLineEdit* SLE_YM_ADI = nullptr;
  QLineEdit* SLE_BFIYATI = nullptr;
  QLineEdit* SLE_SFIYAT = nullptr;
  QLineEdit* SLE_AARALIGI = nullptr;

public slots:
  void PB_TAMAM();
  void PB_IPTAL();

private:
  std::array<NumberField*, 3> fields_{};  // start, end, step
};

} // namespace zeva::ui
