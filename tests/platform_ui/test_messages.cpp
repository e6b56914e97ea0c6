#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/ui/application.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_messages.h"
#include "support/real_boxes.h"
#include "support/screenshot.h"
#include "support/test_env.h"

namespace zeva::test {
namespace {

// Presses a button of the next message box once it is up.
void press_later(QMessageBox::StandardButton button, QString* seen_title = nullptr, QString* seen_text = nullptr,
                 QMessageBox::Icon* seen_icon = nullptr) {
  QTimer::singleShot(20, [=] {
    auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!mb) {
      press_later(button, seen_title, seen_text, seen_icon);  // not up yet
      return;
    }
    if (seen_title) *seen_title = mb->windowTitle();
    if (seen_text) *seen_text = mb->text();
    if (seen_icon) *seen_icon = mb->icon();
    save_screenshot(mb, "platform_ui_messagebox");
    if (button == QMessageBox::NoButton)
      mb->reject();
    else
      mb->button(button)->click();
  });
}

TEST(QtMessages, BoxesCarryTitleTextIconAndAnswer) {
  ui::QtMessageService svc;
  MessageBoxRequest q;
  q.title = "Uyarı...";
  q.text = "Seçilenler yem maddeleri var!\r\n\r\nAktif matrise ekleyecek misiniz?";
  q.icon = MsgIcon::Question;
  q.buttons = MsgButtons::YesNo;
  q.default_answer = MsgAnswer::No;
  QString title, text;
  QMessageBox::Icon icon{};
  press_later(QMessageBox::Yes, &title, &text, &icon);
  EXPECT_EQ(svc.show(q), MsgAnswer::Yes);
  EXPECT_EQ(title, "Uyarı...");
  EXPECT_EQ(text, "Seçilenler yem maddeleri var!\n\nAktif matrise ekleyecek misiniz?");
  EXPECT_EQ(icon, QMessageBox::Question);

  struct Case { MsgButtons buttons; MsgIcon icon; QMessageBox::StandardButton press; MsgAnswer want; QMessageBox::Icon qicon; };
  for (const Case& c : {Case{MsgButtons::Ok, MsgIcon::Stop, QMessageBox::Ok, MsgAnswer::Ok, QMessageBox::Critical},
                        Case{MsgButtons::RetryCancel, MsgIcon::Exclamation, QMessageBox::Retry, MsgAnswer::Retry, QMessageBox::Warning},
                        Case{MsgButtons::YesNoCancel, MsgIcon::Information, QMessageBox::Cancel, MsgAnswer::Cancel, QMessageBox::Information},
                        // Closed without a button: Cancel where there is one, else No.
                        Case{MsgButtons::OkCancel, MsgIcon::None, QMessageBox::NoButton, MsgAnswer::Cancel, QMessageBox::NoIcon},
                        Case{MsgButtons::YesNo, MsgIcon::Question, QMessageBox::NoButton, MsgAnswer::No, QMessageBox::Question}}) {
    MessageBoxRequest r;
    r.title = "Hata...";
    r.text = "x";
    r.icon = c.icon;
    r.buttons = c.buttons;
    QMessageBox::Icon got{};
    press_later(c.press, nullptr, nullptr, &got);
    EXPECT_EQ(svc.show(r), c.want);
    EXPECT_EQ(got, c.qicon);
  }
}

// A box closed without a button, by Escape or by its close button, answers
// what a scripted dismissal answers: the request's own dismissed answer when it
// names one of its buttons, else Cancel where it has one, else No, else its
// first button's.
TEST(QtMessages, ClosedWithoutAButtonAnswersAsAScriptedDismissal) {
  ui::QtMessageService svc;
  struct Case {
    MsgButtons buttons;
    std::optional<MsgAnswer> dismissed;
    MsgAnswer want;
  };
  const Case cases[] = {
      {MsgButtons::Ok, std::nullopt, MsgAnswer::Ok},
      {MsgButtons::OkCancel, std::nullopt, MsgAnswer::Cancel},
      {MsgButtons::YesNo, std::nullopt, MsgAnswer::No},
      {MsgButtons::YesNoCancel, std::nullopt, MsgAnswer::Cancel},
      {MsgButtons::RetryCancel, std::nullopt, MsgAnswer::Cancel},
      {MsgButtons::AbortRetryIgnore, std::nullopt, MsgAnswer::Abort},
      {MsgButtons::YesNo, MsgAnswer::Yes, MsgAnswer::Yes},
      {MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No},
      {MsgButtons::OkCancel, MsgAnswer::Ok, MsgAnswer::Ok},
      {MsgButtons::YesNoCancel, MsgAnswer::No, MsgAnswer::No},
      {MsgButtons::AbortRetryIgnore, MsgAnswer::Ignore, MsgAnswer::Ignore},
      // An answer the box has no button for is not heeded.
      {MsgButtons::YesNo, MsgAnswer::Cancel, MsgAnswer::No},
      {MsgButtons::RetryCancel, MsgAnswer::Ok, MsgAnswer::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "buttons " << int(c.buttons) << ", dismissed "
                                    << (c.dismissed ? int(*c.dismissed) : -1));
    MessageBoxRequest r = box_request(nullptr, "Uyarı...", "x", MsgIcon::Question, c.buttons);
    r.dismissed = c.dismissed;
    EXPECT_EQ(dismissed_answer(r), c.want);
    ScriptedMessages scripted;
    scripted.dismiss();
    EXPECT_EQ(scripted.show(r), c.want);
    for (bool escape : {true, false}) {
      SCOPED_TRACE(escape ? "Escape" : "close button");
      QTimer::singleShot(20, [escape] {
        auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(mb, nullptr);
        if (escape) QTest::keyClick(mb, Qt::Key_Escape);
        else mb->close();
      });
      EXPECT_EQ(svc.show(r), c.want);
    }
  }
}

// A question a window asks for a job is a box with the question's details
// behind Qt's own button, in Turkish as the programs load it, and closed
// without a button it answers what the question says; a question without them
// is the box it always was.
TEST(QtMessages, AWindowsQuestionShowsItsDetailsAndAnswersItsOwnDismissal) {
  const test::ScopedQtTurkish turkish;
  ASSERT_TRUE(turkish.loaded());
  const auto previous = ui::install_qt_message_service();
  struct Restore {
    std::shared_ptr<MessageService> s;
    ~Restore() { set_message_service(s); }
  } restore{previous};

  Notice long_list{"Uyarı...", "Üç kayıt bekliyor.\r\n\r\nHatırlatılsın mı?", MsgIcon::Question};
  long_list.details = "Birinci\nİkinci\r\nÜçüncü";
  long_list.dismissed = MsgAnswer::Yes;
  const Notice plain{"Uyarı...", "Hatırlatılsın mı?", MsgIcon::Question};
  struct Seen {
    QString details, details_button;
    QStringList buttons;
  };
  struct Case {
    const char* what;
    Notice question;
    std::function<void(QMessageBox*)> act;
    MsgAnswer want;
    QString details;
  };
  const auto escape = [](QMessageBox* mb) { QTest::keyClick(mb, Qt::Key_Escape); };
  const auto close = [](QMessageBox* mb) { mb->close(); };
  const auto hayir = [](QMessageBox* mb) { QTest::mouseClick(mb->button(QMessageBox::No), Qt::LeftButton); };
  const Case cases[] = {
      {"details, Escape", long_list, escape, MsgAnswer::Yes, "Birinci\nİkinci\nÜçüncü"},
      {"details, the close button", long_list, close, MsgAnswer::Yes, "Birinci\nİkinci\nÜçüncü"},
      {"details, Hayır", long_list, hayir, MsgAnswer::No, "Birinci\nİkinci\nÜçüncü"},
      {"plain, Escape", plain, escape, MsgAnswer::No, ""},
      {"plain, the close button", plain, close, MsgAnswer::No, ""},
  };
  const AskFn ask = questions_in(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    QTimer::singleShot(20, [&] {
      auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(mb, nullptr);
      seen.details = mb->detailedText();
      for (QAbstractButton* b : mb->buttons()) {
        if (mb->buttonRole(b) == QMessageBox::ActionRole) {
          seen.details_button = b->text();
          b->click();  // the details opened, as a user reads them
        } else {
          seen.buttons << b->text();
        }
      }
      QApplication::processEvents();
      if (!seen.details.isEmpty()) save_screenshot(mb, "platform_ui_question_details");
      c.act(mb);
    });
    EXPECT_EQ(ask(c.question, MsgButtons::YesNo), c.want);
    EXPECT_EQ(seen.details, c.details);
    EXPECT_EQ(seen.details_button, c.details.isEmpty() ? "" : "Ayrıntıları Göster...");
    seen.buttons.sort();
    EXPECT_EQ(seen.buttons, (QStringList{"Evet", "Hayır"}));
  }
}

// Every box keeps to its screen, its details shown and hidden again as a user
// does: a text taller than the screen scrolls in an area of its own, the
// details field gives way down to six lines and scrolls, and every button
// stays on the screen. A box the screen has room for is the box Qt makes, its
// details field sixteen lines high.
TEST(QtMessages, EveryBoxStaysOnItsScreenWithItsDetailsShown) {
  const auto lines = [](int n, const std::string& line) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (text.empty() ? "" : "\r\n") + std::to_string(i) + ". " + line;
    return text;
  };
  const std::string list = lines(200, "kayıt");
  const std::string tall = lines(60, "satır, kutunun genişliğinden uzun olduğu için iki satıra sarılarak gösterilir.") +
                           "\r\n\r\nHatırlatılsın mı?";
  struct Case {
    const char* what;
    std::string text, details;
    bool text_scrolls;
    int field_lines;  // at least, with the details shown; 0: no details
  };
  const Case cases[] = {
      {"a short text, a long list", "Kayıtlar bekliyor.\r\n\r\nHatırlatılsın mı?", list, false, 16},
      {"a text taller than the screen, a long list", tall, list, true, 6},
      {"a text taller than the screen", tall, "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageBoxRequest r = box_request(nullptr, "Uyarı...", c.text, MsgIcon::Question, MsgButtons::YesNo);
    r.details = c.details;
    std::unique_ptr<QMessageBox> mb(ui::make_message_box(r));
    mb->show();
    QApplication::processEvents();
    QAbstractButton* details_button = nullptr;
    for (QAbstractButton* b : mb->buttons())
      if (mb->buttonRole(b) == QMessageBox::ActionRole) details_button = b;
    ASSERT_EQ(details_button != nullptr, c.field_lines > 0);
    if (details_button) QTest::mouseClick(details_button, Qt::LeftButton);
    QApplication::processEvents();
    save_screenshot(mb.get(), std::string("platform_ui_box_on_screen_") + (c.text_scrolls ? "tall" : "short") +
                                  (c.field_lines ? "_details" : ""));
    expect_on_its_screen(mb.get());

    auto* text_area = mb->findChild<QScrollArea*>();
    ASSERT_EQ(text_area != nullptr, c.text_scrolls);
    if (text_area) {
      // All of the text is there to scroll to, wrapped to the area's width.
      auto* label = qobject_cast<QLabel*>(text_area->widget());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), QString::fromStdString(c.text).replace("\r\n", "\n"));
      EXPECT_TRUE(label->wordWrap());
      EXPECT_LE(label->width(), text_area->viewport()->width());
      EXPECT_GT(text_area->verticalScrollBar()->maximum(), 0);
    }
    if (details_button) {
      auto* field = mb->findChild<QTextEdit*>();
      ASSERT_NE(field, nullptr);
      ASSERT_TRUE(field->isVisible());
      EXPECT_GE(field->viewport()->height() / field->fontMetrics().lineSpacing(), c.field_lines);
      EXPECT_GT(field->verticalScrollBar()->maximum(), 0) << "a list longer than its field scrolls";
      QTest::mouseClick(details_button, Qt::LeftButton);
      QApplication::processEvents();
      EXPECT_FALSE(field->isVisible());
      expect_on_its_screen(mb.get());
    }
  }
}

