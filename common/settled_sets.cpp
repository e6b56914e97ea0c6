#include "common/settled_sets.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "common/folder_change.h"
#include "common/string_utils.h"
#include "platform/file_io.h"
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
  if (kind == "new_farm") return "yeni işletme oluşturma";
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

// "<folder>/A, <folder>/B"
std::string paths_of(const FolderFiles& folders) {
  std::vector<std::string> paths;
  for (const auto& [folder, files] : folders)
    for (const std::string& f : files) paths.push_back((folder / f).string());
  return joined(paths);
}

// "yeni haliyle" of one file, "yeni halleriyle" of several.
std::string as_now(std::size_t files, bool is_new) {
  return std::string(is_new ? "yeni " : "önceki ") + (files == 1 ? "haliyle" : "halleriyle");
}

// When a waiting file is tried again: every settling of the data folder.
constexpr const char* kWhen = "programın ya da bir setin bir sonraki açılışında";

// Why files of `folders` wait, and what ends the wait (`forward`: their new
// bytes written, else their old ones again). A folder that is there is never
// called missing, nor is a pulled disk spoken of where its folder holds
// files. `copy`: the waiting version at hand in the data folder. `was_empty`:
// a new file whose folder was empty at the save too.
std::string why_waiting(WaitReason reason, const FolderFiles& folders, const std::string& failure, bool forward,
                        const fs::path& copy = {}, bool read_only = false, bool was_empty = false) {
  const std::string held =
      copy.empty() ? ""
                   : " Kaydetmenin set dosyası beklerken " + copy.string() +
                         " olarak da duruyor; set bu dosyadan açılabilir (asıl yerine yazılınca, değiştirilmediyse "
                         "bu kopya silinir).";
  const std::string folder = folders_of(folders), names = joined(names_of(folders));
  const std::string when = std::string(" (") + kWhen + ") ";
  const std::string then = names + " " + (forward ? "yeni haline getirilecek." : "önceki haline döndürülecek.");
  auto there = [&] {
    std::error_code ec;
    return std::any_of(folders.begin(), folders.end(),
                       [&](const auto& f) { return fs::exists(fs::symlink_status(f.first, ec)); });
  };
  switch (reason) {
    case WaitReason::FolderMissing:
      if (!there()) return folder + " klasörü bulunamadı; klasör yerine gelince" + when + then;
      return files_in(folders) + " şimdilik " + (forward ? "yazılamadı" : "önceki haline döndürülemedi") + "; " +
             kWhen + " yeniden denenecek.";
    case WaitReason::EmptyFolder:
      // Nothing tells the set's own empty folder from an empty mount point:
      // only the user's open of the set file there writes it. The Aç dialog
      // opens no file that is not there; the program started with its path does.
      if (was_empty)
        return folder + " klasörü boş; " + names +
               " bu kaydetmeyle ilk kez yazılacaktı ve klasör kaydetme anında da boştu. Bu klasör setin kendi "
               "klasörü de olabilir, çıkarılmış bir diskin boş kalan bağlama noktası da; hangisi olduğu "
               "bilinemediğinden oraya hiçbir şey yazılmadı. Set dosyası bu klasöre yazılacaksa (bağlama "
               "noktasıysa diski taktıktan sonra) programı kapatıp set dosyasının yoluyla yeniden başlatınız: ZEVA_Tuvo12 \"" +
               paths_of(folders) + "\". Set dosyası oraya yazılır, set açılır ve kaydetme tamamlanır." + held;
      return folder + " klasörü var, ama " + names +
             " içinde yok (çıkarılmış bir diskin boş kalan bağlama noktası olabilir); oraya hiçbir şey yazılmadı. "
             "Disk yerine takılınca" + when + then + held;
    case WaitReason::FileMissing:
      return folder + " klasöründe " + names +
             " yok (silinmiş ya da adı değiştirilmiş olabilir, ya da orada başka bir disk takılı); oraya hiçbir şey "
             "yazılmadı. " + names + " kaydetmeden önceki haliyle yerinde olunca" + when + then + held;
    case WaitReason::FolderChanged:
      return names + " bu kaydetmeyle ilk kez yazılacaktı, ama " + folder +
             " klasörü kaydetmeden bu yana değişmiş (orada başka bir disk takılı olabilir ya da klasöre dosya "
             "eklenmiş veya silinmiş); oraya hiçbir şey yazılmadı. Klasör kaydetme anındaki haline dönünce" + when +
             names + " yazılacak." + held;
    case WaitReason::Differs:
      return paths_of(folders) +
             " artık bu kaydetmenin beklediği dosya değil (başka bir disk takılmış ya da set başka bir yerde "
             "kaydedilmiş olabilir); ona dokunulmadı ve kaydetme beklemeye devam ediyor. Doğru disk takılınca" + when +
             then +
             (read_only && !copy.empty()
                  ? " Set bu dosyadan açılırsa dosya olduğu gibi kalır ve kaydetme sona erer; klasör salt okunur "
                    "olduğundan kaydetmenin hali yalnızca veri klasöründeki kopyasında kalır."
                  : " Set bu dosyadan açılırsa dosya olduğu gibi kalır, kaydetmenin hali ise yanına ayrı bir adla "
                    "yazılır.") +
             held;
    case WaitReason::ReadOnly:
      return folder + " klasörü salt okunur; " + names + " yazılamadı. Klasör yazılabilir olunca" + when + then + held;
    case WaitReason::Failed:
      break;
  }
  return names + " yazılamadı" + parenthesized(failure) + "; " + kWhen + " yeniden denenecek." + held;
}

