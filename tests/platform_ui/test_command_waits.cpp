// The allowance of a user's command for its waits for other programs: one for
// each user input the application delivers (a click, a key, a window's close
// button), shared by what the command runs, fresh for a command run from a
// window that an earlier command opened and waits on, and gone when the
// command ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/file_guard.h"
#include "platform/ui/command.h"
#include "support/window_keys.h"

using namespace zeva;

namespace {

// A wait begins only while the allowance lasts, and one that is never over
// spends all of it: the waits begun count the allowances.
class CommandWaitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    file_guard_testing::save_wait_ms = 100;
    set_save_wait_notice([this](bool waiting) { begun += waiting ? 1 : 0; });
  }
  void TearDown() override {
    set_save_wait_notice(nullptr);
    file_guard_testing::save_wait_ms = 5000;
  }

  // A wait for another program's save that never ends: whether it began.
  bool waited() {
    const int before = begun;
    EXPECT_FALSE(wait_for_other_saves([] { return false; }));
    return begun > before;
  }
  // Two such waits, as a command that opens two files another program holds.
  std::vector<bool> two_waits() { return {waited(), waited()}; }

  int begun = 0;
};

// A window whose close waits twice.
class WaitingWindow : public QWidget {
public:
  std::function<void()> on_close;

protected:
  void closeEvent(QCloseEvent* e) override {
    if (on_close) on_close();
    e->accept();
  }
};

} // namespace

TEST_F(CommandWaitsTest, OneAllowancePerCommandAndAFreshOneForACommandInAWindowItOpened) {
  {
    const ui::CommandWaits command;
    EXPECT_TRUE(waited());
    {
      const ui::CommandWaits nested;  // a command by name that the command runs
      EXPECT_FALSE(waited()) << "a command run by a command waits again";
    }
    // A window the command opened and waits on: a command chosen there has
    // an allowance of its own.
    bool in_window = false;
    QEventLoop window;
    QTimer::singleShot(0, &window, [&] {
      const ui::CommandWaits chosen_there;
      in_window = waited();
      window.quit();
    });
    window.exec();
    EXPECT_TRUE(in_window) << "a command in the window shares the spent allowance of the one that opened it";
    EXPECT_FALSE(waited()) << "the command that opened the window gets a fresh allowance back";
  }
  const ui::CommandWaits next;
  EXPECT_TRUE(waited()) << "the next command starts with what the last one left";
}

// A click, a key of a window's action, and the window's close button: each is
// a command with one allowance for all its waits, and the next one has its own.
TEST_F(CommandWaitsTest, EachUserInputTheApplicationDeliversIsACommandOfItsOwn) {
  std::vector<bool> seen;
  WaitingWindow w;
  w.on_close = [&] { seen = two_waits(); };
  auto* button = new QPushButton("Aç", &w);
  QObject::connect(button, &QPushButton::clicked, [&] { seen = two_waits(); });
  auto* action = new QAction(&w);
  action->setShortcut(QKeySequence(Qt::Key_F5));
  w.addAction(action);
  QObject::connect(action, &QAction::triggered, [&] { seen = two_waits(); });
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  const struct {
    const char* input;
    std::function<void()> give;
  } inputs[] = {
      {"a click", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
      {"a key", [&] { test::press_in_window(&w, Qt::Key_F5); }},
      {"the close button", [&] { test::close_by_title_bar(&w); }},
  };
  for (const auto& input : inputs)
    for (int round = 1; round <= 2; ++round) {
      seen.clear();
      input.give();
      EXPECT_EQ(seen, (std::vector<bool>{true, false})) << input.input << ", round " << round;
    }
}

// A button that opens a dialog and waits on it: a button of the dialog is a
// command with an allowance of its own, and the one that opened the dialog
// has its own back, spent as it was.
TEST_F(CommandWaitsTest, AButtonOfADialogAnEarlierCommandWaitsOnHasAnAllowanceOfItsOwn) {
  QWidget w;
  auto* open = new QPushButton("Aç", &w);
  std::vector<std::string> seen;
  const auto note = [&](const char* who, bool waited) { seen.push_back(std::string(who) + (waited ? " waited" : " did not")); };
  QObject::connect(open, &QPushButton::clicked, [&] {
    note("the command", waited());
    QDialog dialog(&w);
    auto* tamam = new QPushButton("Tamam", &dialog);
    QObject::connect(tamam, &QPushButton::clicked, [&] {
      note("the dialog's button", waited());
      dialog.accept();
    });
    QTimer::singleShot(0, tamam, [tamam] { QTest::mouseClick(tamam, Qt::LeftButton); });
    dialog.exec();
    note("the command", waited());
  });
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<std::string>{"the command waited", "the dialog's button waited", "the command did not"}));
}
