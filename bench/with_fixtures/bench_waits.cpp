// The times of waits and stops that the tests leave out (they assert what ends
// a wait or a transfer, and how much of an allowance it spends as its looks
// count it, never how soon on the clock): a save's waits for another
// program's saves under one allowance and each alone; a look at how another
// program holds a file; the serial port's read and write time-outs and the
// wake of its watcher; a download and a connection attempt stopped by the
// user. Prints the figures; none passes or fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/net/session.h"
#include "platform/serial_port.h"
#include "support/loopback_server.h"
#include "support/other_program.h"
#include "support/pty.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Pty;

namespace {

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

} // namespace

TEST(Waits, AnotherProgramsSaveOfFourFiles) {
  constexpr int kAllowance = 300;
  const fs::path dir = test::fresh_dir();
  std::vector<fs::path> files;
  for (const char* name : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD"}) {
    files.push_back(dir / name);
    ASSERT_TRUE(write_file_atomically(files.back(), name));
  }
  file_guard_testing::save_wait_ms = kAllowance;
  test::OtherProgram other(files, FileGuard::Use::Shared, true);
  ASSERT_TRUE(other.there());
  const auto hold_each = [&] {
    const auto start = Clock::now();
    std::vector<SaveHold> holds(files.size());
    std::string why;
    for (std::size_t i = 0; i < files.size(); ++i) holds[i].take(files[i], FileGuard::Use::Shared, &why);
    return ms_since(start);
  };
  const long long alone = hold_each();
  long long shared = 0;
  {
    const SaveWaits save;
    shared = hold_each();
  }
  const auto look = Clock::now();
  held_elsewhere(files[0]);
  const auto looked = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - look).count();
  std::printf("allowance %d ms: four held files waited for %lld ms each alone, %lld ms under one allowance; "
              "a look at how another program holds a file %lld us\n",
              kAllowance, alone, shared, (long long)looked);
  file_guard_testing::save_wait_ms = 5000;
}

TEST(Waits, SerialPortTimeOuts) {
  {
    Pty pty;
    SERIAL port;
    ASSERT_TRUE(port.OPEN(pty.name));
    port.READTIMEOUTMULTIPLIER(0);
    port.READTIMEOUTCONSTANT(200);
    ASSERT_TRUE(port.SETTIMEOUT());
    pty.send("1234");
    auto start = Clock::now();
    port.READ(10);
    std::printf("serial: a read of 10 bytes with 4 there and a 200 ms time-out ended after %lld ms\n",
                ms_since(start));
    port.READTIMEOUTCONSTANT(0);
    port.READINTERVALTIMEOUT(4294967295u);
    ASSERT_TRUE(port.SETTIMEOUT());
    start = Clock::now();
    port.READ(4);
    std::printf("serial: a read with no time-out but the interval's, nothing there, ended after %lld ms\n",
                ms_since(start));
  }
  {
    Pty pty;
    SERIAL port;
    ASSERT_TRUE(port.OPEN(pty.name));
    const std::string big(4 * 1024 * 1024, 'x');
    const auto start = Clock::now();
    port.WRITE(big);
    std::printf("serial: a write nobody reads, 1000 ms time-out, cut after %lld ms\n", ms_since(start));
  }
  {
    Pty pty;
    SERIAL port([](unsigned, std::uintptr_t, std::intptr_t) {});
    ASSERT_TRUE(port.OPEN(pty.name));
    ASSERT_TRUE(port.ENABLEEVENTS(SERIAL::EV_RXCHAR));
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    port.DISABLEEVENTS();
    std::printf("serial: the arrival watcher stopped after %lld ms\n", ms_since(start));
  }
  const struct {
    const char* name;
    std::uint32_t interval, multiplier, constant;
  } rules[] = {
      {"totals bound the read (150 ms)", 0, 0, 150},
      {"a quiet line ends it (60 ms)", 60, 0, 0},
      {"the first bytes end it", 4294967295u, 4294967295u, 1000},
      {"at once", 4294967295u, 0, 0},
      {"long enough for both (1500 ms)", 0, 0, 1500},
  };
  for (const auto& r : rules) {
    Pty pty;
    SERIAL port;
    ASSERT_TRUE(port.OPEN(pty.name));
    port.READINTERVALTIMEOUT(r.interval);
    port.READTIMEOUTMULTIPLIER(r.multiplier);
    port.READTIMEOUTCONSTANT(r.constant);
    ASSERT_TRUE(port.SETTIMEOUT());
    pty.send("ab");
    ASSERT_TRUE(test::wait_until([&] { return port.RECEIVERPENDING() == 2u; }));
    std::thread later([&] {
      std::this_thread::sleep_for(600ms);
      pty.send("cd");
    });
    const auto start = Clock::now();
    const std::string got = port.READ(10);
    const long long took = ms_since(start);
    later.join();
    std::printf("serial: %s, \"ab\" there and \"cd\" 600 ms later: \"%s\" after %lld ms\n", r.name, got.c_str(), took);
  }
}

TEST(Waits, StoppedTransfers) {
  const fs::path root = test::fresh_dir("server");
  test::put_file(root, "public_html/ZVA_Tuvo12-setup.exe", std::string(10000, 'k'), 1710497472);
  {
    auto server = test::LoopbackServer::http(root, {"--drip", "60"});
    net::Session s(net::Protocol::Http, "ZEVA FTP Alicisi");
    s.set_plain_allowed(true);
    ASSERT_TRUE(s.connect("http://" + server->address(), "", "")) << s.error_text();
    ASSERT_TRUE(s.set_current_dir("public_html"));
    auto f = s.open_file("ZVA_Tuvo12-setup.exe");
    ASSERT_NE(f, nullptr) << s.error_text();
    Clock::time_point stopped;
    std::thread stopper([&] {
      std::this_thread::sleep_for(300ms);
      stopped = Clock::now();
      s.stop();
    });
    char block[2500];
    std::optional<std::size_t> n;
    while ((n = f->read(block, sizeof block)) && *n > 0) {
    }
    const auto ended = Clock::now();
    stopper.join();
    std::printf("net: a download of one byte a minute ended %lld ms after the stop\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(ended - stopped).count());
  }
  {
    auto server = test::LoopbackServer::silent();
    net::Session s(net::Protocol::Ftp, "ZEVA FTP Alicisi");
    Clock::time_point stopped;
    std::thread stopper([&] {
      std::this_thread::sleep_for(300ms);
      stopped = Clock::now();
      s.stop();
    });
    s.connect(server->address(), "zeva", "gizli");
    const auto ended = Clock::now();
    stopper.join();
    std::printf("net: a connection attempt to a silent server ended %lld ms after the stop\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(ended - stopped).count());
  }
}
