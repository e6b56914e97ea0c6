#pragma once
// FTP and HTTP sessions with an update server, on libcurl: connect, change the
// remote folder, list it, look up a file's size and date, and read a file in
// blocks. One session object per connection attempt; one operation at a time
// (any thread, but never two at once).
//
// Security:
// - The password is never part of a URL, an error text or a status report.
// - FTP asks for TLS (AUTH TLS) and goes on in plain text only when the server
//   does not offer it; "ftps://" asks for implicit TLS. HTTP with a bare host
//   tries https first and uses http only when no TLS connection can be made at
//   all; a certificate that fails verification is an error, never a reason to
//   fall back. "https://" or "http://" in the server text choose directly.
// - HTTP credentials are sent only when the server asks for them.
// - Stalled transfers end after a minute without data.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/listing.h"

namespace zeva::net {

enum class Protocol { Ftp, Http };

// Progress of a connection as an FTP session reports it while it connects,
// numbered like the status codes of the Windows Internet functions.
enum Status : int {
  kResolving = 10,
  kResolved = 11,
  kConnecting = 20,
  kConnected = 21,
  kSending = 30,
  kSent = 31,
  kControlReply = 42,
  kClosing = 50,
  kClosed = 51,
};

// Error numbers are libcurl's codes, and two of our own.
inline constexpr int kPartialFile = 18;        // libcurl's: the transfer came short
inline constexpr int kBadFileName = 12006;    // a name that is not one file name
inline constexpr int kLocalFileError = 12016;  // the local file could not be made

class RemoteFile;

class Session {
public:
  Session(Protocol protocol, std::string agent);
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Protocol protocol() const;
  // Used by the connection that follows; empty: the environment's proxy, if any.
  void set_proxy(std::string proxy);
  // Called with a Status while connect() runs (FTP sessions only), on the
  // thread that runs it.
  void set_status_callback(std::function<void(int)> callback);

  // Server: "host", "host:port" or "scheme://host[:port]". False with error()
  // and error_text() when the server cannot be reached or refuses the login.
  bool connect(std::string_view server, std::string_view user, std::string_view password);
  bool connected() const;
  // Logs out and forgets the password.
  void close();

  // A folder relative to the login folder, or absolute with a leading "/".
  // False (and the folder stays) when the server has no such folder.
  bool set_current_dir(std::string_view folder);
  // The current folder as an absolute path; "" before connecting.
  std::string current_dir() const;
  // The entries of the current folder.
  bool list(std::vector<RemoteEntry>* entries);
  // Fills the size and the exact time of a file of the current folder where
  // the server tells them.
  bool stat(RemoteEntry* entry);
  // Opens a file of the current folder for reading; nothing on a failure.
  std::unique_ptr<RemoteFile> open_file(std::string_view name);

  int error() const;
  const std::string& error_text() const;
  void set_error(int number, std::string text);

private:
  friend class RemoteFile;
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// A remote file being read; the session must outlive it, and runs nothing else
// meanwhile.
class RemoteFile {
public:
  ~RemoteFile();
  RemoteFile(const RemoteFile&) = delete;
  RemoteFile& operator=(const RemoteFile&) = delete;

  // Up to n bytes; fewer only at the end of the file, 0 after it. Nothing when
  // the transfer failed (error(), error_text()); bytes that arrived before the
  // failure are read first.
  std::optional<std::size_t> read(char* buffer, std::size_t n);
  // The size the server announced for the transfer, if it did.
  std::optional<std::uint64_t> content_length() const;
  int error() const { return error_; }
  const std::string& error_text() const { return error_text_; }

private:
  friend class Session;
  explicit RemoteFile(Session::Impl* session);
  bool drive();  // one turn of the transfer; false when it has ended

  Session::Impl* s_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool done_ = false;
  int error_ = 0;
  std::string error_text_;
};

// The text of an error number: ours in Turkish for the usual failures, else
// libcurl's, else "İnternet hatası " and the number. "" for 0.
std::string INETERRORMSG(int number);

} // namespace zeva::net