// A waiting file's failure without the path it begins with ("<file>: <reason>").
std::string failure_words(const WaitingSave& w) {
  for (const auto& [folder, names] : w.waiting) {
    for (const std::string& name : names)
      if (const std::string head = (folder / name).string() + ": "; w.failure.starts_with(head))
        return w.failure.substr(head.size());
    if (const std::string head = folder.string() + ": "; w.failure.starts_with(head))
      return w.failure.substr(head.size());
  }
  return w.failure;
}

// Whether the files named include a set file.
bool names_a_set(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& n) { return has_extension(n, {".QEN"}); });
}

// The outbox file of a change that did not go forward, as its record names it:
// never written.
std::string not_delivered_words(const SettledSet& s) {
  return s.not_delivered_new ? s.not_delivered.string() + " yazılmadı (yeni bir dosya olacaktı; hiç oluşturulmadı)"
                             : s.not_delivered.string() + " yazılmadı, kaydetmeden önceki haliyle duruyor";
}

// The questions asked in this run of the program.
struct AskedThisRun {
  std::set<std::string> ids;
};

std::string settled_text(const fs::path& folder, const SettledSet& s) {
  if (s.unreadable) {
    // Its name, then the second names of its change found beside it.
    const std::vector<std::string> own(s.files.begin() + (s.files.empty() ? 0 : 1), s.files.end());
    const std::string theirs = own.empty() ? "" : " ve ona ait gizli dosyalar (" + joined(own) + ")";
    return "Yarıda kalmış bir işlemin kaydı okunamıyor (bozulmuş ya da dışarıdan değiştirilmiş): " +
           (folder / (s.files.empty() ? "" : s.files.front())).string() + ". Kayıt" + theirs +
           " olduğu gibi bırakıldı; hiçbir dosyaya dokunulmadı ve program bu kaydı silmez. Kayıt bir yedekten geri "
           "konulursa işlem bir sonraki açılışta sonuçlandırılır. Yoksa bu klasördeki setleri ve formülleri açıp "
           "denetleyiniz; doğru olduklarından emin olunca kaydı" + (own.empty() ? "" : " ve bu gizli dosyaları") +
           " siz siliniz. O zamana dek bu uyarı her açılışta gösterilir.";
  }
  // A change done and told before: only what its clean-up left went now.
  if (s.cleaned_up) {
    const std::string left = "Daha önce tamamlanan bir " + set_kind_words(s.kind) + " için " + folder.string() +
                             " klasöründe kalan gizli dosyalar ";
    return left + (s.not_ended.empty() ? "kaldırıldı."
                                       : "şimdilik kaldırılamadı" + parenthesized(s.not_ended) + "; " + kWhen +
                                             " yeniden denenecek.");
  }
  FolderFiles settled;
  if (!s.files.empty()) settled.emplace_back(folder, s.files);
  settled.insert(settled.end(), s.elsewhere.begin(), s.elsewhere.end());
  const std::string head = (s.waited ? "Bekleyen bir " : "Yarıda kalmış bir ") +
                           (s.interrupted ? std::string("kaydetme") : set_kind_words(s.kind));
  const std::string except = s.waiting.empty() ? "" : " " + paths_of(s.waiting) + " dışında";
  const std::size_t count = names_of(settled).size();
  std::string said;
  if (s.changed_nothing) {
    std::string what;
    if (count) what = files_in(settled) + " " + as_now(count, false) + " duruyor";
    // The record names the set file it never wrote, and where it lies.
    if (!s.not_delivered.empty()) what += (what.empty() ? "" : "; ") + not_delivered_words(s);
    // Written into the data folder only, their folder is known to no record:
    // the user knows where the set file lies.
    if (!s.not_written.empty())
      what += (what.empty() ? "" : "; ") + joined(s.not_written) +
              (s.not_written.size() == 1
                   ? " yazılmadı, bulunduğu klasörde kaydetmeden önceki haliyle duruyor (yeni bir dosyaysa hiç "
                     "oluşturulmadı)"
                   : " yazılmadı, bulundukları klasörlerde kaydetmeden önceki halleriyle duruyor (yeni "
                     "dosyalarsa hiç oluşturulmadı)");
    said = head + " hiçbir dosyayı değiştirmeden kesilmişti: " + what + ".";
    // What the save was to write is lost with the program that died.
    if (s.kind == kSetSaveKind || names_a_set(s.files) || names_a_set(s.not_written) ||
        names_a_set({s.not_delivered.filename().string()}))
      said += s.own ? " Setin bu kaydetmedeki değişiklikleri kaydedilmedi; seti yeniden kaydediniz."
                    : " Setin bu kaydetmedeki değişiklikleri kaydedilmedi; seti açıp değişiklikleri yeniden yapınız "
                      "ve kaydediniz.";
    else if (s.interrupted)
      said += " Bu kaydetmedeki değişiklikler kaydedilmedi; değişiklikleri yeniden yapıp kaydediniz.";
  } else if (settled.empty()) {
    said = head + except + " sonuçlandı.";
  } else if (s.finished) {
    said = head + except + " tamamlandı: " + files_in(settled) + " " + as_now(count, true) + ".";
  } else {
    said = head + except + " geri alındı: " + files_in(settled) + " " + as_now(count, false) + " duruyor" +
           (s.not_delivered.empty() ? "" : "; " + not_delivered_words(s)) + ".";
  }
  if (!s.waiting.empty())
    said += " " + why_waiting(s.reason, s.waiting, s.failure, s.finished, s.copy, s.read_only,
                              s.empty_at_save);
  for (const auto& [kept, beside] : s.kept_beside)
    said += " " + kept.string() +
            " bu kaydetmeden sonra değiştirilmiş (set başka bir bilgisayarda kaydedilmiş olabilir); olduğu gibi "
            "bırakıldı, kaydetmenin onun için yazamadığı hali " +
            (beside.parent_path() == kept.parent_path() ? "yanına" : "veri klasörüne") + " yazıldı: " +
            beside.string() + ".";
  for (const NotRemoved& n : s.not_removed) {
    said += " " + n.copy.string() +
            " (kaydetmenin set dosyası beklerken veri klasöründe duran kopyası) artık gerekmiyor, ancak silinemedi";
    // What stands at its lock file's name keeps it: both go.
    said += n.in_the_way.empty() ? parenthesized(n.why) + "; bu dosyayı silebilirsiniz."
                                 : ": gizli kilit dosyasının yerinde " + n.what + " var (" + n.in_the_way.string() +
                                       "). İkisini de silebilirsiniz.";
  }
  if (!s.left.empty()) {
    std::vector<std::string> paths;
    for (const fs::path& p : s.left) paths.push_back(p.string());
    said += " Şu dosyalar bulundukları gibi bırakıldı (kayıttan sonra değiştirilmişler ya da kayda ait kopyaları "
            "kaybolmuş): " +
            joined(paths) + ".";
  }
  if (!s.not_ended.empty())
    said += " Kaydın kendisi şimdilik kaldırılamadı" + parenthesized(s.not_ended) + "; " + kWhen + " kaldırılacak.";
  if (!s.warning.empty()) said += "\r\n" + s.warning;
  return said;
}

