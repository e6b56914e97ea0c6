/*
 * Checks the message-box helpers against a ScopedScriptedMessages recorder. While the recorder is
 * alive it stands in for real boxes: it records each box shown (owner, title, icon, text, buttons,
 * default answer) and each beep, and answers from a queue of scripted replies, falling back to the
 * box's default. Each test opens its own recorder first, so shown() and beeps() start empty and
 * indices into them count only that test's calls.
 */
#include <gtest/gtest.h>

#include "common/ui/messages.h"

namespace zeva {
namespace {

using Strings = std::vector<std::string>;

// Unanswered, a box answers the first button of its set.
TEST(Messages, EveryBoxDefaultsToTheFirstButtonOfItsSet) {
  ScopedScriptedMessages script;
  // Each button set is paired with the answer expected when nothing is scripted. The loop also
  // checks that the recorder stored that same answer as the box's default and kept the button set
  // unchanged.
  const std::pair<MsgButtons, MsgAnswer> cases[] = {
      {MsgButtons::Ok, MsgAnswer::Ok},          {MsgButtons::OkCancel, MsgAnswer::Ok},
      {MsgButtons::YesNo, MsgAnswer::Yes},      {MsgButtons::YesNoCancel, MsgAnswer::Yes},
      {MsgButtons::RetryCancel, MsgAnswer::Retry}, {MsgButtons::AbortRetryIgnore, MsgAnswer::Abort},
  };
  for (const auto& [buttons, first] : cases) {
    EXPECT_EQ(message_box(nullptr, "Başlık", "metin", MsgIcon::Question, buttons), first);
    EXPECT_EQ(script->shown().back().default_answer, first);
    EXPECT_EQ(script->shown().back().buttons, buttons);
  }
  // A queued answer wins over the default: with No queued, a YesNo box returns No instead of Yes.
  script->answer(MsgAnswer::No);
  EXPECT_EQ(message_box(nullptr, "Başlık", "metin", MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::No);
}

TEST(Messages, BoxesCarryTheirFixedTitlesIconsAndOwners) {
  ScopedScriptedMessages script;
  int window = 0;
  WindowHandle owner = &window;
  MESS2("a");
  ERRMESS(owner, "b");
  ERRMESS(owner, std::string("Uyarı..."), "c");
  UYARI(nullptr, "d");
  UYARI(owner, std::string("Sistem Ayarı"), "e");
  UYARI2("f");
  MESS("g\r\n\r\nh");

  struct Expect {
    WindowHandle owner;
    const char* title;
    MsgIcon icon;
    const char* text;
  };
  // Listed in call order. Helpers called without a title fall back to "Hata...", "Uyarı..." or
  // "Mesaj...". An explicit title replaces only the title and keeps the helper's icon. MESS2,
  // UYARI2 and MESS pass no owner, and the text reaches the box unchanged, line breaks included.
  const Expect expected[] = {
      {nullptr, "Hata...", MsgIcon::Stop, "a"},
      {owner, "Hata...", MsgIcon::Stop, "b"},
      {owner, "Uyarı...", MsgIcon::Stop, "c"},
      {nullptr, "Uyarı...", MsgIcon::Exclamation, "d"},
      {owner, "Sistem Ayarı", MsgIcon::Exclamation, "e"},
      {nullptr, "Uyarı...", MsgIcon::Exclamation, "f"},
      {nullptr, "Mesaj...", MsgIcon::Information, "g\r\n\r\nh"},
  };
  const auto& shown = script->shown();
  ASSERT_EQ(shown.size(), std::size(expected));
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].owner, expected[i].owner) << i;
    EXPECT_EQ(shown[i].title, expected[i].title) << i;
    EXPECT_EQ(shown[i].icon, expected[i].icon) << i;
    EXPECT_EQ(shown[i].text, expected[i].text) << i;
    EXPECT_EQ(shown[i].buttons, MsgButtons::Ok) << i;
  }
}

TEST(Messages, BeepsAndQuestions) {
  ScopedScriptedMessages script;
  ERRBEEP();
  DONEBEEP();
  // ERRBEEP and DONEBEEP together record these five pairs, in this order.
  const std::vector<std::pair<int, int>> beeps = {{100, 165}, {400, 55}, {100, 55}, {400, 55}, {100, 55}};
  EXPECT_EQ(script->beeps(), beeps);

  // Answers are used one per box in queue order, so the three questions below get No, Yes and
  // Cancel. SORU gives false for No and true for Yes, while SORU3 returns the answer itself.
  script->answer({MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::Cancel});
  EXPECT_FALSE(SORU(nullptr, "Uyarı...", "Silinsin mi?"));
  EXPECT_TRUE(SORU(nullptr, "Uyarı...", "Silinsin mi?", MsgIcon::Stop));
  EXPECT_EQ(SORU3(nullptr, "Çıkış...", "Kaydedilsin mi?"), MsgAnswer::Cancel);
  ASSERT_EQ(script->shown().size(), 3u);
  EXPECT_EQ(script->shown()[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(script->shown()[0].icon, MsgIcon::Question);
  EXPECT_EQ(script->shown()[1].icon, MsgIcon::Stop);
  EXPECT_EQ(script->shown()[2].buttons, MsgButtons::YesNoCancel);
}

TEST(Messages, ArrayShownInAnInformationBox) {
  ScopedScriptedMessages script;
  ARRAYTOTEXTSHOW(Strings{});
  ARRAYTOTEXTSHOW(std::vector<double>{1.5, 2});
  ARRAYTOTEXTSHOW(std::vector<Strings>{{"a", "b"}, {"c", "d", "e"}});
  ASSERT_EQ(script->shown().size(), 3u);
  // Each element is followed by one space and each inner list by "\r\n". So {1.5, 2} gives "1.5 2
  // ", and an empty list gives an empty text in a "Mesaj..." box.
  EXPECT_EQ(script->shown()[0].text, "");
  EXPECT_EQ(script->shown()[0].title, "Mesaj...");
  EXPECT_EQ(script->shown()[1].text, "1.5 2 ");
  EXPECT_EQ(script->shown()[2].text, "a b \r\nc d \r\n");
}

} // namespace
} // namespace zeva
