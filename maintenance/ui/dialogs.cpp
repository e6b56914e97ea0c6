#include "maintenance/ui/dialogs.h"

#include <QApplication>
#include <QKeyEvent>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "common/turkish_text.h"
#include "maintenance/backup.h"
#include "maintenance/state.h"
#include "platform/folders.h"
#include "controls/ui/picture_button.h"
#include "startup/ui/dialog_parts.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_text.h"

namespace zeva::maint_ui {

using ui::parts::balloon;
using ui::parts::enter_moves_on;
using ui::parts::label;
using ui::parts::padlock;
using ui::picture_button;

namespace {


void set_icon(QWidget* w) { w->setWindowIcon(QIV_MAIN().icon()); }

} // namespace

// ---- farm-open dialog -----------------------------------------------------------------------

OPOPENDLG::OPOPENDLG(QWidget* owner)
    : ui::FarmLogonDialog(owner, "OPOPENDLG",
                          {Program::Look::FarmOpen, QIV_MAIN().icon(), false,
                           [](bool* opened) {
                             Notice failure;
                             std::vector<std::string> codes = maint::farm_list(opened, &failure, notices_in(nullptr));
                             show_notice(nullptr, failure);
                             return codes;
                           },
                           &maint::state().NTRIES,
                           [](const std::string& farm, const std::string&) {
                             const FolderSet& f = folder_set();
                             if (farm == kBaseFarm && !name_taken(f.DATAROOT / "ZVAFEEDKOD.DBF")) {
                               Notice failure;
                               if (!maint::CREATEMISLFKODDBF(&failure, notices_in(nullptr))) show_notice(nullptr, failure);
                             }
                             return true;
                           }}) {}

// ---- farm details ----------------------------------------------------------------------------

ISLETME_DETAY_DLG::ISLETME_DETAY_DLG(QWidget* owner, bool base) : ui::Dialog(owner, "ISLETME_DETAY_DLG"), base_(base) {
  setWindowTitle("Yeni İşletme Aç");
  setWindowIcon(ui::ZVATOD().icon());
  resize_du(376, 129);
  auto* identity = new QGroupBox(this);
  identity->setObjectName("GROUPBOX1");
  place_du(identity, 4, 2, 368, 86);
  auto* contact = new QGroupBox(this);
  contact->setObjectName("GROUPBOX2");
  place_du(contact, 4, 90, 308, 36);
  struct Field {
    const char* name;
    int x, y, w, max;
  };
  const Field fields[] = {
      {"SLE_ISL_KODU", 64, 9, 80, 15},  {"SLE_ADSOYAD", 64, 25, 300, 35}, {"SLE_ADRES1", 64, 41, 300, 35},
      {"SLE_ADRES2", 64, 55, 300, 35},  {"SLE_ADRES3", 64, 69, 300, 35},  {"SLE_PKODU", 50, 96, 56, 15},
      {"SLE_TELEFON", 146, 96, 62, 15}, {"SLE_FAX", 236, 96, 70, 15},    {"SLE_EMAIL", 50, 111, 256, 35},
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    edits[i] = ui::parts::edit(this, fields[i].name, fields[i].x, fields[i].y, fields[i].w, 12, false);
    edits[i]->setMaxLength(fields[i].max);
    edits[i]->installEventFilter(this);
  }
  label(this, "İşletme kodu:", 10, 11, 52, 10)->setObjectName("FT_ISLKOD");
  label(this, "İşletmeci:", 10, 27, 52, 10)->setObjectName("FT_AD_SOYAD");
  label(this, "Adres:", 10, 43, 52, 10)->setObjectName("FT_ADRES");
  label(this, "Posta kodu:", 8, 98, 42, 10)->setObjectName("FT_PKODU");
  label(this, "Telefon:", 112, 98, 32, 10)->setObjectName("FT_TELEFON");
  label(this, "Fax:", 214, 98, 20, 10)->setObjectName("FT_FAX");
  label(this, "E_Mail:", 8, 113, 42, 10)->setObjectName("FT_MAIL");
  picture_button(this, "PBTAMAM", ui::ZVAOK2(), "Tamam", 318, 98, true);
  picture_button(this, "PBIPTAL", ui::ZVAIPTAL2(), "İptal", 346, 98);

  SLE_ISL_KODU()->setFocus();
  maint::FarmDetails record;
  Notice failure;
  if (base_ && !maint::read_base_farm(&record, &failure)) show_notice(nullptr, failure);
  else if (base_) {
    setWindowTitle("Temel İşletme Bilgileri");
    for (std::size_t i = 0; i < edits.size(); ++i) edits[i]->setText(QString::fromStdString(record[i]));
    SLE_ISL_KODU()->setReadOnly(true);
    SLE_ADSOYAD()->setFocus();
  }
}

bool ISLETME_DETAY_DLG::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (QWidget* next = key == Qt::Key_Down ? w->nextInFocusChain() : w->previousInFocusChain())
        next->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  if (enter_moves_on(watched, event)) return true;
  return ui::Dialog::eventFilter(watched, event);
}

