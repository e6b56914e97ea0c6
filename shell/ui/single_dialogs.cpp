#include "shell/ui/single_dialogs.h"

#include <QEvent>
#include <QGroupBox>
#include <algorithm>
#include <QKeyEvent>

#include <QHeaderView>

#include "common/ui/messages.h"
#include "common/turkish_text.h"

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "formula/formula_model.h"
#include "formula/set_document.h"
#include "platform/ui/command.h"
#include "platform/ui/shell_window.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "mixes/single_mix.h"
#include "startup/startup.h"
#include "startup/ui/dialog_parts.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

using parts::label;

namespace {

std::string utf8(const QString& s) { return s.trimmed().toStdString(); }

} // namespace

YENIDOSYADLG::YENIDOSYADLG(QWidget* owner) : Dialog(owner, "YENIDOSYADLG") {
  setWindowTitle("Yeni...");
  setWindowIcon(TUVOAPP().icon());
  resize_du(276, 104);
  FIXEDTEXT3 = label(this, "İşletme:", 8, 7, 53, 12);
  FT_HTURU = label(this, "Hayvan türü:", 8, 25, 56, 11);
  FT_KYKODU = label(this, "Karma yem kodu:", 8, 48, 56, 11);
  FT_KYADI = label(this, "Karma yem adı:", 8, 66, 56, 12);
  FT_DADI = label(this, "Dosya adı:", 8, 84, 56, 12);
  FT_DADI->setFont(layout_font("Microsoft Sans Serif", 9));
  CB_HTURU = new QComboBox(this);
  CB_HTURU->setObjectName("CB_HTURU");
  CB_HTURU->setToolTip("Bir hayvan türü seçiniz");
  place_du(CB_HTURU, 68, 25, 100, 12);
  // A long animal type widens the box up to the buttons' column.
  fit_closed_box(CB_HTURU, units().x(212 - 68));
  SLE_KYKODU = parts::edit(this, "SLE_KYKODU", 68, 48, 100, 11, false);
  SLE_DADI = parts::edit(this, "SLE_DADI", 68, 84, 200, 12, false);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 216, 7, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 244, 7, false);
  SLE_ISLKODU = parts::edit(this, "SLE_ISLKODU", 68, 7, 84, 11, false);
  SLE_ISLKODU->setReadOnly(true);
  SLE_KYADI = parts::edit(this, "SLE_KYADI", 68, 66, 148, 11, false);
  // Tab goes down the fields as they stand (the feed's name between its code and the file
  // name), then to the buttons; the farm's read-only code comes last.
  QWidget* order[] = {CB_HTURU, SLE_KYKODU, SLE_KYADI, SLE_DADI, PBTAMAM_BUTTON, PBIPTAL_BUTTON, SLE_ISLKODU};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  for (QWidget* w : {static_cast<QWidget*>(SLE_KYKODU), static_cast<QWidget*>(SLE_DADI),
                     static_cast<QWidget*>(SLE_KYADI), static_cast<QWidget*>(CB_HTURU)})
    w->installEventFilter(this);
  connect(CB_HTURU, &QComboBox::activated, this, [this](int) { LISTBOXSELECT(); });
  POSTINIT();
}

void YENIDOSYADLG::POSTINIT() {
  SLE_ISLKODU->setText(q(folder_set().FARMCODE));
  SLE_KYKODU->setFocus();
  for (const auto& [name, code] : mixes::animal_type_list(notices_in(nullptr))) CB_HTURU->addItem(q(name), code);
  if (CB_HTURU->count() > 0) CB_HTURU->setCurrentIndex(0);
}

ShownAnimalType YENIDOSYADLG::shown_type() const {
  if (CB_HTURU->currentIndex() < 0 || CB_HTURU->currentText().trimmed() == "< Hayvan türü seçiniz >") return {};
  return {CB_HTURU->currentData().toInt(), utf8(CB_HTURU->currentText())};
}

void YENIDOSYADLG::LISTBOXSELECT() { IHAYTURU = shown_type(); }

