// A set's save killed half-way: a child process opens a set of five formulas,
// changes an ingredient's price for the whole set and a production amount,
// solves it and saves the set with its formulas, and is killed (SIGKILL)
// before the N-th file step of the save (each write, sync and rename), for
// every N (every fourth under the sanitizers), and at every named step of
// putting the files in place. After each kill the set is opened again, as the
// next start does: its set file and five formula files must be all as before
// the save or all as after it, and once the set is closed nothing of the save
// (temporaries, second names, intent records, lock files) may be left in the
// data folder. The same for a set file in a folder of its own (the set file
// and the formulas then change together across two folders, and the user is
// told what was settled), and for a Save As over another set, in the data
// folder or in another, which stays whole or becomes the new set complete.
// For a set file in another folder, also what may befall that folder before
// the next start (taken away while other sets are saved, a stand-in at its
// path, its copy of the record damaged), the part that waits for it and is
// given up, and a save whose undo could not finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "formula/formula_object.h"
#include "formula/set_document.h"
#include "multi_fixture.h"
#include "common/settled_sets.h"
#include "platform/atomic_file.h"
#include "startup/startup.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/record_copies.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class KilledSetSave : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    set_formula("BR1.QXD", 1, 21.0, "BR-1");
    set_formula("BR2.QXD", 2, 19.5, "BR-2");
    set_formula("BR3.QXD", 3, 18.0, "BR-3");
    set_formula("BR4.QXD", 1, 22.0, "BR-4");
    set_formula("BR5.QXD", 2, 20.5, "BR-5");
    script_prompts();
    chosen = mixes::NewSetChoice{{1, 2, 3, 4, 5}, "Etlik Seti"};
    amounts = std::vector<mixes::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}};
    ASSERT_TRUE(mm().FILENEW());
    set_name = "ETLIK";
    script->answer(MsgAnswer::Yes);  // the set file
    ASSERT_TRUE(mm().FILECLOSE());
    script->clear();
    files = {data_folder() / "ETLIK.QEN"};
    folders = {data_folder()};
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"}) files.push_back(data_folder() / f);
    for (const fs::path& f : files) before[f] = test::read_file(f);
  }

  // A set of the formulas at `positions` of the feed-code list with these
  // amounts, saved in the data folder; not yet the files watched.
  fs::path saved_set(const std::string& name, const std::vector<std::size_t>& positions,
                     const std::vector<mixes::AmountRow>& rows) {
    chosen = mixes::NewSetChoice{positions, name};
    amounts = rows;
    EXPECT_TRUE(mm().FILENEW());
    set_name = name;
    script->answer(MsgAnswer::Yes);  // the set file
    EXPECT_TRUE(mm().FILECLOSE());
    script->clear();
    return data_folder() / (name + ".QEN");
  }
  // A set of the first two formulas (fewer file steps to kill at).
  fs::path two_formula_set(const std::string& name, const std::string& first, const std::string& second) {
    return saved_set(name, {1, 2}, {{"BR-1", first}, {"BR-2", second}});
  }
  // The files watched: the set file and its two formula files.
  void watch_two_formula_set(const fs::path& set_file) {
    files = {set_file, data_folder() / "BR1.QXD", data_folder() / "BR2.QXD"};
    before.clear();
    for (const fs::path& f : files) before[f] = test::read_file(f);
    changed_amounts = {{"BR-1", "10"}, {"BR-2", "21"}};
  }

  // The child's work before the save: the set opened (files[0], or `set_file`),
  // a formula's amount and corn's price changed for every formula, the set solved.
  void open_change_and_solve(const fs::path& set_file = {}) {
    ASSERT_TRUE(mm().DOOPENFILE_MB((set_file.empty() ? files[0] : set_file).string()));
    change_and_solve(changed_amounts, "     13.750");
  }
  // The open set's amounts and corn's price for every formula changed, the set solved.
  void change_and_solve(const std::vector<mixes::AmountRow>& rows, const std::string& corn_price) {
    std::string why;
    ASSERT_TRUE(mm().set_amounts(rows, &why)) << why;
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_NE(corn, 0);
    ASSERT_GE(formula::set_shared_price(set, corn, corn_price), 2u);
    ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas are saved with the set
  }

  // Which state the files are in: "old", "new" or a mixture named file by file.
  std::string state_of_files() const {
    bool old_state = true, new_state = true;
    std::string mixed;
    for (const fs::path& f : files) {
      const std::string now = test::read_file(f);
      const bool o = now == before.at(f), n = now == after.at(f);
      old_state = old_state && o;
      new_state = new_state && n;
      mixed += f.filename().string() + (o ? ":old " : n ? ":new " : ":other ");
    }
    return old_state ? "old" : new_state ? "new" : mixed;
  }

  // What a save left in the set's folders: our names begin with ".".
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const fs::path& folder : folders)
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().string());
    return names;
  }

  void put_back() {
    for (const auto& [f, bytes] : before) {
      if (test::read_file(f) != bytes) {
        ASSERT_TRUE(write_file_atomically(f, bytes)) << f;
      }
    }
  }


  // Runs `work` (after `prepare`, in a child) once whole, then killed before
  // each of its file steps and, with `named_steps`, at each of its named
  // steps. After every kill the set file files[0] is opened again, as the next
  // start does: the files must be all as before or all as after the work, one
  // price of corn in every formula, and nothing of the work left once the set
  // is closed. `told` hears the named step of each kill ("" for a file step)
  // and the texts of the boxes the opening showed.
  void kill_everywhere(const std::function<void()>& prepare, const std::function<void()>& work, bool named_steps,
                       const std::function<void(const std::string& named, const std::vector<std::string>& boxes)>& told = {}) {
    bool killed = false;
    const test::ChildSteps whole = test::run_killed_child(work, 0, 0, &killed, prepare);
    ASSERT_FALSE(killed);
    ASSERT_GT(whole.io, 20);
    ASSERT_FALSE(whole.named.empty());
    for (const fs::path& f : files) after[f] = test::read_file(f);
    for (const fs::path& f : files) EXPECT_NE(after[f], before[f]) << f << ": the save changes every file of the set";

    std::vector<std::pair<int, int>> rounds;  // (file step, named step)
    // Every file step (every kill_stride()-th under the sanitizers, and the last).
    for (int io = 1, stride = test::kill_stride(); io <= whole.io; ++io)
      if ((io - 1) % stride == 0 || io == whole.io) rounds.push_back({io, 0});
    if (named_steps)
      for (std::size_t i = 0; i < whole.named.size(); ++i) rounds.push_back({0, int(i + 1)});
    int old_state = 0, new_state = 0;
    for (const auto& [io, named] : rounds) {
      const std::string step = named ? whole.named[std::size_t(named - 1)] : "";
      const std::string where = named ? "named step " + step : "file step " + std::to_string(io);
      put_back();
      test::run_killed_child(work, io, named, &killed, prepare);
      EXPECT_TRUE(killed) << where;
      // The next start opens the set: what the dead save left is settled first.
      script->clear();
      ASSERT_TRUE(mm().DOOPENFILE_MB(files[0].string())) << where << ": " << testing::PrintToString(box_texts());
      if (told) told(step, box_texts());
      for (const auto& [f, bytes] : unchanged) EXPECT_EQ(test::read_file(f), bytes) << f << " after a kill at " << where;
      const std::string state = state_of_files();
      EXPECT_TRUE(state == "old" || state == "new") << "a kill at " << where << " left a mixed set: " << state;
      old_state += state == "old";
      new_state += state == "new";
      // The reopened set holds one price of corn in every formula.
      std::set<std::string> corn_prices;
      for (const formula::SetMember& m : formula::mbset().members)
        for (const formula::FormulaIngredient& g : m.object->ingredients)
          if (g.name == "Mısır") corn_prices.insert(g.cells[formula::YMPRICE]);
      EXPECT_EQ(corn_prices.size(), 1u) << where;
      ASSERT_TRUE(mm().FILECLOSE());  // its questions answered No
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after a kill at " << where;
    }
    // Kills before and after the moment the set is done both came.
    EXPECT_GT(old_state, 0);
    EXPECT_GT(new_state, 0);
    std::cout << "[ kills    ] " << rounds.size() << " (" << whole.io << " file steps, "
              << (named_steps ? whole.named.size() : 0) << " named steps): " << old_state << " old, " << new_state
              << " new\n";
  }

  std::vector<fs::path> files;  // the set file, then its (five) formula files
  std::vector<mixes::AmountRow> changed_amounts{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "6"}, {"BR-4", "8"}, {"BR-5", "12"}};
  std::vector<fs::path> folders;  // where the set's files lie
  std::map<fs::path, std::string> before, after;
  std::map<fs::path, std::string> unchanged;  // files no kill may change
};

} // namespace

