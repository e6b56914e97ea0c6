#pragma once
// dBASE III+/FoxPro tables (.DBF) with FoxPro compound indexes (.CDX).
//
// Field types C (character, up to 65535 bytes: lengths past 255 keep their high
// byte in the decimal-count byte, the FoxPro/Clipper way), N (numeric text), L
// (logical) and D (date, YYYYMMDD). Texts are UTF-8 in memory and Windows-1254
// on disk; the table converts. The header carries the cp1254 code-page mark.
//
// Opening takes an OS file lock (flock): exclusive, or shared, so a second
// exclusive opener in this or another process fails with TableError::Locked.
// Record numbers and field numbers count from 1, as in xBase.
//
// Every operation that can fail returns false (or a neutral value) and leaves a
// TableStatus; status() is empty after a successful open.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/table/table_status.h"

namespace zeva {

// One field of a table structure: name (up to 10 characters, stored upper case),
// type letter 'C', 'N', 'L' or 'D', length and decimals. L is always 1 wide, D 8.
struct FieldSpec {
  std::string name;
  char type = 'C';
  int length = 10;
  int decimals = 0;
  bool operator==(const FieldSpec&) const = default;
};
using TableStructure = std::vector<FieldSpec>;

// A date field value; all zero is the blank date.
struct TableDate {
  int year = 0, month = 0, day = 0;
  bool empty() const { return year == 0 && month == 0 && day == 0; }
  std::string dtos() const;                       // "YYYYMMDD", or 8 blanks when empty
  static TableDate from_dtos(std::string_view s); // blank or invalid text -> empty
  bool operator==(const TableDate&) const = default;
};

// A field value of any type: text (UTF-8), number, logical or date. monostate
// is "no value" (a field missing in a source table, EOF).
using FieldValue = std::variant<std::monostate, std::string, double, bool, TableDate>;

struct OpenOptions {
  bool shared = false;     // false: exclusive use
  bool read_only = false;  // true: no writes; the file may be write-protected
  // A document (a data or set file): refused also when the file holds whole
  // records past the header's count, which a read would pass over and the next
  // save overwrite. Other tables open with such a tail (an append cut short
  // between its record and its count); bytes short of a record (the end mark,
  // what other engines leave after it) are never refused.
  bool exact_count = false;
};

class DbfTable {
public:
  DbfTable();
  ~DbfTable();  // closes (and commits) an open table
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;
  DbfTable(DbfTable&&) noexcept;
  DbfTable& operator=(DbfTable&&) noexcept;

  // ---- files --------------------------------------------------------------

  // Creates an empty table (no records) with the given structure. An existing
  // file is replaced only once the new one is complete (written beside, renamed
  // over). Returns false with *status filled on a bad structure or an I/O error.
  static bool create(const std::filesystem::path& path, const TableStructure& structure,
                     TableStatus* status = nullptr);
  // The bytes of an empty table with that structure, for callers that build a
  // table inside a file of their own (an AtomicFileWriter's temporary).
  static bool new_table_bytes(const TableStructure& structure, std::string* bytes, TableStatus* status = nullptr);

  // Copies a table file together with its index file of the same base name
  // (".CDX", found case-insensitively) to dest (an index beside dest, named after
  // it). Fails with Locked while the table is open exclusively elsewhere.
  static bool copy_file(const std::filesystem::path& source, const std::filesystem::path& dest,
                        TableStatus* status = nullptr);

  // Deletes a table file and its index file of the same base name.
  static bool remove_file(const std::filesystem::path& path, TableStatus* status = nullptr);

  // Opens an existing table. Fails on a missing, locked, unreadable, damaged or
  // truncated file. An index is not opened here: see set_index().
  bool open(const std::filesystem::path& path, OpenOptions options = {});
  // Writes pending changes (record, header, index) and releases the file.
  void close();
  bool is_open() const;
  bool is_shared() const;
  bool is_read_only() const;

  const std::filesystem::path& path() const;
  std::string name() const;  // base file name in upper case, e.g. "ZVABMDESC"

  // The last failure, empty when the last operation succeeded.
  const std::optional<TableStatus>& status() const;
  void clear_status();

  // ---- structure ----------------------------------------------------------

  const TableStructure& structure() const;
  int field_count() const;
  std::string field_name(int field) const;       // "" when out of range
  int field_pos(std::string_view name) const;    // case-insensitive; 0 when absent
  int record_length() const;                     // bytes, deletion flag included

  // ---- navigation (index order when an order is set) ------------------------

  bool go_top();
  bool go_bottom();
  bool go_to(std::uint32_t recno);  // physical record number; past the end -> EOF
  bool skip(long count = 1);        // moving past either end sets EOF or BOF
  bool eof() const;
  bool bof() const;
  std::uint32_t recno() const;      // at EOF: reccount() + 1
  std::uint32_t reccount() const;   // physical records, deleted ones included
  std::uint32_t lastrec() const { return reccount(); }

  // Hide deleted records from navigation (SET DELETED ON). Default: shown.
  void set_deleted_hidden(bool hidden);

  // ---- fields of the current record -----------------------------------------
  // Reads at EOF give blank values. Writes at EOF or on a read-only table fail.

  FieldValue get(int field) const;
  FieldValue get(std::string_view name) const;
  // C: the stored text, full width (trailing blanks kept); N: the stored text
  // (right-aligned); L: "T" or "F" (" " when unset); D: "YYYYMMDD".
  std::string get_text(int field) const;
  std::string get_text(std::string_view name) const;
  double get_number(int field) const;  // N; C holding a number; else 0
  double get_number(std::string_view name) const;
  bool get_logical(int field) const;
  bool get_logical(std::string_view name) const;
  TableDate get_date(int field) const;
  TableDate get_date(std::string_view name) const;
  // The stored bytes, unconverted (e.g. ciphered texts).
  std::string get_raw(int field) const;
  std::string get_raw(std::string_view name) const;

