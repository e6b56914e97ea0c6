// Saves that replace several tables, killed half-way: the nutrient save (nutrient,
// flag and matrix tables), the animal-type save (type and flag tables), the
// restore from a backup, a conversion and a backup. A child process runs the
// command and is killed (SIGKILL) at a random one of its file steps (each write,
// sync and rename), then at every named step of putting the tables in place.
// After each kill the farm is opened again, as the next start of either program
// opens it (the two programs' openings take turns): the tables must be all as
// before or all as after the command, read by dbfread, no record, second name,
// temporary or work copy may be left, and what the opening says it did with the
// command's set (finished or rolled back) must be what the tables show, said
// once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "common/file_functions.h"
#include "maintenance/animal_types.h"
#include "maintenance/backup.h"
#include "maintenance/conversion.h"
#include "maintenance/farms.h"
#include "maintenance/nutrient_definitions.h"
#include "maint_fixture.h"
#include "platform/atomic_file.h"
#include "platform/change_record.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"
#include "startup/startup.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/platform_change.h"
#include "support/record_copies.h"
#include "support/test_env.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRandomKills = 30;
const std::vector<std::string> kSetTables = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};

using Steps = zeva::test::ChildSteps;

// Runs `work` in a child killed at a file or named step (zeva::test::run_killed_child).
Steps run_child(const std::function<void()>& work, int kill_io, int kill_named, bool* killed) {
  return zeva::test::run_killed_child(work, kill_io, kill_named, killed);
}

