/*
 * Implements the self-painted icon push button. The pressed and released signals, enable changes
 * and focus events update the private flags pressed_, disabled_ and focus_, and every change goes
 * through request_repaint, which counts the request and schedules a paint. DRAWTHEBUTTON reads
 * those flags through shown_icon, icon_rect and text_rect to draw the frame, icon, caption and
 * focus rectangle. It also clears paint_pending_, so the face setters ask for repaints only after
 * the first paint.
 */
#include "controls/ui/icon_push_button.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace zeva::ui {

ICONPUSHBUTTON::ICONPUSHBUTTON(QWidget* owner, const QString& caption) : QPushButton(caption, owner) { init(); }

ICONPUSHBUTTON::ICONPUSHBUTTON(QWidget* owner, const QPoint& origin, const QSize& size, const QString& caption)
    : QPushButton(caption, owner) {
  setGeometry(QRect(origin, size));
  init();
}

void ICONPUSHBUTTON::init() {
  disabled_ = !isEnabled();  // a button created disabled is drawn disabled
  // The press and release of the button (BM_SETSTATE on the Windows platform).
  connect(this, &QAbstractButton::pressed, this, [this] {
    // The flag test keeps a repeated pressed signal from being counted or repainted twice.
    if (!pressed_) {
      pressed_ = true;
      request_repaint();
    }
  });
  connect(this, &QAbstractButton::released, this, [this] {
    if (pressed_) {
      pressed_ = false;
      request_repaint();
    }
  });
}

void ICONPUSHBUTTON::request_repaint() {
  // Every request is counted, including those that update() merges into a single paint;
  // repaint_requests reports this count.
  ++repaints_;
  update();
}

void ICONPUSHBUTTON::ICONUP(std::shared_ptr<const Icon> icon) {
  up_ = std::move(icon);
  // Filling down_ from up_ lets a button given only an up face show that face while pressed.
  if (!down_) down_ = up_;
  // The repaint is asked for only while the up face is showing, neither pressed nor disabled.
  // Before the first paint nothing is asked for, because the pending paint picks up the new face
  // anyway.
  if (!paint_pending_ && !pressed_ && !disabled_) request_repaint();
}

void ICONPUSHBUTTON::ICONDOWN(std::shared_ptr<const Icon> icon) {
  down_ = std::move(icon);
  if (!up_) up_ = down_;
  if (!paint_pending_ && pressed_ && !disabled_) request_repaint();
}

void ICONPUSHBUTTON::ICONDISABLED(std::shared_ptr<const Icon> icon) {
  disabled_icon_ = std::move(icon);
  if (!paint_pending_ && disabled_) request_repaint();
}

void ICONPUSHBUTTON::ENABLE() {
  // The flag and the repaint come before setEnabled, so the EnabledChange event that follows finds
  // disabled_ already matching and requests no second repaint.
  if (disabled_) {
    disabled_ = false;
    request_repaint();
  }
  setEnabled(true);
}

void ICONPUSHBUTTON::DISABLE() {
  if (!disabled_) {
    disabled_ = true;
    request_repaint();
  }
  setEnabled(false);
}

void ICONPUSHBUTTON::changeEvent(QEvent* e) {
  QPushButton::changeEvent(e);
  // disabled_ == isEnabled() means the flag disagrees with the widget, as when setEnabled is
  // called directly or a parent is disabled, not through ENABLE or DISABLE.
  if (e->type() == QEvent::EnabledChange && disabled_ == isEnabled()) {
    // Enabled or disabled from outside (the owner, a parent): drawn as it is.
    disabled_ = !isEnabled();
    request_repaint();
  }
}

void ICONPUSHBUTTON::FOCUSCHANGE(bool got_focus) {
  focus_ = got_focus;
  request_repaint();  // also when the flag did not change
}

void ICONPUSHBUTTON::focusInEvent(QFocusEvent* e) {
  QPushButton::focusInEvent(e);
  FOCUSCHANGE(true);
}

void ICONPUSHBUTTON::focusOutEvent(QFocusEvent* e) {
  QPushButton::focusOutEvent(e);
  FOCUSCHANGE(false);
}

const Icon* ICONPUSHBUTTON::shown_icon() const {
  // Without an up face no icon is drawn at all. A pressed button shows its down face even when
  // disabled, and a disabled button without a disabled face shows its up face.
  if (!up_) return nullptr;
  if (pressed_) return down_.get();
  if (disabled_ && disabled_icon_) return disabled_icon_.get();
  return up_.get();
}

