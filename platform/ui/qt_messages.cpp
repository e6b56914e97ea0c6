#include "platform/ui/qt_messages.h"

#include <QApplication>
#include <QAbstractButton>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>

namespace zeva::ui {

namespace {
QMessageBox::StandardButton button_of(MsgAnswer a) {
  switch (a) {
    case MsgAnswer::Ok: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    case MsgAnswer::Retry: return QMessageBox::Retry;
    case MsgAnswer::Abort: return QMessageBox::Abort;
    case MsgAnswer::Ignore: return QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

QMessageBox::StandardButtons buttons_of(MsgButtons b) {
  switch (b) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon icon_of(MsgIcon i) {
  switch (i) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Stop: return QMessageBox::Critical;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

} // namespace

MsgAnswer answer_of(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    default: return MsgAnswer::Cancel;
  }
}

QMessageBox* make_message_box(const MessageBoxRequest& box) {
  QString text = QString::fromStdString(box.text);
  text.replace("\r\n", "\n");
  auto* mb = new QMessageBox(icon_of(box.icon), QString::fromStdString(box.title), text, buttons_of(box.buttons),
                             static_cast<QWidget*>(box.owner));
  mb->setObjectName("ZEVA_MESSAGEBOX");
  // The programs speak Turkish, as the Windows boxes did on the users' systems.
  static const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
      {QMessageBox::Ok, "Tamam"},          {QMessageBox::Cancel, "İptal"}, {QMessageBox::Yes, "Evet"},
      {QMessageBox::No, "Hayır"},          {QMessageBox::Retry, "Yeniden Dene"},
      {QMessageBox::Abort, "Durdur"},      {QMessageBox::Ignore, "Yoksay"}};
  for (const auto& [b, text] : captions)
    if (QAbstractButton* button = mb->button(b)) button->setText(QString::fromUtf8(text));
  if (!box.details.empty()) {
    QString details = QString::fromStdString(box.details);
    details.replace("\r\n", "\n");
    mb->setDetailedText(details);
    // Qt's field shows about six lines; a list reads better in sixteen, and it
    // scrolls whatever its length, so the box never outgrows the screen.
    if (auto* field = mb->findChild<QTextEdit*>()) {
      const int lines = std::min<int>(16, int(details.count('\n')) + 1);
      field->setFixedHeight(field->fontMetrics().lineSpacing() * std::max(lines, 6) + 2 * field->frameWidth() + 8);
    }
  }
  const QMessageBox::StandardButton def = button_of(box.default_answer);
  if (mb->standardButtons() & def) mb->setDefaultButton(def);
  // Escape clicks the escape button, and the close button closes the box as if
  // it were clicked; left unset, Qt picks Cancel, the only button, or No.
  if (QAbstractButton* escape = box.dismissed ? mb->button(button_of(dismissed_answer(box))) : nullptr)
    mb->setEscapeButton(escape);
  return mb;
}

MsgAnswer QtMessageService::show(const MessageBoxRequest& box) {
  QPointer<QMessageBox> mb = make_message_box(box);
  const int r = mb->exec();
  QAbstractButton* clicked = mb ? mb->clickedButton() : nullptr;
  MsgAnswer a = dismissed_answer(box);
  if (mb && clicked) a = answer_of(mb->standardButton(clicked));
  else if (r != 0 && r != 1) a = answer_of(QMessageBox::StandardButton(r));
  delete mb.data();
  return a;
}

void QtMessageService::beep(int, int) { QApplication::beep(); }

std::shared_ptr<MessageService> install_qt_message_service() {
  return set_message_service(std::make_shared<QtMessageService>());
}

} // namespace zeva::ui
