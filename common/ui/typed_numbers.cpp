#include "common/ui/typed_numbers.h"

#include <QApplication>
#include <QPointer>

#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "common/ui/messages.h"
#include "platform/ui/later.h"

namespace zeva::ui {

NumberShown with_decimals(unsigned decimals) {
  return [decimals](const std::string& plain, std::string*) -> std::optional<std::string> {
    return plain.empty() ? std::string() : SDAYA(plain, decimals);
  };
}

std::optional<std::string> typed_number_text(const std::string& typed, bool negative_allowed, const NumberShown& shown,
                                             std::string* why) {
  std::string reason;
  std::optional<std::string> text;
  if (const std::optional<std::string> plain = plain_typed_number(typed, negative_allowed, &reason)) {
    text = shown(*plain, &reason);
    if (!text) {
      reason += ": " + trim(typed);
    } else if (text->find('*') != std::string::npos) {
      text.reset();
      reason = "Girilen sayı (" + trim(typed) + ") 11 karaktere sığmıyor";
    }
  }
  if (!text && why) *why = reason;
  return text;
}

namespace {

// The refusal's box, from the event queue. `while_shown`: only while the owner
// is still shown (a field left for the Cancel button goes with its dialog).
void queue_refusal(QWidget* owner, const std::string& why, bool while_shown, std::function<void()> after) {
  std::string text = why;
  if (!text.empty() && (text.back() == '!' || text.back() == '.')) text.pop_back();
  text += ": önceki değer korundu.";
  ui::later(qApp, [owner = QPointer<QWidget>(owner), text, while_shown, after = std::move(after)] {
    if (!while_shown || (owner && owner->isVisible()))
      UYARI(owner ? static_cast<WindowHandle>(owner.data()) : nullptr, "Uyarı...", text);
    if (after) after();
  });
}

} // namespace

void refuse_typed_number(QWidget* owner, const std::string& why, std::function<void()> after) {
  // The window may have ended meanwhile (the OK or Save that took the edit): the box still comes.
  queue_refusal(owner, why, false, std::move(after));
}

std::optional<std::string> take_typed_number(QWidget* owner, const std::string& typed, bool negative_allowed,
                                             const NumberShown& shown) {
  std::string why;
  std::optional<std::string> text = typed_number_text(typed, negative_allowed, shown, &why);
  if (!text) refuse_typed_number(owner, why);
  return text;
}

NumberField::NumberField(QLineEdit* edit, bool negative_allowed, NumberShown shown)
    : QObject(edit), edit_(edit), negative_allowed_(negative_allowed), shown_(std::move(shown)), held_(edit->text()) {
  // A text the program puts in (setText) is no typing: it is what a refusal brings back.
  connect(edit, &QLineEdit::textChanged, this, [this] {
    if (!edit_->isModified()) held_ = edit_->text();
  });
  // A field that goes with its closing window is not taken: Cancel may be what closes it.
  connect(edit, &QLineEdit::editingFinished, this, [this] {
    if (edit_->isVisible()) take();
  });
}

std::optional<std::string> NumberField::take() {
  if (refusing_) return std::nullopt;
  if (!edit_->isModified()) return edit_->text().toStdString();
  std::string why;
  const std::optional<std::string> text = typed_number_text(edit_->text().toStdString(), negative_allowed_, shown_, &why);
  if (text) {
    held_ = QString::fromStdString(*text);
    edit_->setText(held_);
    edit_->setModified(false);
    return text;
  }
  edit_->setText(held_);
  edit_->setModified(false);
  refusing_ = true;
  // An OK that came with the refusal finds it pending and keeps the dialog open;
  // only Cancel (or the close box) ends it, and the typing goes with it unsaid.
  queue_refusal(edit_->window(), why, true, [field = QPointer<NumberField>(this)] {
    if (!field) return;
    field->refusing_ = false;
    if (field->edit_->isVisible()) field->edit_->setFocus();
  });
  return std::nullopt;
}

} // namespace zeva::ui
