#include "platform/net/session.h"

#include <curl/curl.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>

#include "platform/folders.h"

namespace zeva::net {

namespace {

// A folder listing larger than this is refused rather than held in memory.
constexpr std::size_t kMaxListing = std::size_t(8) << 20;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const char* turkish_text(int code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return "Bu adres türü desteklenmiyor";
    case CURLE_URL_MALFORMAT: return "Server adresi geçersiz";
    case CURLE_COULDNT_RESOLVE_PROXY: return "Proxy adı çözülemedi";
    case CURLE_COULDNT_RESOLVE_HOST: return "Server adı çözülemedi";
    case CURLE_COULDNT_CONNECT: return "Server'e bağlanılamadı";
    case CURLE_WEIRD_SERVER_REPLY: return "Server'den beklenmeyen bir cevap geldi";
    case CURLE_REMOTE_ACCESS_DENIED: return "Server erişime izin vermedi";
    case CURLE_FTP_COULDNT_RETR_FILE: return "Dosya server'den alınamadı";
    case CURLE_PARTIAL_FILE: return "Dosya eksik geldi: aktarım bitmeden kesildi";
    case CURLE_HTTP_RETURNED_ERROR: return "Server isteği reddetti";
    case CURLE_WRITE_ERROR: return "Gelen veri yazılamadı";
    case CURLE_OPERATION_TIMEDOUT: return "Server zamanında cevap vermedi";
    case CURLE_SSL_CONNECT_ERROR: return "Güvenli bağlantı (TLS) kurulamadı";
    case CURLE_ABORTED_BY_CALLBACK: return "İşlem durduruldu";
    case CURLE_TOO_MANY_REDIRECTS: return "Server çok fazla yönlendirme yaptı";
    case CURLE_FILESIZE_EXCEEDED: return "Server'den gelen veri izin verilen boyu aşıyor";
    case CURLE_SSL_CACERT_BADFILE: return "Güvenilen sertifikalar okunamadı";
    case CURLE_GOT_NOTHING: return "Server cevap vermedi";
    case CURLE_SEND_ERROR: return "Veri gönderilirken bağlantı kesildi";
    case CURLE_RECV_ERROR: return "Veri alınırken bağlantı kesildi";
    case CURLE_PEER_FAILED_VERIFICATION: return "Server'in sertifikası doğrulanamadı";
    case CURLE_USE_SSL_FAILED: return "Server güvenli bağlantı (TLS) sunmuyor";
    case CURLE_LOGIN_DENIED: return "Kullanıcı adı veya parola kabul edilmedi";
    case CURLE_REMOTE_FILE_NOT_FOUND: return "Uzak dosya veya klasör bulunamadı";
    case kBadFileName: return "Server'in verdiği ad tek bir dosya adı değil";
    case kLocalFileError: return "Yerel dosya oluşturulamadı";
    case kStopped: return "İşlem durduruldu";
    default: return nullptr;
  }
}

// An HTTP status of 400 and above as an error number.
int http_error(long code) {
  if (code == 401 || code == 407) return CURLE_LOGIN_DENIED;
  if (code == 403) return CURLE_REMOTE_ACCESS_DENIED;
  if (code == 404 || code == 410) return CURLE_REMOTE_FILE_NOT_FOUND;
  return CURLE_HTTP_RETURNED_ERROR;
}

// Failures after which an https attempt on a bare host may be retried as http:
// nothing that speaks TLS answered. A certificate that fails is not among them.
bool no_tls_there(CURLcode rc) {
  return rc == CURLE_COULDNT_CONNECT || rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_GOT_NOTHING ||
         rc == CURLE_RECV_ERROR;
}

} // namespace

std::string INETERRORMSG(int number) {
  if (number == 0) return {};
  if (const char* t = turkish_text(number)) return t;
  return "İnternet hatası " + std::to_string(number);
}

struct Session::Impl {
  Protocol protocol;
  std::string agent;  // the User-Agent: the printable ASCII of the name given
  std::string proxy;
  std::function<void(int)> status;
  bool reporting = false;  // status reports only while connecting
  bool plain_allowed = false;
  Limits limits;
  std::atomic<bool> stopping{false};

  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::chrono::steady_clock::time_point started;

  std::string base;        // scheme://host[:port]
  std::string entry_path;  // FTP: the folder the login put us in
  std::string dir;         // the current folder as set
  std::string user;
  std::string password;
  bool connected = false;

