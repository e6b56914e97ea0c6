#pragma once
// Telling the user how a solve went: the refusal, or the note on how the
// simplex ended. The optimizers show nothing themselves, and the documents
// (SingleMix, MultiMix) hand the outcome to their windows' hooks.
#include "optimizer/catalogue.h"
#include "platform/message_service.h"

namespace zeva::shell {

// A refusal: error signal and its error box ("Hata..."). An unbounded end or the
// iteration limit: "Mesaj..." box. A stopped multi-mix solve: "Bilgi..." box.
void show_solve_outcome(WindowHandle owner, const optimizer::SolveOutcome& outcome);

} // namespace zeva::shell
