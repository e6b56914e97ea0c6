#pragma once
// RIGHTSLE, the base of the edit fields with a button at their right edge, and
// its variants:
//  - FILESLE / PBFILESLE with FILEPB: a double click (or the magnifier button)
//    asks for a file to open, a folder or a file to save as;
//  - DATESLE with DATEPB: a date field with a calendar button and a context
//    menu "&Today" / "&Calendar...";
//  - SEARCHSLE with SEARCHPB: asks the owner to search for its text;
//  - TIMERSLE: shows the clock time or an elapsed time.
//
// A RIGHTSLE with a date field description steps its date with the keypad's plus
// and minus keys and opens the calendar dialog on a double click; with a numeric
// one it keeps its number right-aligned in the field's width with its decimals;
// without one it is a plain edit.
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "controls/ui/bitmap_button.h"

namespace zeva::ui {

enum class FieldType { None, Numeric, Date };

class RIGHTSLE : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(bool LALIGNCALENDARLEFT MEMBER LALIGNCALENDARLEFT)
  Q_PROPERTY(int FIRSTDAYOFTHEWEEK MEMBER FIRSTDAYOFTHEWEEK)
public:
  static constexpr int kCommandToday = 7754;
  static constexpr int kCommandCalendar = 7755;

  RIGHTSLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());

  QPointer<WMBITMAPBUTTON> OPB;
  bool LPENDINGMINUS = false;
  bool LREPLACEALL = true;
  bool LALIGNCALENDARLEFT = true;
  int FIRSTDAYOFTHEWEEK = 0;

  int control_id() const { return id_; }

  // What the field holds: value type, width of the formatted text and decimals.
  void set_value_format(FieldType type, int width = 10, int decimals = 0);
  FieldType field_type() const { return type_; }
  int LENGTH() const { return width_; }
  int decimals() const { return decimals_; }

  // The value of a date field (null when its text is no date).
  QDate date_value() const;
  void set_date_value(const QDate& d);
  // The value of a numeric field.
  double number_value() const;
  void set_number_value(double v);

  // Numeric entry of one key; code is the key or character code.
  void PROCESSNUM(int code, bool key_down);
  // Keypad plus (+1 day) and minus (-1 day) of a date field.
  void CALKEYDOWN(int key);
  // A menu command sent to the edit: 7754 today, 7755 the calendar.
  void COMMAND(int id);
  virtual void MOUSEBUTTONDOUBLECLICK();
  void SHOWCALENDAR();
  void INVALIDACTION();
  // The number text formatted to the field's width and decimals.
  QString SETFIELD(QString text, int sign = 1) const;
  QString ZEROPAD() const;
  void ENABLE();
  void DISABLE();

  // The calendar dialog's run; tests replace it (null date: nothing picked).
  std::function<QDate(RIGHTSLE*)> run_calendar;

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

  QPointer<QMenu> context_menu_;

private:
  int id_;
  FieldType type_ = FieldType::None;
  int width_ = 10;
  int decimals_ = 0;
};

// The context menu of DATESLE: "&Today" (7754) and "&Calendar..." (7755).
class PEDATESLECONTEXTMENU : public QMenu {
  Q_OBJECT
public:
  explicit PEDATESLECONTEXTMENU(RIGHTSLE* edit);
  QAction* today() const { return today_; }
  QAction* calendar() const { return calendar_; }

private:
  QAction* today_;
  QAction* calendar_;
};

class FILESLE : public RIGHTSLE {
  Q_OBJECT
public:
  FILESLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());

  QString SDBFNAME;
  int NDIALOGTYPE = 1;  // 1 open, 2 folder, anything else save-as
  QString SFDIALOGCAPTION;
  QStringList XFILTER;
  QStringList XFILTERDESC;

  void MOUSEBUTTONDOUBLECLICK() override;

protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class FILEPB : public WMBITMAPBUTTON {
  Q_OBJECT
public:
  FILEPB(QWidget* owner, int id, QPoint origin, QSize size, FILESLE* edit);
  FILESLE* OSLE;

protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class PBFILESLE : public FILESLE {
  Q_OBJECT
public:
  // Without a size the edit has no button until attach_button() once it is placed.
  PBFILESLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());
  // Places the button at the edit's right edge (again after the edit's own
  // geometry changed); the edit gives up the button's width.
  void attach_button();
};

class DATESLE : public RIGHTSLE {
  Q_OBJECT
public:
  DATESLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());
  PEDATESLECONTEXTMENU* context_menu() const;
};

class DATEPB : public WMBITMAPBUTTON {
  Q_OBJECT
public:
  DATEPB(QWidget* owner, int id, QPoint origin, QSize size, DATESLE* edit);
  DATESLE* OSLE;

protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class SEARCHSLE : public RIGHTSLE {
  Q_OBJECT
public:
  SEARCHSLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());
  // The owner's method called with (QObject* edit, QString text).
  QByteArray SYMMETHOD = "SLESEARCH";
  void MOUSEBUTTONDOUBLECLICK() override;

protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class SEARCHPB : public WMBITMAPBUTTON {
  Q_OBJECT
public:
  SEARCHPB(QWidget* owner, int id, QPoint origin, QSize size, SEARCHSLE* edit);
  SEARCHSLE* OSLE;

protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class TIMERSLE : public RIGHTSLE {
  Q_OBJECT
public:
  TIMERSLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());
  ~TIMERSLE() override;

  int NTIMERID = 0;
  unsigned NACCUMSECONDS = 0;
  double RSTARTSECONDS = 0;
  int NTIMERSTYLE = 1;
  int NTIMERINTERVAL = 500;

  void INTERVAL(int ms) { NTIMERINTERVAL = ms; }
  void STYLE(int style) { NTIMERSTYLE = style; }
  TIMERSLE& START();
  TIMERSLE& STOP();
  void RESET();
  void TIMER();

  // Seconds on a monotonic clock; tests replace it.
  std::function<double()> clock;

protected:
  void timerEvent(QTimerEvent* e) override;
};

} // namespace zeva::ui
