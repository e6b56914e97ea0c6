#include "reports/ui/report_data_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <algorithm>

#include "shared_tables/farm_table.h"
#include "common/text_numbers.h"
#include "controls/ui/icons.h"
#include "formula/text_util.h"
#include "common/ui/messages.h"
#include "common/ui/typed_numbers.h"
#include "optimizer/set_table.h"
#include "reports/sb_reporter.h"

namespace zeva::ui {

namespace {

const char* const kCurrencies[] = {"Krş", "TL", "Cent", "$"};
const char* const kWeights[] = {"Kg", "Ton"};

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

std::string parm(const formula::Formula& f, std::size_t i) {
  return i < f.AFDEFPARMS.size() ? f.AFDEFPARMS[i] : std::string();
}

// Trimmed, with every comma replaced by a blank.
std::string clean(const QString& text) {
  std::string t = formula::trim(s(text));
  for (char& c : t)
    if (c == ',') c = ' ';
  return t;
}

std::string default_capacity() { return format_number(1000.0, 11, 2); }

QLabel* label(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

} // namespace

// ---- what both report-data dialogs share -------------------------------------------------------

ReportDataDialog::ReportDataDialog(QWidget* owner, const QString& class_name, formula::Formula& formula)
    : Dialog(owner, class_name), f_(formula), parm_changed_before_(formula.LFPARMDEG()) {
  auto edit = [this](const char* name) {
    auto* e = new XQSLE(this);
    e->setObjectName(name);
    return e;
  };
  MIXCAPA = edit("MIXCAPA");
  SLE_SKADI = edit("SLE_SKADI");
  SLE_KYADI = edit("SLE_KYADI");
  SLE_HAZIR = edit("SLE_HAZIR");
  RBG_RTIPI = new QGroupBox("Tipi:", this);
  RBG_RTIPI->setObjectName("RBG_RTIPI");
  RBG_FOMATI = new QGroupBox("Fotmatı:", this);
  RBG_FOMATI->setObjectName("RBG_FOMATI");
  auto radio = [this](const char* name, const char* text, const char* tip) {
    auto* r = new QRadioButton(QString::fromUtf8(text), this);
    r->setObjectName(name);
    r->setToolTip(QString::fromUtf8(tip));
    return r;
  };
  RB_DETAY = radio("RB_DETAY", "Detay", "Detay rapor al");
  RB_OZET = radio("RB_OZET", "Özet", "Özet rapor al");
  RB_TEKST = radio("RB_TEKST", "Tekst", "Tekst formatında rapor hazırla ve göster");
  RB_PDF = radio("RB_PDF", "PDF", "PDF formatında rapor  hazırla ve göster");
  // The group boxes are drawn behind the buttons, as the resources stack them.
  RBG_RTIPI->lower();
  RBG_FOMATI->lower();
  auto* type = new QButtonGroup(this);
  type->addButton(RB_DETAY);
  type->addButton(RB_OZET);
  auto* format = new QButtonGroup(this);
  format->addButton(RB_TEKST);
  format->addButton(RB_PDF);
  connect(type, &QButtonGroup::buttonClicked, this, &ReportDataDialog::BUTTONCLICK);
  connect(format, &QButtonGroup::buttonClicked, this, &ReportDataDialog::BUTTONCLICK);
  PB_TAMAM = add_button("PBTAMAM", "", 0, 0, 24, 22, true);
  PB_TAMAM->setIcon(ZVAOK2().icon());
  PB_TAMAM->setIconSize(PB_TAMAM->size() * 3 / 4);
  PB_TAMAM->setToolTip("Tamam");
  PB_IPTAL = add_button("PBIPTAL", "", 0, 0, 24, 23);
  PB_IPTAL->setIcon(ZVAIPTAL2().icon());
  PB_IPTAL->setIconSize(PB_IPTAL->size() * 3 / 4);
  PB_IPTAL->setToolTip("İptal");
  for (QLineEdit* e : {static_cast<QLineEdit*>(MIXCAPA), static_cast<QLineEdit*>(SLE_SKADI),
                       static_cast<QLineEdit*>(SLE_KYADI), static_cast<QLineEdit*>(SLE_HAZIR)})
    connect(e, &QLineEdit::textEdited, this, &ReportDataDialog::EDITCHANGE);
  // Every mixer amount of the report is computed from the capacity: an empty
  // field gives the default, and what is no number above 0 is refused.
  capacity_ = new NumberField(MIXCAPA, false, [](const std::string& plain, std::string* why) -> std::optional<std::string> {
    if (plain.empty()) return default_capacity();
    std::string t = SDAYA(plain, 2);
    if (!formula::is_mixer_capacity(t) && t.find('*') == std::string::npos) {
      *why = "Mikser kapasitesi sıfırdan büyük bir sayı olmalıdır";
      return std::nullopt;
    }
    return t;
  });
}

ReportDataDialog::~ReportDataDialog() {
  // The fields lose their focus while the dialog is taken down: nothing of it may answer then.
  for (QLineEdit* e : {static_cast<QLineEdit*>(MIXCAPA), static_cast<QLineEdit*>(SLE_SKADI),
                       static_cast<QLineEdit*>(SLE_KYADI), static_cast<QLineEdit*>(SLE_HAZIR)})
    e->disconnect(this);
}

void ReportDataDialog::propose(const std::string& capacity, const std::string& company, const std::string& feed,
                               const std::string& preparer) {
  MIXCAPA->setText(q(formula::is_mixer_capacity(capacity) ? capacity : default_capacity()));
  SLE_SKADI->setText(q(company));
  SLE_KYADI->setText(q(feed));
  SLE_HAZIR->setText(q(preparer));
  RB_DETAY->setChecked(true);
  RB_TEKST->setChecked(true);
  RB_TEKST->setEnabled(false);
  RB_PDF->setEnabled(false);
}

void ReportDataDialog::EDITCHANGE() { f_.mark_changed(formula::Formula::kParameters); }

bool ReportDataDialog::EDITFOCUSCHANGE() { return capacity_->take().has_value(); }

void ReportDataDialog::BUTTONCLICK(QAbstractButton* button) {
  if (button == RB_DETAY) {
    RB_TEKST->setChecked(true);
    RB_TEKST->setEnabled(false);
    RB_PDF->setEnabled(false);
  } else if (button == RB_OZET) {
    RB_TEKST->setEnabled(true);
    RB_PDF->setEnabled(true);
  } else if (button == RB_TEKST || button == RB_PDF) {
    RB_OZET->setChecked(true);
  }
}

bool ReportDataDialog::take_answers(const std::string& currency, const std::string& weight) {
  if (!EDITFOCUSCHANGE()) return false;  // OK may come before the field was left
  NFORMAT = ReportFormat::None;
  CMCAPAX = formula::trim(s(MIXCAPA->text()));
  CPBIRIX = currency;
  CABIRIX = weight;
  CSKADIX = clean(SLE_SKADI->text());
  CKYADIX = clean(SLE_KYADI->text());
  CHAZIRX = clean(SLE_HAZIR->text());
  NRTIPI = RB_DETAY->isChecked() ? ReportType::Detailed : ReportType::Summary;
  if (NRTIPI == ReportType::Summary) NFORMAT = RB_TEKST->isChecked() ? ReportFormat::Text : ReportFormat::Pdf;
  if (f_.LFPARMDEG()) {
    if (f_.AFDEFPARMS.size() < formula::PRM_COUNT) {
      formula::Texts d = formula::default_parameters();
      for (std::size_t i = f_.AFDEFPARMS.size(); i < d.size(); ++i) f_.AFDEFPARMS.push_back(d[i]);
    }
    // Not the currency and weight unit: they are the report's, while the
    // formula's are those its prices were entered in.
    f_.AFDEFPARMS[formula::PRM_MIXER] = CMCAPAX;
    f_.AFDEFPARMS[formula::PRM_COMPANY] = CSKADIX;
    f_.AFDEFPARMS[formula::PRM_FEED] = CKYADIX;
    f_.AFDEFPARMS[formula::PRM_PREPARER] = CHAZIRX;
  }
  return true;
}

void ReportDataDialog::PBIPTAL() {
  // Only the dialog's own edits are dropped; a change made before it stays to be saved.
  if (parm_changed_before_)
    f_.mark_changed(formula::Formula::kParameters);
  else
    f_.clear_changed(formula::Formula::kParameters);
  end_dialog(0);
}

void ReportDataDialog::answers(reports::RAPORVERI& params) const {
  params.CMCAPAX = CMCAPAX;
  params.CPBIRIX = CPBIRIX;
  params.CABIRIX = CABIRIX;
  params.CSKADIX = CSKADIX;
  params.CKYADIX = CKYADIX;
  params.CHAZIRX = CHAZIRX;
  params.NRTIPI = NRTIPI;
  params.NFORMAT = NFORMAT;
}

// ---- KYPARMGIR_WIN_SB ----------------------------------------------------------------------------

KYPARMGIR_WIN_SB::KYPARMGIR_WIN_SB(QWidget* owner, formula::Formula& formula)
    : ReportDataDialog(owner, "KYPARMGIR_WIN_SB", formula) {
  setWindowTitle("Rapor Verileri");
  setWindowIcon(TUVOAPP().icon());
  resize_du(260, 122);

  place_du(label(this, "Mikser kapasitesi..:"), 8, 3, 40, 17);
  place_du(label(this, "Para birimi..:"), 8, 29, 43, 11);
  place_du(label(this, "Ağırlık birimi:"), 8, 48, 43, 11);
  place_du(label(this, "Şirket adı...:"), 8, 66, 40, 11);
  place_du(label(this, "Karma      yem adı.....:"), 8, 81, 40, 18);
  place_du(label(this, "Hazırlayan.:"), 8, 103, 40, 12);
  // The two labels whose boxes hold two lines wrap.
  for (QLabel* l : findChildren<QLabel*>()) l->setWordWrap(l->height() > units().y(15));

  place_du(MIXCAPA, 52, 7, 40, 11);
  CB_PARBIR = new QComboBox(this);
  CB_PARBIR->setObjectName("CB_PARBIR");
  place_du(CB_PARBIR, 52, 25, 55, 12);
  CB_AGRBIR = new QComboBox(this);
  CB_AGRBIR->setObjectName("CB_AGRBIR");
  place_du(CB_AGRBIR, 52, 46, 56, 12);
  place_du(SLE_SKADI, 52, 66, 200, 11);
  place_du(SLE_KYADI, 52, 84, 200, 12);
  place_du(SLE_HAZIR, 52, 103, 200, 11);
  place_du(RBG_RTIPI, 116, 3, 48, 41);
  place_du(RBG_FOMATI, 172, 18, 48, 41);
  place_du(RB_DETAY, 124, 14, 36, 11);
  place_du(RB_OZET, 124, 25, 32, 11);
  place_du(RB_TEKST, 180, 29, 36, 11);
  place_du(RB_PDF, 180, 40, 32, 11);
  place_du(PB_TAMAM, 228, 11, 24, 22);
  place_du(PB_IPTAL, 228, 36, 24, 23);
  // Tab goes down the fields as they stand, then through the report's type and format, then
  // to the buttons (the lists are made after the buttons, which would otherwise come first).
  QWidget* order[] = {MIXCAPA, CB_PARBIR, CB_AGRBIR, SLE_SKADI, SLE_KYADI, SLE_HAZIR,
                      RB_DETAY, RB_OZET, RB_TEKST, RB_PDF, PB_TAMAM, PB_IPTAL};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  POSTINIT();
}

void KYPARMGIR_WIN_SB::POSTINIT() {
  for (const char* c : kCurrencies) CB_PARBIR->addItem(QString::fromUtf8(c));
  for (const char* w : kWeights) CB_AGRBIR->addItem(QString::fromUtf8(w));
  int cur = CB_PARBIR->findText(q(parm(f_, formula::PRM_CURRENCY)), Qt::MatchExactly | Qt::MatchCaseSensitive);
  CB_PARBIR->setCurrentIndex(cur < 0 ? 0 : cur);
  int wt = CB_AGRBIR->findText(q(parm(f_, formula::PRM_WEIGHT)), Qt::MatchExactly | Qt::MatchCaseSensitive);
  CB_AGRBIR->setCurrentIndex(wt < 0 ? 0 : wt);
  const std::string company = parm(f_, formula::PRM_COMPANY), feed = parm(f_, formula::PRM_FEED);
  propose(parm(f_, formula::PRM_MIXER), formula::is_blank(company) ? producer_globals().CPRODUCER : company,
          formula::is_blank(feed) ? producer_globals().CFEEDNAME : feed, parm(f_, formula::PRM_PREPARER));
}

std::string KYPARMGIR_WIN_SB::GETPARBIR() const { return s(CB_PARBIR->currentText()); }
std::string KYPARMGIR_WIN_SB::GETAGIRBIR() const { return s(CB_AGRBIR->currentText()); }

void KYPARMGIR_WIN_SB::PBTAMAM() {
  // The report gives the formula's money in the chosen units; there is no rate
  // between TL and $.
  const optimizer::CostUnits prices = optimizer::cost_units(parm(f_, formula::PRM_CURRENCY), parm(f_, formula::PRM_WEIGHT));
  const bool known = std::find(std::begin(kCurrencies), std::end(kCurrencies), prices.currency) != std::end(kCurrencies);
  if (known && !optimizer::price_conversion(prices, optimizer::cost_units(GETPARBIR(), GETAGIRBIR()))) {
    std::string same;  // "Krş veya TL"
    for (const char* c : kCurrencies) {
      if (optimizer::cost_units(c, prices.weight).cost_unit != prices.cost_unit) continue;
      same += (same.empty() ? "" : " veya ") + std::string(c);
    }
    UYARI(static_cast<QWidget*>(this), "Uyarı...",
          "Fiyatlar " + prices.price_unit + " olarak girilmiş: rapor " + same + " cinsinden hazırlanabilir!");
    CB_PARBIR->setFocus();
    return;
  }
  if (!take_answers(GETPARBIR(), GETAGIRBIR())) return;
  end_dialog(1);
}

bool ask_report_parameters(QWidget* owner, reports::RAPORVERI& params) {
  KYPARMGIR_WIN_SB dlg(owner, formula::sb());
  if (dlg.show_modal() == 0) return false;
  dlg.answers(params);
  return true;
}

void install_report_data_dialog() {
  reports::report_context().ask_parameters = [](WindowHandle owner, reports::RAPORVERI& p) {
    QWidget* w = owner ? static_cast<QWidget*>(owner) : QApplication::activeWindow();
    return ask_report_parameters(w, p);
  };
  reports::report_context().tell = [](const Notice& n) { show_notice(nullptr, n); };
}

} // namespace zeva::ui

#include "moc_report_data_dialog.cpp"
