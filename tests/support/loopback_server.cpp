#include "loopback_server.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "test_env.h"

namespace zeva::test {

std::string pattern_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

void put_file(const std::filesystem::path& root, const std::string& relative, const std::string& content,
              std::int64_t mtime) {
  const std::filesystem::path file = root / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  const timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::unique_ptr<LoopbackServer> LoopbackServer::ftp(const std::filesystem::path& root, const std::string& user,
                                                    const std::string& password, bool tls,
                                                    const std::vector<std::string>& options) {
  std::vector<std::string> args{"ftp", root.string(), user, password};
  if (tls) args.push_back("--tls");
  args.insert(args.end(), options.begin(), options.end());
  return start(args);
}

std::unique_ptr<LoopbackServer> LoopbackServer::http(const std::filesystem::path& root,
                                                     const std::vector<std::string>& options) {
  std::vector<std::string> args{"http", root.string()};
  args.insert(args.end(), options.begin(), options.end());
  return start(args);
}

std::unique_ptr<LoopbackServer> LoopbackServer::silent() { return start({"silent", "."}); }

std::unique_ptr<LoopbackServer> LoopbackServer::recorder(const std::filesystem::path& log) {
  return start({"record", log.string()});
}

std::unique_ptr<LoopbackServer> LoopbackServer::start(const std::vector<std::string>& args) {
  // Loopback traffic never goes through a proxy of the environment.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv{system_python(), (source_dir() / "tests/support/loopback_server.py").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = spawn_program(argv, {{in[0], 0}, {out[1], 1}});
  if (pid < 0) throw std::runtime_error("the loopback server could not be run: " + argv[0]);
  close(in[0]);
  close(out[1]);
  std::unique_ptr<LoopbackServer> server(new LoopbackServer);
  server->pid_ = pid;
  server->stdin_fd_ = in[1];
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
    char buf[64];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  server->port_ = std::atoi(line.c_str());
  if (server->port_ <= 0) throw std::runtime_error("the loopback server did not start: " + argv[1] + " " + args[0]);
  return server;
}

LoopbackServer::~LoopbackServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

} // namespace zeva::test
