#include "shared_tables/user_table.h"

#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "platform/atomic_file.h"
#include "platform/cp1254.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/table/table_wait.h"

namespace zeva {

namespace password_testing {
std::function<void()> hashing;
} // namespace password_testing

namespace {

constexpr std::size_t kPrefixChars = 2;
constexpr std::size_t kSaltChars = 6;
constexpr std::size_t kHashChars = 12;  // 9 bytes
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./";

bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string encode(const unsigned char* bytes, std::size_t n) {
  // 3 bytes -> 4 characters; n is a multiple of 3 here.
  std::string out;
  for (std::size_t i = 0; i + 2 < n; i += 3) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  return out;
}

// Each scheme's argon2id cost, named by the stored value's prefix so that every
// stored hash is checked with the cost it was made with.
struct SchemeCost {
  std::string_view prefix;
  unsigned long long passes;
  std::size_t memory;
};
constexpr SchemeCost kQuickCost{"$1", 2, 4u << 20};    // a few milliseconds
constexpr SchemeCost kStandardCost{"$2", 3, 64u << 20}; // about 0.2-0.3 s on the build machine

const SchemeCost& cost_of(PasswordScheme scheme) {
  return scheme == PasswordScheme::Standard ? kStandardCost : kQuickCost;
}

std::optional<PasswordScheme> scheme_of_prefix(std::string_view stored) {
  if (stored.starts_with(kStandardCost.prefix)) return PasswordScheme::Standard;
  if (stored.starts_with(kQuickCost.prefix)) return PasswordScheme::Quick;
  return std::nullopt;
}

// The hash part for a salt text and a normalised password; empty on failure.
std::string hash_with_salt(std::string_view salt, const std::string& normalised, PasswordScheme scheme) {
  if (password_testing::hashing) password_testing::hashing();
  if (!sodium_ready()) return {};
  std::array<unsigned char, crypto_pwhash_SALTBYTES> salt_bytes{};
  crypto_generichash(salt_bytes.data(), salt_bytes.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                     salt.size(), nullptr, 0);
  std::array<unsigned char, crypto_pwhash_BYTES_MIN> out{};
  const SchemeCost& cost = cost_of(scheme);
  if (crypto_pwhash(out.data(), out.size(), normalised.data(), normalised.size(), salt_bytes.data(), cost.passes,
                    cost.memory, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return {};
  return encode(out.data(), 9);
}

bool in_alphabet(std::string_view s) {
  for (char c : s)
    if (std::string_view(kAlphabet).find(c) == std::string_view::npos) return false;
  return true;
}

// Cuts a UTF-8 text to `width` characters.
std::string cut_chars(std::string_view text, std::size_t width) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < width) {
    next_utf8(text, i);
    ++count;
  }
  return std::string(text.substr(0, i));
}

// The user table's failures: an exclamation box titled "Hata...".
bool user_table_failure(Notice* failure, std::string text) {
  if (failure) *failure = {"Hata...", std::move(text), MsgIcon::Exclamation};
  return false;
}

// The same with the file and the reason the table layer gave, so the box says
// why. A path too long to show whole keeps its two ends.
bool user_table_failure(Notice* failure, std::string text, const std::filesystem::path& file,
                        const std::string& reason) {
  auto shortened = [](std::string t) {
    return t.size() > 240 ? t.substr(0, 120) + "..." + t.substr(t.size() - 120) : t;
  };
  // File writers name the file themselves.
  std::string why = reason;
  if (why.starts_with(file.string() + ": ")) why.erase(0, file.string().size() + 2);
  text += "\r\n\r\n" + shortened(file.string());
  if (!why.empty()) text += ": " + shortened(why);
  return user_table_failure(failure, std::move(text));
}

std::string status_text(const std::optional<TableStatus>& status) { return status ? status->text() : std::string(); }

void keep_private(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(file.c_str(), st.st_mode & 0700);
}

std::string default_user() { return normalise_credential(read_setting(kDefaultUserSetting, kDefaultUserName)); }
std::string default_password() { return read_setting(kDefaultPasswordSetting, kDefaultUserPassword); }

// Appends the default user, whose password's stored form is `hash`, to an open table.
bool append_default_user(DBSERVERR& t, const std::string& hash) {
  return !hash.empty() && t.APPEND() && t.put_text("KULL_ID", cut_chars(default_user(), kUserFieldWidth)) &&
         t.put_text("PASSWORD", hash) && t.commit();
}

// What stands in the program folder of the user table now.
struct UserTableLook {
  bool table = false;     // something stands at the table's name
  bool user = false;      // the table holds a user with a name
  bool index = false;     // something stands at the index's name
  bool kept_private = true;  // both files are readable by their owner only
  bool whole() const { return table && user && index && kept_private; }
};

bool is_private(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0;
}

// Looks at the table as it stands, reading only. False with the box in
// *failure when something stands at its name that does not open as a table.
bool look_at_user_table(const std::filesystem::path& folder, UserTableLook* look, Notice* failure) {
  *look = {};
  // Made only where nothing at all is: whatever stands there (a FIFO, a
  // device, a link that leads nowhere) is refused by the open below, never
  // replaced by a table holding the default user.
  look->table = name_taken(folder / kUserTable);
  if (!look->table) return true;
  const std::filesystem::path table = find_existing_path(folder / kUserTable);
  look->index = name_taken(folder / kUserIndex);
  // Tables of older versions were readable by everyone.
  look->kept_private = is_private(table) && (!look->index || is_private(find_existing_path(folder / kUserIndex)));
  DbfTable t;
  HeldElsewhere held = HeldElsewhere::No;
  if (!open_table_waiting(t, table, OpenOptions{true, true}, &held))
    return user_table_failure(failure, "Koruma dosyası açma başarısız...", table, why_table_not_opened(t, table, held));
  t.set_deleted_hidden(true);
  for (t.go_top(); !t.eof() && !look->user; t.skip()) look->user = !trim(t.get_text("KULL_ID")).empty();
  return true;
}

// Makes the table and its index with the default user (its password's stored
// form `hash`), within a change of the folder.
bool create_user_table(const std::string& hash, Notice* failure) {
  const std::filesystem::path folder = folder_set().PROGFOLDER;
  const std::filesystem::path table = folder / kUserTable;
  const std::filesystem::path index = folder / kUserIndex;
  // Password hashes: both files readable by their owner only, from the start.
  AtomicFileWriter table_file, index_file;
  std::string head;
  TableStatus head_status;
  if (!DbfTable::new_table_bytes(user_table_structure(), &head, &head_status))
    return user_table_failure(failure, "Koruma dosyası oluşturma başarısız...", table, head_status.text());
  if (!table_file.open(table, FileAccess::OwnerOnly) || !table_file.write(head))
    return user_table_failure(failure, "Koruma dosyası oluşturma başarısız...", table, table_file.error());
  if (!index_file.open(index, FileAccess::OwnerOnly))
    return user_table_failure(failure, "Koruma dosyası oluşturma başarısız...", index, index_file.error());
  {
    DBSERVERR t;
    std::string error;
    if (!open_table_server(t, table_file.temp_path(), &error)) {
      return user_table_failure(failure, "Koruma dosyası açma başarısız...", table, error);
    }
    t.set_label("KULLANICIID");
    if (!t.create_order(index_file.temp_path(), "KULL_ID", true, "KULLIDX")) {
      error = status_text(t.status());
      t.close();
      return user_table_failure(failure, "Koruma dosyası indeksleme başarısız...", index, error);
    }
    const bool ok = append_default_user(t, hash);
    if (!ok) error = hash.empty() ? "parola özeti hesaplanamadı" : status_text(t.status());
    t.close();
    if (!ok) return user_table_failure(failure, "Koruma dosyasına kayıt ekleme başarısız...", table, error);
  }
  // The index first: a table on disk always has its index beside it.
  if (!index_file.commit())
    return user_table_failure(failure, "Koruma dosyası oluşturma başarısız...", index, index_file.error());
  if (!table_file.commit())
    return user_table_failure(failure, "Koruma dosyası oluşturma başarısız...", table, table_file.error());
  return true;
}

} // namespace

TableStructure user_table_structure() { return {{"KULL_ID", 'C', 20, 0}, {"PASSWORD", 'C', 20, 0}}; }

std::string normalise_credential(std::string_view text) { return TRUPPERXQ(trim(text)); }

PasswordScheme new_hash_scheme() {
  const char* v = std::getenv(kQuickHashVariable);
  return v && std::string_view(v) == "quick" ? PasswordScheme::Quick : PasswordScheme::Standard;
}

std::string hash_password(std::string_view password) { return hash_password(password, new_hash_scheme()); }

std::string hash_password(std::string_view password, PasswordScheme scheme) {
  if (!sodium_ready()) return {};
  std::string salt;
  for (std::size_t i = 0; i < kSaltChars; ++i) salt += kAlphabet[randombytes_uniform(64)];
  std::string h = hash_with_salt(salt, normalise_credential(password), scheme);
  if (h.empty()) return {};
  return std::string(cost_of(scheme).prefix) + salt + h;
}

bool is_password_hash(std::string_view stored) {
  std::string s = trim(stored);
  return s.size() == kPrefixChars + kSaltChars + kHashChars && scheme_of_prefix(s) &&
         in_alphabet(std::string_view(s).substr(kPrefixChars));
}

PasswordCheck check_password(std::string_view stored, std::string_view typed) {
  const std::string norm = normalise_credential(typed);
  if (is_password_hash(stored)) {
    std::string s = trim(stored);
    const PasswordScheme scheme = *scheme_of_prefix(s);
    std::string_view salt = std::string_view(s).substr(kPrefixChars, kSaltChars);
    std::string expect = hash_with_salt(salt, norm, scheme);
    std::string_view got = std::string_view(s).substr(kPrefixChars + kSaltChars);
    bool same = expect.size() == got.size() && sodium_memcmp(expect.data(), got.data(), got.size()) == 0;
    if (!same) return PasswordCheck::Wrong;
    return scheme < new_hash_scheme() ? PasswordCheck::RightButWeaker : PasswordCheck::Right;
  }
  // An older plain password: stored upper-cased and cut to the field width.
  std::string plain = normalise_credential(stored);
  if (plain.empty()) return PasswordCheck::Wrong;
  return plain == cut_chars(norm, kUserFieldWidth) ? PasswordCheck::RightButPlain : PasswordCheck::Wrong;
}

bool CREAPWDBF(Notice* failure) {
  // The slow hash is made before the folder is held.
  const std::string hash = hash_password(default_password());
  FolderChange change;
  std::string why;
  if (!begin_program_folder_change(change, folder_set().PROGFOLDER, &why))
    return user_table_failure(failure, "Koruma dosyası oluşturma başarısız...", folder_set().PROGFOLDER / kUserTable,
                              why);
  return create_user_table(hash, failure);
}

bool KONTPWDBF(Notice* failure) {
  const std::filesystem::path folder = folder_set().PROGFOLDER;
  UserTableLook look;
  if (!look_at_user_table(folder, &look, failure)) return false;
  // Most starts find the table whole and change nothing: no lock is taken.
  if (look.whole()) return true;
  const auto needs_hash = [](const UserTableLook& l) { return !l.table || !l.user; };
  std::string hash = needs_hash(look) ? hash_password(default_password()) : std::string();

  // Mended as a change of the program folder, looked at again once it is held:
  // another program may have mended it meanwhile.
  FolderChange change;
  std::string why;
  if (!begin_program_folder_change(change, folder_set().PROGFOLDER, &why)) {
    const char* text = !look.table  ? "Koruma dosyası oluşturma başarısız..."
                       : !look.user ? "Koruma dosyasına kayıt ekleme başarısız..."
                                    : "Koruma dosyası indeksleme başarısız...";
    return user_table_failure(failure, text, folder / kUserTable, why);
  }
  if (!look_at_user_table(folder, &look, failure)) return false;
  if (needs_hash(look) && hash.empty()) hash = hash_password(default_password());
  if (!look.table) return create_user_table(hash, failure);
  const std::filesystem::path table = find_existing_path(folder / kUserTable);
  keep_private(table);
  if (look.index) keep_private(find_existing_path(folder / kUserIndex));
  if (look.user && look.index) return true;

  DBSERVERR t;
  std::string error;
  if (!open_table_server(t, table, &error)) {
    return user_table_failure(failure, "Koruma dosyası açma başarısız...", table, error);
  }
  auto failed_with_status = [&](const char* text, const std::filesystem::path& file) {
    error = status_text(t.status());
    t.close();
    return user_table_failure(failure, text, file, error);
  };
  if (look.index && !t.set_index(find_existing_path(folder / kUserIndex)))
    return failed_with_status("Koruma dosyası indeksleme başarısız...", folder / kUserIndex);
  if (!look.user && !append_default_user(t, hash))
    return failed_with_status("Koruma dosyasına kayıt ekleme başarısız...", table);
  if (!look.index && !t.create_order(folder / kUserIndex, "KULL_ID", false, "KULLIDX"))
    return failed_with_status("Koruma dosyası indeksleme başarısız...", folder / kUserIndex);
  t.commit();
  t.close();
  return true;
}

KSERVER::KSERVER() : KSERVER(folder_set().PROGFOLDER) {}

KSERVER::KSERVER(const std::filesystem::path& folder, bool read_only)
    : DBSERVERR(find_existing_path(folder / kUserTable), true, read_only) {
  set_label("KSERVER");
  if (status() || !is_open()) return;
  const std::filesystem::path index = find_existing_path(folder / kUserIndex);
  std::error_code ec;
  if (std::filesystem::is_regular_file(index, ec) && set_index(index)) set_order(1);
  go_top();
}

std::string KSERVER::KULL_ID() const { return get_text("KULL_ID"); }
std::string KSERVER::PASSWORD() const { return get_text("PASSWORD"); }

bool KSERVER::KULL_ID(std::string_view name) {
  return put_text("KULL_ID", cut_chars(normalise_credential(name), kUserFieldWidth));
}

bool KSERVER::find_user(std::string_view name) {
  const std::string key = cut_chars(normalise_credential(name), kUserFieldWidth);
  if (key.empty() || !is_open()) return false;
  if (order() > 0) {
    for (seek(std::string_view(key)); !eof(); skip()) {
      std::string stored = trim(KULL_ID());
      if (stored == key) return true;
      if (!stored.starts_with(key)) break;
    }
  } else {
    for (go_top(); !eof(); skip())
      if (trim(KULL_ID()) == key) return true;
  }
  go_bottom();
  skip();
  return false;
}

bool KSERVER::verify_password(std::string_view typed) {
  if (!is_open() || eof()) return false;
  return verify_checked_password(typed, PASSWORD(), check_password(PASSWORD(), typed));
}

bool KSERVER::verify_checked_password(std::string_view typed, std::string_view stored, PasswordCheck verdict) {
  if (!is_open() || eof()) return false;
  if (PASSWORD() != stored) verdict = check_password(PASSWORD(), typed);
  switch (verdict) {
    case PasswordCheck::Wrong:
      return false;
    case PasswordCheck::Right:
      return true;
    case PasswordCheck::RightButPlain:
    case PasswordCheck::RightButWeaker:
      // A change of its own; the record is read again as it stands then.
      if (rehash_password(KULL_ID(), PASSWORD(), typed)) go_to(recno());
      return true;
  }
  return false;
}

bool KSERVER::set_password(std::string_view password) { return store_password_hash(hash_password(password)); }

bool KSERVER::store_password_hash(std::string_view hash) { return !hash.empty() && put_text("PASSWORD", hash); }

// ---- changes ----------------------------------------------------------------

bool begin_program_folder_change(FolderChange& change, const std::filesystem::path& folder, std::string* why) {
  // Where this user can write nothing, no program of this user's changes the
  // table, and none needs the lock.
  if (unwritable_folder(folder) != 0) return true;
  return change.begin(folder, why);
}

bool change_user_table(const std::function<bool(KSERVER& users, Notice* failure)>& change, const std::string& failed,
                       Notice* failure) {
  const std::filesystem::path& folder = folder_set().PROGFOLDER;
  const auto refused = [&](const std::string& why) {
    return user_table_failure(failure, failed + "\r\n\r\n" + why);
  };
  if (const int err = unwritable_folder(folder); err != 0 && err != ENOENT)
    return refused(folder.string() + ": program klasörüne bu kullanıcı yazamıyor (" + os_error_text(err) +
                   "). Kullanıcı eklemek ya da parola değiştirmek için programı, bu klasöre yazabilen bir "
                   "kullanıcıyla çalıştırınız.");
  FolderChange held;
  std::string why;
  if (!begin_program_folder_change(held, folder, &why)) return refused(why);
  KSERVER users(folder);
  if (users.status() || !users.is_open())
    return user_table_failure(failure, failed, find_existing_path(folder / kUserTable), users.why_not_opened());
  Notice said;
  const bool done = change(users, &said);
  users.close();
  if (!done && failure) *failure = said;
  return done;
}

bool rehash_password(std::string_view name, std::string_view stored, std::string_view typed) {
  // Hashed before the folder is held; a folder no one may write here is left
  // as it is.
  if (unwritable_folder(folder_set().PROGFOLDER) != 0) return false;
  const std::string hash = hash_password(typed);
  if (hash.empty()) return false;
  return change_user_table(
      [&](KSERVER& users, Notice*) {
        if (!users.find_user(name) || users.PASSWORD() != stored) return false;
        return users.store_password_hash(hash) && users.commit();
      },
      {}, nullptr);
}

} // namespace zeva
