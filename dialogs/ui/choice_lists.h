#pragma once
// The choice lists: a caller's texts, numbered, in a grid. The single-choice
// list BCHOICE lets the user tick one of them and answers its position in
// NSELECTED; the multiple-choice list BMARKTOPBOT lets the user tick any number
// and answers their positions in ANSELECTED. Both know nothing of what they
// list: the caller passes the caption and the texts and reads positions (1-based).
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "common/ui/editor_grids.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

class BCHOICE : public Dialog {
  Q_OBJECT
public:
  BCHOICE(QWidget* owner, const std::string& caption, const std::vector<std::string>& items);

  unsigned NSELECTED = 0;  // the ticked position, 0 when nothing was chosen

  CHOICE_BBROWSER* BROWSER = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QLabel* FT_ACIKLAMA = nullptr;

  // The ticked position; 0 after telling the user that nothing was chosen.
  unsigned GETSELECTED();

public slots:
  void PBTAMAM();
  void PBIPTAL();
  void CHKSELECT();

private:
  std::string caption_;
};

class BMARKTOPBOT : public Dialog {
  Q_OBJECT
public:
  BMARKTOPBOT(QWidget* owner, const std::string& caption, const std::vector<std::string>& items);

  std::vector<unsigned> ANSELECTED;  // ticked positions in list order; empty until OK

  MTBOT_BBROWSER* BROWSER = nullptr;
  QPushButton* PBHSEC_BUTTON = nullptr;
  QPushButton* PBHKALDIR_BUTTON = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QLabel* FT_ACIKLAMA = nullptr;

public slots:
  void PBHSEC();
  void PBHKALDIR();
  void PBTAMAM();
  void PBIPTAL();
  void CHKSELECT();
};

} // namespace zeva::ui
