#pragma once
// What the two add dialogs share: a tick list with the buttons "Hep. Seç",
// "Hep. Kaldır", "Ekle" and "İptal", the selection-changed flag CHKDEG that the
// grid sets, and the closing check that offers to add ticked rows on cancel.
#include <QString>
#include <string>

#include "common/ui/grid.h"
#include "controls/ui/icon_push_button.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

class PickDialog : public Dialog {
  Q_OBJECT
  Q_PROPERTY(bool CHKDEG READ CHKDEG WRITE set_CHKDEG)
public:
  int NRESULT = 0;  // 1 after something was added (or codes stored)

  bool CHKDEG() const { return chkdeg_; }
  void set_CHKDEG(bool on) { chkdeg_ = on; }
  // True when a row is ticked.
  bool any_ticked();

  ICONPUSHBUTTON* PBHSEC_BUTTON = nullptr;
  ICONPUSHBUTTON* PBHKALDIR_BUTTON = nullptr;
  ICONPUSHBUTTON* PBEKLE_BUTTON = nullptr;
  ICONPUSHBUTTON* PBIPTAL_BUTTON = nullptr;

public slots:
  void PBHSEC();
  void PBHKALDIR();
  void PBEKLE();
  void PBIPTAL();

protected:
  // tick_field: the logical field of the list; question: what the closing check asks.
  PickDialog(QWidget* owner, const QString& class_name, const char* tick_field, std::string question);

  // The four buttons, one above the other at x (dialog units), each 60 wide.
  struct ButtonPlace {
    int y, h;
  };
  void place_buttons(int x, ButtonPlace all, ButtonPlace none, ButtonPlace add, ButtonPlace cancel,
                     const QString& add_tip);

  virtual Grid* list() const = 0;
  // Adds the ticked rows when CHKDEG is set; sets NRESULT.
  virtual void add_ticked() = 0;
  // Forgets the tables read at opening and closes the list.
  virtual void close_tables() = 0;

  // The closing check of cancel and the window's close.
  void SONKONT();

  const char* tick_field_;

private:
  std::string question_;
  bool chkdeg_ = false;
};

} // namespace zeva::ui
