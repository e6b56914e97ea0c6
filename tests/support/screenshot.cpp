#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

namespace zeva::test {
std::string save_screenshot(QWidget* widget, const std::string& name) {
  const char* dir = std::getenv("ZEVA_SCREENSHOT_DIR");
  if (!dir || !*dir || !widget) return {};
  QDir().mkpath(QString::fromUtf8(dir));
  if (!widget->isVisible()) widget->show();
  QApplication::processEvents();
  QString file = QDir(QString::fromUtf8(dir)).filePath(QString::fromStdString(name) + ".png");
  if (!widget->grab().save(file, "PNG")) return {};
  return file.toStdString();
}
} // namespace zeva::test