TEST_F(KilledSetSave, EveryKillLeavesTheSetAllOldOrAllNewAndNothingBehind) {
  kill_everywhere([this] { open_change_and_solve(); }, [this] { mm().FILESAVE(); }, true);
}

// A set file outside the data folder changes with its formulas all the same:
// the record of the save lies in both folders, and whichever is settled first
// settles both; the opening says what it finished or undid, naming both folders.
TEST_F(KilledSetSave, ASetFileInAFolderOfItsOwnChangesWithItsFormulas) {
  const fs::path sets = test::fresh_dir("Setler");
  fs::rename(two_formula_set("IKILI", "10", "20"), sets / "IKILI.QEN");
  watch_two_formula_set(sets / "IKILI.QEN");
  folders.push_back(sets);
  bool told_once = false;
  auto told = [&](const std::string& named, const std::vector<std::string>& boxes) {
    if (named.empty()) return;
    std::vector<std::string> settled;
    for (const std::string& b : boxes)
      if (b.find("Yarıda kalmış bir set kaydı (set dosyası ve formülleri)") != std::string::npos) settled.push_back(b);
    // Nothing of the save was on disk but its new files before the set's
    // folder got its part; the data folder had nothing of it before its record.
    if (named == "part " + sets.string()) {
      EXPECT_EQ(settled.size(), 0u) << named << ": " << testing::PrintToString(boxes);
      return;
    }
    ASSERT_EQ(settled.size(), 1u) << named << ": " << testing::PrintToString(boxes);
    if (named != "intent " + data_folder().string()) {
      EXPECT_NE(settled[0].find(data_folder().string() + " klasöründeki BR1.QXD, BR2.QXD"), std::string::npos)
          << settled[0];
    }
    EXPECT_NE(settled[0].find(sets.string() + " klasöründeki IKILI.QEN"), std::string::npos) << settled[0];
    // What it says is what the files hold.
    const bool finished = settled[0].find(" tamamlandı: ") != std::string::npos;
    EXPECT_EQ(finished, state_of_files() == "new") << named << ": " << settled[0];
    EXPECT_EQ(settled[0].find(" geri alındı"), std::string::npos) << "no file had been replaced: " << settled[0];
    told_once = true;
  };
  kill_everywhere([this] { open_change_and_solve(); }, [this] { mm().FILESAVE(); }, true, told);
  EXPECT_TRUE(told_once);
}

