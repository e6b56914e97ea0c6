#pragma once
// Wildcard patterns: "*" matches any run of characters (none included), "?"
// exactly one character, every other character itself, case counting. There is
// no escape character.
//
// A text matches a pattern when the whole text is used up, except for trailing
// blanks: keys of fixed-width fields come blank-filled, so "SM?TH" matches
// "SMITH     " but not "SMITHS".
#include <cstddef>
#include <string>
#include <string_view>

#include "common/usual.h"

namespace zeva {

class DbfTable;

// 1-based position of the first "*" or "?" in the pattern; 0 when it has none.
std::size_t WILDPOS(std::string_view pattern);
bool WILDMATCH(std::string_view text, std::string_view pattern);

// What the wildcard seek needs of a table server: its controlling order, a seek
// in it, the key of the current record and the notifications of its clients.
class WildSeekServer {
public:
  virtual ~WildSeekServer() = default;
  virtual void NotifyIntentToMove() = 0;
  virtual void NotifyRecordChange() = 0;
  virtual void SuspendNotification() = 0;
  virtual void ResetNotification() = 0;
  virtual bool GoTop() = 0;
  virtual bool Seek(const Usual& value) = 0;  // the server's own SEEK (partial text keys)
  virtual std::string OrderKeyVal() = 0;      // key of the current record, as the order holds it
  virtual bool Skip() = 0;                    // one record forward
  virtual bool Eof() = 0;
  virtual void Refresh() = 0;
};

// DBSERVER:WILDSEEK. Finds the first record in order whose key matches a pattern
// (the prefix before the first wildcard is sought first, a leading wildcard
// scans from the top); a value without wildcards, or not a text, is a plain
// seek. TRUE when the server stands on a match.
bool WILDSEEK(WildSeekServer& server, const Usual& value);
// The same on a table in its controlling order (a table has no clients to tell).
bool WILDSEEK(DbfTable& table, const Usual& value);

}  // namespace zeva
