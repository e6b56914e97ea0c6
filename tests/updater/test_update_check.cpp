#include <gtest/gtest.h>

#include <fstream>

#include "support/loopback_server.h"
#include "support/test_env.h"
#include "updater/ftp_setup.h"
#include "updater/update_check.h"

namespace zeva::updater {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;

constexpr std::int64_t kRemoteTime = 1710497472;  // 2024-03-15 10:11:12 UTC

TEST(ConnectionStatus, TextsByCode) {
  EXPECT_EQ(status_text(10), "İsim Çözümleniyor ...");
  EXPECT_EQ(status_text(21), "Server'e Bağlanıldı ...");
  EXPECT_EQ(status_text(42), "CTL Cevap alındı");
  EXPECT_EQ(status_text(60), std::nullopt);  // leaves the label as it is
  EXPECT_EQ(status_text(999), "Bilinmeyen FTP Durumu");
}

TEST(UpToDateCheck, NameDateAndTimeDecide) {
  struct Case {
    const char* what;
    bool local_entry;
    std::optional<std::int64_t> installed;
    const char* remote_name;
    std::optional<std::int64_t> remote_time;
    std::optional<std::int64_t> downloaded;
    bool up_to_date;
    bool message;
  };
  const std::int64_t r = kRemoteTime;
  const std::vector<Case> cases{
      {"no downloaded setup shown: dates are not looked at", false, r + 100, kSetupFileName, r, std::nullopt, false, false},
      {"installed program as new as the setup", true, r, kSetupFileName, r, r - 100, true, false},
      {"installed program a few hours older, same day", true, r - 3 * 3600, kSetupFileName, r, std::nullopt, false, false},
      {"installed older, downloaded copy newer", true, r - 1, kSetupFileName, r, r + 1, true, true},
      {"installed missing, downloaded copy older", true, std::nullopt, kSetupFileName, r, r - 1, false, false},
      {"server lacks the setup file", true, r, "", std::nullopt, r, false, false},
      {"remote entry in another letter case", true, r, "zva_tuvo12-setup.exe", r, r, false, false},
      {"remote entry without a date", true, r, kSetupFileName, std::nullopt, r, false, false},
  };
  for (const Case& c : cases) {
    UpdateCheck check;
    check.local_list_has_entry = c.local_entry;
    check.installed = c.installed;
    check.remote_name = c.remote_name;
    check.remote_time = c.remote_time;
    check.downloaded = c.downloaded;
    check.setup_file = kSetupFileName;
    check.local_folder = "/home/k/ZVA-Setup";
    std::string message;
    EXPECT_EQ(GUNCELMI(check, &message), c.up_to_date) << c.what;
    EXPECT_EQ(message, c.message ? "/home/k/ZVA-Setup/ZVA_Tuvo12-setup.exe kur dosyası güncel..." : "") << c.what;
  }
}

TEST(UpToDateCheck, FileTimesOfExactNamesOnly) {
  const fs::path dir = test::fresh_dir("bin");
  test::put_file(dir, "ZEVA_Tuvo12", "x", kRemoteTime);
  EXPECT_EQ(file_time(dir / "ZEVA_Tuvo12"), kRemoteTime);
  EXPECT_EQ(file_time(dir / "zeva_tuvo12"), std::nullopt);
  EXPECT_EQ(file_time(dir), std::nullopt);
}

TEST(ProgressRange, OneStepPerBlockAndOneForTheLastRead) {
  EXPECT_EQ(progress_maximum(0), 2);
  EXPECT_EQ(progress_maximum(2499), 2);
  EXPECT_EQ(progress_maximum(5 * 2500), 7);
}

struct UpdateServer : ::testing::Test {
  fs::path root = test::fresh_dir("server");
  fs::path downloads = test::fresh_dir("ZVA-Setup");
  std::string content = test::pattern_bytes(5 * 2500);
  void SetUp() override {
    test::put_file(root, "public_html/ZVA_Tuvo12-setup.exe", content, kRemoteTime);
    test::put_file(root, "public_html/zva_tuvo12-setup.exe.bak", "eski", kRemoteTime);
    test::put_file(root, "kucuk/zva_tuvo12-setup.exe", "yanlış harfler", kRemoteTime);
  }
  // A session to the plain loopback servers, which the settings allow here.
  static std::unique_ptr<net::Session> session(net::Protocol protocol, const net::Limits& limits = {}) {
    auto s = std::make_unique<net::Session>(protocol, "ZEVA FTP Alıcısı");
    s->set_plain_allowed(true);
    s->set_limits(limits);
    return s;
  }
  RemoteFill connect(net::Session& s, const std::string& server) {
    return connect_and_list(s, server, "zevaguncel", kDefaultPassword, kRemoteFolder, kSetupFileName);
  }
  // The old downloaded setup file, which a failed download must leave as it is.
  void put_old_setup() { test::put_file(downloads, kSetupFileName, "eski kurulum", kRemoteTime - 86400); }
  std::vector<std::string> downloads_folder() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(downloads)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(UpdateServer, FtpListingShowsTheSetupFileWithSizeAndTime) {
  auto server = LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword);
  auto s = session(net::Protocol::Ftp);
  RemoteFill fill = connect_and_list(*s, " " + server->address() + " ", "zevaguncel ", kDefaultPassword,
                                     kRemoteFolder, kSetupFileName);
  ASSERT_TRUE(fill.connected) << s->error_text();
  EXPECT_FALSE(fill.failed_step);
  EXPECT_EQ(fill.current_dir, "/public_html");
  ASSERT_EQ(fill.shown.size(), 1u);
  EXPECT_EQ(fill.shown[0].name, kSetupFileName);
  EXPECT_EQ(fill.shown[0].size, content.size());
  EXPECT_EQ(fill.shown[0].time, kRemoteTime);
  EXPECT_EQ(GETSIZE_(fill.listing, kSetupFileName), content.size());

