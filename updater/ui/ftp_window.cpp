#include "updater/ui/ftp_window.h"

#include <QHeaderView>
#include <QPointer>
#include <QProxyStyle>
#include <algorithm>
#include <ctime>
#include <limits>

#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "platform/file_io.h"
#include "platform/message_service.h"
#include "platform/ui/later.h"
#include "updater/update_check.h"
#include "platform/ui/message_box.h"

namespace zeva::ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAgent = "ZEVA FTP Alıcısı";
// Fields 107 and 111 show at most this many characters of a folder.
constexpr std::size_t kFolderTextLimit = 40;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }
std::string trimmed(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

// The small bullet as the password mask, so the field shows all of its 13 characters.
class SmallMask : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) return 0x2022;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// The selected entry of a list: a folder's bracketed name only when asked for
// one, else a file's name with its size from the listing; "" otherwise.
std::string selected_entry(const MYLISTVIEW* list, const std::vector<updater::DirEntry>& listing, bool want_folder,
                           std::optional<std::uint64_t>* size) {
  if (list->CURRENTITEMNO() == 0) return {};
  const std::string name = list->GETITEMVALUE();
  if (name.find('[') != std::string::npos) return want_folder ? name : std::string();
  if (want_folder) return {};
  if (size) *size = updater::GETSIZE_(listing, name);
  return name;
}

// The caption of a session's error box names the protocol in use.
std::string error_caption(net::Protocol protocol, int number) {
  return std::string(protocol == net::Protocol::Http ? "HTTP" : "FTP") + " hatası " + std::to_string(number);
}

// The updater's plain boxes: no owner window, an OK button only.
void box(const std::string& text, const std::string& caption) {
  message_box(nullptr, caption, text);
}

} // namespace

MYFTP::MYFTP(FTPWIN* owner, std::string agent) : Session(net::Protocol::Ftp, std::move(agent)), owner_(owner) {
  set_status_callback([this](int code) { INTERNETSTATUS(code); });
}

void MYFTP::INTERNETSTATUS(int code) {
  const auto text = updater::status_text(code);
  if (!text) return;
  FTPWIN* w = owner_;
  ui::later(w, [w, t = q(*text)] { w->set_FTPSTATUS(t); });
}

MYHTTP::MYHTTP(FTPWIN* owner, std::string agent) : Session(net::Protocol::Http, std::move(agent)), owner_(owner) {}

