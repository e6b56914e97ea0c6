/*
 * Implements the edit fields with a button at their right edge. RIGHTSLE handles keys in one of
 * three ways: a date field steps its date, a numeric field goes through PROCESSNUM's fixed-width
 * editing, and a plain field passes keys to QLineEdit. Each subclass uses the attach template to
 * place a WMBITMAPBUTTON at its right edge. A left release on that button calls back into the edit
 * (MOUSEBUTTONDOUBLECLICK or COMMAND), so the button and a double click open the same file dialog,
 * calendar or owner search. LREPLACEALL and LPENDINGMINUS carry state from one PROCESSNUM call to
 * the next. TIMERSLE's elapsed time is NACCUMSECONDS plus the span since RSTARTSECONDS while its
 * timer runs.
 */
#include "controls/ui/edits_right.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QTime>
#include <QTimerEvent>
#include <chrono>
#include <cmath>

#include "controls/ui/calendar_control.h"
#include "platform/message_service.h"
#include "platform/ui/file_dialogs.h"

namespace zeva::ui {

namespace {

// Maps the system locale's first weekday onto the calendar's numbering (1 Sunday, 2 Monday); any
// other first day gives 0.
int locale_first_day() {
  switch (QLocale::system().firstDayOfWeek()) {
    case Qt::Monday: return 2;
    case Qt::Sunday: return 1;
    default: return 0;
  }
}

// Default clock of TIMERSLE; only differences between two readings mean anything.
double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Separator that PROCESSNUM splits the number text at and rebuilds it around.
const QChar kSep('.');

} // namespace

// The field starts in replace-all mode, so the first key typed replaces the whole value; geometry
// is set only for a valid size, which the default QSize() is not.
RIGHTSLE::RIGHTSLE(QWidget* owner, int id, QPoint origin, QSize size) : QLineEdit(owner), id_(id) {
  LREPLACEALL = true;
  LALIGNCALENDARLEFT = true;
  LPENDINGMINUS = false;
  FIRSTDAYOFTHEWEEK = locale_first_day();
  if (size.isValid()) setGeometry(QRect(origin, size));
}

// A numeric field's text is reset at once to zero in the new format, e.g. width 10 and 2 decimals
// give six spaces then "0.00"; other fields keep their text.
void RIGHTSLE::set_value_format(FieldType type, int width, int decimals) {
  type_ = type;
  width_ = width;
  decimals_ = decimals;
  if (type == FieldType::Numeric) {
    setAlignment(Qt::AlignRight);
    setText(SETFIELD(QStringLiteral("0")));
  }
}

QDate RIGHTSLE::date_value() const { return date_from_text(text()); }

void RIGHTSLE::set_date_value(const QDate& d) { setText(date_to_text(d)); }

// Commas and spaces are stripped before parsing; text that still does not parse reads as 0.
double RIGHTSLE::number_value() const {
  QString t = text();
  t.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok ? v : 0.0;
}

void RIGHTSLE::set_number_value(double v) { setText(SETFIELD(QString::number(v, 'f', decimals_))); }

// Writes the value with exactly decimals_ places, padded on the left with spaces to width_; a
// longer result is not cut. Example: "1,234.5" with 2 decimals and width 10 gives "   1234.50". A
// sign of -1 negates the value, which is how '+' removes a minus.
QString RIGHTSLE::SETFIELD(QString text, int sign) const {
  text.remove(QLatin1Char(','));
  text.remove(QLatin1Char(' '));  // "-    12.50" reads as -12.5
  bool ok = false;
  double v = text.toDouble(&ok);
  if (!ok) v = 0.0;
  v *= sign;
  // -0.0 compares equal to 0.0, so this assignment turns a negative zero into a positive one.
  if (v == 0.0) v = 0.0;  // no "-0.00"
  return QString::number(v, 'f', decimals_).rightJustified(width_, QLatin1Char(' '));
}

// The value truncated toward zero and left-padded with zeros, e.g. 42.9 with width 5 gives
// "00042"; a non-numeric field reads its trimmed text, and unparsable text gives 0.
QString RIGHTSLE::ZEROPAD() const {
  const qlonglong v = static_cast<qlonglong>(type_ == FieldType::Numeric ? number_value() : text().trimmed().toDouble());
  return QString::number(v).rightJustified(width_, QLatin1Char('0'));
}

void RIGHTSLE::INVALIDACTION() { messages().beep(0, 0); }

void RIGHTSLE::ENABLE() {
  setReadOnly(false);
  setEnabled(true);
}

void RIGHTSLE::DISABLE() {
  setReadOnly(true);
  setEnabled(false);
}

void RIGHTSLE::PROCESSNUM(int code, bool key_down) {
  const QChar ch(code);
  const int dec = decimals_;
  QString T = text();
  int S = hasSelectedText() ? selectionStart() : cursorPosition();
  const int F = hasSelectedText() ? selectionEnd() : S;
  int caret = S;
  bool set = true, cleared = false;
  int P = T.indexOf(kSep) + 1;
  bool in_dec = dec >= 1 && P < S + 1;
  // Selection.
  if (S != F && !LREPLACEALL) {
    // A selection covering the whole text switches to replace-all mode; a partial one is cut out
    // of T, and cleared tells the Backspace/Delete branch the deletion is already done.
    if (S == 0 && F == T.size()) {
      LREPLACEALL = true;
    } else {
      T.remove(S, F - S);
      caret = F;
    }
    if (code == 8 || code == 46) {
      S = S + 1;
      cleared = true;
    } else {
      cleared = !key_down;
    }
  }
  // Navigation keys (and the characters with their codes).
  if ((code == 35 || code == 36 || code == 37 || code == 39 || code == 9) && (LREPLACEALL || S != F)) {
    T = text();
    LREPLACEALL = false;
    S = caret = dec >= 1 ? P - 1 : F;
  }
  // Split into integer part and fraction.
  QString I, Fr;
  // Without a separator both parts start as "0", so there is always an integer and a fraction to
  // rebuild.
  if (dec >= 1) {
    const int at = T.indexOf(kSep);
    if (T.isEmpty() || at < 0) {
      I = QStringLiteral("0");
      Fr = QStringLiteral("0");
    } else {
      I = T.left(at);
      Fr = T.mid(at + 1);
    }
  } else {
    I = T;
  }
  int p = in_dec ? S - static_cast<int>(I.size()) : 0;
  const QString zeros(dec, QLatin1Char('0'));
  auto new_p = [](const QString& t) { return static_cast<int>(t.indexOf(kSep)) + 1; };
  // Replace-all starts a new value. '.' gives "0." with the caret after the separator. '-' resets
  // to zero and leaves the minus pending for the next digit. Any other character becomes the whole
  // integer part, and a non-digit parses as 0. Example: width 10, 2 decimals, '7' gives "
  // 7.00" with the caret at 7, just before the separator.
  if (LREPLACEALL) {
    if (ch == kSep) {
      if (in_dec) {
        set = false;
      } else {
        in_dec = true;
        I = QStringLiteral("0");
        Fr = zeros;
        ++caret;
      }
    } else if (ch == QLatin1Char('-')) {
      LPENDINGMINUS = true;
      I = QStringLiteral("0");
      Fr = zeros;
    } else {
      I = QString(ch);
      Fr = zeros;
    }
    if (set) {
      T = SETFIELD(dec >= 1 ? I + kSep + Fr : I);
      LREPLACEALL = false;
      if (dec == 0)
        caret = T.size();
      else
        caret = in_dec ? new_p(T) : new_p(T) - 1;
    }
  } else if (key_down && (code == 8 || code == 46)) {
    // Both Backspace and Delete remove the character before the caret here. In the fraction, later
    // digits move left and SETFIELD refills with zeros: "      7.25" with the caret at 10 gives "
    // 7.20".
    if (!cleared) {
      if (in_dec) {
        p = p - 1;
        if (p <= 1) {
          if (p >= 1 && p <= Fr.size()) Fr.remove(p - 1, 1);
        } else {
          Fr = Fr.left(p - 1) + Fr.mid(p) + QString(dec - 1, QLatin1Char('0'));
        }
        --caret;
      } else if (S > 1) {
        if (S <= I.size()) I.remove(S - 1, 1);
      } else {
        I = I.mid(S);
      }
      T = SETFIELD(dec >= 1 ? I + kSep + Fr.left(dec) : I);
      QString probe = T;
      // Once the value is zero the caret goes back before the separator (or to the end without
      // decimals), where the next digit is entered.
      if (probe.remove(QLatin1Char(' ')).toDouble() == 0.0) caret = dec == 0 ? T.size() : new_p(T) - 1;
    }
  } else if (code == 35 || code == 36 || code == 37 || code == 39) {
    // no change
  } else if (ch == QLatin1Char('-') && !T.contains(QLatin1Char('-'))) {
    T = SETFIELD(QStringLiteral("-") + I + (dec >= 1 ? kSep + Fr.left(dec) : QString()));
  } else if (ch == QLatin1Char('+') && T.contains(QLatin1Char('-'))) {
    T = SETFIELD(I + (dec >= 1 ? kSep + Fr.left(dec) : QString()), -1);
  } else if (ch == kSep) {
    if (!in_dec && dec >= 1) ++caret;
  } else if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
    const QString minus = LPENDINGMINUS ? QStringLiteral("-") : QString();
    if (in_dec) {
      // Right after the separator a digit is inserted and pushes the others right; further on it
      // replaces the rest of the fraction. Only decimals_ digits are kept: fraction "25" with the
      // caret after '2' and '9' typed gives "29".
      const QString nf = p <= 1 ? QString(ch) + Fr : Fr.left(p - 1) + ch;
      T = SETFIELD(minus + I + kSep + nf.left(dec));
      LPENDINGMINUS = false;
      if (!cleared) ++caret;
    } else {
      // A caret inside the left padding is moved to the first digit, so the new digit goes in
      // front of the existing ones.
      if (S >= 1 && S <= I.size() && I[S - 1] == QLatin1Char(' ')) {
        while (S >= 1 && S <= I.size() && I[S - 1] == QLatin1Char(' ') && S < I.size()) ++S;
        --S;
        caret = S;
      }
      QString lead = I;
      while (lead.startsWith(QLatin1Char(' '))) lead.remove(0, 1);
      // Counts what takes width: significant integer digits, separator and decimals. At width_ the
      // digit is refused with a beep, so width 10 with 2 decimals allows seven integer digits.
      const int current = dec >= 1 ? static_cast<int>(lead.size() + 1 + Fr.left(dec).size()) : static_cast<int>(lead.size());
      if (current < width_) {
        I = I.left(S) + ch + I.mid(S);
      } else {
        INVALIDACTION();
      }
      // The caret index is not changed because the right-aligned text grows to the left. Example:
      // "      7.00" with the caret at 7 and '8' typed gives "     78.00", with the caret still at
      // 7, between '8' and '.'.
      const QString whole = dec >= 1 ? I + kSep + Fr.left(dec) : I;
      T = SETFIELD(minus + whole.right(width_));
      LPENDINGMINUS = false;
      setModified(true);
    }
  }
  setText(T);
  setModified(true);
  // Clamped because the computed caret can point past the rebuilt text.
  setCursorPosition(std::clamp<int>(caret, 0, T.size()));
}

