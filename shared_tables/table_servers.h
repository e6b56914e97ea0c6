#pragma once
// The table server of every plain table: the table layer's DbfTable plus an
// append that retries for five seconds and then asks the user.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_guard.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

namespace zeva {

class DBSERVERR : public DbfTable {
public:
  DBSERVERR() = default;
  // Opens `file` (found case-insensitively when the exact name is missing),
  // waiting while another program has it in use for a moment (the one table
  // wait, platform/table/table_wait.h). Failure leaves status() set; the
  // server is then not open.
  DBSERVERR(const std::filesystem::path& file, bool shared, bool read_only);
  DBSERVERR(const std::filesystem::path& file, OpenOptions options);
  virtual ~DBSERVERR() = default;
  DBSERVERR(DBSERVERR&&) = default;
  DBSERVERR& operator=(DBSERVERR&&) = default;

  // Adds a blank record and makes it current, retrying every 100 ms. After 5
  // seconds every failed try asks questions().retry, with a notice titled with
  // the table's name; no retry gives false and no record is added, and so does
  // a failure while this thread holds a folder's write lock, which nothing asks
  // about (platform/folder_lock.h). The flag is kept for the
  // callers' sake: our table layer holds no record locks to release.
  bool APPEND(bool release_locks = true);
  bool append(bool release_locks = true) { return APPEND(release_locks); }

  // The server's label: the table's base name, e.g. "ZVABMDESC", unless set.
  std::string label() const;
  void set_label(std::string label) { label_ = std::move(label); }

  // The status the retry box reports: the table's own, or that of the last
  // failed try.
  std::optional<TableStatus> append_status() const;

  // Why the open failed: another program's hold in its words, else the
  // table's (why_table_not_opened, platform/table/table_wait.h).
  std::string why_not_opened() const;

protected:
  // One try of the table layer's append.
  virtual bool try_append();

private:
  std::optional<TableStatus> append_status_;
  std::string label_;
  std::filesystem::path opened_;
  HeldElsewhere held_ = HeldElsewhere::No;
};

// Clock and faults of the retrying append; tests replace them to drive the
// deadline without waiting and to make appends fail.
struct AppendRetryHooks {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  // When set and it returns a status, the try fails with it without touching
  // the table.
  std::function<std::optional<TableStatus>()> fault;
};
AppendRetryHooks& append_retry_hooks();  // defaults: steady_clock, sleep_for, none

// The open step shared by the openers: opens `server` on `file` for exclusive
// read-write use, catching any exception. On failure returns false and sets
// *error_text to the error's description (empty when there is none).
bool open_table_server(DBSERVERR& server, const std::filesystem::path& file, std::string* error_text);

// True when the file is write-protected (the read-only attribute).
bool is_write_protected(const std::filesystem::path& file);

// The openers' missing-file box ("Uyarı...", "<name> dosyası yok..!", information icon).
Notice missing_file_notice(const std::string& file_name);

// The openers' open-failure text: "<name> veri dosyası açılamadı! : <error>",
// and its box ("Hata...", stop icon).
std::string open_failure_text(const std::string& file_name, const std::string& error_text);
Notice open_failure_notice(const std::string& file_name, const std::string& error_text);

// When what stands under a file's name is no regular file (a folder, a FIFO, a
// device, a socket, a link that leads nowhere): the open-failure box that says
// what it is, in the table layer's words, found without waiting on it. Nothing
// when a regular file, or nothing at all, is there.
std::optional<Notice> not_a_file_notice(const std::filesystem::path& file);

} // namespace zeva
