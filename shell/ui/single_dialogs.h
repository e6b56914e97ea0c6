#pragma once
// The new single-mix data-file dialog "Yeni...": animal type, feed code, feed
// name and file name, with the code and file name tested against the farm's
// feed-code table when their fields lose the focus. It writes nothing.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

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
  int IHAYTURU = 0;

  // The field test of a field that lost the focus (also run by the focus filter).
  void field_left(QLineEdit* field);

public slots:
  void PBTAMAM();
  void PBIPTAL() { end_dialog(0); }
  void LISTBOXSELECT();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void POSTINIT();
};

} // namespace zeva::ui