// Every file of a folder by name, hidden ones too: its bytes with its inode and
// time (a file rewritten with the same bytes shows), or what stands there when
// it is no file.
std::map<std::string, std::string> everything(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    std::string& seen = files[it->path().filename().string()];
    if (::lstat(it->path().c_str(), &st) != 0) seen = "<yok>";
    else if (!S_ISREG(st.st_mode)) seen = S_ISDIR(st.st_mode) ? "<klasör>" : "<başka>";
    else
      seen = zeva::test::read_file(it->path()) + " @" + std::to_string(st.st_ino) + ":" +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// A set's save of the formulation program across two folders, committed as
// the set commands commit it: two formulas in the data folder, the set file in
// a folder of its own. Each file holds "<name> eski" before and "<name> yeni"
// after.
struct SaveAcrossFolders {
  fs::path data, sets;
  std::vector<fs::path> files() const { return {data / "SETA.QXD", data / "SETB.QXD", sets / "KARMA.QEN"}; }
  void write(const char* age) const {
    const test::OutsideWrites user;
    for (const fs::path& f : files())
      ASSERT_TRUE(write_file_atomically(f, f.filename().string() + " " + age)) << f;
  }
  void commit() const {
    ReplaceSet set;
    std::string why;
    if (!test::open_set(set, data, &why)) return;
    set.set_kind("set_save");
    for (const fs::path& f : files()) {
      AtomicFileWriter* w = f.parent_path() == data ? set.stage(f.filename().string(), &why) : set.stage_outbox(f, &why);
      if (!w || !w->write(f.filename().string() + " yeni")) return;
    }
    set.commit(&why);
  }
  // Its files written as before, then the save killed at the named step.
  void kill_at(const std::string& step) const {
    write("eski");
    bool killed = false;
    zeva::test::run_killed_at_step([this] { commit(); }, step, &killed);
    ASSERT_TRUE(killed) << step;
  }
  // "eski" or "yeni" when every file holds that, else what each holds.
  std::string outcome() const {
    std::string all, each;
    for (const fs::path& f : files()) {
      std::error_code ec;
      const std::string bytes = fs::exists(f, ec) ? zeva::test::read_file(f) : "-";
      const std::string age = bytes.substr(std::min(bytes.size(), f.filename().string().size() + 1));
      all = all.empty() || all == age ? age : "karışık";
      each += f.filename().string() + ": " + bytes + "; ";
    }
    return all == "eski" || all == "yeni" ? all : each;
  }
  std::string record() const { return ".~zvset." + id(); }
  // The change's id, from its record in the data folder.
  std::string id() const {
    for (const fs::path& p : zeva::test::copies_in(data, ".~zvset.")) return p.filename().string().substr(8);
    return {};
  }
};

class KilledSets : public MaintTest {
protected:
  void SetUp() override {
    MaintTest::SetUp();
    install_and_open_base_farm();
    ASSERT_TRUE(maint::CREATEMISLFKODDBF(nullptr));
    startup::CREADEFYEDDIRS();
    snapshots = zeva::test::fresh_dir("snap");
  }

  fs::path farm(const std::string& table) const { return folder_set().FARMFOLDER / table; }
  fs::path backup(const std::string& table) const { return maint::default_backup_folder() / table; }

  // The bytes of files, to put a state back between rounds.
  static std::map<fs::path, std::string> save_files(const std::vector<fs::path>& files) {
    std::map<fs::path, std::string> bytes;
    for (const fs::path& f : files) bytes[f] = zeva::test::read_file(f);
    return bytes;
  }
  static void put_files(const std::map<fs::path, std::string>& bytes) {
    const test::OutsideWrites user;
    for (const auto& [file, content] : bytes) ASSERT_TRUE(write_file_atomically(file, content)) << file;
  }

  // Names left behind in a folder: anything of ours that starts with "." (the
  // intent records, the old files' second names, the temporaries) and the
  // work tables of a conversion.
  static std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return names;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string n = e.path().filename().string();
      if (n[0] == '.' || n == "NEWBM.DBF" || n == "NEWMAT.DBF") names.push_back(n);
    }
    return names;
  }

  // Copies the checked tables into snapshot n.
  void take_snapshot(int n, const std::vector<fs::path>& tables) {
    const fs::path dir = snapshots / std::to_string(n);
    fs::create_directories(dir);
    for (const fs::path& t : tables) fs::copy_file(t, dir / t.filename());
  }

  // One digest of every snapshot's tables as dbfread reads them; a table it
  // cannot read gives "unreadable: <why>".
  std::map<int, std::string> digests() {
    std::map<int, std::string> d;
    std::string text;
    const int status = zeva::test::run_capture({zeva::test::system_python(), "-c", R"(
import dbfread, hashlib, os, sys
root = sys.argv[1]
for n in sorted(os.listdir(root), key=int):
    parts = []
    for name in sorted(os.listdir(os.path.join(root, n))):
        try:
            t = dbfread.DBF(os.path.join(root, n, name), encoding='cp1254', char_decode_errors='strict')
            rows = [list(r.values()) for r in t]
            parts.append(name + ':' + hashlib.md5(repr((t.field_names, rows)).encode()).hexdigest())
        except Exception as e:
            parts.append(name + ':unreadable:' + type(e).__name__)
    print(n, ' '.join(parts))
)", snapshots.string()},
                                                &text, false);
    EXPECT_EQ(status, 0) << text;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t sp = line.find(' ');
      d[std::atoi(line.substr(0, sp).c_str())] = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
    return d;
  }

  // The whole test of one command. `prepare` puts the state before the
  // command in place (each round starts from it); `work` is the command, run in
  // the child; `checked` are the tables that must be all old or all new;
  // `folders` where nothing may be left. Prints how many kills left the old
  // tables and how many the new ones.
  struct Outcome {
    int kills = 0, old_state = 0, new_state = 0;
  };
  void kill_repeatedly(const std::function<void()>& prepare, const std::function<void()>& work,
                       const std::vector<fs::path>& checked, const std::vector<fs::path>& folders, unsigned seed,
                       const std::string& kind_words) {
    Outcome outcome;
    bool killed = false;
    // Once before it is counted, so that what one run leaves for the next (a
    // backup it then replaces) is there in every round, and the steps counted
    // are the rounds' steps.
    prepare();
    run_child(work, 0, 0, &killed);
    prepare();
    take_snapshot(0, checked);
    const Steps whole = run_child(work, 0, 0, &killed);
    EXPECT_FALSE(killed);
    EXPECT_GT(whole.io, 10);
    EXPECT_FALSE(whole.named.empty());
    EXPECT_TRUE(maint::open_farm("Temel", nullptr));
    take_snapshot(1, checked);

    std::mt19937 rng(seed);
    std::vector<std::pair<int, int>> rounds;  // (io step, named step)
    for (int i = 0; i < kRandomKills; ++i) rounds.push_back({1 + int(rng() % unsigned(whole.io)), 0});
    for (std::size_t i = 0; i < whole.named.size(); ++i) rounds.push_back({0, int(i + 1)});
    int n = 2;
    std::map<int, std::string> where, said;
    for (const auto& [io, named] : rounds) {
      prepare();
      run_child(work, io, named, &killed);
      EXPECT_TRUE(killed) << "io step " << io << ", named step " << named;
      ++outcome.kills;
      // The next start opens the farm, in one program or the other.
      Notice failure, settled, again;
      if (n % 2 == 0) {
        EXPECT_TRUE(maint::open_farm("Temel", &failure, nullptr, &settled)) << failure.text;
      } else {
        EXPECT_TRUE(startup::choose_farm("Temel", &failure, &settled)) << failure.text;
        EXPECT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, &failure)) << failure.text;
      }
      said[n] = settled.text;
      EXPECT_TRUE(startup::choose_farm("Temel", nullptr, &again));
      EXPECT_TRUE(again.empty()) << "said once: " << again.text;
      for (const fs::path& folder : folders)
        EXPECT_EQ(leftovers(folder), std::vector<std::string>{}) << folder << " after a kill at io step " << io
                                                                 << ", named step " << named;
      where[n] = named ? "named step " + whole.named[std::size_t(named - 1)] : "io step " + std::to_string(io);
      take_snapshot(n++, checked);
    }
    const std::map<int, std::string> d = digests();
    EXPECT_NE(d.at(0), d.at(1)) << "the command changes the tables";
    const std::string folder = checked.front().parent_path().string() + " klasöründeki ";
    const std::string finished = "Yarıda kalmış bir " + kind_words + " tamamlandı: " + folder,
                      rolled_back = "Yarıda kalmış bir " + kind_words + " geri alındı: " + folder;
    int told_finished = 0, told_rolled_back = 0;
    for (int i = 2; i < n; ++i) {
      const std::string& got = d.at(i);
      EXPECT_TRUE(got == d.at(0) || got == d.at(1)) << "a kill at " << where[i] << " left a mixed set: " << got
                                                    << "\nbefore: " << d.at(0) << "\nafter: " << d.at(1);
      outcome.old_state += got == d.at(0);
      outcome.new_state += got == d.at(1);
      const bool says_finished = said[i].find(finished) != std::string::npos;
      const bool says_rolled_back = said[i].find(rolled_back) != std::string::npos;
      EXPECT_FALSE(says_finished && got != d.at(1)) << where[i] << ": " << said[i];
      EXPECT_FALSE(says_rolled_back && got != d.at(0)) << where[i] << ": " << said[i];
      told_finished += says_finished;
      told_rolled_back += says_rolled_back;
    }
    // Kills between the record and its removal leave a set to finish (one is
    // rolled back only when a new file went missing: see below).
    EXPECT_GT(told_finished, 0);
    // Kills before and after the moment the set is done both came.
    EXPECT_GT(outcome.old_state, 0);
    EXPECT_GT(outcome.new_state, 0);
    std::cout << "[ kills    ] " << outcome.kills << " (" << whole.io << " file steps, " << whole.named.size()
              << " named steps): " << outcome.old_state << " old, " << outcome.new_state << " new; settled "
              << told_finished << " forward, " << told_rolled_back << " back\n";
  }

  std::vector<fs::path> farm_tables() const {
    std::vector<fs::path> t;
    for (const std::string& name : kSetTables) t.push_back(farm(name));
    return t;
  }
  std::vector<fs::path> folders() const {
    return {folder_set().FARMFOLDER, maint::work_folder(), maint::default_backup_folder()};
  }

  // A change in every one of the farm's four tables: the first ingredient's
  // name, the second nutrient's name (nutrient and flag tables) and the first
  // animal type's name.
  void change_every_table() {
    {
      const test::OutsideWrites user;
      CRYPTDBSERVER m(farm(kMatrixTable), false, false);
      m.NOENCRYPTKEYS();
      m.go_top();
      ASSERT_TRUE(m.FIELDPUT("YM_ADI", FieldValue(std::string("Değişik Mısır"))));
      ASSERT_TRUE(m.commit());
    }
    maint::NutrientList nutrients;
    ASSERT_TRUE(nutrients.load(nullptr));
    ASSERT_EQ(nutrients.apply(1, {false, true, "Kuru Madde (yeni)", "", "%", "2"}), maint::AbbreviationFault::None);
    std::string error;
    ASSERT_EQ(nutrients.save(&error), maint::SaveResult::Saved) << error;
    maint::AnimalTypeList types;
    ASSERT_TRUE(types.load(nullptr));
    types.rename(0, "Yeni Tür");
    ASSERT_TRUE(types.save(&error)) << error;
  }

  // The farm's backup folder holds the farm after a change of every table; the
  // farm is then put back as it was before that change (*before).
  void back_up_a_changed_farm(std::map<fs::path, std::string>* before) {
    *before = save_files(farm_tables());
    change_every_table();
    ASSERT_TRUE(maint::backup_farm(maint::default_backup_folder().string(), {}));
    put_files(*before);
  }
  // "Yedekten Al" from the folder its dialog proposes.
  static void restore_from_the_backup_folder() {
    const maint::ConversionCommand& c = *maint::find_conversion_command("OK_12DONUS");
    maint::run_conversion_command(c, maint::default_source_text(c), {});
  }

  fs::path snapshots;
};