// Save As over another set of the same formulas: the other set stays whole or
// becomes the saved set complete, with its formulas; the set saved from is
// never changed.
TEST_F(KilledSetSave, SaveAsOverAnotherSetLeavesItWholeOrTheNewSetComplete) {
  const fs::path from = two_formula_set("IKILI", "10", "20");
  const fs::path other = two_formula_set("DIGER", "1", "2");
  watch_two_formula_set(other);
  unchanged[from] = test::read_file(from);
  auto prepare = [this, other, from] {
    open_change_and_solve(from);
    script->answer(MsgAnswer::Yes);  // the first answer replaces DIGER.QEN, this one saves the formulas
    mm().hooks.choose_save_as = [other](const std::string&) { return other.string(); };
  };
  kill_everywhere(prepare, [this] { mm().FILESAVEAS(); }, false);
}

// The same with the other set in a folder of its own: the set file there and
// the formulas in the data folder change together across the two folders.
TEST_F(KilledSetSave, SaveAsOverASetInAnotherFolderLeavesItWholeOrTheNewSetComplete) {
  const fs::path from = two_formula_set("IKILI", "10", "20");
  const fs::path sets = test::fresh_dir("Setler");
  const fs::path other = sets / "DIGER.QEN";
  fs::rename(two_formula_set("DIGER", "1", "2"), other);
  watch_two_formula_set(other);
  folders.push_back(sets);
  unchanged[from] = test::read_file(from);
  auto prepare = [this, other, from] {
    open_change_and_solve(from);
    script->answer(MsgAnswer::Yes);  // the first answer replaces DIGER.QEN, this one saves the formulas
    mm().hooks.choose_save_as = [other](const std::string&) { return other.string(); };
  };
  kill_everywhere(prepare, [this] { mm().FILESAVEAS(); }, true);
}

