#pragma once
// Things that are no regular file, put where a program expects a table or
// another file of its own: a FIFO (which an ordinary open waits on for ever),
// links to character devices (/dev/zero reads without end), a socket and a
// link to a FIFO. Each knows the
// words the programs name it with, and how it looks, so a test can check that
// it is left exactly as it was.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zeva::test {

struct NotAFile {
  const char* what;
  const char* reason;  // how the programs name it
  std::function<bool(const std::filesystem::path&)> make;
};

inline bool make_fifo(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }

inline bool bind_socket(const std::filesystem::path& p) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (p.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, p.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);  // the socket's name stays in the folder
  return ok;
}

// A socket's name is limited to 107 bytes: a longer path gets one bound beside
// /tmp and moved into place.
inline bool make_socket(const std::filesystem::path& p) {
  if (bind_socket(p)) return true;
  char dir[] = "/tmp/zsockXXXXXX";
  if (!::mkdtemp(dir)) return false;
  const std::filesystem::path short_path = std::filesystem::path(dir) / "s";
  const bool ok = bind_socket(short_path) && ::rename(short_path.c_str(), p.c_str()) == 0;
  ::unlink(short_path.c_str());
  ::rmdir(dir);
  return ok;
}

inline const std::vector<NotAFile>& things_that_are_no_file() {
  static const std::vector<NotAFile> things = {
      {"a FIFO", "bir adlandırılmış boru (FIFO)", make_fifo},
      {"a link to /dev/null", "bir karakter aygıtı",
       [](const std::filesystem::path& p) {
         std::error_code ec;
         std::filesystem::create_symlink("/dev/null", p, ec);
         return !ec;
       }},
      // A device that never ends: a reader that reads on until the end never returns.
      {"a link to /dev/zero", "bir karakter aygıtı",
       [](const std::filesystem::path& p) {
         std::error_code ec;
         std::filesystem::create_symlink("/dev/zero", p, ec);
         return !ec;
       }},
      {"a socket", "bir soket", make_socket},
      {"a link to a FIFO", "bir adlandırılmış boru (FIFO)",
       [](const std::filesystem::path& p) {
         std::error_code ec;
         const std::filesystem::path fifo = p.parent_path() / (".fifo-of-" + p.filename().string());
         if (!make_fifo(fifo)) return false;
         std::filesystem::create_symlink(fifo, p, ec);
         return !ec;
       }},
  };
  return things;
}

// The thing at a path, as lstat and (for a link) its target show it: to check
// that nothing replaced, emptied or re-moded it.
inline std::string look_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "nothing";
  std::string look = std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino);
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    look += "->" + std::filesystem::read_symlink(p, ec).string();
  }
  return look;
}

// Runs `work` and waits for it at most `limit`: false when it was still at
// work then (an open waiting on a FIFO), which is then let go by opening the
// FIFO's other end, so the test fails instead of hanging.
inline bool returns_without_waiting(const std::filesystem::path& thing, const std::function<void()>& work,
                                    std::chrono::seconds limit = std::chrono::seconds(10)) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    work();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool in_time = done;
  while (!done) {
    const int fd = ::open(thing.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  t.join();
  return in_time;
}

// As returns_without_waiting, with `work` on the calling thread (where a
// window has to be made): a watchdog lets an open that waits on the FIFO go
// after `limit`, and the answer is false then.
inline bool runs_here_without_waiting(const std::filesystem::path& thing, const std::function<void()>& work,
                                      std::chrono::seconds limit = std::chrono::seconds(10)) {
  std::atomic<bool> done{false}, let_go{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!done) {
      let_go = true;
      const int fd = ::open(thing.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  work();
  done = true;
  watchdog.join();
  return !let_go;
}

} // namespace zeva::test
