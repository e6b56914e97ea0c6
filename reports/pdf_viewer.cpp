#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "reports/pdf_report.h"

namespace zeva {

bool open_pdf_viewer(const std::filesystem::path& pdf) {
  // The path is one argument of xdg-open: no shell sees it. xdg-open may wait
  // for the viewer, so it runs in a grandchild that nobody waits for; the
  // intermediate child exits at once and is reaped here (no zombie is left).
  std::string program = "xdg-open";
  std::string file = pdf.string();
  std::vector<char*> argv{program.data(), file.data(), nullptr};
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      execvp(argv[0], argv.data());
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  pid_t r;
  do r = waitpid(child, &status, 0);
  while (r < 0 && errno == EINTR);
  return r == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace zeva