// One waiting save, all of it: what is saved, which file waits and why.
std::string waiting_text(const WaitingSave& w) {
  std::string text = "Bekleyen bir " + set_kind_words(w.kind) + ": ";
  const std::string main = w.main_files.empty() ? "" : files_in(w.main_folder, w.main_files);
  if (w.forward)
    text += (main.empty() ? "" : main + " bu kaydetmeyle kaydedildi, ") + paths_of(w.waiting) +
            " ise henüz yazılamadı.";
  else
    text += "geri alındı; " + (main.empty() ? "" : main + " " + as_now(w.main_files.size(), false) + " duruyor, ") +
            paths_of(w.waiting) + " ise henüz önceki haline döndürülemedi.";
  return text + "\r\n" + why_waiting(w.reason, w.waiting, w.failure, w.forward, w.copy, w.read_only, w.empty_at_save);
}

// Why a save's files wait, in a few words; as why_waiting() says it, a folder
// that is there is never called missing.
std::string short_why(const WaitingSave& w) {
  switch (w.reason) {
    case WaitReason::FolderMissing: {
      std::error_code ec;
      const bool there = std::any_of(w.waiting.begin(), w.waiting.end(),
                                     [&](const auto& f) { return fs::exists(fs::symlink_status(f.first, ec)); });
      if (!there) return "klasörü bulunamadı";
      return w.forward ? "şimdilik yazılamadı" : "şimdilik önceki haline döndürülemedi";
    }
    case WaitReason::EmptyFolder: return "klasörü boş (disk çıkarılmış olabilir)";
    case WaitReason::FileMissing: return "klasöründe yok";
    case WaitReason::FolderChanged: return "klasörü kaydetmeden bu yana değişmiş";
    case WaitReason::Differs: return "yerinde başka bir dosya var";
    case WaitReason::ReadOnly: return "klasörü salt okunur";
    case WaitReason::Failed: break;
  }
  return "yazılamadı" + parenthesized(failure_words(w));
}

