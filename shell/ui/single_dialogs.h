#pragma once
// The new single-mix data-file dialog "Yeni...": animal type, feed code, feed
// name and file name, with the code and file name tested against the farm's
// feed-code table when their fields lose the focus. It writes nothing; its
// animal type is handed back as the list showed it (number and name), to be
// looked up again where the file is made.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "mixes/single_mix.h"

#include "platform/ui/dialog.h"

namespace zeva::ui {

class YENIDOSYADLG : public Dialog {
  Q_OBJECT
public:
  explicit YENIDOSYADLG(QWidget* owner);

  QLabel* FT_DADI = nullptr;
  QLabel* FT_KYKODU = nullptr;
  QComboBox* CB_HTURU = nullptr;
  QLabel* FT_HTURU = nullptr;
  QLineEdit* SLE_KYKODU = nullptr;
  QLineEdit* SLE_DADI = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QLabel* FIXEDTEXT3 = nullptr;
  QLineEdit* SLE_ISLKODU = nullptr;
  QLabel* FT_KYADI = nullptr;
  QLineEdit* SLE_KYADI = nullptr;

  // Results, valid after OK.
  std::string CDOSYA, CFNAME, CFKOD;
  ShownAnimalType IHAYTURU;  // as the list showed it, number 0 for none

  // The field test of a field that lost the focus (also run by the focus filter).
  void field_left(QLineEdit* field);
  // The answers typed before, back in their fields: shown again after a
  // refusal, the type to be chosen anew from the list as it is now.
  void retype(const mixes::NewFileAnswers& answers);

public slots:
  void PBTAMAM();
  void PBIPTAL() { end_dialog(0); }
  void LISTBOXSELECT();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void POSTINIT();
  ShownAnimalType shown_type() const;
};

// "İşletme-Karma Yem Detayı": the open farm's record beside the feed-code
// records of the formula in the single-formula windows.
class ISLETME_KYEM_DETAY : public Dialog {
  Q_OBJECT
public:
  explicit ISLETME_KYEM_DETAY(QWidget* owner);
  QTreeWidget* LV_ISLRDETAY = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;

public slots:
  void PBTAMAM() { end_dialog(1); }
};

// "Kayıtsız Formüllere Kod/Ad Ekle": codes and names for the farm's data files
// that the feed-code table does not describe fully.
class KOD_GIR_WIN : public Dialog {
  Q_OBJECT
public:
  explicit KOD_GIR_WIN(QWidget* owner);

  QTableWidget* BROWSER = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  int RESULT = 0;
  bool changed() const { return changed_; }
  // False when the table could not be opened; the window then ends at once.
  bool usable() const { return usable_; }

  // A cell edit that ended (the grid's own signal calls it).
  void CELLEDIT(int row, int column);

public slots:
  void PBTAMAM();
  void PBIPTAL();

protected:
  bool QUERYCLOSE() override;

private:
  void SONKONT();
  std::vector<mixes::CodeRow> rows_;
  bool changed_ = false;
  bool usable_ = true;
  bool finishing_ = false;
};

// "Yeni Veri Dosyası Aç": code, name and data-file name of a new formula of the
// open farm; a code the farm's table (or, with a preset file name, this session)
// already holds is refused. Nothing in the programs opens it yet.
class DATAFILE_DETAY : public Dialog {
  Q_OBJECT
public:
  explicit DATAFILE_DETAY(QWidget* owner, const QString& caption = QString());

  std::string SRKODU, SRADI, SDATAFILE, SBATARIH, SBITARIH;

  QLineEdit* SLE_ISLKODU = nullptr;
  QLineEdit* SLE_RKODU = nullptr;
  QLineEdit* SLE_RADI = nullptr;
  QLineEdit* SLE_VDADI = nullptr;
  QComboBox* CB_HTURU = nullptr;

  // Presets the three fields from the result fields; the file name becomes read-only.
  void SETDFILE();
  bool ISKODEXIST(const std::string& code) const;
  // The code check when the code field gains the focus.
  void code_focused();

public slots:
  void PBTAMAM();
  void PBIPTAL() { end_dialog(0); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};


} // namespace zeva::ui
