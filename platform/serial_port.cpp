#include "platform/serial_port.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/message_service.h"

namespace zeva {

namespace serial_detail {
bool set_baud(int fd, unsigned rate);
bool get_baud(int fd, unsigned* rate);
}  // namespace serial_detail

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

long long ms_until(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
}

// The B-constant of a rate, B0 for the rates that only termios2 can set.
speed_t standard_speed(std::uint32_t rate) {
  switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: return B0;
  }
}

}  // namespace

struct SERIAL::Watch {
  int fd = -1;
  PostFn post;
  std::uint32_t mask = 0;
  int wake_fd = -1;
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{true};
  // Bytes taken out of the receive queue by READ and FLUSH; with the queue's
  // fill it tells the watcher how many bytes have arrived in all.
  std::atomic<std::uint64_t> consumed{0};
  std::uint64_t arrived_at_start = 0;  // bytes arrived before the watch began
};

namespace {

// The watcher thread: waits for characters and posts a notice for each arrival.
// Returns 1 when it was stopped, 0 when the port failed under it.
int COMMWATCHPROC(SERIAL::Watch* w) {
  w->ended.store(false);
  int result = 1;
  std::uint64_t arrived = w->arrived_at_start;  // highest count of arrived bytes seen
  bool idle = false;  // bytes wait unread: watch the clock, not the port, or it would spin
  while (!w->stop.load()) {
    pollfd fds[2] = {{w->wake_fd, POLLIN, 0}, {w->fd, POLLIN, 0}};
    const int n = ::poll(fds, idle ? 1 : 2, idle ? 20 : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = 0;
      break;
    }
    if (w->stop.load()) break;
    int pending = 0;
    if (::ioctl(w->fd, FIONREAD, &pending) != 0) {
      result = 0;
      break;
    }
    if (!idle && (fds[1].revents & (POLLERR | POLLNVAL | POLLHUP)) && pending == 0) {
      result = 0;
      break;
    }
    // Never more than what really arrived, so a larger count means new bytes.
    const std::uint64_t seen = static_cast<std::uint64_t>(pending) + w->consumed.load();
    if (seen > arrived) {
      arrived = seen;
      if ((w->mask & SERIAL::EV_RXCHAR) && w->post) w->post(SERIAL::WM_COMMNOTIFY, 1, 0);
    }
    idle = pending > 0;
  }
  w->ended.store(true);  // the last access to the record
  return result;
}

}  // namespace

SERIAL::SERIAL(PostFn owner) : owner_(std::move(owner)), watch_(std::make_unique<Watch>()) {}

SERIAL::~SERIAL() {
  if (fd_ >= 0) CLOSE();
  if (events_enabled_) DISABLEEVENTS();
}

void SERIAL::fail(const char* description, int code) {
  error_code_ = code;
  error_desc_ = description;
}

bool SERIAL::OPEN(const std::string& device) {
  if (fd_ >= 0) CLOSE();  // a port opened again lets go of the old device first
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    fail("CreateFile failed in Open.", errno);
    open_ = false;
    return false;
  }
  // A serial device, and ours alone.
  int err = 0;
  if (!::isatty(fd_)) err = ENOTTY;
  else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) err = errno == EWOULDBLOCK ? EBUSY : errno;
  else ::ioctl(fd_, TIOCEXCL);
  if (err) {
    ::close(fd_);
    fd_ = -1;
    fail("CreateFile failed in Open.", err);
    open_ = false;
    return false;
  }
  open_ = setup();
  if (!open_) {
    // A port that is only half set up is no open port.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
  return open_;
}

bool SERIAL::setup() {
  if (rx_queue_ == 0 || tx_queue_ == 0) {  // the queue sizes have no Linux equivalent beyond this check
    fail("SetupComm failed in Open.", EINVAL);
    return false;
  }
  if (!FLUSH()) return false;
  timeouts_ = {kMaxDword, 500, 1000, 0, 1000};
  if (!SETTIMEOUT()) return false;
  if (!GETPROTOCOL()) return false;
  line_.baud = 9600;
  line_.parity = 0;
  line_.byte_size = 8;
  line_.stop_bits = 0;
  return SETPROTOCOL();
}

bool SERIAL::CLOSE() {
  if (fd_ < 0) return false;
  if (events_enabled_) DISABLEEVENTS();
  FLUSH();
  ::ioctl(fd_, TIOCNXCL);
  const int rc = ::close(fd_);
  fd_ = -1;  // the descriptor is gone even when close reports an error
  if (rc != 0) {
    fail("CloseHandle failed.", errno);
    return false;
  }
  open_ = false;
  return true;
}

