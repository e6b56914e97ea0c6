#include "common/settled_sets.h"

#include <algorithm>
#include <set>

#include "platform/session.h"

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

std::string files_in(const FolderFiles& folders) {
  std::string text;
  for (const auto& [folder, names] : folders) text += (text.empty() ? "" : " ile ") + files_in(folder, names);
  return text;
}

std::string folders_of(const FolderFiles& folders) {
  std::vector<std::string> paths;
  for (const auto& [folder, names] : folders) paths.push_back(folder.string());
  return joined(paths);
}

std::vector<std::string> names_of(const FolderFiles& folders) {
  std::vector<std::string> names;
  for (const auto& [folder, files] : folders) names.insert(names.end(), files.begin(), files.end());
  return names;
}

// "yeni haliyle" of one file, "yeni halleriyle" of several.
std::string as_now(std::size_t files, bool is_new) {
  return std::string(is_new ? "yeni " : "önceki ") + (files == 1 ? "haliyle" : "halleriyle");
}

constexpr const char* kWhenBack = "klasör yerine gelince (programın ya da setin bir sonraki açılışında) ";

// The saves asked about in this run of the program.
struct AskedThisRun {
  std::set<std::string> ids;
};

} // namespace

std::string settled_sets_text(const fs::path& folder, const std::vector<SettledSet>& sets) {
  std::string text;
  for (const SettledSet& s : sets) {
    FolderFiles settled;
    if (!s.files.empty()) settled.emplace_back(folder, s.files);
    settled.insert(settled.end(), s.elsewhere.begin(), s.elsewhere.end());
    const std::string kind = set_kind_words(s.kind);
    const std::string only = s.waiting.empty() ? "" : " yalnızca bulunan klasörlerde";
    const std::size_t count = names_of(settled).size();
    std::string said;
    if (s.changed_nothing) {
      said = "Yarıda kalmış bir " + kind + " hiçbir dosyayı değiştirmeden kesilmişti: " + files_in(settled) + " " +
             as_now(count, false) + " duruyor.";
    } else if (s.finished) {
      said = "Yarıda kalmış bir " + kind + only + " tamamlandı: " + files_in(settled) + " " + as_now(count, true) + ".";
    } else {
      said = "Yarıda kalmış bir " + kind + only + " geri alındı: " + files_in(settled) + " " + as_now(count, false) + " duruyor.";
    }
    if (!s.waiting.empty())
      said += " " + folders_of(s.waiting) + " klasörü bulunamadı; oradaki " + joined(names_of(s.waiting)) + " " +
              kWhenBack + (s.finished ? "yeni haline getirilecek." : "önceki haline döndürülecek.");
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

bool any_waited(const std::vector<SettledSet>& sets) {
  return std::any_of(sets.begin(), sets.end(), [](const SettledSet& s) { return s.waited; });
}

Notice settled_sets_notice(const std::string& text, bool this_run, bool waited) {
  const std::string head = this_run ? "Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı."
                           : waited ? "Önceki bir çalışmada yapılan ve klasörünü bekleyen bir kaydetme şimdi tamamlandı."
                                    : "Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.";
  return {"Bilgi...", head + "\r\n\r\n" + text, MsgIcon::Information};
}

std::vector<WaitingSave> saves_to_ask_about(const std::vector<WaitingSave>& waiting, const fs::path* file) {
  const std::set<std::string>& asked = session().part<AskedThisRun>().ids;
  std::vector<WaitingSave> chosen;
  for (const WaitingSave& w : waiting) {
    if (w.quiet || !w.main_done || asked.count(w.id)) continue;
    if (file) {
      const fs::path folder = file->parent_path().lexically_normal();
      const bool holds = std::any_of(w.waiting.begin(), w.waiting.end(), [&](const auto& f) {
        return f.first.lexically_normal() == folder &&
               std::find(f.second.begin(), f.second.end(), file->filename().string()) != f.second.end();
      });
      if (!holds) continue;
    }
    if (std::none_of(chosen.begin(), chosen.end(), [&](const WaitingSave& c) { return c.id == w.id; }))
      chosen.push_back(w);
  }
  return chosen;
}

Notice waiting_saves_question(const std::vector<WaitingSave>& saves) {
  // A long list shows its first saves; the box's details hold them all.
  constexpr std::size_t kShown = 3;
  std::string list, details;
  for (std::size_t i = 0; i < saves.size(); ++i) {
    const WaitingSave& w = saves[i];
    const std::string one = "Yarıda kalmış bir " + set_kind_words(w.kind) + " şu klasörü bekliyor: " +
                            folders_of(w.waiting) + "\r\n" + files_in(w.main_folder, w.main_files) +
                            " " + as_now(w.main_files.size(), w.forward) + (w.forward ? " kaydedildi; " : " duruyor; ") +
                            joined(names_of(w.waiting)) + " ise " + kWhenBack +
                            (w.forward ? "yeni haline getirilecek." : "önceki haline döndürülecek.");
    if (i < kShown) list += (list.empty() ? "" : "\r\n\r\n") + one;
    details += (details.empty() ? "" : "\n\n") + one;
  }
  if (saves.size() > kShown)
    list += "\r\n\r\n... ve " + std::to_string(saves.size() - kShown) +
            " kaydetme daha (hepsi: Ayrıntıları Göster...)";
  else
    details.clear();
  Notice n{"Uyarı...",
           list + "\r\n\r\nBu uyarı açılışlarda yine gösterilsin mi? (Hayır: bir daha sorulmaz; kaydetme klasör yerine "
                  "gelince yine tamamlanır.)",
           MsgIcon::Question};
  n.details = details;
  return n;
}

bool ask_about_waiting_saves(const std::vector<WaitingSave>& waiting, const AskFn& ask, Notice* failure,
                             const fs::path* file) {
  const std::vector<WaitingSave> saves = saves_to_ask_about(waiting, file);
  if (saves.empty() || !ask) return false;
  std::set<std::string>& asked = session().part<AskedThisRun>().ids;
  for (const WaitingSave& w : saves) asked.insert(w.id);
  if (ask(waiting_saves_question(saves), MsgButtons::YesNo) != MsgAnswer::No) return true;
  for (const WaitingSave& w : saves) {
    std::string why;
    if (!stop_asking(w.main_folder, w.id, &why) && failure)
      *failure = error_notice("Uyarı kapatılamadı!\r\n\r\n" + why);
  }
  return true;
}

} // namespace zeva
