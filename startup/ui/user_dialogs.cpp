#include "startup/ui/user_dialogs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolTip>

#include "shared_tables/cipher_server.h"
#include "common/settled_sets.h"
#include "common/ui/messages.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "platform/ui/command.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_window.h"
#include "startup/startup.h"
#include "startup/ui/dialog_parts.h"
#include "startup/ui/pictures.h"

namespace zeva::ui {

using parts::balloon;
using parts::edit;
using parts::enter_moves_on;
using parts::label;
using parts::padlock;

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

} // namespace

// ---- logon dialog of both programs -------------------------------------------------------------

FarmLogonDialog::FarmLogonDialog(QWidget* owner, const char* class_name, Program program)
    : Dialog(owner, class_name), program_(std::move(program)) {
  setWindowIcon(program_.icon);
  if (program_.look == Program::Look::Start)
    build_start_look();
  else
    build_farm_open_look();
  connect(CB_UNAME, &QComboBox::currentIndexChanged, this, [this] { LISTBOXSELECT(); });
  password_watch_ = parts::follow_password(logon_, SLE_PWORD, LOCKEDBMP, UNLOCKEDBMP);
  SLE_PWORD->installEventFilter(this);
  POSTINIT();
}

// No title bar: the picture above, the choices in a band below it.
void FarmLogonDialog::build_start_look() {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(QString());
  resize_du(548, 399);
  setStyleSheet("ISLETMEGIRDLG { border: 2px outset #c0c0c0; }");

  auto* band = new QGroupBox(this);
  band->setObjectName("GB_ISLGIR");
  place_du(band, 4, 295, 540, 96);
  FBMP_MAIN = new QLabel(this);
  FBMP_MAIN->setObjectName("FBMP_MAIN");
  place_du(FBMP_MAIN, 4, 3, 540, 288);
  FBMP_MAIN->setPixmap(start_picture(FBMP_MAIN->width(), FBMP_MAIN->height()));

  auto* identity = new QGroupBox("Kimlik denetimi:", this);
  identity->setObjectName("GB_KDEN");
  place_du(identity, 332, 324, 168, 58);

  label(this, "İşletme:", 356, 310, 28, 14)->setObjectName("FT_ISLSEC");
  CB_ISLSEC = new QComboBox(this);
  CB_ISLSEC->setObjectName("CB_ISLSEC");
  place_du(CB_ISLSEC, 388, 308, 100, 13);
  label(this, "Kullanıcı adı:", 338, 339, 48, 11)->setObjectName("FT_KADI");
  CB_UNAME = new QComboBox(this);
  CB_UNAME->setObjectName("CB_UNAME");
  place_du(CB_UNAME, 388, 336, 76, 13);
  label(this, "Parola:", 356, 356, 28, 11)->setObjectName("FT_PARBAS");
  SLE_PWORD = edit(this, "SLE_PWORD", 388, 356, 72, 12, true);
  SLE_PWORD->setStyleSheet("background: #ffffe1;");
  UNLOCKEDBMP = padlock(this, true, "UNLOCKEDBMP", 468, 354);
  LOCKEDBMP = padlock(this, false, "LOCKEDBMP", 468, 354);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 508, 332, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 508, 358);

  auto* title = label(this, "ZEVA_Tuvo 1.2 - En Düşük Maliyetli Tekli ve Çoklu Karma Yem Formülü Hazırlama Programı",
                      12, 302, 316, 56);
  title->setObjectName("FT_BASLıK");
  title->setWordWrap(true);
  QFont tf = layout_font("Brush Script MT", 20, true);
  tf.setItalic(true);
  title->setFont(tf);
  title->setStyleSheet("color: rgb(204, 66, 0);");
  auto* credit = label(this, "Korvane yem formülasyonu", 168, 365, 160, 19);
  credit->setObjectName("FT_KREDI");
  QFont cf = layout_font("Brush Script MT", 14, true);
  cf.setItalic(true);
  credit->setFont(cf);
  credit->setStyleSheet("color: rgb(128, 128, 128);");
}

