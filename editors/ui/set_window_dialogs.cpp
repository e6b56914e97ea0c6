#include "editors/ui/set_window_dialogs.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

#include "common/text_numbers.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "dialogs/ui/list_grid.h"
#include "formula/text_util.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {

// A price field: no minus sign, `decimals` decimals; an empty field stays empty.
NumberField* price_field(QLineEdit* e, unsigned decimals) { return new NumberField(e, false, with_decimals(decimals)); }

} // namespace

// ---- MB_SYM_FMIKT_DLG -------------------------------------------------------------------------

MB_SYM_FMIKT_DLG::MB_SYM_FMIKT_DLG(QWidget* owner, const std::vector<editors::DistributionLine>& lines,
                                   const std::string& note)
    : Dialog(owner, "MB_SYM_FMIKT_DLG") {
  setWindowTitle("Çözüm Miktarının Formüllere Dağılımı");
  setWindowIcon(TUVOAPP().icon());
  resize_du(230, 187);
  BROWSER = new Grid(this);
  BROWSER->setObjectName("BROWSER");
  place_du(BROWSER, 4, 3, 221, 152);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 102, 158, true, 25, 22);
  // The caption is long: at a larger title-bar face the dialog grows to show
  // it whole, the list with it and the button in the middle.
  if (const int need = caption_width(this); need > width()) {
    BROWSER->resize(BROWSER->width() + need - width(), BROWSER->height());
    PBTAMAM_BUTTON->move((need - PBTAMAM_BUTTON->width()) / 2, PBTAMAM_BUTTON->y());
    resize(need, height());
  }
  if (!note.empty()) {
    // Under the list, in as many lines as it takes; the button and the dialog move down.
    NOTE = new QLabel(q(note), this);
    NOTE->setObjectName("NOTE");
    NOTE->setWordWrap(true);
    QPalette red = NOTE->palette();
    red.setColor(QPalette::WindowText, QColor(0xA0, 0, 0));
    NOTE->setPalette(red);
    const int top = BROWSER->geometry().bottom() + 1 + units().y(3);
    const int h = NOTE->heightForWidth(BROWSER->width());
    NOTE->setGeometry(BROWSER->x(), top, BROWSER->width(), h);
    PBTAMAM_BUTTON->move(PBTAMAM_BUTTON->x(), PBTAMAM_BUTTON->y() + h + units().y(3));
    resize(width(), height() + h + units().y(3));
  }

  Rows rows;
  for (std::size_t i = 0; i < lines.size(); ++i)
    rows.push_back({row_number(i + 1), lines[i].formula, format_number(lines[i].tons, 11, 3)});
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"SNUM", "C", 3, 0}, {"AFKODU", "C", 17, 0}, {"ACMIKT", "C", 13, 0}}, std::move(rows)));
  set_up_list_grid(BROWSER, false);
  BROWSER->add_condition(odd_rows(QColor(192, 192, 192)));
  BROWSER->set_grid_colour(QColor(190, 190, 190));
  BROWSER->horizontalHeader()->setFixedHeight(32);
  list_column(BROWSER, "SNUM", "\r\nNo", Qt::AlignHCenter);
  GridColumn* code = list_column(BROWSER, "AFKODU", "Karma Yem Kodu", Qt::AlignLeft);
  // Each column as wide as its contents need.
  const QFontMetrics metrics(BROWSER->font());
  code->width = caption_width(code->caption);
  for (const editors::DistributionLine& l : lines)
    code->width = std::max(code->width, metrics.horizontalAdvance(q(l.formula)) + 12);
  list_column(BROWSER, "ACMIKT", "Miktar, Ton", Qt::AlignHCenter);
  BROWSER->setEditTriggers(QAbstractItemView::NoEditTriggers);
  BROWSER->apply_columns();
  BROWSER->set_CURRENTCOLUMN(2);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

// ---- BEN_HM_DLG -------------------------------------------------------------------------------

