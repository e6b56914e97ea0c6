// What the user is told of saves that a settling finished and of saves whose
// set file waits: why each waits (a folder that is there is never called
// missing), the set file of a waiting save written, a set file changed since
// kept beside the save's version, a record that does not read, and a question
// that names every waiting save in a line of its own or, when they are many,
// the first ones and how many more, each save's whole account in its details.
#include <gtest/gtest.h>

#include "common/settled_sets.h"
#include "platform/file_io.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

bool says(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }

const std::string kAskAgain = "\r\n\r\nBu uyarı açılışlarda yine gösterilsin mi? (Hayır yalnızca bu soruyu kapatır; "
                              "kaydetme beklemeye devam eder ve set dosyası yazılabildiğinde tamamlanır.)";

WaitingSave waiting_save(const fs::path& data, const fs::path& sets, const std::string& file, WaitReason reason) {
  WaitingSave w;
  w.id = std::string(32, 'a');
  w.kind = kSetSaveKind;
  w.forward = true;
  w.main_done = true;
  w.main_folder = data;
  w.main_files = {"BR1.QXD", "BR2.QXD"};
  w.waiting = {{sets, {file}}};
  w.reason = reason;
  return w;
}

TEST(SettledSets, EachReasonASaveWaitsForIsSaidAndAFolderThatIsThereIsNeverCalledMissing) {
  const fs::path data = test::fresh_dir("Data");
  const fs::path there = test::fresh_dir("USB");
  const fs::path away = test::fresh_dir("cekilen") / "Setler";
  struct Case {
    const char* what;
    WaitReason reason;
    fs::path folder;
    std::string failure;
    std::string in_short;  // why it waits, in the question's line
    std::vector<std::string> said;
    bool copied = false;  // the save's set file at hand in the data folder
    bool read_only = false;
  };
  const std::string copy = (data / "IKILI_KAYDEDILEMEYEN.QEN").string();
  const std::string at_hand = " Kaydetmenin set dosyası beklerken " + copy +
                              " olarak da duruyor; set bu dosyadan açılabilir (asıl yerine yazılınca, değiştirilmediyse "
                              "bu kopya silinir).";
  const Case cases[] = {
      {"its folder not found", WaitReason::FolderMissing, away, "", "klasörü bulunamadı",
       {away.string() + " klasörü bulunamadı; klasör yerine gelince (programın ya da bir setin bir sonraki açılışında) "
                        "IKILI.QEN yeni haline getirilecek."}},
      {"told missing while its folder is there", WaitReason::FolderMissing, there, "", "şimdilik yazılamadı",
       {there.string() + " klasöründeki IKILI.QEN şimdilik yazılamadı"}},
      {"an empty folder (a pulled disk's mount point)", WaitReason::EmptyFolder, there, "",
       "klasörü boş (disk çıkarılmış olabilir)",
       {there.string() + " klasörü var, ama IKILI.QEN içinde yok (çıkarılmış bir diskin boş kalan bağlama noktası "
                         "olabilir); oraya hiçbir şey yazılmadı. Disk yerine takılınca",
        at_hand},
       true},
      {"the file gone from a folder of other files", WaitReason::FileMissing, there, "", "klasöründe yok",
       {there.string() + " klasöründe IKILI.QEN yok (silinmiş ya da adı değiştirilmiş olabilir, ya da orada başka "
                         "bir disk takılı); oraya hiçbir şey yazılmadı. IKILI.QEN kaydetmeden önceki haliyle yerinde "
                         "olunca (programın ya da bir setin bir sonraki açılışında) IKILI.QEN yeni haline getirilecek.",
        at_hand},
       true},
      {"a first save whose folder changed", WaitReason::FolderChanged, there, "",
       "klasörü kaydetmeden bu yana değişmiş",
       {"IKILI.QEN bu kaydetmeyle ilk kez yazılacaktı, ama " + there.string() +
            " klasörü kaydetmeden bu yana değişmiş (orada başka bir disk takılı olabilir ya da klasöre dosya eklenmiş "
            "veya silinmiş); oraya hiçbir şey yazılmadı. Klasör kaydetme anındaki haline dönünce (programın ya da "
            "bir setin bir sonraki açılışında) IKILI.QEN yazılacak.",
        at_hand},
       true},
      {"another file in its place on a read-only disk", WaitReason::Differs, there, "",
       "yerinde başka bir dosya var",
       {"Set bu dosyadan açılırsa dosya olduğu gibi kalır ve kaydetme sona erer; klasör salt okunur olduğundan "
        "kaydetmenin hali yalnızca veri klasöründeki kopyasında kalır.",
        at_hand},
       true, true},
      {"another file in its place", WaitReason::Differs, there, "", "yerinde başka bir dosya var",
       {(there / "IKILI.QEN").string() + " artık bu kaydetmenin beklediği dosya değil",
        "ona dokunulmadı ve kaydetme beklemeye devam ediyor",
        "Set bu dosyadan açılırsa dosya olduğu gibi kalır, kaydetmenin hali ise yanına ayrı bir adla yazılır."}},
      {"a read-only disk", WaitReason::ReadOnly, there, "", "klasörü salt okunur",
       {there.string() + " klasörü salt okunur; IKILI.QEN yazılamadı."}},
      {"a full disk", WaitReason::Failed, there, (there / "IKILI.QEN").string() + ": " + os_error_text(ENOSPC),
       "yazılamadı (" + os_error_text(ENOSPC) + ")",
       {"IKILI.QEN yazılamadı (" + (there / "IKILI.QEN").string() + ": " + os_error_text(ENOSPC) +
        "); programın ya da bir setin bir sonraki açılışında yeniden denenecek."}},
      // A reason that is a sentence of its own keeps no full stop in parentheses.
      {"a failure told in a sentence", WaitReason::Failed, there, "IKILI.QEN dosyası başka bir programda açık.",
       "yazılamadı (IKILI.QEN dosyası başka bir programda açık)",
       {"IKILI.QEN yazılamadı (IKILI.QEN dosyası başka bir programda açık); programın ya da bir setin bir sonraki "
        "açılışında yeniden denenecek."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitingSave w = waiting_save(data, c.folder, "IKILI.QEN", c.reason);
    w.failure = c.failure;
    if (c.copied) w.copy = copy;
    w.read_only = c.read_only;
    const Notice asked = waiting_saves_question({w});
    EXPECT_EQ(asked.title, "Uyarı...");
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    // Only Hayır stops the reminder: a box closed without a button reminds again.
    EXPECT_EQ(asked.dismissed, std::optional<MsgAnswer>(MsgAnswer::Yes));
    // The box names the set file and why it waits in a line; its details tell all of it.
    EXPECT_EQ(asked.text, "Bekleyen bir set kaydı (set dosyası ve formülleri) var; set dosyası henüz yazılamadı "
                          "(ayrıntısı: Ayrıntıları Göster...):\r\n\r\n" +
                              (c.folder / "IKILI.QEN").string() + ": " + c.in_short + kAskAgain);
    EXPECT_TRUE(asked.details.starts_with("Bekleyen bir set kaydı (set dosyası ve formülleri): " + data.string() +
                                          " klasöründeki BR1.QXD, BR2.QXD bu kaydetmeyle kaydedildi, " +
                                          (c.folder / "IKILI.QEN").string() + " ise henüz yazılamadı.\r\n"))
        << asked.details;
    for (const std::string& words : c.said) EXPECT_TRUE(says(asked.details, words)) << asked.details;
    EXPECT_EQ(says(asked.details, "bulunamadı"), c.folder == away) << asked.details;
    EXPECT_EQ(says(asked.details, "Disk yerine takılınca"), c.reason == WaitReason::EmptyFolder) << asked.details;
    EXPECT_EQ(says(asked.details, copy), c.copied) << asked.details;

    // The start that placed it says the same of it.
    SettledSet s;
    s.kind = kSetSaveKind;
    s.finished = true;
    s.files = w.main_files;
    s.waiting = w.waiting;
    s.reason = c.reason;
    s.copy = w.copy;
    s.read_only = w.read_only;
    const std::string told = settled_sets_text(data, {s});
    EXPECT_TRUE(told.starts_with("Yarıda kalmış bir set kaydı (set dosyası ve formülleri) " +
                                 (c.folder / "IKILI.QEN").string() + " dışında tamamlandı: " + data.string() +
                                 " klasöründeki BR1.QXD, BR2.QXD yeni halleriyle. "))
        << told;
    EXPECT_EQ(says(told, "bulunamadı"), c.folder == away) << told;
    if (c.failure.empty()) {  // the start's box tells no failure's reason: the question does
      for (const std::string& words : c.said) EXPECT_TRUE(says(told, words)) << told;
    }
    EXPECT_FALSE(says(told, "bulundukları gibi")) << told;
  }
}

// Up to six saves are named, a line each; past six the box names five and
// says how many more. Its details hold every save whole.
TEST(SettledSets, TheQuestionNamesEveryWaitingSaveOrTheFirstOnesAndHowManyMore) {
  const fs::path data = test::fresh_dir("Data");
  const fs::path away = test::fresh_dir("cekilen");
  for (const std::size_t count : {std::size_t{1}, std::size_t{4}, std::size_t{6}, std::size_t{7}, std::size_t{9}}) {
    SCOPED_TRACE(count);
    std::vector<WaitingSave> saves;
    for (std::size_t i = 0; i < count; ++i) {
      saves.push_back(waiting_save(data, away / ("S" + std::to_string(i)), "SET" + std::to_string(i) + ".QEN",
                                   WaitReason::FolderMissing));
      saves.back().id = std::string(31, 'a') + char('0' + i);
    }
    const Notice asked = waiting_saves_question(saves);
    const std::size_t named = count > 6 ? 5 : count;
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
      const fs::path folder = away / ("S" + std::to_string(i));
      const std::string set_file = (folder / ("SET" + std::to_string(i) + ".QEN")).string();
      if (i < named) lines += "\r\n" + set_file + ": klasörü bulunamadı";
      EXPECT_EQ(says(asked.text, set_file), i < named) << i << "\n" << asked.text;
      EXPECT_TRUE(says(asked.details, "Bekleyen bir set kaydı (set dosyası ve formülleri): " + data.string() +
                                          " klasöründeki BR1.QXD, BR2.QXD bu kaydetmeyle kaydedildi, " + set_file +
                                          " ise henüz yazılamadı.\r\n" + folder.string() +
                                          " klasörü bulunamadı; klasör yerine gelince (programın ya da bir setin "
                                          "bir sonraki açılışında) SET" + std::to_string(i) +
                                          ".QEN yeni haline getirilecek."))
          << i << "\n" << asked.details;
    }
    const std::string head = count == 1 ? "Bekleyen bir set kaydı (set dosyası ve formülleri) var; set dosyası henüz "
                                           "yazılamadı (ayrıntısı: Ayrıntıları Göster...):\r\n"
                                         : "Bekleyen " + std::to_string(count) +
                                               " set kaydı (set dosyası ve formülleri) var; set dosyaları henüz "
                                               "yazılamadı (her birinin ayrıntısı: Ayrıntıları Göster...):\r\n";
    const std::string more = count > 6 ? "\r\n... ve " + std::to_string(count - 5) + " kaydetme daha" : "";
    EXPECT_EQ(asked.text, head + lines + more + kAskAgain);
  }
}

// Hayır silences a waiting save; one another program ended meanwhile (its
// record gone) has nothing left to silence and is no failure.
TEST(SettledSets, HayirToASaveEndedMeanwhileIsNoFailure) {
  const fs::path data = test::fresh_dir("Data");
  WaitingSave gone = waiting_save(data, test::fresh_dir("USB"), "IKILI.QEN", WaitReason::FolderMissing);
  Notice failure;
  const bool asked = ask_about_waiting_saves({gone}, [](const Notice&, MsgButtons) { return MsgAnswer::No; }, &failure);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(failure.empty()) << failure.text;
  // A folder that cannot be opened still fails.
  WaitingSave unreachable = gone;
  unreachable.id = std::string(32, 'c');
  unreachable.main_folder = data / "yok";
  ask_about_waiting_saves({unreachable}, [](const Notice&, MsgButtons) { return MsgAnswer::No; }, &failure);
  EXPECT_TRUE(failure.text.starts_with("Uyarı kapatılamadı!")) << failure.text;
}

TEST(SettledSets, WhatASettlingDidIsToldWithAHeadThatSaysWhoseChangeItWas) {
  const fs::path data = test::fresh_dir("Data");
  const fs::path sets = test::fresh_dir("Setler");
  const std::string died = "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.";
  const std::string waited = "Önceki bir çalışmada yapılan ve bekleyen bir kaydetme şimdi sonuçlandırıldı.";
  const std::string still = "Önceki bir çalışmada yapılan ve bekleyen bir kaydetme henüz sonuçlanmadı.";

  // A waiting save's set file written at a later start.
  SettledSet written;
  written.kind = kSetSaveKind;
  written.finished = written.waited = true;
  written.elsewhere = {{sets, {"IKILI.QEN"}}};
  // Written into the copy the user opened while the recorded path waits.
  SettledSet copy = written;
  copy.elsewhere = {{sets / "kopya", {"IKILI.QEN"}}};
  copy.waiting = {{sets / "yok", {"IKILI.QEN"}}};
  // The set file changed since (saved on another computer): kept, the save's
  // version beside it.
  SettledSet kept;
  kept.kind = kSetSaveKind;
  kept.finished = kept.waited = true;
  kept.kept_beside = {{sets / "IKILI.QEN", sets / "IKILI_KAYDEDILEMEYEN.QEN"}};
  // A record damaged from outside; one with its change's second names beside it.
  SettledSet damaged;
  damaged.unreadable = true;
  damaged.files = {".~zvset." + std::string(32, 'b')};
  SettledSet damaged_mid_save = damaged;
  damaged_mid_save.files.push_back(".~BR1.QXD." + std::string(32, 'b') + ".old");
  // Writes cut off before any change's record.
  SettledSet cut;
  cut.interrupted = cut.changed_nothing = true;
  cut.files = {"BR1.QXD", "BR2.QXD"};
  // A waiting save's set file written, its disk not saying that it holds it.
  SettledSet unsynced = written;
  unsynced.warning = sets.string() + ": Giriş/çıkış hatası\r\nIKILI.QEN yazıldı, ancak diske geçtiği doğrulanamadı; "
                                     "diski çıkarmadan önce seti yeniden kaydediniz.";
  // The set file changed since, kept; its disk read-only, the version in the data folder.
  SettledSet kept_in_data = kept;
  kept_in_data.kept_beside = {{sets / "IKILI.QEN", data / "IKILI_KAYDEDILEMEYEN.QEN"}};
  // Its set file written, its record left to a clean-up that could not finish.
  SettledSet not_ended = written;
  not_ended.not_ended = data.string() + ": disk okuma/yazma hatası";
  // Writes cut off before any change's record, one of them of a file that is
  // no file of the folder (a set file of another folder).
  SettledSet cut_set_file = cut;
  cut_set_file.not_written = {"IKILI.QEN"};
  SettledSet cut_set_file_alone = cut_set_file;
  cut_set_file_alone.files.clear();
  // A save that died half-way and went back.
  SettledSet back;
  back.kind = kSetSaveKind;
  back.files = {"BR1.QXD"};
  // A set's save that had not gone forward, its new files dropped.
  SettledSet dropped = back;
  dropped.changed_nothing = true;
  dropped.files = {"BR1.QXD", "BR2.QXD"};
  // A save done and told whose clean-up could not finish: what it left
  // removed now; then the same failing again.
  SettledSet cleaned;
  cleaned.kind = kSetSaveKind;
  cleaned.cleaned_up = true;
  SettledSet cleaned_not_ended = cleaned;
  cleaned_not_ended.not_ended = data.string() + ": disk okuma/yazma hatası";
  // A save that died after its record and went back, its set file of another
  // folder, as the record names it, never written.
  SettledSet own_back = back;
  own_back.own = true;
  SettledSet back_set_file = back;
  back_set_file.not_delivered = sets / "IKILI.QEN";
  // Seven waiting saves' set files written at once, and two still waiting.
  std::vector<SettledSet> seven(7, written), two_waiting(2, copy);
  std::string seven_told, two_told;
  for (std::size_t i = 0; i < 7; ++i) {
    seven[i].elsewhere = {{sets / ("S" + std::to_string(i)), {"SET.QEN"}}};
    seven_told += (i ? "\r\n\r\n" : "") + std::string("Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: ") +
                  (sets / ("S" + std::to_string(i))).string() + " klasöründeki SET.QEN yeni haliyle.";
  }
  const std::string copy_told =
      "Bekleyen bir set kaydı (set dosyası ve formülleri) " + (sets / "yok" / "IKILI.QEN").string() +
      " dışında tamamlandı: " + (sets / "kopya").string() + " klasöründeki IKILI.QEN yeni haliyle. " +
      (sets / "yok").string() +
      " klasörü bulunamadı; klasör yerine gelince (programın ya da bir setin bir sonraki açılışında) IKILI.QEN yeni "
      "haline getirilecek.";
  two_told = copy_told + "\r\n\r\n" + copy_told;
  const std::string set_again =
      " Setin bu kaydetmedeki değişiklikleri kaydedilmedi; seti açıp değişiklikleri yeniden yapınız ve kaydediniz.";
  const std::string not_written =
      "IKILI.QEN yazılmadı, bulunduğu klasörde kaydetmeden önceki haliyle duruyor (yeni bir dosyaysa hiç "
      "oluşturulmadı).";

  struct Case {
    const char* what;
    std::vector<SettledSet> sets;
    std::string title, head, text;
  };
  const Case cases[] = {
      {"a waiting save's set file written", {written}, "Bilgi...", waited,
       "Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " + sets.string() +
           " klasöründeki IKILI.QEN yeni haliyle."},
      {"the copy opened written, its recorded path still waiting", {copy}, "Bilgi...", still, copy_told},
      // The head counts the saves it speaks of.
      {"seven waiting saves' set files written", seven, "Bilgi...",
       "Önceki çalışmalarda yapılan ve bekleyen 7 kaydetme şimdi sonuçlandırıldı.", seven_told},
      {"two waiting saves, their copies written, still waiting", two_waiting, "Bilgi...",
       "Önceki çalışmalarda yapılan ve bekleyen 2 kaydetme henüz sonuçlanmadı.", two_told},
      {"a set file changed since kept", {kept}, "Bilgi...", waited,
       "Bekleyen bir set kaydı (set dosyası ve formülleri) sonuçlandı. " + (sets / "IKILI.QEN").string() +
           " bu kaydetmeden sonra değiştirilmiş (set başka bir bilgisayarda kaydedilmiş olabilir); olduğu gibi "
           "bırakıldı, kaydetmenin onun için yazamadığı hali yanına yazıldı: " +
           (sets / "IKILI_KAYDEDILEMEYEN.QEN").string() + "."},
      {"a set file changed since kept, its version in the data folder", {kept_in_data}, "Bilgi...", waited,
       "Bekleyen bir set kaydı (set dosyası ve formülleri) sonuçlandı. " + (sets / "IKILI.QEN").string() +
           " bu kaydetmeden sonra değiştirilmiş (set başka bir bilgisayarda kaydedilmiş olabilir); olduğu gibi "
           "bırakıldı, kaydetmenin onun için yazamadığı hali veri klasörüne yazıldı: " +
           (data / "IKILI_KAYDEDILEMEYEN.QEN").string() + "."},
      {"a record that does not read", {damaged}, "Uyarı...", "",
       "Yarıda kalmış bir işlemin kaydı okunamıyor (bozulmuş ya da dışarıdan değiştirilmiş): " +
           (data / damaged.files[0]).string() +
           ". Kayıt olduğu gibi bırakıldı; hiçbir dosyaya dokunulmadı ve program bu kaydı silmez. Kayıt bir yedekten "
           "geri konulursa işlem bir sonraki açılışta sonuçlandırılır. Yoksa bu klasördeki setleri ve formülleri "
           "açıp denetleyiniz; doğru olduklarından emin olunca kaydı siz siliniz. O zamana dek bu uyarı her "
           "açılışta gösterilir."},
      {"a record that does not read, its second names beside it", {damaged_mid_save}, "Uyarı...", "",
       "Yarıda kalmış bir işlemin kaydı okunamıyor (bozulmuş ya da dışarıdan değiştirilmiş): " +
           (data / damaged.files[0]).string() + ". Kayıt ve ona ait gizli dosyalar (" + damaged_mid_save.files[1] +
           ") olduğu gibi bırakıldı; hiçbir dosyaya dokunulmadı ve program bu kaydı silmez. Kayıt bir yedekten "
           "geri konulursa işlem bir sonraki açılışta sonuçlandırılır. Yoksa bu klasördeki setleri ve formülleri "
           "açıp denetleyiniz; doğru olduklarından emin olunca kaydı ve bu gizli dosyaları siz siliniz. O zamana "
           "dek bu uyarı her açılışta gösterilir."},
      {"writes cut off before anything was replaced", {cut}, "Bilgi...", died,
       "Yarıda kalmış bir kaydetme hiçbir dosyayı değiştirmeden kesilmişti: " + data.string() +
           " klasöründeki BR1.QXD, BR2.QXD önceki halleriyle duruyor. Bu kaydetmedeki değişiklikler kaydedilmedi; "
           "değişiklikleri yeniden yapıp kaydediniz."},
      {"writes cut off, one of a set file of another folder", {cut_set_file}, "Bilgi...", died,
       "Yarıda kalmış bir kaydetme hiçbir dosyayı değiştirmeden kesilmişti: " + data.string() +
           " klasöründeki BR1.QXD, BR2.QXD önceki halleriyle duruyor; " + not_written + set_again},
      {"the write of a set file of another folder cut off", {cut_set_file_alone}, "Bilgi...", died,
       "Yarıda kalmış bir kaydetme hiçbir dosyayı değiştirmeden kesilmişti: " + not_written + set_again},
      {"a set's save that had not gone forward", {dropped}, "Bilgi...", died,
       "Yarıda kalmış bir set kaydı (set dosyası ve formülleri) hiçbir dosyayı değiştirmeden kesilmişti: " +
           data.string() + " klasöründeki BR1.QXD, BR2.QXD önceki halleriyle duruyor." + set_again},
      {"a waiting save's set file written, its record not removed", {not_ended}, "Bilgi...", still,
       "Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " + sets.string() +
           " klasöründeki IKILI.QEN yeni haliyle. Kaydın kendisi şimdilik kaldırılamadı (" + data.string() +
           ": disk okuma/yazma hatası); programın ya da bir setin bir sonraki açılışında kaldırılacak."},
      {"a set file written, its disk not synced", {unsynced}, "Bilgi...", waited,
       "Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " + sets.string() +
           " klasöründeki IKILI.QEN yeni haliyle.\r\n" + unsynced.warning},
      {"a save that died", {back}, "Bilgi...", died,
       "Yarıda kalmış bir set kaydı (set dosyası ve formülleri) geri alındı: " + data.string() +
           " klasöründeki BR1.QXD önceki haliyle duruyor."},
      {"a save that died and went back, its set file named", {back_set_file}, "Bilgi...", died,
       "Yarıda kalmış bir set kaydı (set dosyası ve formülleri) geri alındı: " + data.string() +
           " klasöründeki BR1.QXD önceki haliyle duruyor; " + (sets / "IKILI.QEN").string() +
           " yazılmadı, kaydetmeden önceki haliyle duruyor."},
      // A clean-up is never told as a program that died, nor as a save cut off.
      {"a clean-up finished", {cleaned}, "Bilgi...",
       "Daha önce tamamlanan bir işlemin yarım kalan temizliği şimdi bitirildi.",
       "Daha önce tamamlanan bir set kaydı (set dosyası ve formülleri) için " + data.string() +
           " klasöründe kalan gizli dosyalar kaldırıldı."},
      {"a clean-up failing again", {cleaned_not_ended}, "Bilgi...",
       "Daha önce tamamlanan bir işlemin yarım kalan temizliği henüz bitirilemedi.",
       "Daha önce tamamlanan bir set kaydı (set dosyası ve formülleri) için " + data.string() +
           " klasöründe kalan gizli dosyalar şimdilik kaldırılamadı (" + data.string() +
           ": disk okuma/yazma hatası); programın ya da bir setin bir sonraki açılışında yeniden denenecek."},
      // Beside another change, the head is that change's.
      {"a clean-up finished beside this run's failed save, undone", {cleaned, own_back}, "Bilgi...",
       "Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı.",
       "Daha önce tamamlanan bir set kaydı (set dosyası ve formülleri) için " + data.string() +
           " klasöründe kalan gizli dosyalar kaldırıldı.\r\n\r\nYarıda kalmış bir set kaydı (set dosyası ve "
           "formülleri) geri alındı: " + data.string() + " klasöründeki BR1.QXD önceki haliyle duruyor."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = settled_sets_text(data, c.sets);
    EXPECT_EQ(text, c.text);
    const Notice box = settled_sets_notice(text, c.sets);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.text, c.head.empty() ? c.text : c.head + "\r\n\r\n" + c.text);
  }
}

} // namespace
} // namespace zeva
