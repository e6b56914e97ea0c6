/*
 * Implements typed edit fields whose key logic lives in free functions. ODI_SLE packs text,
 * selection and key into a TypedKey; odi_number_key or odi_date_key returns a TypedResult with the
 * new text and caret; the edit then applies it. Numbers are regrouped with commas after every key,
 * so commas_in maps caret positions between grouped text and a comma-free count. SMARTSLE empties
 * itself on the first printable key and moves focus to the next sibling SMARTSLE on Enter.
 */
#include "controls/ui/edits_typed.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>

#include "controls/ui/calendar_control.h"

namespace zeva::ui {

// A null date stays null; otherwise addMonths uses the last day of a shorter target month, so day
// 31 lands on day 30 of a 30-day month.
QDate DATE_ADDMONTH(const QDate& date, int months) {
  if (!date.isValid()) return QDate();
  return date.addMonths(months);
}

namespace {

// Subtracting this count turns a position in grouped text into a count of plain characters.
int commas_in(const QString& s, int n) {
  int c = 0;
  for (int i = 0; i < n && i < s.size(); ++i)
    if (s[i] == QLatin1Char(',')) ++c;
  return c;
}

// Sign, grouped integer digits, and the decimals when the text has a point.
QString format_number(QString text, int int_len, int decimals) {
  QString sign;
  if (text.startsWith(QLatin1Char('-'))) {
    sign = QStringLiteral("-");
    text.remove(0, 1);
  }
  const int dot = text.indexOf(QLatin1Char('.'));
  QString integer, dec;
  if (dot >= 0) {
    // Integer digits beyond int_len are dropped from the right, e.g. "-1234567.891" with 7 and 2
    // gives "-1,234,567.89".
    integer = text.left(dot).remove(QLatin1Char(',')).left(int_len);
    dec = text.mid(dot + 1).left(decimals);
  } else {
    integer = QString(text).remove(QLatin1Char(',')).left(int_len);
  }
  QString groups;
  while (integer.size() > 3) {
    groups = QLatin1Char(',') + integer.right(3) + groups;
    integer.chop(3);
  }
  QString out = sign + integer + groups;
  if (dot >= 0) out += QLatin1Char('.') + dec;
  return out;
}

} // namespace

// Removes the selection or one character (Backspace before the caret, Delete at it), applies the
// key and regroups, always marking the result changed. Example: "1,234" with the caret at 5 and
// '5' typed gives pos 5 and "12,345", so the caret is 5 plus one comma, 6.
TypedResult odi_number_key(const TypedKey& k, int int_len, int decimals) {
  const QString old = k.text;
  QString text = k.text;
  int start = k.start, finish = k.finish;
  const QChar ch = k.ch;
  const bool back = ch == QChar(8);
  if (start != finish) {
    text.remove(start, finish - start);
  } else if (k.del || back) {
    const int kk = k.del ? start + 1 : start;
    if (kk > 0) {
      if (kk - 1 < text.size()) text.remove(kk - 1, 1);
      start = kk - 1;
    }
  }
  int pos = start - commas_in(old, start);
  if (ch == QLatin1Char('-') && !text.startsWith(QLatin1Char('-'))) {
    text.prepend(QLatin1Char('-'));
    ++pos;
  } else if (ch == QLatin1Char('+') && text.startsWith(QLatin1Char('-'))) {
    text.remove(0, 1);
    if (pos > 0) --pos;
  } else if (ch == QLatin1Char(' ')) {
    text.clear();
    pos = 0;
  } else if (!k.del && (ch.isDigit() || ((ch == QLatin1Char('.') || ch == QLatin1Char(',')) && decimals != 0))) {
    QChar c = ch == QLatin1Char(',') ? QChar('.') : ch;
    // After a lone minus, the caret count has to include that minus.
    if (pos == 0 && text == QLatin1String("-")) ++pos;
    if (c.isDigit() || (c == QLatin1Char('.') && !text.contains(QLatin1Char('.')))) {
      text.insert(std::min<int>(start, text.size()), c);
      ++pos;
    }
    if (c == QLatin1Char('.')) {
      start = text.indexOf(QLatin1Char('.')) + 1;
      pos = start - commas_in(old, start);
    }
  }
  text = format_number(text, int_len, decimals);
  TypedResult r;
  r.text = text;
  r.caret = std::min<int>(pos + commas_in(text, start + 1), text.size());
  r.changed = true;
  return r;
}

// A key outside the accepted set returns the text unchanged with changed left false; digits are
// only taken in the first 10 positions.
TypedResult odi_date_key(const TypedKey& k, const QDate& today) {
  const QChar ch = k.ch;
  const bool back = ch == QChar(8);
  int start = k.start;
  const int finish = k.finish;
  TypedResult r;
  const bool digit = ch.isDigit() && !k.del;
  if (!((start < 10 && digit) || back || k.del || (!ch.isNull() && QStringLiteral("+-dDmMyY* ").contains(ch)))) {
    r.text = k.text;  // used up without change
    return r;
  }
  QString text = k.text;
  if (text.size() < 10) text = text.leftJustified(10, QLatin1Char(' '));
  if (start != finish && start < 10 && digit) {
    // A digit typed over a selection first resets the selected positions to the template's
    // characters.
    for (int i = start; i < finish && i < 10; ++i) text[i] = kDateTemplate[i];
  }
  // With a selection, Backspace and Delete return the text as it is. Backspace steps over a point
  // and blanks the character before the caret. Delete shifts the following digits left across the
  // points: "12.34.5678" with the caret at 0 gives "23.45.678 ".
  if (k.del || back) {
    if (start == finish) {
      if (back) {
        if (start > 0 && text[start - 1] == QLatin1Char('.')) --start;
        if (start > 0) {
          text[start - 1] = QLatin1Char(' ');
          --start;
        }
      } else {
        QString s = text;
        if (start < s.size()) s.remove(start, 1);
        s += QLatin1Char(' ');
        s.remove(QLatin1Char('.'));
        s = s.left(8).leftJustified(8, QLatin1Char(' '));
        text = s.left(2) + QLatin1Char('.') + s.mid(2, 2) + QLatin1Char('.') + s.mid(4);
      }
    }
    r.text = text;
    r.caret = start;
    r.changed = true;
    return r;
  }
  // + or D and - or d move one day (ignored when the text is no date), M and m move one month, Y
  // and y twelve, * gives today and a space the template. An invalid result writes the template.
  if (!digit) {
    const QDate d = date_from_text(text);
    QDate nd;
    bool keep = false;
    switch (ch.unicode()) {
      case '+':
      case 'D':
        if (d.isValid()) nd = d.addDays(1); else keep = true;
        break;
      case '-':
      case 'd':
        if (d.isValid()) nd = d.addDays(-1); else keep = true;
        break;
      case 'M': nd = DATE_ADDMONTH(d, 1); break;
      case 'm': nd = DATE_ADDMONTH(d, -1); break;
      case 'Y': nd = DATE_ADDMONTH(d, 12); break;
      case 'y': nd = DATE_ADDMONTH(d, -12); break;
      case '*': nd = today; break;
      default: nd = QDate(); break;  // blank: the empty date
    }
    if (keep) {
      r.text = k.text;
      return r;
    }
    r.text = nd.isValid() ? date_to_text(nd) : kDateTemplate;
    r.changed = true;
    return r;
  }
  // After the overwrite, positions whose template character is not a space are skipped, so the
  // caret lands past a separator.
  text = text.left(start) + ch + text.mid(start + 1);
  while (start < 10 && (start + 1 >= kDateTemplate.size() || kDateTemplate[start + 1] != QLatin1Char(' '))) ++start;
  r.text = text;
  r.caret = std::min<int>(start + 1, text.size());
  r.changed = true;
  return r;
}

ODI_SLE::ODI_SLE(QWidget* owner, int id, QPoint origin, QSize size, const QString& type)
    : QLineEdit(owner), id_(id), type_(type.isEmpty() ? QStringLiteral("N") : type) {
  setObjectName(QStringLiteral("ODI_SLE"));
  setFocusPolicy(Qt::StrongFocus);
  if (size.isValid()) setGeometry(QRect(origin, size));
  // A number field keeps digits from the start, with the default lengths.
  SETLEN();
  if (type_ == QLatin1String("D")) setText(kDateTemplate);
}

void ODI_SLE::set_SLE_TYPE(const QString& type) { type_ = type; }

// The length includes the point: 12 with 2 decimals leaves 9 integer digits.
bool ODI_SLE::SETLEN(int length, int decimals) {
  decimals_ = decimals;
  int_len_ = decimals != 0 ? length - (decimals + 1) : length;
  return true;
}

// Same mapping as odi_number_key: toward_plain subtracts the commas before pos; otherwise the
// commas up to ref are added.
int ODI_SLE::SETPOS(int pos, int ref, bool toward_plain) const {
  return toward_plain ? pos - commas_in(text(), pos) : pos + commas_in(text(), ref + 1);
}

bool ODI_SLE::SETBUFFER(const QString& text) {
  buffer_ = QString(text).remove(QLatin1Char(','));
  return true;
}

// Returns false only for types other than "N" and "D". A number result is always applied, while a
// date result is applied only when changed and its caret only when not negative.
bool ODI_SLE::type_key(QChar ch, bool del) {
  if (type_ != QLatin1String("N") && type_ != QLatin1String("D")) return false;
  TypedKey k;
  k.text = text();
  if (hasSelectedText()) {
    k.start = selectionStart();
    k.finish = selectionEnd();
  } else {
    k.start = k.finish = cursorPosition();
  }
  k.ch = ch;
  k.del = del;
  if (type_ == QLatin1String("N")) {
    const TypedResult r = odi_number_key(k, int_len_, decimals_);
    SETBUFFER(r.text);
    setText(r.text);
    setCursorPosition(r.caret);
    return true;
  }
  const TypedResult r = odi_date_key(k, QDate::currentDate());
  if (r.changed) {
    setText(r.text);
    if (r.caret >= 0) setCursorPosition(r.caret);
  }
  return true;
}

// Pasted commas act as typed commas, that is as the decimal point in a field with decimals; a date
// paste is taken whole and only when it parses.
void ODI_SLE::paste_filtered() {
  const QString pasted = QApplication::clipboard()->text();
  if (type_ == QLatin1String("N")) {
    // Pasted text goes through the field's own typing, character by character.
    for (QChar c : pasted)
      if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('-')) type_key(c);
  } else if (type_ == QLatin1String("D")) {
    const QDate d = date_from_text(pasted);
    if (d.isValid()) setText(date_to_text(d));
  }
}

