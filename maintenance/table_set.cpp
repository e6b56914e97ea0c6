#include "maintenance/table_set.h"

#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <utility>

#include "common/file_functions.h"
#include "common/string_utils.h"
#include "maintenance/table_copy.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/session.h"
#include "platform/table/table_wait.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

namespace fs = std::filesystem;

TableSetHooks& table_set_hooks() { return session().part<TableSetHooks>(); }

TableSet::TableSet(Folder folder, NoticeFn told) : change_(std::move(told)), how_(folder) {}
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

} // namespace

DbfTable* TableSet::hold(const fs::path& table, std::string* error) {
  const fs::path file = find_existing_path(table);
  const std::string name = table.filename().string();
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    *error = name + " dosyası yok..!";
    return nullptr;
  }
  // The folder's write lock comes first, then the table's: no other program's
  // change of the folder is under way while the table is held and checked.
  if (!open_set(table, error)) return nullptr;
  auto t = std::make_unique<DbfTable>();
  HeldElsewhere held = HeldElsewhere::No;
  if (!step("open " + name) || !open_table_waiting(*t, file, OpenOptions{false, true}, &held)) {
    *error = open_failure_text(name, t->status() ? why_table_not_opened(*t, file, held) : "?");
    return nullptr;
  }
  held_.push_back(std::move(t));
  return held_.back().get();
}

bool TableSet::open_set(const fs::path& table, std::string* error) {
  const fs::path folder = table.parent_path();
  if (set_.folder().is_open()) {
    std::error_code ec;
    if (fs::equivalent(folder, folder_, ec)) return true;
    *error = table.string() + ": " + os_error_text(EXDEV);
    return false;
  }
  folder_ = folder;
  if (how_ == Folder::Settle && !change_.begin(folder, error)) return false;
  return set_.open_settled(folder, error);
}

std::string TableSet::target_name(const fs::path& table) const {
  // The live file's own spelling when it exists.
  const fs::path existing = find_existing_path(table);
  std::error_code ec;
  return (fs::exists(existing, ec) ? existing : table).filename().string();
}

template <class Table>
bool TableSet::build_with(const fs::path& table, const TableStructure& structure,
                          const std::function<bool(Table&, std::string*)>& fill, std::string* error) {
  const std::string name = table.filename().string();
  std::string head, why;
  TableStatus status;
  AtomicFileWriter* writer = nullptr;
  if (!step("build " + name) || !open_set(table, &why) || !DbfTable::new_table_bytes(structure, &head, &status) ||
      !(writer = set_.stage(target_name(table), &why)) || !writer->write(head)) {
    *error = name + ": yeni tablo oluşturulamadı" +
             (writer && !writer->error().empty() ? " (" + writer->error() + ")"
              : !why.empty()                      ? " (" + why + ")"
              : !status.description.empty()       ? " (" + status.text() + ")"
                                                  : "");
    return false;
  }
  Table t;
  if constexpr (std::is_same_v<Table, CRYPTDBSERVER>) {
    // Its failures name the table, not the temporary.
    t.set_label(table.stem().string());
    t.NOENCRYPT(matrix_noencrypt_list());
  }
  if (!t.open(writer->temp_path(), OpenOptions{false, false})) {
    *error = name + ": " + table_failure(t, "yeni tablo açılamadı");
    return false;
  }
  const bool filled = step("fill " + name) && fill(t, &why) && t.commit();
  if (!filled) {
    *error = name + ": " + (why.empty() ? table_failure(t, "kayıtlar yazılamadı") : why);
    return false;
  }
  t.close();
  built_.push_back(target_name(table));
  return true;
}

bool TableSet::build(const fs::path& table, const TableStructure& structure,
                     const std::function<bool(DbfTable&, std::string*)>& fill, std::string* error) {
  return build_with<DbfTable>(table, structure, fill, error);
}

bool TableSet::build_ciphered(const fs::path& table, const TableStructure& structure,
                              const std::function<bool(CRYPTDBSERVER&, std::string*)>& fill, std::string* error) {
  return build_with<CRYPTDBSERVER>(table, structure, fill, error);
}

bool TableSet::restore(const fs::path& table, const std::vector<std::pair<std::string, std::string>>& files,
                       std::string* error) {
  const std::string name = table.filename().string();
  std::string why;
  const auto fail = [&](const std::string& reason) {
    *error = name + ": " + (reason.empty() ? "geri konulamadı" : reason);
    return false;
  };
  if (!step("restore " + name) || !open_set(table, &why)) return fail(why);
  const fs::path target = target_name(table);
  std::vector<std::string> written;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The table keeps the live file's name; a companion takes its base name.
    fs::path to = target;
    if (i > 0) to.replace_extension(upper_ascii(fs::path(files[i].first).extension().string()));
    AtomicFileWriter* writer = set_.stage(to.string(), &why);
    if (!writer) return fail(why);
    if (!writer->write(files[i].second)) return fail(writer->error());
    written.push_back(to.string());
  }
  // An index or memo file it did not have then goes.
  for (const fs::path& f : table_files(folder_ / target)) {
    const std::string n = f.filename().string();
    if (std::find(written.begin(), written.end(), n) == written.end()) set_.drop(n);
  }
  built_.push_back(target.string());
  return true;
}

bool TableSet::copy(const fs::path& table, const fs::path& source, std::string* error) {
  const std::string name = table.filename().string();
  std::string why;
  if (!step("copy " + name) || !open_set(table, &why) || !stage_table_copy(set_, source, target_name(table), &why)) {
    *error = name + ": " + (why.empty() ? "kopyalanamadı" : why);
    return false;
  }
  built_.push_back(target_name(table));
  return true;
}

fs::path TableSet::staged(const fs::path& table) const {
  const AtomicFileWriter* w = set_.staged(target_name(table));
  return w ? w->temp_path() : fs::path();
}

bool TableSet::commit(std::string* error) {
  bool ok = true;
  for (const std::string& name : built_) {
    if (!step("commit " + name)) {
      *error = name + " yerine konulamadı";
      ok = false;
      break;
    }
  }
  ok = ok && set_.commit(error);
  built_.clear();
  held_.clear();
  return ok;
}

} // namespace zeva::maint
