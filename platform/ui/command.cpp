#include "platform/ui/command.h"

#include <QEvent>
#include <QMetaMethod>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace zeva::ui {

namespace {
int method_index(const QObject* target, const QString& name) {
  if (!target || name.isEmpty()) return -1;
  const QByteArray sig = name.toUtf8() + "()";
  return target->metaObject()->indexOfMethod(sig.constData());
}
} // namespace

bool has_command(const QObject* target, const QString& name) {
  const int i = method_index(target, name);
  if (i < 0) return false;
  // Signals are not commands.
  return target->metaObject()->method(i).methodType() != QMetaMethod::Signal;
}

bool is_user_input(const QEvent& e) {
  switch (e.type()) {
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    case QEvent::Close:
      return e.spontaneous();  // the window's close button, not the program's own close
    default:
      return e.isInputEvent();  // mouse, keys (their shortcut check too), wheel, touch, tablet, context menu
  }
}

namespace {
// The event loop level at which the living command's allowance was made; -1: none.
thread_local int command_level = -1;
} // namespace

CommandWaits::CommandWaits() {
  const int level = QThread::currentThread()->loopLevel();
  if (command_level >= level) return;
  waits_.emplace(SaveWaits::Fresh{});
  outer_level_ = std::exchange(command_level, level);
}

CommandWaits::~CommandWaits() {
  if (waits_) command_level = outer_level_;
}

bool call_by_name(QObject* target, const QString& name) {
  if (!has_command(target, name)) return false;
  const int i = method_index(target, name);
  return target->metaObject()->method(i).invoke(target, Qt::DirectConnection);
}

WindowRegistry& WindowRegistry::instance() {
  static WindowRegistry registry;
  return registry;
}

void WindowRegistry::add(const QString& class_name, Factory factory) { factories_[class_name] = std::move(factory); }

void WindowRegistry::remove(const QString& class_name) { factories_.erase(class_name); }

bool WindowRegistry::contains(const QString& class_name) const { return factories_.count(class_name) != 0; }

QWidget* WindowRegistry::create(const QString& class_name, ShellWindow* shell) const {
  auto it = factories_.find(class_name);
  if (it == factories_.end()) return nullptr;
  return it->second(shell);
}

} // namespace zeva::ui
