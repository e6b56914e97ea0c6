#include "startup/ui/shell_base.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/settings.h"
#include "startup/startup.h"

namespace zeva::ui {

void save_shell_rectangle(QWidget* shell) {
  const QRect r = shell->frameGeometry();
  shell::save_setting_reported("QENScrPos", shell::format_screen_rect({r.x(), r.y(), r.width(), r.height()}));
}

void restore_shell_rectangle(QWidget* w) {
  shell::ScreenRect r;
  if (!shell::parse_screen_rect(read_setting("QENScrPos"), &r)) return;
  const QRect want(r.x, r.y, r.width, r.height);
  // A rectangle on no screen (a monitor since removed) is ignored.
  bool visible = false;
  for (QScreen* s : QGuiApplication::screens()) visible = visible || s->geometry().intersects(want);
  if (!visible) return;
  w->move(want.topLeft());
  w->resize(want.size() - (w->frameGeometry().size() - w->geometry().size()));
  w->raise();
}

} // namespace zeva::ui
