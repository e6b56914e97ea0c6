// Serial port on a pseudo-terminal pair (support/pty.h).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "platform/message_service.h"
#include "platform/serial_port.h"
#include "support/pty.h"
#include "support/test_env.h"

using namespace zeva;
using namespace std::chrono_literals;
using zeva::test::wait_until;

using zeva::test::Pty;

TEST(SerialPort, OpenSetsUpThePort) {
  Pty pty;
  ASSERT_FALSE(pty.name.empty());
  SERIAL port;
  ASSERT_TRUE(port.OPEN(pty.name)) << port.ERRORDESC() << " " << port.ERRORCODE();
  EXPECT_TRUE(port.ISOPEN());
  EXPECT_EQ(port.ERRORCODE(), "0");
  EXPECT_EQ(port.ERRORDESC(), "");
  EXPECT_EQ(port.BAUD(), 9600u);
  EXPECT_EQ(port.BYTESIZE(), 8);
  EXPECT_EQ(port.PARITY(), 0);
  EXPECT_EQ(port.STOPBITS(), 0);
  EXPECT_EQ(port.READINTERVALTIMEOUT(), 4294967295u);
  EXPECT_EQ(port.READTIMEOUTMULTIPLIER(), 500u);
  EXPECT_EQ(port.READTIMEOUTCONSTANT(), 1000u);
  EXPECT_EQ(port.WRITETIMEOUTMULTIPLIER(), 0u);
  EXPECT_EQ(port.WRITETIMEOUTCONSTANT(), 1000u);
  EXPECT_EQ(port.RECEIVEBUFFERSIZE(), 4096u);
  EXPECT_EQ(port.TRANSMITBUFFERSIZE(), 4096u);

  // The device itself runs in raw mode at the settings.
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));

  // Line settings read back from the port after changing them. (A pseudo-
  // terminal keeps 8 data bits without parity whatever it is told.)
  port.BAUD(19200);
  port.STOPBITS(2);
  ASSERT_TRUE(port.SETPROTOCOL());
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B19200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  port.BAUD(300);
  port.STOPBITS(0);
  ASSERT_TRUE(port.GETPROTOCOL());
  EXPECT_EQ(port.BAUD(), 19200u);
  EXPECT_EQ(port.STOPBITS(), 2);
  // A rate without a B-constant.
  port.BAUD(56000);
  EXPECT_TRUE(port.SETPROTOCOL());
  port.BAUD(110);
  EXPECT_TRUE(port.GETPROTOCOL());
  EXPECT_EQ(port.BAUD(), 56000u);

  // A second opener of the same device is refused.
  SERIAL other;
  EXPECT_FALSE(other.OPEN(pty.name));
  EXPECT_EQ(other.ERRORDESC(), "CreateFile failed in Open.");

  EXPECT_TRUE(port.CLOSE());
  EXPECT_FALSE(port.ISOPEN());
  EXPECT_FALSE(port.CLOSE());
  // Closed: no settings reach the port, and nothing is recorded for it.
  EXPECT_FALSE(port.SETPROTOCOL());
  EXPECT_FALSE(port.GETTIMEOUT());
  EXPECT_EQ(port.ERRORDESC(), "");
  EXPECT_EQ(port.RECEIVERPENDING(), 0u);
  // FLUSH does not test the handle: the purge fails and is recorded.
  EXPECT_FALSE(port.FLUSH());
  EXPECT_EQ(port.ERRORDESC(), "PurgeComm failed.");
}

TEST(SerialPort, OpenFailures) {
  struct Case {
    std::string device;
    int code;
  } cases[] = {{"/nonexistent/ttyS99", ENOENT}, {"/dev/null", ENOTTY}};
  for (const auto& c : cases) {
    SERIAL port;
    EXPECT_FALSE(port.OPEN(c.device)) << c.device;
    EXPECT_FALSE(port.ISOPEN());
    EXPECT_EQ(port.ERRORDESC(), "CreateFile failed in Open.");
    EXPECT_EQ(port.ERRORCODE(), std::to_string(c.code));
  }
  // A set-up step that fails makes the open fail and leaves no port open.
  Pty pty;
  SERIAL port;
  port.RECEIVEBUFFERSIZE(0);
  EXPECT_FALSE(port.OPEN(pty.name));
  EXPECT_FALSE(port.ISOPEN());
  EXPECT_EQ(port.ERRORDESC(), "SetupComm failed in Open.");
  port.RECEIVEBUFFERSIZE(4096);
  EXPECT_TRUE(port.OPEN(pty.name));  // the failed open held nothing
  // Opening again lets go of the device first instead of keeping it locked.
  EXPECT_TRUE(port.OPEN(pty.name));
  EXPECT_TRUE(port.ISOPEN());
}