  auto lower = session(net::Protocol::Ftp);
  fill = connect_and_list(*lower, server->address(), "zevaguncel", kDefaultPassword, "kucuk", kSetupFileName);
  EXPECT_TRUE(fill.shown.empty());  // only the exact name counts

  auto none = session(net::Protocol::Ftp);
  fill = connect_and_list(*none, server->address(), "zevaguncel", kDefaultPassword, "", kSetupFileName);
  EXPECT_EQ(fill.current_dir, "/");  // an empty folder text lists the login folder
  EXPECT_TRUE(fill.shown.empty());

  auto missing = session(net::Protocol::Ftp);
  fill = connect_and_list(*missing, server->address(), "zevaguncel", kDefaultPassword, "yok", kSetupFileName);
  EXPECT_TRUE(fill.connected);
  EXPECT_TRUE(fill.failed_step);
  EXPECT_NE(missing->error(), 0);
}

TEST_F(UpdateServer, ARefusedLoginLeavesNoConnection) {
  auto server = LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword);
  auto s = session(net::Protocol::Ftp);
  const RemoteFill fill = connect_and_list(*s, server->address(), "zevaguncel", "yanlış", kRemoteFolder, kSetupFileName);
  EXPECT_FALSE(fill.connected);
  EXPECT_TRUE(fill.shown.empty());
  EXPECT_EQ(s->error(), 67);
}

TEST_F(UpdateServer, AGoodFtpDownloadReplacesTheOldSetupFileWhole) {
  put_old_setup();
  const fs::path log = test::fresh_dir("log") / "server.log";
  auto server = LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword, false, {"--log", log.string()});
  auto s = session(net::Protocol::Ftp);
  const RemoteFill fill = connect(*s, server->address());
  ASSERT_EQ(fill.shown.size(), 1u);
  std::vector<int> blocks;
  const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads,
                                   [&](int n) { blocks.push_back(n); });
  EXPECT_EQ(d.result, Download::Done) << d.reason << s->error_text();
  EXPECT_EQ(d.bytes, content.size());
  EXPECT_EQ(d.file, downloads / kSetupFileName);
  EXPECT_EQ(test::read_file(downloads / kSetupFileName), content);
  EXPECT_EQ(blocks, (std::vector<int>{1, 2, 3, 4, 5, 6}));  // five full blocks and the empty last read
  EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
  // The download goes over the connection and login of the listing.
  const std::string heard = test::read_file(log);
  EXPECT_EQ(heard.find("USER"), heard.rfind("USER")) << heard;
  EXPECT_NE(heard.find("RETR"), std::string::npos) << heard;
}

