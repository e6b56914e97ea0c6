/*
 * Builds a dialog push button that shows an icon and a tooltip in place of a caption.
 */
#include "controls/ui/picture_button.h"

#include <algorithm>

namespace zeva::ui {

QPushButton* picture_button(Dialog* d, const QString& command, const Icon& icon, const QString& tip, int x, int y,
                            bool is_default, int w, int h) {
  QPushButton* b = d->add_button(command, QString(), x, y, w, h, is_default);
  b->setIcon(icon.icon());
  // The icon side is the smaller converted dimension minus 6, capped at 28; for example, 36 by 33
  // pixels gives 27.
  const int side = std::min(28, std::min(d->units().x(w), d->units().y(h)) - 6);
  b->setIconSize(QSize(side, side));
  b->setToolTip(tip);
  b->setAutoDefault(false);
  b->setDefault(is_default);
  return b;
}

} // namespace zeva::ui
