/*
 * Each row of the table gives one solve outcome to show_solve_outcome and lists the box and beep
 * expected from it. The scripted messages record boxes and beeps instead of showing them. In this
 * table, refusals beep and show a "Hata..." Stop box, and finished runs never beep. A finished run
 * shows a box only when it has an end note.
 */
#include <gtest/gtest.h>

#include "editors/ui/solve_outcome.h"
#include "platform/message_service.h"

namespace zeva {
namespace {

// The optimizer and the documents show nothing; the window tells the user
// what the solve left.
TEST(SolveOutcome, RefusalsAndEndNotesAreShownWithTheirBoxes) {
  ScopedScriptedMessages script;
  using optimizer::Refusal;
  struct Case {
    const char* what;
    optimizer::SolveOutcome outcome;
    std::string title;  // "" for no box
    MsgIcon icon;
    bool owned, beep;
  };
  // Builds an outcome that never ran: only the refusal and its text are set.
  auto refused = [](Refusal r) {
    optimizer::SolveOutcome o;
    o.refusal = r;
    o.refusal_text = "neden";
    return o;
  };
  // Builds an outcome that ran, with no refusal, so the box text expected is the end note.
  auto ended = [](lp::Status s, const char* note) {
    optimizer::SolveOutcome o;
    o.ran = true;
    o.status = s;
    o.end_note = note;
    return o;
  };
  int owner = 0;
  const Case cases[] = {
      {"stock", refused(Refusal::TooFewInStock), "Hata...", MsgIcon::Stop, false, true},
      {"prices", refused(Refusal::TooFewPriced), "Hata...", MsgIcon::Stop, true, true},
      {"ratio", refused(Refusal::RatioPartMissing), "Hata...", MsgIcon::Stop, true, true},
      {"unbounded", ended(lp::Status::Unbounded, "not"), "Mesaj...", MsgIcon::Information, false, false},
      {"stopped set", ended(lp::Status::Stopped, "not"), "Bilgi...", MsgIcon::Information, true, false},
      {"stopped formula", ended(lp::Status::Stopped, ""), "", MsgIcon::None, false, false},
      {"optimum", ended(lp::Status::Optimal, ""), "", MsgIcon::None, false, false},
      {"not certified", ended(lp::Status::Inaccurate, optimizer::kUncertainEnding), "Mesaj...",
       MsgIcon::Information, false, false},
  };
  for (const Case& c : cases) {
    // Cleared so that each case counts only its own boxes and beeps.
    script->clear();
    shell::show_solve_outcome(&owner, c.outcome);
    EXPECT_EQ(script->beeps().size(), c.beep ? 1u : 0u) << c.what;
    if (c.title.empty()) {
      EXPECT_TRUE(script->shown().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(script->shown().size(), 1u) << c.what;
    const MessageBoxRequest& box = script->shown()[0];
    EXPECT_EQ(box.title, c.title) << c.what;
    EXPECT_EQ(box.icon, c.icon) << c.what;
    EXPECT_EQ(box.text, c.outcome.refusal == Refusal::None ? c.outcome.end_note : c.outcome.refusal_text) << c.what;
    // Boxes that have no owner, such as the stock refusal and the unbounded end, fail this check
    // if they get one.
    EXPECT_EQ(box.owner == &owner, c.owned) << c.what;
  }
}

} // namespace
} // namespace zeva
