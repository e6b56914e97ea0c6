#include "reports/report_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/text_numbers.h"
#include "platform/cp1254.h"

namespace zeva::reports {

namespace {

} // namespace

std::size_t chars(std::string_view s) { return utf8_length(s); }

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string rule(std::size_t n) { return std::string(n, '-'); }

// Every text of a report passes here: a control character of a name (a bell,
// an escape sequence, a line break) becomes a blank, keeping the columns.
std::string cut(std::string_view s, std::size_t w) {
  const std::string shown = replace_control_chars(s, ' ');
  return shown.substr(0, utf8_prefix_bytes(shown, w));
}

std::string left(std::string_view s, std::size_t w) {
  std::string t = cut(s, w);
  return t + blanks(w - chars(t));
}

std::string right(std::string_view s, std::size_t w) {
  std::string t = cut(s, w);
  return blanks(w - chars(t)) + t;
}

std::string centre(std::string_view s, std::size_t w) {
  std::string t = cut(s, w);
  std::size_t free = w - chars(t);
  return blanks(free / 2) + t + blanks(free - free / 2);
}

std::string rtrim(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return rtrim(s.substr(b));
}

std::string num_plain(double x, int d) {
  double v = MROUND(x, d);
  if (v == 0.0) v = 0.0;  // no "-0.000"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  return buf;
}

std::string num(double x, std::size_t w, int d) {
  if (std::isfinite(x))
    for (int k = d; k >= 0; --k) {
      std::string s = num_plain(x, k);
      if (s.size() <= w) return right(s, w);
    }
  return std::string(w, '*');
}

ReportClock ReportClock::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char d[32], h[32];
  std::strftime(d, sizeof d, "%d/%m/%Y", &tm);
  std::strftime(h, sizeof h, "%H:%M:%S", &tm);
  return {d, h};
}

void ReportText::line(std::string_view s) { lines_.push_back(left(s, kLineWidth)); }
void ReportText::centred(std::string_view s) { lines_.push_back(centre(s, kLineWidth)); }

std::string ReportText::text() const {
  std::string out;
  out.reserve(lines_.size() * (kLineWidth + 1) + 64);
  for (const std::string& l : lines_) {
    out += l;
    out += '\n';
  }
  return out;
}

std::string decode_report_bytes(std::string_view bytes) {
  std::string u = is_valid_utf8(bytes) ? std::string(bytes) : cp1254_to_utf8(bytes);
  std::string out;
  out.reserve(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (u[i] == '\r') {
      out += '\n';
      if (i + 1 < u.size() && u[i + 1] == '\n') ++i;
    } else {
      out += u[i];
    }
  }
  return out;
}

bool read_report_file(const std::filesystem::path& file, std::string* text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  *text = decode_report_bytes(bytes);
  return true;
}

bool looks_like_report(std::string_view bytes, ReportKind kind) {
  if (kind == ReportKind::Rtf) return bytes.starts_with("{\\rtf");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c != 0x7F) continue;
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    if (c == 0x1A && i + 1 == bytes.size()) continue;  // the end mark of DOS editors
    return false;
  }
  return true;
}

bool dropped_file_missing(const std::filesystem::path& file, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status self = fs::symlink_status(file, ec);
  if (self.type() == fs::file_type::not_found) {
    *why = file.string() + " dosyası bulunamıyor...";
    return true;
  }
  if (ec) {
    *why = file.string() + " dosyası okunamıyor: " + std::strerror(ec.value()) + "...";
    return true;
  }
  if (fs::is_symlink(self) && !fs::exists(file, ec)) {
    const fs::path target = fs::read_symlink(file, ec);
    *why = file.string() + " bir bağlantı; gösterdiği dosya yok (" + target.string() + ")...";
    return true;
  }
  return false;
}

bool load_report_file(const std::filesystem::path& file, ReportKind kind, std::string* bytes, std::string* reason,
                      std::uint64_t limit) {
  bytes->clear();
  const std::string name = file.string();
  auto fail = [&](const std::string& why) {
    *reason = why;
    bytes->clear();
    return false;
  };
  auto cannot_read = [&](int err) { return fail(name + " dosyası okunamıyor: " + std::strerror(err) + "..."); };
  auto not_regular = [&] { return fail(name + " sıradan bir dosya değil (klasör, aygıt ya da FIFO); açılamaz..."); };
  auto too_big = [&](std::uint64_t size) {
    return fail(name + " dosyası çok büyük (" + std::to_string(size) + " bayt): rapor dosyası en çok " +
                std::to_string(limit) + " bayt olabilir...");
  };
  // Looked at before it is opened: opening a device may already do something.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return cannot_read(errno);
  if (!S_ISREG(st.st_mode)) return not_regular();
  if (static_cast<std::uint64_t>(st.st_size) > limit) return too_big(static_cast<std::uint64_t>(st.st_size));
  // Non-blocking: a FIFO swapped in after the look cannot hold the open.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return cannot_read(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return cannot_read(errno);
  if (!S_ISREG(st.st_mode)) return not_regular();
  // A file that grows while it is read is still held to the limit.
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot_read(errno);
    if (n == 0) break;
    if (bytes->size() + static_cast<std::size_t>(n) > limit) return too_big(bytes->size() + static_cast<std::size_t>(n));
    bytes->append(block, static_cast<std::size_t>(n));
  }
  if (!looks_like_report(*bytes, kind)) return fail(file.filename().string() + " bir ZEVA_Tuvo 1.2 rapor dosyası değil...");
  return true;
}

} // namespace zeva::reports
