#include "platform/message_service.h"

#include <cstdio>

#include "platform/session.h"

namespace zeva {
namespace {
struct InstalledMessages {
  std::shared_ptr<MessageService> service = std::make_shared<ConsoleMessages>();
};
std::shared_ptr<MessageService>& current() { return session().part<InstalledMessages>().service; }
} // namespace

MessageService& messages() { return *current(); }

std::shared_ptr<MessageService> set_message_service(std::shared_ptr<MessageService> service) {
  auto previous = current();
  current() = service ? std::move(service) : std::make_shared<ConsoleMessages>();
  return previous;
}

MsgAnswer ConsoleMessages::show(const MessageBoxRequest& box) {
  std::fprintf(stderr, "[%s] %s\n", box.title.c_str(), box.text.c_str());
  return box.default_answer;
}

MsgAnswer ScriptedMessages::show(const MessageBoxRequest& box) {
  shown_.push_back(box);
  if (on_show) {
    if (auto a = on_show(box)) return *a;
  }
  if (box.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
  if (answers_.empty()) return box.default_answer;
  MsgAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}

void ScriptedMessages::beep(int frequency_hz, int duration_ms) { beeps_.emplace_back(frequency_hz, duration_ms); }

ScopedScriptedMessages::ScopedScriptedMessages()
    : script_(std::make_shared<ScriptedMessages>()), previous_(set_message_service(script_)) {}

ScopedScriptedMessages::~ScopedScriptedMessages() { set_message_service(previous_); }

} // namespace zeva
