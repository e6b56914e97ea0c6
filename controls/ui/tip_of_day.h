#pragma once
// WINTIPOFDAY: a modal dialog that shows one tip at a time (a heading and a
// text under a light bulb), steps to the previous and next tip, and asks
// whether tips are shown at start-up. The tips come from an array or from a
// table (an ARRAYSERVER with the fields HEADING, TIPTEXT and SHOWMORE); the
// dialog remembers the tip it showed last in LASTTIP. It reads and writes no
// file and no setting of its own.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <memory>
#include <variant>
#include <vector>

#include "common/array_server.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

struct Tip {
  QString heading;
  QString text;
  bool show_more = false;
};

// The light-bulb picture of the dialog (48 x 48), drawn in code.
QPixmap lightbulb_picture();

class WINTIPOFDAY : public Dialog {
  Q_OBJECT
public:
  using Source = std::variant<std::monostate, std::vector<Tip>, std::shared_ptr<ARRAYSERVER>>;
  static inline const QString kNoTips = QStringLiteral("Gösterilecek tüyo yok.");

  explicit WINTIPOFDAY(QWidget* owner);

  Source TIP;
  unsigned LASTTIP = 0;
  bool CLOSESERVER = true;

  QLabel* ODCBACKDROP;
  QPushButton* OCCPBPREVIOUS;
  QPushButton* OCCPBNEXT;
  QPushButton* OCCPBCLOSE;
  QPushButton* OCCPBMORE;
  QCheckBox* ODCSHOWONSTARTUP;
  QLabel* ODCTIPHEADING;
  QLabel* lightbulb;
  QTextEdit* ODCTIPTEXT;

  bool SHOWONSTARTUP() const { return ODCSHOWONSTARTUP->isChecked(); }
  bool set_SHOWONSTARTUP(bool on) {
    ODCSHOWONSTARTUP->setChecked(on);
    return on;
  }
  // The next tip, then the focus to the close button, then the modal run.
  int SHOW();
  // The number of tips of the source (0 for no source).
  unsigned tip_count() const;

public slots:
  void PBCLOSE();
  void NEXTTIP();
  void PREVIOUSTIP();
  void PBPREVIOUS() { PREVIOUSTIP(); }
  void PBNEXT() { NEXTTIP(); }
  void LOADTIP();
  void PBMORE() { MOREINFO(); }
  // A derived dialog supplies the more-information action.
  virtual void MOREINFO() {}

protected:
  void on_close() override;

private:
  void show_no_tips();
};

} // namespace zeva::ui