void ODI_SLE::keyPressEvent(QKeyEvent* e) {
  const bool typed = type_ == QLatin1String("N") || type_ == QLatin1String("D");
  if (!typed) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  // The clipboard shortcuts keep working; a paste goes through the field's rules.
  if (e->matches(QKeySequence::Paste)) {
    if (!isReadOnly()) paste_filtered();
    return;
  }
  // A cut is a copy followed by a Backspace through the field's own rules.
  if (e->matches(QKeySequence::Cut)) {
    copy();
    if (!isReadOnly()) type_key(QChar(8));
    return;
  }
  if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Undo) ||
      e->matches(QKeySequence::Redo)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (e->key() == Qt::Key_Delete) {
    // Delete goes as a null character with del set, Backspace as character 8, as the key functions
    // expect.
    if (!isReadOnly()) type_key(QChar(), true);
    return;
  }
  if (e->key() == Qt::Key_Backspace) {
    if (!isReadOnly()) type_key(QChar(8));
    return;
  }
  const QString t = e->text();
  // Enter and Escape belong to the dialog; keys without a character (arrows,
  // Home, End) to the plain edit.
  if (t.isEmpty() || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (!isReadOnly()) type_key(t.at(0));
}

SMARTSLE::SMARTSLE(QWidget* owner, int id, QPoint origin, QSize size) : QLineEdit(owner), id_(id) {
  if (size.isValid()) setGeometry(QRect(origin, size));
}

