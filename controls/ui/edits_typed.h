#pragma once
// Edits that take their typing into their own hands:
//  - ODI_SLE: type "N" a number field (sign, grouped integer digits, fixed
//    decimals, re-formatted at each keystroke), type "D" a ten-character date
//    field typed in overwrite mode with day, month and year commands, any other
//    type a plain edit;
//  - SMARTSLE: the first typed character replaces the shown text, and Enter
//    moves on to the next SMARTSLE of the owner with its text selected.
#include <QDate>
#include <QLineEdit>
#include <QString>

namespace zeva::ui {

// Month arithmetic of the date field: the day is kept, or becomes the last day
// of the target month when that month is shorter. A null date stays null.
QDate DATE_ADDMONTH(const QDate& date, int months);

// The empty date field.
inline const QString kDateTemplate = QStringLiteral("  .  .    ");

// One keystroke of a typed field: the text and selection before it, the typed
// character (a null QChar for the Delete key) and whether it was the Delete key.
struct TypedKey {
  QString text;
  int start = 0;   // selection start (caret when nothing is selected)
  int finish = 0;  // selection end
  QChar ch;        // the character; QChar(8) for Backspace
  bool del = false;
};

// What a keystroke leaves: the new text and the caret (-1: caret not set).
struct TypedResult {
  QString text;
  int caret = -1;
  bool changed = false;  // the text was written (re-formatted or changed)
};

// Number field keystroke (group separator ",", decimal point ".").
TypedResult odi_number_key(const TypedKey& k, int int_len, int decimals);
// Date field keystroke; today is what "*" writes.
TypedResult odi_date_key(const TypedKey& k, const QDate& today);

class ODI_SLE : public QLineEdit {
  Q_OBJECT
public:
  ODI_SLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize(), const QString& type = "N");

  void set_SLE_TYPE(const QString& type);
  const QString& SLE_TYPE() const { return type_; }
  // Integer digits = length - (decimals + 1) with decimals, else length.
  bool SETLEN(int length = 10, int decimals = 0);
  bool SETBUFFER(const QString& text);
  // Caret positions between the shown text (with group separators) and the
  // plain number: towards plain, pos less the "," among the first pos
  // characters; back, pos plus the "," among the first ref + 1 characters.
  int SETPOS(int pos, int ref, bool toward_plain = false) const;
  const QString& CBUFFER() const { return buffer_; }
  int NINTLEN() const { return int_len_; }
  int NDECIMALS() const { return decimals_; }
  int control_id() const { return id_; }

  // Runs one typed character (or the Delete key) through the field's handling;
  // false when the field left it to the plain edit.
  bool type_key(QChar ch, bool del = false);

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void paste_filtered();

private:
  int id_;
  QString type_;
  int int_len_ = 0;
  int decimals_ = 0;
  QString buffer_;
};

class SMARTSLE : public QLineEdit {
  Q_OBJECT
public:
  SMARTSLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());

  bool LEMPTIED = false;
  // Moves the focus from that control of the owner to the next one, when the
  // next one (after the last: the first) is a SMARTSLE.
  void NEXTSLE(QWidget* control);

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

private:
  int id_;
};

} // namespace zeva::ui
