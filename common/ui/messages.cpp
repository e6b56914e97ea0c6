/*
 * Wrappers that give each standard box its fixed title and icon and hand it to message_box. The
 * question boxes turn the answer into a bool or return it as it is. The beeps go through
 * messages().beep, with durations counted in 55 ms clock ticks.
 */
#include "common/ui/messages.h"

#include "common/folder_set.h"

namespace zeva {
namespace {
constexpr int kTickMs = 55; // one clock tick of 1/18.2 s

void show(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon) {
  message_box(owner, title, text, icon);
}
} // namespace

void MESS2(std::string_view text) { show(nullptr, "Hata...", text, MsgIcon::Stop); }

void ERRMESS(WindowHandle owner, const std::optional<std::string>& title, std::string_view text) {
  // With no title given, the default "Hata..." is used. An empty string that is given is kept as
  // the title.
  show(owner, title ? std::string_view(*title) : std::string_view("Hata..."), text, MsgIcon::Stop);
}
void ERRMESS(WindowHandle owner, std::string_view text) { ERRMESS(owner, std::nullopt, text); }

void UYARI(WindowHandle owner, const std::optional<std::string>& title, std::string_view text) {
  show(owner, title ? std::string_view(*title) : std::string_view("Uyarı..."), text, MsgIcon::Exclamation);
}
void UYARI(WindowHandle owner, std::string_view text) { UYARI(owner, std::nullopt, text); }

void UYARI2(std::string_view text) { show(nullptr, "Uyarı...", text, MsgIcon::Exclamation); }

void MESS(std::string_view text) { show(nullptr, "Mesaj...", text, MsgIcon::Information); }

void INFOBOX(WindowHandle owner, std::string_view title, std::string_view text) {
  show(owner, title, text, MsgIcon::Information);
}

void refuse_path_name(std::string_view name) { show_notice(nullptr, path_name_refusal(name)); }

// 3 ticks of 55 ms give 165 ms.
void ERRBEEP() { messages().beep(100, 3 * kTickMs); }

void WARNBEEP() { messages().beep(0, 0); }

void DONEBEEP() {
  // Four tones of one tick each, about 220 ms in all.
  for (int f : {400, 100, 400, 100}) messages().beep(f, kTickMs);
}

bool SORU(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon) {
  // Any answer other than Yes, including a closed box, gives false.
  return message_box(owner, title, text, icon, MsgButtons::YesNo) == MsgAnswer::Yes;
}

bool asked_yes_default_no(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon) {
  MessageBoxRequest box = box_request(owner, title, text, icon, MsgButtons::YesNo);
  // The default is set on the request itself, which message_box gives no way to do, so the box
  // goes to show_box directly.
  box.default_answer = MsgAnswer::No;
  return show_box(box) == MsgAnswer::Yes;
}

MsgAnswer SORU3(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon) {
  return message_box(owner, title, text, icon, MsgButtons::YesNoCancel);
}

} // namespace zeva