TEST(QtMessages, DefaultButtonAndInstall) {
  MessageBoxRequest r;
  r.buttons = MsgButtons::YesNo;
  r.default_answer = MsgAnswer::No;
  std::unique_ptr<QMessageBox> mb(ui::make_message_box(r));
  EXPECT_EQ(static_cast<QAbstractButton*>(mb->defaultButton()), mb->button(QMessageBox::No));
  EXPECT_EQ(mb->button(QMessageBox::Yes)->text(), "Evet");
  EXPECT_EQ(mb->button(QMessageBox::No)->text(), "Hayır");
  auto previous = ui::install_qt_message_service();
  EXPECT_NE(dynamic_cast<ui::QtMessageService*>(&messages()), nullptr);
  set_message_service(previous);
}

// The libraries' retry question becomes the Retry/Cancel box under the notice's
// title; only Retry tries again.
TEST(QtMessages, RetryQuestionIsARetryCancelBox) {
  EXPECT_FALSE(questions().retry);
  ui::install_questions();
  ASSERT_TRUE(questions().retry);
  ScopedScriptedMessages script;
  script->answer({MsgAnswer::Retry, MsgAnswer::Cancel});
  const Notice n{"ZVABMDESC", "Kayıt Ekleme:\r\n\r\n?", MsgIcon::Stop};
  EXPECT_TRUE(questions().retry(n));
  EXPECT_FALSE(questions().retry(n));
  ASSERT_EQ(script->shown().size(), 2u);
  EXPECT_EQ(script->shown()[0].title, "ZVABMDESC");
  EXPECT_EQ(script->shown()[0].text, n.text);
  EXPECT_EQ(script->shown()[0].icon, MsgIcon::Stop);
  EXPECT_EQ(script->shown()[0].buttons, MsgButtons::RetryCancel);
}

