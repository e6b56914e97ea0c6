#pragma once
// Every message box of both programs goes through one service. The Qt programs
// install a service that shows real boxes; tests install a scripted responder
// (see ScriptedMessages) that records each box and answers from a queue. The
// functions that show boxes belong to the windows (platform/ui/message_box.h,
// common/ui/messages.h); below them a failure or a note is a Notice and a
// question an AskFn.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// An owner window, opaque to code without windows (a QWidget* in the GUI layer).
using WindowHandle = void*;

enum class MsgIcon { None, Stop, Exclamation, Information, Question };

// Button sets, as the Windows styles name them.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// The answer of a box closed without a button (Escape, or the box's close
// button): Cancel where the box has one, else No, else its first button's.
MsgAnswer dismissed_answer(MsgButtons buttons);

struct MessageBoxRequest {
  WindowHandle owner = nullptr;
  std::string title;  // UTF-8
  std::string text;   // UTF-8; lines broken by "\r\n" as the callers write them
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
  MsgAnswer default_answer = MsgAnswer::Ok;
  // A list too long for the text (UTF-8, one line each), shown on request in a
  // scrolling field of the box; "" for none.
  std::string details{};
  // The answer of the box closed without a button, when it is not
  // dismissed_answer(buttons): one of its buttons' answers (any other is not
  // heeded).
  std::optional<MsgAnswer> dismissed{};
};

// The answer of this box closed without a button: its own `dismissed` when
// that is one of its buttons, else dismissed_answer of its buttons.
MsgAnswer dismissed_answer(const MessageBoxRequest& box);

// A box a library hands back for its window to show (a failure's reason, or a
// note given in the middle of a job): its title, text and icon exactly as the
// user sees them. Empty when there is nothing to show.
struct Notice {
  std::string title;
  std::string text;
  MsgIcon icon = MsgIcon::Stop;
  // The whole of a list that the text shows only the start of (the box's
  // details, see MessageBoxRequest); "" for none.
  std::string details{};
  // For a question: what its box closed without a button answers, when that
  // is not dismissed_answer of its buttons (see MessageBoxRequest).
  std::optional<MsgAnswer> dismissed{};

  bool empty() const { return text.empty() && title.empty(); }
};

// The notices of the standard boxes (common/messages.h): ERRMESS's, "Hata..."
// with the stop icon; UYARI's, "Uyarı..." with the exclamation mark; INFOBOX's,
// the information icon under the title given.
inline Notice error_notice(std::string text) { return {"Hata...", std::move(text), MsgIcon::Stop}; }
inline Notice warning_notice(std::string text) { return {"Uyarı...", std::move(text), MsgIcon::Exclamation}; }
inline Notice info_notice(std::string title, std::string text) {
  return {std::move(title), std::move(text), MsgIcon::Information};
}

// For a library's failure paths: puts `notice` into *out (when out is given)
// and gives false.
inline bool failed(Notice* out, Notice notice) {
  if (out) *out = std::move(notice);
  return false;
}

// Called with a note a job gives while it goes on; the window that started the
// job shows it. Libraries take one where the note does not end the job.
using NoticeFn = std::function<void(const Notice&)>;
// Gives `notice` to `tell`; nothing when either is empty.
inline void pass_on(const NoticeFn& tell, const Notice& notice) {
  if (tell && !notice.empty()) tell(notice);
}

// A question a job asks in the middle of its work (make the folder? take
// another farm's tables?), put by the window that started the job as a box of
// `question`'s title, text and icon with these buttons.
using AskFn = std::function<MsgAnswer(const Notice& question, MsgButtons buttons)>;
// A Yes/No question through `ask`: true only for Yes; unset, the answer is No.
bool asked_yes(const AskFn& ask, const Notice& question);

// Questions a library asks in the middle of a job, answered by the windows:
// the programs' application object installs boxes for them. Unset, a question
// takes the answer its comment gives.
struct Questions {
  // A step that keeps failing (a table append, say): true tries again. Unset: false.
  std::function<bool(const Notice&)> retry;
};
Questions& questions();  // the current session's

class MessageService {
public:
  virtual ~MessageService() = default;
  virtual MsgAnswer show(const MessageBoxRequest& box) = 0;
  // Error and completion signals (tones); a service may ignore them.
  virtual void beep(int /*frequency_hz*/, int /*duration_ms*/) {}
};

// The service in use. Before one is installed, a console service writes boxes to
// standard error and answers the default.
MessageService& messages();
// Shows a box through the service in use: the one way every box is shown. While
// it waits for the user, no folder's read lock is held (platform/folder_lock.h).
MsgAnswer show_box(const MessageBoxRequest& box);
// Installs a service and returns the previous one (kept alive by the caller).
std::shared_ptr<MessageService> set_message_service(std::shared_ptr<MessageService> service);

// The request of a box with these buttons; its default answer is the first
// button of the set (Ok, Yes, Retry or Abort). Boxes are shown by the windows
// only (platform/ui/message_box.h); libraries hand back a Notice instead.
MessageBoxRequest box_request(WindowHandle owner, std::string_view title, std::string_view text, MsgIcon icon,
                              MsgButtons buttons);
// The request of a notice's box: its title, text, icon, details and dismissed
// answer.
MessageBoxRequest notice_request(WindowHandle owner, const Notice& notice, MsgButtons buttons = MsgButtons::Ok);

// Writes each box to standard error and answers its default.
class ConsoleMessages : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override;
};

// For tests: records every box and answers questions from a queue; when the queue
// is empty it answers the box's default.
class ScriptedMessages : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override;
  void beep(int frequency_hz, int duration_ms) override;

  void answer(MsgAnswer a) { answers_.push_back(a); }
  void answer(std::initializer_list<MsgAnswer> as) { answers_.insert(answers_.end(), as.begin(), as.end()); }
  // The next question is closed without a button (Escape, or its close
  // button): it gets its dismissed_answer.
  void dismiss() { answers_.push_back(std::nullopt); }
  // Called for each box before answering; may return an answer that overrides the queue.
  std::function<std::optional<MsgAnswer>(const MessageBoxRequest&)> on_show;

  const std::vector<MessageBoxRequest>& shown() const { return shown_; }
  // The texts of the boxes shown, in order.
  std::vector<std::string> texts() const;
  const std::vector<std::pair<int, int>>& beeps() const { return beeps_; }
  void clear() { shown_.clear(); beeps_.clear(); answers_.clear(); }

private:
  std::deque<std::optional<MsgAnswer>> answers_;  // nullopt: closed without a button
  std::vector<MessageBoxRequest> shown_;
  std::vector<std::pair<int, int>> beeps_;
};

// Installs a ScriptedMessages for the life of the guard and restores the previous service.
class ScopedScriptedMessages {
public:
  ScopedScriptedMessages();
  ~ScopedScriptedMessages();
  ScopedScriptedMessages(const ScopedScriptedMessages&) = delete;
  ScopedScriptedMessages& operator=(const ScopedScriptedMessages&) = delete;
  ScriptedMessages* operator->() { return script_.get(); }
  ScriptedMessages& operator*() { return *script_; }

private:
  std::shared_ptr<ScriptedMessages> script_;
  std::shared_ptr<MessageService> previous_;
};

} // namespace zeva