void FarmLogonDialog::build_farm_open_look() {
  setWindowTitle("İşletme Aç");
  resize_du(232, 93);
  label(this, "İşletme seç:", 10, 10, 56, 10)->setObjectName("FIXEDTEXT1");
  CB_ISLSEC = new QComboBox(this);
  CB_ISLSEC->setObjectName("CB_ISLSEC");
  place_du(CB_ISLSEC, 70, 8, 110, 13);
  auto* frame = new QGroupBox("Kimlik denetimi:", this);
  frame->setObjectName("GB_ISLAC");
  place_du(frame, 4, 27, 190, 60);
  label(this, "Kullanıcı adı:", 10, 44, 56, 10)->setObjectName("FIXEDTEXT2");
  CB_UNAME = new QComboBox(this);
  CB_UNAME->setObjectName("CB_UNAME");
  place_du(CB_UNAME, 70, 42, 110, 13);
  label(this, "Parola:", 10, 64, 56, 10)->setObjectName("FIXEDTEXT3");
  SLE_PWORD = edit(this, "SLE_PWORD", 70, 62, 80, 12, true);
  SLE_PWORD->setStyleSheet("background: #ffffe1;");
  LOCKEDBMP = padlock(this, false, "LOCKEDBMP", 158, 59);
  UNLOCKEDBMP = padlock(this, true, "UNLOCKEDBMP", 158, 59);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 202, 33, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 202, 61);
}

void FarmLogonDialog::POSTINIT() {
  bool opened = false;
  for (const std::string& f : program_.farms(&opened)) CB_ISLSEC->addItem(QString::fromStdString(f));
  // Without the farm table no farm can be chosen: nobody is listed and every
  // password is refused.
  logon_ = std::make_unique<startup::StartLogon>(opened);
  parts::fill_user_list(CB_UNAME, *logon_);
  UNLOCKEDBMP->hide();
  LOCKEDBMP->show();
  SLE_PWORD->setFocus();
}

void FarmLogonDialog::LISTBOXSELECT() {
  if (logon_) logon_->select_user(utf8(CB_UNAME->currentText()));
  EDITCHANGE();
}

void FarmLogonDialog::EDITCHANGE() { password_watch_->recheck(); }

bool FarmLogonDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SLE_PWORD && event->type() == QEvent::FocusIn) balloon(SLE_PWORD, "Parolayı giriniz!");
  // Enter in the password field signs in, as Tamam does (the field-to-field
  // mode has no field after it).
  if (watched == SLE_PWORD && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      PBTAMAM();
      return true;
    }
  }
  if (program_.enter_moves_on && enter_moves_on(watched, event)) return true;
  return Dialog::eventFilter(watched, event);
}

void FarmLogonDialog::PBTAMAM() {
  using V = startup::StartLogon::Verdict;
  if (program_.run_tries) logon_->NTRIES = *program_.run_tries;
  Notice refusal;
  const V verdict =
      logon_->PBTAMAM(&refusal, utf8(CB_UNAME->currentText()), utf8(SLE_PWORD->text()), password_watch_->verdict());
  show_notice(this, refusal);
  if (program_.run_tries) *program_.run_tries = logon_->NTRIES;
  switch (verdict) {
    case V::Empty:
      SLE_PWORD->setFocus();
      return;
    case V::Rejected:
      parts::blank_password(SLE_PWORD);
      return;
    case V::Abandoned:
      LOGONOK = false;
      ISLNAME.clear();
      end_dialog(0);
      return;
    case V::Accepted:
      break;
  }
  const std::string farm = trim(utf8(CB_ISLSEC->currentText()));
  if (program_.accepted && !program_.accepted(farm, logon_->LOGONID)) {
    CB_ISLSEC->setFocus();
    return;
  }
  LOGONOK = true;
  LOGONID = logon_->LOGONID;
  ISLNAME = farm;
  end_dialog(1);
}

void FarmLogonDialog::PBIPTAL() {
  ISLNAME.clear();
  LOGONOK = false;
  if (logon_) logon_->close();
  end_dialog(0);
}

ISLETMEGIRDLG::ISLETMEGIRDLG(QWidget* owner)
    : FarmLogonDialog(owner, "ISLETMEGIRDLG",
                      {Program::Look::Start, TUVOAPP().icon(), true, [](bool* opened) {
                         Notice failure;
                         std::vector<std::string> codes = startup::farm_codes(opened, &failure);
                         show_notice(nullptr, failure);
                         return codes;
                       },
                       nullptr, [](const std::string& farm, const std::string& user) {
                         Notice failure, settled;
                         std::vector<WaitingSave> waiting;
                         const bool chosen = startup::choose_farm(farm, &failure, &settled, &waiting);
                         show_notice(nullptr, settled);
                         if (!chosen) {
                           show_notice(nullptr, failure);
                           return false;
                         }
                         // Saves whose set file waits to be written: one question at
                         // every start, whether to be reminded of them again.
                         failure = {};
                         ask_about_waiting_saves(waiting, questions_in(nullptr), &failure);
                         show_notice(nullptr, failure);
                         startup::state().CURRENTUSER = trim(user);
                         REFMATCRYPT(MatrixProgram::Formulation, &failure, notices_in(nullptr));
                         show_notice(nullptr, failure);
                         return true;
                       }}) {}

