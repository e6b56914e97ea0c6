// Kaydet held up by another program that holds the formulas' locks (a
// settling of a killed save holds them as a live save does), driven through
// the shell's menu with the program's windows installed: the refusal comes
// within one save wait however many files the save locks, and the wait cursor
// is on while the program waits and off once it is done. The same for the
// settlings of a killed save that the log-on, the set's open and Kapat run.
// Meanwhile the windows are painted, the box or file dialog just answered gone,
// and a click or key press reaches no window, then or after the wait.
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
#include "support/real_boxes.h"
#include "support/screenshot.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr int kWait = 500;  // the save wait, shortened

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

  // Triggers the menu item `id` of the shell; the time it took.
  static std::chrono::milliseconds timed_trigger(ui::SSHELLWINDOW& shell, int id) {
    return test::time_of([&] { EXPECT_TRUE(shell.menu()->trigger(id)); });
  }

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

} // namespace

TEST_F(SaveWaitCursor, ASingleFormulasKaydetIsRefusedWithinOneWait) {
  three_formulas();
  const fs::path file = data_folder() / "BR1.QXD";
  const std::string before = test::read_file(file);
  test::OtherProgram other({file}, FileGuard::Use::Shared, true);
  ASSERT_TRUE(other.there());
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ASSERT_TRUE(ui::single_mix_commands(&shell)->DOOPENFILE_SB(QString::fromStdString(file.string()), "E"));
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     13.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  script->clear();
  EXPECT_LT(timed_trigger(shell, mixes::sb_id::kSave), std::chrono::milliseconds(2 * kWait));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"BR1.QXD dosyası kaydedilemedi! : BR1.QXD dosyasını başka bir "
                                                  "program kaydediyor; biraz sonra tekrar deneyiniz."});
  expect_waited_with_the_wait_cursor();
  EXPECT_TRUE(test::read_file(file) == before);
  EXPECT_TRUE(formula::sb().LFYMDEG()) << "the change stays to be saved";
  EXPECT_TRUE(other.let_go());
  script->clear();
  script->answer(MsgAnswer::No);
  ui::single_mix_commands(&shell)->FILECLOSE_SB();
}

// The other program lets go of the five formulas one by one, each a little
// before a wait of its own would end: the save's waits share one allowance, so
// it is refused within one wait, not saved after five.
TEST_F(SaveWaitCursor, ASetsKaydetOverFiveFormulasIsRefusedWithinOneWait) {
  const std::vector<mixes::AmountRow> rows = five_formulas();
  script_prompts();
  const fs::path set_file = saved_set("BESLI", {1, 2, 3, 4, 5}, rows);
  std::vector<fs::path> formulas;
  for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"}) formulas.push_back(data_folder() / f);
  std::map<fs::path, std::string> before;
  for (const fs::path& f : formulas) before[f] = test::read_file(f);
  before[set_file] = test::read_file(set_file);
  test::OtherProgram other(formulas, FileGuard::Use::Shared, true, kWait * 8 / 10);
  ASSERT_TRUE(other.there());

  ui::SSHELLWINDOW shell;
  shell.show();
  shell.MB_SOLUTION();
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  std::string why;
  ASSERT_TRUE(mm().set_amounts({{"BR-1", "9"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}}, &why))
      << why;
  int corn = 0;
  for (const formula::SetWideRow& r : formula::mbset().set_rows)
    if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
  ASSERT_GE(formula::set_shared_price(formula::mbset(), corn, "17.250"), 5u);
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  other.go();
  EXPECT_LT(timed_trigger(shell, mixes::mb_id::kSave), std::chrono::milliseconds(2 * kWait));
  ASSERT_EQ(box_texts().size(), 2u) << testing::PrintToString(box_texts());
  const std::string refused = box_texts()[1];
  EXPECT_NE(refused.find("dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz."), std::string::npos)
      << refused;
  EXPECT_TRUE(refused.ends_with("\r\n\r\nSetin dosyalarından hiçbiri değiştirilmedi.")) << refused;
  expect_waited_with_the_wait_cursor();
  for (const auto& [f, bytes] : before) EXPECT_TRUE(test::read_file(f) == bytes) << f;
  EXPECT_TRUE(other.let_go());
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});  // nothing saved
  mm().FILECLOSE();
}

