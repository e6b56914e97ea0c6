#pragma once
// Pictures of the start and user dialogs that no icon class carries: the open
// and closed padlock bitmaps and the start dialog's picture (also the splash
// screen's, with the maintenance program's title).
#include <QPixmap>
#include <QString>

namespace zeva::ui {

QPixmap padlock_picture(bool open, int size = 28);
QPixmap start_picture(int width, int height, const QString& title = QStringLiteral("ZEVA_Tuvo 1.2"),
                      const QString& subtitle = QStringLiteral("En Düşük Maliyetli Yem Formülü"));

} // namespace zeva::ui