TEST(SerialPort, HeldSettingsAcceptOnlyTheirValues) {
  SERIAL port;
  port.BAUD(9600);
  struct Case {
    std::uint32_t rate;
    std::uint32_t held;
  } rates[] = {{57600, 9600}, {115200, 9600}, {14400, 14400}, {256000, 256000}, {0, 256000}};
  for (const auto& c : rates) EXPECT_EQ(port.BAUD(c.rate), c.held) << c.rate;
  port.BYTESIZE(8);
  EXPECT_EQ(port.BYTESIZE(6), 8);
  EXPECT_EQ(port.PARITY(5), 0);
  EXPECT_EQ(port.STOPBITS(3), 0);
  EXPECT_EQ(port.STOPBITS(1), 1);
}

TEST(SerialPort, ReadAndWrite) {
  Pty pty;
  SERIAL port;
  ASSERT_TRUE(port.OPEN(pty.name));
  std::vector<Notice> notes;
  port.notify = [&](const Notice& n) { notes.push_back(n); };

  EXPECT_EQ(port.WRITE(std::string("AT\r\n\x00\xff", 6)), 6u);
  EXPECT_EQ(pty.receive(6), std::string("AT\r\n\x00\xff", 6));
  EXPECT_EQ(port.ERRORDESC(), "");

  pty.send("hello");
  EXPECT_TRUE(wait_until([&] { return port.RECEIVERPENDING() >= 5u; }));
  EXPECT_EQ(port.RECEIVERPENDING(), 5u);
  EXPECT_EQ(port.READ(0), "");
  EXPECT_EQ(port.READ(5), "hello");
  EXPECT_TRUE(notes.empty());

  // A read waits for its bytes within the time-out...
  std::thread later([&] {
    std::this_thread::sleep_for(100ms);
    pty.send("xyz");
  });
  EXPECT_EQ(port.READ(3), "xyz");
  later.join();

  // ...and answers what came when the time-out runs out, with the short-read note.
  port.READTIMEOUTMULTIPLIER(0);
  port.READTIMEOUTCONSTANT(200);
  ASSERT_TRUE(port.SETTIMEOUT());
  pty.send("1234");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.READ(10), "1234");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "ended before its time-out";
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "ReadTest");
  EXPECT_EQ(notes[0].text, "Not all bytes requested returned.");
  EXPECT_EQ(port.READ(1), "");  // nothing came: no note
  EXPECT_EQ(notes.size(), 1u);

  // Held time-outs reach the port only through SETTIMEOUT; GETTIMEOUT reads them back.
  port.READTIMEOUTCONSTANT(5);
  ASSERT_TRUE(port.GETTIMEOUT());
  EXPECT_EQ(port.READTIMEOUTCONSTANT(), 200u);

  // An interval of all bits with no totals answers at once.
  port.READTIMEOUTMULTIPLIER(0);
  port.READTIMEOUTCONSTANT(0);
  port.READINTERVALTIMEOUT(4294967295u);
  ASSERT_TRUE(port.SETTIMEOUT());
  EXPECT_EQ(port.READ(4), "");  // a read that waited would wait for ever: no bytes come

  // FLUSH discards what waits in the receive queue.
  pty.send("junk");
  EXPECT_TRUE(wait_until([&] { return port.RECEIVERPENDING() == 4u; }));
  EXPECT_TRUE(port.FLUSH());
  EXPECT_EQ(port.RECEIVERPENDING(), 0u);
}

TEST(SerialPort, WriteThatTimesOutIsCutAndRecorded) {
  Pty pty;
  SERIAL port;
  ASSERT_TRUE(port.OPEN(pty.name));
  // Nobody reads the master side: the pseudo-terminal's queue fills up.
  const std::string big(4 * 1024 * 1024, 'x');
  const auto start = std::chrono::steady_clock::now();
  const std::uint32_t n = port.WRITE(big);
  EXPECT_LT(n, big.size());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms) << "cut before its time-out";
  EXPECT_EQ(port.ERRORDESC(), "Error writing to device.");
  EXPECT_EQ(port.ERRORCODE(), std::to_string(ETIMEDOUT));
  // The port stays usable: what was handed over arrives, nothing more.
  EXPECT_EQ(pty.receive(n, 5000).size(), n);
  EXPECT_TRUE(port.CLOSE());
}