TEST_F(UpdateServer, AnInterruptedHttpDownloadFailsAndTheOldSetupFileStays) {
  put_old_setup();
  auto server = LoopbackServer::http(root, {"--break-after", "6000"});
  auto s = session(net::Protocol::Http);
  const RemoteFill fill = connect(*s, "http://" + server->address());
  ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
  EXPECT_EQ(fill.shown[0].size, content.size());  // from the server's HEAD answer
  EXPECT_EQ(fill.shown[0].time, kRemoteTime);
  const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
  EXPECT_EQ(d.result, Download::Broken);
  EXPECT_NE(d.reason.find("eksik"), std::string::npos) << d.reason;
  EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
  EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});  // no temporary left
}

// A server that sends the file in chunks announces no length, so nothing but
// the transfer's own ending tells a whole file from a broken one; even a whole
// one is not known to be complete, so it is kept beside the old setup file.
TEST_F(UpdateServer, AChunkedHttpDownloadIsKeptUnverifiedOnlyWhenItEndsCleanly) {
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "broken off" : "whole");
    put_old_setup();
    std::vector<std::string> options{"--chunked"};
    if (broken) options.insert(options.end(), {"--break-after", "6500"});
    auto server = LoopbackServer::http(root, options);
    auto s = session(net::Protocol::Http);
    const RemoteFill fill = connect(*s, "http://" + server->address());
    ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
    ASSERT_EQ(GETSIZE_(fill.listing, kSetupFileName), std::nullopt) << "no length announced";
    const Download d = download_file(*s, kSetupFileName, std::nullopt, downloads, {});
    EXPECT_TRUE(test::read_file(downloads / kSetupFileName) == "eski kurulum") << "the old file replaced";
    if (broken) {
      EXPECT_EQ(d.result, Download::Broken);
      EXPECT_FALSE(d.reason.empty());
      EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
    } else {
      EXPECT_EQ(d.result, Download::Unverified) << d.reason;
      EXPECT_TRUE(test::read_file(downloads / "ZVA_Tuvo12-setup.exe.dogrulanmadi") == content);
      EXPECT_EQ(d.file, downloads / "ZVA_Tuvo12-setup.exe.dogrulanmadi");
      fs::remove(d.file);
    }
  }
}

// The file changes on the server after the listing: shorter or longer than
// listed, it is not taken, and the box says which.
TEST_F(UpdateServer, AFileOfAnotherSizeThanListedIsNotTaken) {
  const struct {
    std::size_t size;
    const char* said;
  } cases[] = {{4000, "Dosya eksik geldi"}, {15000, "Dosyanın boyu listedekinden farklı"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    put_old_setup();
    test::put_file(root, "public_html/ZVA_Tuvo12-setup.exe", content, kRemoteTime);
    auto server = LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword);
    auto s = session(net::Protocol::Ftp);
    const RemoteFill fill = connect(*s, server->address());
    ASSERT_EQ(fill.shown.size(), 1u);
    test::put_file(root, "public_html/ZVA_Tuvo12-setup.exe", test::pattern_bytes(c.size), kRemoteTime);
    const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
    EXPECT_EQ(d.result, Download::Broken);
    EXPECT_EQ(d.reason.rfind(c.said, 0), 0u) << d.reason;
    EXPECT_NE(d.reason.find(std::to_string(c.size) + " / 12500"), std::string::npos) << d.reason;
    EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
    EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
  }
}

