#pragma once
// Farms of the maintenance program: the farm list of the farm-open dialog,
// opening and closing a farm, the rules for a new farm's code, creating a new
// farm with its folders and tables, the base farm's details, and the
// feed-code tables of new farms.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_service.h"
#include "shared_tables/farm_table.h"

namespace zeva::maint {

// The farm table's creation boxes, in this program's words.
FarmTableTexts maintenance_farm_table_texts();

// The nine fields of a farm record, in table order: OPERCODE, PRODUCER,
// ADRESS1..3, POSTCODE, TELNUMBR, FAXNUMBR, EMAIL.
using FarmDetails = std::array<std::string, 9>;
const std::array<const char*, 9>& farm_fields();

// ---- opening and closing --------------------------------------------------------

// The farm codes of the farm-open dialog, trimmed, in record order. An empty
// farm table first gets the base farm's record, a change of the data root
// (common/folder_change.h) whose settling is told to `told`. Empty, with the
// opener's or the append failure's notice in *failure, when that cannot be
// done; *opened then false.
std::vector<std::string> farm_list(bool* opened, Notice* failure, const NoticeFn& told = {});

// Points the folder set at the farm and ciphers its matrix once when it is
// still plain. On failure (its notice in *failure) the folder set is put back
// as it was, so nothing works on a matrix that could not be checked. A farm
// whose matrix was ciphered with another key than the setting's opens, with
// *warning (when given) saying so. Table sets a dead program left in the
// farm's folders are settled first; *settled (when given) tells what was done
// (the ciphering's settling too).
bool open_farm(std::string_view code, Notice* failure, Notice* warning = nullptr, Notice* settled = nullptr);

// The farm commands end; the folder set keeps the closed farm's values.
void close_farm();

// Before a farm command: settles the table sets a dead program left in the
// open farm's folders (startup::settle_farm_folders). False with *error when the
// farm's folder is refused or could not be settled; true when no farm is open.
// *settled (when given) tells what was done, as at the farm's opening; a folder
// another program's change holds past the wait is left for a later settling
// and not told (the command's own change of it waits and says so).
bool settle_open_farm(std::string* error, Notice* settled = nullptr);

// ---- new farms --------------------------------------------------------------------

// A new farm's code: letters (Turkish ones included), digits, "_" and "-",
// 1 to 15 characters, not "Temel" in any case, and unlike every farm in the
// table, letter case aside. The code is taken trimmed. A farm table that
// cannot be opened leaves the last check out, with the opener's notice in
// *failure.
enum class FarmCodeFault { None, Empty, Malformed, Taken };
FarmCodeFault check_new_farm_code(std::string_view code, Notice* failure);
bool well_formed_farm_code(std::string_view code);
// The box text for a malformed code.
extern const char* const kMalformedFarmCode;

// Creates a new farm from the detail dialog's fields, whole or not at all, in
// one change (common/folder_change.h) of the data root, OPERATIONS and the
// backup root: the code checked to be free, then its folders (OPERATIONS/<code>
// with Data, and its backup folder <backup root>/<code>, each held as soon as
// it is made), its feed-code table, the copies of the base farm's reference
// tables into its folder and into its backup folder, and last its record in
// the farm table; then opens it (the matrix ciphered). The base farm's tables
// are read in one version, a table another program holds for a moment is
// waited for, and a kill anywhere leaves a whole farm or none: a farm is
// listed only once its record is written, and a folder a killed attempt left
// without a record is taken over by the next. Any failure (a folder refused or
// not made, a lock not had in time, a table that cannot be made or copied, the
// record) removes what the attempt wrote and the folders it made before the
// change ends, and names its cause; another program making the same code is
// told as such. `status` shows the copy lines in the shell's status bar; `tell`
// gets, once every folder is let go, what the change's settlings finished and
// then one box: the farm made with its copies, or why it was not. False when
// no farm was made.
bool YENIISLETME(const FarmDetails& details, const NoticeFn& tell,
                 const std::function<void(const std::string&)>& status);

// The base farm's record (the first record of the farm table). False with the
// opener's notice in *failure.
bool read_base_farm(FarmDetails* details, Notice* failure);
// Writes the fields into the base farm's record; its code stays. A change of
// the data root (common/folder_change.h) whose settling is told to `told`.
// False with the opener's notice, or the one that says the details were not
// saved, in *failure.
bool write_base_farm(const FarmDetails& details, Notice* failure, const NoticeFn& told = {});

// A farm's feed-code table and its unique index <name>X.CDX, as a change of
// its folder (common/folder_change.h) whose settling is told to `told`; an
// existing table and index are left as they are (each is written whole). False
// with the notice in *failure.
bool CREAISLFKODDBF(const std::filesystem::path& table, Notice* failure, const NoticeFn& told = {});
// The base farm's feed-code table ZVAFEEDKOD.DBF with its five samples and
// FEEDKODX.CDX, as a change of the data root. False with the notice in *failure.
bool CREATEMISLFKODDBF(Notice* failure, const NoticeFn& told = {});

} // namespace zeva::maint
