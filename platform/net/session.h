#pragma once
// FTP and HTTP sessions with an update server, on libcurl: connect, change the
// remote folder, list it, look up a file's size and date, and read a file in
// blocks. One session object per connection attempt; one operation at a time
// (any thread, but never two at once).
//
// Security:
// - The password is never part of a URL, an error text or a status report.
// - Encryption is required unless plain transfers are allowed for the session
//   (set_plain_allowed): FTP must switch to TLS (AUTH TLS) before the login and
//   for the data, and refuses to go on when the server does not; "ftps://"
//   asks for implicit TLS. HTTP uses https only: a bare host means https, and
//   "http://" and redirects to http are refused. With plain transfers allowed,
//   FTP still asks for TLS but goes on without it, and HTTP with a bare host
//   tries https first and uses http when no TLS connection can be made at all.
//   A certificate that fails verification is always an error, never a reason
//   to fall back.
// - HTTP credentials are sent only when the server asks for them.
// - Every request has a time limit and a minimum rate (Limits); a file's body
//   is taken up to a largest size. stop() ends the running request from any
//   thread.
#include <atomic>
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

// Error numbers are libcurl's codes, and some of our own.
inline constexpr int kPartialFile = 18;         // libcurl's: the transfer came short
inline constexpr int kTimedOut = 28;            // libcurl's: time limit or minimum rate
inline constexpr int kTooBig = 63;              // libcurl's: more data than allowed
inline constexpr int kTlsRequired = 64;         // libcurl's: no TLS where it is required
inline constexpr int kBadFileName = 12006;     // a name that is not one file name
inline constexpr int kLocalFileError = 12016;   // the local file could not be made
inline constexpr int kStopped = 12017;          // stopped by the user (stop())

// Bounds of every request of a session.
struct Limits {
  // The most bytes a file's body may bring; more ends the transfer.
  std::uint64_t max_file_size = std::uint64_t(1) << 30;
  // Seconds one request may take as a whole, a file's whole transfer included.
  long time_limit = 3600;
  // Bytes per second, averaged over the last minute, below which a transfer
  // ends; 0: no minimum.
  long min_rate = 1024;
};

class RemoteFile;

class Session {
public:
  // `agent` names the program to an HTTP server (User-Agent), in its printable
  // ASCII characters only.
  Session(Protocol protocol, std::string agent);
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Protocol protocol() const;
  // Used by the connection that follows, always as a tunnel; empty: no proxy,
  // whatever the environment names. A proxy that does not open the tunnel
  // fails the connection.
  void set_proxy(std::string proxy);
  // Plain (unencrypted) transfers for this session's server; off by default.
  void set_plain_allowed(bool allowed);
  bool plain_allowed() const;
  void set_limits(const Limits& limits);
  const Limits& limits() const;
  // Ends the running request, and every later one, with kStopped. Safe to call
  // from another thread than the one running the session.
  void stop();
  bool stopped() const;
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
  // the server tells them (MDTM and SIZE, or a HEAD request's Last-Modified
  // and Content-Length, read without overflow).
  bool stat(RemoteEntry* entry);
  // Opens a file of the current folder for reading; nothing on a failure. Its
  // body is taken up to limits().max_file_size bytes.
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
  // The size the server announced for the transfer, if it did (HTTP's
  // Content-Length read without overflow). Nothing for FTP, whose body is
  // taken to the end of the data connection, whatever SIZE said.
  std::optional<std::uint64_t> content_length() const;
  // Bytes that arrived so far (read or waiting to be read).
  std::uint64_t received() const;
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

// The Turkish text of an error number: ours for the usual failures, else
// "İnternet hatası " and the number. "" for 0. A session's error_text() adds
// libcurl's own (English) words after it in parentheses, as a detail.
std::string INETERRORMSG(int number);

} // namespace zeva::net
