#pragma once
// The fixtures of the tests of what the windows show and take while a command
// driven through the shell waits for another program's save: on the offscreen
// platform (shell_ui) and on an X server with a window manager (x_screen).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "formula/text_util.h"
#include "mixes/multi_fixture.h"
#include "platform/file_guard.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "startup/startup.h"
#include "support/io_fault.h"
#include "support/other_program.h"
#include "support/allowance.h"
#include "support/real_boxes.h"
#include "support/screenshot.h"
#include "support/test_env.h"

namespace zeva::shell_test {

namespace fs = std::filesystem;


inline constexpr int kWait = 500;  // the save wait, shortened

class SaveWaitCursor : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    ui::install_program_windows();  // as the program does before its shell opens
    file_guard_testing::save_wait_ms = kWait;
    // What the cursor is once the program has been told that a wait begins,
    // and once it has been told that it ends.
    set_save_wait_notice([this, shown = save_wait_notice()](bool waiting) {
      if (shown) shown(waiting);
      const QCursor* c = QApplication::overrideCursor();
      if (waiting) {
        ++waits;
        if (!c || c->shape() != Qt::WaitCursor) ++waits_without_wait_cursor;
      } else if (c) {
        ++cursors_left_after_a_wait;
      }
    });
  }
  void TearDown() override {
    set_save_wait_notice(nullptr);
    file_guard_testing::save_wait_ms = 5000;
    MultiMixTest::TearDown();
  }

  // Triggers the menu item `id` of the shell.
  static void trigger(ui::SSHELLWINDOW& shell, int id) { EXPECT_TRUE(shell.menu()->trigger(id)); }

  // The program waited, with the wait cursor from the start of each wait to
  // its end, and it is off now.
  void expect_waited_with_the_wait_cursor() {
    EXPECT_GT(waits, 0) << "no wait";
    EXPECT_EQ(waits_without_wait_cursor, 0) << "of " << waits << " waits";
    EXPECT_EQ(cursors_left_after_a_wait, 0) << "the wait cursor stays after a wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stays after the wait";
  }

  int waits = 0, waits_without_wait_cursor = 0, cursors_left_after_a_wait = 0;
};



// The set BESLI of five formulas, saved in the data folder, with its save
// killed after its commit point or left half-done by this program.
class SettlingWaitCursor : public SaveWaitCursor {
protected:
  // The wait of these tests: longer, so that the work before the first wait
  // stays well within it.
  static constexpr int kSettlingWait = 1000;

  void SetUp() override {
    SaveWaitCursor::SetUp();
    file_guard_testing::save_wait_ms = kSettlingWait;
    const std::vector<mixes::AmountRow> rows = five_formulas();
    script_prompts();
    set_file = saved_set("BESLI", {1, 2, 3, 4, 5}, rows);
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"}) formulas.push_back(data_folder() / f);
  }

