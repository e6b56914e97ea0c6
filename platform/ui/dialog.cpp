#include "platform/ui/dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionTitleBar>
#include <algorithm>
#include <cmath>

#include "platform/ui/command.h"

namespace zeva::ui {

DialogUnits DialogUnits::for_font(const QFont& font) {
  QFontMetricsF fm(font);
  DialogUnits u;
  const double avg = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  u.base_x = std::round(avg);
  u.base_y = std::round(fm.height());
  if (u.base_x < 1) u.base_x = 6;
  if (u.base_y < 1) u.base_y = 13;
  return u;
}

namespace {

constexpr double kLayoutDpi = 96.0;
constexpr double kLayoutBaseX = 6.0;
constexpr double kLayoutBaseY = 13.0;
constexpr double kLayoutPoints = 8.0;

double screen_dpi(const QWidget* w) {
  if (w) return w->logicalDpiY();
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->logicalDotsPerInchY();
  return kLayoutDpi;
}

double average_char_width(const QFont& font) {
  return QFontMetricsF(font).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
}

// The largest size, at most `points`, at which the face's average character
// is no wider than that of the layouts' 8-point face scaled to `points`.
QFont fitted(QFont f, double points) {
  const double limit = kLayoutBaseX * points / kLayoutPoints * screen_dpi(nullptr) / kLayoutDpi;
  double size = points;
  for (; size > points * 0.7; size -= 0.25) {
    f.setPointSizeF(size);
    if (average_char_width(f) <= limit) break;
  }
  f.setPointSizeF(size);
  return f;
}

} // namespace

DialogUnits DialogUnits::layout(const QWidget* widget) {
  const double scale = screen_dpi(widget) / kLayoutDpi;
  return DialogUnits{kLayoutBaseX * scale, kLayoutBaseY * scale};
}

QFont dialog_font() {
  static const QFont chosen = fitted(QApplication::font(), kLayoutPoints);
  return chosen;
}

QFont layout_font(const QString& family, double points, bool bold) {
  QFont f(family);
  // A face the desktop lacks would be replaced by a guess of its own: the
  // dialog face is the one whose width the size was chosen for.
  if (!f.exactMatch()) f = dialog_font();
  f.setBold(bold);
  return fitted(f, points);
}

namespace {

void widen_drop_down(QComboBox* box) {
  QAbstractItemView* view = box->view();
  int width = view->sizeHintForColumn(0);
  if (box->count() > box->maxVisibleItems()) width += view->verticalScrollBar()->sizeHint().width();
  view->setMinimumWidth(width);
}

} // namespace

void widen_drop_downs(QWidget* root) {
  if (!root) return;
  for (QComboBox* box : root->findChildren<QComboBox*>()) {
    if (box->property("zeva_widened").toBool()) continue;
    box->setProperty("zeva_widened", true);
    QAbstractItemModel* m = box->model();
    auto again = [box] { widen_drop_down(box); };
    QObject::connect(m, &QAbstractItemModel::rowsInserted, box, again);
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, box, again);
    QObject::connect(m, &QAbstractItemModel::modelReset, box, again);
    QObject::connect(m, &QAbstractItemModel::dataChanged, box, again);
    widen_drop_down(box);
  }
}

namespace {

// The room a closed box leaves its chosen item's text.
int label_width(const QStyleOptionComboBox& opt, const QStyle* style, const QWidget* box) {
  const QRect field = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
  const int icon = opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 4;
  return field.width() - 2 - icon;  // the style keeps a pixel free on each side
}

QStyleOptionComboBox closed_box_option(const QComboBox* box) {
  QStyleOptionComboBox opt;
  opt.initFrom(box);
  opt.frame = box->hasFrame();
  opt.currentText = box->currentText();
  opt.currentIcon = box->itemIcon(box->currentIndex());
  opt.iconSize = box->iconSize();
  return opt;
}

// Draws a closed box's chosen item shortened with "…" where it is wider than the box.
class ShorteningBoxStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (element != CE_ComboBoxLabel || !box || box->editable) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    QStyleOptionComboBox shortened(*box);
    shortened.currentText =
        box->fontMetrics.elidedText(box->currentText, Qt::ElideRight, label_width(*box, this, widget));
    QProxyStyle::drawControl(element, &shortened, painter, widget);
  }
};

int text_width(const QFontMetricsF& fm, const QString& text) { return int(std::ceil(fm.horizontalAdvance(text))); }

void fit_closed_box_now(QComboBox* box, int laid, int room, const QString& tooltip) {
  const QFontMetricsF fm(box->font());
  int widest = 0;
  bool icons = false;
  for (int i = 0; i < box->count(); ++i) {
    widest = std::max(widest, text_width(fm, box->itemText(i)));
    icons = icons || !box->itemIcon(i).isNull();
  }
  QStyleOptionComboBox opt = closed_box_option(box);
  opt.currentIcon = QIcon();
  opt.rect = QRect(0, 0, laid, box->height());
  const int frame = laid - label_width(opt, box->style(), box) + (icons ? box->iconSize().width() + 4 : 0);
  box->resize(std::clamp(widest + frame, laid, std::max(laid, room)), box->height());
  const QStyleOptionComboBox now = closed_box_option(box);
  const bool cut = text_width(fm, box->currentText()) > label_width(now, box->style(), box);
  box->setToolTip(cut ? box->currentText() : tooltip);
}

} // namespace

