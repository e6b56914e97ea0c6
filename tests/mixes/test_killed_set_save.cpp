// A set's save killed half-way: a child process opens a set of five formulas,
// changes an ingredient's price for the whole set and a production amount,
// solves it and saves the set with its formulas, and is killed (SIGKILL)
// before the N-th file step of the save (each write, sync and rename), for
// every N (every fourth under the sanitizers), and at every named step of
// putting the files in place. After each kill the set is opened again, as the
// next start does: its set file and five formula files must be all as before
// the save or all as after it, and once the set is closed nothing of the save
// (temporaries, second names, records, lock files) may be left in the data
// folder. The same for a set file in a folder of its own (the set file and the
// formulas then change together across two folders, and the user is told what
// was settled), and for a Save As over another set, in the data folder or in
// another, which stays whole or becomes the new set complete.
// For a set file in a folder beside the data folder, also what may befall the
// folders before the next start (the whole home copied or moved, the set's
// folder copied to another disk or away at the start, a part of the save
// planted elsewhere, stand-ins at its path, the record's copies damaged), a
// save that waits for its folder and the questions about it, a save whose
// formulas come out the same, and a save whose undo could not finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "formula/formula_object.h"
#include "formula/set_document.h"
#include "multi_fixture.h"
#include "common/settled_sets.h"
#include "platform/atomic_file.h"
#include "platform/change_record.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "startup/startup.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/record_copies.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

// How the settled box says a list of files is: "haliyle" of one, "halleriyle" of several.
std::string hali(const std::string& listed) {
  return listed.find(", ") == std::string::npos && listed.find(" ile ") == std::string::npos ? "haliyle" : "halleriyle";
}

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

  // What a kill left, as the next opening finds it: the watched files' bytes
  // and the hidden names of the set's folders.
  struct Found {
    std::map<fs::path, std::string> bytes;
    std::set<std::string> hidden;
  };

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
  // is closed. `told` hears the named step of each kill ("" for a file step),
  // the texts of the boxes the opening showed and what it found.
  void kill_everywhere(const std::function<void()>& prepare, const std::function<void()>& work, bool named_steps,
                       const std::function<void(const std::string& named, const std::vector<std::string>& boxes,
                                                const Found& found)>& told = {}) {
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
      Found found;
      for (const fs::path& f : files) found.bytes[f] = test::read_file(f);
      for (const fs::path& folder : folders)
        for (const auto& e : fs::directory_iterator(folder))
          if (e.path().filename().string()[0] == '.') found.hidden.insert(e.path().filename().string());
      script->clear();
      ASSERT_TRUE(mm().DOOPENFILE_MB(files[0].string())) << where << ": " << testing::PrintToString(box_texts());
      if (told) told(step, box_texts(), found);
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
// the save is decided in the data folder and settled in both folders. The
// opening says what it finished, naming by folder exactly the files it changed;
// when it changed none, it says only that the new files of a save that had not
// gone forward were dropped, naming those.
TEST_F(KilledSetSave, ASetFileInAFolderOfItsOwnChangesWithItsFormulas) {
  const fs::path sets = test::fresh_dir("Setler");
  fs::rename(two_formula_set("IKILI", "10", "20"), sets / "IKILI.QEN");
  watch_two_formula_set(sets / "IKILI.QEN");
  folders.push_back(sets);
  int finished = 0, dropped = 0;
  auto told = [&](const std::string& named, const std::vector<std::string>& boxes, const Found& found) {
    const std::string where = named.empty() ? "a file step" : named;
    std::vector<std::string> settled;
    for (const std::string& b : boxes)
      if (b.find("Yarıda kalmış bir set kaydı") != std::string::npos) settled.push_back(b);
    // "<folder> klasöründeki A, B ile <folder> klasöründeki C", the data folder first.
    auto listed = [&](const std::function<bool(const fs::path&)>& named_file) {
      std::string text;
      for (const fs::path& folder : folders) {
        std::string names;
        for (const fs::path& f : files)
          if (f.parent_path() == folder && named_file(f)) names += (names.empty() ? "" : ", ") + f.filename().string();
        if (!names.empty()) text += (text.empty() ? "" : " ile ") + folder.string() + " klasöründeki " + names;
      }
      return text;
    };
    const std::string changed = listed([&](const fs::path& f) { return test::read_file(f) != found.bytes.at(f); });
    const std::string head = "Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.\r\n\r\n"
                             "Yarıda kalmış bir set kaydı (set dosyası ve formülleri) ";
    if (!changed.empty()) {
      ASSERT_EQ(settled.size(), 1u) << where << ": " << testing::PrintToString(boxes);
      EXPECT_EQ(state_of_files(), "new") << where;
      EXPECT_EQ(settled[0], head + "tamamlandı: " + changed + " yeni " + hali(changed) + ".") << where;
      ++finished;
      return;
    }
    const std::string new_files = listed([&](const fs::path& f) {
      const std::string name = ".~" + f.filename().string() + ".";
      return std::any_of(found.hidden.begin(), found.hidden.end(),
                         [&](const std::string& h) { return h.starts_with(name) && h.ends_with(".new"); });
    });
    if (new_files.empty() || state_of_files() == "new") {
      EXPECT_EQ(settled, std::vector<std::string>{}) << where << ": nothing changed, nothing to tell";
      return;
    }
    ASSERT_EQ(settled.size(), 1u) << where << ": " << testing::PrintToString(boxes);
    EXPECT_EQ(settled[0], head + "hiçbir dosyayı değiştirmeden kesilmişti: " + new_files + " önceki " + hali(new_files) + " duruyor.")
        << where;
    ++dropped;
  };
  kill_everywhere([this] { open_change_and_solve(); }, [this] { mm().FILESAVE(); }, true, told);
  EXPECT_GT(finished, 0);
  EXPECT_GT(dropped, 0);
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
// The words of the boxes about a save a dead program left.
const std::string kDied = "Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.\r\n\r\n";
const std::string kSetSave = "Yarıda kalmış bir set kaydı (set dosyası ve formülleri)";
const std::string kWhenBack = " klasör yerine gelince (programın ya da setin bir sonraki açılışında) ";
const std::string kAskAgain =
    "Bu uyarı açılışlarda yine gösterilsin mi? (Hayır: bir daha sorulmaz; kaydetme klasör yerine gelince yine "
    "tamamlanır.)";

// Every file of a folder by name and bytes, hidden ones too.
std::map<std::string, std::string> everything_in(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir)) all[e.path().filename().string()] = test::read_file(e.path());
  return all;
}