TEST_F(KilledSets, NutrientSaveWithAMatrixRebuild) {
  const auto before = save_files(farm_tables());
  auto work = [] {
    maint::NutrientList l;
    if (!l.load(nullptr) || l.insert_blank(3) != maint::RowFault::None) return;
    l.apply(3, {true, true, "Ham Lif", "HAMLIF", "%", "2"});
    std::string error;
    l.save(&error);
  };
  kill_repeatedly([&] { put_files(before); }, work, farm_tables(), folders(), 31, "veritabanı kaydı");
}

TEST_F(KilledSets, AnimalTypeSaveWithShiftedFlags) {
  const auto before = save_files(farm_tables());
  auto work = [] {
    maint::AnimalTypeList l;
    if (!l.load(nullptr) || l.insert_blank(0) != maint::AnimalTypeList::Fault::None) return;
    l.rename(0, "Bıldırcın");
    std::string error;
    l.save(&error);
  };
  kill_repeatedly([&] { put_files(before); }, work, farm_tables(), folders(), 32, "veritabanı kaydı");
}

TEST_F(KilledSets, RestoreFromABackup) {
  std::map<fs::path, std::string> before;
  back_up_a_changed_farm(&before);
  kill_repeatedly([&] { put_files(before); }, restore_from_the_backup_folder, farm_tables(), folders(), 33,
                  "geri yükleme (Yedekten Al)");
}

