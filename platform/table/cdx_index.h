#pragma once
// Internal to the table layer: index key expressions and the in-memory form of
// a FoxPro compound index file (.CDX). Each tag is held as a sorted vector of
// (key, record number); the file is read whole on attach and written whole
// (beside, then renamed over) when it changed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/dbf_table.h"

namespace zeva::cdx {

// A field as the key evaluator sees it: type, offset in the record buffer
// (deletion flag at 0), length, decimals.
struct FieldRef {
  std::string name;
  char type = 'C';
  int offset = 0;
  int length = 0;
  int decimals = 0;
};

enum class KeyType { Char, Number, Date };

// A compiled key expression.
class KeyExpr {
public:
  // Compiles text against the fields; returns nullptr and sets *error on failure.
  static std::unique_ptr<KeyExpr> compile(std::string_view text, const std::vector<FieldRef>& fields,
                                          std::string* error);
  KeyExpr();
  ~KeyExpr();
  KeyType type() const { return type_; }
  int key_length() const { return type_ == KeyType::Char ? length_ : 8; }
  // Appends the key of a record buffer (cp1254 bytes).
  void key(const char* record, std::string& out) const;

  struct Node;
  std::unique_ptr<Node> root_;
  // Number value of a numeric or date expression (dates as Julian day).
  double number(const char* record) const;
  KeyType type_ = KeyType::Char;
  int length_ = 0;
};

// FoxPro 8-byte key of a double: big-endian IEEE bits, sign bit flipped for
// values >= 0 and every bit flipped for negative ones, so bytes sort as numbers.
std::string number_key(double v);
double number_from_key(std::string_view key8);
// Julian day number of a date (0 for the blank date), as FoxPro date keys hold it.
double julian_day(const TableDate& d);
TableDate from_julian_day(long jd);
// Turkish-aware upper case of one cp1254 byte.
unsigned char upper_cp1254(unsigned char c);

struct Entry {
  std::string key;
  std::uint32_t recno = 0;
};
inline bool entry_less(const Entry& a, const Entry& b) {
  int c = a.key.compare(b.key);
  return c < 0 || (c == 0 && a.recno < b.recno);
}

struct Tag {
  std::string name;        // upper case, up to 10 characters
  std::string expression;  // as written in the file
  std::string for_expression;
  bool unique = false;
  bool descending = false;
  int key_length = 0;
  KeyType key_type = KeyType::Char;
  std::unique_ptr<KeyExpr> expr;  // null when the expression is not ours to evaluate
  std::vector<Entry> entries;     // sorted by key bytes, then record number
  bool sorted = true;             // false when a foreign collation orders the keys
  bool needs_rebuild = false;

  char pad() const { return key_type == KeyType::Char ? ' ' : '\0'; }
  bool maintainable() const { return expr && for_expression.empty() && !descending && sorted; }
};

struct IndexFile {
  std::filesystem::path path;
  std::vector<std::unique_ptr<Tag>> tags;
  bool dirty = false;
  bool owner_only = false;  // a new file is created 0600 (the index of a table that is)
  // Identity of the file as last read or written, to notice writes by others.
  std::uint64_t ino = 0, size = 0;
  std::int64_t mtime_ns = 0;
};

// Reads an index file. On failure returns false with *status set. Expressions
// are compiled against fields where possible.
bool read_index(const std::filesystem::path& path, const std::vector<FieldRef>& fields,
                IndexFile& out, TableStatus* status);
// Writes the file beside and renames it over the old one (fsync when sync).
bool write_index(IndexFile& file, bool sync, TableStatus* status);
// Records the file's current identity (inode, size, mtime) in file.
void note_identity(IndexFile& file);
bool identity_changed(const IndexFile& file);

} // namespace zeva::cdx
