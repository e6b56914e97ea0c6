#include "maintenance/ui/nutrient_editor.h"

#include <QHeaderView>
#include <algorithm>

#include "common/ui/messages.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/ui/nutrient_dialog.h"

namespace zeva::maint_ui {

using ui::item;
using ui::popup;
using ui::separator;

namespace {

const char* const kCaption = "Besin Maddesi Tanımları Yazımı";
const char* const kReserved = "Rezerve alan, silmeye/değiştirmeye çalışmayınız...";

std::vector<FieldDesc> nutrient_fields() {
  return {{"KOD", "N", 3, 0}, {"NAME", "C", 30, 0}, {"ABRRE", "C", 15, 0}, {"UNIT", "C", 11, 0}, {"DECIM", "N", 3, 0}};
}

Rows nutrient_rows(const std::vector<maint::NutrientRow>& list) {
  Rows rows;
  for (const maint::NutrientRow& r : list) {
    Row row{double(r.KOD), r.NAME, r.ABRRE, r.UNIT, Nil{}};
    // A row without a definition shows no decimals.
    if (!trim(r.ABRRE).empty() || r.DECIM != 0) row[4] = double(r.DECIM);
    rows.push_back(std::move(row));
  }
  return rows;
}

} // namespace

ui::MenuTable BM_ED_CONT_MENU() {
  return ui::MenuTable{"BM_ED_CONT_MENU",
                       {
                           popup(17586, "&Yazım", "_YAZIM"),
                           item(17587, "&Tanım Yazımı", "BMEDIT", "Seçilen besin maddesi tanımını yaz"),
                           separator(),
                           item(17589, "Besin Maddesi &Ekle", "PBEKLE", "Yeni besin maddesi ekele"),
                           item(17590, "Araya Besin Maddesi &Gir", "PBGIR", "Araya boş besin maddesi gir"),
                           item(17591, "Besin Maddesi &Sil...", "PBSIL", "Seçili besin maddesini sil"),
                           separator(),
                           item(17593, "Se&ç...", "BMSSEC", "Kaydırılacak besin maddesini seç"),
                           item(kMoveItem, "&Kaydır", "BMSKAYDIR", "Seçili besin maddesini kaydır", {}, false),
                           ui::end_popup(),
                       },
                       {}};
}

// The grid reports nothing itself: every change goes through the editor's list.
BM2_BBROWSER::BM2_BBROWSER(QWidget* owner) : EditorGrid(owner, nullptr, {}) { setObjectName("BM2_BBROWSER"); }

BM_EDIT_WIN::BM_EDIT_WIN(QWidget* shell) : ui::Dialog(shell, "BM_EDIT_WIN") {
  setWindowTitle(kCaption);
  setWindowIcon(QIV_MAIN().icon());
  setModal(false);
  resize_du(304, 337);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(202, 202, 255));
  setPalette(p);
  setAutoFillBackground(true);

  BROWSER = new BM2_BBROWSER(this);
  place_du(BROWSER, 4, 3, 296, 299);
  PBKAYDET_BUTTON = ui::picture_button(this, "PBKAYDET", ui::ZVAOK2(), "Kaydet ve çık", 248, 306);
  PBIPTAL_BUTTON = ui::picture_button(this, "PBIPTAL", ui::ZVAIPTAL2(), "İptal", 276, 306);
  PBSIL_BUTTON = ui::picture_button(this, "PBSIL", ui::COPKUTU(), "Seçili besin maddesini sil", 60, 306);
  PBEKLE_BUTTON = ui::picture_button(this, "PBEKLE", ui::KAYEKLE(), "Yeni besin maddesi ekle", 4, 306);
  PBGIR_BUTTON = ui::picture_button(this, "PBGIR", ui::ARAYAGIR(), "Araya yeni besin maddesi gir", 32, 306);
  menu_ = attach_context_menu(this, BM_ED_CONT_MENU());
}

BM_EDIT_WIN* BM_EDIT_WIN::open(QWidget* shell) {
  return open_claimed<BM_EDIT_WIN>(
      shell, kCaption, {kNutrientTable, kFlagTable, kMatrixTable},
      [](QWidget* owner) { return new BM_EDIT_WIN(owner); }, [](BM_EDIT_WIN* w) { w->show_modeless(); });
}

bool BM_EDIT_WIN::POSTINIT() {
  Notice failure;
  if (!list_.load(&failure)) {
    show_notice(nullptr, failure);
    if (list_.flags_failed())
      INFOBOX(this, "Uyarı...", "BM özellikleri hizmet vericisi oluşturulamadı!\r\n\r\nSonra tekrar deneyiniz...");
    return false;
  }
  if (const std::optional<Notice> settled = list_.settled()) show_notice(nullptr, *settled);
  style_editor_grid(BROWSER, 0, QColor(128, 128, 128));
  BROWSER->set_columns_movable(false);
  code_column(BROWSER, "KOD", "No:");
  editor_column(BROWSER, "NAME", "Besin Maddesi Adı", Qt::AlignLeft, false, 165);
  editor_column(BROWSER, "ABRRE", "Kısa Adı", Qt::AlignLeft, false, 75);
  editor_column(BROWSER, "UNIT", "Birim", Qt::AlignLeft, false, 60);
  editor_column(BROWSER, "DECIM", "Desimal", Qt::AlignHCenter, false, 55);
  BROWSER->horizontalHeader()->setFixedHeight(20);
  BROWSER->bind_key(Qt::Key_Return, this, "BMEDIT");
  BROWSER->bind_key(Qt::Key_Enter, this, "BMEDIT");
  // The grid's Delete key deletes as the button does, with its questions.
  BROWSER->bind_key(Qt::Key_Delete, this, "PBSIL");
  connect(BROWSER, &QAbstractItemView::doubleClicked, this, [this] { BMEDIT(); });
  BROWSER->set_CURRENTCOLUMN(2);
  show_rows(0);
  return true;
}