void YENIDOSYADLG::retype(const mixes::NewFileAnswers& answers) {
  SLE_KYKODU->setText(q(answers.CFKOD));
  SLE_KYADI->setText(q(answers.CFNAME));
  SLE_DADI->setText(q(answers.CDOSYA));
  CB_HTURU->setFocus();
}

void YENIDOSYADLG::field_left(QLineEdit* field) {
  if (field == SLE_KYKODU) {
    const std::string code = mixes::feed_code_as_typed(SLE_KYKODU->text().toStdString());
    if (code.empty()) return;
    if (mixes::ISFKODEXIST(code, notices_in(this))) {
      SLE_KYKODU->setText(QString(15, ' '));
      SLE_KYKODU->setFocus();
    } else {
      SLE_KYKODU->setText(q(code));
    }
  } else if (field == SLE_DADI) {
    const std::string name = mixes::file_name_to_test(SLE_DADI->text().toStdString());
    if (name.empty()) return;
    if (mixes::ISDADIMEVCUT(name, notices_in(this))) {
      SLE_DADI->setText(QString(25, ' '));
      SLE_DADI->setFocus();
    }
  }
}

bool YENIDOSYADLG::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (auto* e = qobject_cast<QLineEdit*>(watched)) field_left(e);
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (enter || key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && qobject_cast<QLineEdit*>(w)) {
      QWidget* next = key->key() == Qt::Key_Up ? w->previousInFocusChain() : w->nextInFocusChain();
      if (next) next->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return Dialog::eventFilter(watched, event);
}

void YENIDOSYADLG::PBTAMAM() {
  // The field tests are not repeated: a click on OK has left the field, and its
  // test may have blanked it already. The code is taken as typed codes are in
  // any case, since leaving a field sends no event while the dialog is inactive.
  CDOSYA = utf8(SLE_DADI->text());
  CFKOD = mixes::feed_code_as_typed(utf8(SLE_KYKODU->text()));
  CFNAME = utf8(SLE_KYADI->text());
  if (CFKOD.empty()) {
    SLE_KYKODU->setFocus();
    return;
  }
  if (CDOSYA.empty()) {
    SLE_DADI->setFocus();
    return;
  }
  IHAYTURU = shown_type();
  end_dialog(1);
}

// ---- farm and feed detail -------------------------------------------------------------

static RegisterWindow<ISLETME_KYEM_DETAY> register_detail("ISLETME_KYEM_DETAY");

ISLETME_KYEM_DETAY::ISLETME_KYEM_DETAY(QWidget* owner) : Dialog(owner, "ISLETME_KYEM_DETAY") {
  setWindowTitle("İşletme-Karma Yem Detayı");
  setWindowIcon(ZVATOD().icon());
  resize_du(300, 150);
  LV_ISLRDETAY = new QTreeWidget(this);
  LV_ISLRDETAY->setObjectName("LV_ISLRDETAY");
  LV_ISLRDETAY->setRootIsDecorated(false);
  LV_ISLRDETAY->setHeaderLabels({"No", "İşletme", "Karma Yem"});
  place_du(LV_ISLRDETAY, 4, 4, 262, 142);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 270, 4, true);
  // The formula in the windows: the set formula's file in multi-mix mode, else the open file.
  std::string name = mixes::single_mix().SBDATAFILE.filename().string();
  if (!formula::sb().SFKOD.empty()) {
    for (const auto& row : formula::mbset().members)
      if (row.KNAME == formula::sb().SFKOD) name = row.DFPAN;
  }
  for (const mixes::DetailRow& r : mixes::farm_feed_detail_rows(name, notices_in(nullptr))) {
    auto* item = new QTreeWidgetItem(LV_ISLRDETAY, {q(r.NUM), q(r.ISLDESC), q(r.KYEMDESC)});
    item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int c = 0; c < 3; ++c) LV_ISLRDETAY->resizeColumnToContents(c);
}

// ---- feed-code entry window -----------------------------------------------------------

