#include "shell/ui/dialog_parts.h"

#include <QKeyEvent>
#include <QToolTip>

#include "shell/ui/pictures.h"

namespace zeva::ui::parts {

QLabel* padlock(Dialog* d, bool open, const char* name, int x, int y) {
  auto* l = new QLabel(d);
  l->setObjectName(name);
  l->setPixmap(padlock_picture(open));
  l->setAlignment(Qt::AlignCenter);
  d->place_du(l, x, y, 20, 19);
  return l;
}

QLabel* label(Dialog* d, const QString& text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, d);
  d->place_du(l, x, y, w, h);
  return l;
}

QLineEdit* edit(Dialog* d, const char* name, int x, int y, int w, int h, bool masked) {
  auto* e = new QLineEdit(d);
  e->setObjectName(name);
  if (masked) e->setEchoMode(QLineEdit::Password);
  d->place_du(e, x, y, w, h);
  return e;
}

void balloon(QWidget* w, const QString& text) {
  QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), text, w);
}

// Enter moves to the next control, as the dialogs' keyboard mode does.
bool enter_moves_on(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !qobject_cast<QLineEdit*>(w)) return false;
  if (QWidget* next = w->nextInFocusChain()) next->setFocus(Qt::TabFocusReason);
  return true;
}


void fill_user_list(QComboBox* users, shell::StartLogon& logon) {
  {
    const QSignalBlocker block(users);
    for (const std::string& n : logon.user_names()) users->addItem(QString::fromStdString(n));
  }
  if (users->count() > 0) logon.select_user(users->currentText().toStdString());
}

void follow_password(shell::StartLogon* logon, QLineEdit* password, QLabel* locked, QLabel* unlocked) {
  if (!logon || password->text().trimmed().isEmpty()) return;
  const bool open = logon->password_matches(password->text().toStdString());
  unlocked->setVisible(open);
  locked->setVisible(!open);
}

void blank_password(QLineEdit* password) {
  password->setText(QString(15, ' '));
  password->selectAll();
  password->setFocus();
}

} // namespace zeva::ui::parts
