// Where a set file lies: a Save As into a folder other than the data folder (the
// formulas stay in the data folder), a folder the user reached through a
// symbolic link, a set file whose folder goes away (a removable disk pulled)
// and comes back (Kaydet and Close refused while it is away), a set on a disk
// mounted read-only (also one whose save waits), a Save As into a folder
// that does not exist or onto a name under which no regular file stands, and
// the save after one whose undo could not finish.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "formula/data_file.h"
#include "formula/set_document.h"
#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "startup/startup.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/not_a_file.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr const char* kFormulasQuestion = "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?";
// What Close adds to the refusal of a set file that cannot be written now
// (when the formulas changed too, they are named).
constexpr const char* kCloseWithoutThem = "\n\nSet, set dosyasındaki değişiklikler kaydedilmeden kapatılsın mı?";
// How an open says that the set shows the version of a save that waits for
// its set file, which still holds its rows from before the save.
constexpr const char* kVersionShown = "Set, bekleyen bir kaydetmenin haliyle açıldı: ";
constexpr const char* kStillOld =
    " diskte hâlâ o kaydetmeden önceki haliyle duruyor. Set dosyası kaydedilince önce bu kaydetme tamamlanır.";
constexpr const char* kCloseWithoutFormulas = "\n\nSet, formüllerdeki değişiklikler kaydedilmeden kapatılsın mı?";
constexpr const char* kCloseWithoutBoth =
    "\n\nSet, set dosyasındaki ve formüllerdeki değişiklikler kaydedilmeden kapatılsın mı?";

class SetFolders : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    mm().hooks.caption = [this](const std::string& c) { caption = c; };
    mm().hooks.overwrite_changed = [this](const std::vector<fs::path>& files) {
      overwrite_asked.insert(overwrite_asked.end(), files.begin(), files.end());
      return false;
    };
    mm().prompts.new_set_name = [this](WindowHandle) {
      ++names_asked;
      return set_name;
    };
  }
  void TearDown() override {
    io_testing::fault = nullptr;
    file_guard_testing::lock_file_fault = nullptr;
    MultiMixTest::TearDown();
  }

  // A set of the three formulas saved as `name` in the data folder and closed.
  fs::path saved_set(const std::string& name) {
    EXPECT_TRUE(mm().FILENEW());
    set_name = name;
    script->answer(MsgAnswer::Yes);  // the set file
    EXPECT_TRUE(mm().FILECLOSE());
    script->clear();
    names_asked = 0;
    return data_folder() / (name + ".QEN");
  }

  // MILL saved in a folder of its own on a stick by a program killed after
  // BR1's put, and the stick pulled, its folder left empty at its path: the
  // save waits for its set file. `away` is where the pulled folder lies.
  struct PulledStick {
    fs::path stick, file, away;
  };
  // MILL saved into a folder of its own on a stick; `away` is where that
  // folder goes when the stick is pulled.
  PulledStick mill_on_a_stick() {
    PulledStick s;
    s.stick = test::fresh_dir("USB") / "Setler";
    fs::create_directory(s.stick);
    s.file = s.stick / "MILL.QEN";
    fs::rename(saved_set("MILL"), s.file);
    s.away = s.stick.parent_path() / "cekildi";
    return s;
  }
  PulledStick mill_save_waiting_for_its_stick() {
    PulledStick s = mill_on_a_stick();
    kill_set_save_at(s.file, "put BR1.QXD", "8", "16.000");
    fs::rename(s.stick, s.away);
    fs::create_directory(s.stick);
    return s;
  }


  // Kaydet of MILL, open in the version of its save that waits (BR-3 changed
  // to 7 t): the waiting save ends, its set file written, and the set is
  // written on top of it; the version at hand in the data folder goes.
  void kaydet_goes_on_top_of_the_waiting_save(const fs::path& file, const std::string& price) {
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    EXPECT_EQ(rows_of(file), (std::vector<std::string>{"BR-1 8 BR1.QXD", "BR-2 20 BR2.QXD", "BR-3 7 BR3.QXD"}));
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price});
    EXPECT_FALSE(fs::exists(data_folder() / "MILL_KAYDEDILEMEYEN.QEN"));
  }

  // The next start after a save that waited and ended: nothing waits,
  // nothing is said, and nothing of the save is left in either folder.
  void nothing_left_at_the_next_start(const fs::path& stick) {
    std::string error;
    std::vector<SettledSet> settled;
    std::vector<WaitingSave> waiting;
    EXPECT_TRUE(formula::settle_data_folder(data_folder(), &error, &settled, &waiting)) << error;
    EXPECT_TRUE(settled.empty());
    EXPECT_TRUE(waiting.empty());
    EXPECT_EQ(leftovers(stick), std::vector<std::string>{});
    EXPECT_EQ(leftovers(data_folder()), std::vector<std::string>{});
  }

  static std::string first_row(const fs::path& file) {
    const std::vector<std::string> rows = rows_of(file);
    return rows.empty() ? std::string() : rows.front();
  }
  // Corn's price in each formula file of the data folder.
  std::set<std::string> corn_prices_on_disk() {
    std::set<std::string> prices;
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD"}) {
      DbfTable t;
      EXPECT_TRUE(t.open(data_folder() / f, OpenOptions{true, true})) << f;
      formula::ReadResult r;
      EXPECT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r)) << f;
      prices.insert(formula::trim(ingredient(r.formula, "Mısır").cells[formula::YMPRICE]));
    }
    return prices;
  }
  // Everything in the folders as it is: regular files byte for byte, the rest
  // by what it is (lock files and temporaries count too).
  static std::map<fs::path, std::string> contents(const std::vector<fs::path>& folders) {
    std::map<fs::path, std::string> all;
    for (const fs::path& folder : folders)
      for (const auto& e : fs::directory_iterator(folder))
        all[e.path()] = e.is_regular_file() && !e.is_symlink() ? test::read_file(e.path()) : test::look_of(e.path());
    return all;
  }
  // What a save left in a folder: our own names begin with ".".
  static std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().string());
    return names;
  }
  // Whether a set file is held by a program (the set that is open on it).
  static bool held(const fs::path& file) {
    FileGuard other_program;
    std::string why;
    return !other_program.attach(file, FileGuard::Use::Alone, &why);
  }

  fs::path mill_waiting_on_a_full_stick();
  void opens_in_the_waiting_version(const fs::path& file, std::vector<MsgAnswer> closing);

  std::string caption;
  std::vector<fs::path> overwrite_asked;  // the files another program changed, as the save asked
  int names_asked = 0;                    // the new-set name dialog
};

} // namespace

