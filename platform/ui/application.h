#pragma once
// The application object of both programs: the Qt application on the GUI
// thread, with Qt's Turkish texts and the Qt message boxes installed, and the
// message loop.
#include <QApplication>
#include <memory>
#include <string>

#include "platform/message_service.h"

namespace zeva::ui {

// Makes Turkish the locale of Qt's own dialogs (dates, month names, file types
// in the file dialog) and loads Qt's own Turkish texts (qtbase_tr of the
// qt6-translations-l10n package), so that the standard file, print and colour
// dialogs and the standard buttons speak Turkish. Needs the Qt application;
// loading twice changes nothing. False with the reason when the texts cannot be
// loaded (the dialogs then keep Turkish dates but English words).
bool load_qt_translations(std::string* error = nullptr);

// Answers the libraries' questions (questions()) with boxes: a failing step
// asks Retry/Cancel under the notice's title and text.
void install_questions();

// The Qt application of both programs and of the window tests. Every user's
// command begins with user input (is_user_input, platform/ui/command.h: a
// click, a key, a window's close button), so the delivery of each is where a
// command's one allowance of waits for other programs is made (CommandWaits).
class QtApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

class Application {
public:
  // name: the program's name ("ZEVA_Tuvo12" or "ZEVA_Rod11").
  Application(int& argc, char** argv, const char* name);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  QtApplication& qt() { return app_; }
  // Runs the message loop until the last window closes or quit() is called.
  int exec();

private:
  QtApplication app_;
  std::shared_ptr<MessageService> previous_messages_;
};

} // namespace zeva::ui
