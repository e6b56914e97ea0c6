/*
 * Writes a file as a temporary beside its target, flushes and syncs it, then renames it over the
 * target, so readers see either the old content or the complete new content. open starts the
 * temporary, write appends to it, and commit or abandon ends it; the destructor abandons.
 */
#include "common/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeva {

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

bool AtomicFileWriter::open(const std::filesystem::path& target) {
  abandon();
  target_ = target;
  std::string tmpl = target.string() + ".XXXXXX";
  // mkstemp fills in the X's in place. Keeping the temporary in the target's folder keeps the
  // rename on one file system.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  // A new file gets the usual permissions of a created file, not mkstemp's 0600;
  // a replaced file keeps its own.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    // umask can only be read by setting it, so the old mask is put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    errno = e;
    return false;
  }
  temp_ = tmpl;
  failed_ = false;
  return true;
}

bool AtomicFileWriter::write(std::string_view bytes) {
  if (!file_) return false;
  // failed_ stays set, so after one short write every later write and the commit fail.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  return !failed_;
}

bool AtomicFileWriter::commit() {
  if (!file_) return false;
  bool ok = !failed_;
  if (std::fflush(file_) != 0) ok = false;
  if (ok && ::fsync(::fileno(file_)) != 0) ok = false;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
  if (!ok) {
    const int e = errno;
    ::unlink(temp_.c_str());
    errno = e;
  }
  temp_.clear();
  return ok;
}

void AtomicFileWriter::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool write_file_replacing(const std::filesystem::path& target, std::string_view content) {
  AtomicFileWriter w;
  if (!w.open(target)) return false;
  if (!w.write(content)) return false;
  return w.commit();
}

}  // namespace zeva