// Everything below a folder by its path there: files with their bytes,
// folders as "/".
using Tree = std::map<std::string, std::string>;
Tree tree_of(const fs::path& root) {
  Tree all;
  for (const auto& e : fs::recursive_directory_iterator(root))
    all[e.path().lexically_relative(root).string()] = e.is_directory() ? "/" : test::read_file(e.path());
  return all;
}
// The paths whose bytes differ between two trees, or that only one holds.
std::vector<std::string> differences(const Tree& a, const Tree& b) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : a)
    if (!b.count(path) || b.at(path) != bytes) paths.push_back(path);
  for (const auto& [path, bytes] : b)
    if (!a.count(path)) paths.push_back(path);
  return paths;
}

// What the mechanism leaves in a folder (records, parts, second names,
// temporaries, lock files): its hidden names, by path.
std::vector<std::string> hidden_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().string());
  return names;
}

// The records (main) or parts of changes in a folder, not their temporaries.
std::vector<fs::path> record_copies(const fs::path& dir, bool main) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (main ? is_intent_name(name) : is_part_name(name)) found.push_back(e.path());
  }
  return found;
}

// A file's bytes; none when nothing stands under its name.
std::optional<std::string> bytes_at(const fs::path& f) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(f, ec))) return std::nullopt;
  return test::read_file(f);
}

std::vector<std::string> texts_of(const std::vector<MessageBoxRequest>& boxes) {
  std::vector<std::string> texts;
  for (const MessageBoxRequest& b : boxes) texts.push_back(b.text);
  return texts;
}
// The texts of the questions (boxes with more than an OK button).
std::vector<std::string> questions_of(const std::vector<MessageBoxRequest>& boxes) {
  std::vector<std::string> asked;
  for (const MessageBoxRequest& b : boxes)
    if (b.buttons != MsgButtons::Ok) asked.push_back(b.text);
  return asked;
}
// The boxes that tell of a set's save a dead program left.
std::vector<std::string> set_save_boxes(const std::vector<MessageBoxRequest>& boxes) {
  std::vector<std::string> told;
  for (const MessageBoxRequest& b : boxes)
    if (b.text.find(kSetSave) != std::string::npos) told.push_back(b.text);
  return told;
}

// IKILI (BR1, BR2) with its set file in a folder "Setler" beside the data
// folder, as a removable disk or a share holds it; DIGER (BR3, BR4), another
// set, in the data folder. The child opens IKILI, changes BR-2's amount and
// corn's price for the set, solves it and saves it: Kaydet, or Farklı Kaydet
// into a new file KOPYA.QEN of the same folder (save_as_new_file()).
class KilledSaveAcrossFolders : public KilledSetSave {
protected:
  void SetUp() override {
    KilledSetSave::SetUp();
    if (HasFatalFailure()) return;
    data = data_folder();
    root = data.parent_path();
    sets = root / "Setler";
    fs::create_directory(sets);
    away = test::fresh_dir("cekilen") / "Setler";
    ikili = sets / "IKILI.QEN";
    fs::rename(two_formula_set("IKILI", "10", "20"), ikili);
    diger = saved_set("DIGER", {3, 4}, {{"BR-3", "5"}, {"BR-4", "8"}});
    watch_two_formula_set(ikili);
    folders.push_back(sets);
    for (const fs::path& f : {diger, data / "BR3.QXD", data / "BR4.QXD", data / "BR5.QXD"}) others[f] = test::read_file(f);
  }

  // Farklı Kaydet of IKILI into KOPYA.QEN, a new file of its folder, in place
  // of Kaydet; IKILI.QEN itself never changes.
  void save_as_new_file() {
    files[0] = sets / "KOPYA.QEN";
    untouched[ikili] = test::read_file(ikili);
    open_and_change = [this] {
      open_change_and_solve(ikili);
      mm().hooks.choose_save_as = [file = files[0]](const std::string&) { return file.string(); };
    };
    save = [] { mm().FILESAVEAS(); };
  }