// The set file goes where the user chose, naming its formulas by their bare
// names (the data folder); the formulas are written with it when the user says
// so, else left as they are. The set then lives in the new file, holds it and
// has let go of the one it was read from, which is unchanged; it opens again
// from there.
TEST_F(SetFolders, SaveAsIntoAnotherFolderWritesTheSetFileThereAndItsFormulasInTheDataFolder) {
  const fs::path eski = saved_set("ESKI");
  const std::string eski_bytes = test::read_file(eski);
  const fs::path elsewhere = test::fresh_dir("Setler");
  struct Case {
    const char* name;
    MsgAnswer formulas;
  };
  for (const Case& c : {Case{"DIS", MsgAnswer::Yes}, Case{"DIS2", MsgAnswer::No}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mm().DOOPENFILE_MB(eski.string()));
    const std::set<std::string> prices_before = corn_prices_on_disk();
    change_set("12.5", c.formulas == MsgAnswer::Yes ? "17.250" : "18.500");
    const fs::path target = elsewhere / (std::string(c.name) + ".QEN");
    mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
    script->clear();
    script->answer(c.formulas);
    ASSERT_TRUE(mm().FILESAVEAS()) << testing::PrintToString(box_texts());
    EXPECT_EQ(box_texts(), std::vector<std::string>{kFormulasQuestion});
    EXPECT_EQ(names_asked, 0);
    EXPECT_EQ(mm().set_file(), target);
    EXPECT_NE(caption.find(target.filename().string()), std::string::npos) << caption;
    EXPECT_EQ(rows_of(target),
              (std::vector<std::string>{"BR-1 12.5 BR1.QXD", "BR-2 20 BR2.QXD", "BR-3 5 BR3.QXD"}));
    EXPECT_EQ(corn_prices_on_disk(),
              c.formulas == MsgAnswer::Yes ? std::set<std::string>{"17.250"} : prices_before);
    EXPECT_FALSE(fs::exists(data_folder() / target.filename()));
    EXPECT_EQ(test::read_file(eski), eski_bytes);
    EXPECT_TRUE(held(target));
    EXPECT_FALSE(held(eski));

    script->clear();
    script->answer(MsgAnswer::No);  // formulas left unsaved are not saved at the close
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(leftovers(elsewhere), std::vector<std::string>{});
    EXPECT_EQ(leftovers(data_folder()), std::vector<std::string>{});
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(target.string())) << testing::PrintToString(box_texts());
    EXPECT_EQ(formula::mbset().members.size(), 3u);
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// İptal (or "Hayır" to replacing a file) on any question of a Save As into
// another folder changes no byte in either folder, lock files included; the set
// stays on its file, its lock and its caption, and the next Kaydet writes that
// file.
TEST_F(SetFolders, CancellingASaveAsIntoAnotherFolderChangesNothing) {
  const fs::path eski = saved_set("ESKI");
  const fs::path elsewhere = test::fresh_dir("Setler");
  fs::copy_file(saved_set("DIGER"), elsewhere / "DIGER.QEN");
  struct Case {
    const char* how;
    const char* target;
    std::vector<std::optional<MsgAnswer>> answers;  // nullopt: closed without a button
    std::size_t questions;
  };
  const Case cases[] = {
      {"İptal on the formulas' question", "YENI", {MsgAnswer::Cancel}, 1},
      {"the formulas' question closed", "YENI", {std::nullopt}, 1},
      {"Hayır to replacing another set", "DIGER", {MsgAnswer::No}, 1},
      {"İptal on the formulas' question after replacing was agreed", "DIGER", {MsgAnswer::Yes, MsgAnswer::Cancel}, 2},
  };
  double price = 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(mm().DOOPENFILE_MB(eski.string()));
    price += 0.25;
    change_set("11", formula::trim(format_number(price, 11, 3)));
    const auto before = contents({data_folder(), elsewhere});
    const std::string caption_before = caption;
    const fs::path target = elsewhere / (std::string(c.target) + ".QEN");
    mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
    script->clear();
    for (const auto& a : c.answers) {
      if (a) script->answer(*a);
      else script->dismiss();
    }
    EXPECT_FALSE(mm().FILESAVEAS());
    EXPECT_EQ(script->shown().size(), c.questions) << testing::PrintToString(box_texts());
    EXPECT_EQ(contents({data_folder(), elsewhere}), before);
    EXPECT_EQ(caption, caption_before);
    EXPECT_EQ(mm().set_file(), eski);
    EXPECT_TRUE(held(eski));
    EXPECT_FALSE(held(target));

    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    EXPECT_EQ(mm().set_file(), eski);
    EXPECT_EQ(first_row(eski), "BR-1 11 BR1.QXD");
    EXPECT_EQ(test::read_file(elsewhere / "DIGER.QEN"), before.at(elsewhere / "DIGER.QEN"));
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// The user opened the set through a link to its folder (~/Setler -> a disk's
// folder): the set opens, saves and is saved as into that folder, which it
// names by its real path.
TEST_F(SetFolders, ASetInAFolderReachedThroughALinkOpensAndSaves) {
  const fs::path real = test::fresh_dir("disk") / "Setler";
  fs::create_directory(real);
  const fs::path link = test::fresh_dir("ev") / "Setler";
  fs::create_directory_symlink(real, link);
  fs::rename(saved_set("A"), real / "A.QEN");
  const fs::path real_file = fs::canonical(real) / "A.QEN";

  for (const bool from_dialog : {false, true}) {
    SCOPED_TRACE(from_dialog ? "chosen in the open dialog" : "given on the command line");
    script->clear();
    if (from_dialog) {
      mm().hooks.choose_open = [&] { return (link / "A.QEN").string(); };
      ASSERT_TRUE(mm().FILEOPEN()) << testing::PrintToString(box_texts());
    } else {
      ASSERT_TRUE(mm().DOOPENFILE_MB((link / "A.QEN").string())) << testing::PrintToString(box_texts());
    }
    EXPECT_EQ(mm().set_file(), real_file);
    const std::string tons = from_dialog ? "14" : "13";
    change_set(tons, from_dialog ? "16.500" : "16.750");
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    EXPECT_EQ(first_row(real_file), "BR-1 " + tons + " BR1.QXD");
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{from_dialog ? "16.500" : "16.750"});
    EXPECT_EQ(names_asked, 0);
    ASSERT_TRUE(mm().FILECLOSE());
  }

  // Save As into the linked folder.
  ASSERT_TRUE(mm().DOOPENFILE_MB(real_file.string()));
  change_set("15", "16.250");
  mm().hooks.choose_save_as = [&](const std::string&) { return (link / "B.QEN").string(); };
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  ASSERT_TRUE(mm().FILESAVEAS()) << testing::PrintToString(box_texts());
  EXPECT_EQ(mm().set_file(), fs::canonical(real) / "B.QEN");
  EXPECT_EQ(first_row(real / "B.QEN"), "BR-1 15 BR1.QXD");
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"16.250"});
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(leftovers(real), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_symlink(link));
}

// A set file on a removable disk whose folder went away (the disk pulled)
// before or during a Kaydet, or whose mount point stays behind as an empty
// folder: the set keeps its file, lock and caption, even when the failed save
// could not open the file's table again; while the disk is out Kaydet says so,
// asks nothing and writes nothing (neither into the empty mount point nor the
// formulas), and so does Close, which leaves the set open with its changes;
// once the disk is back the next Kaydet writes that very file, never a new set
// of that name elsewhere. With only the formulas changed, Close refuses them
// while the disk is out as Kaydet does, and writes nothing.
TEST_F(SetFolders, AFailedSaveKeepsTheSetOnItsFileUntilItsDiskIsBack) {
  struct Case {
    const char* how;
    bool during_save;
    bool mount_point_left;  // an empty folder stands at the disk's path
  };
  const Case cases[] = {{"the folder gone before Kaydet", false, false},
                        {"the folder gone during Kaydet", true, false},
                        {"the disk pulled, its mount point left as an empty folder", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const fs::path stick = test::fresh_dir("USB") / "Setler";
    fs::create_directory(stick);
    const fs::path away = stick.parent_path() / "cekildi";
    const fs::path file = stick / "USBSET.QEN";
    fs::rename(saved_set("USBSET"), file);
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
    const std::string caption_of_set = caption;
    ASSERT_NE(caption_of_set.find("USBSET.QEN"), std::string::npos) << caption_of_set;
    const std::set<std::string> prices_before = corn_prices_on_disk();
    const std::string price = c.during_save ? "15.500" : c.mount_point_left ? "15.250" : "15.750";
    change_set("9", price);
    const std::string disk_out =
        c.mount_point_left
            ? "USBSET.QEN kaydedilemedi: set dosyası artık klasöründe yok: " + stick.string() +
                  " (bir disk çıkarılmış olabilir). Disk yerine takılınca yeniden kaydediniz ya da Farklı Kaydet ile "
                  "başka bir yere kaydediniz."
            : "USBSET.QEN kaydedilemedi: set dosyasının klasörü bulunamıyor: " + stick.string() +
                  ". Klasör yerine gelince yeniden kaydediniz.";

    script->clear();
    if (c.during_save) {
      // The disk goes at the save's first file step, which fails.
      script->answer(MsgAnswer::Yes);  // the formulas
      io_testing::fault = [&, moved = false](io_testing::Step, const fs::path&) mutable {
        if (moved) return 0;
        moved = true;
        fs::rename(stick, away);
        return EIO;
      };
    } else {
      fs::rename(stick, away);
      if (c.mount_point_left) fs::create_directory(stick);
    }
    EXPECT_FALSE(mm().FILESAVE());
    io_testing::fault = nullptr;
    ASSERT_TRUE(fs::exists(away));
    if (!c.during_save) {
      EXPECT_EQ(box_texts(), std::vector<std::string>{disk_out});
    }
    auto still_on_its_file = [&] {
      EXPECT_TRUE(mm().loaded());
      EXPECT_TRUE(mm().set_file_open());
      EXPECT_EQ(mm().set_file(), file);
      EXPECT_EQ(caption, caption_of_set);
      EXPECT_EQ(names_asked, 0);
      EXPECT_EQ(overwrite_asked, std::vector<fs::path>{});
      EXPECT_FALSE(fs::exists(data_folder() / "USBSET.QEN"));
    };
    auto nothing_written = [&] {
      EXPECT_EQ(corn_prices_on_disk(), prices_before);
      if (c.mount_point_left) {
        EXPECT_TRUE(fs::is_empty(stick));
      }
    };
    still_on_its_file();
    nothing_written();

    // Kaydet again while the disk is out: the same box, no question.
    script->clear();
    EXPECT_FALSE(mm().FILESAVE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{disk_out});
    still_on_its_file();
    nothing_written();
    // Close says the same in its one question: Hayır keeps the set open with
    // its changes.
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::Yes});  // close without them; the formulas
    EXPECT_FALSE(mm().FILECLOSE());
    ASSERT_EQ(script->shown().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_EQ(script->shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(box_texts(), std::vector<std::string>{disk_out + kCloseWithoutBoth});
    EXPECT_TRUE(mm().LSETLISTDEG());
    EXPECT_TRUE(formula::mbset().LSETDEG());
    still_on_its_file();
    nothing_written();

    // The disk is back.
    if (c.mount_point_left) fs::remove(stick);
    fs::rename(away, stick);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    EXPECT_EQ(box_texts(), std::vector<std::string>{kFormulasQuestion});
    still_on_its_file();
    EXPECT_TRUE(held(file));
    EXPECT_EQ(first_row(file), "BR-1 9 BR1.QXD");
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price});
    script->clear();
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(leftovers(stick), std::vector<std::string>{});

    // Pulled again with only the formulas changed: Close refuses them as
    // Kaydet does (they go with their set file or not at all), in its one
    // question; Evet closes the set without them, and nothing is written.
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(set, corn, "14.000"), 2u);
    fs::rename(stick, away);
    const std::string pulled = "USBSET.QEN kaydedilemedi: set dosyasının klasörü bulunamıyor: " + stick.string() +
                               ". Klasör yerine gelince yeniden kaydediniz.";
    script->clear();
    script->answer(MsgAnswer::Yes);  // were the formulas asked about
    EXPECT_FALSE(mm().FILESAVE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{pulled});
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::Yes});  // keep it open; were the formulas asked about
    EXPECT_FALSE(mm().FILECLOSE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{pulled + kCloseWithoutFormulas});
    EXPECT_TRUE(mm().loaded());
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // close without them; were the formulas asked about
    ASSERT_TRUE(mm().FILECLOSE()) << testing::PrintToString(box_texts());
    EXPECT_EQ(box_texts(), std::vector<std::string>{pulled + kCloseWithoutFormulas});
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price});
    EXPECT_FALSE(mm().loaded());
    fs::rename(away, stick);
    EXPECT_EQ(first_row(file), "BR-1 9 BR1.QXD");
  }
}