UP_FTPWIN::UP_FTPWIN(QWidget* owner, const QString& class_name) : Dialog(owner, class_name) {
  setWindowTitle("Program Güncelleme Arayüzü");
  setWindowIcon(ZVAMAIN().icon());
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  resize_du(420, 281);
  setFixedSize(size());
  // The form's 8-point text in boxes measured in the program's dialog units:
  // the six list columns then show their texts whole.
  QFont small = font();
  small.setPointSizeF(std::min(small.pointSizeF(), 8.0));
  setFont(small);
  QFont bold = small;
  bold.setBold(true);

  auto label = [this](const char* name, const char* text, int x, int y, int w, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(name);
    place_du(l, x, y, w, h);
    return l;
  };
  auto edit = [this](const char* name, int x, int y, int w, int h) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    // A field never cuts what is pasted or read; "Ayarları Sakla" refuses what is too long.
    e->setMaxLength(std::numeric_limits<int>::max());
    place_du(e, x, y, w, h);
    return e;
  };

  OKBUTTON_BUTTON = add_button("OKBUTTON", "&Tamam", 12, 254, 396, 15, true);
  FIXEDTEXT4 = label("FIXEDTEXT4", "Server:", 12, 11, 36, 11);
  FIXEDTEXT5 = label("FIXEDTEXT5", "Kullanıcı:", 12, 48, 36, 12);
  FIXEDTEXT6 = label("FIXEDTEXT6", "Parola:", 140, 48, 32, 12);
  FTPSERVER = edit("FTPSERVER", 56, 11, 212, 11);
  FTPUSER = edit("FTPUSER", 56, 48, 72, 11);
  FTPPASSWORD = edit("FTPPASSWORD", 180, 48, 73, 11);
  FTPPASSWORD->setEchoMode(QLineEdit::Password);
  auto* mask = new SmallMask;
  mask->setParent(FTPPASSWORD);
  FTPPASSWORD->setStyle(mask);
  CURDIR_FIELD = edit("CURDIR", 216, 121, 191, 11);
  CURDIR_FIELD->setEnabled(false);
  CURDIR_FIELD->setFont(bold);
  FTPCONNECT_BUTTON = add_button("FTPCONNECT", "Server'e Bağlan", 336, 11, 72, 14);
  FTPDISCONNECT_BUTTON = add_button("FTPDISCONNECT", "Bağlantıyı Kes", 336, 66, 72, 15);
  SAVESETUP_BUTTON = add_button("SAVESETUP", "Ayarları Sakla", 336, 48, 72, 14);
  LOCALDIR_FIELD = edit("LOCALDIR", 12, 121, 191, 11);
  LOCALDIR_FIELD->setEnabled(false);
  LOCALDIR_FIELD->setFont(bold);
  FIXEDTEXT8 = label("FIXEDTEXT8", "Lokal Dosyalar:", 12, 107, 62, 11);
  FIXEDTEXT8->setFont(bold);
  FIXEDTEXT9 = label("FIXEDTEXT9", "Uzak Dosyalar:", 216, 107, 72, 11);
  FIXEDTEXT9->setFont(bold);
  FIXEDTEXT10 = label("FIXEDTEXT10", "Durum:", 12, 66, 36, 12);
  FTPBAR_BAR = new QProgressBar(this);
  FTPBAR_BAR->setObjectName("FTPBAR");
  FTPBAR_BAR->setTextVisible(false);
  place_du(FTPBAR_BAR, 12, 91, 396, 8);
  FTPSTATUS_LABEL = label("FTPSTATUS", "Bağlanı yok", 56, 66, 268, 12);
  FTPSTATUS_LABEL->setFont(bold);
  FTPSTATUS_LABEL->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  LOCALBOX = new MYLISTVIEW(this);
  LOCALBOX->setObjectName("LOCALBOX");
  place_du(LOCALBOX, 12, 136, 190, 115);
  FILEBOX = new MYLISTVIEW(this);
  FILEBOX->setObjectName("FILEBOX");
  place_du(FILEBOX, 216, 136, 191, 115);
  FTPPROXY = edit("FTPPROXY", 56, 29, 212, 11);
  FIXEDTEXT7 = label("FIXEDTEXT7", "Proxy:", 12, 29, 36, 11);
  USEHTTP = new QCheckBox("HTTP Kullan", this);
  USEHTTP->setObjectName("USEHTTP");
  place_du(USEHTTP, 268, 48, 54, 11);
  FTPGUNCELLE_BUTTON = add_button("FTPGUNCELLE", "Güncellemeleri Al", 336, 29, 72, 15);
  plain_warning = label("plain_warning", "Bu server için şifresiz aktarıma izin verilmiş: parola şifrelenmeden gider.",
                        56, 80, 268, 10);
  QPalette warning = plain_warning->palette();
  warning.setColor(QPalette::WindowText, QColor(0xA0, 0, 0));
  plain_warning->setPalette(warning);
  plain_warning->setFont(bold);
  plain_warning->hide();

  // The context menus: one popup "Dosya" each, with one command.
  LBMENU = new QMenu("Dosya", this);
  LBMENU->setObjectName("LBMENU");
  connect(LBMENU->addAction("&Kur Dosyasını Sil..."), &QAction::triggered, this, [this] { send("DELETEFILE"); });
  FBMENU = new QMenu("Dosya", this);
  FBMENU->setObjectName("FBMENU");
  connect(FBMENU->addAction("&Günceli Al..."), &QAction::triggered, this, [this] { send("FTPGETFILE"); });
  for (auto [list, menu] : {std::pair{LOCALBOX, LBMENU}, std::pair{FILEBOX, FBMENU}}) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
  }
  POSTINIT();
}

void UP_FTPWIN::POSTINIT() {
  built_ins = updater::built_in_values(folder_set().PROGFOLDER);
  FTPSERVER->setText(q(built_ins.server));
  FTPUSER->setText(q(built_ins.user));
  FTPPASSWORD->setText(q(built_ins.password));
  CURDIR_FIELD->setText(q(built_ins.remote_folder));
  FTPPROXY->clear();
  USEHTTP->setChecked(false);
}

// Escape and the close box, as the dialog's cancel button.
void UP_FTPWIN::cancel() { CANCELBUTTON(); }