  // The save once whole (the files' bytes before and after it kept), the
  // files put back.
  test::ChildSteps whole_save() {
    for (const fs::path& f : files) was[f] = bytes_at(f);
    bool killed = false;
    const test::ChildSteps whole = test::run_killed_child(save, 0, 0, &killed, open_and_change);
    EXPECT_FALSE(killed);
    for (const fs::path& f : files) {
      will[f] = bytes_at(f);
      EXPECT_TRUE(will[f] && will[f] != was[f]) << f << ": the save changes every file of the set";
    }
    reset();
    return whole;
  }
  // Every file as before the save, the other sets' and formulas' too; the
  // set's folder in its place, nothing hidden left in it or the data folder,
  // and whatever a test made elsewhere gone.
  void reset() {
    if (!fs::exists(sets) && fs::exists(away)) bring_back();
    fs::remove_all(away);
    for (const fs::path& dir : scratch) fs::remove_all(dir);
    scratch.clear();
    for (const auto& [f, bytes] : was) restore(f, bytes);
    for (const auto& [f, bytes] : others) restore(f, bytes);
    for (const auto& [f, bytes] : untouched) restore(f, bytes);
    fs::remove(data / "YENI.QEN");
    for (const fs::path& dir : {data, sets})
      for (const std::string& name : hidden_in(dir)) fs::remove(name);
  }
  static void restore(const fs::path& f, const std::optional<std::string>& bytes) {
    if (bytes_at(f) == bytes) return;
    if (!bytes) {
      fs::remove(f);
      return;
    }
    ASSERT_TRUE(write_file_atomically(f, *bytes)) << f;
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

  // A copy of the folders: what lies below `from` in the original lies below
  // `to` in it (no `from`: the original itself).
  struct Copy {
    std::string name;
    fs::path from, to;
  };
  static fs::path in(const Copy& c, const fs::path& f) {
    if (c.from.empty()) return f;
    const fs::path rel = f.lexically_relative(c.from);
    return rel.empty() || *rel.begin() == ".." ? f : c.to / rel;
  }
  // What the watched files of a copy hold: "old", "new", or each one's.
  std::string state_in(const Copy& c = {}) const {
    bool all_old = true, all_new = true;
    std::string each;
    for (const fs::path& f : files) {
      const std::optional<std::string> now = bytes_at(in(c, f));
      const bool o = now == was.at(f), n = now == will.at(f);
      all_old = all_old && o;
      all_new = all_new && n;
      each += f.filename().string() + (o ? ":old " : n ? ":new " : ":other ");
    }
    return all_old ? "old" : all_new ? "new" : each;
  }
  // What is left hidden in a copy's data folder and set folder.
  std::vector<std::string> leftovers_in(const Copy& c = {}) const {
    std::vector<std::string> left = hidden_in(in(c, data));
    for (const std::string& name : hidden_in(in(c, sets))) left.push_back(name);
    return left;
  }
  // The data folder's record says forward or back: the save passed its
  // commit point.
  bool decided() const {
    for (const fs::path& r : record_copies(data, true)) {
      const std::string text = test::read_file(r);
      if (text.find("\nstate\tforward\n") != std::string::npos || text.find("\nstate\tback\n") != std::string::npos)
        return true;
    }
    return false;
  }

  // The program started afresh in the home `at` (HOME, its settings and
  // documents), as its start dialog starts it: a new session, its own program
  // folder in its settings as an install there writes it, the folders read,
  // the base farm chosen (the farm's folders, the data folder among them,
  // settled first) and the saves that wait asked about, answered `answer`.
  // The set dialogs and the boxes are scripted as in the fixture; `script`
  // records this run's boxes. It ends with its session.
  struct Start {
    Start(KilledSaveAcrossFolders& t, const fs::path& at, MsgAnswer answer = MsgAnswer::Yes)
        : home("HOME", at.c_str()), config("XDG_CONFIG_HOME", (at / "config").c_str()) {
      EXPECT_TRUE(write_setting("QENpath", (at / "prog").string()));
      EXPECT_TRUE(startup::read_folders(nullptr));
      EXPECT_TRUE(startup::APP_INITIALIZE(test::scripted_notices()));
      Notice failure;
      std::vector<WaitingSave> waiting;
      EXPECT_TRUE(startup::choose_farm(kBaseFarm, &failure, &settled, &waiting)) << failure.text;
      script->answer(answer);
      ask_about_waiting_saves(waiting, test::scripted_questions(), &failure);
      EXPECT_TRUE(failure.empty()) << failure.text;
      asked = questions_of(script->shown());
      script->clear();
      mixes::single_mix().hooks.tell = test::scripted_notices();
      mixes::single_mix().hooks.ask = test::scripted_questions();
      mixes::multi_mix().hooks.tell = test::scripted_notices();
      mixes::multi_mix().hooks.ask = test::scripted_questions();
      mixes::set_quiet_hooks();
      t.script_prompts();
    }
    test::ScopedEnv home, config;
    Session session;
    ScopedScriptedMessages script;
    Notice settled;                  // what the start said it settled
    std::vector<std::string> asked;  // the questions it asked
  };

  // The set file `set` opened in the program of the current session and
  // closed; the boxes the opening showed.
  std::vector<MessageBoxRequest> open_and_close(const fs::path& set, ScriptedMessages& boxes, const std::string& where) {
    boxes.clear();
    const bool opened = mm().DOOPENFILE_MB(set.string());
    const std::vector<MessageBoxRequest> shown = boxes.shown();
    EXPECT_TRUE(opened) << where << ": " << testing::PrintToString(texts_of(shown));
    if (opened) {
      boxes.clear();
      boxes.answer({MsgAnswer::No, MsgAnswer::No});
      EXPECT_TRUE(mm().FILECLOSE()) << where;
    }
    return shown;
  }
  // IKILI opened with its folder there, as the next start does, and closed:
  // nothing is asked.
  void opened_plainly(const std::string& where) {
    EXPECT_EQ(questions_of(open_and_close(ikili, *script, where)), std::vector<std::string>{}) << where;
  }

  // The texts of the questions asked (boxes with more than an OK button).
  std::vector<std::string> questions() { return questions_of(script->shown()); }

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
    EXPECT_NE(test::read_file(data / "BR3.QXD"), others.at(data / "BR3.QXD"));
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
    const fs::path br5 = data / "BR5.QXD";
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
    EXPECT_TRUE(fs::is_regular_file(data / "YENI.QEN"));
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
        if (part_name || !is_part_name(name)) std::ofstream(sets / name, std::ios::binary) << others.at(diger);
      }
    const auto there = everything_in(sets);
    other_set_opened();
    EXPECT_EQ(everything_in(sets), there);
    fs::remove_all(sets);
    bring_back();
  }

  // Where a kill test kills the save: before file step `io` or at named step
  // `named`.
  struct Point {
    int io = 0, named = 0;
    std::string where;
  };
  // Every named step, and every file step from the one before the record is
  // written (every kill_stride()-th under the sanitizers, and the last);
  // before that only the new files' temporaries are on disk, and every 16th
  // of those steps (times the stride) is killed.
  static std::vector<Point> kill_points(const test::ChildSteps& whole) {
    std::vector<Point> points;
    const int record = std::max(1, whole.io_before.front());
    const int stride = test::kill_stride();
    for (int io = 1; io <= whole.io; ++io) {
      const bool early = io < record;
      if (early ? (io - 1) % (16 * stride) == 0 : (io - record) % stride == 0 || io == whole.io)
        points.push_back({io, 0, "file step " + std::to_string(io)});
    }
    for (std::size_t i = 0; i < whole.named.size(); ++i)
      points.push_back({0, int(i + 1), "named step " + whole.named[i]});
    return points;
  }

  // What a kill left, as the plain reopen after it finds it.
  struct Killed {
    std::string where;
    bool record = false, part = false;  // the data folder's record, the set folder's part is there
    bool decided = false;               // the record says forward or back
    std::string expected;               // what the set's files hold once it is opened with nothing done
  };
  // What may befall the folders between a kill and the next start. `happen`
  // does it and opens what the user opens, and gives the copies whose files
  // are to be checked beside the original.
  struct Happening {
    std::string what;
    std::function<std::vector<Copy>(const Killed&)> happen;
    bool needs_record = false, needs_part = false;  // it acts on that copy of the record
    bool original = true;                           // the original is opened (else it is gone)
    bool saves_others = false;                      // other sets and formulas are saved meanwhile
    bool may_lose_decision = false;                 // the data folder's record is removed
  };
  std::vector<Happening> happenings();
  std::vector<Copy> home_copied(const Killed& k, bool keep);
  std::vector<Copy> home_moved(const Killed& k);
  std::vector<Copy> set_folder_copied(const Killed& k);
  std::vector<Copy> away_at_the_start(const Killed& k);
  std::vector<Copy> part_planted(const Killed& k, bool forged);
  void kill_and_let_things_befall();

  fs::path data, root, sets, away, ikili, diger;
  std::map<fs::path, std::string> others;     // the data folder's other files, as before
  std::map<fs::path, std::string> untouched;  // files the save never changes
  std::map<fs::path, std::optional<std::string>> was, will;  // the watched files before and after the save
  std::vector<fs::path> scratch;              // made by a test, removed by reset()
  std::function<void()> open_and_change = [this] { open_change_and_solve(); };
  std::function<void()> save = [] { mm().FILESAVE(); };
};

