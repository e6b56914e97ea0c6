#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

#include "platform/ui/command.h"
#include "platform/ui/qt_messages.h"
#include "platform/ui/save_wait_screen.h"

namespace zeva::ui {

bool load_qt_translations(std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto* app = QCoreApplication::instance();
  if (!app) return fail("no Qt application");
  // Only the default for Qt's widgets: the programs' own numbers and dates are
  // formatted by their own functions, never through QLocale.
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  if (app->property("zeva_qt_tr").toBool()) return true;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(app);
  if (!translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"),
                        folder)) {
    delete translator;
    return fail("qtbase_tr.qm could not be loaded from " + folder.toStdString() +
                " (package qt6-translations-l10n)");
  }
  QCoreApplication::installTranslator(translator);
  app->setProperty("zeva_qt_tr", true);
  return true;
}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
  if (!is_user_input(*event)) return QApplication::notify(receiver, event);
  const CommandWaits command;
  return QApplication::notify(receiver, event);
}

Application::Application(int& argc, char** argv, const char* name) : app_(argc, argv) {
  QApplication::setApplicationName(QString::fromUtf8(name));
  QApplication::setOrganizationName("Korvane_Int");
  std::string error;
  if (!load_qt_translations(&error)) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
  previous_messages_ = install_qt_message_service();
  install_questions();
  install_save_wait_cursor();
}

void install_questions() {
  questions().retry = [](const Notice& n) {
    return message_box(nullptr, n.title, n.text, n.icon, MsgButtons::RetryCancel) == MsgAnswer::Retry;
  };
}

Application::~Application() { set_message_service(previous_messages_); }

int Application::exec() { return QApplication::exec(); }

} // namespace zeva::ui
