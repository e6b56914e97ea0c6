#include "maintenance/ui/price_stock_dialog.h"

#include <QKeyEvent>

#include "common/ui/messages.h"
#include "common/ui/typed_numbers.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "maintenance/ui/dialogs.h"

namespace zeva::maint_ui {

using maint::kPricePrice;
using maint::kPriceStock;

FSTOK_BBROWSER::FSTOK_BBROWSER(QWidget* owner) : EditorGrid(owner, "FSCHANGE", kAllChanges) {
  setObjectName("FSTOK_BBROWSER");
}

void FSTOK_BBROWSER::keyPressEvent(QKeyEvent* e) {
  // Enter stays in the grid: on a stock cell it switches the flag (Space does
  // so through the grid's own check-box handling).
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (CURRENTCOLUMN() == int(kPriceStock)) toggle_check_cell();
    e->accept();
    return;
  }
  EditorGrid::keyPressEvent(e);
}

void FSTOK_BBROWSER::MOUSEBUTTONDOWN(ui::GridMouseEvent& e) {
  EditorGrid::MOUSEBUTTONDOWN(e);
  if (!e.ISLEFTBUTTON()) return;
  const ui::GridCell cell = GETCELLTOPOINT(e.pos);
  if (cell.row > 0 && cell.column == int(kPriceStock)) toggle_check_cell();
}

FIAT_STOK_YAZ_WIN::FIAT_STOK_YAZ_WIN(QWidget* owner, ARRAYSERVER& matrix, std::uint32_t row,
                                     maint::MatrixHandBack& result)
    : ui::Dialog(owner, "FIAT_STOK_YAZ_WIN"), result_(result), row_(row) {
  setWindowTitle("Referans Matris Fiyat-Stok Durumu Yazımı");
  setWindowIcon(QIV_MAIN().icon());
  resize_du(252, 297);
  BROWSER = new FSTOK_BBROWSER(this);
  place_du(BROWSER, 4, 3, 244, 259);
  PBKAYDET_BUTTON = ui::picture_button(this, "PBKAYDET", ui::ZVAOK2(), "Kaydet", 196, 265, false, 24, 23);
  PBIPTAL_BUTTON = ui::picture_button(this, "PBIPTAL", ui::ZVAIPTAL2(), "İptal", 224, 265, false, 24, 23);
  PBHSEC_BUTTON = ui::picture_button(this, "PBHSEC", ui::HEPSEC(), "Hepsi hepsi stokda var", 4, 265, false, 24, 23);
  PBHKALDIR_BUTTON = ui::picture_button(this, "PBHKALDIR", ui::HEPKAL(), "Hiçbirisi stokda yok", 32, 265, false, 24, 23);

  // The dialog's own rows: code, name, price and flag of every matrix row.
  matrix.SUSPENDNOTIFICATION();
  matrix.COMMIT();
  Rows rows;
  rows.reserve(matrix.RECCOUNT());
  for (const Row& r : matrix.DATA()) {
    auto at = [&r](std::uint32_t f) { return f <= r.size() ? r[f - 1] : Usual(Nil{}); };
    Usual stock = at(maint::kMatStock);
    rows.push_back({at(maint::kMatKod), at(maint::kMatName), at(maint::kMatPrice), is_logic(stock) ? stock : Usual(false)});
  }
  if (row >= 1 && row <= matrix.RECCOUNT()) matrix.GOTO(row);
  matrix.RESETNOTIFICATION();
  rows_ = std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"KOD", "N", 3, 0}, {"YM_ADI", "C", 30, 0}, {"FIATI", "C", 11, 0}, {"STOKDA", "L", 1, 0}},
      std::move(rows));

  style_editor_grid(BROWSER, 2, QColor(128, 128, 128));
  BROWSER->USE(rows_);
  code_column(BROWSER, "KOD", "\r\nKod");
  editor_column(BROWSER, "YM_ADI", "\r\n          Yem Maddesi Adı", Qt::AlignLeft, false, 150);
  editor_column(BROWSER, "FIATI", "\r\nFiyatı", Qt::AlignRight, true, 72);
  editor_column(BROWSER, "STOKDA", "Stok\r\nDurumu", Qt::AlignHCenter, true, 50);
  BROWSER->bind_key(Qt::Key_Delete, this, "FDELETE");
  BROWSER->on_cell_edit = [this](ui::CellEditEvent& e) { return CELLEDIT(e); };
  if (row >= 1 && row <= rows_->RECCOUNT()) rows_->GOTO(row);
  BROWSER->set_CURRENTCOLUMN(int(kPricePrice));
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

FIAT_STOK_YAZ_WIN::~FIAT_STOK_YAZ_WIN() {
  if (BROWSER) BROWSER->USE(nullptr);
}

bool FIAT_STOK_YAZ_WIN::CELLEDIT(ui::CellEditEvent& e) {
  if (e.mode == ui::EditMode::Taking && e.modified() && e.column == int(kPricePrice)) {
    const std::string t = trim(e.text().toStdString());
    if (!t.empty()) {
      const std::optional<std::string> price = ui::take_typed_number(this, t, false, ui::with_decimals(3));
      if (!price) return false;  // the old price stays
      e.set_text(QString::fromStdString(*price));
    }
  }
  if (e.mode == ui::EditMode::Written) rows_->COMMIT();
  return true;
}

void FIAT_STOK_YAZ_WIN::FDELETE() {
  if (BROWSER->CURRENTCOLUMN() != int(kPricePrice) || rows_->Eof()) return;
  rows_->FIELDPUT(kPricePrice, std::string(kTextNumberWidth, ' '));
  rows_->COMMIT();
}

void FIAT_STOK_YAZ_WIN::set_all(bool in_stock) {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  const std::uint32_t kept = rows_->RECNO();
  BROWSER->SUSPENDUPDATE();
  rows_->SUSPENDNOTIFICATION();
  rows_->COMMIT();
  for (Row& r : rows_->DATA()) r[kPriceStock - 1] = in_stock;
  if (kept >= 1 && kept <= rows_->RECCOUNT()) rows_->GOTO(kept);
  rows_->RESETNOTIFICATION();
  changed_ = true;
  BROWSER->RESTOREUPDATE();
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

void FIAT_STOK_YAZ_WIN::DOKAYDET() {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  rows_->COMMIT();
  result_.ARMSONUC = rows_->DATA();
  RESULT = true;
  changed_ = false;
}

void FIAT_STOK_YAZ_WIN::DOIPTAL() {
  RESULT = false;
  result_.ARMSONUC.clear();
  changed_ = false;
}

bool FIAT_STOK_YAZ_WIN::SONKONT() {
  return settle_on_close(this, changed_, "Yem maddesi fiyat-stok bilgileri değişti.\r\n\r\nKaydetmek istiyor musunuz?",
                         [this] {
                           DOKAYDET();
                           return true;
                         }, [this] { DOIPTAL(); });
}

void FIAT_STOK_YAZ_WIN::PBKAYDET() {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  if (changed_) DOKAYDET();
  else DOIPTAL();
  end_dialog(RESULT ? 1 : 0);
}

void FIAT_STOK_YAZ_WIN::PBIPTAL() {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  if (!SONKONT()) return;
  end_dialog(RESULT ? 1 : 0);
}

} // namespace zeva::maint_ui

#include "moc_price_stock_dialog.cpp"