bool SERIAL::FLUSH() {
  int pending = 0;
  if (fd_ >= 0 && ::ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0)
    watch_->consumed.fetch_add(static_cast<std::uint64_t>(pending));
  if (::tcflush(fd_, TCIOFLUSH) != 0) {
    fail("PurgeComm failed.", errno);
    return false;
  }
  return true;
}

bool SERIAL::SETTIMEOUT() {
  if (fd_ < 0) return false;
  applied_timeouts_ = timeouts_;
  return true;
}

bool SERIAL::GETTIMEOUT() {
  if (fd_ < 0) return false;
  timeouts_ = applied_timeouts_;
  return true;
}

bool SERIAL::GETPROTOCOL() {
  if (fd_ < 0) return false;
  termios t{};
  unsigned rate = 0;
  if (::tcgetattr(fd_, &t) != 0 || !serial_detail::get_baud(fd_, &rate)) {
    fail("GetCommState failed in GetProtocol.", errno);
    return false;
  }
  line_.baud = rate;
  switch (t.c_cflag & CSIZE) {
    case CS5: line_.byte_size = 5; break;
    case CS6: line_.byte_size = 6; break;
    case CS7: line_.byte_size = 7; break;
    default: line_.byte_size = 8; break;
  }
  if (!(t.c_cflag & PARENB)) line_.parity = 0;
  else if (t.c_cflag & CMSPAR) line_.parity = (t.c_cflag & PARODD) ? 3 : 4;
  else line_.parity = (t.c_cflag & PARODD) ? 1 : 2;
  line_.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 0;
  return true;
}

bool SERIAL::SETPROTOCOL() {
  if (fd_ < 0) return false;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) {
    fail("SetCommState failed in SetProtocol.", errno);
    return false;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= line_.byte_size == 7 ? CS7 : CS8;
  switch (line_.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (line_.stop_bits != 0) t.c_cflag |= CSTOPB;  // Linux has no 1.5 stop bits
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: bytes or EAGAIN, never a 0 that looks like an end
  t.c_cc[VTIME] = 0;
  const speed_t speed = standard_speed(line_.baud);
  if (speed != B0) ::cfsetspeed(&t, speed);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0 || (speed == B0 && !serial_detail::set_baud(fd_, line_.baud))) {
    fail("SetCommState failed in SetProtocol.", errno);
    return false;
  }
  return true;
}

std::string SERIAL::READ(std::uint32_t count) {
  std::string buffer(count, '\0');
  std::size_t got = 0;
  if (count > 0) {
    const Timeouts& to = applied_timeouts_;
    const bool at_once = to.read_interval == kMaxDword && to.read_multiplier == 0 && to.read_constant == 0;
    const bool first_bytes = to.read_interval == kMaxDword && to.read_multiplier == kMaxDword &&
                             to.read_constant > 0 && to.read_constant < kMaxDword;
    const bool use_interval = to.read_interval > 0 && to.read_interval < kMaxDword;
    std::optional<Clock::time_point> deadline;
    if (first_bytes) {
      deadline = Clock::now() + std::chrono::milliseconds(to.read_constant);
    } else if (to.read_multiplier != 0 || to.read_constant != 0) {
      const long long total = static_cast<long long>(to.read_multiplier) * count + to.read_constant;
      deadline = Clock::now() + std::chrono::milliseconds(total);
    }
    Clock::time_point last_byte{};
    for (;;) {
      const ssize_t r = ::read(fd_, buffer.data() + got, count - got);
      if (r > 0) {
        got += static_cast<std::size_t>(r);
        watch_->consumed.fetch_add(static_cast<std::uint64_t>(r));
        last_byte = Clock::now();
        if (got == count || first_bytes) break;
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN) {
        fail("ReadFile failed in Serial:ReadCommBlock(2).", errno);
        break;
      }
      if (at_once) break;
      long long wait = -1;
      if (deadline) wait = ms_until(*deadline);
      if (use_interval && got > 0) {
        const long long quiet = ms_until(last_byte + std::chrono::milliseconds(to.read_interval));
        wait = wait < 0 ? quiet : std::min(wait, quiet);
      }
      if (wait == 0 || (wait < 0 && (deadline || (use_interval && got > 0)))) break;
      pollfd p{fd_, POLLIN, 0};
      const int n = ::poll(&p, 1, wait < 0 ? -1 : static_cast<int>(std::min(wait, 0x7FFFFFFFLL)));
      if (n < 0 && errno != EINTR) {
        fail("ReadFile failed in Serial:ReadCommBlock(1).", errno);
        break;
      }
      if (n > 0 && (p.revents & (POLLERR | POLLNVAL | POLLHUP)) && !(p.revents & POLLIN)) {
        fail("ReadFile failed in Serial:ReadCommBlock(1).", EIO);
        break;
      }
    }
  }
  buffer.resize(got);
  if (got > 0 && got != count) tell({"ReadTest", "Not all bytes requested returned.", MsgIcon::None});
  return buffer;
}

