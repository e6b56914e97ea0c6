#include "editors/ui/solve_outcome.h"

#include "common/ui/messages.h"

namespace zeva::shell {

void show_solve_outcome(WindowHandle owner, const optimizer::SolveOutcome& o) {
  using optimizer::Refusal;
  if (o.refusal != Refusal::None) {
    ERRBEEP();
    if (o.refusal == Refusal::TooFewInStock) MESS2(o.refusal_text);
    else ERRMESS(owner, o.refusal_text);
    return;
  }
  if (o.end_note.empty()) return;
  if (o.status == lp::Status::Stopped) {
    message_box(owner, "Bilgi...", o.end_note, MsgIcon::Information);
    return;
  }
  MESS(o.end_note);
}

} // namespace zeva::shell