TEST(FileDialogs, ScriptedAnswersAndRequests) {
  ui::ScopedScriptedFileDialogs script;
  script->answer(std::filesystem::path("/tmp/a.QXD"));
  script->answer(std::nullopt);
  ui::FileDialogRequest r;
  r.title = "Veri dosyası aç";
  r.filters = {{"Veri Dosyaları", "*.QXD"}, {"Metin", "*.TXT"}};
  int chosen = -1;
  r.selected_filter = &chosen;
  EXPECT_EQ(ui::ask_open_file(r), std::filesystem::path("/tmp/a.QXD"));
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(ui::ask_save_file(r), std::nullopt);
  EXPECT_EQ(chosen, 0);  // cancelled: no filter
  script->answer(std::filesystem::path("/tmp/b"), 2);
  EXPECT_EQ(ui::ask_save_file(r), std::filesystem::path("/tmp/b"));
  EXPECT_EQ(chosen, 2);
  r.selected_filter = nullptr;
  EXPECT_EQ(ui::ask_folder(r), std::nullopt);  // queue empty: cancelled
  ASSERT_EQ(script->asked().size(), 4u);
  EXPECT_EQ(script->asked()[0].kind, ui::FileDialogKind::Open);
  EXPECT_EQ(script->asked()[1].kind, ui::FileDialogKind::SaveAs);
  EXPECT_EQ(script->asked()[3].kind, ui::FileDialogKind::Folder);
}

