#pragma once
// The field-ciphering table server of the reference matrix, its opener and
// the one-time ciphering of a plain matrix. Both programs use this code; they
// differ only in the points that MatrixProgram selects.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared_tables/table_servers.h"

namespace zeva {

// The setting that holds the cipher key, and its default.
inline constexpr const char* kCipherKeySetting = "QENCipherKey";
inline constexpr const char* kDefaultCipherKey = "WUNF";
std::string matrix_cipher_key();

// Texts of fields outside the no-encrypt list are ciphered when written and
// deciphered when read, except blank texts; other values pass unchanged. Every
// operation of the table layer (navigation, get/put, copy, zap) sees the stored
// texts, so code that copies a matrix as a plain table copies what is stored.
class CRYPTDBSERVER : public DBSERVERR {
public:
  CRYPTDBSERVER();
  CRYPTDBSERVER(const std::filesystem::path& file, bool shared, bool read_only);

  // Field by number or by name (any case). A field the table lacks gives
  // monostate (NIL) and writes nothing (false).
  FieldValue FIELDGET(int field) const;
  FieldValue FIELDGET(std::string_view name) const;
  bool FIELDPUT(int field, const FieldValue& value);
  bool FIELDPUT(std::string_view name, const FieldValue& value);

  // The no-encrypt list: field names stored plain (compared without case).
  void NOENCRYPT(std::vector<std::string> names) { noencrypt_ = std::move(names); }
  const std::vector<std::string>& NOENCRYPT() const { return noencrypt_; }
  // The default list: KOD, STOKDA, YM_ADI, GRUBU, AGIRLIK.
  void NOENCRYPTKEYS();
  bool is_ciphered_field(std::string_view name) const;

  const std::string& key() const { return key_; }

private:
  std::string key_;
  std::vector<std::string> noencrypt_;
};

// The plain fields of the matrix, the same for both programs: KOD, YM_ADI,
// STOKDA, GRUBU and the weight field AGIRLIK.
const std::vector<std::string>& matrix_noencrypt_list();

// Which program runs the matrix operations: the formulation program clears a
// write-protected matrix before opening it; the maintenance program's opener
// leaves it, and its ciphering reports a missing matrix in its own words.
enum class MatrixProgram { Formulation, Maintenance };

// Opens FARMFOLDER/ZVAREFMAT.DBF into RMSERVER (servers()), exclusive,
// read-write, with the no-encrypt list set. False with the box that says why in
// *failure, as the openers; a matrix written with another key than the
// setting's is refused ("Hata...", wrong_cipher_key_text()), so nothing reads
// or saves it deciphered wrongly.
bool RMDATAFOPEN(MatrixProgram program, Notice* failure);

// Opens FARMFOLDER/ZVAREFMAT.DBF only to read it (shared, read-only, write
// protection left as it is) into a server of the caller's, with the no-encrypt
// list set. False with *failure, as RMDATAFOPEN.
bool open_matrix_to_read(std::unique_ptr<CRYPTDBSERVER>& server, Notice* failure);

// True when the sample holds a character other than a digit and ".".
bool ISRMCRYPT(std::string_view sample);

enum class MatrixState { Plain, Ciphered, Empty };

// Judges an open matrix (in record order, deleted records skipped) from the
// first non-blank values of its ciphered fields (the price and the nutrient
// fields outside the no-encrypt list): the first record that has any, up to
// three of its values. Plain when most of them read as text numbers; a tie
// counts as ciphered, so a doubtful matrix is never ciphered twice. Empty when
// no record has a value: there is nothing to cipher.
MatrixState judge_matrix(DbfTable& table);

// Whether the matrix's ciphered values were written with `key`. The cipher of
// a text number is blanks and letters only, and a wrong key deciphers those
// letters into letters and signs, so a wrong key shows in the values
// themselves: false when fewer than half of a sample of the stored non-blank
// values of the ciphered fields (the first 24, record order, deleted records
// skipped) read as text numbers once deciphered with the key. A matrix whose
// stored values mostly read as numbers is plain and fits any key (the
// one-time ciphering takes it); an empty one fits too. The table is left at
// its first record.
bool matrix_key_fits(DbfTable& table, std::string_view key);

// The box of a matrix that does not fit the key of the setting.
std::string wrong_cipher_key_text();

// Ciphers the farm's matrix once when it is plain, as a change of the farm's
// folder (common/folder_change.h: its write lock, what a dead program left
// there settled first and told to `told` once the lock is let go). The new
// table is written beside the old one and renamed over it when complete, so a
// failure or a cancelled append leaves the old table whole. Records marked
// deleted are dropped. True when the matrix is ciphered (or has nothing to
// cipher) now; false with *failure ("Uyarı..." for a missing matrix, in each
// program's own words; the open-failure box; the folder's words when another
// program's change holds it past the wait or its lock cannot be had).
bool REFMATCRYPT(MatrixProgram program, Notice* failure, const NoticeFn& told = {});

} // namespace zeva