// Acts only when the text parses as a date; the field is marked modified even for a key other than
// plus or minus.
void RIGHTSLE::CALKEYDOWN(int key) {
  if (type_ != FieldType::Date) return;
  const QDate d = date_value();
  if (!d.isValid()) return;
  if (key == Qt::Key_Plus) set_date_value(d.addDays(1));
  else if (key == Qt::Key_Minus) set_date_value(d.addDays(-1));
  setModified(true);
}

void RIGHTSLE::COMMAND(int id) {
  if (type_ != FieldType::Date || isReadOnly()) return;
  if (id == kCommandCalendar) SHOWCALENDAR();
  else if (id == kCommandToday) set_date_value(QDate::currentDate());
}

// The test hook run_calendar replaces the dialog when set. A null result leaves the text alone,
// and focus returns to the edit whether or not a date was picked.
void RIGHTSLE::SHOWCALENDAR() {
  if (type_ != FieldType::Date) return;
  QDate picked;
  if (run_calendar) {
    picked = run_calendar(this);
  } else {
    DLGPECALENDAR dlg(parentWidget() ? parentWidget() : this, this);
    picked = dlg.run();
  }
  if (picked.isValid()) set_date_value(picked);
  setFocus();
}

// FILESLE and SEARCHSLE override this, and the buttons' releases call it too.
void RIGHTSLE::MOUSEBUTTONDOUBLECLICK() {
  if (type_ == FieldType::Date && !isReadOnly()) SHOWCALENDAR();
}