// The save-as dialog of the file commands takes an existing file without a
// question of its own: the command asks whether to replace it, once. Other
// save-as dialogs ask.
TEST(FileDialogs, TheFileCommandsSaveAsLeavesTheReplaceQuestionToTheCommand) {
  const std::filesystem::path folder = fresh_dir("save_as");
  const std::filesystem::path existing = folder / "DIGER.QEN";
  std::ofstream(existing) << "x";
  // Accepts the dialog with the file it proposes; a question that comes up is
  // counted and answered Yes.
  int questions = 0;
  bool accepted = false;
  std::function<void()> accept;
  accept = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* mb = qobject_cast<QMessageBox*>(modal)) {
      ++questions;
      mb->button(QMessageBox::Yes)->click();
      return;
    }
    if (accepted) return;  // no question came
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || dialog->selectedFiles().value(0).isEmpty()) {
      QTimer::singleShot(20, accept);
      return;
    }
    accepted = true;
    QTimer::singleShot(200, accept);  // a question it may ask
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, as its button
  };
  QTimer::singleShot(20, accept);
  EXPECT_EQ(ui::ask_file(ui::FileDialogKind::SaveAs, nullptr, "Farklı Kaydet", existing, "ZEVA_Tuvo Veri Dosyası (*.QEN)",
                         "*.QEN"),
            existing.string());
  QTest::qWait(300);
  EXPECT_EQ(questions, 0);

  // A save-as of its own (the report pad's) is asked about by the dialog.
  ui::FileDialogRequest r;
  r.title = "Farklı Kaydet";
  r.folder = folder;
  r.file_name = existing.filename().string();
  r.filters = {{"*.QEN", "*.QEN"}};
  accepted = false;
  QTimer::singleShot(20, accept);
  EXPECT_EQ(ui::ask_save_file(r), existing);
  QTest::qWait(300);
  EXPECT_EQ(questions, 1);
}

} // namespace
} // namespace zeva::test
