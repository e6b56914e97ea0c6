#pragma once
// Showing boxes: the windows' side of the message service. Libraries below the
// windows cannot call these (their targets do not link this one); they hand
// back a Notice or ask through an AskFn, and the window shows or asks here.
#include <string_view>

#include "platform/message_service.h"

namespace zeva {

// The one way to show a box: builds the request (box_request) and shows it
// through messages(). The standard boxes with their fixed titles are in
// common/ui/messages.h.
MsgAnswer message_box(WindowHandle owner, std::string_view title, std::string_view text,
                      MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok);
// Shows a notice a library handed back (nothing when it is empty).
void show_notice(WindowHandle owner, const Notice& notice);
// A window's answers to a job: its notices shown, and its questions asked, in
// boxes owned by `owner` (a question's box with its details and its dismissed
// answer).
NoticeFn notices_in(WindowHandle owner);
AskFn questions_in(WindowHandle owner);

} // namespace zeva