// For a date field, keypad plus and minus step the date, while other '+' and '-' keys never reach
// the text and beep only when the text is no date. A numeric field sends Backspace and Delete to
// PROCESSNUM with key_down true, and characters with key_down false.
void RIGHTSLE::keyPressEvent(QKeyEvent* e) {
  if (type_ == FieldType::Date) {
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (keypad && (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Minus)) {
      if (!isReadOnly()) CALKEYDOWN(e->key());
      return;
    }
    if (e->text() == QLatin1String("+") || e->text() == QLatin1String("-")) {
      if (!date_value().isValid()) INVALIDACTION();
      return;
    }
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (type_ == FieldType::Numeric) {
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) {
      QLineEdit::keyPressEvent(e);
      return;
    }
    // Navigation lets PROCESSNUM leave replace-all mode or a selection, then the base class moves
    // the caret; these keys are not blocked on read-only fields.
    switch (e->key()) {
      case Qt::Key_Backspace:
        if (!isReadOnly()) PROCESSNUM(8, true);
        return;
      case Qt::Key_Delete:
        if (!isReadOnly()) PROCESSNUM(46, true);
        return;
      case Qt::Key_End:
      case Qt::Key_Home:
      case Qt::Key_Left:
      case Qt::Key_Right: {
        const int code = e->key() == Qt::Key_End ? 35 : e->key() == Qt::Key_Home ? 36 : e->key() == Qt::Key_Left ? 37 : 39;
        PROCESSNUM(code, true);
        QLineEdit::keyPressEvent(e);
        return;
      }
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        QLineEdit::keyPressEvent(e);
        return;
      default: break;
    }
    // Other keys producing text become character codes for PROCESSNUM; keys without text fall
    // through to the plain edit.
    if (!e->text().isEmpty()) {
      if (!isReadOnly()) PROCESSNUM(e->text().at(0).unicode(), false);
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

// A left double click in a numeric field selects everything and re-enters replace-all mode, so the
// next digit starts a new value; a date field ignores other buttons' double clicks.
void RIGHTSLE::mouseDoubleClickEvent(QMouseEvent* e) {
  if (type_ == FieldType::Numeric && e->button() == Qt::LeftButton) {
    setFocus();
    selectAll();
    LREPLACEALL = true;
    return;
  }
  if (type_ == FieldType::Date) {
    if (e->button() == Qt::LeftButton && !isReadOnly()) MOUSEBUTTONDOUBLECLICK();
    return;
  }
  QLineEdit::mouseDoubleClickEvent(e);
}

void RIGHTSLE::contextMenuEvent(QContextMenuEvent* e) {
  if (context_menu_) {
    context_menu_->exec(e->globalPos());
    return;
  }
  QLineEdit::contextMenuEvent(e);
}

// Each action carries its command id as data, and triggered passes it to COMMAND; the QPointer
// makes a trigger after the edit is gone do nothing.
PEDATESLECONTEXTMENU::PEDATESLECONTEXTMENU(RIGHTSLE* edit) : QMenu(edit) {
  setObjectName(QStringLiteral("PEDATESLECONTEXTMENU"));
  today_ = addAction(QStringLiteral("&Today"));
  today_->setObjectName(QStringLiteral("FILENEW"));
  today_->setStatusTip(QStringLiteral("Create a new file"));
  today_->setData(RIGHTSLE::kCommandToday);
  calendar_ = addAction(QStringLiteral("&Calendar..."));
  calendar_->setObjectName(QStringLiteral("FILEOPEN"));
  calendar_->setStatusTip(QStringLiteral("Open a file"));
  calendar_->setData(RIGHTSLE::kCommandCalendar);
  QPointer<RIGHTSLE> target(edit);
  connect(this, &QMenu::triggered, this, [target](QAction* a) {
    if (target) target->COMMAND(a->data().toInt());
  });
}

// ---- file-name edit ----

FILESLE::FILESLE(QWidget* owner, int id, QPoint origin, QSize size) : RIGHTSLE(owner, id, origin, size) {}

// NDIALOGTYPE 2 asks for a folder and appends SDBFNAME after a separator when it is set, e.g.
// "/data" and "x" give "/data/x"; a cancelled or empty choice leaves the text unchanged.
void FILESLE::MOUSEBUTTONDOUBLECLICK() {
  FileDialogRequest req;
  if (NDIALOGTYPE == 2) {
    req.kind = FileDialogKind::Folder;
    req.owner = this;
    req.title = SFDIALOGCAPTION.toStdString();
    const auto chosen = ask_folder(req);
    if (!chosen || chosen->empty()) return;
    QString path = QString::fromStdString(chosen->string());
    if (!SDBFNAME.isEmpty()) {
      if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('/');
      path += SDBFNAME;
    }
    setText(path);
    return;
  }
  // Open and save-as start from the current text; filter i pairs entry i of XFILTERDESC (empty
  // when that list is shorter) with XFILTER's pattern.
  req.kind = NDIALOGTYPE == 1 ? FileDialogKind::Open : FileDialogKind::SaveAs;
  req.owner = parentWidget() ? parentWidget() : this;
  req.file_name = text().toStdString();
  if (XFILTER.isEmpty()) {
    req.filters.emplace_back("All FIles", "*.*");
  } else {
    for (qsizetype i = 0; i < XFILTER.size(); ++i)
      req.filters.emplace_back(XFILTERDESC.value(i).toStdString(), XFILTER[i].toStdString());
  }
  const auto chosen = NDIALOGTYPE == 1 ? ask_open_file(req) : ask_save_file(req);
  if (chosen && !chosen->empty()) setText(QString::fromStdString(chosen->string()));
}

// A left double click is the edit's own, whatever its read-only state.
void FILESLE::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    MOUSEBUTTONDOUBLECLICK();
    return;
  }
  RIGHTSLE::mouseDoubleClickEvent(e);
}

FILEPB::FILEPB(QWidget* owner, int id, QPoint origin, QSize size, FILESLE* edit)
    : WMBITMAPBUTTON(owner, id, origin, size), OSLE(edit) {
  // Tab focus only, so a click on the button leaves the focus in the edit.
  setFocusPolicy(Qt::TabFocus);
  HBITMAPUP = button_bitmap(QStringLiteral("IBM_MAGNIFUP"));
  HBITMAPDOWN = button_bitmap(QStringLiteral("IBM_MAGNIFDN"));
}

void FILEPB::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    WMBITMAPBUTTON::mouseReleaseEvent(e);
    return;
  }
  // The release goes to the edit, never to the push button (no click).
  setDown(false);
  // The pressed and bitmap states are reset here because the base release handler is skipped.
  BM_SETSTATE(false);
  if (OSLE && !OSLE->isReadOnly()) OSLE->MOUSEBUTTONDOUBLECLICK();
}