namespace {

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
  test::OtherProgram letting_go_one_by_one() const {
    return test::OtherProgram(formulas, FileGuard::Use::Shared, true, kSettlingWait * 8 / 10);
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

} // namespace

// A save of the set killed after its commit point, and another program holding
// the five formulas' locks that lets go of them one after another, each a little
// before a wait of its own would end, all together much longer: the log-on (the
// farm chosen in the start dialog, the same in both programs) and the set's open
// settle within one wait, with the wait cursor, and say that the save could not
// be finished now; the next open finishes it.
TEST_F(SettlingWaitCursor, TheLogOnAndTheSetsOpenWaitForAKilledSavesFilesWithinOneWait) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>()> settle;  // what the user is told
    std::string head;  // of what it says, before the formula that could not be had
    bool retried;      // it says that the program tries again itself
  };
  const Case cases[] = {
      {"the log-on",
       [] {
         Notice failure, settled;
         std::vector<WaitingSave> waiting;
         EXPECT_TRUE(startup::choose_farm(kBaseFarm, &failure, &settled, &waiting)) << failure.text;
         EXPECT_TRUE(waiting.empty());
         return std::vector<std::string>{settled.text};
       },
       "Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.\r\n\r\nVeri klasöründe yarıda kalmış bir "
       "set kaydı şimdilik sonuçlandırılamadı; programın ya da bir setin bir sonraki açılışında yeniden denenecek.\r\n",
       true},
      {"the set's open",
       [this] {
         EXPECT_FALSE(mm().DOOPENFILE_MB(set_file.string()));
         return box_texts();
       },
       "BESLI.QEN seti açılamadı: yarım kalmış bir kaydetme tamamlanamadı!\r\n\r\n", false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string price = formula::trim(format_number(15 + ++round, 11, 3));
    kill_set_save_at(set_file, "put BR1.QXD", "9", price);
    test::OtherProgram other = letting_go_one_by_one();
    ASSERT_TRUE(other.there());
    script->clear();
    reset_waits();
    other.go();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> told = c.settle();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kSettlingWait));
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    says_a_formula_was_still_saved(told[0], c.head, c.retried);
    expect_waited_with_the_wait_cursor();
    EXPECT_NE(corn_prices_on_disk(), std::set<std::string>{price}) << "the killed save not finished";
    EXPECT_TRUE(other.let_go());

    // Tried again: the set's next open finishes the save.
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string())) << testing::PrintToString(box_texts());
    ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_NE(box_texts()[0].find(" tamamlandı: "), std::string::npos) << box_texts()[0];
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price});
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// Kapat's save and Farklı Kaydet first settle what this program's own save,
// failed half-way, left (its undo could not finish), while another program
// lets go of the five formulas one after another: the settling and the save
// wait within one wait in all; the set stays open with its changes, told why,
// and the next try saves it.
TEST_F(SettlingWaitCursor, KapatAndFarkliKaydetSettlingTheProgramsOwnFailedSaveWaitWithinOneWait) {
  const fs::path saved_as = data_folder() / "BESLI2.QEN";
  mm().hooks.choose_save_as = [&](const std::string&) { return saved_as.string(); };
  struct Case {
    const char* what;
    std::function<bool()> command;
    std::vector<MsgAnswer> answers;  // to its questions
  };
  const Case cases[] = {
      {"Kapat", [] { return mm().FILECLOSE(); }, {MsgAnswer::Yes, MsgAnswer::Yes}},  // the set file, the formulas
      {"Farklı Kaydet", [] { return mm().FILESAVEAS(); }, {MsgAnswer::Yes}},          // the formulas
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string price = formula::trim(format_number(15 + ++round, 11, 3));
    ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
    change(std::to_string(8 + round), price);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    {
      bool failed = false;
      test::ScopedIoFault fault(test::undo_cannot_finish(formulas[1], formulas[0], &failed));
      EXPECT_FALSE(mm().FILESAVE());
      ASSERT_TRUE(failed);
    }
    // (This program has only the set file open.)
    test::OtherProgram other = letting_go_one_by_one();
    ASSERT_TRUE(other.there());
    script->clear();
    for (const MsgAnswer a : c.answers) script->answer(a);
    reset_waits();
    other.go();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.command());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kSettlingWait));
    ASSERT_FALSE(box_texts().empty());
    says_a_formula_was_still_saved(box_texts().back(),
                                   "Set kaydedilemedi: daha önce yarıda kalan kaydetme sonuçlandırılamadı!\r\n\r\n");
    expect_waited_with_the_wait_cursor();
    EXPECT_TRUE(mm().loaded());
    EXPECT_TRUE(other.let_go());

    script->clear();
    for (const MsgAnswer a : c.answers) script->answer(a);
    ASSERT_TRUE(c.command()) << testing::PrintToString(box_texts());
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price});
    script->clear();
    if (mm().loaded()) {
      ASSERT_TRUE(mm().FILECLOSE());
    }
  }
  EXPECT_TRUE(fs::exists(saved_as));
}