std::vector<KilledSaveAcrossFolders::Happening> KilledSaveAcrossFolders::happenings() {
  // A happening followed by the set's plain open.
  auto then_opened = [this](std::function<void()> happen) {
    return [this, happen](const Killed& k) {
      happen();
      opened_plainly(k.where);
      return std::vector<Copy>{};
    };
  };
  auto damage = [this, then_opened](bool record, const char* how) {
    return then_opened([this, record, how] {
      test::damage_copies(record ? data : sets, record ? ".~zvset." : ".~zvpart.", how);
    });
  };
  return {
      {"the whole home copied and the copy started, then the original started",
       [this](const Killed& k) { return home_copied(k, true); }},
      {"the whole home copied and the original gone, the copy started",
       [this](const Killed& k) { return home_copied(k, false); }, false, false, false},
      {"the whole home moved and started at its new place", [this](const Killed& k) { return home_moved(k); }},
      {"the set's folder copied to another disk and its set opened there while the folder is away, then the "
       "folder back",
       [this](const Killed& k) { return set_folder_copied(k); }},
      {"the set's folder away at the next start, Hayır, then the folder back",
       [this](const Killed& k) { return away_at_the_start(k); }},
      {"a copy of the part in a third folder whose own set is opened and saved while the set's folder is away",
       [this](const Killed& k) { return part_planted(k, false); }, false, true, true, true},
      {"a part of the save's id naming a third folder beside the data folder, planted there, whose own set is "
       "opened and saved while the set's folder is away",
       [this](const Killed& k) { return part_planted(k, true); }, false, true, true, true},
      {"the set's folder copied away and back", then_opened([this] { test::renumber(sets); })},
      {"the set's folder away while another set is opened and saved",
       then_opened([this] {
         take_away();
         other_set_saved();
         bring_back();
       }),
       false, false, true, true},
      {"an empty folder at its path while another set is opened", then_opened([this] { stand_in(false); })},
      {"a folder of other files of the same names at its path while another set is opened",
       then_opened([this] { stand_in(true); })},
      {"the set's folder away while a formula and a new set are saved",
       then_opened([this] {
         take_away();
         formula_and_new_set_saved();
         bring_back();
       }),
       false, false, true, true},
      {"the part cut", damage(false, "cut"), false, true},
      {"the part lengthened", damage(false, "long"), false, true},
      {"the part removed", damage(false, "removed"), false, true},
      {"the record cut", damage(true, "cut"), true},
      {"the record lengthened", damage(true, "long"), true},
      {"the record removed", damage(true, "removed"), true, false, true, false, true},
  };
}

// The whole home copied to another path; the copy started as the program in
// it starts, its set opened; then, `keep`ing the original, the original
// started and its set opened, or, the original gone meanwhile, nothing more.
// Neither start changes a file of the other home.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::home_copied(const Killed& k, bool keep) {
  const Copy copy{"the copied home", home, test::fresh_dir("kopya") / "home"};
  fs::copy(home, copy.to, fs::copy_options::recursive);
  scratch.push_back(copy.to.parent_path());
  const fs::path gone = test::fresh_dir("giden") / "home";
  if (!keep) fs::rename(home, gone);
  const fs::path original = keep ? home : gone;
  const Tree original_then = tree_of(original);
  {
    Start s(*this, copy.to);
    EXPECT_EQ(s.asked, std::vector<std::string>{});
    EXPECT_EQ(questions_of(open_and_close(in(copy, ikili), *s.script, k.where + " (the copy)")),
              std::vector<std::string>{});
  }
  EXPECT_EQ(differences(tree_of(original), original_then), std::vector<std::string>{})
      << "the copy's start changed the original";
  if (!keep) {
    fs::rename(gone, home);
    return {copy};
  }
  const Tree copy_then = tree_of(copy.to);
  {
    Start s(*this, home);
    EXPECT_EQ(s.asked, std::vector<std::string>{});
    EXPECT_EQ(questions_of(open_and_close(ikili, *s.script, k.where)), std::vector<std::string>{});
  }
  EXPECT_EQ(differences(tree_of(copy.to), copy_then), std::vector<std::string>{})
      << "the original's start changed the copy";
  return {copy};
}

// The whole home moved: the program started in it at its new place, its set
// opened there; then the home moved back to be checked.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::home_moved(const Killed& k) {
  const Copy moved{"the moved home", home, test::fresh_dir("tasinan") / "home"};
  fs::rename(home, moved.to);
  {
    Start s(*this, moved.to);
    EXPECT_EQ(s.asked, std::vector<std::string>{});
    EXPECT_EQ(questions_of(open_and_close(in(moved, ikili), *s.script, k.where)), std::vector<std::string>{});
  }
  fs::rename(moved.to, home);
  return {};
}

// The set's folder copied to another disk, taken away, and the copy's set
// opened (nothing asked: its folder is not the one waited for); then the folder
// back and its set opened. Neither open changes a file of the other folder.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::set_folder_copied(const Killed& k) {
  const Copy usb{"the set folder's copy", sets, test::fresh_dir("usb") / "Setler"};
  fs::copy(sets, usb.to, fs::copy_options::recursive);
  scratch.push_back(usb.to.parent_path());
  take_away();
  const Tree away_then = tree_of(away);
  EXPECT_EQ(questions_of(open_and_close(in(usb, ikili), *script, k.where + " (the copy)")), std::vector<std::string>{});
  EXPECT_EQ(differences(tree_of(away), away_then), std::vector<std::string>{})
      << "the copy's open changed the set's folder";
  bring_back();
  const Tree copy_then = tree_of(usb.to);
  opened_plainly(k.where);
  EXPECT_EQ(differences(tree_of(usb.to), copy_then), std::vector<std::string>{})
      << "the set folder's open changed its copy";
  return {usb};
}

