/*
 * Two report-data dialogs, and the hookup that lets the multi-mix shell use every set dialog.
 * install_set_dialogs fills the callbacks of the shared prompt table. Each callback builds its
 * dialog on the given owner, or on the active window when there is none, and runs it modally. A
 * result of 0 becomes an empty optional or false; any other result has the dialog's answer fields
 * copied out. MB_RAPVERI_DLG asks for a report format, company and preparer for all formulas, and
 * KYPARMGIR_WIN places ReportDataDialog's fields for one formula.
 */
#include "editors/ui/set_report_dialogs.h"

#include <QApplication>
#include <QButtonGroup>

#include "common/text_numbers.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "editors/ui/set_dialogs.h"
#include "formula/set_document.h"
#include "formula/text_util.h"
#include "shared_tables/feed_code_table.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {


std::string set_parameter(std::size_t i) {
  const formula::Texts& p = formula::mbset().merged.MB_ADEFPARMS;
  // An index past the end of the parameters gives an empty text.
  return i < p.size() ? formula::trim(p[i]) : std::string();
}

} // namespace

// ---- MB_RAPVERI_DLG --------------------------------------------------------------------------

MB_RAPVERI_DLG::MB_RAPVERI_DLG(QWidget* owner, const mixes::AllFormulaReportData& proposed)
    : Dialog(owner, "MB_RAPVERI_DLG") {
  setWindowTitle("Tüm Formüller-Rapor Verileri ");
  setWindowIcon(TUVOAPP().icon());
  resize_du(288, 73);
  GB_RFORMAT = new QGroupBox("Rapor formatı:", this);
  GB_RFORMAT->setObjectName("GB_RFORMAT");
  place_du(GB_RFORMAT, 6, 4, 62, 48);
  RB_TEKST = new QRadioButton("Tekst", this);
  RB_TEKST->setObjectName("RB_TEKST");
  place_du(RB_TEKST, 14, 18, 44, 11);
  RB_PDF = new QRadioButton("PDF", this);
  RB_PDF->setObjectName("RB_PDF");
  place_du(RB_PDF, 14, 33, 44, 11);
  // The group box is sent behind the radio buttons, which are children of the dialog rather than
  // of the box, so they stay visible and clickable over it.
  GB_RFORMAT->lower();
  // The group keeps Tekst and PDF exclusive as a pair.
  auto* group = new QButtonGroup(this);
  group->addButton(RB_TEKST);
  group->addButton(RB_PDF);
  FT_SKADI = form_label(this, "FT_SKADI", "Şirket/Kişi Adı:", 76, 11, 56, 10);
  SLE_SKADI = form_edit(this, "SLE_SKADI", 134, 10, 116, 12);
  FT_HAZIRLAYAN = form_label(this, "FT_HAZIRLAYAN", "Hazırlayan:", 76, 31, 56, 10);
  SLE_HAZIRLAYAN = form_edit(this, "SLE_HAZIRLAYAN", 134, 30, 116, 12);
  PB_TAMAM_BUTTON = picture_button(this, "PB_TAMAM", ZVAOK2(), "Tamam", 258, 6, true);
  PB_IPTAL_BUTTON = picture_button(this, "PB_IPTAL", ZVAIPTAL2(), "İptal", 258, 34);

  // Text is the default format each time; only the two names come from the proposal.
  RB_TEKST->setChecked(true);
  SLE_SKADI->setText(q(proposed.company));
  SLE_HAZIRLAYAN->setText(q(proposed.preparer));
  SLE_SKADI->setFocus();
}

void MB_RAPVERI_DLG::PB_TAMAM() {
  // The format code is 1 for text and 2 for PDF, and the prompt copies it into data.format.
  IFORMAT = RB_TEKST->isChecked() ? 1 : 2;
  // Both names are trimmed; empty ones are accepted.
  SSKADI = formula::trim(s(SLE_SKADI->text()));
  SHAZIR = formula::trim(s(SLE_HAZIRLAYAN->text()));
  end_dialog(1);
}

void MB_RAPVERI_DLG::PB_IPTAL() { end_dialog(0); }

// ---- KYPARMGIR_WIN ---------------------------------------------------------------------------

