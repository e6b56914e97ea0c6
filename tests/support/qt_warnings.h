#pragma once
// Qt's own warnings and critical messages, recorded while a QtWarnings lives;
// every message still reaches the handler that was there before (which is
// back afterwards).
// Recorders nest: the innermost one hears the messages, from any thread.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <mutex>

namespace zeva::test {

class QtWarnings {
public:
  // `heard` runs for each warning as it comes (the GUI tests' main fails the
  // running test on one of the item views' editor warnings there).
  explicit QtWarnings(std::function<void(const QString&)> heard = {}) : heard_(std::move(heard)) {
    outer_ = current();
    current() = this;
    const QtMessageHandler before = qInstallMessageHandler(&QtWarnings::handle);
    if (!outer_) original() = before;
  }
  ~QtWarnings() {
    current() = outer_;
    if (!outer_) qInstallMessageHandler(original());
  }
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;

  QStringList texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
  }

private:
  static QtWarnings*& current() {
    static QtWarnings* recorder = nullptr;
    return recorder;
  }
  // The handler before the outermost recorder.
  static QtMessageHandler& original() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtWarnings* r = current();
    if (r && (type == QtWarningMsg || type == QtCriticalMsg)) {
      {
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->texts_ << text;
      }
      if (r->heard_) r->heard_(text);
    }
    if (original()) original()(type, context, text);
  }

  std::function<void(const QString&)> heard_;
  QtWarnings* outer_ = nullptr;
  mutable std::mutex mutex_;
  QStringList texts_;
};

} // namespace zeva::test
