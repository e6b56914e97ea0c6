// INI files: the profile-file reader (INIFILE) and the settings store behind the
// registry, each reading the input as its file, then writing one value into it.
#include "common/ini_file.h"
#include "fuzz_support.h"
#include "platform/registry.h"
#include "platform/settings.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  const std::string_view text = fuzz::bytes(data, size);

  INIFILE ini((fuzz::put_file("P.INI", text)).string());
  for (const char* section : {"QENSetings", "Genel", ""}) {
    ini.GETSECTION(section);
    ini.GETSTRING(section, "QENpath");
    ini.GETINT(section, "Sayi");
    ini.GETLOGIC(section, "Acik");
  }
  ini.SETSTRING("Genel", std::string("Yeni"), std::string("değer"));

  std::filesystem::create_directories(settings_file().parent_path());
  fuzz::put_file(std::filesystem::relative(settings_file(), fuzz::scratch()).string(), text);
  std::string why;
  settings_readable(&why);
  read_setting("QENpath");
  find_setting("QENScrPos");
  CLASS_HKCU reg;
  reg.GETSTRING(kSettingsKey, "QENrmdo");
  reg.GETINT(kSettingsKey, "QENrmdo");
  reg.GET_SUBKEY_VALUENAMES("Software\\Korvane_Int");
  write_setting("QENrmdo", "1");
  return 0;
}