KYPARMGIR_WIN::KYPARMGIR_WIN(QWidget* owner, formula::Formula& formula, const reports::RAPORVERI& proposed)
    : ReportDataDialog(owner, "KYPARMGIR_WIN", formula) {
  setWindowTitle("Rapor Verileri Girişi");
  setWindowIcon(TUVOAPP().icon());
  resize_du(244, 136);
  // The fields come from ReportDataDialog; this constructor only labels and places them.
  FIXEDTEXT1 = form_label(this, "FIXEDTEXT1", "Mikser kapasitesi..:", 8, 6, 42, 18);
  place_du(MIXCAPA, 52, 9, 44, 11);
  FIXEDTEXT4 = form_label(this, "FIXEDTEXT4", "Şirket adı...:", 8, 33, 42, 11);
  place_du(SLE_SKADI, 52, 33, 184, 11);
  FIXEDTEXT5 = form_label(this, "FIXEDTEXT5", "Karma      yem adı.....:", 8, 48, 42, 18);
  place_du(SLE_KYADI, 52, 51, 184, 12);
  FIXEDTEXT6 = form_label(this, "FIXEDTEXT6", "Hazırlayan.:", 8, 72, 42, 11);
  place_du(SLE_HAZIR, 52, 72, 184, 11);
  place_du(RBG_RTIPI, 8, 90, 64, 40);
  place_du(RBG_FOMATI, 80, 90, 64, 40);
  place_du(RB_DETAY, 16, 102, 44, 11);
  place_du(RB_OZET, 16, 115, 44, 11);
  place_du(RB_TEKST, 88, 102, 44, 11);
  place_du(RB_PDF, 88, 115, 44, 11);
  place_du(PB_TAMAM, 184, 100, 24, 22);
  place_du(PB_IPTAL, 212, 100, 24, 22);
  // Enter moves from field to field; in the last one it is OK's.
  for (QLineEdit* e : {static_cast<QLineEdit*>(MIXCAPA), static_cast<QLineEdit*>(SLE_SKADI),
                       static_cast<QLineEdit*>(SLE_KYADI), static_cast<QLineEdit*>(SLE_HAZIR)})
    form_field(e);
  propose(proposed.CMCAPAX, proposed.CSKADIX, proposed.CKYADIX, proposed.CHAZIRX);
  MIXCAPA->setFocus();
}

void KYPARMGIR_WIN::PBTAMAM() {
  // Currency and weight unit are the set's.
  if (!take_answers(set_parameter(2), set_parameter(3))) return;
  end_dialog(1);
}

// ---- the prompts of the set commands ----------------------------------------------------------

namespace {

QWidget* widget_of(WindowHandle owner) {
  // With no owner the dialog sits over whichever window is active, if any.
  return owner ? static_cast<QWidget*>(owner) : QApplication::activeWindow();
}

} // namespace

void install_set_dialogs() {
  mixes::MultiMixPrompts& p = mixes::multi_mix().prompts;
  p.choose_formulas = [](WindowHandle owner, const std::vector<mixes::ListRow>& feed_codes)
      -> std::optional<mixes::NewSetChoice> {
    KYF_KOD_SECIM dlg(widget_of(owner), feed_codes);
    if (dlg.show_modal() == 0) return std::nullopt;
    mixes::NewSetChoice c;
    // Only the 1-based positions and the description leave the dialog.
    for (const auto& r : dlg.AFSELECTED) c.chosen.push_back(r.position);
    c.description = dlg.CMBSETTANIM;
    return c;
  };
  p.amounts = [](WindowHandle owner, const std::vector<mixes::AmountRow>& proposed,
                 bool* changed) -> std::optional<std::vector<mixes::AmountRow>> {
    FPROD_IMP_WIND dlg(widget_of(owner), proposed);
    const int r = dlg.show_modal();
    // The flag is reported even on Cancel, so the caller learns that amounts were typed before the
    // cancel.
    if (changed) *changed = dlg.PRDCHANGE();
    if (r == 0) return std::nullopt;
    return dlg.AKPQUANT;
  };
  p.add_remove = [](WindowHandle owner, const std::vector<mixes::ListRow>& rows) -> std::optional<mixes::AddRemoveChoice> {
    FEKLE_CIKAR_DWIN dlg(widget_of(owner), rows);
    if (dlg.show_modal() == 0) return std::nullopt;
    // The whole list goes back together with both the added and the removed flags.
    return mixes::AddRemoveChoice{dlg.AFSELECTED, dlg.EKLENDI(), dlg.CIKARILDI()};
  };
  p.new_set_name = [](WindowHandle owner) -> std::optional<std::string> {
    YENIDOSYAWINDOW dlg(widget_of(owner));
    if (dlg.show_modal() == 0) return std::nullopt;
    return dlg.CDOSYA;
  };
  // data carries the proposal in and the answers out; Cancel leaves it as it was.
  p.all_formula_data = [](WindowHandle owner, mixes::AllFormulaReportData& data) {
    MB_RAPVERI_DLG dlg(widget_of(owner), data);
    if (dlg.show_modal() == 0) return false;
    data.format = dlg.IFORMAT;
    data.company = dlg.SSKADI;
    data.preparer = dlg.SHAZIR;
    return true;
  };
  p.one_formula_data = [](WindowHandle owner, formula::Formula& reported, reports::RAPORVERI& params) {
    KYPARMGIR_WIN dlg(widget_of(owner), reported, params);
    if (dlg.show_modal() == 0) return false;
    // The answers are written into params only after OK.
    dlg.answers(params);
    return true;
  };
}

} // namespace zeva::ui

#include "moc_set_report_dialogs.cpp"