  // The open set's amounts and corn's price in every formula changed.
  void change(const std::string& tons, const std::string& price) {
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", tons}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}}, &why))
        << why;
    int corn = 0;
    for (const formula::SetWideRow& r : formula::mbset().set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(formula::mbset(), corn, price), 5u);
  }
  // Corn's price in each formula file.
  std::set<std::string> corn_prices_on_disk() const {
    std::set<std::string> prices;
    for (const fs::path& f : formulas) {
      DbfTable t;
      EXPECT_TRUE(t.open(f, OpenOptions{true, true})) << f;
      formula::ReadResult r;
      EXPECT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r)) << f;
      for (const formula::FormulaIngredient& g : r.formula.ingredients)
        if (g.name == "Mısır") prices.insert(formula::trim(g.cells[formula::YMPRICE]));
    }
    return prices;
  }
  void reset_waits() { waits = waits_without_wait_cursor = cursors_left_after_a_wait = 0; }
  // The other program that lets go of the five formulas one after another,
  // each a little before a wait of its own would end.
  test::OtherProgram holding_the_formulas() const {
    return test::OtherProgram(formulas, FileGuard::Use::Shared, true);
  }
  // The waits' time while it lives: the other program lets go of the formulas
  // one after another, each a little before a wait of its own would end, as
  // the waits count time (test::WaitTime).
  static test::WaitTime letting_go_one_by_one(test::OtherProgram& other) {
    return test::WaitTime(test::every(std::chrono::milliseconds(kSettlingWait * 8 / 10),
                                      [&other] { EXPECT_TRUE(other.let_go_of_next()); }));
  }
  // `text` is `head` and then the refusal of a formula another program still
  // saved: with the advice to try again later, unless (`retried`) the box
  // says that the program tries again itself.
  void says_a_formula_was_still_saved(const std::string& text, const std::string& head, bool retried = false) const {
    const std::string tail = retried ? " dosyasını başka bir program kaydediyor."
                                     : " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
    ASSERT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    const std::string name = text.substr(head.size(), text.size() - head.size() - tail.size());
    EXPECT_TRUE(std::any_of(formulas.begin() + 1, formulas.end(), [&](const fs::path& f) { return f.filename() == name; }))
        << text;
  }

  fs::path set_file;
  std::vector<fs::path> formulas;
};



// The clicks and key presses that reach a window (the boxes and dialogs a user
// answers aside), while `on`.
class InputReached : public QObject {
public:
  InputReached() { qApp->installEventFilter(this); }
  ~InputReached() override { qApp->removeEventFilter(this); }
  InputReached(const InputReached&) = delete;
  InputReached& operator=(const InputReached&) = delete;

  bool on = false;
  std::vector<std::string> where;  // the receiver's class and the event

protected:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
        break;
      default:
        return false;
    }
    if (!on) return false;
    QWidget* window = receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (receiver->isWindowType() && w->windowHandle() == receiver) window = w;
    if (qobject_cast<QDialog*>(window)) return false;
    where.push_back(receiver->metaObject()->className() + std::string(" (event ") + std::to_string(int(e->type())) +
                    ")");
    return false;
  }
};

// Paint events of a widget while `on`; read from another thread.
class PaintsOf : public QObject {
public:
  explicit PaintsOf(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  ~PaintsOf() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  PaintsOf(const PaintsOf&) = delete;
  PaintsOf& operator=(const PaintsOf&) = delete;

  std::atomic<bool> on = false;
  std::atomic<int> count = 0;

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (on && e->type() == QEvent::Paint) ++count;
    return false;
  }

private:
  QPointer<QWidget> widget_;
};

// The file dialog answered as a user does, for the length of a scope: the
// name typed over the one it proposes, then Enter.
class TypedFileName {
public:
  // `before_enter` runs as the name has been typed.
  explicit TypedFileName(QString name, std::function<void()> before_enter = {})
      : name_(std::move(name)), before_enter_(std::move(before_enter)) {
    poll();
  }
  ~TypedFileName() { *stop_ = true; }
  TypedFileName(const TypedFileName&) = delete;
  TypedFileName& operator=(const TypedFileName&) = delete;
  bool typed() const { return typed_; }
  QRect where() const { return where_; }  // the dialog's frame on the screen, once typed

private:
  void poll() {
    QTimer::singleShot(20, [this, stop = stop_] {
      if (*stop) return;
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (!edit || !edit->isVisible()) return poll();
      typed_ = true;
      where_ = dialog->frameGeometry();
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, name_);
      if (before_enter_) before_enter_();
      QTest::keyClick(edit, Qt::Key_Return);
    });
  }
  QString name_;
  std::function<void()> before_enter_;
  bool typed_ = false;
  QRect where_;
  std::shared_ptr<bool> stop_ = std::make_shared<bool>(false);
};