// One waiting save in one line: its waiting file and why it waits.
std::string waiting_line(const WaitingSave& w) { return paths_of(w.waiting) + ": " + short_why(w); }

} // namespace

std::string settled_sets_text(const fs::path& folder, const std::vector<SettledSet>& sets) {
  std::string text;
  for (const SettledSet& s : sets) text += (text.empty() ? "" : "\r\n\r\n") + settled_text(folder, s);
  return text;
}

bool all_of_this_run(const std::vector<SettledSet>& sets) {
  return !sets.empty() &&
         std::all_of(sets.begin(), sets.end(), [](const SettledSet& s) { return s.own || s.told_before; });
}

namespace {

// Clean-ups of changes done and told before: the head never speaks of them
// beside other changes, each of which has its own words.
std::vector<SettledSet> but_clean_ups(const std::vector<SettledSet>& sets) {
  std::vector<SettledSet> rest;
  std::copy_if(sets.begin(), sets.end(), std::back_inserter(rest), [](const SettledSet& s) { return !s.cleaned_up; });
  return rest;
}

} // namespace

bool any_waited(const std::vector<SettledSet>& sets) {
  return std::any_of(sets.begin(), sets.end(), [](const SettledSet& s) { return s.waited; });
}

Notice settled_sets_notice(const std::string& text, bool this_run, bool waited, bool ended, std::size_t count) {
  const std::string now = ended ? " şimdi sonuçlandırıldı." : " henüz sonuçlanmadı.";
  const std::string saves = count > 1 ? std::to_string(count) + " kaydetme" : "bir kaydetme";
  // Else a program stopped half-way: this one in an earlier run, or another
  // one (killed while it saved) whose change this one settles.
  const std::string head = this_run ? "Daha önce yarıda kalan " + saves + now
                           : waited ? (count > 1 ? "Önceki çalışmalarda" : "Önceki bir çalışmada") +
                                          std::string(" yapılan ve bekleyen ") + saves + now
                                    : "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir "
                                      "işlemin ortasında kapanmıştı.";
  return {"Bilgi...", head + "\r\n\r\n" + text, MsgIcon::Information};
}

