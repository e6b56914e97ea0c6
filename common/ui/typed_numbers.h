#pragma once
// Numbers typed into the grids and fields of the dialogs and the maintenance
// editors: read by plain_typed_number, shown as the field writes them; what
// cannot be read is refused in a box that names what was typed, and the cell
// or field keeps what it held.
#include <QLineEdit>
#include <QObject>
#include <functional>
#include <optional>
#include <string>

namespace zeva::ui {

// How a field shows a typed number: `plain` is plain_typed_number's reading
// ("1250.50", "-5"; "" for an entry without digits). Nothing, with the reason
// in *why, for a value the field cannot take ("... olmalıdır"; the typed text is
// added to it).
using NumberShown = std::function<std::optional<std::string>(const std::string& plain, std::string* why)>;

// The number with `decimals` decimals (SDAYA); an entry without digits stays empty.
NumberShown with_decimals(unsigned decimals);

// The text a field shows for `typed`, or nothing with the refusal in *why,
// naming what was typed: refused by plain_typed_number (a minus sign where
// `negative_allowed` is false, letters, two decimal marks), by `shown`, or
// because its text does not fit 11 characters (asterisks would read as 0).
std::optional<std::string> typed_number_text(const std::string& typed, bool negative_allowed, const NumberShown& shown,
                                             std::string* why);

// The refusal box ("Uyarı...": the reason, and that the old value stays). It
// comes once the cell editor or field has let go (a box in the middle of an edit
// would take its keys, and the OK that ended the edit may have closed the
// window); `after` runs once it was answered.
void refuse_typed_number(QWidget* owner, const std::string& why, std::function<void()> after = {});

// typed_number_text, with the refusal shown by refuse_typed_number.
std::optional<std::string> take_typed_number(QWidget* owner, const std::string& typed, bool negative_allowed,
                                             const NumberShown& shown);

// A number field of a dialog. What the user typed is taken when the field is
// left (or Enter is pressed in it) and when the dialog asks for it with take():
// shown as `shown` writes it, or refused with the box, and the text the field
// held before the typing comes back. Texts the program puts in stand as they are.
// A field left for the Cancel button says nothing once its dialog has closed.
class NumberField : public QObject {
public:
  NumberField(QLineEdit* edit, bool negative_allowed, NumberShown shown);

  // The field's text with what was typed taken; nothing after a refusal (also
  // while the box of one made on leaving the field has still to come): the
  // dialog then stays open, and the field takes the focus once the box was
  // answered.
  std::optional<std::string> take();

private:
  QLineEdit* edit_;
  bool negative_allowed_;
  NumberShown shown_;
  QString held_;           // the text before the user's typing
  bool refusing_ = false;  // a refusal whose box has not been answered yet
};

} // namespace zeva::ui
