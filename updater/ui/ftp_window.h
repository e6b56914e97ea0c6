#pragma once
// The update window "Program Güncelleme Arayüzü" of the maintenance program:
// UP_FTPWIN is the form (controls and built-in values), FTPWIN its logic.
//
// Entry point: the maintenance shell's command ZVAFTP calls
//   zeva::ui::FTPWIN::ZVAFTP(shell);
// which runs the window modally, centred on the shell, and returns when it
// closes. A new window is built each time; only ZVAFTP.INI in the program
// folder lasts from one opening to the next.
//
// Connecting, listing and downloading run on a worker thread; meanwhile the
// window stays painted, shows the status texts and the progress bar, and
// takes no other command but "Bağlantıyı Kes", which stops the work and
// disconnects (the other buttons, the fields, the check box and the context
// menus are off, and the window cannot be closed).
//
// Server, user and password are the user's to change; "Ayarları Sakla" keeps
// them in ZVAFTP.INI. The password field never shows the password in clear.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/session.h"
#include "platform/ui/dialog.h"
#include "updater/dir_entries.h"
#include "updater/ftp_setup.h"
#include "updater/update_check.h"
#include "updater/ui/file_list.h"

namespace zeva::ui {

class FTPWIN;

// The window's FTP session: reports the connection's progress in the window's
// status label.
class MYFTP : public net::Session {
public:
  MYFTP(FTPWIN* owner, std::string agent);
  // Shows the status text of a code (called on the worker thread; the label
  // changes on the window's thread).
  void INTERNETSTATUS(int code);

private:
  FTPWIN* owner_;
};

// The window's HTTP session: no status texts.
class MYHTTP : public net::Session {
public:
  MYHTTP(FTPWIN* owner, std::string agent);
  bool FTPREQUEST = true;

private:
  FTPWIN* owner_;
};

class UP_FTPWIN : public Dialog {
  Q_OBJECT
public:
  explicit UP_FTPWIN(QWidget* owner, const QString& class_name = "UP_FTPWIN");

  QPushButton* OKBUTTON_BUTTON = nullptr;
  QLabel* FIXEDTEXT4 = nullptr;
  QLabel* FIXEDTEXT5 = nullptr;
  QLabel* FIXEDTEXT6 = nullptr;
  QLineEdit* FTPSERVER = nullptr;
  QLineEdit* FTPUSER = nullptr;
  QLineEdit* FTPPASSWORD = nullptr;
  QLineEdit* CURDIR_FIELD = nullptr;  // field 107
  QPushButton* FTPCONNECT_BUTTON = nullptr;
  QPushButton* FTPDISCONNECT_BUTTON = nullptr;
  QPushButton* SAVESETUP_BUTTON = nullptr;
  QLineEdit* LOCALDIR_FIELD = nullptr;  // field 111
  QLabel* FIXEDTEXT8 = nullptr;
  QLabel* FIXEDTEXT9 = nullptr;
  QLabel* FIXEDTEXT10 = nullptr;
  QProgressBar* FTPBAR_BAR = nullptr;
  QLabel* FTPSTATUS_LABEL = nullptr;
  MYLISTVIEW* LOCALBOX = nullptr;
  MYLISTVIEW* FILEBOX = nullptr;
  QLineEdit* FTPPROXY = nullptr;
  QLabel* FIXEDTEXT7 = nullptr;
  QCheckBox* USEHTTP = nullptr;
  QPushButton* FTPGUNCELLE_BUTTON = nullptr;
  QMenu* LBMENU = nullptr;  // local list: "&Kur Dosyasını Sil..."
  QMenu* FBMENU = nullptr;  // remote list: "&Günceli Al..."
  // Shown while the server in FTPSERVER may be reached without encryption.
  QLabel* plain_warning = nullptr;

  // The built-in values the form keeps besides its fields.
  updater::BuiltIns built_ins;

public slots:
  virtual void OKBUTTON() { end_dialog(0); }
  virtual void CANCELBUTTON() { end_dialog(1); }

protected:
  void POSTINIT();
  void cancel() override;
};

class FTPWIN : public UP_FTPWIN {
  Q_OBJECT
public:
  explicit FTPWIN(QWidget* owner);
  ~FTPWIN() override;

  // The shell's command: runs a new update window modally on the owner.
  static int ZVAFTP(QWidget* owner);

  // Folder texts as last set; assigning shows them, shortened, in fields 111 and 107.
  const std::string& LOCALDIR() const { return localdir_; }
  void set_LOCALDIR(const std::string& folder);
  const std::string& CURDIR() const { return curdir_; }
  void set_CURDIR(const std::string& folder);
  QProgressBar* FTPBAR() const { return FTPBAR_BAR; }
  QLabel* FTPSTATUS() const { return FTPSTATUS_LABEL; }
  void set_FTPSTATUS(const QString& text);

  bool connected() const { return connected_; }
  // Shows or hides the plain-transfer warning for the server field's text.
  void show_plain_warning();
  // True while a connection or a transfer runs.
  bool busy() const { return worker_.joinable(); }
  net::Session* session() const { return session_.get(); }
  const std::filesystem::path& settings_file() const { return settings_file_; }

  // RAISEFTPERROR: shows the session's error text, when it has one, in a box
  // captioned by the session's protocol, "FTP hatası <n>" or "HTTP hatası <n>";
  // returns the error number.
  int RAISEFTPERROR();
  // The selected entry's name of either list ("" for none, or for a folder
  // unless `want_folder`); *size from the kept listing.
  std::string CURRENTREMOTEFILE(bool want_folder = false, std::optional<std::uint64_t>* size = nullptr);
  std::string CURRENTLOCALFILE(bool want_folder = false, std::optional<std::uint64_t>* size = nullptr);
  bool GUNCELMI(std::string* message);
  // Shows what listing the remote folder found (the listing itself runs on the
  // worker); empties the list when not connected.
  void FILLFILEBOX_(const updater::RemoteFill& fill, bool select_first = true);
  void FILLLOCALBOX_(const std::string& folder, bool select_first = true);
  void LISTVIEWCOLUMNCLICK(MYLISTVIEW* list, int column);

signals:
  // A connection or transfer has ended and its result is shown.
  void idle();

public slots:
  void OKBUTTON() override;
  void SAVESETUP();
  void READSETUP();
  void FTPCONNECT();
  void FTPDISCONNECT();
  void FTPGUNCELLE();
  void FTPGETFILE();
  void DELETEFILE();

protected:
  bool QUERYCLOSE() override { return !busy(); }
  void on_close() override;  // CLOSE

private:
  friend class MYFTP;
  updater::FtpFields fields() const;
  void set_busy(bool on);
  // Runs `work` on the worker thread, then `done` on this window's thread.
  void run_job(std::function<void()> work, std::function<void()> done);
  void connected_to(const updater::RemoteFill& fill, const std::string& folder);
  // After a job that "Bağlantıyı Kes" stopped: the window disconnects.
  bool end_stopped_job();
  void downloaded(const std::string& name, const updater::Download& d);

  QPointer<QWidget> focus_before_;
  std::unique_ptr<net::Session> session_;
  std::thread worker_;
  bool connected_ = false;
  bool stopping_ = false;
  std::filesystem::path settings_file_;
  std::string localdir_;
  std::string curdir_;
  std::vector<updater::DirEntry> local_listing_;
  std::vector<updater::DirEntry> remote_listing_;
};

} // namespace zeva::ui
