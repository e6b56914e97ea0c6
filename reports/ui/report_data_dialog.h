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
#include "common/ui/typed_numbers.h"
#include "formula/formula_model.h"
#include "platform/ui/dialog.h"
#include "reports/report_view.h"

namespace zeva::ui {

// What the report-data dialogs of both modes share: the mixer capacity,
// company, feed name and preparer fields, the report type and format buttons,
// the answers stored into the formula's report parameters when they were
// changed, and a cancel that keeps the changes made before the dialog opened.
// Each dialog places the controls in its own layout.
class ReportDataDialog : public Dialog {
  Q_OBJECT
public:
  // The answers, valid after OK.
  std::string CMCAPAX, CABIRIX, CPBIRIX, CSKADIX, CKYADIX, CHAZIRX;
  ReportType NRTIPI = ReportType::None;
  ReportFormat NFORMAT = ReportFormat::None;

  // Controls, named as in the resources.
  XQSLE* MIXCAPA;
  XQSLE* SLE_SKADI;
  XQSLE* SLE_KYADI;
  XQSLE* SLE_HAZIR;
  QGroupBox* RBG_RTIPI;
  QGroupBox* RBG_FOMATI;
  QRadioButton* RB_DETAY;
  QRadioButton* RB_OZET;
  QRadioButton* RB_TEKST;
  QRadioButton* RB_PDF;
  QPushButton* PB_TAMAM;
  QPushButton* PB_IPTAL;

  // The answers as the report step takes them.
  void answers(reports::RAPORVERI& params) const;

public slots:
  void PBIPTAL();
  void EDITCHANGE();
  // Takes what was typed into the capacity field; false when it was refused.
  bool EDITFOCUSCHANGE();
  void BUTTONCLICK(QAbstractButton* button);

protected:
  // `formula`: the formula whose AFDEFPARMS and LFPARMDEG the dialog reads and sets.
  ReportDataDialog(QWidget* owner, const QString& class_name, formula::Formula& formula);
  ~ReportDataDialog() override;
  // What the fields show at first (a capacity that is no number above 0 shows
  // the default); a detailed text report is chosen.
  void propose(const std::string& capacity, const std::string& company, const std::string& feed,
               const std::string& preparer);
  // OK: the answers taken, with this currency and weight unit, and written into
  // the formula's report parameters when an entry was changed (all but the
  // currency and weight unit, which stay those of the formula's prices). False,
  // with nothing taken, when the capacity typed was refused.
  bool take_answers(const std::string& currency, const std::string& weight);

  formula::Formula& f_;

private:
  bool parm_changed_before_;  // LFPARMDEG as the dialog found it
  NumberField* capacity_ = nullptr;
};

class KYPARMGIR_WIN_SB : public ReportDataDialog {
  Q_OBJECT
public:
  // `formula` is the open formula whose AFDEFPARMS and LFPARMDEG the dialog reads and sets.
  KYPARMGIR_WIN_SB(QWidget* owner, formula::Formula& formula);

  std::string GETPARBIR() const;   // current item of the currency list
  std::string GETAGIRBIR() const;  // current item of the weight-unit list

  QComboBox* CB_PARBIR;
  QComboBox* CB_AGRBIR;

public slots:
  void POSTINIT();
  void PBTAMAM();
};

// Runs the dialog over the open formula; on OK fills `params` and returns true.
bool ask_report_parameters(QWidget* owner, reports::RAPORVERI& params);

// Makes the single-mix report step use this dialog (PARMGIR) and show the boxes
// it gives on its way (ReportContext::tell); call once at start-up.
void install_report_data_dialog();

} // namespace zeva::ui