// ---- logon dialog ---------------------------------------------------------------------------

LOGONDIALOG::LOGONDIALOG(QWidget* owner, const QString& caption)
    : Dialog(owner, "LOGONDIALOG"), attempts_(startup::state().logon_attempt) {
  setWindowTitle(caption.isEmpty() ? QString("Giriş") : caption);
  setWindowIcon(PSWICO().icon());
  resize_du(200, 63);
  label(this, "Kullanıcı adı:", 8, 11, 46, 11);
  NAME = edit(this, "NAME", 56, 11, 104, 11, false);
  label(this, "Parola.........:", 8, 29, 46, 11);
  PASSWORD = edit(this, "PASSWORD", 56, 29, 76, 11, true);
  picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 168, 7, true);
  picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 168, 33);
  LOCKEDBMP = padlock(this, false, "LOCKEDBMP", 140, 29);
  UNLOCKEDBMP = padlock(this, true, "UNLOCKEDBMP", 140, 29);
  UNLOCKEDBMP->hide();
  password_watch_ = new parts::PasswordWatch(
      PASSWORD, [this] { return attempts_.stored_password(utf8(NAME->text())); },
      [this](bool open) {
        UNLOCKEDBMP->setVisible(open);
        LOCKEDBMP->setVisible(!open);
      });
  NAME->installEventFilter(this);
  PASSWORD->installEventFilter(this);
}

bool LOGONDIALOG::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == NAME) balloon(NAME, "Kullanıcı adını giriniz!");
    if (watched == PASSWORD) {
      if (NAME->text().trimmed().isEmpty()) {
        NAME->setFocus();
        return false;
      }
      balloon(PASSWORD, "Parolayı giriniz!");
    }
  }
  if (enter_moves_on(watched, event)) return true;
  return Dialog::eventFilter(watched, event);
}

void LOGONDIALOG::EDITCHANGE() { password_watch_->recheck(); }

void LOGONDIALOG::PBTAMAM() {
  using V = startup::LogonAttempts::Verdict;
  Notice refusal;
  const V v = attempts_.PBTAMAM(&refusal, utf8(NAME->text()), utf8(PASSWORD->text()));
  show_notice(this, refusal);
  LOGONOK = attempts_.LOGONOK;
  LOGONID = attempts_.LOGONID;
  if (v == V::Accepted) {
    end_dialog(1);
  } else if (v == V::Failed) {
    end_dialog(0);
  } else {
    NAME->clear();
    PASSWORD->clear();
    NAME->setFocus();
  }
}

void LOGONDIALOG::PBIPTAL() {
  LOGONOK = false;
  LOGONID.clear();
  attempts_.close();
  end_dialog(0);
}

// ---- add user / change password ---------------------------------------------------------------

NEWPASSWORDDIALOG::NEWPASSWORDDIALOG(QWidget* owner, const QString& caption, bool add_mode)
    : Dialog(owner, "NEWPASSWORDDIALOG") {
  setWindowTitle(caption.isEmpty() ? QString("Kullanıcı Adı ve Parola Değişimi") : caption);
  setWindowIcon(ZVATOD().icon());
  resize_du(260, 107);
  auto* frame = new QGroupBox(this);
  frame->setObjectName("GB_KAPAR");
  place_du(frame, 8, 4, 212, 95);
  label(this, "Mevcut parolayı gir.....:", 16, 22, 78, 12);
  CURRENTPASSWORDSLE = edit(this, "CURRENTPASSWORDSLE", 96, 22, 75, 11, true);
  CURRENTPASSWORDSLE->setPlaceholderText("Aktif parolayı gir");
  label(this, "Yeni parola gir............:", 16, 40, 78, 11);
  NEWPASSWORDSLE = edit(this, "NEWPASSWORDSLE", 96, 40, 111, 11, true);
  NEWPASSWORDSLE->setPlaceholderText("Yeni kullanıcı parolasını gir");
  label(this, "Yeni parolayı tekrar gir:", 16, 59, 78, 11);
  RETYPEPASSWORDSLE = edit(this, "RETYPEPASSWORDSLE", 96, 59, 111, 11, true);
  RETYPEPASSWORDSLE->setPlaceholderText("Yeni kullanıcı parolasını tekrar gir");
  label(this, "Yeni kullanıcı adı gir....:", 16, 77, 78, 11);
  SLENEWUSER = edit(this, "SLENEWUSER", 96, 77, 111, 11, false);
  SLENEWUSER->setPlaceholderText("Yeni kullanıcı adını gir");
  picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 228, 29, true);
  picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 228, 55);
  UNLOCKEDBMP = padlock(this, true, "UNLOCKEDBMP", 180, 14);
  LOCKEDBMP = padlock(this, false, "LOCKEDBMP", 180, 14);

  change_ = std::make_unique<startup::PasswordChange>(add_mode, startup::state().CURRENTUSER);
  for (QLineEdit* e : {CURRENTPASSWORDSLE, NEWPASSWORDSLE, RETYPEPASSWORDSLE, SLENEWUSER}) {
    e->clear();
    e->installEventFilter(this);
  }
  UNLOCKEDBMP->hide();
  password_watch_ = new parts::PasswordWatch(
      CURRENTPASSWORDSLE, [this] { return change_->current_stored_password(); },
      [this](bool ok) {
        lock(!ok);
        // The answer may come after the user went on to the next field.
        if (ok && CURRENTPASSWORDSLE->hasFocus()) NEWPASSWORDSLE->setFocus();
        if (!ok && !CURRENTPASSWORDSLE->hasFocus() && isActiveWindow()) CURRENTPASSWORDSLE->setFocus();
      });
}

