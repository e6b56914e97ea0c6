#pragma once
// Writing a file beside the old one and renaming it over it when complete, so
// that a failure half-way leaves the previous good copy whole.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace zeva {

class AtomicFileWriter {
public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // abandons an uncommitted file
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates a unique temporary file in the target's folder. False (errno set)
  // when it cannot be created.
  bool open(const std::filesystem::path& target);
  bool write(std::string_view bytes);
  // Flushes, syncs and renames over the target (keeping an existing target's
  // permissions). False when any step failed; the target is then untouched.
  bool commit();
  void abandon();
  bool is_open() const { return file_ != nullptr; }

private:
  std::FILE* file_ = nullptr;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool failed_ = false;
};

// The whole content in one call.
bool write_file_replacing(const std::filesystem::path& target, std::string_view content);

}  // namespace zeva
