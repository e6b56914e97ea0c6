#include "startup/ui/splash_screen.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "startup/ui/pictures.h"

namespace zeva::ui {

SPLASHSCREEN::SPLASHSCREEN(QWidget* owner, const QString& text, QSize picture_du, int text_height_du)
    : Dialog(owner, "SPLASHSCREEN") {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QString());
  resize_du(picture_du.width(), picture_du.height() + text_height_du);
  SPLASH_BMP = new QLabel(this);
  SPLASH_BMP->setObjectName("SPLASH_BMP");
  place_du(SPLASH_BMP, 0, 0, picture_du.width(), picture_du.height());
  const int space = text.indexOf(" - ");
  SPLASH_BMP->setPixmap(start_picture(SPLASH_BMP->width(), SPLASH_BMP->height(), space > 0 ? text.left(space) : text,
                                      QStringLiteral("ZEVA Programları")));
  FIXEDTEXT = new QLabel(text, this);
  FIXEDTEXT->setObjectName("FIXEDTEXT");
  FIXEDTEXT->setAlignment(Qt::AlignCenter);
  FIXEDTEXT->setWordWrap(true);
  FIXEDTEXT->setFont(layout_font("Comic Sans MS", 14));
  FIXEDTEXT->setStyleSheet("background: rgb(0, 64, 128); color: rgb(255, 230, 120); padding: 2px;");
  place_du(FIXEDTEXT, 0, picture_du.height(), picture_du.width(), text_height_du);
}

void SPLASHSCREEN::SHOW(int ms) {
  show_modeless();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  raise();
  QTimer::singleShot(ms, this, &SPLASHSCREEN::TIMER);
  QApplication::processEvents();
  if (ms <= 0) return;
  QEventLoop wait;
  QTimer::singleShot(ms, &wait, &QEventLoop::quit);
  wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void SPLASHSCREEN::TIMER() { end_dialog(0); }

} // namespace zeva::ui

#include "moc_splash_screen.cpp"