namespace {

constexpr const char* kSaveFormulasQuestion = "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?";
constexpr const char* kWaitQuestion = "Klasör beklensin mi? (Hayır: bekleyen kısım bırakılır.)";

// Every file of a folder by name and bytes, hidden ones too.
std::map<std::string, std::string> everything_in(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir)) all[e.path().filename().string()] = test::read_file(e.path());
  return all;
}

using test::copies_in;

// IKILI (BR1, BR2) with its set file in a folder "Setler" beside the data
// folder, as a removable disk or a share holds it; DIGER (BR3, BR4), another
// set, in the data folder. The child saves IKILI as
// ASetFileInAFolderOfItsOwnChangesWithItsFormulas does.
class KilledSaveAcrossFolders : public KilledSetSave {
protected:
  void SetUp() override {
    KilledSetSave::SetUp();
    if (HasFatalFailure()) return;
    sets = data_folder().parent_path() / "Setler";
    fs::create_directory(sets);
    away = test::fresh_dir("cekilen") / "Setler";
    ikili = sets / "IKILI.QEN";
    fs::rename(two_formula_set("IKILI", "10", "20"), ikili);
    diger = saved_set("DIGER", {3, 4}, {{"BR-3", "5"}, {"BR-4", "8"}});
    watch_two_formula_set(ikili);
    folders.push_back(sets);
    for (const fs::path& f : {diger, data_folder() / "BR3.QXD", data_folder() / "BR4.QXD", data_folder() / "BR5.QXD"})
      others[f] = test::read_file(f);
  }

  // The save once whole (its new bytes kept in `after`), the files put back.
  test::ChildSteps whole_save() {
    bool killed = false;
    const test::ChildSteps whole = test::run_killed_child(save, 0, 0, &killed, open_and_change);
    EXPECT_FALSE(killed);
    for (const fs::path& f : files) after[f] = test::read_file(f);
    for (const fs::path& f : files) EXPECT_NE(after[f], before[f]) << f;
    reset();
    return whole;
  }
  // Every file as before the save, the other sets' and formulas' too.
  void reset() {
    put_back();
    for (const auto& [f, bytes] : others) {
      if (test::read_file(f) != bytes) {
        ASSERT_TRUE(write_file_atomically(f, bytes)) << f;
      }
    }
    fs::remove(data_folder() / "YENI.QEN");
  }
  // The save killed before file step `io` or at named step `named`.
  void kill(int io, int named) {
    bool killed = false;
    test::run_killed_child(save, io, named, &killed, open_and_change);
    ASSERT_TRUE(killed) << io << "/" << named;
  }
  void kill_at(const std::string& step) {
    bool killed = false;
    test::run_killed_at_step(save, step, &killed, open_and_change);
    ASSERT_TRUE(killed) << step;
  }

  void take_away() { fs::rename(sets, away); }
  void bring_back() { fs::rename(away, sets); }

  // The texts of the questions asked (boxes with more than an OK button).
  std::vector<std::string> questions() {
    std::vector<std::string> asked;
    for (const MessageBoxRequest& b : script->shown())
      if (b.buttons != MsgButtons::Ok) asked.push_back(b.text);
    return asked;
  }

