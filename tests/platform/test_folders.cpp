#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

TEST(Folders, DocumentsFolderFromUserDirs) {
  fs::path dirs = config_dir() / "user-dirs.dirs";
  fs::remove(dirs);
  EXPECT_EQ(documents_dir(), home_dir() / "Documents");
  struct Case {
    std::string line;
    fs::path want;
  };
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"", home_dir() / "Belgeler"},
      {"  XDG_DOCUMENTS_DIR=\"/srv/belge ler\"", "/srv/belge ler"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"", home_dir() / "a\"b"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", home_dir() / "Documents"},      // disabled: the home folder itself
      {"XDG_DOCUMENTS_DIR=\"relative/x\"", home_dir() / "Documents"},  // not allowed by the format
      {"# XDG_DOCUMENTS_DIR=\"$HOME/x\"", home_dir() / "Documents"},
  };
  for (const auto& c : cases) {
    std::ofstream(dirs) << "XDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\n" << c.line << "\n";
    EXPECT_EQ(documents_dir().lexically_normal(), c.want.lexically_normal()) << c.line;
  }
  fs::remove(dirs);
  EXPECT_EQ(kdata_dir(), home_dir() / "ZEVA_KData");
  EXPECT_EQ(setup_download_dir(), home_dir() / "ZVA-Setup");
  EXPECT_EQ(temp_dir(), test::home_dir() / "tmp");
}

TEST(Folders, FilesCopiedFromWindowsAreFoundInAnyCase) {
  fs::path dir = test::fresh_dir("case");
  fs::create_directories(dir / "Data" / "OPERATIONS" / "Çiftlik");
  std::ofstream(dir / "Data" / "OPERATIONS" / "Çiftlik" / "zvarefmat.dbf") << "x";
  std::ofstream(dir / "Data" / "KULLANICIID.DBF") << "x";
  EXPECT_EQ(find_existing_path(dir / "DATA" / "operations" / "çİftlİk" / "ZVAREFMAT.DBF"),
            dir / "Data" / "OPERATIONS" / "Çiftlik" / "zvarefmat.dbf");
  EXPECT_EQ(find_existing_path(dir / "data" / "kullaniciid.dbf"), dir / "Data" / "KULLANICIID.DBF");
  // The exact name wins, and a missing file comes back as asked.
  std::ofstream(dir / "Data" / "kullaniciid.dbf") << "y";
  EXPECT_EQ(find_existing_path(dir / "Data" / "kullaniciid.dbf"), dir / "Data" / "kullaniciid.dbf");
  EXPECT_EQ(find_existing_path(dir / "Data" / "none.dbf"), dir / "Data" / "none.dbf");
  EXPECT_EQ(fold_file_name("İIıiŞĞÇ.DBF"), "iiiişğç.dbf");
}

} // namespace
} // namespace zeva