FTPWIN::FTPWIN(QWidget* owner) : UP_FTPWIN(owner, "FTPWIN") {
  FTPDISCONNECT_BUTTON->setEnabled(false);
  FTPGUNCELLE_BUTTON->setEnabled(false);
  FTPCONNECT_BUTTON->setEnabled(true);
  connect(FTPSERVER, &QLineEdit::textChanged, this, [this] { show_plain_warning(); });
  for (MYLISTVIEW* list : {LOCALBOX, FILEBOX})
    connect(list->header(), &QHeaderView::sectionClicked, this,
            [this, list](int column) { LISTVIEWCOLUMNCLICK(list, column); });
  settings_file_ = folder_set().PROGFOLDER / updater::kSettingsFileName;
  std::error_code ec;
  if (!folder_set().PROGFOLDER.empty() && fs::exists(settings_file_, ec)) READSETUP();
  // One level, as the download folder's parent is the home folder.
  if (!fs::is_directory(built_ins.local_folder, ec)) make_folder(built_ins.local_folder);
  FILLLOCALBOX_(built_ins.local_folder.string(), true);
  show_plain_warning();
}

FTPWIN::~FTPWIN() {
  if (worker_.joinable()) worker_.join();
}

int FTPWIN::ZVAFTP(QWidget* owner) {
  FTPWIN window(owner);
  return window.show_modal();
}

void FTPWIN::set_LOCALDIR(const std::string& folder) {
  localdir_ = folder;
  LOCALDIR_FIELD->setText(q(updater::ADJUSTNAME_(folder, kFolderTextLimit)));
}

void FTPWIN::set_CURDIR(const std::string& folder) {
  curdir_ = folder;
  CURDIR_FIELD->setText(q(updater::ADJUSTNAME_(folder, kFolderTextLimit)));
}

void FTPWIN::set_FTPSTATUS(const QString& text) { FTPSTATUS_LABEL->setText(text); }

updater::FtpFields FTPWIN::fields() const {
  return {text_of(FTPUSER),  text_of(FTPPASSWORD), text_of(CURDIR_FIELD),
          text_of(FTPSERVER), text_of(FTPPROXY),   USEHTTP->isChecked()};
}

void FTPWIN::show_plain_warning() {
  plain_warning->setVisible(updater::plain_allowed(built_ins, text_of(FTPSERVER)));
}

void FTPWIN::SAVESETUP() {
  if (busy()) return;
  std::string error;
  if (!updater::save_setup(settings_file_, fields(), built_ins.cipher_key, &error))
    box("Ayarlar saklanamadı: " + error, "Hata...");
}

void FTPWIN::READSETUP() {
  updater::FtpFields f = fields();
  std::string error;
  if (!updater::read_setup(settings_file_, &f, built_ins.cipher_key, &error)) {
    // The window keeps its built-in values.
    box("Ayarlar okunamadı: " + error, "Hata...");
    return;
  }
  FTPSERVER->setText(q(f.server));
  FTPUSER->setText(q(f.user));
  FTPPASSWORD->setText(q(f.password));
  FTPPROXY->setText(q(f.proxy));
  USEHTTP->setChecked(f.http);
}

void FTPWIN::set_busy(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{OKBUTTON_BUTTON, SAVESETUP_BUTTON, FTPSERVER, FTPUSER,
                                                    FTPPASSWORD, FTPPROXY, USEHTTP})
    w->setEnabled(!on);
  FTPCONNECT_BUTTON->setEnabled(!on && !connected_);
  // While a job runs, "Bağlantıyı Kes" stops it.
  FTPDISCONNECT_BUTTON->setEnabled(on || connected_);
  FTPGUNCELLE_BUTTON->setEnabled(!on && connected_);
  for (MYLISTVIEW* list : {LOCALBOX, FILEBOX})
    list->setContextMenuPolicy(on ? Qt::NoContextMenu : Qt::CustomContextMenu);
  if (on) {
    // Disabling the focused button would push the focus on to the next field.
    focus_before_ = focusWidget();
    setFocus();
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
    if (focus_before_ && focus_before_->isEnabled()) focus_before_->setFocus();
  }
}

void FTPWIN::run_job(std::function<void()> work, std::function<void()> done) {
  set_busy(true);
  worker_ = std::thread([this, work = std::move(work), done = std::move(done)] {
    work();
    ui::later(this, [this, done] {
      worker_.join();
      set_busy(false);
      done();
      emit idle();
    });
  });
}

int FTPWIN::RAISEFTPERROR() {
  const int n = session_ ? session_->error() : 0;
  if (n > 0 && !session_->error_text().empty()) box(session_->error_text(), error_caption(session_->protocol(), n));
  return n;
}

