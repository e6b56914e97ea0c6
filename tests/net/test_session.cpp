// The sessions against loopback servers (tests/support/loopback_server.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/net/session.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

namespace zeva::net {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;

constexpr const char* kSetup = "ZVA_Tuvo12-setup.exe";

// A server folder with public_html/ZVA_Tuvo12-setup.exe of `size` bytes, dated 2024-03-15 10:11:12 UTC.
struct ServerFolder {
  fs::path root = test::fresh_dir("server");
  std::string content;
  std::int64_t mtime = 1710497472;

  explicit ServerFolder(std::size_t size = 7000) : content(test::pattern_bytes(size)) {
    fs::create_directories(root / "public_html" / "eski");
    test::put_file(root, std::string("public_html/") + kSetup, content, mtime);
    test::put_file(root, "public_html/okuyun.txt", "merhaba", mtime);
  }
};

// Reads the whole file in blocks of 2500 bytes; the number of reads in *reads.
std::optional<std::string> read_all(RemoteFile& f, int* reads) {
  std::string out;
  char block[2500];
  *reads = 0;
  for (;;) {
    const auto n = f.read(block, sizeof block);
    ++*reads;
    if (!n) return std::nullopt;
    out.append(block, *n);
    if (*n < sizeof block) return out;
  }
}

// What a loopback server heard: one FTP command name or HTTP request a line.
std::vector<std::string> heard(const fs::path& log) {
  std::vector<std::string> lines;
  std::istringstream in(test::read_file(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool heard_any(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

const RemoteEntry* find(const std::vector<RemoteEntry>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(FtpSession, ConnectsListsStatsAndReadsInBlocks) {
  ServerFolder folder(5 * 2500);  // a whole number of blocks: the last read gives 0 bytes
  auto server = LoopbackServer::ftp(folder.root, "zeva", "gizli#5270%");
  Session s(Protocol::Ftp, "ZEVA FTP Alıcısı");
  s.set_plain_allowed(true);
  std::vector<int> codes;
  s.set_status_callback([&](int c) { codes.push_back(c); });
  ASSERT_TRUE(s.connect(server->address(), "zeva", "gizli#5270%")) << s.error_text();
  EXPECT_EQ(s.current_dir(), "/");
  // What the window shows while connecting: resolving first, then the connection, then the login dialogue.
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), kResolving);
  for (int c : {kResolved, kConnecting, kSending, kSent, kControlReply})
    EXPECT_NE(std::find(codes.begin(), codes.end(), c), codes.end()) << c;
  const std::size_t reported = codes.size();

  ASSERT_TRUE(s.set_current_dir("public_html")) << s.error_text();
  EXPECT_EQ(s.current_dir(), "/public_html");
  std::vector<RemoteEntry> entries;
  ASSERT_TRUE(s.list(&entries)) << s.error_text();
  const RemoteEntry* setup = find(entries, kSetup);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->size, folder.content.size());
  EXPECT_EQ(setup->mtime, folder.mtime);
  EXPECT_TRUE(setup->exact_time);
  ASSERT_NE(find(entries, "eski"), nullptr);
  EXPECT_TRUE(find(entries, "eski")->is_dir);

  RemoteEntry looked;
  looked.name = kSetup;
  ASSERT_TRUE(s.stat(&looked)) << s.error_text();
  EXPECT_EQ(looked.size, folder.content.size());
  EXPECT_EQ(looked.mtime, folder.mtime);

  auto f = s.open_file(kSetup);
  ASSERT_NE(f, nullptr) << s.error_text();
  int reads = 0;
  EXPECT_EQ(read_all(*f, &reads), folder.content);
  EXPECT_EQ(reads, 6);
  f.reset();
  EXPECT_EQ(codes.size(), reported);  // status reports belong to the connection only

  // The session goes on after a transfer.
  ASSERT_TRUE(s.list(&entries)) << s.error_text();
  EXPECT_NE(find(entries, kSetup), nullptr);
  s.close();
  EXPECT_FALSE(s.connected());
  EXPECT_EQ(s.current_dir(), "");
}

TEST(FtpSession, RefusalsAndMissingThingsAreErrorsWithTheirReason) {
  ServerFolder folder;
  auto server = LoopbackServer::ftp(folder.root, "zeva", "gizli");
  {
    Session s(Protocol::Ftp, "ZEVA FTP Alıcısı");
    s.set_plain_allowed(true);
    EXPECT_FALSE(s.connect(server->address(), "zeva", "yanlış-parola"));
    EXPECT_FALSE(s.connected());
    EXPECT_EQ(s.error(), 67);
    EXPECT_NE(s.error_text().find("Kullanıcı adı veya parola kabul edilmedi"), std::string::npos);
    EXPECT_EQ(s.error_text().find("yanlış-parola"), std::string::npos);
  }
  Session s(Protocol::Ftp, "ZEVA FTP Alıcısı");
  s.set_plain_allowed(true);
  ASSERT_TRUE(s.connect(server->address(), "zeva", "gizli"));
  EXPECT_FALSE(s.set_current_dir("yok"));
  EXPECT_NE(s.error(), 0);
  EXPECT_EQ(s.current_dir(), "/");  // the folder stays
  ASSERT_TRUE(s.set_current_dir("public_html"));
  EXPECT_EQ(s.open_file("yok.exe"), nullptr);
  EXPECT_EQ(s.error(), 78);
  // Names from a listing are used only as single file names.
  for (const char* bad : {"", ".", "..", "../ZVA_Tuvo12-setup.exe", "eski/x", "a\\b"}) {
    s.set_error(0, "");
    EXPECT_EQ(s.open_file(bad), nullptr) << bad;
    EXPECT_EQ(s.error(), kBadFileName) << bad;
    RemoteEntry e;
    e.name = bad;
    EXPECT_FALSE(s.stat(&e)) << bad;
  }
}

// TLS is asked for always; without it the login goes out only where plain
// transfers are allowed, and an untrusted certificate is never a reason to
// go on without TLS.
TEST(FtpSession, ThePasswordGoesOutOnlyOverTlsUnlessPlainTransfersAreAllowed) {
  ServerFolder folder;
  const struct {
    const char* what;
    bool tls_offered;
    bool plain_allowed;
    int error;  // 0: connects
    const char* said;
  } cases[] = {
      {"AUTH TLS refused", false, false, 64, "Server güvenli bağlantı (TLS) sunmuyor"},
      {"AUTH TLS refused, plain allowed", false, true, 0, ""},
      {"untrusted certificate", true, false, 60, "Server'in sertifikası doğrulanamadı"},
      {"untrusted certificate, plain allowed", true, true, 60, "Server'in sertifikası doğrulanamadı"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path log = test::fresh_dir("log") / "ftp.log";
    auto server = LoopbackServer::ftp(folder.root, "zeva", "gizli", c.tls_offered, {"--log", log.string()});
    Session s(Protocol::Ftp, "ZEVA FTP Alıcısı");
    s.set_plain_allowed(c.plain_allowed);
    EXPECT_EQ(s.connect(server->address(), "zeva", "gizli"), c.error == 0) << s.error_text();
    EXPECT_EQ(s.error(), c.error);
    // The Turkish reason first; libcurl's own words only after it.
    EXPECT_EQ(s.error_text().rfind(c.said, 0), 0u) << s.error_text();
    const auto commands = heard(log);
    EXPECT_EQ(commands.front(), "AUTH");
    EXPECT_EQ(heard_any(commands, "PASS"), c.error == 0);
  }
}

TEST(SessionServerText, OnlyAHostWithAPortIsTaken) {
  for (const char* bad : {"", "   ", "kullanici@127.0.0.1", "127.0.0.1/public_html", "http://127.0.0.1",
                          "ftp://127.0.0.1/?x=1", "file:///etc"}) {
    Session s(Protocol::Ftp, "ZEVA FTP Alıcısı");
    EXPECT_FALSE(s.connect(bad, "zeva", "gizli")) << bad;
    EXPECT_EQ(s.error(), 3) << bad;
  }
  Session h(Protocol::Http, "ZEVA FTP Alıcısı");
  EXPECT_FALSE(h.connect("ftp://127.0.0.1", "zeva", "gizli"));
  EXPECT_EQ(h.error(), 3);
}

TEST(HttpSession, ListsStatsAndReadsAfterFallingBackFromTls) {
  ServerFolder folder(7001);
  auto server = LoopbackServer::http(folder.root);
  Session s(Protocol::Http, "ZEVA FTP Alıcısı");
  s.set_plain_allowed(true);
  std::vector<int> codes;
  s.set_status_callback([&](int c) { codes.push_back(c); });
  // A bare host: https is tried first; this server speaks plain http only.
  ASSERT_TRUE(s.connect(server->address(), "zeva", "gizli")) << s.error_text();
  EXPECT_TRUE(codes.empty());  // HTTP sessions report no status
  ASSERT_TRUE(s.set_current_dir("public_html")) << s.error_text();
  EXPECT_EQ(s.current_dir(), "/public_html");
  std::vector<RemoteEntry> entries;
  ASSERT_TRUE(s.list(&entries)) << s.error_text();
  ASSERT_NE(find(entries, kSetup), nullptr);
  ASSERT_NE(find(entries, "eski"), nullptr);
  EXPECT_TRUE(find(entries, "eski")->is_dir);
  RemoteEntry e;
  e.name = kSetup;
  ASSERT_TRUE(s.stat(&e)) << s.error_text();
  EXPECT_EQ(e.size, 7001u);
  EXPECT_EQ(e.mtime, folder.mtime);
  auto f = s.open_file(kSetup);
  ASSERT_NE(f, nullptr) << s.error_text();
  EXPECT_EQ(f->content_length(), 7001u);
  int reads = 0;
  EXPECT_EQ(read_all(*f, &reads), folder.content);
  EXPECT_EQ(reads, 3);
  f.reset();
  EXPECT_EQ(s.open_file("yok.exe"), nullptr);
  EXPECT_EQ(s.error(), 78);
  EXPECT_FALSE(s.set_current_dir("yok"));
}

TEST(HttpSession, ATransferBrokenOffMidFileFailsAfterItsBytes) {
  ServerFolder folder(10000);
  auto server = LoopbackServer::http(folder.root, {"--break-after", "4000"});
  Session s(Protocol::Http, "ZEVA FTP Alıcısı");
  s.set_plain_allowed(true);
  ASSERT_TRUE(s.connect("http://" + server->address(), "", ""));
  ASSERT_TRUE(s.set_current_dir("public_html"));
  auto f = s.open_file(kSetup);
  ASSERT_NE(f, nullptr) << s.error_text();
  char block[2500];
  std::size_t got = 0;
  std::optional<std::size_t> n;
  while ((n = f->read(block, sizeof block)) && *n > 0) got += *n;
  EXPECT_FALSE(n.has_value());
  EXPECT_EQ(got, 4000u);
  EXPECT_EQ(f->error(), 18);
  EXPECT_NE(f->error_text().find("eksik"), std::string::npos);
}

TEST(HttpSession, CredentialsGoOnlyToAServerThatAsksAndAWrongOneIsRefused) {
  ServerFolder folder;
  auto server = LoopbackServer::http(folder.root, {"--auth", "zeva:gizli"});
  {
    Session s(Protocol::Http, "ZEVA FTP Alıcısı");
    s.set_plain_allowed(true);
    EXPECT_FALSE(s.connect("http://" + server->address(), "zeva", "yanlış"));
    EXPECT_EQ(s.error(), 67);
  }
  Session s(Protocol::Http, "ZEVA FTP Alıcısı");
  s.set_plain_allowed(true);
  ASSERT_TRUE(s.connect("http://" + server->address(), "zeva", "gizli")) << s.error_text();
  ASSERT_TRUE(s.set_current_dir("public_html"));
  std::vector<RemoteEntry> entries;
  ASSERT_TRUE(s.list(&entries)) << s.error_text();
  EXPECT_NE(find(entries, kSetup), nullptr);
}

// Without plain transfers allowed neither "http://" nor a bare host reaches
// a server that speaks plain http, and no credentials go to it.
TEST(HttpSession, OnlyHttpsUnlessPlainTransfersAreAllowed) {
  ServerFolder folder;
  const fs::path log = test::fresh_dir("log") / "http.log";
  auto server = LoopbackServer::http(folder.root, {"--auth", "zeva:gizli", "--log", log.string()});
  {
    Session s(Protocol::Http, "ZEVA FTP Alıcısı");
    EXPECT_FALSE(s.connect("http://" + server->address(), "zeva", "gizli"));
    EXPECT_EQ(s.error(), 64);
    EXPECT_NE(s.error_text().find("şifresiz"), std::string::npos) << s.error_text();
    Session bare(Protocol::Http, "ZEVA FTP Alıcısı");
    EXPECT_FALSE(bare.connect(server->address(), "zeva", "gizli"));
    EXPECT_EQ(bare.error(), 35);
    EXPECT_EQ(bare.error_text().rfind("Güvenli bağlantı (TLS) kurulamadı (", 0), 0u) << bare.error_text();
    EXPECT_TRUE(heard(log).empty());
  }
  Session s(Protocol::Http, "ZEVA FTP Alıcısı");
  s.set_plain_allowed(true);
  ASSERT_TRUE(s.connect(server->address(), "zeva", "gizli")) << s.error_text();
  EXPECT_TRUE(heard_any(heard(log), " auth"));
}

// A redirect to an address of a refused kind is said to be one, not taken for
// an address the user typed.
TEST(HttpSession, ARefusedRedirectIsSaidToBeOne) {
  ServerFolder folder;
  for (const char* target : {"ftp://127.0.0.1:9/public_html/", "file:///etc/passwd"}) {
    SCOPED_TRACE(target);
    auto server = LoopbackServer::http(folder.root, {"--redirect", target});
    Session s(Protocol::Http, "ZEVA FTP Alıcısı");
    s.set_plain_allowed(true);
    EXPECT_FALSE(s.connect("http://" + server->address(), "zeva", "gizli"));
    EXPECT_EQ(s.error(), 1);
    EXPECT_EQ(s.error_text().rfind("Server izin verilmeyen bir adrese yönlendirdi", 0), 0u) << s.error_text();
  }
}

// The time limit, the largest size and stop() each end a transfer that would
// otherwise go on for hours, with the bytes taken never beyond the limit.
TEST(HttpSession, TimeLimitSizeLimitAndStopEndATransfer) {
  ServerFolder folder(10000);
  const struct {
    const char* what;
    std::vector<std::string> options;
    Limits limits;
    bool stop;
    int error;
    const char* said;
  } cases[] = {
      {"one byte a minute", {"--drip", "60"}, {1 << 20, 2, 1024}, false, kTimedOut, "İşlem süre sınırını (2 saniye) aştı"},
      {"endless body", {"--endless"}, {100000, 60, 1024}, false, kTooBig, "Dosya indirme sınırından (100000 bayt) büyük"},
      {"stopped", {"--drip", "60"}, {}, true, kStopped, "İşlem durduruldu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = LoopbackServer::http(folder.root, c.options);
    Session s(Protocol::Http, "ZEVA FTP Alıcısı");
    s.set_plain_allowed(true);
    s.set_limits(c.limits);
    ASSERT_TRUE(s.connect("http://" + server->address(), "", "")) << s.error_text();
    ASSERT_TRUE(s.set_current_dir("public_html"));
    auto f = s.open_file(kSetup);
    ASSERT_NE(f, nullptr) << s.error_text();
    std::thread stopper([&] {
      if (!c.stop) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      s.stop();
    });
    char block[2500];
    std::optional<std::size_t> n;
    while ((n = f->read(block, sizeof block)) && *n > 0) {
    }
    stopper.join();
    EXPECT_FALSE(n.has_value());
    EXPECT_EQ(f->error(), c.error);
    EXPECT_EQ(f->error_text(), c.said);
    EXPECT_LE(f->received(), c.limits.max_file_size);
  }
}

TEST(Session, StopEndsAConnectionAttemptThatWaitsForTheServer) {
  auto server = LoopbackServer::silent();
  Session s(Protocol::Ftp, "ZEVA FTP Alıcısı");
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.stop();
  });
  EXPECT_FALSE(s.connect(server->address(), "zeva", "gizli"));
  stopper.join();
  EXPECT_EQ(s.error(), kStopped) << "ended by the stop, not by a time limit";
  EXPECT_FALSE(s.connect(server->address(), "zeva", "gizli"));  // a stopped session stays stopped
}

// Sizes a server claims, however large, come back as what it said (or the
// largest number), never wrapped or as 0.
TEST(Session, AbsurdSizesAreReadWithoutOverflow) {
  ServerFolder folder;
  const struct {
    const char* said;
    std::uint64_t size;
  } sizes[] = {{"999999999999999", 999999999999999u},
               {"9223372036854775808", std::uint64_t(1) << 63},
               {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max()}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.said);
    auto ftp = LoopbackServer::ftp(folder.root, "zeva", "gizli", false, {"--size", c.said});
    auto http = LoopbackServer::http(folder.root, {"--length", c.said});
    for (const auto& [protocol, server] : {std::pair{Protocol::Ftp, ftp->address()}, {Protocol::Http, "http://" + http->address()}}) {
      Session s(protocol, "ZEVA FTP Alıcısı");
      s.set_plain_allowed(true);
      ASSERT_TRUE(s.connect(server, "zeva", "gizli")) << s.error_text();
      ASSERT_TRUE(s.set_current_dir("public_html"));
      RemoteEntry e;
      e.name = kSetup;
      ASSERT_TRUE(s.stat(&e)) << s.error_text();
      EXPECT_EQ(e.size, c.size) << server;
    }
  }
}

TEST(InternetErrorText, TurkishForTheUsualFailuresAndANumberOtherwise) {
  EXPECT_EQ(INETERRORMSG(0), "");
  EXPECT_EQ(INETERRORMSG(67), "Kullanıcı adı veya parola kabul edilmedi");
  EXPECT_EQ(INETERRORMSG(12345), "İnternet hatası 12345");
  EXPECT_EQ(INETERRORMSG(2), "İnternet hatası 2");  // no English text of libcurl's as the reason
}

} // namespace
} // namespace zeva::net