void ISLETME_DETAY_DLG::PBTAMAM() {
  if (trim(ui::s(SLE_ISL_KODU()->text())).empty()) {
    SLE_ISL_KODU()->setFocus();
    return;
  }
  if (trim(ui::s(SLE_ADSOYAD()->text())).empty()) {
    SLE_ADSOYAD()->setFocus();
    return;
  }
  if (!SLE_ISL_KODU()->isReadOnly()) {
    Notice failure;
    const maint::FarmCodeFault fault = maint::check_new_farm_code(ui::s(SLE_ISL_KODU()->text()), &failure);
    show_notice(nullptr, failure);
    switch (fault) {
      case maint::FarmCodeFault::None:
      case maint::FarmCodeFault::Empty:
        break;
      case maint::FarmCodeFault::Malformed:
        INFOBOX(this, "Uyarı...", maint::kMalformedFarmCode);
        SLE_ISL_KODU()->setFocus();
        return;
      case maint::FarmCodeFault::Taken:
        INFOBOX(this, "Uyarı...", "Girilen işletme kodu mevcut!");
        SLE_ISL_KODU()->setFocus();
        return;
    }
  }
  for (std::size_t i = 0; i < edits.size(); ++i) FIELDS[i] = trim_right(ui::s(edits[i]->text()));
  FIELDS[0] = trim(FIELDS[0]);
  end_dialog(1);
}

void ISLETME_DETAY_DLG::PBIPTAL() {
  FIELDS = {};
  end_dialog(0);
}

// ---- path dialogs -------------------------------------------------------------------------------

PathDialog::PathDialog(QWidget* owner, const QString& class_name, const char* edit_name, int width, int height,
                       int edit_y)
    : ui::Dialog(owner, class_name) {
  set_icon(this);
  resize_du(width, height);
  path_edit_ = new ui::PBFILESLE(this, 100);
  path_edit_->setObjectName(edit_name);
  place_du(path_edit_, 8, edit_y, width - 12, 12);
  path_edit_->attach_button();
  path_edit_->NDIALOGTYPE = 2;
  picture_button(this, "PBTAMAM", ui::ZVAOK2(), "Tamam", width - 60, height - 27, true);
  picture_button(this, "PBIPTAL", ui::ZVAIPTAL2(), "İptal", width - 32, height - 27);
}

void PathDialog::PBTAMAM() {
  if (path_edit_->text().isEmpty()) {
    path_edit_->setFocus();
    return;
  }
  SFFTXTVAL = trim_right(ui::s(path_edit_->text()));
  end_dialog(1);
}

void PathDialog::PBIPTAL() { end_dialog(0); }

XQFOLDERDIALOGWINDOW::XQFOLDERDIALOGWINDOW(QWidget* owner)
    : PathDialog(owner, "XQFOLDERDIALOGWINDOW", "SLEYEDDIZ", 264, 63, 19) {
  setWindowTitle("Veri Tabanı (dBF) Yedekleme Servisi");
  auto* text = label(this, "Yedeklenecek dizini seçiniz:", 8, 6, 200, 11);
  text->setObjectName("FIXEDTEXT1");
  text->setFont(ui::layout_font("Microsoft Sans Serif", 9));
  SLEYEDDIZ = path_edit_;
  SLEYEDDIZ->SFDIALOGCAPTION = "Tüm ZEVA Veritabanlarını Yedeklemek İstediğiniz Dizini Seçiniz:";
  SLEYEDDIZ->XFILTER = {"*.DBF", "*.*"};
  SLEYEDDIZ->XFILTERDESC = {"Veritabanı Dosyaları", "Tüm Dosyalar"};
  SLEYEDDIZ->setText(QString::fromStdString(maint::default_backup_folder().string()));
}

