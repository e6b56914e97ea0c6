#pragma once
// SERIAL: one serial port on a termios device (/dev/ttyS0, /dev/ttyUSB0, a
// pseudo-terminal...). It opens the device for exclusive use, sets the line
// settings and time-outs, reads and writes blocks of bytes, flushes the queues,
// and can start a watcher thread that posts a notice whenever characters arrive.
// Every failure is kept as a system error code (errno) and a fixed description.
//
// Time-outs follow the communications time-outs of the Windows platform, in
// milliseconds: a read of n bytes waits at most multiplier * n + constant (no
// limit when both are 0); a read interval of 4294967295 with both totals 0
// returns at once with what has arrived; an interval between 1 and 4294967294
// ends a read when the line stays quiet that long after a byte. A write waits
// at most 1000 ms (less when its own total time-out is shorter); what it could
// not hand over by then is dropped.
//
// Threads: the object is used from one thread. ENABLEEVENTS starts a watcher
// thread of its own; the arrival notice is given through the post function on
// that thread, which must only hand it on (e.g. queue it to the GUI thread),
// never block on the owner. The flags shared with the watcher are atomics.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zeva {

class SERIAL {
public:
  // Posts a window message to the owner: WM_COMMNOTIFY (0x44), 1, 0 on arrival.
  using PostFn = std::function<void(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)>;
  static constexpr unsigned WM_COMMNOTIFY = 0x44;
  static constexpr std::uint32_t EV_RXCHAR = 0x0001;
  static constexpr std::uint32_t EV_ALL = 0x1FFF;  // the event bits a port knows

  // Without a post function, arrivals are noticed by nobody.
  explicit SERIAL(PostFn owner = {});
  // Stops the watcher and closes the port when the owner did not.
  ~SERIAL();
  SERIAL(const SERIAL&) = delete;
  SERIAL& operator=(const SERIAL&) = delete;

  // Opens and sets up the port: queues, flush, time-outs (4294967295, 500, 1000,
  // 0, 1000), line settings from the port, then 9600 baud, 8 data bits, no
  // parity, one stop bit, raw mode. Any failing step closes the port again and
  // answers false with that step's error.
  bool OPEN(const std::string& device);
  bool CLOSE();  // false when the port was not open
  std::string READ(std::uint32_t count = 1);
  std::uint32_t WRITE(const std::string& text);
  bool FLUSH();
  bool SETPROTOCOL();
  bool GETPROTOCOL();
  bool SETTIMEOUT();
  bool GETTIMEOUT();
  bool ENABLEEVENTS(std::uint32_t mask);
  bool DISABLEEVENTS();

  // Line settings and time-outs held by the object; SETPROTOCOL / SETTIMEOUT
  // apply them. A value outside the accepted set is ignored; each answers the
  // value held afterwards.
  std::uint32_t BAUD() const { return line_.baud; }
  std::uint32_t BAUD(std::uint32_t rate);  // 110 ... 256000 (not 57600 or 115200)
  int BYTESIZE() const { return line_.byte_size; }
  int BYTESIZE(int size);  // 7 or 8
  int PARITY() const { return line_.parity; }
  int PARITY(int parity);  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int STOPBITS() const { return line_.stop_bits; }
  int STOPBITS(int stop_bits);  // 0 one, 1 one and a half (two on Linux), 2 two
  std::uint32_t READINTERVALTIMEOUT() const { return timeouts_.read_interval; }
  std::uint32_t READINTERVALTIMEOUT(std::uint32_t v) { return timeouts_.read_interval = v; }
  std::uint32_t READTIMEOUTMULTIPLIER() const { return timeouts_.read_multiplier; }
  std::uint32_t READTIMEOUTMULTIPLIER(std::uint32_t v) { return timeouts_.read_multiplier = v; }
  std::uint32_t READTIMEOUTCONSTANT() const { return timeouts_.read_constant; }
  std::uint32_t READTIMEOUTCONSTANT(std::uint32_t v) { return timeouts_.read_constant = v; }
  std::uint32_t WRITETIMEOUTMULTIPLIER() const { return timeouts_.write_multiplier; }
  std::uint32_t WRITETIMEOUTMULTIPLIER(std::uint32_t v) { return timeouts_.write_multiplier = v; }
  std::uint32_t WRITETIMEOUTCONSTANT() const { return timeouts_.write_constant; }
  std::uint32_t WRITETIMEOUTCONSTANT(std::uint32_t v) { return timeouts_.write_constant = v; }
  std::uint32_t RECEIVEBUFFERSIZE() const { return rx_queue_; }
  std::uint32_t RECEIVEBUFFERSIZE(std::uint32_t v) { return rx_queue_ = v; }
  std::uint32_t TRANSMITBUFFERSIZE() const { return tx_queue_; }
  std::uint32_t TRANSMITBUFFERSIZE(std::uint32_t v) { return tx_queue_ = v; }

  std::string ERRORCODE() const { return std::to_string(error_code_); }
  const std::string& ERRORDESC() const { return error_desc_; }
  bool ISOPEN() const { return open_; }
  std::uint32_t RECEIVERPENDING() const;  // bytes waiting to be read; 0 while closed

  struct Watch;  // shared with the watcher thread

private:
  struct Line {
    std::uint32_t baud = 0;
    int byte_size = 0;
    int parity = 0;
    int stop_bits = 0;
  };
  struct Timeouts {
    std::uint32_t read_interval = 0, read_multiplier = 0, read_constant = 0;
    std::uint32_t write_multiplier = 0, write_constant = 0;
  };

  void fail(const char* description, int code);
  bool setup();

  int fd_ = -1;
  bool open_ = false;
  bool events_enabled_ = false;
  Line line_;
  Timeouts timeouts_;          // held
  Timeouts applied_timeouts_;  // in force on the port
  std::uint32_t rx_queue_ = 4096, tx_queue_ = 4096;
  int error_code_ = 0;
  std::string error_desc_;
  PostFn owner_;
  std::unique_ptr<Watch> watch_;
  std::thread watcher_;
};

}  // namespace zeva
