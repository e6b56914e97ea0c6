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
#include "startup/startup.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/ui/main_shell.h"
#include "maintenance/ui/nutrient_dialog.h"
#include "maintenance/ui/program.h"
#include "platform/ui/file_dialogs.h"
#include "support/screenshot.h"
#include "platform/ui/message_box.h"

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
    EXPECT_TRUE(maint::STATUSLAST(nullptr));
    maint::INITIALIZE(notices_in(nullptr));
    auto shell = std::make_unique<maint_ui::SSHELLWINDOW>();
    shell->show();
    log_on();
    EXPECT_TRUE(shell->ISLETMEAC());
    script->clear();
    return shell;
  }

  // The shown window of class W among the shell's children.
  template <class W>
  static W* window(maint_ui::SSHELLWINDOW& shell) {
    for (W* w : shell.findChildren<W*>())
      if (!w->isHidden()) return w;
    return nullptr;
  }

  // The nutrient definition dialog answered: each field typed afresh (only where enabled).
  static void define(const QString& name, const QString& abbreviation, const QString& unit, const QString& decimals,
                     const char* screenshot = nullptr) {
    on_modal<maint_ui::BM_EKLE_DLG>([=](maint_ui::BM_EKLE_DLG* d) {
      d->activateWindow();  // so that leaving a field is a focus change
      QApplication::processEvents();
      auto retype = [](QLineEdit* e, const QString& text) {
        if (text.isNull() || !e->isEnabled()) return;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        type(e, text);
      };
      retype(d->SLE_BMADI, name);
      QTest::keyClick(d->SLE_BMADI, Qt::Key_Return);  // Enter moves on, as Tab does
      retype(d->SLE_KISALTMA, abbreviation);
      QTest::keyClick(d->SLE_KISALTMA, Qt::Key_Tab);
      if (!abbreviation.isNull()) {
        EXPECT_EQ(d->SLE_KISALTMA->text(), abbreviation.trimmed().toUpper());
      }
      retype(d->SLE_BRIM, unit);
      retype(d->SLE_DESIM, decimals);
      QTest::keyClick(d->SLE_DESIM, Qt::Key_Tab);
      if (screenshot) zeva::test::save_screenshot(d, screenshot);
      QTest::mouseClick(d->PB_OK_BUTTON, Qt::LeftButton);
      if (!d->is_ended()) {
        ADD_FAILURE() << "the definition dialog stayed open";
        d->PB_IPTAL();
      }
    });
  }

  ui::ScopedScriptedFileDialogs files;
};

} // namespace zeva::maint_ui_test
