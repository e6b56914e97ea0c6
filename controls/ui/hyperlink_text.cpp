/*
 * Implements the hyperlink text and the mouse tracking of the three window classes. A MouseTracker
 * filters the events of the whole application. On each mouse move, enter or hover move over its
 * window or any descendant, it finds the widget under the cursor. When that widget changes, it
 * calls MOUSEEXIT on the old widget and MOUSEENTER on the new one, by name. FIXEDTEXTHYPERLINK
 * provides those two invokable methods to swap its cursor, and it opens its target through opener
 * on a left press.
 */
#include "controls/ui/hyperlink_text.h"

#include <QApplication>
#include <QMouseEvent>

#include "platform/process.h"

namespace zeva::ui {

bool hyperlink_allowed(const QString& link) {
  // Trimming and lower-casing first means spaces around the link and upper-case schemes do not
  // matter, so " MAILTO:x" passes.
  const QString l = link.trimmed().toLower();
  return l.startsWith(QLatin1String("http://")) || l.startsWith(QLatin1String("https://")) ||
         l.startsWith(QLatin1String("mailto:"));
}

bool open_hyperlink(const QString& link) {
  if (!hyperlink_allowed(link)) return false;
  return spawn_detached({"xdg-open", link.trimmed().toStdString()});
}

FIXEDTEXTHYPERLINK::FIXEDTEXTHYPERLINK(QWidget* owner, int id, QPoint origin, QSize size, const QString& text)
    : QLabel(text, owner), id_(id) {
  if (size.isValid()) setGeometry(QRect(origin, size));
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
  pal.setColor(QPalette::Window, QColor(255, 255, 255));
  setPalette(pal);
  setAutoFillBackground(true);
}

void FIXEDTEXTHYPERLINK::mousePressEvent(QMouseEvent* e) {
  // Opens on the press, not on the release; the press then goes on as usual.
  if (e->button() == Qt::LeftButton && opener) opener(target());
  QLabel::mousePressEvent(e);
}

void FIXEDTEXTHYPERLINK::MOUSEENTER() {
  // Remembers whether the label had its own cursor, so MOUSEEXIT can put that cursor back or fall
  // back to the inherited one.
  had_cursor_ = testAttribute(Qt::WA_SetCursor);
  saved_cursor_ = cursor();
  saved_ = true;
  setCursor(Qt::PointingHandCursor);
}

void FIXEDTEXTHYPERLINK::MOUSEEXIT() {
  // Without an earlier MOUSEENTER there is no saved cursor to restore.
  if (!saved_) return;
  if (had_cursor_)
    setCursor(saved_cursor_);
  else
    unsetCursor();
}

MouseTracker::MouseTracker(QWidget* window) : QObject(window), window_(window) {
  window->setMouseTracking(true);
  // The filter is installed on the whole application because moves are delivered to the child
  // widget under the cursor, not to the window.
  qApp->installEventFilter(this);
}

bool MouseTracker::eventFilter(QObject* watched, QEvent* e) {
  if ((e->type() == QEvent::MouseMove || e->type() == QEvent::Enter || e->type() == QEvent::HoverMove) &&
      watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w == window_ || window_->isAncestorOf(w)) check(QCursor::pos());
  }
  return QObject::eventFilter(watched, e);
}

namespace {
void call_if_any(QObject* o, const char* name) {
  // indexOfMethod needs the signature with its parentheses, which is why the names are passed with
  // "()".
  if (o && o->metaObject()->indexOfMethod(name) >= 0) {
    QByteArray method(name);
    method.chop(2);  // "MOUSEENTER()" -> "MOUSEENTER"
    QMetaObject::invokeMethod(o, method.constData(), Qt::DirectConnection);
  }
}
} // namespace

void MouseTracker::check(QPoint global) {
  // Stops a nested call of check while the MOUSEEXIT and MOUSEENTER handlers run.
  if (busy_) return;
  busy_ = true;
  QWidget* under = QApplication::widgetAt(global);
  // A widget outside this window counts as none, so leaving the window sends MOUSEEXIT to the last
  // widget.
  if (under && under != window_ && !window_->isAncestorOf(under)) under = nullptr;
  // last_ is a QPointer, so a deleted widget reads as null here and is never sent MOUSEEXIT.
  if (under != last_.data()) {
    call_if_any(last_.data(), "MOUSEEXIT()");
    last_ = under;
    call_if_any(under, "MOUSEENTER()");
  }
  busy_ = false;
}

NEWDIALOGWINDOW::NEWDIALOGWINDOW(QWidget* owner, const QString& class_name)
    : Dialog(owner, class_name), tracker_(new MouseTracker(this)) {}

NEWDATADIALOG::NEWDATADIALOG(QWidget* owner, const QString& class_name)
    : Dialog(owner, class_name), tracker_(new MouseTracker(this)) {}

NEWDATAWINDOW::NEWDATAWINDOW(ShellWindow* shell, const QString& class_name)
    : ChildWindow(shell, class_name), tracker_(new MouseTracker(this)) {}

} // namespace zeva::ui

#include "moc_hyperlink_text.cpp"