Notice settled_sets_notice(const std::string& text, const std::vector<SettledSet>& all) {
  // A clean-up finished is no change cut off: only clean-ups, it says so.
  const std::vector<SettledSet> sets = but_clean_ups(all);
  if (sets.empty() && !all.empty()) {
    const bool ended = std::all_of(all.begin(), all.end(), [](const SettledSet& s) { return s.not_ended.empty(); });
    const std::string changes = all.size() > 1 ? std::to_string(all.size()) + " işlemin" : "bir işlemin";
    return {"Bilgi...",
            "Daha önce tamamlanan " + changes + " yarım kalan temizliği " +
                (ended ? "şimdi bitirildi." : "henüz bitirilemedi.") + "\r\n\r\n" + text,
            MsgIcon::Information};
  }
  // A damaged record says nothing of how it came to be there.
  if (!sets.empty() && std::all_of(sets.begin(), sets.end(), [](const SettledSet& s) { return s.unreadable; }))
    return {"Uyarı...", text, MsgIcon::Exclamation};
  // Whether the head may say a save was ended now: one of the saves it speaks
  // of no longer waits and its record is gone.
  const bool this_run = all_of_this_run(sets), waited = any_waited(sets);
  const auto spoken_of = [&](const SettledSet& s) { return this_run || s.waited; };
  const auto ended_now = [&](const SettledSet& s) {
    return spoken_of(s) && s.waiting.empty() && s.not_ended.empty();
  };
  const std::size_t ended = std::size_t(std::count_if(sets.begin(), sets.end(), ended_now));
  // The head counts the saves it says were ended, or else those still open.
  return settled_sets_notice(text, this_run, waited, ended > 0,
                             ended > 0 ? ended : std::size_t(std::count_if(sets.begin(), sets.end(), spoken_of)));
}

std::string parenthesized(const std::string& reason) {
  if (reason.empty()) return {};
  const bool stop = reason.back() == '.' && !reason.ends_with("..");
  return " (" + reason.substr(0, reason.size() - (stop ? 1 : 0)) + ")";
}

std::string waiting_version_text(const WaitingSave& w, bool why_said) {
  std::string text = "Set, bekleyen bir kaydetmenin haliyle açıldı: " + paths_of(w.waiting) +
                     " diskte hâlâ o kaydetmeden önceki haliyle duruyor.";
  if (!why_said) text += " " + why_waiting(w.reason, w.waiting, w.failure, w.forward, w.copy, w.read_only, w.empty_at_save);
  return text + " Set dosyası kaydedilince önce bu kaydetme tamamlanır.";
}

