#include "platform/ui/application.h"

#include "platform/ui/qt_messages.h"

namespace zeva::ui {

Application::Application(int& argc, char** argv, const char* name) : app_(argc, argv) {
  QApplication::setApplicationName(QString::fromUtf8(name));
  QApplication::setOrganizationName("Korvane_Int");
  previous_messages_ = install_qt_message_service();
}

Application::~Application() { set_message_service(previous_messages_); }

int Application::exec() { return QApplication::exec(); }

} // namespace zeva::ui