int ICONPUSHBUTTON::icon_size() const {
  if (!up_) return 0;
  return std::max(0, height() - 4);  // a button lower than 4 pixels shows no icon
}

QRect ICONPUSHBUTTON::icon_rect() const {
  const int s = icon_size();
  // The square starts left_border_ pixels from the left and 2 from the top. For example, height 24
  // with the default border 4 gives QRect(4, 2, 20, 20).
  return s > 0 ? QRect(int(left_border_), 2, s, s) : QRect();
}

QRect ICONPUSHBUTTON::text_rect() const {
  // Edges as left, top, right, bottom; right and bottom lie outside the rectangle.
  const int w = width(), h = height();
  int l = 0, t = 0, r = w, b = h;
  // These one-pixel shifts match the panel rectangles in DRAWTHEBUTTON: inset when pressed or
  // focused, one pixel larger otherwise.
  if (pressed_ || focus_) {
    l += 1;
    t += 1;
  } else {
    r += 1;
    b += 1;
  }
  // Worked example with w=100, h=24 and icon size 20, not pressed: edges 0,0,101,25 become
  // 24,2,97,22, giving QRect(24, 2, 73, 20). Pressed, the same button gives QRect(25, 3, 71, 18).
  l += icon_size() + 4;
  t += 2;
  r -= 4;
  b -= 3;
  return QRect(l, t, r - l, b - t);
}

QColor ICONPUSHBUTTON::caption_colour() const {
  // With 0, the palette's ButtonText is used. Otherwise the low byte is red, the next byte green
  // and the third blue, so 0x0000FF gives pure red; the top byte is ignored.
  if (text_colour_ == 0) return palette().color(QPalette::ButtonText);
  return QColor(int(text_colour_ & 0xff), int((text_colour_ >> 8) & 0xff), int((text_colour_ >> 16) & 0xff));
}

void ICONPUSHBUTTON::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DRAWTHEBUTTON(p);
}

void ICONPUSHBUTTON::DRAWTHEBUTTON(QPainter& p) {
  // Clearing the flag here lets later face assignments request repaints.
  paint_pending_ = false;
  const int w = width(), h = height();
  const QColor btn_text = palette().color(QPalette::ButtonText);

  // Frame.
  QStyleOptionButton frame;
  frame.initFrom(this);
  // The focus state is removed from the style option because this code draws its own outline and
  // focus rectangle.
  frame.state &= ~QStyle::State_HasFocus;
  // When focused or pressed, a one-pixel outline in the button-text colour is drawn and the panel
  // is inset by one. Otherwise the panel reaches one pixel past the right and bottom edges.
  if (pressed_ || focus_) {
    p.setPen(QPen(btn_text, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    frame.rect = QRect(1, 1, w - 1, h - 1);
    frame.state |= pressed_ ? QStyle::State_Sunken : QStyle::State_Raised;
  } else {
    frame.rect = QRect(0, 0, w + 1, h + 1);
    frame.state |= QStyle::State_Raised;
  }
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &p, this);

  // Icon: it does not move when the button is pressed.
  if (const Icon* icon = shown_icon(); icon && icon_size() > 0) p.drawPixmap(icon_rect(), icon->pixmap());

  // Caption on one line, centred; "&" marks the mnemonic.
  p.setFont(font());
  QRect tr = text_rect();
  const int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
  // A disabled caption is drawn twice, light offset by (1,1) under dark, and it does not move when
  // the button is pressed.
  if (disabled_) {
    p.setPen(palette().color(QPalette::Light));
    p.drawText(tr.translated(1, 1), flags, text());
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(tr, flags, text());
  } else {
    // setTopLeft moves only the top-left corner, so the rectangle shrinks by one pixel each way,
    // on top of the shift text_rect already applies when pressed.
    if (pressed_) tr.setTopLeft(tr.topLeft() + QPoint(1, 1));
    p.setPen(caption_colour());
    p.drawText(tr, flags, text());
  }
  if (focus_) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    // The focus rectangle follows the caption rectangle, including any pressed shift.
    fr.rect = tr;
    fr.backgroundColor = palette().color(QPalette::Button);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
  }
}

} // namespace zeva::ui

#include "moc_icon_push_button.cpp"
