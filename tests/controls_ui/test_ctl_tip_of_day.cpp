/*
 * Exercises WINTIPOFDAY with TIP set either to a vector of Tip values or to a shared ARRAYSERVER
 * table with HEADING, TIPTEXT and SHOWMORE fields. LASTTIP holds the one-based position of the tip
 * on show, or 0 when there is none. NEXTTIP and PREVIOUSTIP step it and refresh the heading, the
 * text, the two step buttons and the more button. SHOW runs the dialog modally and advances one
 * tip, so close_when_shown is called before each SHOW to queue PBCLOSE, or the test would block.
 * The table test counts Close notifications to check CLOSESERVER.
 */
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/ui/tip_of_day.h"
#include "support/screenshot.h"
#include "tests/controls_ui/test_ctl_print.h"

namespace zeva::test {
namespace {
using namespace ui;

// The bool decides whether the more button shows; it is true for the first and third tips only.
std::vector<Tip> three_tips() {
  return {{"Bir", "Birinci tüyo.", true}, {"İki", "İkinci tüyo.", false}, {"Üç", "Üçüncü tüyo.", true}};
}

// Closes the modal dialog once it runs.
void close_when_shown(WINTIPOFDAY& dlg) {
  // A zero-delay single shot fires only once the modal loop started by SHOW processes events;
  // using dlg as the context ties the lambda to the dialog's lifetime.
  QTimer::singleShot(0, &dlg, [&dlg] { dlg.PBCLOSE(); });
}

TEST(TipOfDay, ArrayTipsStepAndWrap) {
  WINTIPOFDAY dlg(nullptr);
  dlg.TIP = three_tips();
  dlg.set_SHOWONSTARTUP(true);
  close_when_shown(dlg);
  // LASTTIP starts at 0, so this first showing displays tip 1, with previous disabled and next
  // enabled.
  dlg.SHOW();
  EXPECT_EQ(dlg.LASTTIP, 1u);
  EXPECT_EQ(dlg.ODCTIPHEADING->text(), QStringLiteral("Bir"));
  EXPECT_EQ(dlg.ODCTIPTEXT->toPlainText(), QStringLiteral("Birinci tüyo."));
  EXPECT_FALSE(dlg.OCCPBPREVIOUS->isEnabled());
  EXPECT_TRUE(dlg.OCCPBNEXT->isEnabled());
  EXPECT_FALSE(dlg.OCCPBMORE->isHidden());
  EXPECT_TRUE(dlg.SHOWONSTARTUP());
  dlg.PBNEXT();
  EXPECT_TRUE(dlg.OCCPBMORE->isHidden());  // no more information for tip 2
  // The second step reaches the last of the three tips, where next is disabled.
  dlg.PBNEXT();
  EXPECT_EQ(dlg.LASTTIP, 3u);
  EXPECT_FALSE(dlg.OCCPBNEXT->isEnabled());
  EXPECT_TRUE(dlg.OCCPBPREVIOUS->isEnabled());
  dlg.PBPREVIOUS();
  EXPECT_EQ(dlg.ODCTIPHEADING->text(), QStringLiteral("İki"));
  save_screenshot(&dlg, "ctl_tip_of_day");
  // The next showing after the last tip begins again at the first.
  WINTIPOFDAY again(nullptr);
  again.TIP = three_tips();
  // NEXTTIP from position 3, the last tip, wraps to 1 instead of running past the list.
  again.LASTTIP = 3;
  again.NEXTTIP();
  EXPECT_EQ(again.LASTTIP, 1u);
  // One tip: both step buttons disabled.
  WINTIPOFDAY one(nullptr);
  one.TIP = std::vector<Tip>{{"Tek", "Tek tüyo.", false}};
  // With a single tip there is nowhere to step, so both buttons end up disabled.
  one.NEXTTIP();
  EXPECT_FALSE(one.OCCPBNEXT->isEnabled());
  EXPECT_FALSE(one.OCCPBPREVIOUS->isEnabled());
}

TEST(TipOfDay, EmptyOrMissingSources) {
  // No tips at all: the dialog says so and reads nothing past its list.
  WINTIPOFDAY empty(nullptr);
  empty.TIP = std::vector<Tip>{};
  // Stepping both ways on an empty list must keep LASTTIP at 0.
  empty.NEXTTIP();
  empty.PREVIOUSTIP();
  EXPECT_EQ(empty.LASTTIP, 0u);
  EXPECT_EQ(empty.ODCTIPTEXT->toPlainText(), WINTIPOFDAY::kNoTips);
  EXPECT_FALSE(empty.OCCPBNEXT->isEnabled());
  EXPECT_FALSE(empty.OCCPBPREVIOUS->isEnabled());
  save_screenshot(&empty, "ctl_tip_of_day_empty");
  // A table with the expected fields but no rows is handled like an empty vector.
  auto table = std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"HEADING", "C", 40, 0}, {"TIPTEXT", "C", 200, 0}, {"SHOWMORE", "L", 1, 0}}, Rows{});
  WINTIPOFDAY empty_table(nullptr);
  empty_table.TIP = table;
  empty_table.NEXTTIP();
  EXPECT_EQ(empty_table.ODCTIPTEXT->toPlainText(), WINTIPOFDAY::kNoTips);
  // No source: heading stays, empty text, all buttons enabled.
  WINTIPOFDAY none(nullptr);
  // TIP is never assigned, so NEXTTIP keeps the default heading and shows an empty text.
  none.NEXTTIP();
  EXPECT_EQ(none.ODCTIPHEADING->text(), QStringLiteral("Biliyor muydunuz?"));
  EXPECT_EQ(none.ODCTIPTEXT->toPlainText(), QString());
  EXPECT_TRUE(none.OCCPBNEXT->isEnabled());
  EXPECT_TRUE(none.OCCPBPREVIOUS->isEnabled());
}

