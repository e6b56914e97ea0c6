#pragma once
// The application object of both programs: the Qt application on the GUI
// thread, with the Qt message boxes installed and the message loop.
#include <QApplication>
#include <memory>

#include "platform/message_service.h"

namespace zeva::ui {

class Application {
public:
  // name: the program's name ("ZEVA_Tuvo12" or "ZEVA_Rod11").
  Application(int& argc, char** argv, const char* name);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  QApplication& qt() { return app_; }
  // Runs the message loop until the last window closes or quit() is called.
  int exec();

private:
  QApplication app_;
  std::shared_ptr<MessageService> previous_messages_;
};

} // namespace zeva::ui
