#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

#include "support/test_env.h"

namespace zeva::test {
namespace {
QString written(QWidget* widget, const QString& folder, const std::string& name, const QRect& part) {
  QDir().mkpath(folder);
  if (!widget->isVisible()) widget->show();
  QApplication::processEvents();
  const QString file = QDir(folder).filePath(QString::fromStdString(name) + ".png");
  const QPixmap picture = part.isEmpty() ? widget->grab() : widget->grab(part);
  return picture.save(file, "PNG") ? file : QString();
}
} // namespace

std::string save_screenshot(QWidget* widget, const std::string& name) {
  const char* dir = std::getenv("ZEVA_SCREENSHOT_DIR");
  if (!dir || !*dir || !widget) return {};
  return written(widget, QString::fromUtf8(dir), name, {}).toStdString();
}

std::string save_screen_picture(QWidget* window, const std::string& name) {
  const char* dir = std::getenv("ZEVA_SCREENSHOT_DIR");
  if (!dir || !*dir || !window || !window->screen()) return {};
  QDir().mkpath(QString::fromUtf8(dir));
  QScreen* screen = window->screen();
  const QRect at = window->geometry().translated(-screen->geometry().topLeft());
  const QString file = QDir(QString::fromUtf8(dir)).filePath(QString::fromStdString(name) + ".png");
  const QPixmap picture = screen->grabWindow(0, at.x(), at.y(), at.width(), at.height());
  return picture.save(file, "PNG") ? file.toStdString() : std::string();
}

std::string save_guide_picture(QWidget* widget, const std::string& name, const QRect& part) {
  save_screenshot(widget, "guide_" + name);
  const char* on = std::getenv("ZEVA_GUIDE_PICTURES");
  if (!on || !*on || !widget) return {};
  const QString folder = QString::fromStdString((source_dir() / "data" / "help" / "yardim").string());
  return written(widget, folder, name, part).toStdString();
}

std::string save_guide_picture(QWidget* widget, const std::string& name) { return save_guide_picture(widget, name, {}); }

std::string guide_text(const std::string& file) {
  QString html = QString::fromStdString(read_file(source_dir() / "data" / "help" / file));
  html.remove(QRegularExpression("<[^>]*>"));
  html.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
  return html.simplified().toStdString();
}
} // namespace zeva::test
