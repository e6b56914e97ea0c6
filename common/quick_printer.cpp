#include "common/quick_printer.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace zeva {

PRINTQUICK::PRINTQUICK() {
  // A file of our own: two jobs never share a buffer.
  std::string name = (temp_dir() / "PrinterBuf-XXXXXX").string();
  out_ = make_unique_file(&name);
  if (out_ < 0) return;
  file_ = name;
}

PRINTQUICK::~PRINTQUICK() {
  if (out_ >= 0) ::close(out_);
}

void PRINTQUICK::write(const std::string& bytes) {
  if (out_ >= 0 && !bytes.empty()) write_on(out_, bytes.data(), bytes.size());
}

PRINTQUICK& PRINTQUICK::QQOUT(const Usual& value, bool line_end) {
  std::string text = is_text(value) ? std::get<std::string>(value) : AsString(value);
  if (margin_ > 0) text.insert(0, margin_, ' ');
  if (line_end) text += "\r\n";
  write(text);
  return *this;
}

PRINTQUICK& PRINTQUICK::SKIPLINES(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "\r\n";
  return QQOUT(s);
}

PRINTQUICK& PRINTQUICK::EJECTPAGE(bool carriage_return) {
  write(carriage_return ? "\f\r" : "\f");
  return *this;
}

PRINTQUICK& PRINTQUICK::RESETPRINTER() {
  write("\x1b" "E");
  return *this;
}

PRINTQUICK& PRINTQUICK::PRINTIT(const std::string& port, bool eject) {
  if (eject) EJECTPAGE();
  if (out_ < 0) return *this;
  ::close(out_);
  out_ = -1;
  std::string upper = port;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<std::string> argv = {"lp", "-s", "-o", "raw"};
  if (!port.empty() && upper != "LPT1") {
    argv.push_back("-d");
    argv.push_back(port);
  }
  argv.push_back("--");
  argv.push_back(file_.string());
  int exit_code = 0;
  run_and_wait(argv, &exit_code);  // a job the queue refuses is lost, as on a port
  unlink_file(file_);
  return *this;
}

}  // namespace zeva
