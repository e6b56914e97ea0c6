#pragma once
// The farm table QEN12OPRSVTD.DBF in the data root: its structure, its creation
// with the base farm "Temel", the start-up clean-up that decides MOREFARMS,
// the farm's search path and the producer and feed header of the reports.
#include <string>
#include <utility>
#include <vector>

#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

namespace zeva {

inline constexpr const char* kFarmTable = "QEN12OPRSVTD.DBF";

// OPERCODE C 15, PRODUCER C 35, ADRESS1..3 C 35, POSTCODE, TELNUMBR, FAXNUMBR
// C 15, EMAIL C 35.
TableStructure ISLTMLRDBFSTRUCT();

// The texts of a failed creation ("Hata..." boxes); each program words them its own way.
struct FarmTableTexts {
  std::string create_failed;
  std::string append_failed;
};
FarmTableTexts formulation_farm_table_texts();

// Creates the farm table with the base record. The table is built beside its
// final name and renamed into place only when the base record is in it, so a
// failure leaves no empty farm table behind. False with the box in *failure.
bool CREAISLETMELERDBF(const FarmTableTexts& texts, Notice* failure);

// Start-up: creates a missing farm table, removes the records with a blank
// farm code (packing the table) and sets MOREFARMS. False only when a missing
// table could not be created; a table that is there but cannot be opened (in
// use by another program longer than the wait allows) gives true with the
// opener's box in *failure (shown, the start goes on) and leaves MOREFARMS
// as it was. Making or packing the table is a change of the data root
// (common/folder_change.h); what its settling finished goes to `told`.
bool ISISLETMEEXIST(const FarmTableTexts& texts, Notice* failure, const NoticeFn& told = {});

// The base farm's record of a new farm table: "Temel" and neutral contact texts.
const std::vector<std::pair<const char*, const char*>>& base_farm_record();

// Sets the search path of a farm other than the base farm: STARTPATH, ";",
// FARMFOLDER, ";", DATAFOLDER, ";".
void SETISLPATH();

// Globals of the report header.
struct ProducerGlobals {
  std::string CPRODUCER;  // the open farm's producer, trimmed
  std::string CFEEDNAME;  // the open formula's feed name from the feed-code table
};
ProducerGlobals& producer_globals();

// The report header: lines of 71 characters, the farm's details on the left
// (35 characters), one blank, the open formula's feed registration on the
// right (35 characters). In multi-mix mode there are no feed lines; in
// single-mix mode `data_file_name` is the open data file's name with its
// extension ("" when none is open).
// Also sets CPRODUCER, and in single-mix mode CFEEDNAME ("" when the data file
// has no feed-code record).
// Empty, with the opener's box in *failure, when the farm or feed-code table
// cannot be opened.
std::vector<std::string> URETICIDETAYI(bool multi_mix_mode, const std::string& data_file_name, Notice* failure);

// CFEEDNAME := the feed name of the feed-code record of `data_file_name` (a
// name with its extension), "" when the file has no record or the farm has no
// feed-code table. The report-data dialogs propose it, so it is taken afresh for
// the formula being reported. A table that is there but cannot be opened gives
// the opener's box in *failure.
void refresh_feed_name(const std::string& data_file_name, Notice* failure);

} // namespace zeva