// A Save As (or a new set's first save) onto a name under which stands no
// regular file is refused before any question, with one box saying what stands
// there; nothing is changed and no lock file is left beside it.
TEST_F(SetFolders, SavingOntoWhatIsNoRegularFileIsRefusedBeforeAnyQuestion) {
  const fs::path eski = saved_set("ESKI");
  std::vector<test::NotAFile> things;
  for (const test::NotAFile& t : test::things_that_are_no_file())
    if (std::string(t.what) == "a FIFO" || std::string(t.what) == "a socket") things.push_back(t);
  things.push_back({"a link that leads nowhere", "bir bağlantı; gösterdiği dosya yok (", [](const fs::path& p) {
                      std::error_code ec;
                      fs::create_symlink(p.parent_path() / "gitmis.QEN", p, ec);
                      return !ec;
                    }});
  things.push_back({"a folder", "bir klasör", [](const fs::path& p) { return fs::create_directory(p); }});
  const fs::path elsewhere = test::fresh_dir("Setler");
  struct Place {
    const char* how;
    fs::path folder;
    bool new_set;  // the name dialog of a new set's first save, else Farklı Kaydet
  };
  const Place places[] = {{"Save As in the data folder", data_folder(), false},
                          {"Save As in another folder", elsewhere, false},
                          {"a new set's first save", data_folder(), true}};
  for (const Place& place : places) {
    for (const test::NotAFile& thing : things) {
      SCOPED_TRACE(std::string(thing.what) + ", " + place.how);
      const fs::path target = place.folder / "HEDEF.QEN";
      ASSERT_TRUE(thing.make(target));
      if (place.new_set) {
        ASSERT_TRUE(mm().FILENEW());
      } else {
        ASSERT_TRUE(mm().DOOPENFILE_MB(eski.string()));
      }
      change_set("7", "19.000");
      const fs::path file_before = mm().set_file();
      const auto before = contents({data_folder(), elsewhere});
      set_name = "HEDEF";
      mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
      script->clear();
      script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
      EXPECT_TRUE(test::returns_without_waiting(target, [&] {
        EXPECT_FALSE(place.new_set ? mm().FILESAVE() : mm().FILESAVEAS());
      }));
      ASSERT_EQ(script->shown().size(), 1u) << testing::PrintToString(box_texts());
      EXPECT_EQ(script->shown()[0].buttons, MsgButtons::Ok);
      const std::string box = box_texts()[0];
      EXPECT_EQ(box.rfind("HEDEF.QEN bir dosya değil: ", 0), 0u) << box;
      EXPECT_NE(box.find(thing.reason), std::string::npos) << box;
      EXPECT_EQ(contents({data_folder(), elsewhere}), before);
      EXPECT_FALSE(fs::exists(fs::symlink_status(FileGuard::lock_file_of(target))));
      EXPECT_EQ(mm().set_file(), file_before);

      script->clear();
      script->answer({MsgAnswer::No, MsgAnswer::No});  // nothing saved at the close
      ASSERT_TRUE(mm().FILECLOSE());
      fs::remove_all(target);
    }
  }
}

// A set on a disk mounted read-only, where no lock file can be made: it opens to
// be looked at (no lock file made, no box); its Kaydet is refused naming the
// set file and the read-only disk, and so is Close's save in its one question
// (Hayır keeps the set open, Evet closes it without its changes); nothing is
// written; Farklı Kaydet puts it into a writable folder, where it lives
// and saves from then on. A lock file that cannot be made for another reason
// refuses the open, naming the set file, never the hidden lock file.
TEST_F(SetFolders, ASetOnAReadOnlyDiskOpensToBeLookedAtAndIsSavedElsewhere) {
  const fs::path stick = test::fresh_dir("USB");
  const fs::path file = stick / "MILL.QEN";
  fs::rename(saved_set("MILL"), file);
  const fs::path elsewhere = test::fresh_dir("Setler");
  int lock_error = EROFS;
  file_guard_testing::lock_file_fault = [&](const fs::path& lock) {
    return lock.parent_path() == stick ? lock_error : 0;
  };

  script->clear();
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  EXPECT_EQ(formula::mbset().members.size(), 3u);
  EXPECT_EQ(mm().set_file(), file);
  EXPECT_FALSE(fs::exists(fs::symlink_status(FileGuard::lock_file_of(file))));
  change_set("8", "16.000");
  const auto before = contents({stick, data_folder()});
  const std::string read_only = "MILL.QEN kaydedilemedi: disk salt okunur. Seti Farklı Kaydet ile yazılabilir bir "
                                "klasöre kaydediniz.";

  script->clear();
  script->answer(MsgAnswer::Yes);  // were the formulas asked about
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(box_texts(), std::vector<std::string>{read_only});
  EXPECT_EQ(contents({stick, data_folder()}), before);
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::Yes});  // close without them; the formulas
  EXPECT_FALSE(mm().FILECLOSE());
  EXPECT_EQ(box_texts(), std::vector<std::string>{read_only + kCloseWithoutBoth});
  EXPECT_EQ(contents({stick, data_folder()}), before);
  EXPECT_TRUE(mm().loaded());

  const fs::path target = elsewhere / "MILL.QEN";
  mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  ASSERT_TRUE(mm().FILESAVEAS()) << testing::PrintToString(box_texts());
  EXPECT_EQ(box_texts(), std::vector<std::string>{kFormulasQuestion});
  EXPECT_EQ(mm().set_file(), target);
  EXPECT_TRUE(held(target));
  EXPECT_EQ(first_row(target), "BR-1 8 BR1.QXD");
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"16.000"});
  EXPECT_EQ(test::read_file(file), before.at(file));
  change_set("6", "16.500");
  script->clear();
  ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
  EXPECT_EQ(first_row(target), "BR-1 6 BR1.QXD");
  ASSERT_TRUE(mm().FILECLOSE());

  lock_error = EACCES;
  script->clear();
  EXPECT_FALSE(mm().DOOPENFILE_MB(file.string()));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"MILL.QEN veri dosyası açılamadı! : MILL.QEN dosyası kilitlenemedi: " +
                                                  os_error_text(EACCES)});
  EXPECT_FALSE(mm().loaded());

  // Evet to Close's question: the set closes without its changes, and nothing
  // after it writes the formulas without their set file.
  lock_error = EROFS;
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
  change_set("7", "17.000");
  const std::string set_file_before = test::read_file(file);
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // close without them; were the formulas asked about
  ASSERT_TRUE(mm().FILECLOSE()) << testing::PrintToString(box_texts());
  EXPECT_EQ(box_texts(), (std::vector<std::string>{read_only + kCloseWithoutBoth}));
  EXPECT_FALSE(mm().loaded());
  EXPECT_EQ(test::read_file(file), set_file_before);
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"16.500"});
}

