#pragma once
// PRINTQUICK: plain text for a line printer without printer drivers. The bytes
// of one job collect in a buffer file of its own in the temporary folder: a left
// margin of spaces before every piece of output, CR LF line ends, form feeds and
// the printer reset ESC E. PRINTIT hands the file to the system's print queue as
// a raw job (`lp -o raw`), then deletes it. One object prints one job; nothing
// is reported when creating, writing or printing fails.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/usual.h"

namespace zeva {

class PRINTQUICK {
public:
  PRINTQUICK();   // creates the buffer file; margin 5
  ~PRINTQUICK();  // a job never printed leaves its file closed and in place
  PRINTQUICK(const PRINTQUICK&) = delete;
  PRINTQUICK& operator=(const PRINTQUICK&) = delete;

  void MARGIN(std::uint16_t spaces) { margin_ = spaces; }
  // The value as text after the margin; with a line end, CR LF follows.
  PRINTQUICK& QQOUT(const Usual& value, bool line_end = false);
  PRINTQUICK& QOUT(const Usual& value) { return QQOUT(value, true); }
  PRINTQUICK& SKIPLINES(int lines);               // margin, then that many CR LF
  PRINTQUICK& EJECTPAGE(bool carriage_return = true);  // form feed (and CR); no margin
  PRINTQUICK& RESETPRINTER();                     // ESC E; no margin
  // Ends the page (unless eject is false), closes the buffer file, hands it to
  // the print queue and deletes it. The port "LPT1" (any case) stands for the
  // default printer; any other name is a print-queue destination.
  PRINTQUICK& PRINTIT(const std::string& port = "LPT1", bool eject = true);

  const std::filesystem::path& BufferFile() const { return file_; }

private:
  void write(const std::string& bytes);

  int out_ = -1;  // the buffer file, open for writing
  std::filesystem::path file_;
  std::uint16_t margin_ = 5;
};

}  // namespace zeva
