// In-memory array data server: row buffer, field access, notifications, row
// edits, moves, filter, seek and sort.
#include <gtest/gtest.h>

#include <set>

#include "common/array_server.h"
#include "common/filter_expr.h"

using namespace zeva;

namespace {

// Five fields of the types N, C, D and L; FIYAT, with 11 and 2, is formatted 11 wide with 2
// decimals.
std::vector<FieldDesc> item_structure() {
  return {{"KOD", "N", 3, 0}, {"AD", "C", 10, 0}, {"FIYAT", "N", 11, 2}, {"TARIH", "D", 8, 0}, {"STK", "L", 1, 0}};
}

// Row i has KOD i, the i-th of seven names in turn, FIYAT 10 * i, the i-th day of the month as its
// date and STK true on odd rows. The move tests rely on KOD equalling the row number.
Rows item_rows(int n) {
  static const char* names[] = {"MISIR", "ARPA", "SOYA", "BUGDAY", "KEPEK", "YULAF", "CAVDAR"};
  Rows rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({double(i), std::string(names[(i - 1) % 7]), 10.0 * i, Date::from_ymd(2023, 1, i), i % 2 == 1});
  return rows;
}

// Records what the clients hear and answers IntentToMove from a switch.
struct Recorder : DataServerClient {
  // Every notification in order, each with its detail text.
  std::vector<std::pair<Notify, std::string>> heard;
  // The answer to IntentToMove; false makes the server refuse moves and appends.
  bool consent = true;
  // Only IntentToMove gets an answer; every other kind returns nullopt.
  std::optional<bool> NOTIFY(ARRAYSERVER&, Notify kind, const std::string& d) override {
    heard.emplace_back(kind, d);
    if (kind == Notify::IntentToMove) return consent;
    return std::nullopt;
  }
  std::vector<Notify> kinds() const {
    std::vector<Notify> k;
    for (auto& h : heard) k.push_back(h.first);
    return k;
  }
  int count(Notify k) const {
    int n = 0;
    for (auto& h : heard) n += h.first == k;
    return n;
  }
};

// std::get throws when the value holds another type, which fails the test.
std::string text(const Usual& u) { return std::get<std::string>(u); }

}  // namespace

// An empty server is at both Eof and Bof with RECNO 1. FIELDGET answers the empty value of each
// field's type, and nil for an unknown field.
TEST(ArrayServer, EmptyServerStateAndDefaults) {
  ARRAYSERVER s(item_structure(), {});
  EXPECT_TRUE(s.Eof());
  EXPECT_TRUE(s.Bof());
  EXPECT_EQ(s.RECNO(), 1u);
  EXPECT_EQ(s.RECCOUNT(), 0u);
  EXPECT_EQ(text(s.FIELDGET("AD")), "");
  EXPECT_EQ(std::get<double>(s.FIELDGET("KOD")), 0.0);
  EXPECT_TRUE(std::get<Date>(s.FIELDGET("TARIH")).empty());
  EXPECT_FALSE(std::get<bool>(s.FIELDGET("STK")));
  EXPECT_TRUE(is_nil(s.FIELDGET("NOPE")));
  // No move changes anything on an empty server.
  s.GOTOP();
  s.GOBOTTOM();
  s.SKIP(3);
  s.GOTO(1);
  EXPECT_EQ(s.RECNO(), 1u);
  EXPECT_TRUE(s.Eof() && s.Bof());
}