void NEWPASSWORDDIALOG::lock(bool locked) {
  LOCKEDBMP->setVisible(locked);
  UNLOCKEDBMP->setVisible(!locked);
}

void NEWPASSWORDDIALOG::EDITCHANGE() { password_watch_->recheck(); }

bool NEWPASSWORDDIALOG::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto back_to = [](QLineEdit* e) {
      e->setFocus();
      return false;
    };
    if (watched == CURRENTPASSWORDSLE) {
      lock(true);
      const QSignalBlocker block(CURRENTPASSWORDSLE);
      for (QLineEdit* e : {CURRENTPASSWORDSLE, NEWPASSWORDSLE, RETYPEPASSWORDSLE, SLENEWUSER}) e->clear();
      balloon(CURRENTPASSWORDSLE, "Mevcut parolayı giriniz!");
      return false;
    }
    if (watched == NEWPASSWORDSLE) {
      if (CURRENTPASSWORDSLE->text().isEmpty()) return back_to(CURRENTPASSWORDSLE);
      balloon(NEWPASSWORDSLE, "Yeni parolayı giriniz!");
    } else if (watched == RETYPEPASSWORDSLE) {
      if (NEWPASSWORDSLE->text().isEmpty()) return back_to(NEWPASSWORDSLE);
      balloon(RETYPEPASSWORDSLE, "Yeni parolayı tekrar giriniz!");
    } else if (watched == SLENEWUSER) {
      if (RETYPEPASSWORDSLE->text().isEmpty()) return back_to(RETYPEPASSWORDSLE);
      balloon(SLENEWUSER, "Yeni kullanıcı adı giriniz!");
    }
    // Nothing but the current password can be typed until it matched (while
    // its check is under way the answer decides).
    if (LOCKEDBMP->isVisibleTo(this) && !(password_watch_ && password_watch_->busy()) && watched != CURRENTPASSWORDSLE)
      return back_to(CURRENTPASSWORDSLE);
  }
  if (enter_moves_on(watched, event)) return true;
  return Dialog::eventFilter(watched, event);
}

void NEWPASSWORDDIALOG::PBTAMAM() {
  using F = startup::PasswordChange::Fault;
  Notice refusal;
  const auto fault = change_->PBTAMAM(&refusal, utf8(CURRENTPASSWORDSLE->text()), utf8(NEWPASSWORDSLE->text()),
                                      utf8(RETYPEPASSWORDSLE->text()), utf8(SLENEWUSER->text()));
  show_notice(this, refusal);
  switch (fault) {
    case F::None:
      INFOBOX(this, "Bilgi...",
              change_->add_mode() ? "Yeni kullanıcı başarıyla eklendi..." : "Kullanıcı adı ve parola başarıyla değiştirildi...");
      end_dialog(1);
      return;
    case F::NoCurrentUser:
      // Unless the refusal said why (the user's record changed in another program).
      if (refusal.empty()) ERRMESS(this, "Oturum açmış bir kullanıcı yok: kullanıcı eklenemez, parola değiştirilemez!");
      change_->close();
      end_dialog(0);
      return;
    case F::CurrentPassword:
      CURRENTPASSWORDSLE->setFocus();
      return;
    case F::NewPassword:
      NEWPASSWORDSLE->setFocus();
      return;
    case F::UserName:
    case F::DuplicateUser:
      SLENEWUSER->setFocus();
      return;
    case F::WriteFailed:
      return;
  }
}

void NEWPASSWORDDIALOG::PBIPTAL() {
  change_->close();
  end_dialog(0);
}

} // namespace zeva::ui

#include "moc_user_dialogs.cpp"