// A SIZE answer that lies never delimits the body: a longer body than the
// listed size is refused, and a size that is no number (here negative) is an
// unknown one, so the whole body is kept only beside the setup file.
TEST_F(UpdateServer, AnFtpSizeAnswerThatLiesNeverYieldsATruncatedSetupFile) {
  const struct {
    const char* said_size;
    std::size_t sent;
    Download::Result result;
    std::string reason;
  } cases[] = {
      {"100000", 100010, Download::Broken, "Dosyanın boyu listedekinden farklı (100010 / 100000 bayt)"},
      {"-5", 100000, Download::Unverified, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said_size);
    put_old_setup();
    const std::string body = test::pattern_bytes(c.sent);
    test::put_file(root, "public_html/ZVA_Tuvo12-setup.exe", body, kRemoteTime);
    auto server = LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword, false, {"--size", c.said_size});
    auto s = session(net::Protocol::Ftp);
    const RemoteFill fill = connect(*s, server->address());
    ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
    const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
    EXPECT_EQ(d.result, c.result) << d.reason;
    EXPECT_EQ(d.reason, c.reason);
    EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
    const fs::path unverified = downloads / "ZVA_Tuvo12-setup.exe.dogrulanmadi";
    if (c.result == Download::Unverified) {
      EXPECT_TRUE(test::read_file(unverified) == body) << "the whole body, not the part SIZE named";
      fs::remove(unverified);
    }
    EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
  }
}

