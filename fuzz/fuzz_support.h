#pragma once
// What the fuzz targets share: a private scratch folder (on /dev/shm when there
// is one: the targets write and sync files on every input), the home, settings
// and program folders moved into it so that nothing outside is read or
// written, and a fresh session per input whose message service shows nothing.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/folder_set.h"
#include "platform/message_service.h"
#include "platform/session.h"

namespace zeva::fuzz {

class Silent : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override { return box.default_answer; }
};

inline const std::filesystem::path& scratch() {
  // Never destroyed: the exit handler below still needs it.
  static const std::filesystem::path* dir = [] {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string tmpl = base + "/zeva-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    auto* d = new std::filesystem::path(tmpl);
    std::filesystem::create_directories(*d / "config");
    ::setenv("HOME", d->c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (*d / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", d->c_str(), 1);
    ::setenv("TMPDIR", d->c_str(), 1);
    std::filesystem::create_directories(*d / "farm");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch(), ec);
    });
    return d;
  }();
  return *dir;
}

// A fresh program state for one input, with the silent message service.
struct FreshSession {
  FreshSession() {
    scratch();
    static const auto silent = std::make_shared<Silent>();
    set_message_service(silent);
    FolderSet& f = folder_set();
    f.PROGFOLDER = f.DATAROOT = f.DATAFOLDER = f.FARMFOLDER = scratch() / "farm";
  }
  Session session;
};

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Writes the bytes as scratch()/name and returns its path.
inline std::filesystem::path put_file(const std::string& name, std::string_view content) {
  const std::filesystem::path p = scratch() / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  return p;
}

} // namespace zeva::fuzz