TEST(TipOfDay, TableTipsAndClosingTheServer) {
  Rows rows = {{std::string("Bir"), std::string("Birinci."), true},
               {std::string("İki"), std::string("İkinci."), false}};
  auto table = std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"HEADING", "C", 40, 0}, {"TIPTEXT", "C", 200, 0}, {"SHOWMORE", "L", 1, 0}}, rows);
  int closes = 0;
  // Counts Close notifications and ignores all the others, returning nullopt every time.
  FunctionClient client([&](ARRAYSERVER&, Notify k, const std::string&) -> std::optional<bool> {
    if (k == Notify::Close) ++closes;
    return std::nullopt;
  });
  table->RegisterClient(&client);
  {
    WINTIPOFDAY dlg(nullptr);
    dlg.TIP = table;
    dlg.LASTTIP = 1;
    // With CLOSESERVER false, the table's clients must get no Close, which is checked by closes
    // staying 0 after the scope.
    dlg.CLOSESERVER = false;
    close_when_shown(dlg);
    // SHOW advances from LASTTIP 1 to record 2, the last one, whose SHOWMORE is false.
    dlg.SHOW();
    EXPECT_EQ(dlg.LASTTIP, 2u);
    EXPECT_EQ(dlg.ODCTIPHEADING->text(), QStringLiteral("İki"));
    EXPECT_TRUE(dlg.OCCPBMORE->isHidden());
    EXPECT_FALSE(dlg.OCCPBNEXT->isEnabled());
    dlg.NEXTTIP();  // past the end: the first record again
    EXPECT_EQ(dlg.LASTTIP, 1u);
    EXPECT_EQ(dlg.ODCTIPTEXT->toPlainText(), QStringLiteral("Birinci."));
  }
  EXPECT_EQ(closes, 0);
  {
    WINTIPOFDAY dlg(nullptr);
    dlg.TIP = table;
    // CLOSESERVER keeps its default here, and by the end of this scope exactly one Close has
    // reached the client.
    close_when_shown(dlg);
    dlg.SHOW();
  }
  EXPECT_EQ(closes, 1);
  // client was declared after table, so it is destroyed first at scope end; it is unregistered
  // here before that happens.
  table->UnRegisterClient(&client);
}

} // namespace
} // namespace zeva::test