// A set on a read-only disk whose save waits (the program died after the save's
// commit point, and the disk came back read-only): its open finishes the save
// in the data folder, says that the set file waits because its folder is
// read-only, and opens the set to be looked at in the save's version (the set
// file on the disk still holds its rows from before the save), saying so in
// the same box; closed unchanged, it closes. Once the disk is writable, the
// next open writes the set file and says so.
TEST_F(SetFolders, ASetOnAReadOnlyDiskWhoseSaveWaitsOpensToBeLookedAt) {
  const fs::path stick = test::fresh_dir("USB");
  const fs::path file = stick / "MILL.QEN";
  fs::rename(saved_set("MILL"), file);
  const std::string old_set_file = test::read_file(file);
  kill_set_save_at(file, "put BR1.QXD", "8", "16.000");

  int read_only = EROFS;
  file_guard_testing::lock_file_fault = [&](const fs::path& lock) {
    return lock.parent_path() == stick ? read_only : 0;
  };
  io_testing::fault = [&](io_testing::Step step, const fs::path& p) {
    return step == io_testing::Step::Write && p.parent_path() == stick ? read_only : 0;
  };
  // What is on the disk but a lock file nobody holds (the killed program's,
  // which the open removes where the disk lets it).
  const auto set_files_on = [&] {
    auto all = contents({stick});
    std::erase_if(all, [](const auto& f) { return is_lock_file_name(f.first.filename().string()); });
    return all;
  };
  const auto on_the_disk = set_files_on();
  const fs::path at_hand = data_folder() / "MILL_KAYDEDILEMEYEN.QEN";
  const std::string waits = stick.string() + " klasörü salt okunur; MILL.QEN yazılamadı. Klasör yazılabilir olunca "
                                             "(programın ya da bir setin bir sonraki açılışında) MILL.QEN yeni haline "
                                             "getirilecek. Kaydetmenin set dosyası beklerken " +
                            at_hand.string() +
                            " olarak da duruyor; set bu dosyadan açılabilir (asıl yerine yazılınca, değiştirilmediyse "
                            "bu kopya silinir).";
  script->clear();
  script->answer(MsgAnswer::Yes);  // reminded again
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
  ASSERT_GE(box_texts().size(), 2u) << testing::PrintToString(box_texts());
  EXPECT_EQ(box_texts()[0], "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış "
                            "bir set kaydı (set dosyası ve formülleri) " +
                                file.string() + " dışında tamamlandı: " + data_folder().string() +
                                " klasöründeki BR1.QXD, BR2.QXD, BR3.QXD yeni halleriyle. " + waits + "\r\n\r\n" +
                                kVersionShown + file.string() + kStillOld);
  EXPECT_EQ(box_texts()[1], "Bekleyen bir set kaydı (set dosyası ve formülleri) var; set dosyası henüz yazılamadı "
                            "(ayrıntısı: Ayrıntıları Göster...):\r\n\r\n" +
                                file.string() +
                                ": klasörü salt okunur\r\n\r\nBu uyarı açılışlarda yine gösterilsin mi? (Hayır "
                                "yalnızca bu soruyu kapatır; kaydetme beklemeye devam eder ve set dosyası "
                                "yazılabildiğinde tamamlanır.)");
  EXPECT_EQ(script->shown()[1].details, "Bekleyen bir set kaydı (set dosyası ve formülleri): " +
                                            data_folder().string() +
                                            " klasöründeki BR1.QXD, BR2.QXD, BR3.QXD bu kaydetmeyle kaydedildi, " +
                                            file.string() + " ise henüz yazılamadı.\r\n" + waits);
  EXPECT_EQ(script->shown()[1].buttons, MsgButtons::YesNo);
  EXPECT_TRUE(mm().loaded());
  EXPECT_EQ(mm().set_file(), file);
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"16.000"});
  EXPECT_EQ(test::read_file(file), old_set_file);
  EXPECT_EQ(formula::mbset().members.at(0).PAMOUNT, "8") << "the save's version, not the disk's";
  const std::string saved_version = test::read_file(at_hand);
  EXPECT_NE(saved_version, old_set_file) << "the save's set file at hand in the data folder";
  // Opened to be looked at: its Kaydet is refused for the read-only disk.
  script->clear();
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"MILL.QEN kaydedilemedi: disk salt okunur. Seti Farklı Kaydet ile "
                                                  "yazılabilir bir klasöre kaydediniz."});
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});  // were any question asked
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  EXPECT_EQ(set_files_on(), on_the_disk);

  read_only = 0;
  script->clear();
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts()[0], "Önceki bir çalışmada yapılan ve bekleyen bir kaydetme şimdi "
                            "sonuçlandırıldı.\r\n\r\nBekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " +
                                stick.string() + " klasöründeki MILL.QEN yeni haliyle.");
  EXPECT_EQ(first_row(file), "BR-1 8 BR1.QXD");
  EXPECT_EQ(test::read_file(file), saved_version);
  EXPECT_FALSE(fs::exists(at_hand)) << "written at its own path, the copy goes";
  EXPECT_TRUE(held(file));
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(leftovers(stick), std::vector<std::string>{});
  EXPECT_EQ(leftovers(data_folder()), std::vector<std::string>{});
}

// Farklı Kaydet into a folder that does not exist (a mistyped path) says so and
// asks for another folder, before any question; nothing is written and the set
// stays on its file (a new set: without one).
TEST_F(SetFolders, SaveAsIntoAFolderThatDoesNotExistAsksForAnotherFolder) {
  const fs::path eski = saved_set("ESKI");
  const fs::path typo = test::fresh_dir("ev") / "Setlr";
  for (const bool new_set : {false, true}) {
    SCOPED_TRACE(new_set ? "a new set" : "a set opened from its file");
    if (new_set) {
      ASSERT_TRUE(mm().FILENEW());
    } else {
      ASSERT_TRUE(mm().DOOPENFILE_MB(eski.string()));
    }
    change_set("7", "18.250");
    const fs::path file_before = mm().set_file();
    const auto before = contents({data_folder()});
    mm().hooks.choose_save_as = [&](const std::string&) { return (typo / "HAFTA.QEN").string(); };
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
    EXPECT_FALSE(mm().FILESAVEAS());
    EXPECT_EQ(box_texts(), std::vector<std::string>{"HAFTA.QEN kaydedilemedi: böyle bir klasör yok: " + typo.string() +
                                                    ". Başka bir klasör seçiniz."});
    EXPECT_EQ(contents({data_folder()}), before);
    EXPECT_FALSE(fs::exists(typo));
    EXPECT_EQ(mm().set_file(), file_before);
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});  // nothing saved at the close
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// A save of a set in a folder of its own fails after it began replacing files,
// and its undo cannot finish (the files on disk are partly new, partly old).
// The next save, whichever command makes it, ends that change first and takes
// the files it touched as the program's own: no "changed by another program"
// question comes for them, and the set is written whole. A formula file that
// another program changed meanwhile is still asked about.
TEST_F(SetFolders, TheSaveAfterOneWhoseUndoCouldNotFinishTakesItsFilesAsItsOwn) {
  const fs::path sets = test::fresh_dir("Setler");
  const fs::path file = sets / "HAFTA.QEN";
  fs::rename(saved_set("HAFTA"), file);
  const fs::path br1 = data_folder() / "BR1.QXD", br2 = data_folder() / "BR2.QXD", br3 = data_folder() / "BR3.QXD";
  enum class Next { Save, SaveAs, Close };
  struct Case {
    const char* how;
    fs::path failing;  // the file whose put fails
    Next next;
    bool br3_changed_meanwhile;
  };
  const Case cases[] = {
      {"the set file's put fails, then Kaydet", file, Next::Save, false},
      {"a formula's put fails, then Kaydet", br2, Next::Save, false},
      {"the set file's put fails, then Farklı Kaydet", file, Next::SaveAs, false},
      {"a formula's put fails, then Kapat's save", br2, Next::Close, false},
      {"a formula's put fails, another program changes BR3, then Kaydet", br2, Next::Save, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    ++round;
    const std::string tons = std::to_string(10 + round);
    const std::string corn = formula::trim(format_number(14 + 0.5 * round, 11, 3));
    change_set(tons, corn);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    {
      // The first formula (the data folder's files are put first) cannot be put back.
      bool failed = false;
      test::ScopedIoFault fault(test::undo_cannot_finish(c.failing, br1, &failed, c.failing == file ? 1 : 2));
      EXPECT_FALSE(mm().FILESAVE());
      ASSERT_TRUE(failed);
    }
    ASSERT_EQ(box_texts().size(), 2u) << testing::PrintToString(box_texts());
    ASSERT_NE(box_texts()[1].find("Kaydetme yarıda kaldı ve geri alınamadı."), std::string::npos) << box_texts()[1];
    const std::string br3_by_another = test::read_file(br1);
    if (c.br3_changed_meanwhile) {
      const test::OutsideWrites other_program;
      ASSERT_TRUE(write_file_atomically(br3, br3_by_another));
    }

    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // the set file (Kapat), the formulas
    fs::path saved_into = file;
    bool saved = false;
    switch (c.next) {
      case Next::Save: saved = mm().FILESAVE(); break;
      case Next::SaveAs:
        saved_into = sets / "HAFTA2.QEN";
        mm().hooks.choose_save_as = [&](const std::string&) { return saved_into.string(); };
        saved = mm().FILESAVEAS();
        break;
      case Next::Close: saved = mm().FILECLOSE(); break;
    }
    if (c.br3_changed_meanwhile) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(overwrite_asked, std::vector<fs::path>{br3});
      EXPECT_EQ(box_texts(), std::vector<std::string>{kFormulasQuestion});
      EXPECT_EQ(test::read_file(br3), br3_by_another);
    } else {
      EXPECT_TRUE(saved) << testing::PrintToString(box_texts());
      EXPECT_EQ(overwrite_asked, std::vector<fs::path>{});
      // Kapat settles the failed save before its questions and tells it, as
      // the set's next open would have; Kaydet and Farklı Kaydet take it as
      // their own, whose box said so already.
      EXPECT_EQ(script->shown().size(), c.next == Next::Close ? 3u : 1u) << testing::PrintToString(box_texts());
      if (c.next == Next::Close) {
        EXPECT_TRUE(box_texts()[0].starts_with("Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı."))
            << box_texts()[0];
      }
      EXPECT_EQ(box_texts().back(), kFormulasQuestion);
      EXPECT_EQ(first_row(saved_into), "BR-1 " + tons + " BR1.QXD");
      EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{corn});
    }
    overwrite_asked.clear();
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    if (mm().loaded()) {
      ASSERT_TRUE(mm().FILECLOSE());
    }
    EXPECT_EQ(leftovers(sets), std::vector<std::string>{});
    EXPECT_EQ(leftovers(data_folder()), std::vector<std::string>{});
    fs::remove(sets / "HAFTA2.QEN");
  }
}

