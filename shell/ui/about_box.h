#pragma once
// The formulation program's about box, a window class the shell opens by name.
#include <QLabel>

#include "platform/ui/dialog.h"

namespace zeva::ui {

class QENHAKKINDA : public Dialog {
  Q_OBJECT
public:
  explicit QENHAKKINDA(QWidget* owner);
  QLabel* FIXEDTEXT8 = nullptr;

public slots:
  void PBTAMAM() { end_dialog(1); }
};

} // namespace zeva::ui