// A number maps to itself inside 1 to the field count and to 0 otherwise. A text name must match
// exactly, so "kod" is 0, while a Symbol matches in any case. FIELDLEN and FIELDNAME answer 0 or
// "" when nothing matches.
TEST(ArrayServer, FieldPositionsByNumberNameAndSymbol) {
  ARRAYSERVER s({{"KOD", "N", 3, 0}, {"AD", "C", 10, 0}}, {});
  struct Case {
    FieldRef ref;
    std::uint32_t pos;
  } cases[] = {
      {1, 1}, {2, 2}, {3, 0}, {0, 0}, {-1, 0},
      {"KOD", 1}, {"kod", 0}, {"AD", 2}, {"", 0},
      {Symbol{"kod"}, 1}, {Symbol{"Ad"}, 2}, {Symbol{"X"}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(s.FIELDPOS(c.ref), c.pos);
  EXPECT_EQ(s.FIELDLEN("AD"), 10u);
  EXPECT_EQ(s.FIELDLEN("ad"), 0u);
  EXPECT_EQ(s.FIELDNAME(2), "AD");
  EXPECT_EQ(s.FIELDNAME(5), "");
}

// EMPTYROW fills a C field to its length with blanks, while APPEND stores "" and 0.0.
TEST(ArrayServer, EmptyRowIsBlankFilledWhileAppendUsesDefaults) {
  ARRAYSERVER s(item_structure(), {});
  const Row e = s.EMPTYROW();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(text(e[1]), std::string(10, ' '));
  ASSERT_TRUE(s.APPEND());
  EXPECT_EQ(text(s.DATA()[0][1]), "");
  EXPECT_EQ(std::get<double>(s.DATA()[0][0]), 0.0);
}

// FIELDPUT writes to a copy of the current row. COMMIT stores that copy and makes the stored row
// the buffer, so later puts land at once until the next move. "IKINCI" is stored directly, and
// "KAYIP" lives only in the copy, so REFRESH brings back "IKINCI".
TEST(ArrayServer, RowBufferReachesDataOnlyAtCommitOrMove) {
  ARRAYSERVER s(item_structure(), item_rows(3));
  EXPECT_EQ(text(s.FIELDPUT("AD", std::string("YENI"))), "YENI");
  EXPECT_EQ(text(s.FIELDGET("AD")), "YENI");
  EXPECT_EQ(text(s.DATA()[0][1]), "MISIR");  // still the old value
  s.COMMIT();
  EXPECT_EQ(text(s.DATA()[0][1]), "YENI");
  // After a commit the stored row stands for the buffer: further puts go straight in.
  s.FIELDPUT("AD", std::string("IKINCI"));
  EXPECT_EQ(text(s.DATA()[0][1]), "IKINCI");

  // After a move the buffer is a copy again; the move itself commits.
  s.SKIP(1);
  s.FIELDPUT("AD", std::string("X"));
  EXPECT_EQ(text(s.DATA()[1][1]), "ARPA");
  s.SKIP(1);
  EXPECT_EQ(text(s.DATA()[1][1]), "X");

  // After APPEND the new row and the buffer are one.
  ASSERT_TRUE(s.APPEND());
  s.FIELDPUT("AD", std::string("EK"));
  EXPECT_EQ(text(s.DATA()[3][1]), "EK");

  // REFRESH drops a pending change held in a copy.
  s.GOTO(1);
  s.FIELDPUT("AD", std::string("KAYIP"));
  s.REFRESH();
  EXPECT_EQ(text(s.FIELDGET("AD")), "IKINCI");
}

// A put of the wrong type answers the field type's empty value, and one to an unknown field
// answers nil. At EOF a put answers "" and stores nothing. A good put sends FieldChange with the
// name as the structure spells it, even when given as a lowercase Symbol.
TEST(ArrayServer, FieldPutRefusals) {
  ARRAYSERVER s(item_structure(), item_rows(2));
  Recorder r;
  s.RegisterClient(&r);
  // Wrong type for the field: nothing stored, nothing sent, the default answered.
  EXPECT_EQ(std::get<double>(s.FIELDPUT("KOD", std::string("abc"))), 0.0);
  EXPECT_EQ(std::get<double>(s.FIELDGET("KOD")), 1.0);
  EXPECT_TRUE(is_nil(s.FIELDPUT("NOPE", 1.0)));
  EXPECT_TRUE(r.heard.empty());
  // At EOF.
  s.GOTO(99);
  ASSERT_TRUE(s.Eof());
  EXPECT_EQ(text(s.FIELDPUT("AD", std::string("Z"))), "");
  EXPECT_EQ(text(s.DATA()[1][1]), "ARPA");
  EXPECT_EQ(text(s.FIELDGET("AD")), "");
  // A good put tells the clients the field's name.
  s.GOTO(2);
  r.heard.clear();
  s.FIELDPUT(Symbol{"ad"}, std::string("Q"));
  ASSERT_EQ(r.heard.size(), 1u);
  EXPECT_EQ(r.heard[0].first, Notify::FieldChange);
  EXPECT_EQ(r.heard[0].second, "AD");
}

// N becomes right-aligned text with its decimals, L becomes "T", and D becomes text with points.
// GOTO 5 on one row is EOF, where FIYAT answers the number 0.0 instead of text.
TEST(ArrayServer, FormattedValues) {
  ARRAYSERVER s(item_structure(), item_rows(1));
  EXPECT_EQ(text(s.FIELDGETFORMATTED("FIYAT")), "      10.00");
  EXPECT_EQ(text(s.FIELDGETFORMATTED("STK")), "T");
  EXPECT_EQ(text(s.FIELDGETFORMATTED("TARIH")), "01.01.2023");
  s.GOTO(5);
  EXPECT_EQ(std::get<double>(s.FIELDGETFORMATTED("FIYAT")), 0.0);
}

// DELETE sends Delete, while RECALL, RECALLALL and the COMMIT send nothing. APPEND asks
// IntentToMove before Append. Trace: 3 rows, plus one append, plus one made at count -1 gives 5;
// the append at count 0 is refused.
TEST(ArrayServer, NotificationsOfEditsAndSuspension) {
  ARRAYSERVER s(item_structure(), item_rows(3));
  Recorder r;
  s.RegisterClient(&r);
  s.DELETE();
  s.RECALL();
  s.RECALLALL();
  s.COMMIT();
  EXPECT_EQ(r.kinds(), std::vector<Notify>{Notify::Delete});

  r.heard.clear();
  s.APPEND();
  EXPECT_EQ(r.kinds(), (std::vector<Notify>{Notify::IntentToMove, Notify::Append}));

  // One reset too many: the count is -1 and the clients hear nothing, while every
  // intent to move counts as consent.
  r.heard.clear();
  r.consent = false;
  s.RESETNOTIFICATION();
  EXPECT_EQ(s.SuspensionCount(), -1);
  EXPECT_TRUE(s.APPEND());
  s.GOTOP();
  EXPECT_EQ(s.RECNO(), 1u);
  EXPECT_TRUE(r.heard.empty());
  s.SUSPENDNOTIFICATION();
  EXPECT_FALSE(s.APPEND());  // count back at 0: the refusal is heard
  EXPECT_EQ(s.RECCOUNT(), 5u);

  // With the recorder gone, no client refuses the append.
  s.UnRegisterClient(&r);
  EXPECT_TRUE(s.APPEND());
}

// Each SUSPENDNOTIFICATION raises the count by one. After 32767 raises, the next throws and leaves
// the count at 32767.
TEST(ArrayServer, SuspensionCountOverflowIsAnError) {
  ARRAYSERVER s(item_structure(), {});
  for (int i = 0; i < 32767; ++i) s.SUSPENDNOTIFICATION();
  EXPECT_THROW(s.SUSPENDNOTIFICATION(), std::overflow_error);
  EXPECT_EQ(s.SuspensionCount(), 32767);
}

// With consent false, GOTOP, GOBOTTOM, GOTO and APPEND keep both the position and the pending
// change. SKIP also stays on row 2, but it reloads the buffer from the stored row, so "PENDING" is
// lost and never stored, and it still reports RecordChange.
TEST(ArrayServer, RefusedMovesChangeNothingButSkipDropsPendingChange) {
  ARRAYSERVER s(item_structure(), item_rows(4));
  Recorder r;
  s.RegisterClient(&r);
  s.GOTO(2);
  s.FIELDPUT("AD", std::string("PENDING"));
  r.consent = false;
  r.heard.clear();
  s.GOTOP();
  s.GOBOTTOM();
  s.GOTO(4);
  EXPECT_FALSE(s.APPEND());
  EXPECT_EQ(s.RECNO(), 2u);
  EXPECT_EQ(text(s.FIELDGET("AD")), "PENDING");
  s.SKIP(1);
  EXPECT_EQ(s.RECNO(), 2u);
  EXPECT_EQ(text(s.FIELDGET("AD")), "ARPA");
  EXPECT_EQ(text(s.DATA()[1][1]), "ARPA");
  EXPECT_EQ(r.heard.back().first, Notify::RecordChange);
}

// 65534 rows plus one append reach 65535; a further APPEND fails and adds nothing.
TEST(ArrayServer, AppendStopsAt65535Rows) {
  Rows rows(65534, Row{1.0});
  ARRAYSERVER s({{"N", "N", 5, 0}}, std::move(rows));
  EXPECT_TRUE(s.APPEND());
  EXPECT_FALSE(s.APPEND());
  EXPECT_EQ(s.RECCOUNT(), 65535u);
}

// Leaving the last of 3 rows stands on row 2. Leaving the middle row keeps RECNO 2, which now
// holds the old row 3 with KOD 3. Leaving the only row gives RECNO 0 with Eof and Bof. In every
// case the pending "DROPPED" is not written into any row, and clients hear FileChange last.
TEST(ArrayServer, PackRemovesTheCurrentRow) {
  struct Case {
    int rows, at;
    std::uint32_t recno;
    bool eof;
    // At EOF this is 0, the empty number FIELDGET answers.
    double kod_after;  // KOD of the row stood on, when any
  } cases[] = {
      {3, 3, 2, false, 2},  // last row: the new last row
      {3, 2, 2, false, 3},  // middle: the row that followed
      {1, 1, 0, true, 0},   // only row: empty server at position 0
  };
  for (const auto& c : cases) {
    ARRAYSERVER s(item_structure(), item_rows(c.rows));
    Recorder r;
    s.RegisterClient(&r);
    s.GOTO(static_cast<std::uint32_t>(c.at));
    s.FIELDPUT("AD", std::string("DROPPED"));
    r.heard.clear();
    s.PACK();
    SCOPED_TRACE(c.at);
    EXPECT_EQ(s.RECCOUNT(), static_cast<std::uint32_t>(c.rows - 1));
    EXPECT_EQ(s.RECNO(), c.recno);
    EXPECT_EQ(s.Eof(), c.eof);
    EXPECT_EQ(s.Bof(), c.eof);
    EXPECT_EQ(std::get<double>(s.FIELDGET("KOD")), c.kod_after);
    for (const Row& row : s.DATA()) EXPECT_NE(text(row[1]), "DROPPED");
    EXPECT_EQ(r.heard.back().first, Notify::FileChange);
    // After a pack the buffer is the stored row.
    if (!c.eof) {
      s.FIELDPUT("AD", std::string("AFTER"));
      EXPECT_EQ(text(s.DATA()[s.RECNO() - 1][1]), "AFTER");
    }
  }
}

// ---- moves ------------------------------------------------------------------

namespace {

// Row numbers count from 1; rows in neither set are visible. recno, eof and bof are the expected
// state after the move.
struct MoveCase {
  const char* name;
  int rows;
  std::set<int> marked;    // deletion marks
  bool hide_deleted;
  std::set<int> filtered;  // rows the filter rejects; empty = no filter
  long long start;         // GOTO before the move (beyond the end = EOF)
  enum { Top, Bottom, Skip, Goto } op;
  long long arg;
  std::uint32_t recno;
  bool eof, bof;
};

// Marks are set first, then the hiding rule and the filter, and each of these moves the server.
// The GOTO to the start is therefore repeated right before the move under test.
void run(const MoveCase& c) {
  SCOPED_TRACE(c.name);
  ARRAYSERVER s(item_structure(), item_rows(c.rows));
  for (int m : c.marked) {
    s.GOTO(static_cast<std::uint32_t>(m));
    s.DELETE();
  }
  s.GOTO(static_cast<std::uint32_t>(c.start));
  if (c.hide_deleted) {
    // SETDELETED moves to the top; return to the start afterwards.
    s.SETDELETED(true);
  }
  if (!c.filtered.empty()) {
    const auto rejected = c.filtered;
    // The block runs while the server stands on the row being tested; the check ties RECNO to the
    // row index, since KOD equals the row number.
    s.FILTER(FilterBlock([rejected](ARRAYSERVER& srv, const Rows& rows) {
      const std::uint32_t r = srv.RECNO();
      // The tested row is addressed by RECNO.
      EXPECT_DOUBLE_EQ(std::get<double>(rows[r - 1][0]), double(r));
      return rejected.count(int(r)) == 0;
    }));
  }
  s.GOTO(static_cast<std::uint32_t>(c.start));
  switch (c.op) {
    case MoveCase::Top: s.GOTOP(); break;
    case MoveCase::Bottom: s.GOBOTTOM(); break;
    case MoveCase::Skip: s.SKIP(c.arg); break;
    case MoveCase::Goto: s.GOTO(static_cast<std::uint32_t>(c.arg)); break;
  }
  EXPECT_EQ(s.RECNO(), c.recno);
  EXPECT_EQ(s.Eof(), c.eof);
  EXPECT_EQ(s.Bof(), c.bof);
  // Off EOF, KOD must equal RECNO, showing that the buffer holds the row stood on.
  if (!s.Eof()) {
    EXPECT_EQ(std::get<double>(s.FIELDGET("KOD")), double(s.RECNO()));
  }
}

}  // namespace

// EOF is the row count plus one, 6 for 5 rows. Hidden rows are passed when counting a skip: with
// rows 2 and 4 filtered, SKIP 2 from row 1 lands on 5. A filter rejecting only row 99 hides
// nothing, yet SKIP -10 from 5 returns to 5 with Bof, while without a filter SKIP -5 from 3 stops
// on 1. GOTO lands even on a hidden row.
TEST(ArrayServerMoves, TableOfMoves) {
  using M = MoveCase;
  const MoveCase cases[] = {
      {"top passes marked rows", 5, {1, 2}, true, {}, 4, M::Top, 0, 3, false, false},
      {"marks shown when not hidden", 5, {1, 2}, false, {}, 4, M::Top, 0, 1, false, false},
      {"top with every row hidden", 3, {1, 2, 3}, true, {}, 2, M::Top, 0, 4, true, false},
      {"bottom with every row hidden", 3, {1, 2, 3}, true, {}, 2, M::Bottom, 0, 4, true, true},
      {"bottom passes a hidden last row", 5, {}, false, {5}, 1, M::Bottom, 0, 4, false, false},
      {"skip back past the top", 5, {}, false, {}, 3, M::Skip, -5, 1, false, true},
      {"skip past the end", 5, {}, false, {}, 3, M::Skip, 10, 6, true, false},
      {"skip forward passes hidden rows", 5, {}, false, {2, 4}, 1, M::Skip, 1, 3, false, false},
      {"skip two visible rows", 5, {}, false, {2, 4}, 1, M::Skip, 2, 5, false, false},
      {"skip back passes hidden rows", 5, {4}, true, {}, 5, M::Skip, -1, 3, false, false},
      {"filter: back past the top returns to the start", 5, {}, false, {99}, 5, M::Skip, -10, 5, false, true},
      {"filter: back from the first row", 5, {}, false, {99}, 1, M::Skip, -1, 1, false, true},
      {"back from a hidden start goes forward", 5, {}, false, {1, 3}, 3, M::Skip, -5, 4, false, true},
      {"back from a hidden last row ends at EOF", 5, {}, false, {1, 5}, 5, M::Skip, -10, 6, true, true},
      {"skip from EOF stays at EOF", 5, {}, false, {}, 9, M::Skip, 1, 6, true, false},
      {"skip back from EOF", 5, {}, false, {}, 9, M::Skip, -1, 5, false, false},
      {"skip back from EOF with a rule", 5, {5}, true, {}, 9, M::Skip, -1, 4, false, false},
      {"goto zero at EOF keeps EOF", 5, {}, false, {}, 9, M::Goto, 0, 1, true, true},
      {"goto a hidden row", 5, {2}, true, {}, 1, M::Goto, 2, 2, false, false},
      {"goto beyond the end", 5, {}, false, {}, 1, M::Goto, 7, 6, true, false},
  };
  for (const auto& c : cases) run(c);
}

// Moving to the top stores only row 4's pending change; marked rows 1 and 2 are passed, so the
// server stands on row 3.
TEST(ArrayServerMoves, TopCommitsOnlyThePendingRow) {
  ARRAYSERVER s(item_structure(), item_rows(5));
  s.GOTO(1);
  s.DELETE();
  s.GOTO(2);
  s.DELETE();
  s.GOTO(4);
  s.FIELDPUT("AD", std::string("CHANGED"));
  s.SETDELETED(true);
  EXPECT_EQ(s.RECNO(), 3u);
  EXPECT_EQ(text(s.DATA()[0][1]), "MISIR");
  EXPECT_EQ(text(s.DATA()[1][1]), "ARPA");
  EXPECT_EQ(text(s.DATA()[3][1]), "CHANGED");
}

// The cases run in order on one server, each starting where the last left off. Every move asks
// IntentToMove first. CLOSE sends only Close, with no intent.
TEST(ArrayServerMoves, NotificationKindsOfMoves) {
  ARRAYSERVER s(item_structure(), item_rows(3));
  Recorder r;
  s.RegisterClient(&r);
  struct Case {
    std::function<void()> op;
    std::vector<Notify> kinds;
  } cases[] = {
      {[&] { s.GOTOP(); }, {Notify::IntentToMove, Notify::GoTop}},
      {[&] { s.GOBOTTOM(); }, {Notify::IntentToMove, Notify::GoBottom}},
      {[&] { s.GOTO(2); }, {Notify::IntentToMove, Notify::RecordChange}},
      {[&] { s.SKIP(1); }, {Notify::IntentToMove, Notify::RecordChange}},
      {[&] { s.SEEK(Usual(std::string("AR"))); }, {Notify::IntentToMove, Notify::RecordChange}},
      {[&] { s.SORT("AD"); }, {Notify::IntentToMove, Notify::GoTop}},
      {[&] { s.SETFILTER([](ARRAYSERVER&, const Rows&) { return true; }, ""); }, {Notify::IntentToMove, Notify::GoTop}},
      {[&] { s.CLEARFILTER(); }, {Notify::IntentToMove, Notify::GoTop}},
      {[&] { s.SETDELETED(true); }, {Notify::IntentToMove, Notify::GoTop, Notify::FileChange}},
      {[&] { s.CLOSE(); }, {Notify::Close}},
  };
  for (auto& c : cases) {
    r.heard.clear();
    c.op();
    EXPECT_EQ(r.kinds(), c.kinds);
  }
}

// ---- filter -----------------------------------------------------------------

TEST(ArrayServerFilter, SetAndClear) {
  // On an empty server SETFILTER returns false and keeps no text.
  ARRAYSERVER empty(item_structure(), {});
  EXPECT_FALSE(empty.SETFILTER([](ARRAYSERVER&, const Rows&) { return true; }, "X"));
  EXPECT_EQ(empty.FILTER(), "");

  ARRAYSERVER s(item_structure(), item_rows(5));
  s.GOTO(4);
  // FIYAT runs 10 to 50 and STK holds on odd rows, so only rows 3 and 5 pass.
  EXPECT_EQ(s.FILTER("FIYAT >= 25 .AND. STK"), "FIYAT >= 25 .AND. STK");
  EXPECT_TRUE(s.FilterActive());
  EXPECT_EQ(s.RECNO(), 3u);  // the first row the filter accepts
  s.SKIP(1);
  EXPECT_EQ(s.RECNO(), 5u);
  s.SKIP(1);
  EXPECT_TRUE(s.Eof());

  // A text that cannot be read leaves the filter as it was.
  EXPECT_THROW(s.FILTER("FIYAT >"), FilterSyntaxError);
  EXPECT_THROW(s.FILTER("NOSUCH = 1"), FilterSyntaxError);
  EXPECT_EQ(s.FILTER(), "FIYAT >= 25 .AND. STK");

  // With marks hidden, clearing the filter moves to the top, where the marked row 1 is still
  // passed.
  s.GOTO(1);
  s.DELETE();
  s.SETDELETED(true);
  EXPECT_TRUE(s.CLEARFILTER());
  EXPECT_EQ(s.FILTER(), "");
  EXPECT_EQ(s.RECNO(), 2u);  // the marked first row stays hidden

  // A block given as the filter has no text.
  s.FILTER(FilterBlock([](ARRAYSERVER&, const Rows&) { return true; }));
  EXPECT_TRUE(s.FilterActive());
  EXPECT_EQ(s.FILTER(), "");
}

// With consent refused, SETFILTER still returns true but keeps "KOD > 1". CLEARFILTER returns
// false, and the filter stays active.
TEST(ArrayServerFilter, RefusedFilterKeepsTheOldOne) {
  ARRAYSERVER s(item_structure(), item_rows(3));
  s.FILTER("KOD > 1");
  Recorder r;
  r.consent = false;
  s.RegisterClient(&r);
  EXPECT_TRUE(s.SETFILTER([](ARRAYSERVER&, const Rows&) { return true; }, "other"));
  EXPECT_EQ(s.FILTER(), "KOD > 1");
  EXPECT_FALSE(s.CLEARFILTER());
  EXPECT_TRUE(s.FilterActive());
}

// ---- seek -------------------------------------------------------------------

TEST(ArrayServerSeek, TableOfSeeks) {
  // Text values match the start of the first field, case-sensitive. A miss leaves the server at
  // EOF, row 6 of 5. A hidden match moves on to the next visible row, and with none left the seek
  // fails.
  struct Case {
    const char* name;
    Usual value;
    std::set<int> marked;
    bool hide;
    bool result;
    std::uint32_t recno;
  } cases[] = {
      {"prefix", std::string("SO"), {}, false, true, 3},
      {"whole text", std::string("SOYA"), {}, false, true, 3},
      {"empty text matches the first row", std::string(""), {}, false, true, 1},
      {"empty text, first row hidden", std::string(""), {1}, true, true, 2},
      {"longer than the row value", std::string("SOYALAR"), {}, false, false, 6},
      {"case counts", std::string("soya"), {}, false, false, 6},
      {"not found", std::string("ZZ"), {}, false, false, 6},
      {"hidden match stands on the next visible row", std::string("SOYA"), {3}, true, true, 4},
      {"hidden match with nothing visible after", std::string("SOYA"), {3, 4, 5}, true, false, 6},
      {"marked match shown when not hidden", std::string("SOYA"), {3}, false, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = item_rows(5);
    // Each row gets a copy of AD in front, and the structure gets a matching first field, ANAHTAR.
    for (auto& row : rows) row.insert(row.begin(), row[1]);  // AD first
    auto st = item_structure();
    st.insert(st.begin(), FieldDesc{"ANAHTAR", "C", 10, 0});
    ARRAYSERVER s(st, rows);
    for (int m : c.marked) {
      s.GOTO(static_cast<std::uint32_t>(m));
      s.DELETE();
    }
    if (c.hide) s.SETDELETED(true);
    EXPECT_EQ(s.SEEK(c.value), c.result);
    EXPECT_EQ(s.RECNO(), c.recno);
    EXPECT_EQ(s.Eof(), !c.result);
  }
}

// 4.0 matches the KOD of row 4; the text "4" never equals a number. A failed seek leaves Bof as it
// was. A SeekBlock gets each row, and the first row with FIYAT over 25 is row 3, at 30.
TEST(ArrayServerSeek, NumbersAndBlocks) {
  ARRAYSERVER s(item_structure(), item_rows(5));
  EXPECT_TRUE(s.SEEK(Usual(4.0)));
  EXPECT_EQ(s.RECNO(), 4u);
  EXPECT_FALSE(s.SEEK(Usual(std::string("4"))));  // a text never equals a number
  s.GOTO(2);
  const bool bof_before = s.Bof();
  EXPECT_FALSE(s.SEEK(Usual(9.0)));
  EXPECT_EQ(s.Bof(), bof_before);
  EXPECT_TRUE(s.SEEK(SeekBlock([](const Row& r) { return std::get<double>(r[2]) > 25; })));
  EXPECT_EQ(s.RECNO(), 3u);
}

// ---- sort -------------------------------------------------------------------

TEST(ArrayServerSort, SortsRowsAndMarksTogether) {
  // The pending "AAA" on row 5 is stored before sorting, and each deletion mark moves with its
  // row. ARPA sorts second, so its mark stays on row 2.
  ARRAYSERVER s(item_structure(), item_rows(5));
  s.GOTO(2);  // ARPA
  s.DELETE();
  s.GOTO(5);
  s.FIELDPUT("AD", std::string("AAA"));  // pending change is committed first
  s.SORT("AD");
  std::vector<std::string> names;
  for (const Row& r : s.DATA()) names.push_back(text(r[1]));
  EXPECT_EQ(names, (std::vector<std::string>{"AAA", "ARPA", "BUGDAY", "MISIR", "SOYA"}));
  EXPECT_FALSE(s.IsDeleted(1));
  EXPECT_TRUE(s.IsDeleted(2));
  EXPECT_EQ(s.RECNO(), 1u);

  s.SETDELETED(true);
  // The Symbol matches FIYAT in any case. The ascending prices are MISIR 10, ARPA 20 and so on, so
  // the second row holds 20.
  s.SORT(Symbol{"fiyat"});
  EXPECT_EQ(std::get<double>(s.DATA()[1][2]), 20.0);
  EXPECT_TRUE(s.IsDeleted(2));  // ARPA, still marked
  s.SORT(1);
  EXPECT_EQ(s.RECNO(), 1u);

  // The marked row sorts first: the server stands on the first visible row.
  for (auto& row : s.DATA()) row[2] = text(row[1]) == "ARPA" ? 0.0 : 100.0 - std::get<double>(row[2]);
  s.SORT("FIYAT");
  EXPECT_TRUE(s.IsDeleted(1));
  EXPECT_EQ(text(s.DATA()[0][1]), "ARPA");
  EXPECT_EQ(s.RECNO(), 2u);
}

// An unknown field neither moves the server nor sends GoTop.
TEST(ArrayServerSort, UnknownFieldChangesNothing) {
  ARRAYSERVER s(item_structure(), item_rows(3));
  s.GOTO(3);
  Recorder r;
  s.RegisterClient(&r);
  s.SORT("NOPE");
  EXPECT_EQ(s.RECNO(), 3u);
  EXPECT_EQ(r.count(Notify::GoTop), 0);
}

// Nil sorts first, then texts, then numbers, each type in order of value.
TEST(ArrayServerSort, MixedValuesSortByType) {
  ARRAYSERVER s({{"V", "C", 5, 0}}, {{std::string("b")}, {2.0}, {Nil{}}, {std::string("a")}, {1.0}});
  s.SORT(1);
  EXPECT_TRUE(is_nil(s.DATA()[0][0]));
  EXPECT_EQ(text(s.DATA()[1][0]), "a");
  EXPECT_EQ(text(s.DATA()[2][0]), "b");
  EXPECT_EQ(std::get<double>(s.DATA()[3][0]), 1.0);
}

// KOD of row 1 is a text, so evaluating "KOD > 1" throws FilterEvalError. The suspension count is
// back at 0, and a later GOTO is heard as usual.
TEST(ArrayServerFilter, AnErrorInTheFilterLeavesTheClientsListening) {
  Rows rows = item_rows(3);
  rows[0][0] = std::string("one");  // KOD of another type than the structure says
  ARRAYSERVER s(item_structure(), rows);
  Recorder r;
  s.RegisterClient(&r);
  EXPECT_THROW(s.FILTER("KOD > 1"), FilterEvalError);
  EXPECT_EQ(s.SuspensionCount(), 0);
  r.heard.clear();
  s.GOTO(2);
  EXPECT_EQ(r.kinds(), (std::vector<Notify>{Notify::IntentToMove, Notify::RecordChange}));
}
