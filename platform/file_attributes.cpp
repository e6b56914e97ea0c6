#include "platform/file_attributes.h"

#include <sys/stat.h>

namespace zeva {
namespace {
constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10, kArchive = 0x20,
                   kE = 0x40, kNormal = 0x80, kTemporary = 0x100, kSparse = 0x200, kReparse = 0x400,
                   kCompressed = 0x800;
} // namespace

FILEATTRIBUTES::FILEATTRIBUTES(std::filesystem::path file) : file_(std::move(file)) {
  DWATTRIBUTES = read_bits(file_);
  CATTRIBUTES = DW2STRING(DWATTRIBUTES);
}

uint32_t FILEATTRIBUTES::read_bits(const std::filesystem::path& file) {
  struct stat lst {};
  if (::lstat(file.c_str(), &lst) != 0) return kInvalidFileAttributes;
  uint32_t bits = 0;
  struct stat st = lst;
  if (S_ISLNK(lst.st_mode)) {
    bits |= kReparse;
    if (::stat(file.c_str(), &st) != 0) st = lst;
  }
  if (S_ISDIR(st.st_mode)) bits |= kDirectory;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) bits |= kReadOnly;
  std::string name = file.filename().string();
  if (name.size() > 1 && name[0] == '.' && name != "..") bits |= kHidden;
  return bits == 0 ? kNormal : bits;
}

uint32_t FILEATTRIBUTES::STRING2DW(std::string_view s) {
  uint32_t bits = 0;
  auto has = [&](char c) { return s.find(c) != std::string_view::npos; };
  if (has('C')) bits |= kCompressed;
  if (has('O')) bits |= kReparse;
  if (has('T')) bits |= kTemporary;
  if (has('A')) bits |= kArchive;
  if (has('D')) bits |= kDirectory;
  if (has('S')) bits |= kSystem;
  if (has('H')) bits |= kHidden;
  if (has('R')) bits |= kReadOnly;
  if (has('E')) bits |= kE;
  if (has('r')) bits |= kReparse;
  if (has('s')) bits |= kSparse;
  if (s == "N") bits = kNormal;
  return bits;
}

std::string FILEATTRIBUTES::DW2STRING(uint32_t b) {
  std::string out;
  if (b & kTemporary) out += 'T';
  if (b & kCompressed) out += 'C';
  if (b & kArchive) out += 'A';
  if (b & kReparse) out += 'O';
  if (b & kSystem) out += 'S';
  if (b & kHidden) out += 'H';
  if (b & kDirectory) out += 'D';
  if (b & kReadOnly) out += 'R';
  if (b & kReparse) out += 'r';
  if (b & kSparse) out += 's';
  return out;
}

bool FILEATTRIBUTES::FASET(std::string_view letters) {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) return false;
  uint32_t bits = STRING2DW(letters);
  mode_t mode = st.st_mode & 07777;
  if (bits & kReadOnly) mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else mode |= S_IWUSR;
  if (mode != (st.st_mode & 07777) && ::chmod(file_.c_str(), mode) != 0) return false;
  DWATTRIBUTES = read_bits(file_);
  CATTRIBUTES = DW2STRING(DWATTRIBUTES);
  return true;
}

} // namespace zeva
