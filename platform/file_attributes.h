#pragma once
// File attributes as one-letter codes, mapped onto Linux file state:
//   R (0x1)   read-only: the owner has no write permission
//   H (0x2)   hidden: the name begins with "."
//   D (0x10)  directory
//   O/r (0x400) reparse point: a symbolic link
//   N (0x80)  normal: none of the above (a plain writable file)
// S, A, E, T, s and C (system, archive, temporary, sparse, compressed) have no
// Linux counterpart: they are never read back, and setting them changes nothing.
// Setting attributes changes only the write permission: without R the owner
// gets write permission back; with R every write permission is removed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zeva {

inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

class FILEATTRIBUTES {
public:
  explicit FILEATTRIBUTES(std::filesystem::path file);

  // Bits of the file as last read; kInvalidFileAttributes when it is missing.
  uint32_t DWATTRIBUTES = kInvalidFileAttributes;
  // The letter codes of DWATTRIBUTES.
  std::string CATTRIBUTES;

  static uint32_t STRING2DW(std::string_view letters);
  static std::string DW2STRING(uint32_t bits);

  // Sets the attributes given as letters and reads them back; false when the
  // file is missing or its mode cannot be changed.
  bool FASET(std::string_view letters);
  // FASET("N"): makes the file writable again.
  bool CLEARRO() { return FASET("N"); }

  // The bits of a file as this mapping reads them.
  static uint32_t read_bits(const std::filesystem::path& file);

private:
  std::filesystem::path file_;
};

} // namespace zeva
