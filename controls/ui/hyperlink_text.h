#pragma once
// FIXEDTEXTHYPERLINK: a static text that acts as a hyperlink (blue on white; a
// press of the left button opens LINK, or the caption when LINK is empty, with
// the desktop's default program). Only http, https and mailto links are opened.
//
// NEWDIALOGWINDOW, NEWDATADIALOG and NEWDATAWINDOW are the dialog and data
// window with mouse tracking: when the widget under the cursor changes, they
// call MOUSEEXIT on the one left and MOUSEENTER on the one entered, each only
// when the widget has an invokable method of that name. The hyperlink shows
// its hand cursor only inside such a window.
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <functional>

#include "platform/ui/dialog.h"
#include "platform/ui/shell_window.h"

namespace zeva::ui {

// True for the links a hyperlink text may open: http://, https:// and mailto:.
bool hyperlink_allowed(const QString& link);
// Opens an allowed link with xdg-open (argument vector, no shell); false when
// the link is refused or the program cannot be started.
bool open_hyperlink(const QString& link);

class FIXEDTEXTHYPERLINK : public QLabel {
  Q_OBJECT
public:
  FIXEDTEXTHYPERLINK(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize(),
                     const QString& text = QString());

  QString LINK;
  int control_id() const { return id_; }
  // What a click opens; tests replace it.
  std::function<bool(const QString&)> opener = open_hyperlink;
  // The link of a click: LINK, else the caption.
  QString target() const { return LINK.isEmpty() ? text() : LINK; }

  Q_INVOKABLE void MOUSEENTER();
  Q_INVOKABLE void MOUSEEXIT();

protected:
  void mousePressEvent(QMouseEvent* e) override;

private:
  int id_;
  bool saved_ = false;
  QCursor saved_cursor_;
  bool had_cursor_ = false;
};

// Mouse tracking of one window: watches mouse moves and enters inside the
// window and tells the widgets under the cursor when it changes.
class MouseTracker : public QObject {
  Q_OBJECT
public:
  explicit MouseTracker(QWidget* window);
  // One check with the cursor at a global position (what a mouse move runs).
  void check(QPoint global);
  QWidget* last_object() const { return last_; }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  QWidget* window_;
  QPointer<QWidget> last_;
  bool busy_ = false;
};

class NEWDIALOGWINDOW : public Dialog {
  Q_OBJECT
public:
  NEWDIALOGWINDOW(QWidget* owner, const QString& class_name);
  MouseTracker* tracker() const { return tracker_; }

private:
  MouseTracker* tracker_;
};

class NEWDATADIALOG : public Dialog {
  Q_OBJECT
public:
  NEWDATADIALOG(QWidget* owner, const QString& class_name);
  MouseTracker* tracker() const { return tracker_; }

private:
  MouseTracker* tracker_;
};

class NEWDATAWINDOW : public ChildWindow {
  Q_OBJECT
public:
  NEWDATAWINDOW(ShellWindow* shell, const QString& class_name);
  MouseTracker* tracker() const { return tracker_; }

private:
  MouseTracker* tracker_;
};

} // namespace zeva::ui