PBFILESLE::PBFILESLE(QWidget* owner, int id, QPoint origin, QSize size) : FILESLE(owner, id, origin, size) {
  // An edit placed later gets its button then: one attached to the unplaced
  // edit would stand at the edit's default place, over the dialog's other controls.
  if (size.isValid()) attach_button();
}

namespace {
// The button's rectangle at the edit's right edge: 30 wide, level with the
// edit's top and one unit below its bottom; the edit gives up 30 units.
template <class Button, class Edit>
Button* attach(Edit* edit, int id) {
  // Example: an edit at x 10, 100 wide and 20 high shrinks to 70 wide, and the button goes to x
  // 82, sized 30 by 21.
  const QRect g = edit->geometry();
  auto* button = new Button(edit->parentWidget(), id, QPoint(g.x() + g.width() - 28, g.y()), QSize(30, g.height() + 1), edit);
  edit->resize(g.width() - 30, g.height());
  return button;
}
} // namespace

void PBFILESLE::attach_button() {
  if (OPB) {
    // Gone from the dialog now, not once the event loop turns: a modal
    // dialog's own loop would leave it standing the dialog's whole life.
    OPB->hide();
    OPB->deleteLater();
  }
  auto* b = attach<FILEPB>(this, 10102);
  OPB = b;
  b->show();
}

