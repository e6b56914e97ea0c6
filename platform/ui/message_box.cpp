#include "platform/ui/message_box.h"

namespace zeva {

MsgAnswer message_box(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon,
                      MsgButtons buttons) {
  return messages().show(box_request(owner, title, text, icon, buttons));
}

void show_notice(WindowHandle owner, const Notice& notice) {
  if (!notice.empty()) message_box(owner, notice.title, notice.text, notice.icon);
}

NoticeFn notices_in(WindowHandle owner) {
  return [owner](const Notice& notice) { show_notice(owner, notice); };
}

AskFn questions_in(WindowHandle owner) {
  return [owner](const Notice& question, MsgButtons buttons) {
    return message_box(owner, question.title, question.text, question.icon, buttons);
  };
}

} // namespace zeva