void fit_closed_box(QComboBox* box, int room) {
  if (!box || box->property("zeva_shortens").toBool()) return;
  box->setProperty("zeva_shortens", true);
  auto* style = new ShorteningBoxStyle(QStyleFactory::create(box->style()->name()));
  style->setParent(box);
  box->setStyle(style);
  const int laid = box->width();
  const QString tooltip = box->toolTip();
  auto again = [box, laid, room, tooltip] { fit_closed_box_now(box, laid, room, tooltip); };
  QAbstractItemModel* m = box->model();
  QObject::connect(m, &QAbstractItemModel::rowsInserted, box, again);
  QObject::connect(m, &QAbstractItemModel::rowsRemoved, box, again);
  QObject::connect(m, &QAbstractItemModel::modelReset, box, again);
  QObject::connect(m, &QAbstractItemModel::dataChanged, box, again);
  QObject::connect(box, &QComboBox::currentIndexChanged, box, again);
  again();
}

QStyleOptionTitleBar title_bar_option(const QWidget* frame, int width) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  QStyleOptionTitleBar opt;
  opt.initFrom(frame);
  opt.text = frame->windowTitle();
  opt.text.remove(QStringLiteral("[*]"));
  opt.icon = frame->windowIcon();
  // A window manager gives a dialog the same buttons as any window.
  opt.titleBarFlags = frame->windowFlags();
  if (frame->isWindow()) opt.titleBarFlags |= Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
  opt.titleBarState = int(frame->windowState());
  opt.subControls = QStyle::SC_All;
  opt.fontMetrics = QFontMetrics(font);
  opt.rect = QRect(0, 0, width, frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, frame));
  return opt;
}

int caption_width(const QWidget* window) {
  // The icon and the buttons take the same room on a bar of any width.
  constexpr int kBar = 2000;
  const QStyleOptionTitleBar opt = title_bar_option(window, kBar);
  const int label =
      window->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, window).width();
  return kBar - label + opt.fontMetrics.size(Qt::TextSingleLine, opt.text).width();
}

int DialogUnits::x(int du) const { return int(std::lround(du * base_x / 4.0)); }
int DialogUnits::y(int du) const { return int(std::lround(du * base_y / 8.0)); }
QRect DialogUnits::rect(int x0, int y0, int w, int h) const { return QRect(x(x0), y(y0), x(w), y(h)); }

int top_from_bottom(int owner_height, int bottom_y, int height) { return owner_height - bottom_y - height; }

QPoint top_left_from_bottom_left(int owner_height, QPoint bottom_left, int height) {
  return QPoint(bottom_left.x(), top_from_bottom(owner_height, bottom_left.y(), height));
}

QPoint bottom_left_from_top_left(int owner_height, QPoint top_left, int height) {
  // The same reflection both ways.
  return QPoint(top_left.x(), owner_height - top_left.y() - height);
}

Dialog::Dialog(QWidget* owner, const QString& class_name)
    : QDialog(owner), class_name_(class_name), units_(DialogUnits::layout(owner)) {
  setObjectName(class_name);
  setFont(dialog_font());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

Dialog::~Dialog() = default;

void Dialog::resize_du(int w, int h) { resize(units_.x(w), units_.y(h)); }

void Dialog::place_du(QWidget* control, int x, int y, int w, int h) {
  if (control) control->setGeometry(units_.rect(x, y, w, h));
}

QPushButton* Dialog::add_button(const QString& command, const QString& caption, int x, int y, int w, int h,
                                bool is_default) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(command);
  place_du(b, x, y, w, h);
  b->setDefault(is_default);
  b->setAutoDefault(is_default);
  connect_command(b, command);
  return b;
}

void Dialog::connect_command(QAbstractButton* button, const QString& command) {
  if (!button) return;
  QPointer<Dialog> self(this);
  connect(button, &QAbstractButton::clicked, this, [self, command] {
    if (self && !self->ended_) self->send(command);
  });
}

bool Dialog::send(const QString& command) { return call_by_name(this, command); }

void Dialog::showEvent(QShowEvent* event) {
  widen_drop_downs(this);
  QDialog::showEvent(event);
}

void Dialog::center_on_owner() {
  QRect area;
  if (QWidget* p = parentWidget())
    area = QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

int Dialog::show_modal() {
  if (ended_) return result_;
  modeless_ = false;
  center_on_owner();
  QPointer<Dialog> self(this);
  const int r = exec();
  if (!self) return r;
  return ended_ ? result_ : r;
}

void Dialog::show_modeless() {
  modeless_ = true;
  setModal(false);
  show();
}

void Dialog::end_dialog(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  on_close();
  QDialog::done(result);  // hides; ends exec() when running modally
  if (modeless_) deleteLater();
}

void Dialog::done(int r) { end_dialog(r); }

void Dialog::reject() {
  if (ended_) return;
  if (!QUERYCLOSE()) return;
  cancel();
}

void Dialog::cancel() {
  if (!send("PBIPTAL")) end_dialog(0);
  // A cancel handler that did not end the dialog leaves it open.
}

} // namespace zeva::ui

#include "moc_dialog.cpp"