// The set's folder away at the next start: a save past its commit point waits
// for it and is asked about once, Hayır; what the start finished is said to be
// finished only in the folders found, naming the folder not found. Then the
// folder back and the set opened.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::away_at_the_start(const Killed& k) {
  take_away();
  {
    Start s(*this, home, MsgAnswer::No);
    EXPECT_EQ(s.asked.size(), k.decided ? 1u : 0u) << testing::PrintToString(s.asked);
    const std::string& told = s.settled.text;
    if (k.decided && told.find(kSetSave) != std::string::npos) {
      EXPECT_NE(told.find(kSetSave + " yalnızca bulunan klasörlerde tamamlandı: " + data.string() + " klasöründeki "),
                std::string::npos)
          << told;
      EXPECT_NE(told.find(sets.string() + " klasörü bulunamadı; oradaki " + files[0].filename().string() + kWhenBack +
                          "yeni haline getirilecek."),
                std::string::npos)
          << told;
    }
  }
  bring_back();
  opened_plainly(k.where);
  return {};
}

// A part of the save's id in a third folder beside the set's (a copy of the
// real part, or, `forged`, one that names that folder as the save's with the
// data folder); the data folder settled first as any open settles it, then the
// third folder's own set opened, saved and closed while the set's folder is
// away. The data folder's record and the set's folder stay byte for byte, the
// planted part is gone and tells nothing; then the folder is back.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::part_planted(const Killed& k, bool forged) {
  take_away();
  other_set_opened();
  auto records = [this] {
    std::map<fs::path, std::string> all;
    for (const fs::path& r : record_copies(data, true)) all[r] = test::read_file(r);
    return all;
  };
  const auto records_then = records();
  const Tree away_then = tree_of(away);
  const fs::path third = root / "Ucuncu";
  fs::create_directory(third);
  scratch.push_back(third);
  std::ofstream(third / "UCUNCU.QEN", std::ios::binary) << others.at(diger);
  const std::vector<fs::path> parts = record_copies(away, false);
  EXPECT_EQ(parts.size(), 1u);
  if (parts.size() == 1) {
    std::string text = test::read_file(parts[0]);
    if (forged) {
      IntentRecord r;
      EXPECT_TRUE(parse_intent_record(text, &r));
      if (r.folders.size() == 2) r.folders[1] = third;
      text = format_intent_record(r);
    }
    std::ofstream(third / parts[0].filename(), std::ios::binary) << text;
  }
  script->clear();
  EXPECT_TRUE(mm().DOOPENFILE_MB((third / "UCUNCU.QEN").string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(questions(), std::vector<std::string>{});
  for (const std::string& b : box_texts())
    EXPECT_EQ(b.find(files[0].filename().string()), std::string::npos) << b;
  change_and_solve({{"BR-3", "6"}, {"BR-4", "9"}}, "     14.250");
  EXPECT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
  EXPECT_TRUE(mm().FILECLOSE());
  EXPECT_NE(test::read_file(third / "UCUNCU.QEN"), others.at(diger)) << "the third folder's set saved";
  EXPECT_TRUE(records() == records_then) << "the data folder's record changed";
  EXPECT_EQ(differences(tree_of(away), away_then), std::vector<std::string>{}) << "the set's folder changed";
  EXPECT_EQ(hidden_in(third), std::vector<std::string>{});
  bring_back();
  opened_plainly(k.where);
  return {};
}

// Kills the save at every kill point; after each, the set is opened plainly
// (what it then holds is the expected outcome), and the kill is done again
// before each happening. Every copy and the original end as expected, with
// nothing of the save left in any folder opened; when the data folder's record
// was removed after the commit point (the decision lives there alone) only
// each file holding its old or its new bytes is asked for. The other set and
// formulas are untouched unless the happening saves them.
void KilledSaveAcrossFolders::kill_and_let_things_befall() {
  const auto began = std::chrono::steady_clock::now();
  const test::ChildSteps whole = whole_save();
  ASSERT_FALSE(whole.named.empty());
  ASSERT_EQ(whole.named.front(), "intent " + data.string());
  const std::vector<Point> points = kill_points(whole);
  const std::vector<Happening> table = happenings();
  int kills = 0, skipped = 0, old_state = 0, new_state = 0, lost = 0, old_points = 0;
  for (const Point& p : points) {
    reset();
    kill(p.io, p.named);
    ++kills;
    Killed k;
    k.where = "a kill at " + p.where;
    k.record = !record_copies(data, true).empty();
    k.part = !record_copies(sets, false).empty();
    k.decided = decided();
    opened_plainly(k.where);
    k.expected = state_in();
    EXPECT_TRUE(k.expected == "old" || k.expected == "new") << k.where << " left a mixed set: " << k.expected;
    if (k.record) {
      EXPECT_EQ(k.expected, k.decided ? "new" : "old") << k.where;
    }
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{}) << k.where;
    old_points += k.expected == "old";
    old_state += k.expected == "old";
    new_state += k.expected == "new";
    for (const Happening& h : table) {
      if ((h.needs_record && !k.record) || (h.needs_part && !k.part)) {
        ++skipped;
        continue;
      }
      Killed then = k;
      then.where = k.where + ", then " + h.what;
      SCOPED_TRACE(then.where);
      reset();
      kill(p.io, p.named);
      ++kills;
      std::vector<Copy> places = h.happen(then);
      if (h.original) places.insert(places.begin(), Copy{"the original", {}, {}});
      const bool relaxed = h.may_lose_decision && k.decided;
      lost += relaxed;
      for (const Copy& c : places) {
        const std::string state = state_in(c);
        if (relaxed) {
          EXPECT_EQ(state.find(":other"), std::string::npos) << c.name << ": " << state;
        } else if (h.may_lose_decision) {
          // Before its commit point the save stays undone; the new files'
          // second names in the data folder stay hidden there, as no record
          // names them any more.
          EXPECT_EQ(state, k.expected) << c.name;
        } else {
          EXPECT_EQ(state, k.expected) << c.name;
          EXPECT_EQ(leftovers_in(c), std::vector<std::string>{}) << c.name;
        }
        old_state += state == "old";
        new_state += state == "new";
        for (const auto& [f, bytes] : untouched) EXPECT_TRUE(bytes_at(in(c, f)) == bytes) << c.name << ": " << f;
      }
      if (!h.saves_others) {
        for (const auto& [f, bytes] : others) EXPECT_TRUE(test::read_file(f) == bytes) << f;
      }
    }
  }
  EXPECT_GT(old_state, 0);
  EXPECT_GT(new_state, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ kills    ] " << kills << " (" << points.size() << " kill points of " << whole.io << " file steps and "
            << whole.named.size() << " named steps: " << old_points << " old, " << points.size() - old_points
            << " new; " << table.size() << " happenings each, " << skipped << " skipped with no copy to act on); "
            << "every place checked: " << old_state << " old, " << new_state << " new, " << lost
            << " with the decision lost; " << seconds << " s\n";
}

} // namespace

