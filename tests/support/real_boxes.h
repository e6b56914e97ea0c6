#pragma once
// The real message boxes for the length of a scope, each answered as a user
// does: `act` gets the box once it is up (a key, a click, closing it).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QWindow>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_service.h"
#include "platform/ui/qt_messages.h"
#include "platform/ui/shell_window.h"

namespace zeva::test {

class RealBoxes {
public:
  explicit RealBoxes(std::function<void(QMessageBox*)> act)
      : act_(std::move(act)), old_(ui::install_qt_message_service()) {
    poll();
  }
  ~RealBoxes() {
    *stop_ = true;
    set_message_service(old_);
  }
  RealBoxes(const RealBoxes&) = delete;
  RealBoxes& operator=(const RealBoxes&) = delete;

  std::vector<QStringList> buttons;  // the captions of each box, in order
  std::vector<QString> defaults;     // its default button's caption
  std::vector<QString> texts;        // its text

private:
  void poll() {
    QTimer::singleShot(20, [this, stop = stop_] {
      if (*stop) return;
      if (auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); mb && mb->isVisible()) {
        QStringList captions;
        for (QAbstractButton* b : mb->buttons()) captions << b->text();
        captions.sort();
        buttons.push_back(captions);
        defaults.push_back(mb->defaultButton() ? mb->defaultButton()->text() : QString());
        texts.push_back(mb->text());
        act_(mb);
      }
      poll();
    });
  }
  std::function<void(QMessageBox*)> act_;
  std::shared_ptr<MessageService> old_;
  std::shared_ptr<bool> stop_ = std::make_shared<bool>(false);
};

inline std::string rect_text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
         std::to_string(r.y());
}

// A box as the user must be able to answer it: wholly within its screen's
// free area, every button of it shown there.
inline void expect_on_its_screen(QMessageBox* mb) {
  const QRect area = mb->screen()->availableGeometry(), frame = mb->frameGeometry();
  EXPECT_LE(frame.height(), area.height()) << rect_text(frame) << " on " << rect_text(area);
  EXPECT_TRUE(area.contains(frame)) << rect_text(frame) << " on " << rect_text(area);
  for (QAbstractButton* b : mb->buttons()) {
    const std::string name = b->text().toStdString();
    EXPECT_TRUE(b->isVisible()) << name;
    const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_TRUE(area.contains(at)) << name << " " << rect_text(at) << " on " << rect_text(area);
    EXPECT_TRUE(mb->rect().contains(QRect(b->mapTo(mb, QPoint(0, 0)), b->size()))) << name;
  }
}

// Qt's own captions in Turkish ("Ayrıntıları Göster...") for the length of a
// scope, as the programs load them.
class ScopedQtTurkish {
public:
  ScopedQtTurkish()
      : loaded_(turkish_.load(QLocale(QLocale::Turkish, QLocale::Turkey), "qtbase", "_",
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    if (loaded_) QCoreApplication::installTranslator(&turkish_);
  }
  ~ScopedQtTurkish() {
    if (loaded_) QCoreApplication::removeTranslator(&turkish_);
  }
  ScopedQtTurkish(const ScopedQtTurkish&) = delete;
  ScopedQtTurkish& operator=(const ScopedQtTurkish&) = delete;
  bool loaded() const { return loaded_; }

private:
  QTranslator turkish_;
  bool loaded_;
};

// The three ways a user turns down a question without answering it.
struct Dismissal {
  const char* how;
  std::function<void(QMessageBox*)> act;
};
inline const std::vector<Dismissal>& dismissals() {
  static const std::vector<Dismissal> ways{
      {"İptal",
       [](QMessageBox* mb) {
         QAbstractButton* cancel = mb->button(QMessageBox::Cancel);
         if (!cancel) {
           ADD_FAILURE() << "the box has no İptal: " << mb->text().toStdString();
           mb->close();
           return;
         }
         QTest::mouseClick(cancel, Qt::LeftButton);
       }},
      {"Escape", [](QMessageBox* mb) { QTest::keyClick(mb, Qt::Key_Escape); }},
      {"the box's close button", [](QMessageBox* mb) { mb->close(); }},
  };
  return ways;
}

// A way out of a window, as a user takes it.
struct WayOut {
  const char* how;
  std::function<void()> take;
};
// The ways out of a program that do not go through its menus: the window's
// close button, Alt+F4 (the close the window manager sends the window) and
// the desktop session ending. Each expects the program to stay.
inline std::vector<WayOut> ways_out_of(ui::ShellWindow& shell) {
  return {
      {"the window's close button", [&shell] { EXPECT_FALSE(shell.close()); }},
      {"Alt+F4, the close the window manager sends",
       [&shell] {
         QCloseEvent e;
         QApplication::sendEvent(shell.windowHandle(), &e);
         EXPECT_FALSE(e.isAccepted());
       }},
      {"the desktop session ending", [&shell] { EXPECT_FALSE(shell.session_may_end(true)); }},
  };
}

} // namespace zeva::test