// A restore killed after its commit point, at each put but the first, whose new
// tables not yet in place are then lost (all of them, or only the last): the
// next opening puts back the tables already put and says, once, that the
// restore was rolled back, naming exactly those.
TEST_F(KilledSets, ARestoreThatCannotBeFinishedIsRolledBackAndSaidSo) {
  std::map<fs::path, std::string> before;
  back_up_a_changed_farm(&before);
  const auto work = restore_from_the_backup_folder;
  bool killed = false;
  std::vector<std::string> puts;
  for (const std::string& step : run_child(work, 0, 0, &killed).named)
    if (step.rfind("put ", 0) == 0) puts.push_back(step.substr(4));
  ASSERT_EQ(puts, kSetTables);
  for (std::size_t k = 1; k < puts.size(); ++k) {
    for (bool only_last : {false, true}) {
      put_files(before);
      zeva::test::run_killed_at_step(work, "put " + puts[k], &killed);
      ASSERT_TRUE(killed) << puts[k];
      for (const auto& e : fs::directory_iterator(folder_set().FARMFOLDER)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".~", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".new" &&
            (!only_last || name.rfind(".~" + puts.back() + ".", 0) == 0))
          fs::remove(e.path());
      }
      std::string put_back;
      for (std::size_t i = 0; i < k; ++i) put_back += (i ? ", " : "") + puts[i];
      Notice settled, again;
      ASSERT_TRUE(startup::choose_farm("Temel", nullptr, &settled));
      EXPECT_EQ(settled.title, "Bilgi...");
      EXPECT_EQ(settled.text, "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış "
                              "bir geri yükleme (Yedekten Al) geri alındı: " +
                                  folder_set().FARMFOLDER.string() + " klasöründeki " + put_back +
                                  (k == 1 ? " önceki haliyle duruyor." : " önceki halleriyle duruyor."))
          << "killed at the put of " << puts[k] << (only_last ? ", the last new table lost" : "");
      for (const fs::path& t : farm_tables()) EXPECT_EQ(zeva::test::read_file(t), before.at(t)) << t;
      EXPECT_EQ(leftovers(folder_set().FARMFOLDER), std::vector<std::string>{});
      ASSERT_TRUE(startup::choose_farm("Temel", nullptr, &again));
      EXPECT_TRUE(again.empty()) << again.text;
    }
  }
}

