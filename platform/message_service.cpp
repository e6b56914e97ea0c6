#include "platform/message_service.h"

#include <cstdio>

#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/session.h"

namespace zeva {
namespace {
struct InstalledMessages {
  std::shared_ptr<MessageService> service = std::make_shared<ConsoleMessages>();
};
std::shared_ptr<MessageService>& current() { return session().part<InstalledMessages>().service; }

bool has_button(MsgButtons buttons, MsgAnswer a) {
  using A = MsgAnswer;
  switch (buttons) {
  case MsgButtons::Ok: return a == A::Ok;
  case MsgButtons::OkCancel: return a == A::Ok || a == A::Cancel;
  case MsgButtons::YesNo: return a == A::Yes || a == A::No;
  case MsgButtons::YesNoCancel: return a == A::Yes || a == A::No || a == A::Cancel;
  case MsgButtons::RetryCancel: return a == A::Retry || a == A::Cancel;
  case MsgButtons::AbortRetryIgnore: return a == A::Abort || a == A::Retry || a == A::Ignore;
  }
  return false;
}
} // namespace

MessageService& messages() { return *current(); }

MsgAnswer show_box(const MessageBoxRequest& box) {
  if (io_testing::watch) io_testing::watch->box(box.text);
  const FolderReadsYield yield;
  return messages().show(box);
}

std::shared_ptr<MessageService> set_message_service(std::shared_ptr<MessageService> service) {
  auto previous = current();
  current() = service ? std::move(service) : std::make_shared<ConsoleMessages>();
  return previous;
}

MessageBoxRequest box_request(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon,
                              MsgButtons buttons) {
  MessageBoxRequest box;
  box.owner = owner;
  box.title = std::string(title);
  box.text = std::string(text);
  box.icon = icon;
  box.buttons = buttons;
  switch (buttons) {
  case MsgButtons::Ok:
  case MsgButtons::OkCancel: box.default_answer = MsgAnswer::Ok; break;
  case MsgButtons::YesNo:
  case MsgButtons::YesNoCancel: box.default_answer = MsgAnswer::Yes; break;
  case MsgButtons::RetryCancel: box.default_answer = MsgAnswer::Retry; break;
  case MsgButtons::AbortRetryIgnore: box.default_answer = MsgAnswer::Abort; break;
  }
  return box;
}

MessageBoxRequest notice_request(WindowHandle owner, const Notice& notice, MsgButtons buttons) {
  MessageBoxRequest box = box_request(owner, notice.title, notice.text, notice.icon, buttons);
  box.details = notice.details;
  box.dismissed = notice.dismissed;
  return box;
}

MsgAnswer dismissed_answer(MsgButtons buttons) {
  switch (buttons) {
  case MsgButtons::Ok: return MsgAnswer::Ok;
  case MsgButtons::OkCancel:
  case MsgButtons::YesNoCancel:
  case MsgButtons::RetryCancel: return MsgAnswer::Cancel;
  case MsgButtons::YesNo: return MsgAnswer::No;
  case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
  }
  return MsgAnswer::Cancel;
}

MsgAnswer dismissed_answer(const MessageBoxRequest& box) {
  if (box.dismissed && has_button(box.buttons, *box.dismissed)) return *box.dismissed;
  return dismissed_answer(box.buttons);
}

Questions& questions() { return session().part<Questions>(); }

bool asked_yes(const AskFn& ask, const Notice& question) {
  return ask && ask(question, MsgButtons::YesNo) == MsgAnswer::Yes;
}

MsgAnswer ConsoleMessages::show(const MessageBoxRequest& box) {
  std::fprintf(stderr, "[%s] %s\n", box.title.c_str(), box.text.c_str());
  if (!box.details.empty()) std::fprintf(stderr, "%s\n", box.details.c_str());
  return box.default_answer;
}

MsgAnswer ScriptedMessages::show(const MessageBoxRequest& box) {
  shown_.push_back(box);
  if (on_show) {
    if (auto a = on_show(box)) return *a;
  }
  if (box.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
  if (answers_.empty()) return box.default_answer;
  const std::optional<MsgAnswer> a = answers_.front();
  answers_.pop_front();
  return a ? *a : dismissed_answer(box);
}

void ScriptedMessages::beep(int frequency_hz, int duration_ms) { beeps_.emplace_back(frequency_hz, duration_ms); }

std::vector<std::string> ScriptedMessages::texts() const {
  std::vector<std::string> t;
  for (const auto& b : shown_) t.push_back(b.text);
  return t;
}

ScopedScriptedMessages::ScopedScriptedMessages()
    : script_(std::make_shared<ScriptedMessages>()), previous_(set_message_service(script_)) {}

ScopedScriptedMessages::~ScopedScriptedMessages() { set_message_service(previous_); }

} // namespace zeva