// LEMPTIED is set on the first printable key without Ctrl, so the field is cleared once; nothing
// here resets it.
void SMARTSLE::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  const bool printable = !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier);
  if (printable && !LEMPTIED) {
    LEMPTIED = true;
    clear();  // the typed character then stands alone
  }
  QLineEdit::keyPressEvent(e);
}

void SMARTSLE::keyReleaseEvent(QKeyEvent* e) {
  QLineEdit::keyReleaseEvent(e);
  // Runs after the base class's release handling; auto-repeated releases are ignored.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) NEXTSLE(this);
}

// Matches the control among the parent's direct children, by object name when it has one (the
// first child with that name), else by identity, and focuses the next child, wrapping around. With
// 3 children and the match at index 2, index 0 is next. A next child that is not a SMARTSLE gets
// no focus.
void SMARTSLE::NEXTSLE(QWidget* control) {
  QWidget* owner = parentWidget();
  if (!owner || !control) return;
  const QList<QWidget*> controls = owner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  qsizetype found = -1;
  for (qsizetype i = 0; i < controls.size(); ++i) {
    const bool same = control->objectName().isEmpty() ? controls[i] == control
                                                      : controls[i]->objectName() == control->objectName();
    if (same) {
      found = i;
      break;
    }
  }
  if (found < 0) return;
  QWidget* next = controls[(found + 1) % controls.size()];
  if (auto* sle = qobject_cast<SMARTSLE*>(next)) {
    sle->selectAll();
    sle->setFocus(Qt::TabFocusReason);
  }
}

} // namespace zeva::ui

#include "moc_edits_typed.cpp"