  int error = 0;
  std::string error_text;

  // Where the body of the running request goes; nothing: dropped. At most
  // sink_limit bytes are taken in all; more ends the request with
  // over_limit_text as its reason.
  std::string* sink = nullptr;
  std::uint64_t sink_limit = 0;
  std::uint64_t received = 0;
  bool over_limit = false;
  std::string over_limit_text;

  // FTP stat: the answer to SIZE, read here rather than by libcurl, which
  // takes a number too large for it as 0.
  bool watch_size = false;
  bool size_asked = false;
  std::optional<std::uint64_t> size_reply;

  Impl(Protocol p, std::string_view name) : protocol(p) {
    // A header is ASCII: other bytes (UTF-8 letters, a line break that would
    // start a header of its own) stay out of it.
    for (char c : name)
      if (c >= 0x20 && c < 0x7F) agent += c;
  }

  bool ftp() const { return protocol == Protocol::Ftp; }
  void report(int code) {
    if (reporting && status) status(code);
  }

  // The HTTP proxy's answer to CONNECT when it did not open the tunnel; else 0.
  long proxy_refusal() const {
    if (proxy.empty() || !easy) return 0;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &code);
    return code >= 200 && code < 300 ? 0 : code;
  }

  long http_code() const {
    long code = 0;
    if (easy && !ftp()) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  // The time limit in milliseconds, however large the limit in seconds.
  long time_limit_ms() const {
    return limits.time_limit > std::numeric_limits<long>::max() / 1000 ? std::numeric_limits<long>::max()
                                                                        : limits.time_limit * 1000L;
  }

  // The reason of a request that ran out of time: the whole time limit, the
  // minimum rate, or a server that did not answer.
  std::string timeout_text() const {
    using namespace std::chrono;
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - started).count();
    if (elapsed + 100 >= time_limit_ms())
      return "İşlem süre sınırını (" + std::to_string(limits.time_limit) + " saniye) aştı";
    if (limits.min_rate > 0 && std::string_view(errbuf).starts_with("Operation too slow"))
      return "Aktarım çok yavaş: son bir dakikada saniyede " + std::to_string(limits.min_rate) +
             " bayttan az veri geldi";
    return {};
  }

  // Error number and text of a finished request: the Turkish reason, then
  // libcurl's own words as a detail in parentheses.
  void describe(CURLcode rc, int* number, std::string* text) const {
    const long code = http_code();
    if (stopping) {
      *number = kStopped;
      *text = INETERRORMSG(kStopped);
      return;
    }
    if (rc == CURLE_WRITE_ERROR && over_limit) {
      *number = CURLE_FILESIZE_EXCEEDED;
      *text = over_limit_text.empty() ? INETERRORMSG(CURLE_FILESIZE_EXCEEDED) : over_limit_text;
      return;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      *number = rc;
      *text = timeout_text();
      if (!text->empty()) return;
    }
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && code >= 300 && code < 400) {
      // The address was fine; the server sent us on to one of a refused kind.
      *number = rc;
      *text = "Server izin verilmeyen bir adrese yönlendirdi";
      if (errbuf[0]) *text += " (" + std::string(errbuf) + ")";
      return;
    }
    *number = rc == CURLE_OK && code >= 400 ? http_error(code) : static_cast<int>(rc);
    *text = INETERRORMSG(*number);
    if (code >= 400) *text += " (HTTP " + std::to_string(code) + ")";
    else if (rc != CURLE_OK && errbuf[0]) *text += " (" + std::string(errbuf) + ")";
    else if (rc != CURLE_OK) *text += " (" + std::string(curl_easy_strerror(rc)) + ")";
  }

  // True when the request went through; else the session's error is set.
  bool check(CURLcode rc) {
    int n = 0;
    std::string text;
    describe(rc, &n, &text);
    if (n == 0 && rc == CURLE_OK) return true;
    error = n;
    error_text = std::move(text);
    return false;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* d = static_cast<Impl*>(self);
    const size_t len = size * count;
    // Bodies of refusals, challenges and redirects are not the file.
    if (!d->ftp()) {
      const long code = d->http_code();
      if (code < 200 || code >= 300) return len;
    }
    if (!d->sink) return len;
    if (len > d->sink_limit - d->received) {
      d->over_limit = true;
      return 0;
    }
    d->sink->append(data, len);
    d->received += len;
    return len;
  }

  // Called by libcurl at least once a second whatever the request waits for.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Impl*>(self)->stopping ? 1 : 0;
  }

  // Status reports; they never look at the data, which holds the login.
  static curl_socket_t on_open_socket(void* self, curlsocktype, curl_sockaddr* addr) {
    auto* d = static_cast<Impl*>(self);
    d->report(kResolved);
    d->report(kConnecting);
    return ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  }
  static int on_close_socket(void* self, curl_socket_t fd) {
    auto* d = static_cast<Impl*>(self);
    d->report(kClosing);
    const int r = ::close(fd);
    d->report(kClosed);
    return r;
  }
  static int on_prereq(void* self, char*, char*, int, int) {
    static_cast<Impl*>(self)->report(kConnected);
    return CURL_PREREQFUNC_OK;
  }
  // Of the commands sent only the word SIZE is looked at, and of the replies
  // only the one to it.
  static int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* d = static_cast<Impl*>(self);
    const std::string_view line(data, size);
    if (type == CURLINFO_HEADER_OUT) {
      d->report(kSending);
      d->report(kSent);
      if (d->watch_size) d->size_asked = line.starts_with("SIZE ");
    } else if (type == CURLINFO_HEADER_IN) {
      d->report(kControlReply);
      // The last line of a reply has a blank after its code.
      if (d->watch_size && d->size_asked && line.size() >= 4 && line[3] == ' ') {
        if (line.starts_with("213 ")) {
          std::string_view number = line.substr(4);
          while (!number.empty() && (number.back() == '\r' || number.back() == '\n')) number.remove_suffix(1);
          d->size_reply = parse_size(number);
        }
        d->size_asked = false;
      }
    }
    return 0;
  }

  // A fresh request on the session's handle; its connection stays open.
  void prepare(const std::string& url) {
    if (!easy) easy = curl_easy_init();
    curl_easy_reset(easy);
    errbuf[0] = 0;
    started = std::chrono::steady_clock::now();
    sink = nullptr;
    sink_limit = 0;
    received = 0;
    over_limit = false;
    over_limit_text.clear();
    watch_size = size_asked = false;
    size_reply.reset();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, time_limit_ms());
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.min_rate);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.min_rate > 0 ? 60L : 0L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (ftp()) {
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
      curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(plain_allowed ? CURLUSESSL_TRY : CURLUSESSL_ALL));
      curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    } else {
      const char* schemes = plain_allowed ? "http,https" : "https";
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, schemes);
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    if (!user.empty()) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    }
    // Only the proxy the user named: "" keeps libcurl from taking one from the
    // environment (ftp_proxy, ALL_PROXY, ...), which could get the login in
    // clear. A named one is always tunnelled through, never asked for the file.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!proxy.empty()) curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    // The trust store can be replaced the usual OpenSSL way.
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
      curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, ca);
    }
    if (reporting) {
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Impl::on_open_socket);
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
      curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::on_close_socket);
      curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::on_prereq);
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
      watch_control_connection();
    }
  }

  void watch_control_connection() {
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Impl::on_debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  }

  // The multi handle every request runs on: its connection cache keeps the
  // control connection and the login from one request to the next, the
  // download's included.
  bool ensure_multi() {
    if (!multi) multi = curl_multi_init();
    return multi != nullptr;
  }

  // Runs the prepared request; a stop() before it starts refuses it.
  CURLcode perform() {
    if (stopping) return CURLE_ABORTED_BY_CALLBACK;
    if (!ensure_multi() || curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_OUT_OF_MEMORY;
        break;
      }
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        done = true;
        result = m->data.result;
      }
      if (!done) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return result;
  }

  std::string escape(std::string_view s) {
    char* e = curl_easy_escape(easy, s.data(), static_cast<int>(s.size()));
    std::string r = e ? e : "";
    curl_free(e);
    return r;
  }

  // The URL path of a folder, each step escaped, without a trailing "/".
  std::string folder_path(std::string_view folder) {
    std::string out;
    // "%2F" makes an FTP path start at the root instead of the login folder.
    if (!folder.empty() && folder[0] == '/' && ftp()) out = "/%2F";
    while (!folder.empty()) {
      const std::size_t slash = folder.find('/');
      const std::string_view step = folder.substr(0, slash);
      if (!step.empty()) out += "/" + escape(step);
      folder.remove_prefix(slash == std::string_view::npos ? folder.size() : slash + 1);
    }
    return out;
  }

  std::string folder_url() { return base + folder_path(dir) + "/"; }

  void forget_login() {
    if (!password.empty()) sodium_memzero(password.data(), password.size());
    password.clear();
    user.clear();
  }

  void close() {
    reporting = false;
    if (easy) {
      // Closing the connections sends QUIT; do not wait long for the answer.
      curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 3L);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (multi) {
      curl_multi_cleanup(multi);
      multi = nullptr;
    }
    connected = false;
    forget_login();
  }
};