// A save that waits for its set file, which still holds its rows from before
// the save (one write of the open's delivery failing: a full or failing disk):
// every open shows the save's version and says why in one box; a Kaydet in that
// session first ends the waiting save (refused, with nothing written, while it
// cannot be), then writes on top of it, and the next start has nothing left to
// say of it.
TEST_F(SetFolders, ASetWhoseSaveWaitsOpensInThatSavesVersionAndKaydetGoesOnTopOfIt) {
  for (const int err : {EIO, ENOSPC}) {
    SCOPED_TRACE(os_error_text(err));
    const std::string price = err == EIO ? "16.000" : "16.250";
    const fs::path stick = test::fresh_dir("USB");
    const fs::path file = stick / "MILL.QEN";
    fs::rename(saved_set("MILL"), file);
    const std::string old_set_file = test::read_file(file);
    kill_set_save_at(file, "put BR1.QXD", "8", price);
    int writes_failing = 1;
    io_testing::fault = [&](io_testing::Step step, const fs::path& p) {
      return step == io_testing::Step::Write && p.parent_path() == stick && writes_failing-- > 0 ? err : 0;
    };
    const std::string why = stick.string() + "/MILL.QEN: " + os_error_text(err);

    script->clear();
    script->answer(MsgAnswer::Yes);  // reminded again
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    ASSERT_FALSE(box_texts().empty());
    EXPECT_NE(box_texts()[0].find(why), std::string::npos) << box_texts()[0];
    EXPECT_TRUE(box_texts()[0].ends_with("\r\n\r\n" + (kVersionShown + file.string()) + kStillOld)) << box_texts()[0];
    EXPECT_EQ(test::read_file(file), old_set_file);
    std::vector<std::string> amounts;
    for (const formula::SetMember& m : formula::mbset().members) amounts.push_back(m.PAMOUNT);
    EXPECT_EQ(amounts, (std::vector<std::string>{"8", "20", "5"})) << "the save's version, not the disk's";
    std::string whyn;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", "8"}, {"BR-2", "20"}, {"BR-3", "7"}}, &whyn)) << whyn;

    // While the waiting save cannot be ended, its set file is not saved over.
    writes_failing = 1000;
    const auto before = contents({stick, data_folder()});
    const std::string refused = "MILL.QEN kaydedilemedi: setin bekleyen bir kaydetmesi bu dosyaya henüz yazılamadı (" +
                                why + "). Set dosyası yazılabilir olunca yeniden kaydediniz ya da Farklı Kaydet ile "
                                      "başka bir yere kaydediniz.";
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
    EXPECT_FALSE(mm().FILESAVE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{refused});
    EXPECT_EQ(contents({stick, data_folder()}), before);
    script->clear();
    script->answer(MsgAnswer::No);  // keep the set open
    EXPECT_FALSE(mm().FILECLOSE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{refused + kCloseWithoutThem});
    EXPECT_TRUE(mm().loaded());

    writes_failing = 0;
    kaydet_goes_on_top_of_the_waiting_save(file, price);
    ASSERT_TRUE(mm().FILECLOSE());
    io_testing::fault = nullptr;
    nothing_left_at_the_next_start(stick);
  }
}

// The Kaydet that ends a waiting save whose version at hand in the data folder
// cannot be removed then (its lock file cannot be made, its lock file's name
// is taken by a folder, or it cannot be unlinked): the set is saved all the
// same, and the copy, older than the set now, is named with why, as no longer
// needed, with one thing to do: delete it (and, where a folder stands at its
// lock file's name, that folder too).
TEST_F(SetFolders, AWaitingSavesCopyThatCannotBeRemovedIsToldByTheKaydetThatEndsIt) {
  const fs::path copy = data_folder() / "MILL_KAYDEDILEMEYEN.QEN";
  const fs::path lock = FileGuard::lock_file_of(copy);
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string why;  // what the box says after "silinemedi"
  };
  const Case cases[] = {
      {"its lock file cannot be made",
       [&] {
         file_guard_testing::lock_file_fault = [&](const fs::path& l) { return l == lock ? EIO : 0; };
       },
       " (MILL_KAYDEDILEMEYEN.QEN dosyası kilitlenemedi: " + os_error_text(EIO) + "); bu dosyayı silebilirsiniz."},
      {"a folder at its lock file's name", [&] { fs::create_directory(lock); },
       ": gizli kilit dosyasının yerinde bir klasör var (" + lock.string() + "). İkisini de silebilirsiniz."},
      {"it cannot be unlinked",
       [&] {
         io_testing::fault = [&](io_testing::Step step, const fs::path& p) {
           return step == io_testing::Step::Remove && p == copy ? EIO : 0;
         };
       },
       " (" + os_error_text(EIO) + "); bu dosyayı silebilirsiniz."},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string price = formula::trim(format_number(16 + ++round, 11, 3));
    const fs::path stick = test::fresh_dir("USB");
    const fs::path file = stick / "MILL.QEN";
    fs::rename(saved_set("MILL"), file);
    kill_set_save_at(file, "put BR1.QXD", "8", price);
    // The open's delivery fails: the set opens in the waiting save's version.
    int writes_failing = 1;
    io_testing::fault = [&](io_testing::Step step, const fs::path& p) {
      return step == io_testing::Step::Write && p.parent_path() == stick && writes_failing-- > 0 ? EIO : 0;
    };
    script->clear();
    script->answer(MsgAnswer::Yes);  // reminded again
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    io_testing::fault = nullptr;
    ASSERT_TRUE(fs::exists(copy));
    const std::string version = test::read_file(copy);
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", "8"}, {"BR-2", "20"}, {"BR-3", "7"}}, &why)) << why;

    c.fail();
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    io_testing::fault = nullptr;
    file_guard_testing::lock_file_fault = nullptr;
    EXPECT_EQ(rows_of(file), (std::vector<std::string>{"BR-1 8 BR1.QXD", "BR-2 20 BR2.QXD", "BR-3 7 BR3.QXD"}));
    const std::string told = copy.string() +
                             " (kaydetmenin set dosyası beklerken veri klasöründe duran kopyası) artık gerekmiyor, "
                             "ancak silinemedi" + c.why;
    ASSERT_FALSE(box_texts().empty());
    EXPECT_NE(box_texts()[0].find(stick.string() + " klasöründeki MILL.QEN yeni haliyle. " + told), std::string::npos)
        << box_texts()[0];
    EXPECT_EQ(test::read_file(copy), version) << "left as it is";
    ASSERT_TRUE(mm().FILECLOSE());
    fs::remove(copy);
    fs::remove(lock);
    nothing_left_at_the_next_start(stick);
  }
}