void FTPWIN::FTPCONNECT() {
  if (connected_ || busy()) return;
  // The name goes to an HTTP server in plain letters.
  const std::string agent = TRENDIRECT2(kAgent);
  if (USEHTTP->isChecked()) session_ = std::make_unique<MYHTTP>(this, agent);
  else session_ = std::make_unique<MYFTP>(this, agent);
  const std::string user = trimmed(FTPUSER), password = trimmed(FTPPASSWORD), server = trimmed(FTPSERVER);
  if (user.empty() || server.empty()) return;
  set_FTPSTATUS("Server'e bağlanılıyor ...");
  session_->set_proxy(trimmed(FTPPROXY));
  session_->set_limits(built_ins.limits);
  session_->set_plain_allowed(updater::plain_allowed(built_ins, server));
  stopping_ = false;
  const std::string folder = text_of(CURDIR_FIELD);
  const std::string setup = built_ins.setup_file;
  net::Session* s = session_.get();
  auto fill = std::make_shared<updater::RemoteFill>();
  run_job([=] { *fill = updater::connect_and_list(*s, server, user, password, folder, setup); },
          [this, fill, folder] { connected_to(*fill, folder); });
}

bool FTPWIN::end_stopped_job() {
  if (!stopping_) return false;
  stopping_ = false;
  FTPDISCONNECT();
  return true;
}

void FTPWIN::connected_to(const updater::RemoteFill& fill, const std::string& folder) {
  connected_ = fill.connected;
  if (end_stopped_job()) return;
  if (!connected_) {
    RAISEFTPERROR();
    FTPDISCONNECT();
    return;
  }
  if (fill.failed_step) {
    // The server answered, but its folder could not be entered or listed (an
    // HTTP 404): nothing there can be fetched, so the window is left as after
    // a failed connection, and says so.
    RAISEFTPERROR();
    FTPDISCONNECT();
    set_FTPSTATUS("Uzak klasör listelenemedi");
    return;
  }
  FTPDISCONNECT_BUTTON->setEnabled(true);
  FTPGUNCELLE_BUTTON->setEnabled(true);
  FTPCONNECT_BUTTON->setEnabled(false);
  FILLFILEBOX_(fill);
  CURDIR_FIELD->setText(q(folder.empty() ? CURDIR() : folder));
  set_FTPSTATUS("Bağlandı");
}

void FTPWIN::FTPDISCONNECT() {
  if (busy()) {
    if (!stopping_ && session_) {
      stopping_ = true;
      session_->stop();
      set_FTPSTATUS("Durduruluyor ...");
    }
    return;
  }
  if (connected_ && session_) session_->close();
  connected_ = false;
  FTPDISCONNECT_BUTTON->setEnabled(false);
  FTPGUNCELLE_BUTTON->setEnabled(false);
  FTPCONNECT_BUTTON->setEnabled(true);
  set_FTPSTATUS("Bağlantı kesik");
  FILLFILEBOX_({});
}

void FTPWIN::FILLFILEBOX_(const updater::RemoteFill& fill, bool select_first) {
  const int remembered = FILEBOX->CURRENTITEMNO();
  if (!connected_) {
    remote_listing_.clear();
    FILEBOX->FILLUSING({});
    FILEBOX->set_CURRENTITEMNO(0);
    FILEBOX->setFocus();
    return;
  }
  set_CURDIR(fill.current_dir);
  if (fill.current_dir.empty()) RAISEFTPERROR();
  remote_listing_ = fill.listing;
  FILEBOX->FILLUSING(fill.shown);
  FILEBOX->set_CURRENTITEMNO(select_first ? 1 : std::min<int>(remembered, int(fill.shown.size())));
  FILEBOX->setFocus();
}

void FTPWIN::FILLLOCALBOX_(const std::string& folder, bool select_first) {
  const int remembered = LOCALBOX->CURRENTITEMNO();
  set_LOCALDIR(folder.empty() ? LOCALDIR() : folder);
  local_listing_ = updater::local_entries(LOCALDIR());
  const auto shown = updater::entries_named(
      updater::GETDIR_(local_listing_, static_cast<std::int64_t>(std::time(nullptr))), built_ins.setup_file);
  LOCALBOX->FILLUSING(shown);
  LOCALBOX->set_CURRENTITEMNO(select_first ? 1 : std::min<int>(remembered, int(shown.size())));
}

std::string FTPWIN::CURRENTREMOTEFILE(bool want_folder, std::optional<std::uint64_t>* size) {
  return selected_entry(FILEBOX, remote_listing_, want_folder, size);
}

std::string FTPWIN::CURRENTLOCALFILE(bool want_folder, std::optional<std::uint64_t>* size) {
  return selected_entry(LOCALBOX, local_listing_, want_folder, size);
}