namespace {

// The base URLs to try for a server text, in order; false when the text is
// no host with an optional port (a path, a login or a query is refused).
// Without plain transfers a bare HTTP host means https only.
bool base_urls(std::string_view server, Protocol protocol, bool plain_allowed, std::vector<std::string>* out) {
  const std::string text = trim(server);
  if (text.empty()) return false;
  std::vector<std::string> candidates;
  const std::size_t sep = text.find("://");
  if (sep != std::string::npos) {
    const std::string scheme = lower(text.substr(0, sep));
    const bool fits = protocol == Protocol::Ftp ? (scheme == "ftp" || scheme == "ftps")
                                                : (scheme == "http" || scheme == "https");
    if (!fits) return false;
    candidates.push_back(scheme + text.substr(sep));
  } else if (protocol == Protocol::Ftp) {
    candidates.push_back("ftp://" + text);
  } else {
    candidates.push_back("https://" + text);
    if (plain_allowed) candidates.push_back("http://" + text);
  }
  for (const std::string& c : candidates) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, c.c_str(), 0) == CURLUE_OK;
    char* part = nullptr;
    auto absent = [&](CURLUPart which, CURLUcode none) {
      const CURLUcode rc = curl_url_get(u, which, &part, 0);
      curl_free(part);
      part = nullptr;
      return rc == none;
    };
    ok = ok && absent(CURLUPART_USER, CURLUE_NO_USER) && absent(CURLUPART_PASSWORD, CURLUE_NO_PASSWORD) &&
         absent(CURLUPART_OPTIONS, CURLUE_NO_OPTIONS) && absent(CURLUPART_QUERY, CURLUE_NO_QUERY) &&
         absent(CURLUPART_FRAGMENT, CURLUE_NO_FRAGMENT);
    std::string base;
    if (ok && curl_url_get(u, CURLUPART_PATH, &part, 0) == CURLUE_OK) {
      ok = std::string_view(part) == "/" || std::string_view(part).empty();
      curl_free(part);
      part = nullptr;
    }
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
      base = std::string(part) + "://";
      curl_free(part);
      part = nullptr;
    } else {
      ok = false;
    }
    if (ok && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
      base += part;
      curl_free(part);
      part = nullptr;
    } else {
      ok = false;
    }
    if (ok && curl_url_get(u, CURLUPART_PORT, &part, 0) == CURLUE_OK) {
      base += std::string(":") + part;
      curl_free(part);
      part = nullptr;
    }
    curl_url_cleanup(u);
    if (!ok) return false;
    out->push_back(base);
  }
  return true;
}