// Kaydet of a set whose file lies in a folder beside the data folder, killed
// anywhere; then the whole home copied (the original kept, or gone), the home
// moved, the set's folder copied to another disk, the folder away at the next
// start, a part of the save planted elsewhere, the folder copied away and
// back, away while other sets are saved, stand-ins at its path, either copy of
// the record damaged: every copy ends as the set ends with nothing done.
TEST_F(KilledSaveAcrossFolders, KaydetKilledAnywhereEndsAlikeWhateverBefallsItsFolders) {
  kill_and_let_things_befall();
}

// The same for Farklı Kaydet into a new file of that folder.
TEST_F(KilledSaveAcrossFolders, FarkliKaydetKilledAnywhereEndsAlikeWhateverBefallsItsFolders) {
  save_as_new_file();
  kill_and_let_things_befall();
}

// A save whose formulas come out byte for byte as they were (corn's price
// changed and changed back): they stay out of the change, which is the set
// file's alone (BR-2's amount changed), or nothing at all. Killed anywhere, the
// next open tells only what it changed on disk: the set file made new, or the
// new set file of a save that had not gone forward dropped; never a formula.
// Nothing hidden is left.
TEST_F(KilledSaveAcrossFolders, ASaveWhoseFormulasComeOutTheSameTellsWhatIsOnDisk) {
  const fs::path br1 = data / "BR1.QXD", br2 = data / "BR2.QXD";
  struct Case {
    const char* what;
    bool amount;
  };
  for (const Case& c : {Case{"BR-2's amount changed", true}, Case{"nothing changed for good", false}}) {
    SCOPED_TRACE(c.what);
    open_and_change = [this, amount = c.amount] {
      ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string()));
      formula::SetDocument& set = formula::mbset();
      int corn = 0;
      std::string price;
      for (const formula::SetWideRow& r : set.set_rows)
        if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") {
          corn = formula::row_code(r.cells);
          price = r.cells[formula::YMPRICE];
        }
      ASSERT_GE(formula::set_shared_price(set, corn, "     13.750"), 2u);
      ASSERT_GE(formula::set_shared_price(set, corn, price), 2u);
      std::string why;
      if (amount) {
        ASSERT_TRUE(mm().set_amounts({{"BR-1", "10"}, {"BR-2", "21"}}, &why)) << why;
      }
      script->clear();
      script->answer(MsgAnswer::Yes);  // the formulas are saved with the set
    };
    for (const fs::path& f : files) was[f] = bytes_at(f);
    bool killed = false;
    const test::ChildSteps whole = test::run_killed_child(save, 0, 0, &killed, open_and_change);
    ASSERT_FALSE(killed);
    for (const fs::path& f : files) will[f] = bytes_at(f);
    EXPECT_EQ(will[br1], was[br1]);
    EXPECT_EQ(will[br2], was[br2]);
    EXPECT_EQ(will[ikili] != was[ikili], c.amount);
    // The set file's change is its folder's own.
    EXPECT_EQ(whole.named.empty() ? "" : whole.named.front(), c.amount ? "intent" : "");
    reset();

    int kills = 0, told_new = 0, told_dropped = 0, old_state = 0, new_state = 0;
    for (int io = 1, stride = test::kill_stride(); io <= whole.io + int(whole.named.size()); ++io) {
      const bool named = io > whole.io;
      if (!named && (io - 1) % stride != 0 && io != whole.io) continue;
      const int step = named ? io - whole.io : 0;
      const std::string where = "a kill at " + (named ? "named step " + whole.named[std::size_t(step - 1)]
                                                      : "file step " + std::to_string(io));
      reset();
      kill(named ? 0 : io, step);
      ++kills;
      const std::optional<std::string> found = bytes_at(ikili);
      const std::vector<std::string> hidden = hidden_in(sets);
      const bool new_file_there = std::any_of(hidden.begin(), hidden.end(), [&](const std::string& h) {
        const std::string name = fs::path(h).filename().string();
        return name.starts_with(".~IKILI.QEN.") && name.ends_with(".new");
      });
      const std::vector<std::string> told = set_save_boxes(open_and_close(ikili, *script, where));
      const std::string state = state_in();
      EXPECT_TRUE(state == "old" || state == "new") << where << ": " << state;
      old_state += state == "old";
      new_state += state == "new";
      if (bytes_at(ikili) != found) {
        EXPECT_EQ(state, "new") << where;
        EXPECT_EQ(told, std::vector<std::string>{kDied + kSetSave + " tamamlandı: " + sets.string() +
                                                 " klasöründeki IKILI.QEN yeni haliyle."})
            << where;
        ++told_new;
      } else if (state == "old" && new_file_there) {
        EXPECT_EQ(told, std::vector<std::string>{kDied + kSetSave + " hiçbir dosyayı değiştirmeden kesilmişti: " +
                                                 sets.string() + " klasöründeki IKILI.QEN önceki haliyle duruyor."})
            << where;
        ++told_dropped;
      } else {
        EXPECT_EQ(told, std::vector<std::string>{}) << where << ": nothing changed, nothing to tell";
      }
      EXPECT_EQ(leftovers_in(), std::vector<std::string>{}) << where;
    }
    EXPECT_EQ(told_new > 0, c.amount);
    EXPECT_EQ(told_dropped > 0, c.amount);
    std::cout << "[ kills    ] " << kills << " (" << whole.io << " file steps, " << whole.named.size()
              << " named steps): " << old_state << " old, " << new_state << " new; " << told_new << " told finished, "
              << told_dropped << " told dropped\n";
  }
}