std::size_t BM_EDIT_WIN::current() const { return current_row(BROWSER, list_.rows().size()); }

void BM_EDIT_WIN::show_rows(std::size_t place) {
  show_list(BROWSER, nutrient_fields(), nutrient_rows(list_.rows()), place, BROWSER->CURRENTCOLUMN());
}

void BM_EDIT_WIN::BMEDIT() {
  const std::size_t at = current();
  if (at >= list_.rows().size()) return;
  const maint::NutrientRow& r = list_.rows()[at];
  BM_EKLE_DLG dlg(this, {r.NAME, r.ABRRE, r.UNIT, r.DECIM == 0 ? std::string() : std::to_string(r.DECIM)});
  if (dlg.show_modal() != 1) return;
  const maint::AbbreviationFault fault = list_.apply(at, dlg.answer());
  if (fault != maint::AbbreviationFault::None) INFOBOX(this, "Uyarı...", maint::abbreviation_fault_text(fault));
  show_rows(at);
}

void BM_EDIT_WIN::PBEKLE() { show_rows(list_.append()); }

void BM_EDIT_WIN::PBGIR() {
  const std::size_t at = current();
  if (list_.insert_blank(at) == maint::RowFault::Reserved) INFOBOX(this, "Uyarı...", kReserved);
  show_rows(at);
}

void BM_EDIT_WIN::PBSIL() {
  const std::size_t at = current();
  const maint::RowFault fault = list_.can_delete(at);
  if (fault == maint::RowFault::NoRow) return;
  if (fault == maint::RowFault::Reserved) {
    INFOBOX(this, "Uyarı...", kReserved);
    return;
  }
  if (!SORU(this, "Uyarı...", "Seçili besin maddesi siliniyor!")) return;
  if (list_.has_abbreviation(at) &&
      !SORU(this, "Uyarı...",
            "Seçili besin maddesi silinirse, bu alan\r\nReferans Matris'den de kaldırılacak!\r\n\r\nYaptığınız "
            "işlemden emin misiniz?"))
    return;
  list_.remove(at);
  if (!list_.chosen()) menu_->disable(kMoveItem);
  show_rows(at);
}

void BM_EDIT_WIN::BMSSEC() {
  const std::size_t at = current();
  if (list_.choose(at) == maint::RowFault::Reserved) {
    INFOBOX(this, "Uyarı...", trim(list_.rows()[at].ABRRE) + " rezerve alan, kaydırmaya çalışmayınız...");
    return;
  }
  if (list_.chosen()) menu_->enable(kMoveItem);
}

void BM_EDIT_WIN::BMSKAYDIR() {
  const std::size_t at = current();
  const maint::MoveResult r = list_.move_chosen(at);
  if (r.fault == maint::RowFault::Reserved) {
    INFOBOX(this, "Uyarı...", kReserved);
    return;
  }
  menu_->disable(kMoveItem);
  show_rows(r.fault == maint::RowFault::None ? r.place : at);
}

bool BM_EDIT_WIN::save() {
  if (!farm_settled_first(this)) return false;
  maint::SaveResult result;
  std::string error;
  {
    WaitNotice notice(this);
    result = list_.save(&error, ask_overwrite(this, &notice), [&](const Notice& settled) {
      notice.close();
      show_notice(this, settled);
    });
  }
  switch (result) {
    case maint::SaveResult::Unchanged:
      INFOBOX(this, "Uyarı...", "Henüz bir değişiklik yapılmadı...");
      return false;
    case maint::SaveResult::Failed:
      ERRMESS(this, error);
      show_rows(current());
      return false;
    case maint::SaveResult::Cancelled:
      return false;
    case maint::SaveResult::Rebuilt:
      INFOBOX(this, "Bilgi...", "RM dosyasında gerekli değişiklikler yapıldı!");
      YEDEKLENSINMI(this);
      return true;
    case maint::SaveResult::Saved:
      return true;
  }
  return false;
}

void BM_EDIT_WIN::PBKAYDET() {
  if (save()) end_dialog(1);
  else BROWSER->setFocus();
}

bool BM_EDIT_WIN::SONKONT() {
  // A save that failed keeps the editor and its rows, as İptal does.
  return settle_on_close(this, list_.changed(), "Besin maddesi tanımları değişti.\r\n\r\nKaydetmek istiyor musunuz?",
                         [this] { return save(); });
}

void BM_EDIT_WIN::PBIPTAL() {
  if (SONKONT()) end_dialog(0);
}

} // namespace zeva::maint_ui

#include "moc_nutrient_editor.cpp"