// The Content-Length of an HTTP answer as the server wrote it, read without
// overflow (libcurl drops a value too large for it).
std::optional<std::uint64_t> announced_length(CURL* easy) {
  curl_header* h = nullptr;
  if (curl_easy_header(easy, "Content-Length", 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h || !h->value)
    return std::nullopt;
  return parse_size(h->value);
}

} // namespace

Session::Session(Protocol protocol, std::string agent) : d_(std::make_unique<Impl>(protocol, std::move(agent))) {
  global_init();
}

Session::~Session() { d_->close(); }

Protocol Session::protocol() const { return d_->protocol; }
void Session::set_proxy(std::string proxy) { d_->proxy = trim(proxy); }
void Session::set_plain_allowed(bool allowed) { d_->plain_allowed = allowed; }
bool Session::plain_allowed() const { return d_->plain_allowed; }
void Session::set_limits(const Limits& limits) { d_->limits = limits; }
const Limits& Session::limits() const { return d_->limits; }
void Session::stop() { d_->stopping = true; }
bool Session::stopped() const { return d_->stopping; }
void Session::set_status_callback(std::function<void(int)> callback) { d_->status = std::move(callback); }
bool Session::connected() const { return d_->connected; }
void Session::close() { d_->close(); }
int Session::error() const { return d_->error; }
const std::string& Session::error_text() const { return d_->error_text; }

