#pragma once
// ARRAYSERVER: a data server over rows held in memory instead of a table. A grid
// (or any other client) browses and edits the rows as it would a table: it moves
// a record pointer, reads and writes fields by name or number, appends, marks rows
// deleted, packs, filters, seeks, sorts, and imports from and exports to tables and
// text files. One implementation serves the utility class and the grid's model.
//
// Record pointer. RECNO is the 1-based row number; it is RECCOUNT + 1 at EOF and 1
// on an empty server (0 after PACK removed the last row). EOF and BOF are TRUE
// together on an empty server.
//
// Row buffer. FIELDGET and FIELDPUT work on a buffer, not on the stored row. After
// a move the buffer is a separate copy of the new current row, so FIELDPUT reaches
// DATA() only at the next COMMIT or move. After COMMIT, REFRESH, APPEND, PACK and
// the imports the buffer *is* the stored row and FIELDPUT changes DATA() at once.
// While EOF is TRUE, FIELDGET gives DEFAULTVALUE and FIELDPUT stores nothing.
//
// Visibility. A row is passed over by GOTOP, GOBOTTOM, SKIP, SEEK and the filter
// operations when SETDELETED() is TRUE and its mark is set, or when a filter is
// active and rejects it. GOTO, APPEND and DELETE ignore visibility.
//
// Notification contract. Every registered DataServerClient hears NOTIFY(server,
// kind, description) synchronously, before the operation returns, in registration
// order, and only while the suspension count is exactly 0:
//
//   kind              sent by                                            meaning
//   IntentToMove  (2) every move, APPEND, SEEK, SORT, SETFILTER,         consent asked before the
//                     CLEARFILTER, imports and exports                   position or the rows change
//   RecordChange  (3) GOTO, SKIP, SEEK, REFRESH, PACK                    current row changed / re-read
//   GoBottom      (4) GOBOTTOM                                           now on the last visible row
//   GoTop         (5) GOTOP, SETFILTER, CLEARFILTER, SORT                now on the first visible row
//   Delete        (6) DELETE                                             current row marked deleted
//   Append        (7) APPEND                                             a row was added at the end;
//                                                                        RECNO() is the new row
//   FileChange   (10) imports, exports, PACK, SETDELETED(bool)           rows changed as a whole
//                                                                        (reset any cached view)
//   FieldChange  (-1) FIELDPUT; description = the field's name           a buffer value changed
//   Close         (0) CLOSE                                              server closed (stays usable)
//
// Only the answer to IntentToMove counts: a client returning false refuses the
// move (the operation then changes nothing; SKIP still drops a separate buffer
// copy and sends RecordChange). While notifications are suspended, or when no
// client answers, consent is given. SUSPENDNOTIFICATION / RESETNOTIFICATION nest
// (a 16-bit count; a negative count silences clients too). Operations that change
// many rows suspend the clients themselves and send one summary kind afterwards.
// RECALL, RECALLALL and COMMIT send nothing. Rows removed by PACK are reported as
// RecordChange then FileChange; there is no finer-grained removal notice.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/usual.h"