// A backup into a folder of the user's choice killed at a random step (the
// folder is settled by no opening of the farm), then a restore from that
// folder: the farm gets the tables of one backup, the earlier or the newer,
// and the folder is left with nothing of the killed backup.
TEST_F(KilledSets, RestoreFromAFolderAKilledBackupLeft) {
  const fs::path chosen = zeva::test::fresh_dir("secilen");
  const auto earlier_farm = save_files(farm_tables());
  ASSERT_TRUE(maint::backup_farm(chosen.string(), {}));
  std::vector<fs::path> backup_files;
  for (const std::string& name : maint::backup_set()) backup_files.push_back(chosen / name);
  const auto earlier_backup = save_files(backup_files);
  {
    // An animal type inserted: every flag row shifts.
    maint::AnimalTypeList l;
    ASSERT_TRUE(l.load(nullptr));
    ASSERT_EQ(l.insert_blank(0), maint::AnimalTypeList::Fault::None);
    l.rename(0, "Bıldırcın");
    std::string error;
    ASSERT_TRUE(l.save(&error)) << error;
  }
  const auto newer_farm = save_files(farm_tables());
  put_files(earlier_farm);
  take_snapshot(0, farm_tables());
  put_files(newer_farm);
  take_snapshot(1, farm_tables());

  auto prepare = [&] {
    for (const auto& e : fs::directory_iterator(chosen)) fs::remove(e.path());
    put_files(earlier_backup);
    put_files(newer_farm);
  };
  auto work = [&] { maint::backup_farm(chosen.string(), {}); };
  bool killed = false;
  prepare();
  const Steps whole = run_child(work, 0, 0, &killed);
  ASSERT_FALSE(killed);
  std::mt19937 rng(36);
  std::vector<std::pair<int, int>> rounds;  // (io step, named step)
  for (int i = 0; i < kRandomKills; ++i) rounds.push_back({1 + int(rng() % unsigned(whole.io)), 0});
  for (std::size_t i = 0; i < whole.named.size(); ++i) rounds.push_back({0, int(i + 1)});
  int n = 2, left_behind = 0;
  std::map<int, std::string> where, said;
  for (const auto& [io, named] : rounds) {
    prepare();
    run_child(work, io, named, &killed);
    EXPECT_TRUE(killed) << "io step " << io << ", named step " << named;
    where[n] = named ? "named step " + whole.named[std::size_t(named - 1)] : "io step " + std::to_string(io);
    left_behind += !leftovers(chosen).empty();
    // The farm as it was before the insertion, then the restore.
    put_files(earlier_farm);
    std::vector<std::string> told;
    const maint::ConversionCommand& c = *maint::find_conversion_command("OK_12DONUS");
    maint::run_conversion_command(c, (chosen / kMatrixTable).string(),
                                  {{}, {}, [&](const Notice& m) { told.push_back(m.text); }, {}});
    // What the restore's settling did with the killed backup comes first.
    ASSERT_FALSE(told.empty()) << where[n];
    EXPECT_EQ(told.back(), "Veritabanı yedekten alma işlemi tamamlandı...") << where[n];
    EXPECT_LE(told.size(), 2u) << where[n];
    if (told.size() == 2) said[n] = told.front();
    EXPECT_EQ(leftovers(chosen), std::vector<std::string>{}) << where[n];
    take_snapshot(n++, farm_tables());
  }
  EXPECT_GT(left_behind, 0) << "some kills leave the backup's files in the folder";
  const std::map<int, std::string> d = digests();
  ASSERT_NE(d.at(0), d.at(1));
  int old_state = 0, new_state = 0;
  for (int i = 2; i < n; ++i) {
    const std::string& got = d.at(i);
    EXPECT_TRUE(got == d.at(0) || got == d.at(1)) << "the restore after a kill at " << where[i]
                                                  << " took a mixed set: " << got << "\nearlier: " << d.at(0)
                                                  << "\nnewer: " << d.at(1);
    old_state += got == d.at(0);
    new_state += got == d.at(1);
    // A backup told as finished is the one restored; one told as cut off or
    // rolled back left the earlier backup.
    const std::string yedekleme = "Yarıda kalmış bir yedekleme ";
    if (said[i].find(yedekleme + "tamamlandı") != std::string::npos) {
      EXPECT_EQ(got, d.at(1)) << where[i] << ": " << said[i];
    }
    if (said[i].find(yedekleme + "geri alındı") != std::string::npos ||
        said[i].find(yedekleme + "hiçbir dosyayı değiştirmeden kesilmişti") != std::string::npos) {
      EXPECT_EQ(got, d.at(0)) << where[i] << ": " << said[i];
    }
  }
  EXPECT_GT(old_state, 0);
  EXPECT_GT(new_state, 0);
  std::cout << "[ kills    ] " << rounds.size() << " backups killed, then restored: " << old_state << " earlier, "
            << new_state << " newer\n";
}

// A set's save killed after its commit point whose set file waited for its
// folder: the farm command that finds the folder back writes it, and its box
// says that a waiting save of an earlier run was finished.
TEST_F(KilledSets, AWaitingSaveFinishedByAFarmCommandIsToldAsOne) {
  const fs::path sets = zeva::test::fresh_dir("USB") / "Setler";
  fs::create_directories(sets);
  const SaveAcrossFolders save{folder_set().DATAFOLDER, sets};
  save.kill_at("deliver " + (sets / "KARMA.QEN").string());
  const fs::path away = sets.string() + ".uzakta";
  fs::rename(sets, away);
  std::string why;
  Notice settled;
  ASSERT_TRUE(maint::settle_open_farm(&why, &settled)) << why;
  EXPECT_TRUE(settled.text.starts_with("Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı."))
      << settled.text;
  fs::rename(away, sets);
  settled = {};
  ASSERT_TRUE(maint::settle_open_farm(&why, &settled)) << why;
  EXPECT_EQ(settled.text, "Önceki bir çalışmada yapılan ve bekleyen bir kaydetme şimdi sonuçlandırıldı.\r\n\r\n"
                          "Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " +
                              sets.string() + " klasöründeki KARMA.QEN yeni haliyle.");
  EXPECT_EQ(save.outcome(), "yeni");
}

