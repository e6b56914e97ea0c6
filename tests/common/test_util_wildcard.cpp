// Wildcard matching and the wildcard seek over an ordered server.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/wildcard.h"

using namespace zeva;

TEST(Wildcard, FirstWildcardPosition) {
  struct Case {
    const char* pattern;
    std::size_t pos;
  } cases[] = {{"AB?D", 3}, {"A*B?", 2}, {"*X", 1}, {"ABC", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(WILDPOS(c.pattern), c.pos) << c.pattern;
}

TEST(Wildcard, Matching) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"ABCD", "A*D", true},     {"ABCD", "A?CD", true},     {"ABCD", "A*X", false},
      {"abcd", "A*D", false},    {"AB", "AB*", true},        {"AB", "AB**", true},
      {"A", "A?", false},        {"ABCD", "ABC", false},     {"ABC", "ABC", true},
      {"ABC   ", "ABC", true},   {"ABC   ", "A?C", true},    {"ABCX  ", "A?C", false},
      {"SMITH     ", "SM*", true}, {"SMITHS", "SM?TH", false}, {"ABAB", "*AB", true},
      {"XYZTHQ", "*TH*", true},  {"THE", "*TH*", true},      {"", "*", true},
      {"", "?", false},          {"", "", true},             {"A*B", "A*B", true},
      {"ABBBC", "A*B*C", true},  {"AC", "A*B*C", false},     {"ŞEKER", "Ş*R", true},
      {"AXB", "A**B", true},     {"AB", "A*?B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WILDMATCH(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

namespace {

// An ordered server over sorted keys: a seek with a text finds the first key that
// begins with it (at EOF when none does), as a table order does.
struct OrderedServer : WildSeekServer {
  std::vector<std::string> keys;
  std::size_t pos = 0;
  std::vector<std::string> log;
  int suspended = 0;
  int skips = 0;

  explicit OrderedServer(std::vector<std::string> k) : keys(std::move(k)) { std::sort(keys.begin(), keys.end()); }
  void NotifyIntentToMove() override { log.push_back(suspended ? "2(suspended)" : "2"); }
  void NotifyRecordChange() override { log.push_back(suspended ? "3(suspended)" : "3"); }
  void SuspendNotification() override { ++suspended; }
  void ResetNotification() override { --suspended; }
  bool GoTop() override {
    pos = 0;
    return !keys.empty();
  }
  bool Seek(const Usual& value) override {
    const std::string v = std::get<std::string>(value);
    pos = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return k.compare(0, v.size(), v) == 0; }) - keys.begin();
    return pos < keys.size();
  }
  std::string OrderKeyVal() override { return pos < keys.size() ? keys[pos] : std::string(); }
  bool Skip() override {
    ++skips;
    if (pos < keys.size()) ++pos;
    return true;
  }
  bool Eof() override { return pos >= keys.size(); }
  void Refresh() override { log.push_back("refresh"); }
  std::string current() const { return pos < keys.size() ? keys[pos] : "<EOF>"; }
};

const std::vector<std::string> kNames = {"JONES     ", "SMALL     ", "SMITH     ", "SMYTHE    ", "BOOTH     ", "ATHENS    ", "SMITHSON  "};

}  // namespace

TEST(WildSeek, FindsTheFirstMatchInOrder) {
  struct Case {
    const char* pattern;
    bool found;
    const char* stands_on;
    int skips;
  } cases[] = {
      {"SM*", true, "SMALL     ", 0},       // the prefix seek lands on it
      {"SMI*", true, "SMITH     ", 0},
      {"SM?TH*", true, "SMITH     ", 1},    // SMALL fails, SMITH follows
      {"SMY?HE", true, "SMYTHE    ", 0},
      {"*TH*", true, "ATHENS    ", 0},      // a leading wildcard scans from the top
      {"*SON", true, "SMITHSON  ", 5},
      {"SMX*", false, "<EOF>", 0},          // the prefix seek fails: no scan
      {"SM?Q", false, "<EOF>", 4},          // every SM key tried, then the end
      {"J?Z", false, "SMALL     ", 1},      // stops on the first key without the prefix
  };
  for (const auto& c : cases) {
    OrderedServer s(kNames);
    EXPECT_EQ(WILDSEEK(s, Usual(std::string(c.pattern))), c.found) << c.pattern;
    EXPECT_EQ(s.current(), c.stands_on) << c.pattern;
    EXPECT_EQ(s.skips, c.skips) << c.pattern;
    EXPECT_EQ(s.suspended, 0);
    EXPECT_EQ(s.log, (std::vector<std::string>{"2", "3(suspended)", "refresh"}));
  }
}

TEST(WildSeek, WithoutWildcardIsAPlainSeek) {
  OrderedServer a(kNames), b(kNames);
  EXPECT_EQ(WILDSEEK(a, Usual(std::string("SMI"))), b.Seek(Usual(std::string("SMI"))));
  EXPECT_EQ(a.current(), b.current());
  EXPECT_EQ(a.skips, 0);
}
