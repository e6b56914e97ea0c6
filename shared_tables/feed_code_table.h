#pragma once
// The feed-code tables: one per farm, registering each compound feed's code,
// name and single-formula data file. Names follow feed_code_names()
// (shared_tables/openers.h); the table is opened with FKDATAFOPEN.
//
// The table and its index are files of the farm's folder, which has one
// writer at a time: every write of them holds that folder's write lock,
// begun through FolderChange (common/folder_change.h). The functions below
// that write begin such a change themselves; inside a caller's change of the
// folder (a new farm, the new-file command) they lean on its lock.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/folder_change.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/table_servers.h"

namespace zeva {

// FEED_KOD C 15, FEED_NAME C 20, DATA_FNAME C 50.
TableStructure feed_code_structure();

// (feed code, data file name), both trimmed, in index order when the index
// file exists, else record order. Empty, with the opener's box in *failure,
// when the table cannot be opened.
std::vector<std::pair<std::string, std::string>> GETFKODLIST(Notice* failure);

// The folder of the open farm's feed-code table (feed_code_names()); empty
// when the farm code cannot be a name.
std::filesystem::path feed_code_folder();

// Begins `change` of the feed-code table's folder `folder` for writing, with
// the `more` folders the caller's change needs too. False with the "Hata..."
// box "Karma Yem Kodları veritabanı değiştirilemedi: <why>" in *failure
// (another program's change that did not end within the allowance, a lock
// that cannot be had, a folder that is no folder of the user's).
bool begin_feed_code_change(FolderChange& change, const std::filesystem::path& folder, Notice* failure,
                            std::vector<FolderChange::Folder> more = {});

// Makes sure the open farm's table and its index file exist; a new base table
// gets the five sample feeds. False with the box that says why in *failure; a
// base table whose samples could not be filled gives true with that box.
// Every box is a "Hata..." stop box. The folder is settled first; what that
// finished goes to `told` once the folder is let go.
bool KONTFKODDF(Notice* failure, const NoticeFn& told = {});

// Creates an empty feed-code table at `path`. False with the box that says
// why (the table layer's reason: a full disk named as such) in *failure.
bool DOCREATEFKODDBF(const std::filesystem::path& path, Notice* failure);

// Creates the unique FEED_KOD index `index` of the feed-code table `table`; a
// failure gives `open_failed` or `index_failed` (each program words its own),
// each followed by the table layer's reason.
bool index_feed_codes(const std::filesystem::path& table, const std::filesystem::path& index,
                      const std::string& open_failed, const std::string& index_failed, Notice* failure);

// Fills the base farm's new table with the samples ORNEK1..ORNEK5 whose data
// files (ORNEK<n>.QXD) are in the base farm's data folder, and creates its unique
// index on FEED_KOD.
bool FILLTEMISLFKODDBF(Notice* failure);

// Appends the samples ORNEK1..ORNEK5 whose data files are in the base farm's
// Data folder to an open feed-code table; a sample whose append the user gave
// up on is left out. The caller's change holds the table's folder.
void append_sample_feeds(DBSERVERR& table);

// Deletes the open farm's table and its index file; a farm code that cannot be
// a file name is refused (path_name_refusal) and nothing is deleted, as when
// the change of the table's folder cannot begin (its box in *failure).
void FEEDKDBFSIL(Notice* failure);

} // namespace zeva