XQFDLGFORRMDONUS::XQFDLGFORRMDONUS(QWidget* owner, const maint::ConversionCommand& command)
    : PathDialog(owner, "XQFDLGFORRMDONUS", "SLE_ORMAT", 288, 51, 7) {
  setWindowTitle("Veritabanı Yedekli Dizini Seçiniz");
  SLE_ORMAT = path_edit_;
  SLE_ORMAT->SFDIALOGCAPTION = "Veritabanı Yedeklenmiş Dizini Seçiniz";
  SLE_ORMAT->SDBFNAME = QString::fromUtf8(command.file_name);
  SLE_ORMAT->setText(QString::fromStdString(maint::default_source_text(command)));
}

// ---- wait notice --------------------------------------------------------------------------------

ALERT::ALERT(QWidget* owner) : ui::Dialog(owner, "ALERT") {
  setWindowTitle("İşlem Mesajı...");
  set_icon(this);
  resize_du(221, 37);
  FIXEDTEXT1 = label(this, "İşlemler Yürütülüyor. Lütfen bekleyiniz!", 8, 3, 205, 28);
  FIXEDTEXT1->setObjectName("FIXEDTEXT1");
  FIXEDTEXT1->setAlignment(Qt::AlignCenter);
  FIXEDTEXT1->setWordWrap(true);
  FIXEDTEXT1->setFont(ui::layout_font("Microsoft Sans Serif", 10));
}

void ALERT::AMESS(const QString& text) { FIXEDTEXT1->setText(text); }

void ALERT::show_centred() {
  show_modeless();
  center_on_owner();
  QApplication::processEvents();
}

// ---- about box -------------------------------------------------------------------------------------

HELPABOUT::HELPABOUT(QWidget* owner) : ui::Dialog(owner, "HELPABOUT") {
  setWindowTitle("ZEVA_Dav 1.2 hakkında...");
  set_icon(this);
  resize_du(267, 167);
  auto* icon = new QLabel(this);
  icon->setObjectName("FIXEDICON");
  icon->setPixmap(QIV_MAIN().pixmap());
  place_du(icon, 12, 10, 24, 24);
  FIXEDTEXT1 = label(this, "  ZEVA_Dav 1.2", 44, 10, 212, 24);
  FIXEDTEXT1->setObjectName("FIXEDTEXT1");
  FIXEDTEXT1->setFont(ui::layout_font("Microsoft Sans Serif", 16));
  FIXEDTEXT1->setStyleSheet("background: rgb(0, 0, 160); color: white;");
  auto* t2 = label(this, "ZEVA Programları Bakım Uygulaması", 8, 44, 251, 18);
  t2->setObjectName("FIXEDTEXT2");
  t2->setAlignment(Qt::AlignCenter);
  t2->setFont(ui::layout_font("Microsoft Sans Serif", 12));
  auto* t3 = label(this, "ZEVA Geliştirme Ekibi", 8, 72, 251, 14);
  t3->setObjectName("FIXEDTEXT3");
  t3->setAlignment(Qt::AlignCenter);
  QFont f3 = ui::layout_font("Microsoft Sans Serif", 10);
  f3.setItalic(true);
  f3.setUnderline(true);
  t3->setFont(f3);
  auto* t4 = label(this, "Hayvan Besleme ve Yem Teknolojisi", 8, 90, 251, 12);
  t4->setObjectName("FIXEDTEXT4");
  t4->setAlignment(Qt::AlignCenter);
  auto* t5 = label(this, "2026, Ankara. Tüm hakları saklıdır.", 8, 106, 251, 12);
  t5->setObjectName("FIXEDTEXT5");
  t5->setAlignment(Qt::AlignCenter);
  QFont f5 = ui::layout_font("Microsoft Sans Serif", 8);
  f5.setUnderline(true);
  t5->setFont(f5);
  picture_button(this, "PB_OK", ui::ZVAOK2(), "Tamam", 121, 136, true);
}

} // namespace zeva::maint_ui

#include "moc_dialogs.cpp"