namespace zeva {

class ARRAYSERVER;
class DbfTable;

enum class Notify : int {
  FieldChange = -1,
  Close = 0,
  IntentToMove = 2,
  RecordChange = 3,
  GoBottom = 4,
  GoTop = 5,
  Delete = 6,
  Append = 7,
  FileChange = 10,
};

class DataServerClient {
public:
  virtual ~DataServerClient() = default;
  // For Notify::IntentToMove, false refuses the move; every other answer is ignored.
  virtual std::optional<bool> NOTIFY(ARRAYSERVER& server, Notify kind, const std::string& description) = 0;
};

// A client made of a function (tests, small adapters).
class FunctionClient : public DataServerClient {
public:
  using Fn = std::function<std::optional<bool>(ARRAYSERVER&, Notify, const std::string&)>;
  explicit FunctionClient(Fn fn) : fn_(std::move(fn)) {}
  std::optional<bool> NOTIFY(ARRAYSERVER& s, Notify k, const std::string& d) override { return fn_ ? fn_(s, k, d) : std::nullopt; }

private:
  Fn fn_;
};

// A field named as a symbol: compared without regard to ASCII case, as symbols are.
struct Symbol {
  std::string name;
};

// A field given by number (1-based), by name (case-sensitive text) or by symbol.
class FieldRef {
public:
  FieldRef(int n) : v_(static_cast<long long>(n)) {}
  FieldRef(long n) : v_(static_cast<long long>(n)) {}
  FieldRef(long long n) : v_(n) {}
  FieldRef(unsigned n) : v_(static_cast<long long>(n)) {}
  FieldRef(unsigned long n) : v_(static_cast<long long>(n)) {}
  FieldRef(unsigned long long n) : v_(static_cast<long long>(n)) {}
  FieldRef(const char* s) : v_(std::string(s)) {}
  FieldRef(std::string s) : v_(std::move(s)) {}
  FieldRef(std::string_view s) : v_(std::string(s)) {}
  FieldRef(Symbol s) : v_(std::move(s)) {}
  const std::variant<long long, std::string, Symbol>& value() const { return v_; }

private:
  std::variant<long long, std::string, Symbol> v_;
};

// The filter condition: called with the server and its rows while RECNO() already
// addresses the row under test (the buffer still holds the row the server came
// from, so read the row from rows[RECNO() - 1]).
using FilterBlock = std::function<bool(ARRAYSERVER&, const Rows&)>;
// A SEEK condition, called with one row at a time.
using SeekBlock = std::function<bool(const Row&)>;

// The runtime's global "hide deleted records" setting; each new server starts
// with its value at construction. FALSE until set.
bool SetDeleted();
bool SetDeleted(bool hide);  // returns the previous value

class ARRAYSERVER {
public:
  // Takes the structure and the rows. The server works on its own rows from then
  // on: DATA() is that array and every edit, append, pack and sort changes it.
  // Sends no notification.
  ARRAYSERVER(std::vector<FieldDesc> structure, Rows rows);
  ARRAYSERVER(const ARRAYSERVER&) = delete;
  ARRAYSERVER& operator=(const ARRAYSERVER&) = delete;
  virtual ~ARRAYSERVER() = default;

  // Clients. A client must stay alive while it is registered.
  void RegisterClient(DataServerClient* client);
  void UnRegisterClient(DataServerClient* client);

  // Notifications (see the contract above).
  std::optional<bool> NOTIFY(Notify kind, const std::string& description = {});
  ARRAYSERVER& SUSPENDNOTIFICATION();  // throws std::overflow_error beyond 32,767
  ARRAYSERVER& RESETNOTIFICATION();    // throws std::overflow_error below -32,768
  int SuspensionCount() const { return suspension_; }

  // Row buffer.
  bool COMMIT();
  bool REFRESH();
  bool CLOSE();  // COMMIT, then Notify::Close; nothing is released

  // Fields.
  std::uint32_t FIELDPOS(const FieldRef& field) const;  // 0 when not found
  Usual FIELDGET(const FieldRef& field) const;
  Usual FIELDPUT(const FieldRef& field, Usual value);  // the value stored, or DEFAULTVALUE
  Usual FIELDGETFORMATTED(const FieldRef& field) const;
  std::uint32_t FIELDLEN(const FieldRef& field) const;
  std::string FIELDNAME(const FieldRef& field) const;
  Usual DEFAULTVALUE(const FieldRef& field) const;
  Row EMPTYROW() const;
  std::uint32_t FCOUNT() const { return static_cast<std::uint32_t>(structure_.size()); }
  // The field validation of the base class: a value is accepted when it is nil or
  // of the field's type (texts for "C" and "M"). Override to add rules.
  virtual bool FIELDVALIDATE(std::uint32_t pos, const Usual& value) const;

  // Row edits.
  bool APPEND();  // FALSE when refused or at 65,535 rows
  bool DELETE();
  bool RECALL();
  bool RECALLALL();
  bool PACK();  // removes the current row, marked or not

  // State.
  bool DELETED() const;  // the current row's mark; FALSE at EOF
  bool IsDeleted(std::uint32_t recno) const;  // mark of any row (1-based); FALSE out of range
  // BOF and EOF (EOF is a macro of the C library, hence the spelling).
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  std::uint32_t RECNO() const { return position_; }
  std::uint32_t RECNO(std::uint32_t recno);  // GOTO, then the position
  std::uint32_t RECCOUNT() const { return static_cast<std::uint32_t>(rows_.size()); }
  std::uint32_t LASTREC() const { return RECCOUNT(); }
  Rows& DATA() { return rows_; }
  const Rows& DATA() const { return rows_; }
  const std::vector<FieldDesc>& DBSTRUCT() const { return structure_; }

