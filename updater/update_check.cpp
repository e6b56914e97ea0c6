#include "updater/update_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "platform/atomic_file.h"

namespace zeva::updater {

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

std::optional<std::string> status_text(int code) {
  switch (code) {
    case 10: return "İsim Çözümleniyor ...";
    case 11: return "İsim Çözümlendi ...";
    case 20: return "Server'e Bağlanılıyor ...";
    case 21: return "Server'e Bağlanıldı ...";
    case 30: return "İstek Gönderiliyor ...";
    case 31: return "İstek gönderildi";
    case 40: return "Cevap alınıyor ...";
    case 41: return "Cevap alındı";
    case 42: return "CTL Cevap alındı";
    case 43: return "Prefetch";
    case 50: return "Bağlantı kesiliyor ...";
    case 51: return "Bağlantı kesildi";
    case 60: return std::nullopt;
    case 70: return "Tutaç kapanıyor ...";
    case 100: return "İstek tamam";
    case 110: return "Yeniden yönlendirme";
    default: return "Bilinmeyen FTP Durumu";
  }
}

RemoteFill connect_and_list(net::Session& session, const std::string& server, const std::string& user,
                            const std::string& password, const std::string& folder, const std::string& setup_file) {
  RemoteFill fill;
  fill.connected = session.connect(trim(server), trim(user), trim(password));
  if (!fill.connected) return fill;
  if (!folder.empty() && !session.set_current_dir(folder)) fill.failed_step = true;
  fill.current_dir = session.current_dir();
  std::vector<net::RemoteEntry> raw;
  if (!session.list(&raw)) fill.failed_step = true;
  fill.listing = remote_entries(raw);
  fill.shown = entries_named(GETDIR_(fill.listing, static_cast<std::int64_t>(std::time(nullptr))), setup_file);
  for (DirEntry& e : fill.shown) {
    const auto it = std::find_if(raw.begin(), raw.end(), [&](const net::RemoteEntry& r) { return r.name == e.name; });
    if (it == raw.end() || (it->exact_time && it->size)) continue;
    net::RemoteEntry looked = *it;
    if (!session.stat(&looked)) continue;  // the listing's values stay
    e.time = looked.mtime;
    if (looked.size) e.size = looked.size;
    for (DirEntry& l : fill.listing)
      if (l.name == e.name) l = e;
  }
  return fill;
}

std::optional<std::int64_t> file_time(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtime);
}

bool GUNCELMI(const UpdateCheck& c, std::string* message) {
  if (!c.local_list_has_entry) return false;
  if (c.remote_name != c.setup_file || !c.remote_time) return false;
  if (c.installed && *c.installed >= *c.remote_time) return true;
  if (c.downloaded && *c.downloaded >= *c.remote_time) {
    *message = (c.local_folder / c.setup_file).string() + " kur dosyası güncel...";
    return true;
  }
  return false;
}

int progress_maximum(std::uint64_t size) { return static_cast<int>(std::min<std::uint64_t>(size / kBlockSize + 2, 1u << 30)); }

Download download_file(net::Session& session, const std::string& name, std::optional<std::uint64_t> listed_size,
                       const fs::path& folder, const std::function<void(int)>& on_block) {
  Download d;
  auto remote = session.open_file(name);
  if (!remote) {
    d.result = Download::NotOpened;
    return d;
  }
  AtomicFileWriter local;
  if (!local.open(folder / name)) {
    session.set_error(net::kLocalFileError, net::INETERRORMSG(net::kLocalFileError) + ": " + local.error());
    d.result = Download::NoLocalFile;
    return d;
  }
  std::vector<char> block(kBlockSize);
  int blocks = 0;
  std::optional<std::size_t> n;
  do {
    n = remote->read(block.data(), block.size());
    if (!n) {
      d.result = Download::Broken;
      d.reason = remote->error_text();
      return d;
    }
    if (*n && !local.write(std::string_view(block.data(), *n))) {
      d.result = Download::Broken;
      d.reason = "Yerel dosyaya yazılamadı: " + local.error();
      return d;
    }
    d.bytes += *n;
    if (on_block) on_block(++blocks);
  } while (*n == kBlockSize);
  // A short read ends the file or the failed transfer's last bytes; only the
  // transfer's own ending tells which when no size is known.
  if (remote->error() != 0) {
    d.result = Download::Broken;
    d.reason = remote->error_text();
    return d;
  }
  const std::optional<std::uint64_t> expected = listed_size ? listed_size : remote->content_length();
  if (expected && *expected != d.bytes) {
    d.result = Download::Broken;
    // More than expected: the file changed on the server after it was listed.
    d.reason = (d.bytes < *expected ? net::INETERRORMSG(net::kPartialFile) : "Dosyanın boyu listedekinden farklı") +
               std::string(" (") + std::to_string(d.bytes) + " / " + std::to_string(*expected) + " bayt)";
    return d;
  }
  if (!local.commit()) {
    session.set_error(net::kLocalFileError, net::INETERRORMSG(net::kLocalFileError) + ": " + local.error());
    d.result = Download::NoLocalFile;
  }
  return d;
}

} // namespace zeva::updater