// What the user sees and can do while a command driven through the shell's
// menu, as a user drives it, waits for another program's save: the box or file
// dialog just answered is gone, the shell is painted, a click on its menu bar
// and a key press (Alt+D, the Dosya menu) during the wait reach no window, then
// or once the wait is over, and the wait cursor is on meanwhile. The other
// program lets go once the shell has been painted during the wait, so that the
// command goes on.
class ScreenDuringAWait : public SettlingWaitCursor {
protected:
  // The allowance, ample for a loaded machine: the other program ends the wait.
  static constexpr int kAmpleWait = 20000;

  void SetUp() override {
    SettlingWaitCursor::SetUp();
    file_guard_testing::save_wait_ms = kAmpleWait;
    set_save_wait_notice([this, shown = save_wait_notice()](bool waiting) {
      if (waiting) {
        shown(true);
        wait_begins();
      } else {
        wait_ends();
        shown(false);
      }
    });
    shell = std::make_unique<ui::SSHELLWINDOW>();
  }
  void TearDown() override {
    shell_paints.reset();
    mdi_paints.reset();
    shell.reset();
    SettlingWaitCursor::TearDown();
  }

  // The item `item` of the shell's menu `title` chosen with the mouse while
  // another program holds `held` as in a save, for `at_least` after the shell
  // has been painted during the wait; what the windows showed during the wait
  // saved as the picture `picture`.
  void choose_while_held(const QString& title, const QString& item, const std::vector<fs::path>& held,
                         const std::string& picture, std::chrono::milliseconds at_least = {}) {
    test::OtherProgram other(held, FileGuard::Use::Shared, true, 0);
    ASSERT_TRUE(other.there());
    shell_paints.emplace(shell.get());
    mdi_paints.emplace(shell->mdi_area()->viewport());
    picture_ = picture;
    // The other program lets go once the shell and its MDI area have been
    // painted during the wait.
    std::jthread letting_go([&] {
      if (test::wait_until([&] { return shell_paints->count > 0 && mdi_paints->count > 0; },
                           std::chrono::milliseconds(kAmpleWait))) {
        std::this_thread::sleep_for(at_least);
        other.go();
      }
    });
    choose(title, item);
    letting_go.join();
    EXPECT_TRUE(other.let_go());
    // What the window system queued meanwhile comes in the loop's next rounds.
    for (int round = 0; round < 10; ++round) QApplication::processEvents();
    input.on = false;
  }