  // DIGER opened (nothing asked about IKILI), changed, saved with its formulas
  // (Kaydet, Evet) and closed.
  void other_set_saved() {
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(diger.string())) << testing::PrintToString(box_texts());
    EXPECT_EQ(questions(), std::vector<std::string>{});
    change_and_solve({{"BR-3", "6"}, {"BR-4", "9"}}, "     14.250");
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    EXPECT_EQ(questions(), std::vector<std::string>{kSaveFormulasQuestion});
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_NE(test::read_file(diger), others.at(diger));
    EXPECT_NE(test::read_file(data_folder() / "BR3.QXD"), others.at(data_folder() / "BR3.QXD"));
  }
  // DIGER opened (nothing asked) and closed.
  void other_set_opened() {
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(diger.string())) << testing::PrintToString(box_texts());
    EXPECT_EQ(questions(), std::vector<std::string>{});
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
  }
  // A formula saved alone in single-mix mode, then a new set of BR3 and BR5
  // saved with its formulas.
  void formula_and_new_set_saved() {
    const fs::path br5 = data_folder() / "BR5.QXD";
    edit_formula_file("BR5.QXD", [](formula::OpenFormula& f) {
      f.ingredients.front().cells[formula::YMPRICE] = "     17.125";
    });
    EXPECT_NE(test::read_file(br5), others.at(br5));
    chosen = mixes::NewSetChoice{{3, 5}, "Yeni Set"};
    amounts = std::vector<mixes::AmountRow>{{"BR-3", "4"}, {"BR-5", "7"}};
    set_name = "YENI";
    script->clear();
    ASSERT_TRUE(mm().FILENEW()) << testing::PrintToString(box_texts());
    change_and_solve({{"BR-3", "4"}, {"BR-5", "6"}}, "     12.875");
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_TRUE(fs::is_regular_file(data_folder() / "YENI.QEN"));
  }

  // The set's folder away and a stand-in at its path while DIGER is opened:
  // an empty folder, or one holding under the names of the set's folder
  // other files (a copy of DIGER's set file), the part's name too when
  // `part_name`. The stand-in stays byte for byte; then the folder is back.
  void stand_in(bool with_files, bool part_name = false) {
    take_away();
    fs::create_directory(sets);
    if (with_files)
      for (const auto& [name, bytes] : everything_in(away)) {
        if (part_name || name.rfind(".~zvpart.", 0) != 0) std::ofstream(sets / name, std::ios::binary) << others.at(diger);
      }
    const auto there = everything_in(sets);
    other_set_opened();
    EXPECT_EQ(everything_in(sets), there);
    fs::remove_all(sets);
    bring_back();
  }

  // IKILI opened with its folder there, as the next start does, and closed:
  // what its files hold ("old", "new" or the mixture). Nothing is asked, and
  // nothing of the save is left in either folder.
  std::string reopened(const std::string& where) {
    script->clear();
    EXPECT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << where << ": " << testing::PrintToString(box_texts());
    EXPECT_EQ(questions(), std::vector<std::string>{}) << where;
    const std::string state = state_of_files();
    EXPECT_TRUE(state == "old" || state == "new") << where << " left a mixed set: " << state;
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    EXPECT_TRUE(mm().FILECLOSE()) << where;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << where;
    return state;
  }

  fs::path sets, away, ikili, diger;
  std::map<fs::path, std::string> others;  // the data folder's other files, as before
  std::function<void()> open_and_change = [this] { open_change_and_solve(); };
  std::function<void()> save = [this] { mm().FILESAVE(); };
};

} // namespace

// A kill anywhere in the save's commit window, then whatever befalls the set's
// folder before the next start: copied away and back (new inode numbers);
// away while other sets are opened and saved, or while a stand-in stands at
// its path; either copy of the record cut, lengthened past its limit or
// removed. Once the folder is back and the set opened, it is all old or all
// new as it is when nothing befell it, the other sets opened and saved
// meanwhile, a stand-in was not touched, and nothing of the save is left.
TEST_F(KilledSaveAcrossFolders, WhatBefallsTheSetsFolderAfterAKillChangesNoOutcome) {
  const test::ChildSteps whole = whole_save();
  ASSERT_FALSE(whole.named.empty());
  ASSERT_EQ(whole.named.front(), "part " + sets.string());
  // File steps from a little before the first copy of the record is written
  // to the last; every named step.
  const int from = std::max(1, whole.io_before.front() - 1);
  struct Point {
    int io = 0, named = 0;
    std::string where;
  };
  std::vector<Point> points;
  for (int io = from, stride = test::kill_stride(); io <= whole.io; ++io)
    if ((io - from) % stride == 0 || io == whole.io) points.push_back({io, 0, "file step " + std::to_string(io)});
  for (std::size_t i = 0; i < whole.named.size(); ++i)
    points.push_back({0, int(i + 1), "named step " + whole.named[i]});

  const auto damage = test::damage_copies;
  struct Happening {
    const char* what;
    std::function<void()> happen;
    std::string needs;  // the copy of the record it acts on ("": none)
  };
  const fs::path data = data_folder();
  const std::vector<Happening> happenings = {
      {"the set's folder copied away and back",
       [this] { test::renumber(sets); },
       ""},
      {"the set's folder away while another set is opened and saved",
       [this] {
         take_away();
         other_set_saved();
         bring_back();
       },
       ""},
      {"an empty folder at its path while another set is opened", [this] { stand_in(false); }, ""},
      {"a folder of other files of the same names at its path while another set is opened",
       [this] { stand_in(true); }, ""},
      {"the set's folder away while a formula and a new set are saved",
       [this] {
         take_away();
         formula_and_new_set_saved();
         bring_back();
       },
       ""},
      {"the record cut", [&] { damage(data, ".~zvset.", "cut"); }, ".~zvset."},
      {"the record lengthened", [&] { damage(data, ".~zvset.", "long"); }, ".~zvset."},
      {"the record removed", [&] { damage(data, ".~zvset.", "removed"); }, ".~zvset."},
      {"the part cut", [&] { damage(sets, ".~zvpart.", "cut"); }, ".~zvpart."},
      {"the part lengthened", [&] { damage(sets, ".~zvpart.", "long"); }, ".~zvpart."},
      {"the part removed", [&] { damage(sets, ".~zvpart.", "removed"); }, ".~zvpart."},
  };

  int kills = 0, skipped = 0, old_state = 0, new_state = 0;
  for (const Point& p : points) {
    reset();
    kill(p.io, p.named);
    ++kills;
    const bool record = !copies_in(data, ".~zvset.").empty(), part = !copies_in(sets, ".~zvpart.").empty();
    const std::string expected = reopened("a kill at " + p.where);
    old_state += expected == "old";
    new_state += expected == "new";
    for (const Happening& h : happenings) {
      if ((h.needs == ".~zvset." && !record) || (h.needs == ".~zvpart." && !part)) {
        ++skipped;
        continue;
      }
      const std::string where = "a kill at " + p.where + ", then " + h.what;
      SCOPED_TRACE(where);
      reset();
      kill(p.io, p.named);
      ++kills;
      h.happen();
      const std::string state = reopened(where);
      EXPECT_EQ(state, expected) << where;
      old_state += state == "old";
      new_state += state == "new";
    }
  }
  EXPECT_GT(old_state, 0);
  EXPECT_GT(new_state, 0);
  std::cout << "[ kills    ] " << kills << " (" << points.size() << " kill points: file steps " << from << " to "
            << whole.io << " of " << whole.io << " every " << test::kill_stride() << ", " << whole.named.size()
            << " named steps; " << happenings.size() << " happenings each, " << skipped
            << " skipped with no copy to damage): " << old_state << " old, " << new_state << " new\n";
}

