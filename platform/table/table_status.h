#pragma once
// Failure report of a table operation. A table keeps the status of its last
// failed operation; the callers show its caption and description to the user
// (for example after "veri dosyası açılamadı! : ").
#include <string>

namespace zeva {

enum class TableError {
  None,
  NotFound,       // the table or index file does not exist
  NotAFile,       // a folder, FIFO, device or socket stands where the file should be
  Locked,         // another opener (this process or another) holds the file
  AccessDenied,   // the operating system refused to open or write the file
  ReadOnly,       // a write on a table opened read-only
  Corrupt,        // header, field descriptors or index pages are not valid
  Truncated,      // the file is shorter than its header says
  IoError,        // a read, write, flush or rename failed
  BadStructure,   // a field list that cannot make a table
  NoSuchField,    // field number or name unknown
  BadValue,       // a value that does not fit the field (too wide, wrong type)
  NotOpen,        // the table is closed
  NoRecord,       // no current record (EOF) where one is needed
  BadExpression,  // an index key expression we cannot evaluate
  NoIndex,        // no index attached, or the order/tag named is unknown
  DuplicateKey,   // a unique index refused a key (reported, never silent)
};

struct TableStatus {
  TableError code = TableError::None;
  std::string caption;      // short Turkish text, e.g. "Dosya kilitli"
  std::string description;  // what failed and where: file name, OS error text
  int os_error = 0;         // errno when the failure came from the system

  // "caption: description" for logs and message boxes.
  std::string text() const;
};

// Builds a status; the caption follows from the code.
TableStatus make_table_status(TableError code, std::string description, int os_error = 0);
const char* table_error_caption(TableError code);

} // namespace zeva