  // What the windows showed and took during the wait, and the cursor after it.
  void expect_the_screen_of_a_wait() {
    expect_waited_with_the_wait_cursor();
    EXPECT_EQ(dialogs_during_wait, std::vector<std::string>{}) << "a box or dialog stays shown during the wait";
    EXPECT_GT(shell_painted, 0) << "the shell was not painted during the wait";
    EXPECT_GT(mdi_painted, 0) << "the MDI area was not painted during the wait";
    EXPECT_EQ(input.where, std::vector<std::string>{}) << "input of the wait reached a window";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  // The item `item` of the menu bar's menu `title` clicked.
  void choose(const QString& title, const QString& item) {
    QMenuBar* bar = shell->menuBar();
    QAction* popup = action_named(bar->actions(), title);
    ASSERT_NE(popup, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(popup).center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QAction* command = action_named(menu->actions(), item);
    ASSERT_NE(command, nullptr) << item.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(command).center());
  }
  // The set BESLI open in the shown shell.
  void open_in_the_shell() {
    shell->show();
    shell->MB_SOLUTION();
    ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  }
  // The set BESLI open in the shell, changed, its Kaydet failed half-way (its
  // undo could not finish), and its all-ingredient window closed.
  void open_after_a_failed_save() {
    ASSERT_NO_FATAL_FAILURE(open_in_the_shell());
    change("9", "17.250");
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    {
      bool failed = false;
      test::ScopedIoFault fault(test::undo_cannot_finish(formulas[1], formulas[0], &failed));
      EXPECT_FALSE(mm().FILESAVE());
      ASSERT_TRUE(failed);
    }
    close_the_all_ingredient_window();
  }
  // The open set's all-ingredient window closed as a user closes it, so that
  // the shell's own menu is on screen.
  void close_the_all_ingredient_window() {
    choose("&Pencere", "Ka&pat...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return action_named(shell->menuBar()->actions(), "&Dosya") != nullptr; }, 10000));
  }
  // A question answered Evet with the mouse; a notice closed.
  static void click_evet(QMessageBox* mb) {
    if (QAbstractButton* yes = mb->button(QMessageBox::Yes)) QTest::mouseClick(yes, Qt::LeftButton);
    else mb->close();
  }
  static QAction* action_named(const QList<QAction*>& actions, const QString& text) {
    for (QAction* a : actions)
      if (a->text() == text) return a;
    return nullptr;
  }
  // The dialogs and boxes shown now.
  static std::vector<std::string> shown_dialogs() {
    std::vector<std::string> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && qobject_cast<QDialog*>(w)) shown.push_back(w->metaObject()->className());
    return shown;
  }

  std::unique_ptr<ui::SSHELLWINDOW> shell;
  std::optional<PaintsOf> shell_paints, mdi_paints;
  InputReached input;
  std::vector<std::string> dialogs_during_wait;
  int shell_painted = 0, mdi_painted = 0;
  std::function<void()> as_the_wait_begins, as_the_wait_ends;

  // The menu bar's Dosya, where a click opens it.
  QPoint dosya_in_the_shell() const {
    QMenuBar* bar = shell->menuBar();
    return bar->mapTo(shell.get(), bar->actionGeometry(action_named(bar->actions(), "&Dosya")).center());
  }
  // A click on the menu bar's Dosya and Alt+D, the key of that menu, during
  // the first wait: as the window system hands them over at once, and as it
  // queues them for the program's next round.
  virtual void send_input() {
    QWindow* window = shell->windowHandle();
    const QPoint at = dosya_in_the_shell();
    const QPointF global = shell->mapToGlobal(QPointF(at));
    int timestamp = 1'000'000;
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons down = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      qt_handleMouseEvent(window, QPointF(at), global, down, Qt::LeftButton, type, Qt::NoModifier, ++timestamp);
      auto* queued = new QMouseEvent(type, QPointF(at), global, Qt::LeftButton, down, Qt::NoModifier);
      QSpontaneKeyEvent::setSpontaneous(queued);
      QCoreApplication::postEvent(window, queued);
    }
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      qt_handleKeyEvent(window, type, Qt::Key_D, Qt::AltModifier, "d");
      auto* queued = new QKeyEvent(type, Qt::Key_D, Qt::AltModifier, "d");
      QSpontaneKeyEvent::setSpontaneous(queued);
      QCoreApplication::postEvent(window, queued);
    }
  }

private:
  void wait_begins() {
    if (as_the_wait_begins) as_the_wait_begins();
    dialogs_during_wait = shown_dialogs();
    if (!input.on) {
      input.on = true;
      send_input();
    }
    // Painted from here on: the shell as the program uncovers it, its MDI area
    // as it changes.
    for (PaintsOf* p : {&*shell_paints, &*mdi_paints}) p->on = true;
    shell->mdi_area()->viewport()->update();
  }
  void wait_ends() {
    if (as_the_wait_ends) as_the_wait_ends();
    for (PaintsOf* p : {&*shell_paints, &*mdi_paints}) p->on = false;
    shell_painted = shell_paints->count;
    mdi_painted = mdi_paints->count;
    const std::vector<std::string> shown = shown_dialogs();
    dialogs_during_wait.insert(dialogs_during_wait.end(), shown.begin(), shown.end());
    test::save_screen_picture(shell.get(), picture_);
  }

  std::string picture_;
};

} // namespace zeva::shell_test
