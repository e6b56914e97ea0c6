#include "shared_tables/table_servers.h"

#include <sys/stat.h>

#include <exception>
#include <thread>

#include "common/file_functions.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/message_service.h"
#include "platform/session.h"
#include "platform/table/table_wait.h"

namespace zeva {

AppendRetryHooks& append_retry_hooks() { return session().part<AppendRetryHooks>(); }

namespace {

std::chrono::steady_clock::time_point hook_now() {
  auto& h = append_retry_hooks();
  return h.now ? h.now() : std::chrono::steady_clock::now();
}

void hook_sleep(std::chrono::milliseconds ms) {
  auto& h = append_retry_hooks();
  if (h.sleep)
    h.sleep(ms);
  else
    std::this_thread::sleep_for(ms);
}

} // namespace

DBSERVERR::DBSERVERR(const std::filesystem::path& file, bool shared, bool read_only)
    : DBSERVERR(file, OpenOptions{.shared = shared, .read_only = read_only}) {}

DBSERVERR::DBSERVERR(const std::filesystem::path& file, OpenOptions options) : opened_(find_existing_path(file)) {
  open_table_waiting(*this, opened_, options, &held_);
}

std::string DBSERVERR::why_not_opened() const { return why_table_not_opened(*this, opened_, held_); }

std::string DBSERVERR::label() const { return label_.empty() ? name() : label_; }

std::optional<TableStatus> DBSERVERR::append_status() const {
  if (append_status_) return append_status_;
  return status();
}

bool DBSERVERR::try_append() {
  if (auto& fault = append_retry_hooks().fault) {
    if (auto st = fault()) {
      append_status_ = std::move(st);
      return false;
    }
  }
  if (DbfTable::append()) {
    append_status_.reset();
    return true;
  }
  append_status_ = status();
  return false;
}

bool DBSERVERR::APPEND(bool /*release_locks*/) {
  using namespace std::chrono;
  // steady_clock: the deadline is immune to the wall clock (midnight, changes).
  const auto deadline = hook_now() + seconds(5);
  for (;;) {
    if (try_append()) return true;
    if (hook_now() > deadline) {
      std::string text = "Kayıt Ekleme:\r\n\r\n";
      if (auto st = append_status())
        text += "Hata: " + st->caption + "\r\n" + st->description;
      else
        text += "?";
      // No question waits while a change holds its folder: the append fails,
      // and the change ends and says why once it has let the folder go.
      const auto& retry = questions().retry;
      if (!retry || writes_any_folder() || !retry(Notice{label(), text, MsgIcon::Stop})) return false;
    }
    hook_sleep(milliseconds(100));
  }
}

bool open_table_server(DBSERVERR& server, const std::filesystem::path& file, std::string* error_text) {
  error_text->clear();
  try {
    server = DBSERVERR(file, false, false);
  } catch (const std::exception& e) {
    *error_text = e.what();
    return false;
  } catch (...) {
    return false;
  }
  if (server.status() || !server.is_open()) {
    *error_text = server.why_not_opened();
    return false;
  }
  return true;
}

bool is_write_protected(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

Notice missing_file_notice(const std::string& file_name) {
  return {"Uyarı...", file_name + " dosyası yok..!", MsgIcon::Information};
}

Notice open_failure_notice(const std::string& file_name, const std::string& error_text) {
  return {"Hata...", open_failure_text(file_name, error_text), MsgIcon::Stop};
}

std::string open_failure_text(const std::string& file_name, const std::string& error_text) {
  return file_name + " veri dosyası açılamadı! : " + error_text;
}

std::optional<Notice> not_a_file_notice(const std::filesystem::path& file) {
  const std::filesystem::path path = find_existing_path(file);
  if (!name_taken(path) || file_there(path)) return std::nullopt;
  // The table layer refuses it with what it is, and never waits on it.
  DbfTable t;
  if (t.open(path, OpenOptions{.shared = true, .read_only = true}) || !t.status()) return std::nullopt;
  return open_failure_notice(file.filename().string(), t.status()->text());
}

} // namespace zeva