BEN_HM_DLG::BEN_HM_DLG(QWidget* owner, int, const std::string& name) : Dialog(owner, "BEN_HM_DLG") {
  setWindowTitle("Benzer Yem Madesi Oluştur");
  setWindowIcon(TUVOAPP().icon());
  resize_du(268, 85);
  auto* frame = new QGroupBox(this);
  frame->setObjectName("GB_BHOLUS");
  place_du(frame, 8, 3, 220, 74);
  form_label(this, "FT_YM_KA", "Yem maddesi:", 20, 18, 48, 15);
  SLE_YM_ADI = form_edit(this, "SLE_YM_ADI", 72, 18, 144, 11, true);
  form_label(this, "FT_BYM_ADI", "Benzer yem maddesi adı:", 20, 33, 48, 18);
  SLE_BYM_ADI = form_edit(this, "SLE_BYM_ADI", 72, 36, 144, 12);
  form_label(this, "FT_FIYATI", "Fiyatı:", 20, 55, 44, 12);
  SLE_BYMFIATI = form_edit(this, "SLE_BYMFIATI", 72, 55, 53, 11);
  frame->lower();
  picture_button(this, "PB_TAMAM", ZVAOK2(), "Tamam", 236, 18, true);
  picture_button(this, "PB_IPTAL", ZVAIPTAL2(), "İptal", 236, 44);
  price_ = price_field(SLE_BYMFIATI, 3);
  SLE_YM_ADI->setText(q(name));
  SLE_BYM_ADI->setFocus();
}

void BEN_HM_DLG::PB_TAMAM() {
  const std::optional<std::string> price = price_->take();
  if (!price) return;
  if (formula::trim(s(SLE_BYM_ADI->text())).empty()) {
    SLE_BYM_ADI->setFocus();
    return;
  }
  if (formula::trim(*price).empty()) {
    SLE_BYMFIATI->setFocus();
    return;
  }
  SBENYMADI = formula::trim(s(SLE_BYM_ADI->text()));
  SBYMFIYATI = formula::trim(*price);
  RESULT = 1;
  end_dialog(1);
}

void BEN_HM_DLG::PB_IPTAL() {
  RESULT = 0;
  end_dialog(0);
}

// ---- HMFIYAT_ARALIGI_WIN ----------------------------------------------------------------------

HMFIYAT_ARALIGI_WIN::HMFIYAT_ARALIGI_WIN(QWidget* owner, const std::string& name, const std::string& price)
    : Dialog(owner, "HMFIYAT_ARALIGI_WIN") {
  setWindowTitle("Fiyat Değişim Aralığı");
  setWindowIcon(TUVOAPP().icon());
  resize_du(256, 107);
  auto* frame = new QGroupBox(this);
  frame->setObjectName("GB_FD_ARA");
  place_du(frame, 8, 7, 208, 92);
  // Each label on one line beside its field; the fields move right to make room.
  form_label(this, "FT_YMKODU", "Yem maddesi:", 16, 22, 68, 11);
  SLE_YM_ADI = form_edit(this, "SLE_YM_ADI", 86, 22, 122, 11, true);
  form_label(this, "FT_BFIYATI", "Başlangıç fiyatı:", 16, 40, 68, 11);
  SLE_BFIYATI = form_edit(this, "SLE_BFIYATI", 86, 40, 64, 11);
  form_label(this, "FT_SFIYAT", "Son fiyat:", 16, 59, 68, 11);
  SLE_SFIYAT = form_edit(this, "SLE_SFIYAT", 86, 59, 64, 11);
  form_label(this, "FT_ARTIS", "Artış aralığı:", 16, 77, 68, 11);
  SLE_AARALIGI = form_edit(this, "SLE_AARALIGI", 86, 77, 36, 11);
  frame->lower();
  picture_button(this, "PB_TAMAM", ZVAOK2(), "Tamam", 224, 29, true);
  picture_button(this, "PB_IPTAL", ZVAIPTAL2(), "İptal", 224, 55);
  fields_ = {price_field(SLE_BFIYATI, 2), price_field(SLE_SFIYAT, 2), price_field(SLE_AARALIGI, 2)};
  SLE_YM_ADI->setText(q(name));
  SLE_BFIYATI->setText(q(price));
  SLE_BFIYATI->setFocus();
}

void HMFIYAT_ARALIGI_WIN::PB_TAMAM() {
  double* values[] = {&NBASLA, &NSON, &NAARA};
  QLineEdit* edits[] = {SLE_BFIYATI, SLE_SFIYAT, SLE_AARALIGI};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::optional<std::string> t = fields_[i]->take();
    if (!t) return;
    if (formula::trim(*t).empty()) {
      edits[i]->setFocus();
      return;
    }
    *values[i] = text_to_number(formula::trim(*t));
  }
  RESULT = 1;
  end_dialog(1);
}

void HMFIYAT_ARALIGI_WIN::PB_IPTAL() {
  RESULT = 0;
  end_dialog(0);
}

} // namespace zeva::ui

#include "moc_set_window_dialogs.cpp"
