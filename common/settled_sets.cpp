#include "common/settled_sets.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace zeva {

namespace {

// What a change is, as the user calls the command that made it.
std::string set_kind_words(const std::string& kind) {
  if (kind == "backup") return "yedekleme";
  if (kind == "restore") return "geri yükleme (Yedekten Al)";
  if (kind == "conversion") return "veritabanı dönüştürme";
  if (kind == "save") return "veritabanı kaydı";
  if (kind == kSetSaveKind) return "set kaydı (set dosyası ve formülleri)";
  return "dosya değişikliği";
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// "<folder> klasöründeki A, B"
std::string files_in(const fs::path& folder, const std::vector<std::string>& names) {
  return folder.string() + " klasöründeki " + joined(names);
}

using FolderFiles = std::vector<std::pair<fs::path, std::vector<std::string>>>;

std::string files_in(const FolderFiles& folders) {
  std::string text;
  for (const auto& [folder, names] : folders) text += (text.empty() ? "" : " ile ") + files_in(folder, names);
  return text;
}

} // namespace

std::string settled_sets_text(const fs::path& folder, const std::vector<SettledSet>& sets) {
  std::string text;
  for (const SettledSet& s : sets) {
    FolderFiles settled;
    if (!s.files.empty()) settled.emplace_back(folder, s.files);
    settled.insert(settled.end(), s.elsewhere.begin(), s.elsewhere.end());
    const std::string kind = set_kind_words(s.kind);
    std::string said;
    if (s.given_up) {
      said = "Bekleyen kısmı bırakılmış bir " + kind + " temizlendi: " + files_in(settled) +
             " bulunduğu gibi bırakıldı, kaydın artık dosyaları silindi.";
    } else if (s.finished) {
      said = "Yarıda kalmış bir " + kind + " tamamlandı: " + files_in(settled) + " yeni halleriyle.";
    } else if (s.changed_nothing) {
      said = "Yarıda kalmış bir " + kind + " hiçbir dosyayı değiştirmeden kesilmişti: " + files_in(settled) +
             " önceki halleriyle duruyor.";
    } else {
      said = "Yarıda kalmış bir " + kind + " geri alındı: " + files_in(settled) + " önceki halleriyle duruyor.";
    }
    if (!s.waiting.empty())
      said += " " + files_in(s.waiting) + " bulunamadı; klasör yerine gelince " +
              (s.finished ? "yeni haline getirilecek." : "önceki haline döndürülecek.");
    if (!s.left.empty()) {
      std::vector<std::string> paths;
      for (const fs::path& p : s.left) paths.push_back(p.string());
      said += " Şu dosyalar bulundukları gibi bırakıldı (kayıttan sonra değiştirilmişler ya da kayda ait kopyaları "
              "kaybolmuş): " +
              joined(paths) + ".";
    }
    text += (text.empty() ? "" : "\r\n\r\n") + said;
  }
  return text;
}

bool all_of_this_run(const std::vector<SettledSet>& sets) {
  return !sets.empty() && std::all_of(sets.begin(), sets.end(), [](const SettledSet& s) { return s.own; });
}

Notice settled_sets_notice(const std::string& text, bool this_run) {
  const std::string head = this_run ? "Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı."
                                    : "Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.";
  return {"Bilgi...", head + "\r\n\r\n" + text, MsgIcon::Information};
}

Notice waiting_save_question(const WaitingSave& w) {
  std::vector<std::string> folders, files;
  for (const auto& [folder, names] : w.waiting) {
    folders.push_back(folder.string());
    files.insert(files.end(), names.begin(), names.end());
  }
  const std::string kind = set_kind_words(w.kind);
  std::string text = "Yarıda kalmış bir " + kind + " şu klasörü bekliyor: " + joined(folders) + "\r\n\r\n" +
                     files_in(w.main_folder, w.main_files) +
                     (w.forward ? " yeni halleriyle kaydedildi; " : " önceki halleriyle duruyor; ") + joined(files) +
                     (w.forward ? " ise klasör yerine gelince (disk takılınca) yeni haline getirilecek."
                                : " ise klasör yerine gelince (disk takılınca) önceki haline döndürülecek.") +
                     "\r\n\r\nKlasör bir daha gelmeyecekse bekleyen kısmı bırakabilirsiniz: veri klasörü olduğu gibi "
                     "kalır; klasör yeniden gelirse oradaki artık dosyalar silinir, " +
                     joined(files) + " olduğu gibi kalır.\r\n\r\nKlasör beklensin mi? (Hayır: bekleyen kısım bırakılır.)";
  return {"Uyarı...", text, MsgIcon::Question};
}

bool give_up_waiting_save(const WaitingSave& w, Notice* failure) {
  std::string why;
  if (give_up_waiting(w.main_folder, w.id, &why)) return true;
  return failed(failure, error_notice("Bekleyen kısım bırakılamadı!\r\n\r\n" + why));
}

bool waits_for(const WaitingSave& w, const fs::path& file) {
  const fs::path folder = file.parent_path().lexically_normal();
  for (const auto& [waiting, names] : w.waiting)
    if (waiting.lexically_normal() == folder &&
        std::find(names.begin(), names.end(), file.filename().string()) != names.end())
      return true;
  return false;
}

} // namespace zeva