// Kaydet fails on a disk pulled while it writes the set file (all old), or the
// set lies on a read-only disk; Close then asks its one question and, with Evet
// to every question, writes nothing: no later question writes the formulas
// without their set file.
TEST_F(SetFolders, ClosingASetWhoseFileCannotBeWrittenWritesNothingAfterItsQuestion) {
  for (const bool pulled : {true, false}) {
    SCOPED_TRACE(pulled ? "the disk pulled during Kaydet" : "a read-only disk");
    const auto [stick, file, away] = mill_on_a_stick();
    if (!pulled)
      file_guard_testing::lock_file_fault = [&](const fs::path& lock) { return lock.parent_path() == stick ? EROFS : 0; };
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
    const std::set<std::string> prices = corn_prices_on_disk();
    const std::string set_file_before = test::read_file(file);
    change_set("9", "15.500");
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // the formulas; were any other question asked
    if (pulled)
      io_testing::fault = [&](io_testing::Step step, const fs::path& p) {
        if (step != io_testing::Step::Write || p.parent_path() != stick) return 0;
        fs::rename(stick, away);
        return EIO;
      };
    EXPECT_FALSE(mm().FILESAVE());
    io_testing::fault = nullptr;
    if (pulled) {
      EXPECT_NE(box_texts().back().find("Setin dosyalarından hiçbiri değiştirilmedi."), std::string::npos);
    }
    EXPECT_EQ(corn_prices_on_disk(), prices);
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes});  // Evet to every question
    ASSERT_TRUE(mm().FILECLOSE());
    ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_TRUE(box_texts()[0].ends_with(kCloseWithoutBoth)) << box_texts()[0];
    EXPECT_FALSE(mm().loaded());
    EXPECT_EQ(corn_prices_on_disk(), prices) << "no formula written without its set file";
    if (pulled) fs::rename(away, stick);
    file_guard_testing::lock_file_fault = nullptr;
    EXPECT_EQ(test::read_file(file), set_file_before);
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
    EXPECT_EQ(formula::mbset().members.at(0).PAMOUNT, first_row(file).substr(5, 2));
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// The waiting save's version at hand in the data folder, opened as the start's
// question invites once the disk is back: the open's settling writes the set
// file on the disk and leaves the copy being opened, which opens with the
// save's version.
TEST_F(SetFolders, TheWaitingVersionAtHandOpensWhenItsDiskComesBackMeanwhile) {
  // The start with the disk pulled, its mount point left empty.
  const auto [stick, file, away] = mill_save_waiting_for_its_stick();
  std::string error;
  std::vector<WaitingSave> waiting;
  ASSERT_TRUE(formula::settle_data_folder(data_folder(), &error, nullptr, &waiting)) << error;
  ASSERT_EQ(waiting.size(), 1u);
  const fs::path at_hand = data_folder() / "MILL_KAYDEDILEMEYEN.QEN";
  ASSERT_EQ(waiting[0].copy, at_hand);
  const std::string version = test::read_file(at_hand);
  // The disk is back, and the copy is opened.
  fs::remove(stick);
  fs::rename(away, stick);
  script->clear();
  ASSERT_TRUE(mm().DOOPENFILE_MB(at_hand.string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(mm().set_file(), at_hand);
  EXPECT_EQ(formula::mbset().members.at(0).PAMOUNT, "8");
  EXPECT_EQ(test::read_file(file), version) << "the set file written on its disk";
  EXPECT_EQ(test::read_file(at_hand), version) << "the copy opened is left";
  ASSERT_FALSE(box_texts().empty());
  EXPECT_NE(box_texts()[0].find(stick.string() + " klasöründeki MILL.QEN yeni haliyle."), std::string::npos)
      << box_texts()[0];
  ASSERT_TRUE(mm().FILECLOSE());
}

// The copy opened while the save still waits stays while it is open, also when
// another program's settling (the maintenance program's farm command) writes
// the set file meanwhile.
TEST_F(SetFolders, TheWaitingVersionOpenedIsNotRemovedUnderTheOpenSet) {
  const auto [stick, file, away] = mill_save_waiting_for_its_stick();
  const fs::path at_hand = data_folder() / "MILL_KAYDEDILEMEYEN.QEN";
  script->clear();
  script->answer(MsgAnswer::Yes);  // reminded again
  ASSERT_TRUE(mm().DOOPENFILE_MB(at_hand.string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(formula::mbset().members.at(0).PAMOUNT, "8");
  fs::remove(stick);
  fs::rename(away, stick);
  std::string error;
  std::vector<SettledSet> settled;
  ASSERT_TRUE(formula::settle_data_folder(data_folder(), &error, &settled)) << error;
  ASSERT_EQ(settled.size(), 1u) << "the set file written";
  EXPECT_EQ(test::read_file(file), test::read_file(at_hand));
  EXPECT_TRUE(fs::exists(at_hand)) << "the open set's file stays";
  ASSERT_TRUE(mm().FILECLOSE());
}

// Whatever stands under the name of a save's record and is no record (a
// folder, a link, a FIFO, a file that cannot be read), after a kill that left
// the save's second names beside it: neither followed nor read, it is told at
// the start and at the set's open, and nothing in the data folder changes.
TEST_F(SetFolders, AnythingUnderARecordsNameThatIsNoRecordIsToldAtTheStartAndTheOpen) {
  const fs::path stick = test::fresh_dir("USB");
  const fs::path file = stick / "MILL.QEN";
  fs::rename(saved_set("MILL"), file);
  kill_set_save_at(file, "put BR2.QXD", "8", "16.000");
  fs::path record;
  for (const auto& e : fs::directory_iterator(data_folder()))
    if (is_intent_name(e.path().filename().string())) record = e.path();
  ASSERT_FALSE(record.empty());
  const std::string text = test::read_file(record);
  // The data folder as it stands: every name and what it is, lock files aside.
  const auto data_now = [&] {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(data_folder()))
      if (!is_lock_file_name(e.path().filename().string()))
        all[e.path().filename().string()] = test::look_of(e.path()) +
                                            (e.is_regular_file() && !e.is_symlink() ? ":" + std::to_string(e.file_size()) : "");
    return all;
  };
  const std::vector<std::pair<std::string, std::function<void()>>> things = {
      {"a folder", [&] { fs::create_directory(record); }},
      {"a link to a user's file", [&] { fs::create_symlink(file, record); }},
      {"a FIFO", [&] { ASSERT_TRUE(test::make_fifo(record)); }},
      {"a file that cannot be read",
       [&] {
         std::ofstream(record, std::ios::binary) << text;
         fs::permissions(record, fs::perms::none);
       }},
  };
  for (const auto& [what, make] : things) {
    SCOPED_TRACE(what);
    if (what == "a file that cannot be read" && ::geteuid() == 0) continue;  // root reads it all the same
    fs::remove_all(record);
    make();
    const auto before = data_now();
    Notice failure, settled;
    std::vector<WaitingSave> waiting;
    EXPECT_TRUE(startup::choose_farm(kBaseFarm, &failure, &settled, &waiting)) << failure.text;
    EXPECT_NE(settled.text.find("kaydı okunamıyor"), std::string::npos) << settled.text;
    EXPECT_NE(settled.text.find(record.filename().string()), std::string::npos) << settled.text;
    EXPECT_NE(settled.text.find(".~BR1.QXD."), std::string::npos) << "its second names named: " << settled.text;
    EXPECT_EQ(data_now(), before);
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    ASSERT_FALSE(box_texts().empty());
    EXPECT_NE(box_texts()[0].find("kaydı okunamıyor"), std::string::npos) << box_texts()[0];
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(data_now(), before);
  }
  fs::permissions(record, fs::perms::owner_all);
}

// A set on a read-only disk whose save waits, open in the save's version: its
// disk is looked at again at each Kaydet and Kapat. Made writable meanwhile,
// Kaydet ends the waiting save and writes on top of it; pulled, Kaydet and
// Kapat say that the folder is gone, not that the disk is read-only, and once
// it is back writable Kaydet saves.
TEST_F(SetFolders, AWaitingSetsReadOnlyDiskIsLookedAtAgainAtKaydetAndKapat) {
  for (const bool pulled : {false, true}) {
    SCOPED_TRACE(pulled ? "pulled, then back writable" : "made writable while the set is open");
    const auto [stick, file, away] = mill_on_a_stick();
    const std::string old_set_file = test::read_file(file);
    const std::string price = pulled ? "16.250" : "16.000";
    kill_set_save_at(file, "put BR1.QXD", "8", price);
    int read_only = EROFS;
    file_guard_testing::lock_file_fault = [&](const fs::path& lock) {
      return lock.parent_path() == stick ? read_only : 0;
    };
    io_testing::fault = [&](io_testing::Step step, const fs::path& p) {
      return step == io_testing::Step::Write && p.parent_path() == stick ? read_only : 0;
    };
    script->clear();
    script->answer(MsgAnswer::Yes);  // reminded again
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", "8"}, {"BR-2", "20"}, {"BR-3", "7"}}, &why)) << why;
    const std::string read_only_text =
        "MILL.QEN kaydedilemedi: disk salt okunur. Seti Farklı Kaydet ile yazılabilir bir klasöre kaydediniz.";
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
    EXPECT_FALSE(mm().FILESAVE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{read_only_text});

    if (pulled) {
      fs::rename(stick, away);
      const std::string gone = "MILL.QEN kaydedilemedi: set dosyasının klasörü bulunamıyor: " + stick.string() +
                               ". Klasör yerine gelince yeniden kaydediniz.";
      script->clear();
      script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
      EXPECT_FALSE(mm().FILESAVE());
      EXPECT_EQ(box_texts(), std::vector<std::string>{gone});
      script->clear();
      script->answer(MsgAnswer::No);  // keep the set open
      EXPECT_FALSE(mm().FILECLOSE());
      EXPECT_EQ(box_texts(), std::vector<std::string>{gone + kCloseWithoutThem});
      fs::rename(away, stick);
    }
    read_only = 0;
    kaydet_goes_on_top_of_the_waiting_save(file, price);
    EXPECT_EQ(overwrite_asked, std::vector<fs::path>{});
    EXPECT_TRUE(held(file));
    ASSERT_TRUE(mm().FILECLOSE());
    nothing_left_at_the_next_start(stick);
    file_guard_testing::lock_file_fault = nullptr;
    io_testing::fault = nullptr;
  }
}

// While a waiting save cannot write its set file (the disk full, or pulled),
// a change of the formulas alone is refused alike by Kaydet and by Kapat: Kapat
// asks its one question and, with Evet to every question, writes nothing.
TEST_F(SetFolders, KaydetAndKapatAlikeOnAFormulaOnlyChangeWhileTheWaitingSaveCannotWrite) {
  for (const bool pulled : {false, true}) {
    SCOPED_TRACE(pulled ? "the disk pulled" : "the disk full");
    const auto [stick, file, away] = mill_on_a_stick();
    const std::string price = pulled ? "16.750" : "16.500";
    kill_set_save_at(file, "put BR1.QXD", "8", price);
    test::ScopedIoFault full([&](io_testing::Step step, const fs::path& p) {
      return step == io_testing::Step::Write && p.parent_path() == stick ? ENOSPC : 0;
    });
    script->clear();
    script->answer(MsgAnswer::Yes);  // reminded again
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(set, corn, "14.000"), 2u);
    ASSERT_FALSE(mm().LSETLISTDEG());
    if (pulled) fs::rename(stick, away);
    const std::string refused =
        pulled ? "MILL.QEN kaydedilemedi: set dosyasının klasörü bulunamıyor: " + stick.string() +
                     ". Klasör yerine gelince yeniden kaydediniz."
               : "MILL.QEN kaydedilemedi: setin bekleyen bir kaydetmesi bu dosyaya henüz yazılamadı (" +
                     stick.string() + "/MILL.QEN: " + os_error_text(ENOSPC) +
                     "). Set dosyası yazılabilir olunca yeniden kaydediniz ya da Farklı Kaydet ile başka bir yere "
                     "kaydediniz.";
    const auto before = contents({data_folder()});
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
    EXPECT_FALSE(mm().FILESAVE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{refused});
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes});  // Evet to every question
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{refused + kCloseWithoutFormulas});
    EXPECT_FALSE(mm().loaded());
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price}) << "no formula written without its set file";
    EXPECT_EQ(contents({data_folder()}), before);
    if (pulled) fs::rename(away, stick);
  }
}