  // Moves.
  bool GOTOP();
  bool GOBOTTOM();
  bool GOTO(std::uint32_t recno);
  bool SKIP(long long n = 1);
  ARRAYSERVER& GOFORWARD(long long n);
  ARRAYSERVER& GOBACKWARD(long long n);

  // Hide-deleted setting. Writing it moves to the top and sends FileChange.
  bool SETDELETED() const { return hide_deleted_; }
  bool SETDELETED(bool hide);

  // Filter. SETFILTER returns whether a filter is active afterwards; CLEARFILTER
  // whether none is. FILTER(text) compiles the text with the filter expression
  // language (common/filter_expr.h) over this server's fields; a text it cannot
  // read throws FilterSyntaxError and changes nothing.
  bool SETFILTER(FilterBlock block, std::string text);
  bool CLEARFILTER();
  const std::string& FILTER() const { return filter_text_; }
  std::string FILTER(const std::string& text);
  std::string FILTER(FilterBlock block);
  bool FilterActive() const { return filter_active_; }

  // Seek from the first row; TRUE when the server stands on a row afterwards.
  // A value matches a row whose first field equals it non-exactly (a text matches
  // every text that begins with it).
  bool SEEK(const Usual& value);
  bool SEEK(const SeekBlock& test);

  // Sorts the rows ascending by one field; the marks travel with their rows.
  bool SORT(const FieldRef& field);

  // Import and export. Each returns FALSE when the source or target could not be
  // opened or an error abandoned the transfer (transfer_error() then says why),
  // TRUE otherwise. Exports truncate
  // and write the whole file beside the old one, renamed over it at the end.
  // Tables: fields are matched by name; APPENDDB leaves fields the table lacks
  // nil, COPYDB creates a missing table with this structure ("M" fields become
  // character fields) and appends one record per row. A table given as an
  // object is used as it stands and left open; one given by name is opened
  // (shared and read-only to read, exclusive to write) and closed again.
  bool APPENDDB(DbfTable& table);
  bool APPENDDB(const std::string& file);
  bool COPYDB(DbfTable& table);
  bool COPYDB(const std::string& file);
  bool APPENDSDF(const std::string& file);
  bool COPYSDF(const std::string& file);
  bool APPENDDELIMITED(const std::string& file, const std::string& delimiter = ",");
  bool COPYDELIMITED(const std::string& file, const std::string& delimiter = ",");
  // Why the last import or export failed, to show the user; "" after a success.
  const std::string& transfer_error() const { return transfer_error_; }
  Usual STRING2USUAL(const std::string& text, std::uint32_t field) const;
  std::string USUAL2STRING(const Usual& value, std::uint32_t field) const;

  // For the imports: appends rows without consent, limit or notifications and
  // leaves the server on the last row. Used inside a BeginTransfer/EndTransfer pair.
  void AppendImported(Row row);
  // The frame of every transfer: IntentToMove (answer ignored) and suspension ...
  void BeginTransfer();
  // ... then resumption, the new position (imports) and FileChange.
  void EndTransfer(bool imported);

  // BeginTransfer now, EndTransfer on leaving, also when an error abandons the
  // transfer half-way.
  class TransferScope {
  public:
    TransferScope(ARRAYSERVER& s, bool imported) : s_(s), imported_(imported) { s_.BeginTransfer(); }
    ~TransferScope() {
      try {
        s_.EndTransfer(imported_);
      } catch (...) {
      }
    }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

  private:
    ARRAYSERVER& s_;
    bool imported_;
  };

private:
  bool hidden(std::uint32_t recno);
  bool consent();
  void commit_if_on_row();
  void load_copy();
  void forward_one_suspended();
  void skip_hidden_from_top();
  bool export_text(const std::string& file, const std::string* delimiter);
  bool import_text(const std::string& file, const std::string* delimiter);
  bool transfer_failed(std::string why);

  std::vector<FieldDesc> structure_;
  Rows rows_;
  std::vector<bool> marks_;
  Row defaults_;
  std::uint32_t position_ = 1;
  bool eof_ = true;
  bool bof_ = true;
  Row buffer_;
  bool buffer_is_row_ = false;  // the buffer stands for rows_[position_ - 1] itself
  bool hide_deleted_ = false;
  FilterBlock filter_;
  std::string filter_text_;
  bool filter_active_ = false;
  std::int16_t suspension_ = 0;
  std::vector<DataServerClient*> clients_;
  std::string transfer_error_;
};

}  // namespace zeva
