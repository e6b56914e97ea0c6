#pragma once
// The report-data dialog of the single-formula reports (KYPARMGIR_WIN_SB):
// mixer capacity, currency, weight unit, company, feed name, preparer, report
// type and, for a summary, text or PDF. It proposes the formula's report
// parameters and stores its answers back into them.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "common/ui/controls.h"
#include "formula/formula_model.h"
#include "platform/ui/dialog.h"
#include "reports/report_view.h"

namespace zeva::ui {

class KYPARMGIR_WIN_SB : public Dialog {
  Q_OBJECT
public:
  // `formula` is the open formula whose AFDEFPARMS and LFPARMDEG the dialog reads and sets.
  KYPARMGIR_WIN_SB(QWidget* owner, formula::Formula& formula);

  // The answers, valid after OK.
  std::string CMCAPAX, CABIRIX, CPBIRIX, CSKADIX, CKYADIX, CHAZIRX;
  ReportType NRTIPI = ReportType::None;
  ReportFormat NFORMAT = ReportFormat::None;

  std::string GETPARBIR() const;   // current item of the currency list
  std::string GETAGIRBIR() const;  // current item of the weight-unit list

  // Controls, named as in the resource.
  XQSLE* MIXCAPA;
  QComboBox* CB_PARBIR;
  QComboBox* CB_AGRBIR;
  QLineEdit* SLE_SKADI;
  QLineEdit* SLE_KYADI;
  QLineEdit* SLE_HAZIR;
  QGroupBox* RBG_RTIPI;
  QGroupBox* RBG_FOMATI;
  QRadioButton* RB_DETAY;
  QRadioButton* RB_OZET;
  QRadioButton* RB_TEKST;
  QRadioButton* RB_PDF;
  QPushButton* PB_TAMAM;
  QPushButton* PB_IPTAL;

public slots:
  void POSTINIT();
  void PBTAMAM();
  void PBIPTAL();
  void EDITCHANGE();
  void EDITFOCUSCHANGE();
  void BUTTONCLICK(QAbstractButton* button);

private:
  formula::Formula& f_;
  bool parm_changed_before_;  // LFPARMDEG as the dialog found it
  bool capacity_edited_ = false;
};

// Runs the dialog over the open formula; on OK fills `params` and returns true.
bool ask_report_parameters(QWidget* owner, reports::RAPORVERI& params);

// Makes the single-mix report step use this dialog (PARMGIR); call once at start-up.
void install_report_data_dialog();

} // namespace zeva::ui