// ---- date edit ----

DATEPB::DATEPB(QWidget* owner, int id, QPoint origin, QSize size, DATESLE* edit)
    : WMBITMAPBUTTON(owner, id, origin, size), OSLE(edit) {
  setFocusPolicy(Qt::TabFocus);
  HBITMAPUP = button_bitmap(QStringLiteral("IBM_CALUP"));
  HBITMAPDOWN = button_bitmap(QStringLiteral("IBM_CALDN"));
}

// A left release on an editable date field opens the calendar through COMMAND; otherwise it is a
// normal button release.
void DATEPB::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && OSLE && !OSLE->isReadOnly()) {
    setDown(false);
    BM_SETSTATE(false);
    OSLE->COMMAND(RIGHTSLE::kCommandCalendar);
    return;
  }
  WMBITMAPBUTTON::mouseReleaseEvent(e);
}

// Unlike PBFILESLE, the button is attached at once from this geometry. The field starts with a
// null date's text, and weeks start on Sunday whatever the locale.
DATESLE::DATESLE(QWidget* owner, int id, QPoint origin, QSize size) : RIGHTSLE(owner, id, origin, size) {
  auto* b = attach<DATEPB>(this, 10101);
  OPB = b;
  b->show();
  set_value_format(FieldType::Date, 10, 0);
  context_menu_ = new PEDATESLECONTEXTMENU(this);
  set_date_value(QDate());
  FIRSTDAYOFTHEWEEK = 1;
}

