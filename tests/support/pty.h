#pragma once
// A pseudo-terminal pair for the serial port: the test holds the master side,
// the port opens the slave device by name.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace zeva::test {

struct Pty {
  int master = -1, slave = -1;
  std::string name;
  Pty() {
    char buf[128];
    if (::openpty(&master, &slave, buf, nullptr, nullptr) == 0) name = buf;
    // The slave stays open here so that the pair lives while the port reopens.
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void send(const std::string& s) const { ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string receive(std::size_t n, int timeout_ms = 2000) const {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buf[4096];
        const ssize_t r = ::read(master, buf, std::min(sizeof buf, n - out.size()));
        if (r > 0) out.append(buf, static_cast<std::size_t>(r));
      }
    }
    return out;
  }
};

} // namespace zeva::test
