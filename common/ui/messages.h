#pragma once
// The standard message boxes of both programs, with their fixed titles and
// icons. Every box goes through zeva::messages(), so tests answer them by script.
#include <optional>
#include <string>
#include <string_view>

#include "common/string_utils.h"
#include "platform/ui/message_box.h"

namespace zeva {

// Stop box "Hata...", no owner.
void MESS2(std::string_view text);
// Stop box owned by `owner`; title "Hata..." when none is given.
void ERRMESS(WindowHandle owner, const std::optional<std::string>& title, std::string_view text);
void ERRMESS(WindowHandle owner, std::string_view text);
// Exclamation box owned by `owner`; title "Uyarı..." when none is given.
void UYARI(WindowHandle owner, const std::optional<std::string>& title, std::string_view text);
void UYARI(WindowHandle owner, std::string_view text);
// Exclamation box "Uyarı...", no owner.
void UYARI2(std::string_view text);
// Information box "Mesaj...", no owner.
void MESS(std::string_view text);
// Information box owned by `owner` under the title given.
void INFOBOX(WindowHandle owner, std::string_view title, std::string_view text);

// Shows the elements of a one- or two-dimensional array in a "Mesaj..." box,
// each followed by a blank, one line per row.
template <typename T>
void ARRAYTOTEXTSHOW(const std::vector<T>& a) {
  std::string msg;
  if constexpr (detail::is_vector<T>::value) {
    size_t width = a.empty() ? 0 : a.front().size();
    for (const auto& row : a) {
      for (size_t i = 0; i < width && i < row.size(); ++i) msg += detail::to_text(row[i]) + " ";
      msg += "\r\n";
    }
  } else {
    for (const auto& v : a) msg += detail::to_text(v) + " ";
  }
  MESS(msg);
}

// Shows the refusal of a name that cannot be a path name (path_name_refusal).
void refuse_path_name(std::string_view name);

// Error signal: 100 Hz for 3 clock ticks (about 165 ms).
void ERRBEEP();
// The system's warning sound (no tone of our own).
void WARNBEEP();
// Completion signal: 400, 100, 400, 100 Hz, one tick each.
void DONEBEEP();

// Question boxes. SORU asks with Yes and No and is true only for Yes; SORU3
// adds Cancel and returns the answer. The icon is Question unless given.
bool SORU(WindowHandle owner, std::string_view title, std::string_view text,
          MsgIcon icon = MsgIcon::Question);
MsgAnswer SORU3(WindowHandle owner, std::string_view title, std::string_view text,
                MsgIcon icon = MsgIcon::Question);
// As SORU, with Hayır as the default button: for a question whose Evet
// destroys work, so that Enter pressed in passing keeps it.
bool asked_yes_default_no(WindowHandle owner, std::string_view title, std::string_view text,
                          MsgIcon icon = MsgIcon::Question);

} // namespace zeva