// Null when context_menu_ is gone or holds a menu of another type.
PEDATESLECONTEXTMENU* DATESLE::context_menu() const { return qobject_cast<PEDATESLECONTEXTMENU*>(context_menu_.data()); }

// ---- search edit ----

SEARCHPB::SEARCHPB(QWidget* owner, int id, QPoint origin, QSize size, SEARCHSLE* edit)
    : WMBITMAPBUTTON(owner, id, origin, size), OSLE(edit) {
  HBITMAPUP = button_bitmap(QStringLiteral("IBM_MAGNIFUP"));
  HBITMAPDOWN = button_bitmap(QStringLiteral("IBM_MAGNIFDN"));
}

// Unlike the file and date buttons, the base release still runs after the search.
void SEARCHPB::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && OSLE && !OSLE->isReadOnly()) OSLE->MOUSEBUTTONDOUBLECLICK();
  WMBITMAPBUTTON::mouseReleaseEvent(e);
}

SEARCHSLE::SEARCHSLE(QWidget* owner, int id, QPoint origin, QSize size) : RIGHTSLE(owner, id, origin, size) {
  SYMMETHOD = "SLESEARCH";
  auto* b = attach<SEARCHPB>(this, 10103);
  OPB = b;
  b->show();
}

void SEARCHSLE::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    MOUSEBUTTONDOUBLECLICK();
    return;
  }
  RIGHTSLE::mouseDoubleClickEvent(e);
}

// Calls the parent's method named by SYMMETHOD with this edit and its text, e.g.
// "SLESEARCH(QObject*,QString)". The method must be a slot or invokable, and it runs before this
// returns. The read-only state is checked only by SEARCHPB.
void SEARCHSLE::MOUSEBUTTONDOUBLECLICK() {
  QObject* owner = parentWidget();
  if (!owner) return;
  const QByteArray sig = QMetaObject::normalizedSignature(SYMMETHOD + "(QObject*,QString)");
  if (owner->metaObject()->indexOfMethod(sig.constData()) < 0) return;  // no such method: ignored
  QMetaObject::invokeMethod(owner, SYMMETHOD.constData(), Qt::DirectConnection, Q_ARG(QObject*, this),
                            Q_ARG(QString, text()));
}

// ---- timer edit ----

TIMERSLE::TIMERSLE(QWidget* owner, int id, QPoint origin, QSize size) : RIGHTSLE(owner, id, origin, size) {
  clock = monotonic_seconds;
}

TIMERSLE::~TIMERSLE() {
  if (NTIMERID) killTimer(NTIMERID);
}

// A second START while running does nothing; the display updates at once instead of after the
// first tick.
TIMERSLE& TIMERSLE::START() {
  if (NTIMERID == 0) {
    NTIMERID = startTimer(NTIMERINTERVAL);
    RSTARTSECONDS = clock();
    TIMER();
  }
  return *this;
}

// Only whole seconds are added: a run of 2.7 seconds adds 2.
TIMERSLE& TIMERSLE::STOP() {
  if (NTIMERID != 0) {
    killTimer(NTIMERID);
    NTIMERID = 0;
    NACCUMSECONDS += static_cast<unsigned>(clock() - RSTARTSECONDS);
  }
  return *this;
}

// The text becomes "0" whatever the style.
void TIMERSLE::RESET() {
  STOP();
  RSTARTSECONDS = 0;
  NACCUMSECONDS = 0;
  setText(QStringLiteral("0"));
}

// Example: 90 accumulated and 45.6 running give "135" in style 1, "2" in style 2 and "2.26" in
// style 3; style 0 shows the clock time, and other styles leave the text.
void TIMERSLE::TIMER() {
  const double running = NTIMERID ? clock() - RSTARTSECONDS : 0.0;
  const unsigned whole = NACCUMSECONDS + static_cast<unsigned>(running);
  switch (NTIMERSTYLE) {
    case 0: setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); break;
    case 1: setText(QString::number(whole)); break;
    case 2: setText(QString::number(whole / 60)); break;
    case 3: setText(QString::number((NACCUMSECONDS + running) / 60.0, 'f', 2)); break;
    default: break;
  }
}

// Only this edit's own timer updates the display; every timer event still goes on to the base
// class.
void TIMERSLE::timerEvent(QTimerEvent* e) {
  if (e->timerId() == NTIMERID) TIMER();
  RIGHTSLE::timerEvent(e);
}

} // namespace zeva::ui

#include "moc_edits_right.cpp"
