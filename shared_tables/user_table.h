#pragma once
// The user table KULLANICIID.DBF with its index KULLIDX.CDX in the program
// folder: creation with the default user, the start-up check, the server the
// logon dialogs read it through, the one way it is changed, and password
// hashing.
//
// The program folder is a folder whose files change together, as the data
// folder is: every change of the user table (a user added, a password changed,
// the log-on's re-hash, the table made or mended at a start) is a change of
// the program folder begun through the one entry (common/folder_change.h), and
// every check that decides it (the name not yet taken, the current password
// right, the stored value still the one checked) is made again inside it, on
// the table as it stands under the folder's write lock. So two programs never
// both find a name free and both add it, and no change is written over
// another's unseen. No box waits meanwhile: what a change has to say is told
// after it. A program folder this user cannot write (an install for every
// user) takes no lock, since no program of this user's can change it there: a
// change fails by its own checks, and the log-on, which only reads, works.
//
// Passwords are stored as a 2-character scheme prefix + 6 characters of salt +
// 12 characters of an argon2id hash (72 bits), which fills the 20-character
// PASSWORD field. The prefix names the hash's cost: "$2" (3 passes over 64 MiB,
// the one new hashes get) or "$1" (2 passes over 4 MiB, older versions' hashes).
// A value without that form is a password of an older version, stored plain. A
// plain or "$1" password is accepted and replaced by a "$2" hash. Names and
// passwords are compared after trimming and Turkish upper-casing; the hash is of
// the normalised password. The table and its index are readable by their owner
// only.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shared_tables/table_servers.h"

namespace zeva {

class FolderChange;

inline constexpr const char* kUserTable = "KULLANICIID.DBF";
inline constexpr const char* kUserIndex = "KULLIDX.CDX";
inline constexpr int kUserFieldWidth = 20;

// Settings holding the default user written into a new table, and their defaults.
inline constexpr const char* kDefaultUserSetting = "QENDefaultUser";
inline constexpr const char* kDefaultPasswordSetting = "QENDefaultPassword";
inline constexpr const char* kDefaultUserName = "KOVR";
inline constexpr const char* kDefaultUserPassword = "MV57";

// KULL_ID C 20, PASSWORD C 20.
TableStructure user_table_structure();

// Trimmed and in Turkish upper case: the form names and passwords are compared in.
std::string normalise_credential(std::string_view text);

enum class PasswordScheme {
  Quick,     // "$1": what older versions stored; the test suite's new hashes
  Standard,  // "$2": new hashes
};

// Set to "quick" in the environment, new hashes use the quick scheme: the test
// suite sets it, as it creates users by the hundred. Nothing else should.
inline constexpr const char* kQuickHashVariable = "ZEVA_PASSWORD_HASH";
PasswordScheme new_hash_scheme();

// The 20-character stored form of a password (a fresh salt every call), in
// new_hash_scheme() or the scheme given.
std::string hash_password(std::string_view password);
std::string hash_password(std::string_view password, PasswordScheme scheme);
// True when the stored value is a hash made by hash_password.
bool is_password_hash(std::string_view stored);

enum class PasswordCheck {
  Wrong,
  Right,
  RightButPlain,  // right, and the stored value is an old plain password
  RightButWeaker, // right, and the stored hash is of a cheaper scheme than new ones
};
PasswordCheck check_password(std::string_view stored, std::string_view typed);

namespace password_testing {
// When set, told on the thread that hashes it of every password hashed (for a
// hash to store or to check a typed password).
extern std::function<void()> hashing;
} // namespace password_testing

// Start-up check: the table and its index exist and the table holds at least
// one user. A missing table is created; a table left without users (an earlier
// creation that failed half-way) gets the default user; a missing index is
// built. False with the box that says why in *failure ("Hata...", exclamation).
bool KONTPWDBF(Notice* failure);

// Creates the table and its index with the default user. Both are built under
// temporary names and renamed into place when complete. False with *failure.
bool CREAPWDBF(Notice* failure);

// The user table opened shared, with its index in user-name order, standing
// on the first record: read-write (for a change of the table, inside
// change_user_table) or, `read_only`, to be looked at (the log-on's lists and
// checks). A missing or broken table leaves status() set and the server
// closed; it shows no message.
class KSERVER : public DBSERVERR {
public:
  KSERVER();
  explicit KSERVER(const std::filesystem::path& folder, bool read_only = false);

  std::string KULL_ID() const;      // as stored, 20 characters
  std::string PASSWORD() const;     // as stored
  bool KULL_ID(std::string_view name);  // stores the normalised name, cut to 20

  // Stands on the user of that name (compared normalised and whole, not as a
  // prefix). False, at EOF, when there is none.
  bool find_user(std::string_view name);

  // Checks a typed password against the current record. An old plain password,
  // or one hashed in a cheaper scheme, that matches is replaced by a new hash
  // (rehash_password: a change of its own, which a read-only server leaves to
  // the one entry) and the record read again.
  bool verify_password(std::string_view typed);
  // As verify_password, with the verdict of a check of `typed` already made
  // against `stored` (the padlock's): taken when the current record still
  // holds `stored`, so that the slow hash does not run twice; else checked again.
  bool verify_checked_password(std::string_view typed, std::string_view stored, PasswordCheck verdict);
  // Stores the hash of a new password into the current record.
  bool set_password(std::string_view password);
  // Stores a stored form made beforehand (hash_password) into the current
  // record: the slow hash is made before a change, not while it holds the folder.
  bool store_password_hash(std::string_view hash);
};

// ---- changes ----------------------------------------------------------------

// Begins `change` of the program folder `folder` (PROGFOLDER; the setup step
// names the one it installs into) for writing: the user table's changes, and
// the setup step's copies of the program's own files. A folder this user
// cannot write (or that is not there) takes no lock: true, and what the change
// writes fails by its own checks. False with *why (another program's change
// past the wait, a lock that cannot be had, a folder that is no folder of the
// user's).
bool begin_program_folder_change(FolderChange& change, const std::filesystem::path& folder, std::string* why);

// Changes the user table: `change` runs inside a change of the program folder,
// handed the table opened read-write as it stands under the folder's write
// lock, and makes there every check that decides it. False with *failure when
// the change cannot begin, the folder cannot be written or the table not
// opened (`failed` and why, in a "Hata..." box), or when `change` gave false
// (with its own *failure).
bool change_user_table(const std::function<bool(KSERVER& users, Notice* failure)>& change, const std::string& failed,
                       Notice* failure);

// The log-on's re-hash: the user `name`, whose stored password was `stored`
// when `typed` was found right against it (a plain password, or a hash of a
// cheaper scheme), gets a new hash of `typed`, unless the record holds
// something else by then (another program changed the password meanwhile).
// One that cannot be written (a program folder this user cannot write, another
// program's change past the wait) is left for a later log-on: false, nothing
// said.
bool rehash_password(std::string_view name, std::string_view stored, std::string_view typed);

} // namespace zeva
