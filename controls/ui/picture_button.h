#pragma once
// A dialog's push button that shows a picture instead of a caption (the OK,
// cancel and skip pictures of the dialogs), with a tooltip. A click calls the
// dialog's method named `command`.
#include <QPushButton>
#include <QString>

#include "controls/ui/icon.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

// Placed at (x, y), w x h dialog units. Only a default button answers Enter.
QPushButton* picture_button(Dialog* d, const QString& command, const Icon& icon, const QString& tip, int x, int y,
                            bool is_default = false, int w = 24, int h = 22);

} // namespace zeva::ui