KOD_GIR_WIN::KOD_GIR_WIN(QWidget* owner) : Dialog(owner, "KOD_GIR_WIN") {
  setWindowTitle("Kayıtsız Formüllere Kod/Ad Ekle");
  setWindowIcon(TUVOAPP().icon());
  resize_du(336, 215);
  BROWSER = new QTableWidget(this);
  BROWSER->setObjectName("BROWSER");
  place_du(BROWSER, 4, 3, 328, 177);
  BROWSER->setColumnCount(3);
  BROWSER->setHorizontalHeaderLabels({"Formül Kodu", "Karma Yem Adı", "Veri Dosyası"});
  QFont bold("Arial", 8);
  bold.setBold(true);
  BROWSER->horizontalHeader()->setFont(bold);
  BROWSER->setStyleSheet("QTableWidget { gridline-color: rgb(190,190,190); }");
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 140, 184, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 170, 184, false);
  if (!mixes::unregistered_code_rows(&rows_, notices_in(nullptr))) {
    usable_ = false;
    RESULT = 0;
    return;
  }
  BROWSER->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < BROWSER->rowCount(); ++r) {
    const mixes::CodeRow& row = rows_[static_cast<std::size_t>(r)];
    BROWSER->setItem(r, 0, new QTableWidgetItem(q(row.FEED_KOD)));
    BROWSER->setItem(r, 1, new QTableWidgetItem(q(row.FEED_NAME)));
    auto* file = new QTableWidgetItem(q(row.DATA_FNAME));
    file->setFlags(file->flags() & ~Qt::ItemIsEditable);
    BROWSER->setItem(r, 2, file);
  }
  // Columns as wide as the table's fields (15 and 20 characters), the file name takes the rest.
  const int ch = BROWSER->fontMetrics().horizontalAdvance('0');
  BROWSER->setColumnWidth(0, 16 * ch);
  BROWSER->setColumnWidth(1, 21 * ch);
  BROWSER->horizontalHeader()->setStretchLastSection(true);
  connect(BROWSER, &QTableWidget::cellChanged, this, [this](int r, int c) { CELLEDIT(r, c); });
  BROWSER->setFocus();
}

void KOD_GIR_WIN::CELLEDIT(int row, int column) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  mixes::CodeRow& r = rows_[static_cast<std::size_t>(row)];
  const QSignalBlocker block(BROWSER);
  if (column == 0) {
    const std::string code = mixes::feed_code_as_typed(BROWSER->item(row, 0)->text().toStdString());
    if (code == trim(r.FEED_KOD)) return;
    if (!code.empty() && mixes::combo_find(mixes::GETFKODLIST(notices_in(nullptr)), code) >= 0) {
      message_box(this, "Uyarı...", "Bu karma yem kodu mevcut!", MsgIcon::Information);
      BROWSER->item(row, 0)->setText(QString(15, ' '));
      r.FEED_KOD.clear();
      return;
    }
    BROWSER->item(row, 0)->setText(q(code));
    r.FEED_KOD = code;
    changed_ = true;
  } else if (column == 1) {
    const std::string name = BROWSER->item(row, 1)->text().toStdString();
    if (name == r.FEED_NAME) return;
    r.FEED_NAME = name;
    changed_ = true;
  }
}

void KOD_GIR_WIN::PBTAMAM() {
  if (rows_.empty() || !changed_ || mixes::save_code_rows(rows_, notices_in(this)) < 0) {
    RESULT = 0;
  } else {
    RESULT = 1;
  }
  changed_ = false;
  finishing_ = true;
  end_dialog(RESULT);
}

void KOD_GIR_WIN::SONKONT() {
  RESULT = 0;
  if (changed_ && SORU(this, "Uyarı...", "Kod girişi yapıldı!\r\n\r\nKaydedecek misiniz?")) PBTAMAM();
}

void KOD_GIR_WIN::PBIPTAL() {
  SONKONT();
  if (!finishing_) {
    finishing_ = true;
    end_dialog(RESULT);
  }
}

bool KOD_GIR_WIN::QUERYCLOSE() {
  // Unsaved entries are never lost without the question.
  if (!finishing_) {
    finishing_ = true;
    SONKONT();
  }
  return true;
}

// ---- new data-file detail ---------------------------------------------------------------