namespace {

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
  explicit TypedFileName(QString name) : name_(std::move(name)) { poll(); }
  ~TypedFileName() { *stop_ = true; }
  TypedFileName(const TypedFileName&) = delete;
  TypedFileName& operator=(const TypedFileName&) = delete;
  bool typed() const { return typed_; }

private:
  void poll() {
    QTimer::singleShot(20, [this, stop = stop_] {
      if (*stop) return;
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (!edit || !edit->isVisible()) return poll();
      typed_ = true;
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, name_);
      QTest::keyClick(edit, Qt::Key_Return);
    });
  }
  QString name_;
  bool typed_ = false;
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
  // another program holds `held` as in a save; what the windows showed during
  // the wait saved as the picture `picture`.
  void choose_while_held(const QString& title, const QString& item, const std::vector<fs::path>& held,
                         const std::string& picture) {
    test::OtherProgram other(held, FileGuard::Use::Shared, true, 0);
    ASSERT_TRUE(other.there());
    shell_paints.emplace(shell.get());
    mdi_paints.emplace(shell->mdi_area()->viewport());
    picture_ = picture;
    // The other program lets go once the shell and its MDI area have been
    // painted during the wait.
    std::jthread letting_go([&] {
      if (test::wait_until([&] { return shell_paints->count > 0 && mdi_paints->count > 0; },
                           std::chrono::milliseconds(kAmpleWait)))
        other.go();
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
  std::function<void()> as_the_wait_begins;

private:
  void wait_begins() {
    if (as_the_wait_begins) as_the_wait_begins();
    dialogs_during_wait = shown_dialogs();
    // A click on the menu bar's Dosya and Alt+D, the key of that menu, at the
    // first wait: as the window system hands them over at once, and as it
    // queues them for the program's next round.
    if (!input.on) send_input();
    // Painted from here on: the shell as the program uncovers it, its MDI area
    // as it changes.
    for (PaintsOf* p : {&*shell_paints, &*mdi_paints}) p->on = true;
    shell->mdi_area()->viewport()->update();
  }
  void send_input() {
    input.on = true;
    QWindow* window = shell->windowHandle();
    QMenuBar* bar = shell->menuBar();
    const QPoint at = bar->mapTo(shell.get(), bar->actionGeometry(action_named(bar->actions(), "&Dosya")).center());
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
  void wait_ends() {
    for (PaintsOf* p : {&*shell_paints, &*mdi_paints}) p->on = false;
    shell_painted = shell_paints->count;
    mdi_painted = mdi_paints->count;
    const std::vector<std::string> shown = shown_dialogs();
    dialogs_during_wait.insert(dialogs_during_wait.end(), shown.begin(), shown.end());
    test::save_screen_picture(shell.get(), picture_);
  }

  std::string picture_;
};

} // namespace

// Kaydet of the set BESLI whose formulas changed: the question whether they
// are saved too, answered Evet with the mouse, then the wait for the formulas'
// save locks.
TEST_F(ScreenDuringAWait, AfterTheFormulasQuestionOfASetsKaydet) {
  open_in_the_shell();
  change("9", "17.250");
  close_the_all_ingredient_window();
  {
    test::RealBoxes boxes(click_evet);
    choose_while_held("&Dosya", "Kay&det", formulas, "wait_after_the_formulas_question");
    EXPECT_EQ(boxes.texts, std::vector<QString>{"Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"});
  }
  expect_the_screen_of_a_wait();
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"17.250"}) << "the save went on after the wait";
  ASSERT_TRUE(mm().FILECLOSE());
}

// Farklı Kaydet of BESLI, whose last save failed half-way (its undo could not
// finish): the new name typed into the file dialog and Enter, then the wait
// of the failed save's settling for the formulas' save locks; once it is
// settled, the question whether the changed formulas are saved too, Evet.
TEST_F(ScreenDuringAWait, AfterTheFileDialogOfFarkliKaydet) {
  open_in_the_shell();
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
  {
    TypedFileName name("BESLI2");
    test::RealBoxes boxes(click_evet);
    struct {
      bool seen = false, typed = false;
      std::size_t boxes = 0;
    } first_wait;
    as_the_wait_begins = [&] {
      if (!std::exchange(first_wait.seen, true)) first_wait = {true, name.typed(), boxes.texts.size()};
    };
    choose_while_held("&Dosya", "&Farklı Kaydet", formulas, "wait_after_the_file_dialog");
    EXPECT_TRUE(first_wait.typed && first_wait.boxes == 0) << "the wait did not come right after the file dialog";
    EXPECT_EQ(boxes.texts, std::vector<QString>{"Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"});
  }
  expect_the_screen_of_a_wait();
  EXPECT_TRUE(fs::exists(data_folder() / "BESLI2.QEN")) << "the save went on after the wait";
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"17.250"});
  ASSERT_TRUE(mm().FILECLOSE());
}
