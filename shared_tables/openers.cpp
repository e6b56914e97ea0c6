#include "shared_tables/openers.h"

#include <exception>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "platform/folders.h"
#include "shared_tables/reference_tables.h"
#include "platform/session.h"

namespace zeva {

TableServers& servers() { return session().part<TableServers>(); }

namespace {

// Creates and opens the server, catching anything the open throws.
template <class Server>
bool create_server(std::unique_ptr<Server>& server, const std::filesystem::path& file, bool read_only,
                   std::string* error) {
  error->clear();
  server.reset();  // an earlier server of this global would hold the lock
  try {
    server = std::make_unique<Server>(file, read_only, read_only);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  } catch (...) {
    return false;
  }
  if (server->status() || !server->is_open()) {
    *error = server->why_not_opened();
    return false;
  }
  return true;
}

template <class Server>
bool open_server(std::unique_ptr<Server>& server, const std::filesystem::path& file, bool read_only,
                 Notice* failure) {
  const std::filesystem::path path = find_existing_path(file);
  const std::string name = file.filename().string();
  // A folder, FIFO, device or socket under the name is there, not missing: the
  // table layer refuses it with what it is.
  if (!name_taken(path)) {
    if (failure) *failure = missing_file_notice(name);
    return false;
  }
  if (!read_only && file_there(path) && is_write_protected(path)) FACLEARRO(path);
  std::string error;
  if (!create_server(server, path, read_only, &error)) {
    if (failure) *failure = open_failure_notice(name, error);
    return false;
  }
  return true;
}

} // namespace

template <class Server>
bool open_into(std::unique_ptr<Server>& server, const std::filesystem::path& file, Notice* failure) {
  return open_server(server, file, false, failure);
}
template bool open_into<DBSERVERR>(std::unique_ptr<DBSERVERR>&, const std::filesystem::path&, Notice*);
template bool open_into<CRYPTDBSERVER>(std::unique_ptr<CRYPTDBSERVER>&, const std::filesystem::path&, Notice*);

template <class Server>
bool open_to_read(std::unique_ptr<Server>& server, const std::filesystem::path& file, Notice* failure) {
  return open_server(server, file, true, failure);
}
template bool open_to_read<DBSERVERR>(std::unique_ptr<DBSERVERR>&, const std::filesystem::path&, Notice*);
template bool open_to_read<CRYPTDBSERVER>(std::unique_ptr<CRYPTDBSERVER>&, const std::filesystem::path&, Notice*);

bool open_nutrients_to_read(std::unique_ptr<DBSERVERR>& server, Notice* failure) {
  return open_to_read(server, folder_set().FARMFOLDER / kNutrientTable, failure);
}

namespace {
bool open_fixed(std::unique_ptr<DBSERVERR>& server, const std::filesystem::path& folder, const char* file_name,
                Notice* failure) {
  return open_into(server, folder / file_name, failure);
}
} // namespace

bool IDSERVEROPEN(Notice* failure) {
  return open_fixed(servers().FARMSERVER, folder_set().DATAROOT, "QEN12OPRSVTD.DBF", failure);
}
bool BMDATAFOPEN(Notice* failure) {
  return open_fixed(servers().BMSERVER, folder_set().FARMFOLDER, "ZVABMDESC.DBF", failure);
}
bool HTBMSDFOPEN(Notice* failure) {
  return open_fixed(servers().HTBMSSERVER, folder_set().FARMFOLDER, "ZVAHTBMSPEC.DBF", failure);
}
bool HTKDATAFOPEN(Notice* failure) {
  return open_fixed(servers().HTKSERVER, folder_set().FARMFOLDER, "ZVAHATUKOD.DBF", failure);
}

FeedCodeNames feed_code_names() {
  const FolderSet& f = folder_set();
  FeedCodeNames n;
  if (f.MOREFARMS && f.FARMCODE != kBaseFarm) {
    n.base = false;
    if (!is_single_name(f.FARMCODE)) {
      n.valid = false;
      return n;
    }
    n.table = f.FARMFOLDER / (f.FARMCODE + ".DBF");
    n.index = f.FARMFOLDER / (f.FARMCODE + "X.CDX");
  } else {
    n.table = f.DATAROOT / "ZVAFEEDKOD.DBF";
    n.index = f.DATAROOT / "FEEDKODX.CDX";
  }
  return n;
}

bool FKDATAFOPEN(Notice* failure) {
  const FeedCodeNames names = feed_code_names();
  if (!names.valid) {
    if (failure) *failure = path_name_refusal(folder_set().FARMCODE);
    return false;
  }
  std::error_code ec;
  if (!name_taken(names.table)) {
    if (failure) *failure = missing_file_notice(names.table.filename().string());
    return false;
  }
  const std::filesystem::path index = find_existing_path(names.index);
  const bool have_index = std::filesystem::is_regular_file(index, ec);
  // The table's own write protection is cleared by open_into; the index's here.
  if (have_index && is_write_protected(index)) FACLEARRO(index);
  if (!open_into(servers().FKSERVER, names.table, failure)) return false;
  if (have_index && !servers().FKSERVER->set_index(index)) {
    // Without a usable index the table is still there in record order.
    servers().FKSERVER->clear_status();
  } else if (have_index) {
    servers().FKSERVER->go_top();
  }
  return true;
}

} // namespace zeva