// A set's save whose set file lies in a backup folder, killed after its commit
// point with the set file not yet written, its data folder then away: the
// backup folder holds nothing of the save. A backup into that folder and a
// restore from it (each after the settling the shell runs before a farm
// command) leave the set file as it is; once the data folder is back, the next
// opening writes it and ends the save forward.
TEST_F(KilledSets, ASetSavesWaitingSetFileInTheBackupFolderIsWrittenOnceItsDataFolderIsBack) {
  const fs::path chosen = zeva::test::fresh_dir("secilen");
  const fs::path data = folder_set().DATAFOLDER;
  ASSERT_TRUE(maint::backup_farm(chosen.string(), {}));
  const SaveAcrossFolders save{data, chosen};
  save.kill_at("deliver " + (chosen / "KARMA.QEN").string());
  ASSERT_EQ(leftovers(chosen), std::vector<std::string>{});
  const fs::path away = data.string() + ".uzakta";
  fs::rename(data, away);
  // The set's files in the backup folder: all but the backup's.
  const auto set_files = [&] {
    auto files = everything(chosen);
    for (const std::string& name : maint::backup_set()) files.erase(name);
    return files;
  };
  const auto waiting = set_files(), data_files = everything(away);

  std::vector<std::string> told;
  const maint::NoticeHooks hooks{{}, {}, [&](const Notice& n) { told.push_back(n.text); }, {}};
  const auto before = save_files(farm_tables());
  change_every_table();
  const auto changed = save_files(farm_tables());
  std::string why;
  ASSERT_TRUE(maint::settle_open_farm(&why)) << why;
  EXPECT_TRUE(maint::backup_farm(chosen.string(), hooks));
  EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekleme işlemi tamamlandı...\r\n\r\n" + chosen.string()});
  for (const std::string& t : kSetTables) EXPECT_EQ(zeva::test::read_file(chosen / t), changed.at(farm(t))) << t;
  EXPECT_EQ(set_files(), waiting);

  put_files(before);
  told.clear();
  ASSERT_TRUE(maint::settle_open_farm(&why)) << why;
  maint::run_conversion_command(*maint::find_conversion_command("OK_12DONUS"), (chosen / kMatrixTable).string(),
                                hooks);
  EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."});
  for (const fs::path& t : farm_tables()) EXPECT_EQ(zeva::test::read_file(t), changed.at(t)) << t;
  EXPECT_EQ(set_files(), waiting);
  EXPECT_EQ(everything(away), data_files);
  EXPECT_FALSE(fs::exists(data)) << "nothing made a data folder in its place";

  fs::rename(away, data);
  ASSERT_TRUE(startup::choose_farm("Temel", nullptr, nullptr));
  EXPECT_EQ(save.outcome(), "yeni");
  EXPECT_EQ(leftovers(chosen), std::vector<std::string>{});
  EXPECT_EQ(leftovers(data), std::vector<std::string>{});
}

// Records that someone put into a backup folder (the same user: a shared
// stick): a copy of a waiting set save's record, or one of the same change
// that says the opposite of the data folder's record, and a part of the
// layout before naming the backup folder as its own. A backup into that folder
// and a restore from it change nothing in the data folder or the set file's
// folder, and act on none of them; the save, settled afterwards, ends as it
// would have without them.
class PlantedCopies : public KilledSets {
protected:
  void SetUp() override {
    KilledSets::SetUp();
    before = save_files(farm_tables());
    change_every_table();
    changed = save_files(farm_tables());
  }

