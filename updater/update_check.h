#pragma once
// The update window's work without the window: the status texts of a
// connection, the connection with the listing of the remote folder, the
// up-to-date check and the download of the setup file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/session.h"
#include "updater/dir_entries.h"

namespace zeva::updater {

inline constexpr std::size_t kBlockSize = 2500;

// INTERNETSTATUS: the status label's text for a status code; nothing for 60
// (a handle was made), which leaves the label as it is.
std::optional<std::string> status_text(int code);

// What connecting and listing the remote folder found.
struct RemoteFill {
  bool connected = false;
  bool failed_step = false;           // the folder or the listing failed: report the session's error
  std::string current_dir;            // the remote folder as the server names it
  std::vector<DirEntry> listing;      // the raw entries, for the size look-up
  std::vector<DirEntry> shown;        // the setup file's entry, when the folder holds it
};

// Connects (server, user and password trimmed), enters `folder` unless it is
// empty and lists it. The setup file's entry gets its size and exact time from
// the server when the listing lacks them.
RemoteFill connect_and_list(net::Session& session, const std::string& server, const std::string& user,
                            const std::string& password, const std::string& folder, const std::string& setup_file);

// The file's modification time; nothing when there is no regular file of
// exactly that name.
std::optional<std::int64_t> file_time(const std::filesystem::path& file);

struct UpdateCheck {
  bool local_list_has_entry = false;               // a downloaded setup file is shown
  std::optional<std::int64_t> installed;           // the installed program's time
  std::string remote_name;                         // the selected remote entry; "" when none
  std::optional<std::int64_t> remote_time;         // its date and time
  std::optional<std::int64_t> downloaded;          // the downloaded setup file's time
  std::string setup_file;
  std::filesystem::path local_folder;
};

// GUNCELMI: true when the installed program, or else the downloaded setup
// file, is at least as new (date and time) as the setup file on the server;
// in the second case *message names the downloaded file. Nothing counts as up
// to date without a downloaded setup file in the list, or when the selected
// remote entry is not the setup file or has no date.
bool GUNCELMI(const UpdateCheck& check, std::string* message);

// The progress bar's range for a file: 1 to size / 2500 + 2; it moves one
// step per block read, the last (short or empty) block included.
int progress_maximum(std::uint64_t size);

// What an unverified download is kept as, beside the setup file: the file's
// name followed by this.
inline constexpr const char* kUnverifiedSuffix = ".dogrulanmadi";

struct Download {
  enum Result {
    Done,          // `file` is the setup file, complete
    Unverified,    // no size was known: kept as `file` beside the setup file, which is left as it was
    NotOpened,     // the server refused the file: the session's error says why
    NoLocalFile,   // the local file could not be made: the session's error is 12016
    Broken,        // refused, failed or came short: `reason`
    Stopped,       // the session was stopped
  } result = Done;
  std::string reason;
  std::uint64_t bytes = 0;
  std::filesystem::path file;
};

// GETLOWLEVEL: reads `name` from the session's current folder in blocks of
// 2500 bytes into a new file beside folder/name. The expected size is the
// listed one, else the one the server announces for the transfer; a size
// beyond the session's largest file size (Limits) or the free space of the
// folder is refused before anything is written. The new file replaces
// folder/name only when the transfer ended cleanly with exactly that many
// bytes; with no size known it is kept as folder/name + kUnverifiedSuffix
// instead (at most the largest file size). On any failure folder/name stays
// as it was and nothing is left behind. An empty file (listed or received)
// is refused. An FTP body runs to the end of the data connection, so a
// server's SIZE answer never shortens it. `on_block` runs after each block
// read, with the count of blocks so far.
Download download_file(net::Session& session, const std::string& name, std::optional<std::uint64_t> listed_size,
                       const std::filesystem::path& folder, const std::function<void(int)>& on_block);

} // namespace zeva::updater