DATAFILE_DETAY::DATAFILE_DETAY(QWidget* owner, const QString& caption) : Dialog(owner, "DATAFILE_DETAY") {
  setWindowTitle(caption.isEmpty() ? QString("Yeni Veri Dosyası Aç") : caption);
  setWindowIcon(ZVATOD().icon());
  resize_du(250, 120);
  label(this, "İşletme kodu:", 8, 8, 50, 11);
  SLE_ISLKODU = parts::edit(this, "SLE_ISLKODU", 62, 8, 80, 11, false);
  SLE_ISLKODU->setReadOnly(true);
  auto* box = new QGroupBox("Karma yem:", this);
  place_du(box, 4, 24, 214, 92);
  box->lower();
  label(this, "Kodu:", 10, 36, 48, 11);
  SLE_RKODU = parts::edit(this, "SLE_RKODU", 62, 36, 80, 11, false);
  label(this, "Adı:", 10, 52, 48, 11);
  SLE_RADI = parts::edit(this, "SLE_RADI", 62, 52, 150, 11, false);
  label(this, "Dosya adı:", 10, 68, 48, 11);
  SLE_VDADI = parts::edit(this, "SLE_VDADI", 62, 68, 150, 11, false);
  label(this, "Hayvan türü:", 10, 86, 48, 11);
  CB_HTURU = new QComboBox(this);
  place_du(CB_HTURU, 62, 86, 150, 12);
  fit_closed_box(CB_HTURU, units().x(150));  // no room to grow inside the group box
  picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 222, 6, true);
  picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 222, 32, false);
  SLE_ISLKODU->setText(q(folder_set().FARMCODE));
  for (QWidget* w : {static_cast<QWidget*>(SLE_ISLKODU), static_cast<QWidget*>(SLE_RKODU),
                     static_cast<QWidget*>(SLE_RADI), static_cast<QWidget*>(SLE_VDADI)})
    w->installEventFilter(this);
  auto types = mixes::animal_type_list(notices_in(nullptr));
  if (!types.empty()) {
    types[0].first = "<Bir hayvan türü seçiniz>";
    for (const auto& [name, code] : types) CB_HTURU->addItem(q(name), code);
    CB_HTURU->setCurrentIndex(0);
  }
  SLE_RKODU->setFocus();
}

void DATAFILE_DETAY::SETDFILE() {
  SLE_RKODU->setText(q(SRKODU));
  SLE_RADI->setText(q(SRADI));
  SLE_VDADI->setText(q(SDATAFILE));
  SLE_VDADI->setReadOnly(true);
}

bool DATAFILE_DETAY::ISKODEXIST(const std::string& code) const {
  return mixes::combo_find(mixes::GETFKODLIST(notices_in(nullptr)), code) >= 0;
}

void DATAFILE_DETAY::code_focused() {
  const std::string code = utf8(SLE_RKODU->text());
  if (code.empty()) return;
  bool taken;
  if (SLE_VDADI->isReadOnly()) {
    auto& list = startup::state().AYENIKODLAR;
    taken = std::find(list.begin(), list.end(), code) != list.end();
    if (!taken) list.push_back(code);
  } else {
    taken = ISKODEXIST(code);
  }
  if (taken) {
    message_box(this, "Uyarı...", "Bu kodu alan bir karma yem mevcut!", MsgIcon::Information);
    SLE_RKODU->setFocus();
  }
}

bool DATAFILE_DETAY::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == SLE_ISLKODU) SLE_RKODU->setFocus();
    else if (watched == SLE_RKODU) code_focused();
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      if (QWidget* next = w->nextInFocusChain()) next->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return Dialog::eventFilter(watched, event);
}

void DATAFILE_DETAY::PBTAMAM() {
  if (utf8(SLE_RKODU->text()).empty()) {
    SLE_RKODU->setFocus();
    return;
  }
  if (utf8(SLE_VDADI->text()).empty()) {
    SLE_VDADI->setFocus();
    return;
  }
  SRKODU = utf8(SLE_RKODU->text());
  SRADI = utf8(SLE_RADI->text());
  SDATAFILE = utf8(SLE_VDADI->text());
  end_dialog(1);
}

} // namespace zeva::ui

#include "moc_single_dialogs.cpp"