  // One round: the save of `data` killed before or after its commit point, the
  // copies planted, the data folder away or not while the commands run.
  void round(const fs::path& data, bool data_away, bool forward, bool copied) {
    const std::string what = data.string() + (data_away ? " (away)" : "") + (forward ? ", forward" : ", pending") +
                             (copied ? ", copied record" : ", opposite record");
    const fs::path stick = zeva::test::fresh_dir("cubuk"), chosen = zeva::test::fresh_dir("secilen");
    put_files(before);
    ASSERT_TRUE(maint::backup_farm(chosen.string(), {})) << what;
    put_files(changed);
    const SaveAcrossFolders save{data, stick};
    save.kill_at(forward ? "deliver " + (stick / "KARMA.QEN").string() : "commit");
    IntentRecord main;
    ASSERT_TRUE(parse_intent_record(zeva::test::read_file(data / save.record()), &main)) << what;
    ASSERT_EQ(main.state, forward ? ChangeState::Forward : ChangeState::Pending) << what;
    ASSERT_TRUE(main.delivery) << what;
    IntentRecord opposite = main, part = main;
    opposite.state = forward ? ChangeState::Back : ChangeState::Forward;
    part.version = 3;
    part.delivery.reset();
    part.folders = {data, chosen};
    part.part = 1;
    part.entries.push_back(part.entries.front());
    part.entries.back().folder = 1;
    part.entries.back().target = "KARMA.QEN";
    {
      const test::OutsideWrites someone;
      if (copied) {
        fs::copy_file(data / save.record(), chosen / save.record());
      } else {
        ASSERT_TRUE(write_file_atomically(chosen / save.record(), format_intent_record(opposite)));
      }
      ASSERT_TRUE(write_file_atomically(chosen / (".~zvpart." + save.id()), format_intent_record(part)));
    }
    std::map<std::string, std::string> planted;
    for (const std::string& name : {save.record(), ".~zvpart." + save.id()})
      planted[name] = zeva::test::read_file(chosen / name);

    const fs::path away = data.string() + ".uzakta";
    if (data_away) fs::rename(data, away);
    const fs::path data_now = data_away ? away : data;
    const auto data_files = everything(data_now), stick_files = everything(stick);
    std::vector<std::string> told;
    const maint::NoticeHooks hooks{{}, {}, [&](const Notice& n) { told.push_back(n.text); }, {}};
    EXPECT_TRUE(maint::backup_farm(chosen.string(), hooks)) << what;
    EXPECT_EQ(everything(data_now), data_files) << what << ": the backup";
    EXPECT_EQ(everything(stick), stick_files) << what << ": the backup";
    put_files(before);
    maint::run_conversion_command(*maint::find_conversion_command("OK_12DONUS"), (chosen / kMatrixTable).string(),
                                  hooks);
    EXPECT_EQ(told, (std::vector<std::string>{"Veritabanı yedekleme işlemi tamamlandı...\r\n\r\n" + chosen.string(),
                                              "Veritabanı yedekten alma işlemi tamamlandı..."}))
        << what;
    for (const fs::path& t : farm_tables()) EXPECT_EQ(zeva::test::read_file(t), changed.at(t)) << what << ": " << t;
    EXPECT_EQ(everything(data_now), data_files) << what << ": the restore";
    EXPECT_EQ(everything(stick), stick_files) << what << ": the restore";
    for (const auto& [name, bytes] : planted) EXPECT_EQ(zeva::test::read_file(chosen / name), bytes) << what << ": " << name;

    if (data_away) fs::rename(away, data);
    std::string error;
    EXPECT_TRUE(test::settle_folder(data, &error, nullptr, nullptr, Settling{true, {}})) << what << ": " << error;
    EXPECT_EQ(save.outcome(), forward ? "yeni" : "eski") << what;
    EXPECT_EQ(leftovers(data), std::vector<std::string>{}) << what;
    EXPECT_EQ(leftovers(stick), std::vector<std::string>{}) << what;
    // The next round starts from a data folder without this one's files.
    for (const fs::path& f : save.files()) fs::remove(f);
    for (const std::string& name : leftovers(data)) fs::remove(data / name);
  }

  std::map<fs::path, std::string> before, changed;
};

// The save of the open farm's data folder, and of another farm's, which no
// command of the open farm settles.
TEST_F(PlantedCopies, ReachNeitherTheDataFolderNorTheSetFilesFolder) {
  ASSERT_TRUE(maint::YENIISLETME({"YEMFAB", "Ali"}, {}, {}));
  const fs::path other_farms = folder_set().DATAFOLDER;
  ASSERT_TRUE(maint::open_farm("Temel", nullptr));
  for (const fs::path& data : {folder_set().DATAFOLDER, other_farms})
    for (bool forward : {false, true})
      for (bool copied : {true, false}) round(data, false, forward, copied);
}

// The data folder away while the commands run (a network folder not mounted):
// a copy of its record in the backup folder is no moved data folder.
TEST_F(PlantedCopies, ReachNoSetFilesFolderWhileTheDataFolderIsAway) {
  for (bool forward : {false, true})
    for (bool copied : {true, false}) round(folder_set().DATAFOLDER, true, forward, copied);
}