// MILL on a stick, its save killed after BR1's put and the stick full: the
// save waits, and the set file there still holds its bytes from before it.
fs::path SetFolders::mill_waiting_on_a_full_stick() {
  const fs::path stick = test::fresh_dir("USB");
  const fs::path file = stick / "MILL.QEN";
  fs::rename(saved_set("MILL"), file);
  kill_set_save_at(file, "put BR1.QXD", "8", "16.000");
  io_testing::fault = [stick](io_testing::Step step, const fs::path& p) {
    return step == io_testing::Step::Write && p.parent_path() == stick ? ENOSPC : 0;
  };
  return file;
}

// The open of that set after one that failed: it opens in the save's version
// and says so first; closed, answering `closing`.
void SetFolders::opens_in_the_waiting_version(const fs::path& file, std::vector<MsgAnswer> closing) {
  script->clear();
  script->answer(MsgAnswer::Yes);  // reminded again
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
  ASSERT_FALSE(box_texts().empty());
  EXPECT_TRUE(box_texts()[0].starts_with(kVersionShown + file.string())) << box_texts()[0];
  EXPECT_EQ(formula::mbset().members.at(0).PAMOUNT, "8");
  script->clear();
  for (const MsgAnswer a : closing) script->answer(a);
  ASSERT_TRUE(mm().FILECLOSE());
}

// A waiting save's set file held by another program: the open's settling
// cannot write it, and the open is refused for that program. No box says that
// the set opened in the save's version; the open's refusal names the reason.
// Once that program lets go, the set opens in the save's version and says so.
TEST_F(SetFolders, AnOpenThatFailsTellsNoWaitingVersion) {
  const fs::path file = mill_waiting_on_a_full_stick();
  auto other_program = std::make_unique<FileGuard>();
  std::string why;
  ASSERT_TRUE(other_program->attach(file, FileGuard::Use::Alone, &why)) << why;
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
  EXPECT_FALSE(mm().DOOPENFILE_MB(file.string()));
  ASSERT_FALSE(box_texts().empty());
  for (const std::string& box : box_texts()) EXPECT_EQ(box.find(kVersionShown), std::string::npos) << box;
  EXPECT_EQ(box_texts().back(), "MILL.QEN seti açılamadı: set başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
  EXPECT_FALSE(mm().loaded());

  other_program.reset();
  opens_in_the_waiting_version(file, {MsgAnswer::No, MsgAnswer::No});
}

// A save that waited for its pulled stick (no version of it in the data folder
// then), and the stick back but full: the open's settling writes the waiting
// version into the data folder, and says so, also when the open then fails.
TEST_F(SetFolders, TheWaitingVersionMadeByAFailedOpenIsSaidThere) {
  const PulledStick s = mill_save_waiting_for_its_stick();
  fs::remove(s.stick);  // its folder not there at all
  std::string error;
  std::vector<SettledSet> settled;
  std::vector<WaitingSave> waiting;
  ASSERT_TRUE(formula::settle_data_folder(data_folder(), &error, &settled, &waiting)) << error;
  ASSERT_EQ(waiting.size(), 1u);
  const fs::path copy = data_folder() / "MILL_KAYDEDILEMEYEN.QEN";
  ASSERT_FALSE(fs::exists(copy)) << "no version while the folder is away";
  fs::rename(s.away, s.stick);
  io_testing::fault = [&](io_testing::Step step, const fs::path& p) {
    return step == io_testing::Step::Write && p.parent_path() == s.stick ? ENOSPC : 0;
  };
  FileGuard other_program;
  ASSERT_TRUE(other_program.attach(s.file, FileGuard::Use::Alone, &error)) << error;
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // were any question asked
  EXPECT_FALSE(mm().DOOPENFILE_MB(s.file.string()));
  ASSERT_TRUE(fs::exists(copy));
  const std::vector<std::string> told = box_texts();
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const std::string& box) {
    return box.find(copy.string()) != std::string::npos;
  })) << testing::PrintToString(told);
}

// The same with a formula of the set damaged, and Hayır to the question
// whether to go on without it: the open fails reading its formulas, saying
// why and, after that, what its settling did, with no word of the version it
// was to show. With the formula whole again, the set opens in that version.
TEST_F(SetFolders, AnOpenThatFailsOnAnUnreadableFormulaTellsNoWaitingVersion) {
  const fs::path file = mill_waiting_on_a_full_stick();
  // The killed save put BR1 only; BR3 keeps its bytes from before it.
  const fs::path damaged = data_folder() / "BR3.QXD";
  const std::string whole = test::read_file(damaged);
  const auto put = [&](const std::string& bytes) {
    const test::OutsideWrites user;
    return write_file_atomically(damaged, bytes);
  };
  ASSERT_TRUE(put(whole.substr(0, 5)));
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::Yes});  // do not go on without BR3; were the reminder asked
  EXPECT_FALSE(mm().DOOPENFILE_MB(file.string()));
  const std::vector<std::string> told = box_texts();
  ASSERT_GE(told.size(), 2u) << testing::PrintToString(told);
  for (const std::string& box : told) EXPECT_EQ(box.find(kVersionShown), std::string::npos) << box;
  EXPECT_TRUE(told[0].starts_with("BR-3(BR3.QXD) Kod'lu formül okunamadı: ")) << told[0];
  EXPECT_NE(told[1].find(file.string() + " dışında tamamlandı"), std::string::npos) << told[1];
  EXPECT_EQ(told.size(), 2u) << "the reminder of the waiting save is asked once the set opens";
  EXPECT_FALSE(mm().loaded());

  ASSERT_TRUE(put(whole));
  // Closed without the prices the set took (the waiting save cannot be ended).
  opens_in_the_waiting_version(file, {MsgAnswer::Yes});
}

