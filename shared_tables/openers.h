#pragma once
// The openers of the shared tables. Each builds the path from the folder set,
// refuses a missing file, makes a write-protected file writable and opens the
// table for exclusive read-write use into its global server. On failure each
// returns false with the box that says why in *failure (the missing-file or
// open-failure notice of table_servers.h), for the caller's window to show.
// The caller uses the server and closes it (close() or reset()).
#include <filesystem>
#include <memory>

#include "shared_tables/cipher_server.h"
#include "shared_tables/table_servers.h"

namespace zeva {

// The global servers, each holding what its opener opened last. An opener
// closes the previous server of its global before it opens the table again.
struct TableServers {
  std::unique_ptr<DBSERVERR> FARMSERVER;      // QEN12OPRSVTD.DBF in DATAROOT
  std::unique_ptr<DBSERVERR> BMSERVER;        // ZVABMDESC.DBF in FARMFOLDER
  std::unique_ptr<DBSERVERR> HTBMSSERVER;     // ZVAHTBMSPEC.DBF in FARMFOLDER
  std::unique_ptr<DBSERVERR> HTKSERVER;       // ZVAHATUKOD.DBF in FARMFOLDER
  std::unique_ptr<DBSERVERR> FKSERVER;        // the open farm's feed-code table
  std::unique_ptr<CRYPTDBSERVER> RMSERVER;    // ZVAREFMAT.DBF in FARMFOLDER
};
TableServers& servers();

bool IDSERVEROPEN(Notice* failure);
bool BMDATAFOPEN(Notice* failure);
bool HTBMSDFOPEN(Notice* failure);
bool HTKDATAFOPEN(Notice* failure);
// Opens the feed-code table of the open farm (see feed_code_names()) and
// attaches its index file when there is one. A farm code that cannot be a
// file name is refused (path_name_refusal).
bool FKDATAFOPEN(Notice* failure);

// The feed-code table and its index for the folder set: FARMFOLDER/<code>.DBF
// and <code>X.CDX when MOREFARMS and the farm is not the base farm, else
// DATAROOT/ZVAFEEDKOD.DBF and FEEDKODX.CDX. `valid` is false (and both paths
// empty) when the farm code is not a single name.
struct FeedCodeNames {
  std::filesystem::path table;
  std::filesystem::path index;
  bool base = true;
  bool valid = true;
};
FeedCodeNames feed_code_names();

// Opens `file` into `server` as the openers do: missing file refused, write
// protection cleared, exclusive read-write open.
template <class Server>
bool open_into(std::unique_ptr<Server>& server, const std::filesystem::path& file, Notice* failure);

// Opens `file` only to read it: shared and read-only, into a server of the
// caller's, with the write protection left as it is. A missing file and a failed
// open are reported as by open_into. The server closes when it goes.
template <class Server>
bool open_to_read(std::unique_ptr<Server>& server, const std::filesystem::path& file, Notice* failure);

// The farm's nutrient definitions (ZVABMDESC.DBF in FARMFOLDER), opened to read.
bool open_nutrients_to_read(std::unique_ptr<DBSERVERR>& server, Notice* failure);

} // namespace zeva