bool FTPWIN::GUNCELMI(std::string* message) {
  updater::UpdateCheck c;
  c.local_list_has_entry = LOCALBOX->topLevelItemCount() > 0;
  c.installed = updater::file_time(built_ins.program_file);
  c.remote_name = FILEBOX->GETITEMVALUE();
  c.remote_time = FILEBOX->GETITEMDATE();
  c.downloaded = updater::file_time(built_ins.local_folder / built_ins.setup_file);
  c.setup_file = built_ins.setup_file;
  c.local_folder = built_ins.local_folder;
  return updater::GUNCELMI(c, message);
}

void FTPWIN::FTPGUNCELLE() {
  if (connected_) FTPGETFILE();
}

void FTPWIN::FTPGETFILE() {
  if (busy()) return;
  if (!connected_) {
    box("Bağlantı kurulamadı...", "Hata...");
    return;
  }
  std::string message;
  if (GUNCELMI(&message)) {
    box(message.empty() ? "Programınız güncel..." : message, "Uyarı...");
    return;
  }
  std::optional<std::uint64_t> size;
  const std::string name = CURRENTREMOTEFILE(false, &size);
  if (name.empty()) {
    // The remote list holds nothing but the setup file's entry.
    box("Server'deki klasörde kur dosyası (" + built_ins.setup_file + ") yok...", "Uyarı...");
    return;
  }
  session_->set_error(0, {});  // an earlier error is not this download's
  set_FTPSTATUS("Dosya alınıyor ...");
  FTPBAR_BAR->setRange(1, updater::progress_maximum(size.value_or(0)));
  FTPBAR_BAR->setValue(1);
  net::Session* s = session_.get();
  const fs::path folder = LOCALDIR();
  auto result = std::make_shared<updater::Download>();
  run_job(
      [this, s, name, size, folder, result] {
        *result = updater::download_file(*s, name, size, folder, [this](int blocks) {
          ui::later(this, [this, blocks] { FTPBAR_BAR->setValue(1 + blocks); });
        });
      },
      [this, name, result] { downloaded(name, *result); });
}

void FTPWIN::downloaded(const std::string& name, const updater::Download& d) {
  FTPBAR_BAR->reset();
  const std::string not_run =
      "Dosya çalıştırılmadı; programı güncellemek için programdan çıktıktan sonra onu kendiniz kurunuz...";
  if (d.result == updater::Download::Done) {
    set_FTPSTATUS("Dosya alındı");
    FILLLOCALBOX_("");
    message_box(this, "Durum...", "İndirilen kur dosyası <" + d.file.string() + "> olarak kaydedildi.\r\n" + not_run,
                MsgIcon::Information);
  } else if (d.result == updater::Download::Unverified) {
    set_FTPSTATUS("Dosya alındı, doğrulanamadı");
    FILLLOCALBOX_("");
    message_box(this, "Uyarı...",
                "Server dosyanın boyunu bildirmediği için eksiksiz geldiği doğrulanamadı.\r\nİndirilen dosya <" +
                    d.file.string() + "> olarak kaydedildi; eski kur dosyası olduğu gibi duruyor.\r\n" + not_run,
                MsgIcon::Exclamation);
  } else if (!stopping_) {
    set_FTPSTATUS(q("Dosya " + name + " alınamıyor"));
    if (d.result == updater::Download::Broken) box(d.reason, "Hata...");
    else RAISEFTPERROR();
  }
  // A stop that came too late for a download that had ended still disconnects.
  end_stopped_job();
}

void FTPWIN::DELETEFILE() {
  if (busy()) return;
  const std::string name = CURRENTLOCALFILE();
  if (name.empty()) return;
  // The session's error belongs to the connection, not to this erase: a failure
  // says its own reason, and a file already gone just leaves the list.
  const bool removed = unlink_file(fs::path(LOCALDIR()) / name) || errno == ENOENT;
  const int err = errno;
  FILLLOCALBOX_("");
  if (!removed) box("Dosya " + name + " silinemedi: " + os_error_text(err), "Hata...");
}

void FTPWIN::LISTVIEWCOLUMNCLICK(MYLISTVIEW* list, int column) {
  if (column >= 0 && column < 6) list->COLUMNNAME(static_cast<updater::ListColumn>(column));
}

void FTPWIN::OKBUTTON() {
  if (busy()) return;
  if (connected_) FTPDISCONNECT();
  UP_FTPWIN::OKBUTTON();
}

void FTPWIN::on_close() {
  if (connected_ && session_) session_->close();
}

} // namespace zeva::ui

#include "moc_ftp_window.cpp"