// An empty setup file is never an update: listed as 0 bytes or of unknown
// size, by FTP or HTTP.
TEST_F(UpdateServer, AnEmptySetupFileIsRefused) {
  test::put_file(root, "public_html/ZVA_Tuvo12-setup.exe", "", kRemoteTime);
  const struct {
    const char* what;
    bool ftp;
    std::vector<std::string> options;
  } cases[] = {
      {"FTP, listed as 0 bytes", true, {}},
      {"FTP, size unknown", true, {"--size", "-5"}},
      {"HTTP, Content-Length 0", false, {}},
      {"HTTP, no length", false, {"--no-length"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put_old_setup();
    auto server = c.ftp ? LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword, false, c.options)
                        : LoopbackServer::http(root, c.options);
    auto s = session(c.ftp ? net::Protocol::Ftp : net::Protocol::Http);
    const RemoteFill fill = connect(*s, (c.ftp ? "" : "http://") + server->address());
    ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
    const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
    EXPECT_EQ(d.result, Download::Broken);
    EXPECT_EQ(d.reason, "Server'deki ZVA_Tuvo12-setup.exe dosyası boş (0 bayt); güncelleme olamaz");
    EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
    EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
  }
}

// Proxies of the environment are never used: with ftp_proxy, ALL_PROXY and
// the others naming a recording proxy, nothing reaches it and the transfers
// go straight to the server. A proxy named in the window is used as a tunnel
// only: it hears CONNECT and no login, and its refusal fails the connection.
TEST_F(UpdateServer, OnlyTheWindowsProxyIsUsedAndOnlyAsATunnel) {
  const fs::path proxy_log = test::fresh_dir("proxy") / "heard.log";
  auto proxy = LoopbackServer::recorder(proxy_log);
  const std::string proxy_url = "http://" + proxy->address();
  for (const bool ftp : {true, false}) {
    SCOPED_TRACE(ftp ? "FTP" : "HTTP");
    const fs::path log = test::fresh_dir("log") / "server.log";
    auto server = ftp ? LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword, false, {"--log", log.string()})
                      : LoopbackServer::http(root, {"--log", log.string()});
    const std::string address = (ftp ? "" : "http://") + server->address();
    {
      std::vector<std::unique_ptr<test::ScopedEnv>> env;
      for (const char* name : {"ftp_proxy", "FTP_PROXY", "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                               "ALL_PROXY"})
        env.push_back(std::make_unique<test::ScopedEnv>(name, proxy_url.c_str()));
      env.push_back(std::make_unique<test::ScopedEnv>("no_proxy", nullptr));
      env.push_back(std::make_unique<test::ScopedEnv>("NO_PROXY", nullptr));
      put_old_setup();
      auto s = session(ftp ? net::Protocol::Ftp : net::Protocol::Http);
      const RemoteFill fill = connect(*s, address);
      ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
      const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
      EXPECT_EQ(d.result, Download::Done) << d.reason << s->error_text();
      EXPECT_TRUE(test::read_file(downloads / kSetupFileName) == content);
      EXPECT_EQ(test::read_file(proxy_log), "") << "the environment's proxy was used";
    }
    const std::string heard_before = test::read_file(log);
    auto s = session(ftp ? net::Protocol::Ftp : net::Protocol::Http);
    s->set_proxy(proxy->address());
    const RemoteFill fill = connect(*s, address);
    EXPECT_FALSE(fill.connected);
    EXPECT_EQ(s->error(), 7);
    EXPECT_EQ(s->error_text(), "Proxy server'e bağlantı açmadı (HTTP 502)");
    const std::string heard = test::read_file(proxy_log);
    EXPECT_EQ(heard.rfind("CONNECT " + server->address() + " ", 0), 0u) << heard;
    EXPECT_EQ(heard.find(kDefaultPassword), std::string::npos) << heard;
    EXPECT_EQ(heard.find("Authorization"), std::string::npos) << heard;
    EXPECT_EQ(test::read_file(log), heard_before) << "the server heard from the proxy";
    fs::remove(proxy_log);
  }
}

// The trust store follows SSL_CERT_FILE: a server whose certificate a test CA
// signed is refused until that CA is named there, and then the download is
// complete, by FTP over TLS and by HTTPS, with no plain transfer allowed.
TEST_F(UpdateServer, ATlsDownloadSucceedsWithTheCaThatSslCertFileNames) {
  for (const bool ftp : {true, false}) {
    SCOPED_TRACE(ftp ? "FTP over TLS" : "HTTPS");
    put_old_setup();
    const fs::path ca = test::fresh_dir("ca") / "ca.pem";
    auto server = ftp ? LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword, true, {"--ca", ca.string()})
                      : LoopbackServer::http(root, {"--ca", ca.string()});
    const std::string address = (ftp ? "" : "https://") + server->address();
    {
      test::ScopedEnv no_store("SSL_CERT_FILE", nullptr);
      net::Session s(ftp ? net::Protocol::Ftp : net::Protocol::Http, "ZEVA FTP Alıcısı");
      EXPECT_FALSE(connect(s, address).connected);
      EXPECT_NE(s.error(), 0);
    }
    test::ScopedEnv store("SSL_CERT_FILE", ca.c_str());
    net::Session s(ftp ? net::Protocol::Ftp : net::Protocol::Http, "ZEVA FTP Alıcısı");
    ASSERT_FALSE(s.plain_allowed());
    const RemoteFill fill = connect(s, address);
    ASSERT_TRUE(fill.connected) << s.error_text();
    ASSERT_EQ(fill.shown.size(), 1u) << s.error_text();
    const Download d = download_file(s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
    EXPECT_EQ(d.result, Download::Done) << d.reason << s.error_text();
    EXPECT_TRUE(test::read_file(downloads / kSetupFileName) == content);
    EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
  }
}

// Hostile answers without a size, or that never end: the old setup file stays
// byte for byte, nothing beyond the largest size is written, and a body of
// unknown length that does end is kept only beside it.
TEST_F(UpdateServer, BodiesWithoutASizeAndEndlessOrDrippingOnesNeverReplaceTheSetupFile) {
  const std::string big = test::pattern_bytes(10000);
  test::put_file(root, "public_html/ZVA_Tuvo12-setup.exe", big, kRemoteTime);
  const struct {
    const char* what;
    std::vector<std::string> options;
    net::Limits limits;
    Download::Result result;
    const char* said;
    std::size_t kept;  // bytes of the unverified copy; 0: none
  } cases[] = {
      {"cut short, no length", {"--no-length", "--break-after", "3000"}, {}, Download::Unverified, "", 3000},
      {"whole, no length", {"--no-length"}, {}, Download::Unverified, "", 10000},
      {"endless, no length", {"--endless"}, {64 * 1024, 60, 1024}, Download::Broken,
       "Dosya indirme sınırından (65536 bayt) büyük", 0},
      {"one byte a minute", {"--drip", "60"}, {1 << 20, 2, 1024}, Download::Broken,
       "İşlem süre sınırını (2 saniye) aştı", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put_old_setup();
    const std::string old_setup = test::read_file(downloads / kSetupFileName);
    auto server = LoopbackServer::http(root, c.options);
    auto s = session(net::Protocol::Http, c.limits);
    const RemoteFill fill = connect(*s, "http://" + server->address());
    ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
    std::uint64_t written = 0;
    const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads,
                                     [&](int blocks) { written = std::uint64_t(blocks) * kBlockSize; });
    EXPECT_EQ(d.result, c.result) << d.reason;
    EXPECT_EQ(d.reason, c.said);
    EXPECT_LE(written, c.limits.max_file_size + kBlockSize);
    EXPECT_LE(d.bytes, c.limits.max_file_size);
    EXPECT_TRUE(test::read_file(downloads / kSetupFileName) == old_setup) << "the old file replaced";
    const fs::path unverified = downloads / "ZVA_Tuvo12-setup.exe.dogrulanmadi";
    if (c.kept) {
      EXPECT_TRUE(test::read_file(unverified) == big.substr(0, c.kept));
      fs::remove(unverified);
    }
    EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
  }
}

// Sizes no setup program has, listed or announced, are refused before the
// transfer starts: the server is never asked for the file.
TEST_F(UpdateServer, AbsurdSizesAreRefusedBeforeTheDownloadStarts) {
  put_old_setup();
  for (const char* size : {"999999999999999", "9223372036854775808", "99999999999999999999999"}) {
    for (const bool ftp : {true, false}) {
      SCOPED_TRACE(std::string(ftp ? "FTP SIZE " : "HTTP Content-Length ") + size);
      const fs::path log = test::fresh_dir("log") / "server.log";
      auto server = ftp ? LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword, false,
                                              {"--size", size, "--log", log.string()})
                        : LoopbackServer::http(root, {"--length", size, "--log", log.string()});
      auto s = session(ftp ? net::Protocol::Ftp : net::Protocol::Http);
      const RemoteFill fill = connect(*s, (ftp ? "" : "http://") + server->address());
      ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
      const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
      EXPECT_EQ(d.result, Download::Broken);
      EXPECT_EQ(d.reason, "Dosyanın boyu (" + std::to_string(*net::parse_size(size)) +
                              " bayt) indirme sınırını (1073741824 bayt) aşıyor");
      const std::string heard = test::read_file(log);
      EXPECT_EQ(heard.find(ftp ? "RETR" : "GET /public_html/ZVA"), std::string::npos) << heard;
      EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
      EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
    }
  }
}

// A download that the folder's free space cannot hold is refused before
// anything is written: a known size must fit, and with no size known, the
// largest download must.
TEST_F(UpdateServer, ADownloadTheFreeSpaceCannotHoldIsRefused) {
  put_old_setup();
  const net::Limits huge{std::uint64_t(1) << 62, 60, 1024};
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string needed;
  } cases[] = {
      {"listed size", {"--length", std::to_string(std::uint64_t(1) << 61)}, std::to_string(std::uint64_t(1) << 61)},
      {"no size known", {"--no-length"}, std::to_string(huge.max_file_size)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = LoopbackServer::http(root, c.options);
    auto s = session(net::Protocol::Http, huge);
    const RemoteFill fill = connect(*s, "http://" + server->address());
    ASSERT_EQ(fill.shown.size(), 1u) << s->error_text();
    const Download d = download_file(*s, kSetupFileName, GETSIZE_(fill.listing, kSetupFileName), downloads, {});
    EXPECT_EQ(d.result, Download::Broken);
    EXPECT_EQ(d.reason.rfind("İndirme klasöründe yeterli boş yer yok (" + c.needed + " bayt gerekli, ", 0), 0u)
        << d.reason;
    EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
    EXPECT_EQ(downloads_folder(), std::vector<std::string>{kSetupFileName});
  }
}

TEST_F(UpdateServer, AMissingRemoteFileOrLocalFolderIsReportedThroughTheSession) {
  auto server = LoopbackServer::ftp(root, "zevaguncel", kDefaultPassword);
  auto s = session(net::Protocol::Ftp);
  ASSERT_TRUE(connect(*s, server->address()).connected);
  Download d = download_file(*s, "yok.exe", std::nullopt, downloads, {});
  EXPECT_EQ(d.result, Download::NotOpened);
  EXPECT_EQ(s->error(), 78);
  d = download_file(*s, kSetupFileName, content.size(), downloads / "yok", {});
  EXPECT_EQ(d.result, Download::NoLocalFile);
  EXPECT_EQ(s->error(), net::kLocalFileError);
  EXPECT_NE(s->error_text().find("Yerel dosya oluşturulamadı"), std::string::npos);
}

} // namespace
} // namespace zeva::updater
