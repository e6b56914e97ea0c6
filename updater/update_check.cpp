#include "updater/update_check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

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

namespace {

// False with the reason when the folder's file system has fewer than `bytes`
// bytes free. A folder that cannot be asked passes: its writes will tell.
bool room_for(const fs::path& folder, std::uint64_t bytes, std::string* reason) {
  struct statvfs v {};
  if (::statvfs(folder.c_str(), &v) != 0) return true;
  const std::uint64_t free = static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
  if (free >= bytes) return true;
  *reason = "İndirme klasöründe yeterli boş yer yok (" + std::to_string(bytes) + " bayt gerekli, " +
            std::to_string(free) + " bayt boş)";
  return false;
}

// False with the reason when a size is beyond the largest download.
bool within_bound(std::uint64_t size, std::uint64_t bound, std::string* reason) {
  if (size <= bound) return true;
  *reason = "Dosyanın boyu (" + std::to_string(size) + " bayt) indirme sınırını (" + std::to_string(bound) +
            " bayt) aşıyor";
  return false;
}

} // namespace

Download download_file(net::Session& session, const std::string& name, std::optional<std::uint64_t> listed_size,
                       const fs::path& folder, const std::function<void(int)>& on_block) {
  Download d;
  const std::uint64_t bound = session.limits().max_file_size;
  auto refused = [&](Download::Result result, std::string reason) {
    d.result = session.stopped() ? Download::Stopped : result;
    d.reason = std::move(reason);
    return d;
  };
  // An empty file is never an update, whatever the listing says.
  const std::string empty_file = "Server'deki " + name + " dosyası boş (0 bayt); güncelleme olamaz";
  if (listed_size == 0u) return refused(Download::Broken, empty_file);
  std::string why;
  if (listed_size && (!within_bound(*listed_size, bound, &why) || !room_for(folder, *listed_size, &why)))
    return refused(Download::Broken, why);
  auto remote = session.open_file(name);
  if (!remote) return refused(Download::NotOpened, {});
  const std::optional<std::uint64_t> announced = remote->content_length();
  if (announced && !within_bound(*announced, bound, &why)) return refused(Download::Broken, why);
  const std::optional<std::uint64_t> expected = listed_size ? listed_size : announced;
  if (!listed_size && !room_for(folder, expected.value_or(bound), &why)) return refused(Download::Broken, why);

  AtomicFileWriter local;
  if (!local.open(folder / (expected ? name : name + kUnverifiedSuffix))) {
    session.set_error(net::kLocalFileError, net::INETERRORMSG(net::kLocalFileError) + ": " + local.error());
    return refused(Download::NoLocalFile, {});
  }
  // More than expected: the file changed on the server after it was listed.
  auto other_size = [&](std::uint64_t got) {
    return (got < *expected ? net::INETERRORMSG(net::kPartialFile) : "Dosyanın boyu listedekinden farklı") +
           std::string(" (") + std::to_string(got) + " / " + std::to_string(*expected) + " bayt)";
  };
  std::vector<char> block(kBlockSize);
  int blocks = 0;
  std::optional<std::size_t> n;
  do {
    n = remote->read(block.data(), block.size());
    if (!n) return refused(Download::Broken, remote->error_text());
    if (expected && d.bytes + *n > *expected) return refused(Download::Broken, other_size(d.bytes + *n));
    if (*n && !local.write(std::string_view(block.data(), *n)))
      return refused(Download::Broken, "Yerel dosyaya yazılamadı: " + local.error());
    d.bytes += *n;
    if (on_block) on_block(++blocks);
  } while (*n == kBlockSize);
  // A short read ends the file or the failed transfer's last bytes; only the
  // transfer's own ending tells which when no size is known.
  if (remote->error() != 0) return refused(Download::Broken, remote->error_text());
  if (expected && *expected != d.bytes) return refused(Download::Broken, other_size(d.bytes));
  if (d.bytes == 0) return refused(Download::Broken, empty_file);
  if (!local.commit()) {
    session.set_error(net::kLocalFileError, net::INETERRORMSG(net::kLocalFileError) + ": " + local.error());
    return refused(Download::NoLocalFile, {});
  }
  d.result = expected ? Download::Done : Download::Unverified;
  d.file = local.target();
  return d;
}

} // namespace zeva::updater
