#include <system_error>

#include "shared_tables/farm_table.h"
#include "shared_tables/feed_code_table.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/work_folder.h"
#include "shared_tables/user_table.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "shell/setup.h"
#include "startup/startup.h"

namespace zeva::shell {

namespace fs = std::filesystem;

namespace {

// Copies every file of `from` into `to`, each replacing its target whole.
bool copy_folder(const fs::path& from, const fs::path& to, std::ostream& log) {
  if (!make_folders(to)) {
    log << to.string() << ": " << os_error_text(errno) << "\n";
    return false;
  }
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
    if (!e.is_regular_file()) continue;
    const fs::path target = to / e.path().filename();
    std::string why;
    if (!copy_file_atomically(e.path(), target, &why)) {
      log << target.string() << ": kopyalanamadı (" << why << ")\n";
      return false;
    }
  }
  if (ec) {
    log << from.string() << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}

} // namespace

bool install_help_files(const fs::path& data_source, const fs::path& program_folder, std::ostream& log) {
  std::error_code ec;
  const fs::path help = data_source / "help";
  if (!fs::is_directory(help, ec)) return true;
  FolderChange change;
  std::string why;
  if (!begin_program_folder_change(change, program_folder, &why)) {
    log << why << "\n";
    return false;
  }
  if (!copy_folder(help, program_folder, log)) return false;
  // The guides' pictures, when the guides have any.
  if (!fs::is_directory(help / "yardim", ec)) return true;
  return copy_folder(help / "yardim", program_folder / "yardim", log);
}

int run_setup(const SetupOptions& options, std::ostream& log) {
  std::error_code ec;
  const fs::path prog = fs::absolute(options.program_folder, ec);
  if (prog.empty() || ec) {
    log << "Program klasörü geçersiz.\n";
    return 2;
  }
  if (!make_folders(prog)) {
    log << prog.string() << ": program klasörü oluşturulamadı.\n";
    return 1;
  }

  {
    // The program's own files, copied as a change of the program folder.
    FolderChange change;
    std::string why;
    if (!begin_program_folder_change(change, prog, &why)) {
      log << why << "\n";
      return 1;
    }
    const fs::path fonts = options.data_source / "PDF_Data";
    if (fs::is_directory(fonts, ec) && !copy_folder(fonts, prog / "PDF_Data", log)) return 1;
    if (!install_help_files(options.data_source, prog, log)) return 1;
  }

  std::string error;
  if (!write_setting("QENpath", prog.string(), &error)) {
    log << "QENpath yazılamadı: " << error << "\n";
    return 1;
  }

  FolderSet& f = folder_set();
  f.PROGFOLDER = prog;
  f.DATAROOT = documents_dir() / startup::kDataRootName;
  f.DATAFOLDER = f.DATAROOT / "Data";
  f.FARMCODE = std::string(kBaseFarm);
  f.FARMFOLDER = f.DATAROOT;
  Notice failure;
  if (!KONTPWDBF(&failure)) {
    log << "Kullanıcı tablosu hazırlanamadı: " << failure.text << "\n";
    return 1;
  }
  if (!make_folders(f.DATAROOT)) {
    log << f.DATAROOT.string() << ": " << os_error_text(errno) << "\n";
    return 1;
  }
  if (CheckedFolder data; !open_work_folder(data, f.DATAFOLDER, &error)) {
    log << error << "\n";
    return 1;
  }
  if (!ISISLETMEEXIST(formulation_farm_table_texts(), &failure)) {
    log << "İşletme tablosu oluşturulamadı: " << failure.text << "\n";
    return 1;
  }

  StarterData data;
  const bool have_source = read_starter(options.data_source / "starter", &data, &error);
  if (has_reference_database(f.DATAROOT)) {
    log << "Referans veri tabanı zaten var: " << f.DATAROOT.string() << "\n";
  } else if (!have_source || !write_starter_database(data, f.DATAROOT, &error)) {
    log << "Başlangıç veri tabanı kurulamadı: " << error << "\n";
    return 1;
  } else {
    log << "Başlangıç veri tabanı kuruldu: " << f.DATAROOT.string() << "\n";
  }
  // The samples the feed-code table registers, then the table itself.
  if (have_source) lay_sample_formulas(data.samples, f.DATAFOLDER, log);
  if (!KONTFKODDF(&failure)) {
    log << "Karma yem kodu tablosu hazırlanamadı: " << failure.text << "\n";
    return 1;
  }
  return 0;
}

} // namespace zeva::shell