TEST(SerialPort, WriteOnAClosedPortFails) {
  SERIAL port;
  EXPECT_EQ(port.WRITE("abc"), 0u);
  EXPECT_EQ(port.ERRORDESC(), "WriteFile failed in Serial:Write.");
  EXPECT_EQ(port.ERRORCODE(), std::to_string(EBADF));
  EXPECT_EQ(port.READ(3), "");
  EXPECT_EQ(port.ERRORDESC(), "ReadFile failed in Serial:ReadCommBlock(2).");
}

TEST(SerialPort, ArrivalEvents) {
  Pty pty;
  std::atomic<int> notices{0};
  std::atomic<bool> wrong{false};
  SERIAL port([&](unsigned msg, std::uintptr_t w, std::intptr_t l) {
    if (msg != SERIAL::WM_COMMNOTIFY || w != 1 || l != 0) wrong = true;
    ++notices;
  });
  ASSERT_TRUE(port.OPEN(pty.name));
  EXPECT_TRUE(port.DISABLEEVENTS());  // without a watcher
  ASSERT_TRUE(port.ENABLEEVENTS(SERIAL::EV_RXCHAR));
  EXPECT_FALSE(port.ENABLEEVENTS(SERIAL::EV_RXCHAR));  // one watcher only

  const auto wait_for = [&](int n) {
    wait_until([&] { return notices.load() >= n; });
    return notices.load();
  };
  pty.send("a");
  EXPECT_GE(wait_for(1), 1);
  std::this_thread::sleep_for(100ms);
  const int after_first = notices.load();
  EXPECT_LE(after_first, 2);  // unread data does not repeat the notice over and over
  pty.send("b");
  EXPECT_GT(wait_for(after_first + 1), after_first);
  EXPECT_EQ(port.READ(2), "ab");
  pty.send("c");
  EXPECT_GT(wait_for(after_first + 2), after_first + 1);
  EXPECT_FALSE(wrong.load());

  EXPECT_TRUE(port.DISABLEEVENTS());  // the watcher woken: it would wait for the port for ever
  const int final_count = notices.load();
  pty.send("d");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notices.load(), final_count);

  // A mask that is not listened for: characters wake nothing that posts.
  ASSERT_TRUE(port.ENABLEEVENTS(0x4));
  pty.send("e");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notices.load(), final_count);
  // CLOSE stops the watcher first.
  EXPECT_TRUE(port.CLOSE());
}

TEST(SerialPort, RefusedEventMaskEndsTheWatcherAtOnce) {
  Pty pty;
  SERIAL port;  // no owner: arrivals reach nobody
  ASSERT_TRUE(port.OPEN(pty.name));
  std::vector<Notice> notes;
  port.notify = [&](const Notice& n) { notes.push_back(n); };
  ScopedScriptedMessages boxes;
  EXPECT_TRUE(port.ENABLEEVENTS(0x80000000u));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "CommWatchProc Error");
  EXPECT_EQ(notes[0].text, "SetCommMask failed!");
  EXPECT_TRUE(boxes->shown().empty());
  EXPECT_TRUE(port.DISABLEEVENTS());

  ASSERT_TRUE(port.ENABLEEVENTS(SERIAL::EV_RXCHAR));
  pty.send("z");
  std::this_thread::sleep_for(50ms);
  // Dropping the object stops the watcher and closes the port.
}

TEST(SerialPort, ReadTimeOutRules) {
  struct Case {
    const char* name;
    std::uint32_t interval, multiplier, constant;
    // Of a READ(10), with "ab" there at once and "cd" 600 ms later: a read that ends with "ab"
    // ended before "cd" came; none ends before its time-out (`min_ms`).
    std::string expected;
    int min_ms;
  } cases[] = {
      {"totals bound the read", 0, 0, 150, "ab", 120},
      {"a quiet line ends it", 60, 0, 0, "ab", 40},
      {"the first bytes end it", 4294967295u, 4294967295u, 1000, "ab", 0},
      {"at once", 4294967295u, 0, 0, "ab", 0},
      {"long enough for both", 0, 0, 1500, "abcd", 1400},
  };
  ScopedScriptedMessages boxes;
  for (const auto& c : cases) {
    Pty pty;
    SERIAL port;
    ASSERT_TRUE(port.OPEN(pty.name));
    port.READINTERVALTIMEOUT(c.interval);
    port.READTIMEOUTMULTIPLIER(c.multiplier);
    port.READTIMEOUTCONSTANT(c.constant);
    ASSERT_TRUE(port.SETTIMEOUT());
    pty.send("ab");
    ASSERT_TRUE(wait_until([&] { return port.RECEIVERPENDING() == 2u; }));
    std::thread later([&] {
      std::this_thread::sleep_for(600ms);
      pty.send("cd");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.READ(10), c.expected) << c.name;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    later.join();
    EXPECT_GE(ms, c.min_ms) << c.name;
  }
}