// A new farm killed before each of its file steps and at each named step of
// putting its copies in place: every time the farm is either listed and whole
// (it opens; its tables are the base farm's in its folder and in its backup
// folder; its feed-code table opens with its index; nothing of the change is
// left) or not listed at all, with the farm table as it was (read by
// dbfread); then the same code is made at once, whole.
TEST_F(KilledSets, ANewFarmKilledAnywhereIsWholeOrNoneAndTheRetryMakesIt) {
  const std::string code = "YEMFAB";
  const maint::FarmDetails details{code, "Ali"};
  const fs::path root = folder_set().DATAROOT, farm = root / "OPERATIONS" / code, kept = kdata_dir() / code;
  const auto farms_before = save_files({root / kFarmTable});
  const auto reset = [&] {
    ASSERT_TRUE(maint::open_farm("Temel", nullptr));
    put_files(farms_before);
    fs::remove_all(root / "OPERATIONS");
    fs::remove_all(kept);
  };
  const auto listed = [&] {
    Notice failure;
    return maint::check_new_farm_code(code, &failure) == maint::FarmCodeFault::Taken;
  };
  // What is not whole about the farm, opened as the next start opens it.
  const auto not_whole = [&]() -> std::string {
    Notice failure;
    if (!maint::open_farm(code, &failure)) return "it does not open: " + failure.text;
    std::string wrong;
    for (const std::string& name : kSetTables) {
      const std::string base = zeva::test::read_file(root / name);
      if (zeva::test::read_file(farm / name) != base) wrong += " " + name;
      if (zeva::test::read_file(kept / name) != base) wrong += " backup " + name;
    }
    DbfTable feeds;
    if (!feeds.open(farm / (code + ".DBF"), {true, true}) || !feeds.set_index(farm / (code + "X.CDX")))
      wrong += " feed codes";
    for (const fs::path& folder : {farm, kept})
      for (const std::string& name : leftovers(folder)) wrong += " left " + name;
    return wrong;
  };
  const auto work = [&] { maint::YENIISLETME(details, {}, {}); };

  bool killed = false;
  reset();
  take_snapshot(0, {root / kFarmTable});
  const Steps whole = run_child(work, 0, 0, &killed);
  ASSERT_FALSE(killed);
  ASSERT_TRUE(listed());
  EXPECT_EQ(not_whole(), "");
  take_snapshot(1, {root / kFarmTable});
  std::vector<std::pair<int, int>> rounds;  // (io step, named step)
  for (int io = 1; io <= whole.io; io += zeva::test::kill_stride()) rounds.push_back({io, 0});
  for (std::size_t i = 0; i < whole.named.size(); ++i) rounds.push_back({0, int(i + 1)});
  int n = 2, made = 0, none = 0;
  std::map<int, std::string> where;
  for (const auto& [io, named] : rounds) {
    reset();
    run_child(work, io, named, &killed);
    where[n] = named ? "named step " + whole.named[std::size_t(named - 1)] : "io step " + std::to_string(io);
    EXPECT_TRUE(killed) << where[n];
    take_snapshot(n, {root / kFarmTable});
    if (listed()) {
      ++made;
      EXPECT_EQ(not_whole(), "") << "listed after a kill at " << where[n];
    } else {
      ++none;
      clear_told();
      EXPECT_TRUE(maint::YENIISLETME(details, tell(), {})) << where[n] << ": " << testing::PrintToString(told);
      EXPECT_EQ(not_whole(), "") << "made again after a kill at " << where[n];
    }
    ++n;
  }
  const std::map<int, std::string> d = digests();
  ASSERT_NE(d.at(0), d.at(1));
  for (int i = 2; i < n; ++i)
    EXPECT_TRUE(d.at(i) == d.at(0) || d.at(i) == d.at(1)) << "the farm table after a kill at " << where[i] << ": "
                                                          << d.at(i);
  EXPECT_GT(made, 0);
  EXPECT_GT(none, 0);
  std::cout << "[ kills    ] " << rounds.size() << " new farms killed (" << whole.io << " file steps, "
            << whole.named.size() << " named steps): " << made << " whole, " << none << " none and made again\n";
}

TEST_F(KilledSets, Version25Conversion) {
  const fs::path source = zeva::test::fresh_dir("mose25");
  ASSERT_TRUE(DbfTable::create(source / "MATNRC.DBF", {{"KOD", 'N', 3, 0},
                                                       {"YM_ADI", 'C', 30, 0},
                                                       {"FIATI", 'C', 11, 0},
                                                       {"STOKDA", 'L', 1, 0},
                                                       {"KM", 'C', 11, 0},
                                                       {"HP", 'C', 11, 0}}));
  {
    DbfTable t;
    ASSERT_TRUE(t.open(source / "MATNRC.DBF"));
    const char* const rows[][5] = {{"BIRIM", "", "%", "%"}, {"Yonca", "2.750", "91.0000", "17.0000"},
                                   {"Arpa", "3.100", "89.0000", "11.5000"}};
    int k = 0;
    for (const auto& r : rows)
      ASSERT_TRUE(t.append() && t.put_number("KOD", k++) && t.put_text("YM_ADI", r[0]) && t.put_text("FIATI", r[1]) &&
                  t.put_text("KM", r[2]) && t.put_text("HP", r[3]));
  }
  const auto before = save_files(farm_tables());
  auto work = [&] {
    maint::run_conversion_command(*maint::find_conversion_command("OK_25DONUS"), (source / "MATNRC.DBF").string(),
                                  {{}, {}, {}, [](const Notice&, MsgButtons) { return MsgAnswer::Yes; }});
  };
  kill_repeatedly([&] { put_files(before); }, work, farm_tables(), folders(), 34, "veritabanı dönüştürme");
}

TEST_F(KilledSets, BackupOverAnEarlierBackup) {
  const fs::path folder = maint::default_backup_folder();
  ASSERT_TRUE(maint::backup_farm(folder.string(), {}));
  std::vector<fs::path> files;
  for (const std::string& name : maint::backup_set()) files.push_back(folder / name);
  const auto earlier = save_files(files);
  change_every_table();
  auto work = [&] { maint::backup_farm(folder.string(), {}); };
  kill_repeatedly([&] { put_files(earlier); }, work, files, folders(), 35, "yedekleme");
}

} // namespace
} // namespace zeva::maint_test