// A set whose file this program could not lock, opened from a read-only disk
// or saved by a Farklı Kaydet that could not lock its new file (the disk
// read-only, a folder or a FIFO at its lock file's name), is saved checked
// against the file as last read or written here: once the disk takes a lock
// or the name is freed, the set takes its lock and saves with no question
// when nobody changed the file, and asks when another computer saved it
// meanwhile (renamed over it or written in place), Hayır writing nothing;
// while the name stays taken the set is saved unprotected, checked all the
// same. Kaydet and Kapat alike, for a change of the set's rows and of its
// formulas alone: the formulas never go without their set file.
TEST_F(SetFolders, ASetWhoseLockWasNotHeldIsCheckedAgainstTheFileAsLastReadOrWritten) {
  enum class Lost { ReadOnlyDisk, ReadOnlySaveAs, FolderSaveAs, FifoSaveAs };
  enum class Theirs { None, RenamedOver, InPlace };
  struct Case {
    const char* what;
    Lost lost;
    Theirs theirs;
    bool kapat, formulas_only, name_stays_taken;
  };
  const Case cases[] = {
      {"opened from the disk, Kaydet", Lost::ReadOnlyDisk, Theirs::None, false, false, false},
      {"opened from the disk, Kapat", Lost::ReadOnlyDisk, Theirs::None, true, false, false},
      {"opened from the disk, changed meanwhile, Kaydet", Lost::ReadOnlyDisk, Theirs::RenamedOver, false, false, false},
      {"opened from the disk, changed meanwhile, Kapat", Lost::ReadOnlyDisk, Theirs::RenamedOver, true, false, false},
      {"opened from the disk, formulas alone, Kapat", Lost::ReadOnlyDisk, Theirs::None, true, true, false},
      {"opened from the disk, formulas alone, changed meanwhile, Kapat", Lost::ReadOnlyDisk, Theirs::RenamedOver,
       true, true, false},
      {"opened from the disk, formulas alone, changed in place, Kaydet", Lost::ReadOnlyDisk, Theirs::InPlace, false,
       true, false},
      {"saved onto the disk, Kaydet", Lost::ReadOnlySaveAs, Theirs::None, false, false, false},
      {"saved onto the disk, changed meanwhile, Kapat", Lost::ReadOnlySaveAs, Theirs::RenamedOver, true, false, false},
      {"a folder at the lock name, Kaydet", Lost::FolderSaveAs, Theirs::None, false, false, false},
      {"a folder at the lock name, changed meanwhile, Kaydet", Lost::FolderSaveAs, Theirs::RenamedOver, false, false,
       false},
      {"a folder at the lock name, changed in place, Kapat", Lost::FolderSaveAs, Theirs::InPlace, true, false, false},
      {"a folder at the lock name, formulas alone, changed meanwhile, Kapat", Lost::FolderSaveAs,
       Theirs::RenamedOver, true, true, false},
      {"a folder staying at the lock name, changed meanwhile, Kaydet", Lost::FolderSaveAs, Theirs::RenamedOver,
       false, false, true},
      {"a folder staying at the lock name, Kapat", Lost::FolderSaveAs, Theirs::None, true, false, true},
      {"a FIFO at the lock name, changed meanwhile, Kaydet", Lost::FifoSaveAs, Theirs::RenamedOver, false, false,
       false},
      {"a FIFO at the lock name, changed meanwhile, Kapat", Lost::FifoSaveAs, Theirs::InPlace, true, false, false},
      {"a FIFO at the lock name, formulas alone, Kaydet", Lost::FifoSaveAs, Theirs::None, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path stick = test::fresh_dir("USB");
    const fs::path file = stick / "MILL.QEN";
    const fs::path lock = FileGuard::lock_file_of(file);
    script->clear();
    const fs::path saved = saved_set("MILL");
    ASSERT_TRUE(fs::exists(saved)) << testing::PrintToString(box_texts());
    int read_only = c.lost == Lost::ReadOnlyDisk || c.lost == Lost::ReadOnlySaveAs ? EROFS : 0;
    file_guard_testing::lock_file_fault = [&](const fs::path& at) { return at.parent_path() == stick ? read_only : 0; };
    if (c.lost == Lost::FolderSaveAs) fs::create_directory(lock);
    if (c.lost == Lost::FifoSaveAs) {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    }
    if (c.lost == Lost::ReadOnlyDisk) {
      fs::rename(saved, file);
      script->clear();
      ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
      EXPECT_EQ(box_texts(), std::vector<std::string>{});
    } else {
      ASSERT_TRUE(mm().DOOPENFILE_MB(saved.string())) << testing::PrintToString(box_texts());
      mm().hooks.choose_save_as = [&](const std::string&) { return file.string(); };
      script->clear();
      ASSERT_TRUE(mm().FILESAVEAS()) << testing::PrintToString(box_texts());
      ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
      EXPECT_NE(box_texts()[0].find("korunmuyor"), std::string::npos) << box_texts()[0];
      fs::remove(saved);
    }
    ASSERT_EQ(mm().set_file(), file);
    if (c.formulas_only) {
      formula::SetDocument& set = formula::mbset();
      int corn = 0;
      for (const formula::SetWideRow& r : set.set_rows)
        if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
      ASSERT_GE(formula::set_shared_price(set, corn, "19.750"), 2u);
    } else {
      std::string why;
      ASSERT_TRUE(mm().set_amounts({{"BR-1", "21"}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) << why;
    }
    // The disk made writable, the name freed.
    read_only = 0;
    if (!c.name_stays_taken) fs::remove(lock);
    const std::string ours = test::read_file(file);
    const std::set<std::string> corn_before = corn_prices_on_disk();
    std::string theirs;
    if (c.theirs != Theirs::None) {
      // Another computer's save of the set, with the disk writable there.
      const fs::path elsewhere = test::fresh_dir("baska") / "MILL.QEN";
      fs::copy_file(file, elsewhere);
      {
        DbfTable t;
        ASSERT_TRUE(t.open(elsewhere, OpenOptions{false, false}));
        t.go_top();
        ASSERT_TRUE(t.put_text("PAMOUNT", "33"));
        t.commit();
      }
      theirs = test::read_file(elsewhere);
      if (c.theirs == Theirs::RenamedOver) {
        ASSERT_TRUE(write_file_atomically(file, theirs));
      } else {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs;
      }
    }
    overwrite_asked.clear();
    script->clear();
    const bool changed = c.theirs != Theirs::None;
    std::vector<std::string> asked;
    if (c.kapat) {
      script->answer(MsgAnswer::Yes);  // the set file's or the formulas' changes
      asked.push_back(c.formulas_only ? "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"
                                      : "Açık set (MILL.QEN) dosyası verileri değişti!\n\nKaydetmek istiyor musunuz?");
      EXPECT_EQ(mm().FILECLOSE(), !changed) << testing::PrintToString(box_texts());
    } else {
      if (c.formulas_only) {
        script->answer(MsgAnswer::Yes);  // the formulas
        asked.push_back("Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?");
      }
      EXPECT_EQ(mm().FILESAVE(), !changed) << testing::PrintToString(box_texts());
    }
    EXPECT_EQ(box_texts(), asked);
    if (changed) {
      EXPECT_EQ(overwrite_asked, std::vector<fs::path>{file});
      EXPECT_TRUE(test::read_file(file) == theirs) << "the other computer's save stays";
      EXPECT_EQ(corn_prices_on_disk(), corn_before) << "no formula written";
      EXPECT_TRUE(mm().loaded());
    } else {
      EXPECT_EQ(overwrite_asked, std::vector<fs::path>{});
      if (c.formulas_only) {
        EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"19.750"});
        EXPECT_TRUE(test::read_file(file) == ours) << "the set file needs no write";
      } else {
        EXPECT_EQ(first_row(file), "BR-1 21 BR1.QXD");
      }
    }
    if (mm().loaded()) {
      EXPECT_TRUE(c.name_stays_taken || held(file)) << "the set takes its lock once it can";
      script->clear();
      script->answer({MsgAnswer::No, MsgAnswer::No});
      ASSERT_TRUE(mm().FILECLOSE());
    }
    file_guard_testing::lock_file_fault = nullptr;
    std::error_code ec;
    fs::remove(lock, ec);
  }
}
