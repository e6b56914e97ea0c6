#pragma once
// A table written whole: the new table is built in a temporary beside the old
// one and renamed over it only when every record is in, so a failure half-way
// (a full disk, a cancelled append, a value that does not fit) leaves the old
// table as it was. The caller keeps the old table open while it writes, so
// nobody else opens it in between.
#include <filesystem>
#include <functional>
#include <string>

#include "shared_tables/cipher_server.h"
#include "shared_tables/table_servers.h"

namespace zeva {

// Writes a table of `structure` over `path`. `fill` appends and writes the
// records through the server it is given (a CRYPTDBSERVER with the matrix's
// no-encrypt list ciphers as it writes) and returns false with the reason in
// *error on a failure; an empty reason stands for an append the user
// cancelled. On any failure nothing is replaced and *error says why. *unsynced,
// when given, gets the error of the folder's sync after the table was put in
// place (0 when it held): replaced, but not known to be on disk.
template <class Server>
bool rewrite_table_whole(const std::filesystem::path& path, const TableStructure& structure,
                         const std::function<bool(Server& out, std::string* error)>& fill, std::string* error,
                         int* unsynced = nullptr);

// The status text of a server's last failure, "?" when it has none.
std::string server_error(const DbfTable& server);

} // namespace zeva