Notice copy_overwrite_question(const fs::path& copy, const fs::path& target) {
  return {"Uyarı...",
          copy.string() + " dosyası, bekleyen bir set kaydının henüz yazamadığı " + target.string() +
              " dosyasının kaydetmeden önceki halini taşıyor (onun bir kopyası ya da aynı disk başka bir yerde "
              "olabilir).\r\n\r\n" +
              copy.string() + " de kaydetmenin yeni haline getirilsin mi? (Hayır: dosya olduğu gibi açılır; kaydetme " +
              target.string() + " için beklemeye devam eder.)",
          MsgIcon::Question};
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
  // One line a save, and at most kAll of them: a longer list shows its first
  // kShown and how many more. The details hold every save's whole account.
  constexpr std::size_t kAll = 6, kShown = kAll - 1;
  const bool one = saves.size() == 1;
  std::string text = one ? "Bekleyen bir set kaydı (set dosyası ve formülleri) var; set dosyası henüz yazılamadı "
                           "(ayrıntısı: Ayrıntıları Göster...):\r\n"
                         : "Bekleyen " + std::to_string(saves.size()) +
                               " set kaydı (set dosyası ve formülleri) var; set dosyaları henüz yazılamadı (her "
                               "birinin ayrıntısı: Ayrıntıları Göster...):\r\n";
  std::string details;
  for (std::size_t i = 0; i < saves.size(); ++i) {
    if (saves.size() <= kAll || i < kShown) text += "\r\n" + waiting_line(saves[i]);
    details += (details.empty() ? "" : "\n\n") + waiting_text(saves[i]);
  }
  if (saves.size() > kAll) text += "\r\n... ve " + std::to_string(saves.size() - kShown) + " kaydetme daha";
  Notice n{"Uyarı...",
           text + "\r\n\r\nBu uyarı açılışlarda yine gösterilsin mi? (Hayır yalnızca bu soruyu kapatır; kaydetme "
                  "beklemeye devam eder ve set dosyası yazılabildiğinde tamamlanır.)",
           MsgIcon::Question};
  n.details = details;
  // Only Hayır silences: a box closed by Escape or its close button reminds again.
  n.dismissed = MsgAnswer::Yes;
  return n;
}

bool ask_about_waiting_saves(const std::vector<WaitingSave>& waiting, const AskFn& ask, Notice* failure,
                             const fs::path* file) {
  const std::vector<WaitingSave> saves = saves_to_ask_about(waiting, file);
  if (saves.empty() || !ask) return false;
  std::set<std::string>& asked = session().part<AskedThisRun>().ids;
  for (const WaitingSave& w : saves) asked.insert(w.id);
  if (ask(waiting_saves_question(saves), MsgButtons::YesNo) != MsgAnswer::No) return true;
  // The records are rewritten in a change of their folders, begun only now
  // that the question is answered.
  std::vector<FolderChange::Folder> folders;
  for (const WaitingSave& w : saves)
    if (std::none_of(folders.begin(), folders.end(), [&](const auto& f) { return f.path == w.main_folder; }))
      folders.push_back({w.main_folder, FolderChange::Use::Write, data_folder_settling()});
  Notice silenced;
  FolderChange change;
  if (std::string why; !change.begin(folders, &why)) {
    silenced = error_notice("Uyarı kapatılamadı!\r\n\r\n" + why);
  } else {
    for (const WaitingSave& w : saves) {
      bool ended = false;
      // One another program ended meanwhile has nothing left to silence.
      if (std::string why; !stop_asking(w.main_folder, w.id, &why, &ended) && !ended)
        silenced = error_notice("Uyarı kapatılamadı!\r\n\r\n" + why);
    }
  }
  change.end();
  if (const std::optional<Notice> settled = change.notice()) {
    if (silenced.empty()) silenced = *settled;
    else silenced.text += "\r\n\r\n" + settled->text;
  }
  if (failure && !silenced.empty()) *failure = silenced;
  return true;
}

namespace {
// What the programs write into a data folder (data_folder_settling).
bool written_into_data_folder(const std::string& file) {
  return has_extension(file, {".QXD", ".QEN", ".ESK", ".CDX", ".FPT"});
}
} // namespace

Settling data_folder_settling(const fs::path& opened, const OverwriteCopy& overwrite_copy, bool retried) {
  return Settling{true, opened, overwrite_copy, written_into_data_folder, retried};
}

} // namespace zeva
