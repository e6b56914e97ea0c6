#pragma once
// A loopback FTP or HTTP server for the updater's tests (loopback_server.py
// beside this file, run by the Debian python with pyftpdlib). It serves one
// folder on 127.0.0.1 at a free port and stops when the object goes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zeva::test {

// `n` bytes of a fixed pattern that runs through every byte value.
std::string pattern_bytes(std::size_t n);
// Writes root/relative (making its folders) with `content` and the given
// modification time (seconds since the epoch).
void put_file(const std::filesystem::path& root, const std::string& relative, const std::string& content,
              std::int64_t mtime);

class LoopbackServer {
public:
  // FTP with one read-only account whose home is `root`; `tls`: TLS offered
  // with a self-signed certificate (else AUTH TLS is refused); options of the
  // script ("--size", "N", "--log", "file"; "--ca", "file": with `tls`, a
  // certificate signed by a test CA written to that file).
  static std::unique_ptr<LoopbackServer> ftp(const std::filesystem::path& root, const std::string& user,
                                             const std::string& password, bool tls = false,
                                             const std::vector<std::string>& options = {});
  // HTTP serving `root`; options of the script ("--break-after", "N", "--auth", "u:p",
  // "--no-length", "--endless", "--drip", "S", "--length", "N", "--log", "file"; "--ca", "file": TLS only, with a
  // certificate signed by a test CA written to that file).
  static std::unique_ptr<LoopbackServer> http(const std::filesystem::path& root,
                                              const std::vector<std::string>& options = {});
  // Accepts connections and never answers.
  static std::unique_ptr<LoopbackServer> silent();
  // Stands for a proxy: appends what clients send to `log` and answers 502.
  static std::unique_ptr<LoopbackServer> recorder(const std::filesystem::path& log);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>", as the server field takes it.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
  LoopbackServer() = default;
  static std::unique_ptr<LoopbackServer> start(const std::vector<std::string>& args);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

} // namespace zeva::test