// The home moved (a new machine, a backup restored elsewhere) after a kill
// past the commit point, while the set file's folder stays at its path (a
// stick mounted where it was): the start in the moved home finishes the
// formulas and only looks at the set's folder, asking about it once; opening
// the set from there makes its file new too, the next start has nothing to
// say, and nothing of the save is left.
TEST_F(KilledSaveAcrossFolders, AHomeMovedAwayFromItsSetsFolderIsFinishedWhenTheSetIsOpened) {
  whole_save();
  kill_at("put " + (data / "BR1.QXD").string());
  const fs::path moved = test::fresh_dir("tasinan") / "yeni" / "home";
  fs::create_directories(moved.parent_path());
  const fs::path stick = test::fresh_dir("stick") / "Setler";
  fs::rename(sets, stick);
  fs::rename(home, moved);
  fs::create_directories(sets.parent_path());
  fs::rename(stick, sets);
  const fs::path moved_data = moved / data.lexically_relative(home);
  const fs::path br1 = data / "BR1.QXD", br2 = data / "BR2.QXD";
  {
    Start s(*this, moved);
    for (const fs::path& f : {br1, br2}) EXPECT_TRUE(bytes_at(moved_data / f.filename()) == will.at(f)) << f;
    EXPECT_TRUE(bytes_at(ikili) == was.at(ikili)) << "the set's folder only looked at by the start";
    EXPECT_EQ(s.asked.size(), 1u);
    EXPECT_EQ(questions_of(open_and_close(ikili, *s.script, "the set opened from its folder")),
              std::vector<std::string>{});
    EXPECT_TRUE(bytes_at(ikili) == will.at(ikili));
  }
  {
    Start s(*this, moved);
    EXPECT_EQ(s.asked, std::vector<std::string>{});
    EXPECT_TRUE(s.settled.empty()) << s.settled.text;
  }
  EXPECT_EQ(hidden_in(moved_data), std::vector<std::string>{});
  EXPECT_EQ(hidden_in(sets), std::vector<std::string>{});
  // The home back where the fixture keeps it.
  const fs::path moved_sets = moved / sets.lexically_relative(home);
  fs::rename(sets, moved_sets);
  fs::remove_all(home);
  fs::rename(moved, home);
}

// A save killed before its commit point, its set file's folder away at the
// next start: nothing was decided, so nothing waits. The start asks nothing
// and tells of nothing finished or waiting, the formulas are as before, and
// the set's own open in that start asks nothing either; once the folder is
// back the set opens as it was, with nothing of the save left.
TEST_F(KilledSaveAcrossFolders, ASaveKilledBeforeItsCommitPointWaitsForNothing) {
  const test::ChildSteps whole = whole_save();
  const auto commit = std::find(whole.named.begin(), whole.named.end(), "commit " + data.string());
  ASSERT_NE(commit, whole.named.end());
  const std::size_t last = std::size_t(commit - whole.named.begin());
  // Every named step up to the commit, and every file step from the record's
  // first to the first of the commit's own record.
  std::vector<Point> points;
  for (std::size_t i = 0; i <= last; ++i) points.push_back({0, int(i + 1), "named step " + whole.named[i]});
  for (int io = whole.io_before.front() + 1; io <= whole.io_before[last] + 1; io += test::kill_stride())
    points.push_back({io, 0, "file step " + std::to_string(io)});
  for (const Point& p : points) {
    const std::string where = "a kill at " + p.where;
    SCOPED_TRACE(where);
    reset();
    kill(p.io, p.named);
    ASSERT_FALSE(decided());
    take_away();
    {
      Start s(*this, home);
      EXPECT_EQ(s.asked, std::vector<std::string>{});
      EXPECT_EQ(s.settled.text.find("tamamlandı"), std::string::npos) << s.settled.text;
      EXPECT_EQ(s.settled.text.find("bulunamadı"), std::string::npos) << s.settled.text;
      for (const fs::path& f : {data / "BR1.QXD", data / "BR2.QXD"}) EXPECT_TRUE(bytes_at(f) == was.at(f)) << f;
      s.script->clear();
      EXPECT_FALSE(mm().DOOPENFILE_MB(ikili.string()));
      EXPECT_EQ(texts_of(s.script->shown()), std::vector<std::string>{"IKILI.QEN dosyası bulunamıyor..."});
    }
    bring_back();
    opened_plainly(where);
    EXPECT_EQ(state_in(), "old");
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
  }
  std::cout << "[ kills    ] " << points.size() << " before the commit point\n";
}

// A save killed after its commit point, its set file's folder away. Each start
// tells what it finished as finished only in the folders found, naming the
// folder not found and its file that waits, and asks once, listing what
// waits; the set named again in that start asks no more. Evet: the next start
// asks again. Hayır: no start asks any more, and other sets open and save
// meanwhile. Once the folder is back the save is finished.
TEST_F(KilledSaveAcrossFolders, AWaitingSaveIsAskedAboutAtEachStartUntilHayirAndFinishedWhenItsFolderIsBack) {
  whole_save();
  const fs::path br2 = data / "BR2.QXD";
  struct Case {
    std::string step;
    std::string finished_at_start;  // the data folder's files the first start puts
    bool set_file_put;              // the set file held its new bytes when the save died
  };
  // The data folder's files are put first: the set file is new only after both.
  for (const Case& c : {Case{"put " + (data / "BR1.QXD").string(), "BR1.QXD, BR2.QXD", false},
                        Case{"put " + br2.string(), "BR2.QXD", false}}) {
    SCOPED_TRACE("killed at " + c.step);
    reset();
    kill_at(c.step);
    EXPECT_TRUE(bytes_at(ikili) == (c.set_file_put ? will.at(ikili) : was.at(ikili)));
    take_away();
    const std::string question = kSetSave + " şu klasörü bekliyor: " + sets.string() + "\r\n" + data.string() +
                                 " klasöründeki BR1.QXD, BR2.QXD yeni halleriyle kaydedildi; IKILI.QEN ise" +
                                 kWhenBack + "yeni haline getirilecek.\r\n\r\n" + kAskAgain;
    {
      Start s(*this, home);
      EXPECT_EQ(s.settled.text, kDied + kSetSave + " yalnızca bulunan klasörlerde tamamlandı: " + data.string() +
                                    " klasöründeki " + c.finished_at_start + " yeni " + hali(c.finished_at_start) + ". " + sets.string() +
                                    " klasörü bulunamadı; oradaki IKILI.QEN" + kWhenBack + "yeni haline getirilecek.");
      EXPECT_EQ(s.asked, std::vector<std::string>{question});
      for (const fs::path& f : {data / "BR1.QXD", br2}) EXPECT_TRUE(bytes_at(f) == will.at(f)) << f;
      s.script->clear();
      EXPECT_FALSE(mm().DOOPENFILE_MB(ikili.string()));
      EXPECT_EQ(texts_of(s.script->shown()), std::vector<std::string>{"IKILI.QEN dosyası bulunamıyor..."});
    }
    {
      Start s(*this, home, MsgAnswer::No);
      EXPECT_EQ(s.asked, std::vector<std::string>{question});
      EXPECT_TRUE(s.settled.empty()) << s.settled.text;
    }
    // Meanwhile other sets open and save: the waiting save holds up nothing.
    other_set_saved();
    formula_and_new_set_saved();
    {
      Start s(*this, home);
      EXPECT_EQ(s.asked, std::vector<std::string>{});
      EXPECT_TRUE(s.settled.empty()) << s.settled.text;
      s.script->clear();
      EXPECT_FALSE(mm().DOOPENFILE_MB(ikili.string()));
      EXPECT_EQ(texts_of(s.script->shown()), std::vector<std::string>{"IKILI.QEN dosyası bulunamıyor..."});
    }
    bring_back();
    {
      Start s(*this, home);
      EXPECT_EQ(s.asked, std::vector<std::string>{});
      if (c.set_file_put) {
        EXPECT_TRUE(s.settled.empty()) << s.settled.text;
      } else {
        EXPECT_EQ(s.settled.text,
                  kDied + kSetSave + " tamamlandı: " + sets.string() + " klasöründeki IKILI.QEN yeni haliyle.");
      }
      EXPECT_EQ(questions_of(open_and_close(ikili, *s.script, c.step)), std::vector<std::string>{});
    }
    EXPECT_EQ(state_in(), "new");
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
  }
}