std::uint32_t SERIAL::WRITE(const std::string& text) {
  const Timeouts& to = applied_timeouts_;
  long long limit = 1000;
  if (to.write_multiplier != 0 || to.write_constant != 0)
    limit = std::min(limit, static_cast<long long>(to.write_multiplier) * static_cast<long long>(text.size()) + to.write_constant);
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
  std::size_t done = 0;
  int err = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd_, text.data() + done, text.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      if (done == 0) {
        fail("WriteFile failed in Serial:Write.", errno);
        return 0;
      }
      err = errno;
      break;
    }
    const long long wait = ms_until(deadline);
    if (wait <= 0) {
      err = ETIMEDOUT;  // the rest of the request is dropped here, never left pending
      break;
    }
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(wait)) < 0 && errno != EINTR) {
      err = errno;
      break;
    }
  }
  if (done != text.size()) fail("Error writing to device.", err ? err : EIO);
  return static_cast<std::uint32_t>(done);
}

bool SERIAL::ENABLEEVENTS(std::uint32_t mask) {
  if (events_enabled_) return false;
  Watch& w = *watch_;
  w.fd = fd_;
  w.post = owner_;
  w.mask = mask;
  w.stop.store(false);
  // The event mask is checked here, on the owner's thread, because the notice
  // of a refused mask goes to the owner window. The watcher then
  // ends at once, as it would after a refused mask.
  if (fd_ < 0 || (mask & ~EV_ALL) != 0) {
    w.ended.store(true);
    events_enabled_ = true;
    tell({"CommWatchProc Error", "SetCommMask failed!", MsgIcon::None});
    return events_enabled_;
  }
  w.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w.wake_fd < 0) {
    fail("CreateThread failed in EnableEvent.", errno);
    return false;
  }
  int pending = 0;
  ::ioctl(fd_, FIONREAD, &pending);
  w.arrived_at_start = static_cast<std::uint64_t>(pending) + w.consumed.load();
  w.ended.store(false);
  try {
    watcher_ = std::thread([&w] { COMMWATCHPROC(&w); });
  } catch (const std::system_error& e) {
    w.ended.store(true);
    ::close(w.wake_fd);
    w.wake_fd = -1;
    fail("CreateThread failed in EnableEvent.", e.code().value());
    return false;
  }
  events_enabled_ = true;
  return true;
}

bool SERIAL::DISABLEEVENTS() {
  if (!events_enabled_) return true;
  Watch& w = *watch_;
  w.stop.store(true);
  if (w.wake_fd >= 0) {
    const std::uint64_t one = 1;
    if (::write(w.wake_fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
      fail("SetCommMask failed in DisableEvents.", errno);
      return false;
    }
  }
  if (watcher_.joinable()) watcher_.join();  // returns once the watcher has set its ended flag
  if (w.wake_fd >= 0) {
    ::close(w.wake_fd);
    w.wake_fd = -1;
  }
  events_enabled_ = false;
  return true;
}

std::uint32_t SERIAL::RECEIVERPENDING() const {
  if (fd_ < 0) return 0;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t SERIAL::BAUD(std::uint32_t rate) {
  static const std::uint32_t rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 128000, 256000};
  for (std::uint32_t r : rates)
    if (r == rate) line_.baud = rate;
  return line_.baud;
}

int SERIAL::BYTESIZE(int size) {
  if (size == 7 || size == 8) line_.byte_size = size;
  return line_.byte_size;
}

int SERIAL::PARITY(int parity) {
  if (parity >= 0 && parity <= 4) line_.parity = parity;
  return line_.parity;
}

int SERIAL::STOPBITS(int stop_bits) {
  if (stop_bits >= 0 && stop_bits <= 2) line_.stop_bits = stop_bits;
  return line_.stop_bits;
}

}  // namespace zeva
