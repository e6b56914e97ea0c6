#pragma once
// Pictures of the start and user dialogs that no icon class carries: the open
// and closed padlock bitmaps and the start dialog's picture.
#include <QPixmap>

namespace zeva::ui {

QPixmap padlock_picture(bool open, int size = 28);
QPixmap start_picture(int width, int height);

} // namespace zeva::ui
