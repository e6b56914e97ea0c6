#include "shared_tables/table_rewrite.h"

#include "platform/atomic_file.h"

namespace zeva {

std::string server_error(const DbfTable& server) {
  return server.status() ? server.status()->text() : std::string("?");
}

template <class Server>
bool rewrite_table_whole(const std::filesystem::path& path, const TableStructure& structure,
                         const std::function<bool(Server& out, std::string* error)>& fill, std::string* error,
                         int* unsynced) {
  if (unsynced) *unsynced = 0;
  std::string reason;
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  AtomicFileWriter file;
  std::string head;
  TableStatus st;
  if (!DbfTable::new_table_bytes(structure, &head, &st)) return fail(st.text());
  if (!file.open(path) || !file.write(head)) return fail(file.error());
  {
    Server out(file.temp_path(), false, false);
    if (out.status() || !out.is_open()) return fail(server_error(out));
    out.set_label(path.stem().string());
    if constexpr (std::is_same_v<Server, CRYPTDBSERVER>) out.NOENCRYPT(matrix_noencrypt_list());
    if (!fill(out, &reason)) {
      out.close();
      return fail(reason);
    }
    if (!out.commit()) {
      reason = server_error(out);
      out.close();
      return fail(reason);
    }
    out.close();
  }
  if (!file.commit()) return fail(file.error());
  if (unsynced) *unsynced = file.unsynced();
  return true;
}

template bool rewrite_table_whole<DBSERVERR>(const std::filesystem::path&, const TableStructure&,
                                             const std::function<bool(DBSERVERR&, std::string*)>&, std::string*,
                                             int*);
template bool rewrite_table_whole<CRYPTDBSERVER>(const std::filesystem::path&, const TableStructure&,
                                                 const std::function<bool(CRYPTDBSERVER&, std::string*)>&,
                                                 std::string*, int*);

} // namespace zeva
