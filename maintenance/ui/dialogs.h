#pragma once
// The maintenance program's dialogs: the farm-open dialog (farm, user and
// password), the farm-detail dialog, the backup's folder dialog, the
// conversions' source dialog, the wait notice and the about box.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <memory>
#include <string>

#include "controls/ui/edits_right.h"
#include "controls/ui/icons.h"
#include "maintenance/conversion.h"
#include "maintenance/farms.h"
#include "platform/ui/dialog.h"
#include "startup/ui/user_dialogs.h"

namespace zeva::maint_ui {

// The maintenance program's main icon, and the search picture of its matrix editor.
ZEVA_ICON_CLASS(QIV_MAIN, "QIV_Main")
ZEVA_ICON_CLASS(RSEARCHX, "RSearchx")

// The farm-open dialog: the logon dialog of both programs in its small look.
// Wrong passwords count over the whole run; a right one for the base farm
// makes its feed-code table when it is missing. The caller opens ISLNAME.
class OPOPENDLG : public ui::FarmLogonDialog {
  Q_OBJECT
public:
  explicit OPOPENDLG(QWidget* owner);
};

// The details of a new farm, or of the base farm (its code read-only).
// Result 1: the fields hold the texts without trailing blanks.
class ISLETME_DETAY_DLG : public ui::Dialog {
  Q_OBJECT
public:
  ISLETME_DETAY_DLG(QWidget* owner, bool base = false);

  // SLE_ISL_KODU, SLE_ADSOYAD, SLE_ADRES1..3, SLE_PKODU, SLE_TELEFON, SLE_FAX,
  // SLE_EMAIL: one edit per field of the farm table, in its order.
  std::array<QLineEdit*, 9> edits{};
  QLineEdit* SLE_ISL_KODU() const { return edits[0]; }
  QLineEdit* SLE_ADSOYAD() const { return edits[1]; }

  maint::FarmDetails FIELDS;  // the accepted texts; empty after Cancel

public slots:
  void PBTAMAM();
  void PBIPTAL();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool base_ = false;
};

// A dialog that asks for one folder or file path in a file-name edit with its
// browse button. OK with an empty edit keeps the dialog open.
class PathDialog : public ui::Dialog {
  Q_OBJECT
public:
  std::string SFFTXTVAL;  // the confirmed path; empty until OK

public slots:
  void PBTAMAM();
  void PBIPTAL();

protected:
  PathDialog(QWidget* owner, const QString& class_name, const char* edit_name, int width, int height, int edit_y);
  ui::PBFILESLE* path_edit_ = nullptr;
};

// The backup's folder: the farm's folder in the backup root is proposed.
class XQFOLDERDIALOGWINDOW : public PathDialog {
  Q_OBJECT
public:
  explicit XQFOLDERDIALOGWINDOW(QWidget* owner);
  ui::PBFILESLE* SLEYEDDIZ = nullptr;
};

// The source of a conversion: a folder of an older database and the file the
// command looks for in it.
class XQFDLGFORRMDONUS : public PathDialog {
  Q_OBJECT
public:
  XQFDLGFORRMDONUS(QWidget* owner, const maint::ConversionCommand& command);
  ui::PBFILESLE* SLE_ORMAT = nullptr;
};

// The wait notice of long table operations: one line, no buttons.
class ALERT : public ui::Dialog {
  Q_OBJECT
public:
  explicit ALERT(QWidget* owner);
  QLabel* FIXEDTEXT1 = nullptr;
  void AMESS(const QString& text);
  // The notice never runs a modal loop.
  void EXECMODAL() {}
  // Shows it centred over its owner and lets it paint.
  void show_centred();
};

// The about box.
class HELPABOUT : public ui::Dialog {
  Q_OBJECT
public:
  explicit HELPABOUT(QWidget* owner);
  QLabel* FIXEDTEXT1 = nullptr;

public slots:
  void PB_OK() { end_dialog(1); }
};

} // namespace zeva::maint_ui
