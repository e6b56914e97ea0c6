#include "maintenance/table_set.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folders.h"
#include "platform/session.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

namespace fs = std::filesystem;

struct TableSet::Built {
  fs::path target;  // the live file's own spelling when it exists
  AtomicFileWriter writer;
};

TableSetHooks& table_set_hooks() { return session().part<TableSetHooks>(); }

TableSet::TableSet() = default;
TableSet::~TableSet() = default;

bool TableSet::step(const std::string& name) {
  const TableSetHooks& h = table_set_hooks();
  if (h.seen) h.seen(name);
  return !(h.fail && h.fail(name));
}

namespace {

std::string table_failure(const DbfTable& t, const std::string& fallback) {
  return t.status() ? t.status()->text() : fallback;
}

// The old file's second name while the set is put in place.
fs::path keep_path(const fs::path& target) {
  return target.parent_path() / (".~" + target.filename().string() + "." + std::to_string(::getpid()) + ".old");
}

} // namespace

DbfTable* TableSet::hold(const fs::path& table, std::string* error) {
  const fs::path file = find_existing_path(table);
  const std::string name = table.filename().string();
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    *error = name + " dosyası yok..!";
    return nullptr;
  }
  auto t = std::make_unique<DbfTable>();
  if (!step("open " + name) || !t->open(file, OpenOptions{false, true})) {
    *error = open_failure_text(name, table_failure(*t, "?"));
    return nullptr;
  }
  held_.push_back(std::move(t));
  return held_.back().get();
}

bool TableSet::build(const fs::path& table, const TableStructure& structure,
                     const std::function<bool(DbfTable&, std::string*)>& fill, std::string* error) {
  const std::string name = table.filename().string();
  auto b = std::make_unique<Built>();
  std::error_code ec;
  const fs::path existing = find_existing_path(table);
  b->target = fs::exists(existing, ec) ? existing : table;
  std::string head;
  TableStatus status;
  if (!step("build " + name) || !DbfTable::new_table_bytes(structure, &head, &status) || !b->writer.open(b->target) ||
      !b->writer.write(head)) {
    *error = name + ": yeni tablo oluşturulamadı" +
             (!b->writer.error().empty() ? " (" + b->writer.error() + ")"
              : !status.description.empty() ? " (" + status.text() + ")"
                                             : "");
    return false;
  }
  DbfTable t;
  if (!t.open(b->writer.temp_path(), OpenOptions{false, false})) {
    *error = name + ": " + table_failure(t, "yeni tablo açılamadı");
    return false;
  }
  std::string why;
  const bool filled = step("fill " + name) && fill(t, &why) && t.commit();
  if (!filled) {
    *error = name + ": " + (why.empty() ? table_failure(t, "kayıtlar yazılamadı") : why);
    return false;
  }
  t.close();
  built_.push_back(std::move(b));
  return true;
}

bool TableSet::commit(std::string* error) {
  struct Done {
    fs::path target, kept;
  };
  std::vector<Done> done;
  std::vector<fs::path> kept;
  bool ok = true;
  for (auto& b : built_) {
    const std::string name = b->target.filename().string();
    // The old file keeps a second name until the whole set is in place.
    fs::path keep;
    std::error_code ec;
    if (fs::exists(b->target, ec)) {
      keep = keep_path(b->target);
      ::unlink(keep.c_str());
      if (::link(b->target.c_str(), keep.c_str()) != 0) {
        *error = name + " yerine konulamadı: " + std::strerror(errno);
        ok = false;
        break;
      }
      kept.push_back(keep);
    }
    if (!step("commit " + name) || !b->writer.commit()) {
      *error = name + " yerine konulamadı" + (b->writer.error().empty() ? "" : ": " + b->writer.error());
      b->writer.abandon();
      ok = false;
      break;
    }
    done.push_back({b->target, keep});
  }
  if (!ok) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (it->kept.empty()) ::unlink(it->target.c_str());
      else ::rename(it->kept.c_str(), it->target.c_str());
    }
  }
  for (const fs::path& k : kept) ::unlink(k.c_str());
  built_.clear();
  held_.clear();
  return ok;
}

} // namespace zeva::maint
