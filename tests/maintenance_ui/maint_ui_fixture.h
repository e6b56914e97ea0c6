#pragma once
// The maintenance program's windows in a fresh home (see MaintTest), with
// scripted file dialogs, typing, and a helper that acts on the next modal
// dialog as a user would.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "maintenance/maint_fixture.h"
#include "shell/startup.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/ui/main_shell.h"
#include "maintenance/ui/program.h"
#include "platform/ui/file_dialogs.h"
#include "support/screenshot.h"

namespace zeva::maint_ui_test {

// Types the text into the widget key by key; Qt Test's own keyClicks knows
// only ASCII characters, so the Turkish letters go as key events with text.
inline void type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) QTest::keyClick(w, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

class MaintUiTest : public maint_test::MaintTest {
protected:
  void TearDown() override { QApplication::processEvents(); }

  // Runs `act` on the modal dialog of class D once its loop has started
  // (events processed before that, e.g. by a splash screen, wait for it).
  template <class D>
  static void on_modal(std::function<void(D*)> act, int tries = 200) {
    QTimer::singleShot(tries == 200 ? 0 : 10, [act, tries] {
      auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
      if (d) {
        act(d);
        return;
      }
      if (tries > 0 && !QApplication::activeModalWidget()) {
        on_modal<D>(act, tries - 1);
        return;
      }
      ADD_FAILURE() << "no modal " << D::staticMetaObject.className();
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
    });
  }

  // The farm-open dialog answered with the default user's password.
  static void log_on(const QString& farm = {}, const QString& password = "MV57") {
    on_modal<maint_ui::OPOPENDLG>([farm, password](maint_ui::OPOPENDLG* d) {
      if (!farm.isEmpty()) d->CB_ISLSEC->setCurrentText(farm);
      type(d->SLE_PWORD, password);
      QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
    });
  }

  // The installed program's shell with the base farm opened. (The whole
  // start-up takes the program's single-instance name, which a process holds
  // only once: one test runs it.)
  std::unique_ptr<maint_ui::SSHELLWINDOW> start_with_base_farm() {
    install();
    EXPECT_TRUE(maint::STATUSLAST());
    maint::INITIALIZE();
    auto shell = std::make_unique<maint_ui::SSHELLWINDOW>();
    shell->show();
    log_on();
    EXPECT_TRUE(shell->ISLETMEAC());
    script->clear();
    return shell;
  }

  ui::ScopedScriptedFileDialogs files;
};

} // namespace zeva::maint_ui_test
