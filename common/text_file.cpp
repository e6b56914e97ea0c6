#include "common/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace zeva {

namespace {

thread_local int g_last_file_error = 0;

int set_last(int code) {
  g_last_file_error = code;
  return code;
}

}  // namespace

std::string FILESPEC::FULLPATH() const {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path_, ec);
  return (ec ? path_ : abs).string();
}

bool FILESPEC::FIND() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(path_, ec);
}

FILEOBJECT::FILEOBJECT(std::filesystem::path path) : FILESPEC(std::move(path)) {}

FILEOBJECT::~FILEOBJECT() {
  if (open_) ::close(static_cast<int>(handle_));
}

int FILEOBJECT::store(int code) {
  set_last(code);
  code_ = code;
  error_ = code != 0;
  return code;
}

// After CLOSE the old number is kept for FILEHANDLE but never used again: the
// system may have given it to another file since.
bool FILEOBJECT::usable() {
  if (open_) return true;
  store(EBADF);
  return false;
}

long long FILEOBJECT::OPEN(int mode) {
  int flags = O_CLOEXEC;
  switch (mode & 3) {
    case FO_WRITE: flags |= O_WRONLY; break;
    case FO_READWRITE: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  return open_with(flags, 0);
}

long long FILEOBJECT::CREATE(int attribute) {
  const mode_t perm = (attribute & FC_READONLY) ? 0444 : 0666;
  return open_with(O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
}

// Closes what is still open, then opens the file anew.
long long FILEOBJECT::open_with(int flags, unsigned perm) {
  if (open_) ::close(static_cast<int>(handle_));
  open_ = false;
  const int fd = open_file(FULLPATH(), flags, static_cast<mode_t>(perm));
  if (fd < 0) {
    store(errno);
    handle_ = F_ERROR;
    return handle_;
  }
  store(0);
  handle_ = fd;
  open_ = true;
  return handle_;
}

int FILEOBJECT::CLOSE() {
  if (!usable()) return code_;
  open_ = false;
  return store(::close(static_cast<int>(handle_)) == 0 ? 0 : errno);
}

int FILEOBJECT::COMMIT() {
  if (!usable()) return code_;
  return store(::fsync(static_cast<int>(handle_)) == 0 ? 0 : errno);
}

long long FILEOBJECT::READ(std::string& buffer, long long count) {
  if (!usable()) return 0;
  const std::size_t n = count < 0 ? buffer.size() : static_cast<std::size_t>(count);
  if (buffer.size() < n) buffer.resize(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(static_cast<int>(handle_), buffer.data() + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      store(errno);
      return static_cast<long long>(got);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  store(0);
  return static_cast<long long>(got);
}

long long FILEOBJECT::READTEXT(std::string& buffer, long long count) {
  if (count < 0) {
    if (usable()) store(0);
    return 0;
  }
  return READ(buffer, count);
}

std::string FILEOBJECT::READSTR(long long count) {
  std::string s;
  if (count <= 0) {
    if (usable()) store(0);
    return s;
  }
  const long long n = READ(s, count);
  s.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return s;
}

std::string FILEOBJECT::GETS(std::size_t max_length) {
  std::string line;
  if (!usable()) return line;
  const int fd = static_cast<int>(handle_);
  char buf[4096];
  for (;;) {
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      store(errno);
      return line;
    }
    if (r == 0) break;
    for (ssize_t i = 0; i < r; ++i) {
      const char c = buf[i];
      if (c == '\n' || c == '\r') {
        // Consume the line end (CR LF counts as one) and step back to what follows.
        off_t next = start + i + 1;
        if (c == '\r') {
          char lf = 0;
          if (i + 1 < r) {
            if (buf[i + 1] == '\n') ++next;
          } else if (::pread(fd, &lf, 1, next) == 1 && lf == '\n') {
            ++next;
          }
        }
        ::lseek(fd, next, SEEK_SET);
        store(0);
        return line;
      }
      if (max_length > 0 && line.size() >= max_length) {
        ::lseek(fd, start + i, SEEK_SET);
        store(0);
        return line;
      }
      line += c;
    }
  }
  store(0);
  return line;
}

long long FILEOBJECT::WRITE(const std::string& text, long long count) {
  if (!usable()) return 0;
  const std::size_t n = count < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(count));
  if (!write_on(static_cast<int>(handle_), text.data(), n)) {
    store(errno);
    return 0;
  }
  store(0);
  return static_cast<long long>(n);
}

long long FILEOBJECT::WRITETEXT(const std::string& text, long long count) { return WRITE(text, count); }

long long FILEOBJECT::WRITELINE(const std::string& text, long long count) {
  const std::size_t n = count < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(count));
  return WRITE(text.substr(0, n) + "\r\n");
}

std::uint16_t FILEOBJECT::PUTS(const std::string& text) {
  const long long n = WRITE(text + "\r\n");
  return static_cast<std::uint16_t>(n > 65535 ? 65535 : n);
}

long long FILEOBJECT::SEEK(long long offset, int origin) {
  if (!usable()) return -1;
  const int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
  const off_t r = ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence);
  store(r < 0 ? errno : 0);
  return static_cast<long long>(r);
}

long long FILEOBJECT::GOTOP() { return SEEK(0, 0); }
long long FILEOBJECT::GOBOTTOM() { return SEEK(0, 2); }

FILEOBJECT& FILEOBJECT::REWIND() {
  SEEK(0, 0);
  return *this;
}

long long FILEOBJECT::TELL() const {
  if (!open_) return -1;
  return static_cast<long long>(::lseek(static_cast<int>(handle_), 0, SEEK_CUR));
}

bool FILEOBJECT::Eof() const {
  if (!open_) return true;
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return true;
  return TELL() >= static_cast<long long>(st.st_size);
}

long long FILEOBJECT::LINECOUNT() {
  if (handle_ == 0 || !open_) return 0;
  GOTOP();
  long long n = 0;
  while (!Eof()) {
    GETS();
    if (error_) break;
    ++n;
  }
  return n;
}

std::string FILEOBJECT::ERRSTRING() const {
  if (code_ == 256) return "Disk Full";
  if (code_ == 257) return "EOF was already reached when a read was tried";
  return std::strerror(code_);
}

int FILEOBJECT::UPDATEERR() { return store(g_last_file_error); }

}  // namespace zeva