void Session::set_error(int number, std::string text) {
  d_->error = number;
  d_->error_text = std::move(text);
}

bool Session::connect(std::string_view server, std::string_view user, std::string_view password) {
  d_->close();
  std::vector<std::string> bases;
  if (!base_urls(server, d_->protocol, d_->plain_allowed, &bases)) {
    set_error(CURLE_URL_MALFORMAT, INETERRORMSG(CURLE_URL_MALFORMAT));
    return false;
  }
  if (!d_->plain_allowed && bases.front().starts_with("http://")) {
    set_error(kTlsRequired, "Server adresi şifresiz bir bağlantı (http) istiyor; bu server için şifresiz aktarıma "
                            "izin verilmemiş");
    return false;
  }
  d_->user = std::string(user);
  d_->password = std::string(password);
  d_->reporting = d_->ftp();
  d_->report(kResolving);
  bool ok = false;
  for (std::size_t i = 0; i < bases.size() && !ok; ++i) {
    d_->base = bases[i];
    d_->prepare(d_->base + "/");
    curl_easy_setopt(d_->easy, CURLOPT_NOBODY, 1L);
    const CURLcode rc = d_->perform();
    if (const long refused = d_->proxy_refusal()) {
      // The proxy's answer, not the server's: a failed connection, never a reason to try plain http.
      set_error(CURLE_COULDNT_CONNECT, "Proxy server'e bağlantı açmadı (HTTP " + std::to_string(refused) + ")");
      break;
    }
    if (rc != CURLE_OK && i + 1 < bases.size() && no_tls_there(rc) && !d_->stopping) continue;
    // An HTTP server that answers at all is reached; only a refused login fails.
    const long code = d_->http_code();
    if (rc == CURLE_OK && code >= 400 && http_error(code) != CURLE_LOGIN_DENIED) {
      ok = true;
    } else {
      ok = d_->check(rc);
    }
    if (!ok) break;
  }
  d_->reporting = false;
  if (!ok) {
    d_->forget_login();
    return false;
  }
  d_->connected = true;
  d_->dir.clear();
  d_->entry_path.clear();
  if (d_->ftp()) {
    char* entry = nullptr;
    if (curl_easy_getinfo(d_->easy, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry) d_->entry_path = entry;
  }
  return true;
}

bool Session::set_current_dir(std::string_view folder) {
  if (!d_->connected) return false;
  d_->prepare(d_->base + d_->folder_path(folder) + "/");
  curl_easy_setopt(d_->easy, CURLOPT_NOBODY, 1L);
  if (!d_->check(d_->perform())) return false;
  d_->dir = std::string(folder);
  return true;
}

std::string Session::current_dir() const {
  if (!d_->connected) return {};
  std::string path;
  if (d_->ftp() && (d_->dir.empty() || d_->dir[0] != '/')) path = d_->entry_path.empty() ? "/" : d_->entry_path;
  if (path.empty() || path.back() != '/') path += '/';
  std::string_view rest = d_->dir;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  path += rest;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Session::list(std::vector<RemoteEntry>* entries) {
  entries->clear();
  if (!d_->connected) return false;
  const std::string url = d_->folder_url();
  std::string body;
  auto fetch = [&](const char* command) {
    body.clear();
    d_->prepare(url);
    if (command) curl_easy_setopt(d_->easy, CURLOPT_CUSTOMREQUEST, command);
    d_->sink = &body;
    d_->sink_limit = kMaxListing;
    d_->over_limit_text = "Server'in gönderdiği liste çok büyük";
    const CURLcode rc = d_->perform();
    d_->sink = nullptr;
    return rc;
  };
  if (d_->ftp()) {
    CURLcode rc = fetch("MLSD");
    if (rc == CURLE_OK) {
      *entries = parse_mlsd(body);
      return true;
    }
    // A server without MLSD refuses the command; LIST then.
    if (rc != CURLE_FTP_COULDNT_RETR_FILE) return d_->check(rc);
    rc = fetch(nullptr);
    if (!d_->check(rc)) return false;
    *entries = parse_ftp_list(body, static_cast<std::int64_t>(std::time(nullptr)));
    return true;
  }
  if (!d_->check(fetch(nullptr))) return false;
  *entries = parse_http_index(body);
  return true;
}

bool Session::stat(RemoteEntry* entry) {
  if (!d_->connected) return false;
  if (!is_single_file_name(entry->name)) {
    set_error(kBadFileName, INETERRORMSG(kBadFileName));
    return false;
  }
  d_->prepare(d_->folder_url() + d_->escape(entry->name));
  curl_easy_setopt(d_->easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(d_->easy, CURLOPT_FILETIME, 1L);
  if (d_->ftp()) {
    d_->watch_size = true;
    d_->watch_control_connection();
  }
  if (!d_->check(d_->perform())) return false;
  curl_off_t t = -1;
  if (curl_easy_getinfo(d_->easy, CURLINFO_FILETIME_T, &t) == CURLE_OK && t >= 0) {
    entry->mtime = static_cast<std::int64_t>(t);
    entry->exact_time = true;
  }
  if (d_->ftp()) {
    if (d_->size_reply) entry->size = d_->size_reply;
  } else if (auto length = announced_length(d_->easy)) {
    // An answer without Content-Length (a chunked one) leaves the size unknown.
    entry->size = length;
  }
  return true;
}

std::unique_ptr<RemoteFile> Session::open_file(std::string_view name) {
  if (!d_->connected) return nullptr;
  if (!is_single_file_name(name)) {
    set_error(kBadFileName, INETERRORMSG(kBadFileName));
    return nullptr;
  }
  d_->prepare(d_->folder_url() + d_->escape(name));
  // An FTP body ends where the data connection ends: libcurl would otherwise
  // stop at the size SIZE gave and call a longer file complete. The caller
  // compares the bytes with the size it trusts.
  if (d_->ftp()) curl_easy_setopt(d_->easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  d_->ensure_multi();
  std::unique_ptr<RemoteFile> file(new RemoteFile(d_.get()));
  d_->sink = &file->buffer_;
  d_->sink_limit = d_->limits.max_file_size;
  d_->over_limit_text = "Dosya indirme sınırından (" + std::to_string(d_->limits.max_file_size) + " bayt) büyük";
  if (d_->stopping) {
    d_->sink = nullptr;
    set_error(kStopped, INETERRORMSG(kStopped));
    return nullptr;
  }
  if (!d_->multi || curl_multi_add_handle(d_->multi, d_->easy) != CURLM_OK) {
    d_->sink = nullptr;
    set_error(CURLE_OUT_OF_MEMORY, INETERRORMSG(CURLE_OUT_OF_MEMORY));
    return nullptr;
  }
  // A file the server refuses fails here, before any byte is taken.
  while (file->buffer_.empty() && file->drive()) {
  }
  if (file->done_ && file->error_ != 0 && file->buffer_.empty()) {
    set_error(file->error_, file->error_text_);
    return nullptr;
  }
  return file;
}

RemoteFile::RemoteFile(Session::Impl* session) : s_(session) {}

RemoteFile::~RemoteFile() {
  if (s_->multi && s_->easy) curl_multi_remove_handle(s_->multi, s_->easy);
  s_->sink = nullptr;
}

bool RemoteFile::drive() {
  if (done_) return false;
  if (s_->stopping) {
    done_ = true;
    s_->describe(CURLE_ABORTED_BY_CALLBACK, &error_, &error_text_);
    return false;
  }
  int running = 0;
  curl_multi_perform(s_->multi, &running);
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(s_->multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    done_ = true;
    s_->describe(m->data.result, &error_, &error_text_);
    if (m->data.result == CURLE_OK && error_ == 0) error_text_.clear();
  }
  // Short waits, so that stop() is seen soon.
  if (!done_ && running) curl_multi_poll(s_->multi, nullptr, 0, 100, nullptr);
  return !done_;
}

std::optional<std::size_t> RemoteFile::read(char* buffer, std::size_t n) {
  while (buffer_.size() - pos_ < n && drive()) {
  }
  const std::size_t available = buffer_.size() - pos_;
  if (available == 0 && error_ != 0) return std::nullopt;
  const std::size_t k = std::min(n, available);
  if (k) buffer_.copy(buffer, k, pos_);
  pos_ += k;
  if (pos_ >= (std::size_t(1) << 16)) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  return k;
}

std::uint64_t RemoteFile::received() const { return s_->received; }

std::optional<std::uint64_t> RemoteFile::content_length() const {
  // An FTP transfer announces nothing that is read: its size is the listed one.
  if (!s_->easy || s_->ftp()) return std::nullopt;
  return announced_length(s_->easy);
}

} // namespace zeva::net
