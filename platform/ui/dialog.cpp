#include "platform/ui/dialog.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/ui/command.h"

namespace zeva::ui {

DialogUnits DialogUnits::for_font(const QFont& font) {
  QFontMetricsF fm(font);
  DialogUnits u;
  const double avg = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  u.base_x = std::round(avg);
  u.base_y = std::round(fm.height());
  if (u.base_x < 1) u.base_x = 6;
  if (u.base_y < 1) u.base_y = 13;
  return u;
}

int DialogUnits::x(int du) const { return int(std::lround(du * base_x / 4.0)); }
int DialogUnits::y(int du) const { return int(std::lround(du * base_y / 8.0)); }
QRect DialogUnits::rect(int x0, int y0, int w, int h) const { return QRect(x(x0), y(y0), x(w), y(h)); }

int top_from_bottom(int owner_height, int bottom_y, int height) { return owner_height - bottom_y - height; }

QPoint top_left_from_bottom_left(int owner_height, QPoint bottom_left, int height) {
  return QPoint(bottom_left.x(), top_from_bottom(owner_height, bottom_left.y(), height));
}

QPoint bottom_left_from_top_left(int owner_height, QPoint top_left, int height) {
  // The same reflection both ways.
  return QPoint(top_left.x(), owner_height - top_left.y() - height);
}

Dialog::Dialog(QWidget* owner, const QString& class_name)
    : QDialog(owner), class_name_(class_name), units_(DialogUnits::for_font(font())) {
  setObjectName(class_name);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

Dialog::~Dialog() = default;

void Dialog::resize_du(int w, int h) { resize(units_.x(w), units_.y(h)); }

void Dialog::place_du(QWidget* control, int x, int y, int w, int h) {
  if (control) control->setGeometry(units_.rect(x, y, w, h));
}

QPushButton* Dialog::add_button(const QString& command, const QString& caption, int x, int y, int w, int h,
                                bool is_default) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(command);
  place_du(b, x, y, w, h);
  b->setDefault(is_default);
  b->setAutoDefault(is_default);
  connect_command(b, command);
  return b;
}

void Dialog::connect_command(QAbstractButton* button, const QString& command) {
  if (!button) return;
  QPointer<Dialog> self(this);
  connect(button, &QAbstractButton::clicked, this, [self, command] {
    if (self && !self->ended_) self->send(command);
  });
}

bool Dialog::send(const QString& command) { return call_by_name(this, command); }

void Dialog::center_on_owner() {
  QRect area;
  if (QWidget* p = parentWidget())
    area = QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

int Dialog::show_modal() {
  if (ended_) return result_;
  modeless_ = false;
  center_on_owner();
  QPointer<Dialog> self(this);
  const int r = exec();
  if (!self) return r;
  return ended_ ? result_ : r;
}

void Dialog::show_modeless() {
  modeless_ = true;
  setModal(false);
  show();
}

void Dialog::end_dialog(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  on_close();
  QDialog::done(result);  // hides; ends exec() when running modally
  if (modeless_) deleteLater();
}

void Dialog::done(int r) { end_dialog(r); }

void Dialog::reject() {
  if (ended_) return;
  if (!QUERYCLOSE()) return;
  cancel();
}

void Dialog::cancel() {
  if (!send("PBIPTAL")) end_dialog(0);
  // A cancel handler that did not end the dialog leaves it open.
}

} // namespace zeva::ui
