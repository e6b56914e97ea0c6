#pragma once
// One object of a kind for the application, made on first use as its child.

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace zeva::ui {

// The application's one T, on the application's thread; null on any other
// thread and before the application exists.
template <class T>
T* app_object() {
  static QPointer<T> one;
  if (!qApp || QThread::currentThread() != qApp->thread()) return nullptr;
  if (!one) one = new T(qApp);
  return one;
}

} // namespace zeva::ui