  // A value of another type is converted: text into N is parsed, a number into
  // C is formatted; a value too wide for the field fails with BadValue (never
  // stored cut or as asterisks). Texts longer than a C field are cut at its width.
  bool put(int field, const FieldValue& value);
  bool put(std::string_view name, const FieldValue& value);
  bool put_text(int field, std::string_view utf8) { return put(field, FieldValue(std::string(utf8))); }
  bool put_text(std::string_view name, std::string_view utf8) { return put(name, FieldValue(std::string(utf8))); }
  bool put_number(int field, double v) { return put(field, FieldValue(v)); }
  bool put_number(std::string_view name, double v) { return put(name, FieldValue(v)); }
  bool put_logical(int field, bool v) { return put(field, FieldValue(v)); }
  bool put_logical(std::string_view name, bool v) { return put(name, FieldValue(v)); }
  bool put_date(int field, TableDate v) { return put(field, FieldValue(v)); }
  bool put_date(std::string_view name, TableDate v) { return put(name, FieldValue(v)); }
  // Stores bytes as given, padded with blanks or cut to the field width.
  bool put_raw(int field, std::string_view bytes);
  bool put_raw(std::string_view name, std::string_view bytes);

  // ---- records ---------------------------------------------------------------

  // Adds a blank record and makes it current. In shared mode fails with Locked
  // while another opener is appending (callers retry).
  bool append();
  bool delete_record();  // marks the current record deleted
  bool recall();         // clears the mark
  bool deleted() const;  // mark of the current record; false at EOF
  // Removes deleted records / all records. The table is rewritten beside and
  // renamed over; indexes are rebuilt. Exclusive use only.
  bool pack();
  bool zap();
  // Writes the current record, the header and the index files, and flushes them
  // to disk.
  bool commit();

  // Appends every record of source (deleted ones skipped, source order) taking
  // fields by name; fields the source lacks stay blank.
  bool append_from(DbfTable& source);
  bool append_from(const std::filesystem::path& source);
  // Writes the records (in current order, hidden ones skipped) into a new table
  // with this structure at dest (written beside and renamed over).
  bool copy_to(const std::filesystem::path& dest);

  // ---- indexes -----------------------------------------------------------------
  // Key expressions: a field name, UPPER(expr), expr + expr (character), STR(field,
  // n[, d]), DTOS(field), and numeric or date fields (8-byte keys, as FoxPro).

  // Creates a tag (tag empty: the index file's base name, cut to 10 characters)
  // in the index file, building it from the records, and attaches the file if it
  // was not. A tag of the same name is replaced; other tags of an existing file
  // are kept (a file that is not a valid index is replaced). The file is written
  // at once. The new tag becomes the order.
  bool create_order(const std::filesystem::path& index_file, const std::string& key_expression,
                    bool unique = false, std::string tag = {});
  // Attaches an existing index file; its first tag becomes the order and the
  // table goes to the top. Tags that no longer match the records (changed while
  // the file was not attached) are rebuilt. Opened for writing, a tag we cannot
  // keep current (FOR clause, unknown function, Visual FoxPro table) is refused
  // with BadExpression; read-only opens take every tag as written.
  bool set_index(const std::filesystem::path& index_file);
  // Detaches every index file (record order).
  void close_index();
  // Rebuilds every tag of the attached index files from the records.
  bool reindex();

  int order_count() const;
  // 0 = record order; 1..order_count(). Returns false for an unknown order.
  bool set_order(int order);
  bool set_order(std::string_view tag);
  int order() const;
  std::string order_name(int order) const;
  std::string order_expression(int order) const;

  // Seeks a key in the current order. Text keys match by prefix (a shorter key
  // finds the first key that starts with it), numbers and dates exactly. On a
  // miss, soft=true stands on the next greater key (EOF if none), soft=false at
  // EOF. Returns found().
  bool seek(const FieldValue& key, bool soft = false);
  bool seek(std::string_view text_key, bool soft = false) { return seek(FieldValue(std::string(text_key)), soft); }
  bool seek(const char* text_key, bool soft = false) { return seek(std::string_view(text_key), soft); }
  bool seek(const std::string& text_key, bool soft = false) { return seek(std::string_view(text_key), soft); }
  bool found() const;
  // Key of the current record in the current order: text (UTF-8) for character
  // keys, a number or a date otherwise; monostate without an order or at EOF.
  FieldValue order_key_value() const;

  struct Impl;

private:
  std::unique_ptr<Impl> d_;
};

// Rebuilds a table file safely: the new content is made in a temporary beside
// `path`, which starts as a copy of the file (TableStart::Copy; a missing file
// starts as an empty table of `structure`) or as an empty table of `structure`,
// is opened exclusively and handed to `fill`, and is renamed over `path` when
// fill returned true. False with *status (the table's failure, or why the file
// could not be replaced) otherwise; `path` is then untouched and no temporary left.
// *unsynced, when given, gets the error of the folder's sync after the rename
// (0 when it held): the file replaced, but not known to be on disk.
enum class TableStart { Copy, Empty };
bool replace_table_file(const std::filesystem::path& path, TableStart start, const TableStructure& structure,
                        const std::function<bool(DbfTable&)>& fill, TableStatus* status = nullptr,
                        int* unsynced = nullptr);

} // namespace zeva
