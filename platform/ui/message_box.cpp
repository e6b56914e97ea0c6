#include "platform/ui/message_box.h"

#include <QCoreApplication>
#include <functional>

#include "platform/process.h"
#include "platform/ui/later.h"

namespace zeva {

MsgAnswer message_box(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon,
                      MsgButtons buttons) {
  return show_box(box_request(owner, title, text, icon, buttons));
}

void show_notice(WindowHandle owner, const Notice& notice) {
  if (!notice.empty()) show_box(notice_request(owner, notice));
}

NoticeFn notices_in(WindowHandle owner) {
  // A notice that another thread hands back (a PDF viewer failing late) is
  // shown from the windows' own thread, after the command that runs then: a
  // box inside its wait for another program would take no input.
  static const bool posting = [] {
    set_main_thread_poster([](std::function<void()> work) {
      if (QCoreApplication* app = QCoreApplication::instance()) ui::later(app, std::move(work));
    });
    return true;
  }();
  (void)posting;
  return [owner](const Notice& notice) { show_notice(owner, notice); };
}

AskFn questions_in(WindowHandle owner) {
  return [owner](const Notice& question, MsgButtons buttons) {
    return show_box(notice_request(owner, question, buttons));
  };
}

} // namespace zeva