// A save killed after the first formula was put, its set file's folder away:
// the start-up settles the data folder, asks once whether to wait for the
// folder, and Hayır gives the waiting part up. Nothing waits or is asked any
// more, other sets open and save, and when the folder is back the set's open
// cleans its part, leaving its set file as it was found.
TEST_F(KilledSaveAcrossFolders, AWaitingPartGivenUpAtTheStartBlocksNothingAndIsCleanedWhenItsFolderReturns) {
  whole_save();
  const fs::path br1 = data_folder() / "BR1.QXD", br2 = data_folder() / "BR2.QXD";
  struct Case {
    std::string step;
    bool set_file_put;  // the set file held its new bytes when the save died
  };
  for (const Case& c : {Case{"put " + ikili.string(), false}, Case{"put " + br2.string(), true}}) {
    SCOPED_TRACE("killed at " + c.step);
    reset();
    kill_at(c.step);
    const std::string found = test::read_file(ikili);
    EXPECT_EQ(found, c.set_file_put ? after.at(ikili) : before.at(ikili));
    take_away();

    // The start-up, as the logon dialog runs it.
    script->clear();
    script->answer(MsgAnswer::No);
    Notice failure, settled;
    std::vector<WaitingSave> waiting;
    ASSERT_TRUE(startup::choose_farm(kBaseFarm, &failure, &settled, &waiting)) << failure.text;
    EXPECT_NE(settled.text.find(sets.string() + " klasöründeki IKILI.QEN bulunamadı; klasör yerine gelince yeni "
                                                "haline getirilecek."),
              std::string::npos)
        << settled.text;
    ASSERT_EQ(waiting.size(), 1u);
    const Notice question = waiting_saves_question(waiting);
    EXPECT_NE(question.text.find("şu klasörü bekliyor: " + sets.string()), std::string::npos) << question.text;
    EXPECT_NE(question.text.find("BR1.QXD, BR2.QXD yeni halleriyle kaydedildi; IKILI.QEN ise"), std::string::npos)
        << question.text;
    EXPECT_TRUE(question.text.ends_with(kWaitQuestion)) << question.text;
    ASSERT_EQ(test::scripted_questions()(question, MsgButtons::YesNo), MsgAnswer::No);
    ASSERT_TRUE(stop_asking(waiting[0].main_folder, waiting[0].id, &failure.text)) << failure.text;
    EXPECT_EQ(test::read_file(br1), after.at(br1));
    EXPECT_EQ(test::read_file(br2), after.at(br2));

    // Nothing waits: the next start has nothing to say or ask.
    settled = {};
    waiting.clear();
    ASSERT_TRUE(startup::choose_farm(kBaseFarm, &failure, &settled, &waiting)) << failure.text;
    EXPECT_TRUE(waiting.empty());
    EXPECT_TRUE(settled.empty()) << settled.text;
    other_set_saved();
    formula_and_new_set_saved();

    // The folder back: the set's open cleans the part and asks nothing.
    bring_back();
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(box_texts());
    EXPECT_EQ(questions(), std::vector<std::string>{});
    ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_NE(box_texts()[0].find("Bekleyen kısmı bırakılmış bir set kaydı (set dosyası ve formülleri) temizlendi: " +
                                  sets.string() + " klasöründeki IKILI.QEN bulunduğu gibi bırakıldı"),
              std::string::npos)
        << box_texts()[0];
    EXPECT_EQ(box_texts()[0].find("bekliyor"), std::string::npos) << box_texts()[0];
    EXPECT_EQ(test::read_file(ikili), found);
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // Said once: the next open has nothing to tell.
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string()));
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// The set's own open while its folder is away, or while a stand-in (another
// set's file under its name) is there, asks whether to wait: Evet changes
// nothing and is asked again at the next open (the stand-in's set opens as it
// is, and stays byte for byte); Hayır gives the part up, and nothing is asked
// again. With the real folder back the part is cleaned.
TEST_F(KilledSaveAcrossFolders, TheSetsOwnOpenAsksAboutItsWaitingPart) {
  whole_save();
  for (const bool stand_in : {false, true}) {
    SCOPED_TRACE(stand_in ? "a stand-in at the folder's path" : "the folder away");
    reset();
    kill_at("put " + ikili.string());
    take_away();
    const std::string found = test::read_file(away / "IKILI.QEN");
    if (stand_in) {
      fs::create_directory(sets);
      std::ofstream(ikili, std::ios::binary) << others.at(diger);
    }
    // Opens the set answering the question (if any) with `answer`; whether
    // it opened (then it is closed) and the questions asked.
    auto open = [&](MsgAnswer answer) {
      script->clear();
      script->answer(answer);
      const bool opened = mm().DOOPENFILE_MB(ikili.string());
      const std::vector<std::string> asked = questions();
      const std::vector<std::string> boxes = box_texts();
      if (opened) {
        script->clear();
        script->answer({MsgAnswer::No, MsgAnswer::No});
        EXPECT_TRUE(mm().FILECLOSE());
      }
      EXPECT_EQ(opened, stand_in) << testing::PrintToString(boxes);
      return asked;
    };
    auto asked_to_wait = [&](const std::vector<std::string>& asked) {
      ASSERT_EQ(asked.size(), 1u) << testing::PrintToString(asked);
      EXPECT_NE(asked[0].find("şu klasörü bekliyor: " + sets.string()), std::string::npos) << asked[0];
      EXPECT_NE(asked[0].find("IKILI.QEN ise klasör yerine gelince"), std::string::npos) << asked[0];
      EXPECT_TRUE(asked[0].ends_with(kWaitQuestion)) << asked[0];
    };
    // Every file of the folders; with `record`, the data folder's record too.
    auto now = [&](bool record) {
      std::map<std::string, std::string> all;
      for (const fs::path& dir : {data_folder(), away, sets})
        if (fs::is_directory(dir))
          for (const auto& [name, bytes] : everything_in(dir))
            if (record || name.rfind(".~zvset.", 0) != 0) all[(dir / name).string()] = bytes;
      return all;
    };
    asked_to_wait(open(MsgAnswer::Yes));
    auto then = now(true);
    asked_to_wait(open(MsgAnswer::Yes));
    EXPECT_EQ(now(true), then);
    // Hayır changes the record alone.
    const auto files_then = now(false);
    asked_to_wait(open(MsgAnswer::No));
    EXPECT_EQ(now(false), files_then);
    EXPECT_NE(now(true), then);
    then = now(true);
    EXPECT_EQ(open(MsgAnswer::Yes), std::vector<std::string>{});
    if (!stand_in) {
      EXPECT_EQ(box_texts(), std::vector<std::string>{"IKILI.QEN dosyası bulunamıyor..."});
    }
    EXPECT_EQ(now(true), then);

    fs::remove_all(sets);
    bring_back();
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(box_texts());
    EXPECT_EQ(questions(), std::vector<std::string>{});
    ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_NE(box_texts()[0].find("Bekleyen kısmı bırakılmış bir set kaydı"), std::string::npos) << box_texts()[0];
    EXPECT_EQ(test::read_file(ikili), found);
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// A stand-in at the set folder's path that holds, beside other files of the
// folder's names, a file under the name of the change's part that is not its
// copy: it is no folder of the change. Nothing in it is touched, and once the
// real folder is back the set is completed or undone as with nothing done.
TEST_F(KilledSaveAcrossFolders, AStandInHoldingAFileUnderThePartsNameIsNotTheSetsFolder) {
  const test::ChildSteps whole = whole_save();
  int kills = 0, tried = 0;
  for (std::size_t i = 0; i < whole.named.size(); ++i) {
    const std::string where = "a kill at named step " + whole.named[i];
    SCOPED_TRACE(where);
    reset();
    kill(0, int(i + 1));
    ++kills;
    const bool part = !copies_in(sets, ".~zvpart.").empty();
    const std::string expected = reopened(where);
    if (!part) continue;
    reset();
    kill(0, int(i + 1));
    ++kills;
    ++tried;
    stand_in(true, true);
    EXPECT_EQ(reopened(where + ", then the stand-in"), expected);
  }
  EXPECT_GT(tried, 0);
  std::cout << "[ kills    ] " << kills << " (" << whole.named.size() << " named steps, " << tried
            << " with a part to stand in for)\n";
}

// A save that fails after its commit point, and whose undo cannot put the
// first formula back either: its box names the files that are new on disk and
// those that are old, and the next open of the set ends the change, telling it
// as a save of this run.
TEST_F(KilledSaveAcrossFolders, ASaveWhoseUndoCouldNotFinishNamesItsNewAndOldFiles) {
  whole_save();
  const fs::path br1 = data_folder() / "BR1.QXD", br2 = data_folder() / "BR2.QXD";
  struct Case {
    const char* how;
    fs::path failing;  // the file whose put fails
  };
  for (const Case& c : {Case{"the set file's put fails", ikili}, Case{"the second formula's put fails", br2}}) {
    SCOPED_TRACE(c.how);
    reset();
    open_change_and_solve();
    {
      // Its first rename names the new file, its second puts it in place; after
      // that, BR1 (the commit point) cannot be put back.
      int renames = 0;
      bool failed = false;
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
        if (s != io_testing::Step::Rename) return 0;
        if (failed) return p == br1 ? EIO : 0;
        if (p == c.failing && ++renames == 2) failed = true;
        return failed ? EIO : 0;
      });
      EXPECT_FALSE(mm().FILESAVE());
      EXPECT_TRUE(failed);
    }
    const MessageBoxRequest* box = nullptr;
    for (const MessageBoxRequest& b : script->shown())
      if (b.title == "Hata...") box = &b;
    ASSERT_NE(box, nullptr) << testing::PrintToString(box_texts());
    // The paths listed under each heading.
    auto listed = [&](const std::string& heading) {
      std::set<fs::path> paths;
      std::istringstream in(box->text);
      bool under = false;
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("    ", 0) == 0) {
          if (under) paths.insert(line.substr(4));
        } else {
          under = line == heading;
        }
      }
      return paths;
    };
    std::set<fs::path> now_new, now_old;
    for (const fs::path& f : files) {
      const std::string bytes = test::read_file(f);
      EXPECT_TRUE(bytes == before.at(f) || bytes == after.at(f)) << f;
      (bytes == before.at(f) ? now_old : now_new).insert(f);
    }
    EXPECT_TRUE(now_new.count(br1)) << "the commit point could not be put back";
    EXPECT_EQ(listed("Yeni halleriyle:"), now_new) << box->text;
    EXPECT_EQ(listed("Önceki halleriyle:"), now_old) << box->text;
    EXPECT_NE(box->text.find("Kaydetme yarıda kaldı ve geri alınamadı."), std::string::npos) << box->text;

    // The set stays open; closed without saving, it is opened again.
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(box_texts());
    const std::string state = state_of_files();
    EXPECT_TRUE(state == "old" || state == "new") << state;
    ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_TRUE(box_texts()[0].starts_with("Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı.\r\n\r\n"))
        << box_texts()[0];
    EXPECT_EQ(box_texts()[0].find(state == "new" ? " geri alındı" : " tamamlandı"), std::string::npos) << box_texts()[0];
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}
