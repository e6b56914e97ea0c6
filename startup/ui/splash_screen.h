#pragma once
// The splash screen of the programs' start-up: a borderless window centred on
// the screen with a picture above a centred text, which closes itself. The
// formulation program has none; the maintenance program shows one with its
// own text and sizes.
#include <QLabel>

#include "platform/ui/dialog.h"

namespace zeva::ui {

class SPLASHSCREEN : public Dialog {
  Q_OBJECT
public:
  // Sizes in dialog units: the picture's, and the height of the text beneath it.
  SPLASHSCREEN(QWidget* owner, const QString& text, QSize picture_du = QSize(236, 159), int text_height_du = 37);

  QLabel* SPLASH_BMP = nullptr;
  QLabel* FIXEDTEXT = nullptr;

  // Shows the splash on top of every window, lets it paint and waits `ms`
  // milliseconds (input to the program's windows waits too); the splash then
  // closes itself at the next turn of the message loop.
  void SHOW(int ms = 3000);

public slots:
  // Ends the splash (the one-time timer of SHOW calls it).
  void TIMER();
};

} // namespace zeva::ui
