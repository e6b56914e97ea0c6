#include "platform/ui/qt_messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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

// A QMessageBox held to its screen. Qt sizes the box to its whole text and,
// with the details shown, to their field's fixed height, and lets it grow past
// the screen's bottom edge, its buttons out of reach. Here the details field
// gives way first (down to kFewLines, it scrolls), then a text too tall
// scrolls in an area of its own, and a box grown past the edge moves up.
class ScreenBoundBox final : public QMessageBox {
public:
  ScreenBoundBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
      : QMessageBox(icon, title, text, buttons, parent) {
    // Connected after Qt's own handler, which resizes the box to the details shown or hidden.
    if (auto* bar = findChild<QDialogButtonBox*>())
      connect(bar, &QDialogButtonBox::clicked, this, [this](QAbstractButton* b) {
        if (buttonRole(b) == ActionRole) fit();
      });
  }
  // The details field's height when the screen has room for it.
  void set_details_lines(int lines) {
    if (QTextEdit* field = details_field()) {
      wanted_ = lines_high(field, lines);
      field->setFixedHeight(wanted_);
    }
  }

protected:
  void showEvent(QShowEvent* e) override {
    QMessageBox::showEvent(e);
    fit();
  }
  void changeEvent(QEvent* e) override {
    QMessageBox::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fit();
  }

private:
  // Before the window manager has framed the box, room for its title bar.
  static constexpr int kTitleBar = 40;
  static constexpr int kFewLines = 6;

  static int lines_high(const QTextEdit* field, int lines) {
    return field->fontMetrics().lineSpacing() * lines + 2 * field->frameWidth() + 8;
  }
  QTextEdit* details_field() const { return findChild<QTextEdit*>(); }
  // The height Qt gives the box at its width (QMessageBox's own rule).
  int laid_out_height() const {
    layout()->activate();
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                         : layout()->totalMinimumSize().height();
  }
  void fit();

  int wanted_ = 0;
  QScrollArea* text_area_ = nullptr;
  bool fitting_ = false;
};

void ScreenBoundBox::fit() {
  QScreen* screen = this->screen();
  auto* grid = qobject_cast<QGridLayout*>(layout());
  auto* label = findChild<QLabel*>("qt_msgbox_label");
  if (!isVisible() || fitting_ || !screen || !grid || !label) return;
  fitting_ = true;
  const QRect area = screen->availableGeometry();
  const int room = area.height() - std::max(frameGeometry().height() - height(), kTitleBar);
  QTextEdit* field = details_field();
  QWidget* details = field ? field->parentWidget() : nullptr;
  const bool shown = details && !details->isHidden();
  // What the details add to the box besides their field: the line above it and the spacing.
  const int around =
      details ? details->sizeHint().height() - field->height() + std::max(grid->verticalSpacing(), 0) : 0;
  const int few = field ? std::min(wanted_ ? wanted_ : field->height(), lines_high(field, kFewLines)) : 0;
  if (text_area_) label->setWordWrap(true);  // Qt's sizing unwraps the label while it measures

  // The text: too tall for the box with its details at their fewest lines, it scrolls.
  int without = laid_out_height() - (shown ? around + field->height() : 0);
  const int over = without + (details ? around + few : 0) - room;
  if (over > 0) {
    QWidget* text = text_area_ ? static_cast<QWidget*>(text_area_) : label;
    const int high = std::max(text->height() - over, 3 * label->fontMetrics().lineSpacing());
    if (!text_area_) {
      text_area_ = new QScrollArea(this);
      text_area_->setObjectName("ZEVA_MESSAGEBOX_TEXT");
      text_area_->setFrameShape(QFrame::NoFrame);
      text_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      text_area_->setWidgetResizable(true);
      const int wide = label->width() + text_area_->verticalScrollBar()->sizeHint().width();
      delete grid->replaceWidget(label, text_area_);
      text_area_->setWidget(label);
      label->setWordWrap(true);
      text_area_->setFixedWidth(wide);
      text_area_->show();
    }
    text_area_->setFixedHeight(high);
    without = laid_out_height() - (shown ? around + field->height() : 0);
  }
  // The details field: the room left, up to its lines. Sized while hidden too,
  // so that the box Qt makes when they are shown fits already.
  if (field) field->setFixedHeight(std::clamp(room - without - around, few, std::max(few, wanted_)));
  setFixedSize(width(), laid_out_height());

  // Grown downwards past the screen's edge: moved up, its top kept on the screen.
  const QRect frame = frameGeometry();
  const int dy = std::max(area.top() - frame.top(), std::min(0, area.bottom() - frame.bottom()));
  if (dy != 0) move(pos() + QPoint(0, dy));
  fitting_ = false;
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
  auto* mb = new ScreenBoundBox(icon_of(box.icon), QString::fromStdString(box.title), text, buttons_of(box.buttons),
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
    // Qt's field shows about six lines; a list reads better in sixteen, where
    // the screen has room for them, and it scrolls whatever its length.
    mb->set_details_lines(std::clamp(int(details.count('\n')) + 1, 6, 16));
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
