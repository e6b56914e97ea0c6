#pragma once
// The formulation program's start dialog (farm, user and password), its about
// box, and the logon and add-user / change-password dialogs.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "platform/ui/dialog.h"
#include "startup/logon.h"

namespace zeva::ui {

namespace parts {
class PasswordWatch;
}

// Farm, user and password, before the shell opens. Result 1: a farm and user
// were accepted (the folder set is the farm's); 0: cancelled, or a fourth
// wrong password.
class ISLETMEGIRDLG : public Dialog {
  Q_OBJECT
public:
  explicit ISLETMEGIRDLG(QWidget* owner);

  QLabel* FBMP_MAIN = nullptr;
  QComboBox* CB_ISLSEC = nullptr;
  QComboBox* CB_UNAME = nullptr;
  QLineEdit* SLE_PWORD = nullptr;
  QLabel* UNLOCKEDBMP = nullptr;
  QLabel* LOCKEDBMP = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;

  bool LOGONOK = false;
  std::string LOGONID;
  unsigned NTRIES() const { return logon_ ? logon_->NTRIES : 0; }

public slots:
  void PBTAMAM();
  void PBIPTAL();
  void LISTBOXSELECT();
  void EDITCHANGE();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void POSTINIT();
  std::unique_ptr<shell::StartLogon> logon_;
  parts::PasswordWatch* password_watch_ = nullptr;  // the padlock's check
};

class QENHAKKINDA : public Dialog {
  Q_OBJECT
public:
  explicit QENHAKKINDA(QWidget* owner);
  QLabel* FIXEDTEXT8 = nullptr;

public slots:
  void PBTAMAM() { end_dialog(1); }
};

class LOGONDIALOG : public Dialog {
  Q_OBJECT
public:
  explicit LOGONDIALOG(QWidget* owner, const QString& caption = {});

  QLineEdit* NAME = nullptr;
  QLineEdit* PASSWORD = nullptr;
  QLabel* LOCKEDBMP = nullptr;
  QLabel* UNLOCKEDBMP = nullptr;

  bool LOGONOK = false;
  std::string LOGONID;

public slots:
  void PBTAMAM();
  void PBIPTAL();
  void EDITCHANGE();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  shell::LogonAttempts attempts_;
  parts::PasswordWatch* password_watch_ = nullptr;  // the padlock's check
};

class NEWPASSWORDDIALOG : public Dialog {
  Q_OBJECT
public:
  // caption and add-mode flag, as the shell passes them.
  NEWPASSWORDDIALOG(QWidget* owner, const QString& caption, bool add_mode);

  QLineEdit* CURRENTPASSWORDSLE = nullptr;
  QLineEdit* NEWPASSWORDSLE = nullptr;
  QLineEdit* RETYPEPASSWORDSLE = nullptr;
  QLineEdit* SLENEWUSER = nullptr;
  QLabel* UNLOCKEDBMP = nullptr;
  QLabel* LOCKEDBMP = nullptr;

  bool unlocked() const { return UNLOCKEDBMP->isVisibleTo(this); }

public slots:
  void PBTAMAM();
  void PBIPTAL();
  void EDITCHANGE();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void lock(bool locked);
  std::unique_ptr<shell::PasswordChange> change_;
  parts::PasswordWatch* password_watch_ = nullptr;  // the padlock's check
};

} // namespace zeva::ui
