#pragma once
// Readers of the folder listings that update servers send: FTP MLSD and LIST
// replies and HTML index pages. They read outside input: every line or link
// that does not fit is skipped, never trusted. Names come back as the server
// wrote them; whoever uses one as a file name checks it first
// (is_single_file_name).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::net {

struct RemoteEntry {
  std::string name;
  bool is_dir = false;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> mtime;  // seconds since the epoch (UTC)
  bool exact_time = false;            // mtime is known to the second
};

// MLSD (RFC 3659): "fact=value;...; name" per line. The "." and ".." entries
// (types cdir and pdir) come back as folders of those names.
std::vector<RemoteEntry> parse_mlsd(std::string_view text);

// LIST in the Unix "ls -l" form or the DOS/IIS form. A Unix date without a
// year lies in the twelve months up to a day after `now` (epoch seconds).
// Times are read as UTC and are never exact (minutes at best).
std::vector<RemoteEntry> parse_ftp_list(std::string_view text, std::int64_t now);

// The links of an HTML folder index (what Apache, nginx or Python's http.server
// send): each href that names an entry of this folder, decoded; a trailing "/"
// marks a folder. Links with a scheme, a query, a fragment or more than one
// path step, and the parent link, are skipped; a name listed twice is kept once.
std::vector<RemoteEntry> parse_http_index(std::string_view html);

// A size as a server writes it: decimal digits with optional blanks around
// them. A number beyond what 64 bits hold reads as the largest one (the server
// claims a huge file, which the caller refuses), never as a wrapped or zero
// value. Nothing for anything else.
std::optional<std::uint64_t> parse_size(std::string_view text);

// "YYYYMMDDHHMMSS" with an optional fraction, as UTC; nothing when it is no
// valid time.
std::optional<std::int64_t> parse_ftp_time(std::string_view text);

} // namespace zeva::net