// The set's own open, in a run that has not asked about its waiting save yet,
// while its folder is away or a stand-in (another set's file under its name)
// stands at its path: it asks once in the run. Evet changes nothing and the
// next open in the run asks no more (the stand-in's set opens as it is and
// stays byte for byte); the next start asks again, and after Hayır nothing
// asks. With the real folder back the save is finished.
TEST_F(KilledSaveAcrossFolders, TheSetsOwnOpenAsksOncePerRunAboutItsWaitingSave) {
  whole_save();
  for (const bool stand_in : {false, true}) {
    SCOPED_TRACE(stand_in ? "a stand-in at the folder's path" : "the folder away");
    reset();
    kill_at("put " + ikili.string());
    take_away();
    if (stand_in) {
      fs::create_directory(sets);
      std::ofstream(ikili, std::ios::binary) << others.at(diger);
    }
    const Tree stand_in_then = stand_in ? tree_of(sets) : Tree{};
    // Opens the set in the current run, Evet to a question; the questions asked.
    auto open = [&](ScriptedMessages& boxes) {
      boxes.clear();
      boxes.answer(MsgAnswer::Yes);
      const bool opened = mm().DOOPENFILE_MB(ikili.string());
      const std::vector<MessageBoxRequest> shown = boxes.shown();
      EXPECT_EQ(opened, stand_in) << testing::PrintToString(texts_of(shown));
      if (opened) {
        boxes.clear();
        boxes.answer({MsgAnswer::No, MsgAnswer::No});
        EXPECT_TRUE(mm().FILECLOSE());
      }
      if (!stand_in && !questions_of(shown).empty()) {
        EXPECT_EQ(set_save_boxes(shown).size(), shown.size()) << "no other box when it asked";
      }
      return questions_of(shown);
    };
    const std::vector<std::string> asked = open(*script);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].starts_with(kSetSave + " şu klasörü bekliyor: " + sets.string() + "\r\n")) << asked[0];
    EXPECT_TRUE(asked[0].ends_with(kAskAgain)) << asked[0];
    const auto record_then = record_copies(data, true);
    ASSERT_EQ(record_then.size(), 1u);
    const std::string record_text = test::read_file(record_then[0]);
    EXPECT_EQ(open(*script), std::vector<std::string>{});
    EXPECT_EQ(test::read_file(record_then[0]), record_text) << "Evet changes nothing";
    {
      Start s(*this, home, MsgAnswer::No);
      EXPECT_EQ(s.asked.size(), 1u);
      EXPECT_EQ(open(*s.script), std::vector<std::string>{});
    }
    {
      Start s(*this, home);
      EXPECT_EQ(s.asked, std::vector<std::string>{});
      EXPECT_EQ(open(*s.script), std::vector<std::string>{});
    }
    if (stand_in) {
      EXPECT_EQ(differences(tree_of(sets), stand_in_then), std::vector<std::string>{});
      fs::remove_all(sets);
    }
    EXPECT_EQ(test::read_file(away / "IKILI.QEN"), was.at(ikili)) << "the set's folder untouched while away";
    bring_back();
    opened_plainly("the folder back");
    EXPECT_EQ(state_in(), "new");
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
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
    const bool part = !record_copies(sets, false).empty();
    opened_plainly(where);
    const std::string expected = state_in();
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
    if (!part) continue;
    reset();
    kill(0, int(i + 1));
    ++kills;
    ++tried;
    stand_in(true, true);
    opened_plainly(where + ", then the stand-in");
    EXPECT_EQ(state_in(), expected);
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
  }
  EXPECT_GT(tried, 0);
  std::cout << "[ kills    ] " << kills << " (" << whole.named.size() << " named steps, " << tried
            << " with a part to stand in for)\n";
}

// A save that fails after its commit point, and whose undo cannot put the
// first formula (the data folder's files are put first) back either: its box
// names the files that are new on disk and those that are old, and the next
// open of the set ends the change, telling it as a save of this run.
TEST_F(KilledSaveAcrossFolders, ASaveWhoseUndoCouldNotFinishNamesItsNewAndOldFiles) {
  whole_save();
  const fs::path br1 = data / "BR1.QXD", br2 = data / "BR2.QXD";
  struct Case {
    const char* how;
    fs::path failing;  // the file whose put fails
  };
  for (const Case& c : {Case{"the second formula's put fails", br2}, Case{"the set file's put fails", ikili}}) {
    SCOPED_TRACE(c.how);
    reset();
    open_change_and_solve();
    {
      // The first formula (the data folder's files are put first) cannot be put back.
      bool failed = false;
      test::ScopedIoFault fault(test::undo_cannot_finish(c.failing, br1, &failed, c.failing == ikili ? 1 : 2));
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
      const std::optional<std::string> bytes = bytes_at(f);
      EXPECT_TRUE(bytes == was.at(f) || bytes == will.at(f)) << f;
      (bytes == was.at(f) ? now_old : now_new).insert(f);
    }
    EXPECT_TRUE(now_new.count(br1)) << "the first formula could not be put back";
    EXPECT_EQ(listed("Yeni halleriyle:"), now_new) << box->text;
    EXPECT_EQ(listed("Önceki halleriyle:"), now_old) << box->text;
    EXPECT_NE(box->text.find("Kaydetme yarıda kaldı ve geri alınamadı."), std::string::npos) << box->text;

    // The set stays open; closed without saving, it is opened again.
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(box_texts());
    const std::string state = state_in();
    EXPECT_TRUE(state == "old" || state == "new") << state;
    ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_TRUE(box_texts()[0].starts_with("Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı.\r\n\r\n"))
        << box_texts()[0];
    EXPECT_EQ(box_texts()[0].find(state == "new" ? " geri alındı" : " tamamlandı"), std::string::npos) << box_texts()[0];
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
  }
}
