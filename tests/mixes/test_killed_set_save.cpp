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
// folder copied to another disk or away at the start, files under the names
// of the save's record and part planted elsewhere, stand-ins at its path, the
// data folder's record damaged), a save that waits for its folder and the
// questions about it, a save whose formulas come out the same, and a save
// whose undo could not finish. For a set file on a stick outside the home,
// the stick opened or saved by another computer before it comes home, copied,
// back at another mount path, the home restored elsewhere, and the rest.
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
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "shared_tables/reference_tables.h"
#include "startup/startup.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/record_copies.h"
#include "support/write_guard.h"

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
    amounts = five_formulas();
    script_prompts();
    chosen = mixes::NewSetChoice{{1, 2, 3, 4, 5}, "Etlik Seti"};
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
  // The open set's amounts and corn's price for every formula changed, the set solved; `boxes` (the
  // fixture's script when none) answers that the formulas are saved with it.
  void change_and_solve(const std::vector<mixes::AmountRow>& rows, const std::string& corn_price,
                        ScriptedMessages* boxes = nullptr) {
    std::string why;
    ASSERT_TRUE(mm().set_amounts(rows, &why)) << why;
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_NE(corn, 0);
    ASSERT_GE(formula::set_shared_price(set, corn, corn_price), 2u);
    ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
    ScriptedMessages& answers = boxes ? *boxes : *script;
    answers.clear();
    answers.answer(MsgAnswer::Yes);  // the formulas are saved with the set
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
    const test::OutsideWrites test_itself;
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
// opening names every file of a save that died as it stands now, by folder:
// all new once the save had gone forward, the formulas old and the set file
// where it lies, not written, when it had not; a save killed before its
// record was on disk (also while it was written), the formulas whose writes
// it cut off and the set file, not written.
TEST_F(KilledSetSave, ASetFileInAFolderOfItsOwnChangesWithItsFormulas) {
  const fs::path sets = test::fresh_dir("Setler");
  fs::rename(two_formula_set("IKILI", "10", "20"), sets / "IKILI.QEN");
  watch_two_formula_set(sets / "IKILI.QEN");
  folders.push_back(sets);
  int finished = 0, dropped = 0, cut = 0, while_recorded = 0;
  auto told = [&](const std::string& named, const std::vector<std::string>& boxes, const Found& found) {
    const std::string where = named.empty() ? "a file step" : named;
    std::vector<std::string> settled;
    for (const std::string& b : boxes)
      if (b.find("Yarıda kalmış bir") != std::string::npos) settled.push_back(b);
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
    const bool record = std::any_of(found.hidden.begin(), found.hidden.end(),
                                    [](const std::string& h) { return h.starts_with(".~zvset."); });
    const std::string died = "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\n";
    const std::string head = died + "Yarıda kalmış bir set kaydı (set dosyası ve formülleri) ";
    if (state_of_files() == "new") {
      if (!record) {
        EXPECT_EQ(settled, std::vector<std::string>{}) << where << ": nothing of it left to settle";
        return;
      }
      const std::string all = listed([](const fs::path&) { return true; });
      ASSERT_EQ(settled.size(), 1u) << where << ": " << testing::PrintToString(boxes);
      EXPECT_EQ(settled[0], head + "tamamlandı: " + all + " yeni halleriyle.") << where;
      ++finished;
      return;
    }
    // All old: its record names the formulas; without one, those whose writes it cut off.
    const std::string old_files = listed([&](const fs::path& f) {
      return f.parent_path() == data_folder() &&
             (record || std::any_of(found.hidden.begin(), found.hidden.end(), [&](const std::string& h) {
                return atomic_temp_target(h) == f.filename().string();
              }));
    });
    // Without a record, the set file's bytes staged in the data folder tell a
    // write of it cut off too.
    const std::string set_name = files[0].filename().string();
    const bool set_file_staged = !record && std::any_of(found.hidden.begin(), found.hidden.end(), [&](const std::string& h) {
      return atomic_temp_target(h) == set_name;
    });
    // Killed while its record was written: the set file's staged bytes still
    // tell it, so the set and its file are named as at the points before.
    const bool record_begun = named == "intent" || std::any_of(found.hidden.begin(), found.hidden.end(), [](const std::string& h) {
      return is_intent_name(atomic_temp_target(h));
    });
    if (!record && record_begun) {
      EXPECT_TRUE(set_file_staged) << where;
      ++while_recorded;
    }
    if (old_files.empty() && !set_file_staged) {
      EXPECT_EQ(settled, std::vector<std::string>{}) << where << ": nothing begun, nothing to tell";
      return;
    }
    std::string what = old_files.empty() ? "" : old_files + " önceki " + hali(old_files) + " duruyor";
    // The record names the set file where it lies.
    if (record) what += "; " + files[0].string() + " yazılmadı, kaydetmeden önceki haliyle duruyor";
    if (set_file_staged)
      what += (what.empty() ? "" : "; ") + set_name +
              " yazılmadı, bulunduğu klasörde kaydetmeden önceki haliyle duruyor (yeni bir dosyaysa hiç "
              "oluşturulmadı)";
    // The save's changes are lost with the program: the set is to be saved again.
    const std::string again =
        record || set_file_staged
            ? " Setin bu kaydetmedeki değişiklikleri kaydedilmedi; seti açıp değişiklikleri yeniden yapınız ve "
              "kaydediniz."
            : " Bu kaydetmedeki değişiklikler kaydedilmedi; değişiklikleri yeniden yapıp kaydediniz.";
    ASSERT_EQ(settled.size(), 1u) << where << ": " << testing::PrintToString(boxes);
    EXPECT_EQ(settled[0], (record ? head : died + "Yarıda kalmış bir kaydetme ") +
                              "hiçbir dosyayı değiştirmeden kesilmişti: " + what + "." + again)
        << where;
    ++(record ? dropped : cut);
  };
  kill_everywhere([this] { open_change_and_solve(); }, [this] { mm().FILESAVE(); }, true, told);
  EXPECT_GT(finished, 0);
  EXPECT_GT(dropped, 0);
  EXPECT_GT(cut, 0);
  EXPECT_GT(while_recorded, 0);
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
const std::string kDied = "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\n";
const std::string kSetSaveWords = "set kaydı (set dosyası ve formülleri)";
const std::string kSetSave = "Yarıda kalmış bir " + kSetSaveWords;
// A save of an earlier run whose set file waited.
const std::string kWaitingSave = "Bekleyen bir " + kSetSaveWords;
const std::string kWaitedHead = "Önceki bir çalışmada yapılan ve bekleyen bir kaydetme şimdi sonuçlandırıldı.\r\n\r\n";
const std::string kWhenBack = " klasör yerine gelince (programın ya da bir setin bir sonraki açılışında) ";
const std::string kAskAgain =
    "Bu uyarı açılışlarda yine gösterilsin mi? (Hayır yalnızca bu soruyu kapatır; kaydetme beklemeye devam eder ve "
    "set dosyası yazılabildiğinde tamamlanır.)";
// The head of the question about one waiting save, whose account is in the box's details.
const std::string kOneWaits = "Bekleyen bir " + kSetSaveWords +
                              " var; set dosyası henüz yazılamadı (ayrıntısı: Ayrıntıları Göster...):\r\n";
// The name beside a set file changed since, under which a save that could not be written there is kept.
const std::string kUnsaved = "IKILI_KAYDEDILEMEYEN.QEN";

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
// The same without the files guards' lock files (".~<name>.lock"): a set open
// when the program was killed leaves its lock file, which the next open of
// that set file takes over and removes.
Tree files_of(const fs::path& root) {
  Tree all = tree_of(root);
  std::erase_if(all, [](const auto& entry) { return is_lock_file_name(fs::path(entry.first).filename().string()); });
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

// What changed under `root` since `then`, but for writers' temporaries a kill
// left that have gone since (the set's open removes them).
std::vector<std::string> changes_but_temporaries_gone(const fs::path& root, const Tree& then) {
  std::vector<std::string> changed = differences(files_of(root), then);
  std::erase_if(changed, [&](const std::string& p) {
    return is_atomic_temp_name(fs::path(p).filename().string()) && !fs::exists(root / p);
  });
  return changed;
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
// Those that are not the atomic writer's temporaries.
std::vector<std::string> hidden_but_temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : hidden_in(dir))
    if (!is_atomic_temp_name(fs::path(name).filename().string())) names.push_back(name);
  return names;
}
// Those that are not a lock file (see files_of()), nor, with `temporaries`,
// the atomic writer's temporaries.
std::vector<std::string> hidden_but(const fs::path& dir, bool temporaries) {
  std::vector<std::string> names;
  for (const std::string& path : hidden_in(dir)) {
    const std::string name = fs::path(path).filename().string();
    if (!is_lock_file_name(name) && !(temporaries && is_atomic_temp_name(name))) names.push_back(path);
  }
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
// Their details (each waiting save's whole account).
std::vector<std::string> details_of_questions(const std::vector<MessageBoxRequest>& boxes) {
  std::vector<std::string> details;
  for (const MessageBoxRequest& b : boxes)
    if (b.buttons != MsgButtons::Ok) details.push_back(b.details);
  return details;
}
// The boxes that tell of a set's save a dead program left, or one that waited.
std::vector<std::string> set_save_boxes(const std::vector<MessageBoxRequest>& boxes) {
  std::vector<std::string> told;
  for (const MessageBoxRequest& b : boxes)
    if (b.text.find(kSetSaveWords) != std::string::npos) told.push_back(b.text);
  return told;
}
std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += (all.empty() ? "" : "\n---\n") + t;
  return all;
}

// IKILI (BR1, BR2) with its set file in a folder "Setler" beside the data
// folder, in the same home, as a shared folder of the user holds it; DIGER
// (BR3, BR4), another set, in the data folder. The child opens IKILI, changes
// BR-2's amount and corn's price for the set, solves it and saves it: Kaydet,
// or Farklı Kaydet into a new file KOPYA.QEN of the same folder
// (save_as_new_file()). The set file is the save's outbox: the data folder's
// record alone holds the change, and nothing of it is ever written into the
// set's folder but the set file itself (and, between "deliver" and "place",
// the atomic writer's temporary beside it).
class KilledSaveAcrossFolders : public KilledSetSave {
protected:
  // Where the set's folder lies.
  virtual fs::path set_folder() { return data_folder().parent_path() / "Setler"; }

  void SetUp() override {
    KilledSetSave::SetUp();
    if (HasFatalFailure()) return;
    data = data_folder();
    root = data.parent_path();
    sets = set_folder();
    fs::create_directories(sets);
    away = test::fresh_dir("cekilen") / sets.filename();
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
    steps = whole;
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
    fs::remove(sets / kUnsaved);
    for (const char* copy : {"IKILI_KAYDEDILEMEYEN.QEN", "KOPYA_KAYDEDILEMEYEN.QEN"}) fs::remove(data / copy);
    for (const fs::path& dir : {data, sets})
      for (const std::string& name : hidden_in(dir)) fs::remove(name);
  }
  static void restore(const fs::path& f, const std::optional<std::string>& bytes) {
    if (bytes_at(f) == bytes) return;
    if (!bytes) {
      fs::remove(f);
      return;
    }
    const test::OutsideWrites test_itself;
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
  // What is left hidden in a copy's data folder and set folder; without
  // `locks`, the guards' lock files aside (see lock_files_left).
  std::vector<std::string> leftovers_in(const Copy& c = {}, bool locks = true) const {
    std::vector<std::string> left;
    for (const fs::path& dir : {in(c, data), in(c, sets)})
      for (const std::string& name : hidden_in(dir))
        if (locks || !is_lock_file_name(fs::path(name).filename().string())) left.push_back(name);
    return left;
  }
  // The guards' lock files left in a copy's set folder once its set was
  // opened and closed: counted, with the first, as one fault of their own.
  void lock_files_left(const Copy& c, const std::string& where) {
    for (const std::string& name : hidden_in(in(c, sets)))
      if (is_lock_file_name(fs::path(name).filename().string())) {
        if (stale_locks++ == 0) first_stale_lock = where + ": " + name;
      }
  }
  int stale_locks = 0;
  std::string first_stale_lock;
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
  // the farm chosen (the farm's folders, the data folder among them, settled
  // first) and the saves that wait asked about, answered `answer`. The set
  // dialogs and the boxes are scripted as in the fixture; `script` records
  // this run's boxes. It ends with its session.
  struct Start {
    Start(KilledSaveAcrossFolders& t, const fs::path& at, MsgAnswer answer = MsgAnswer::Yes,
          std::string_view farm = kBaseFarm)
        : home("HOME", at.c_str()), config("XDG_CONFIG_HOME", (at / "config").c_str()) {
      EXPECT_TRUE(write_setting("QENpath", (at / "prog").string()));
      EXPECT_TRUE(startup::read_folders(nullptr));
      EXPECT_TRUE(startup::APP_INITIALIZE(test::scripted_notices()));
      Notice failure;
      std::vector<WaitingSave> waiting;
      EXPECT_TRUE(startup::choose_farm(farm, &failure, &settled, &waiting)) << failure.text;
      script->answer(answer);
      ask_about_waiting_saves(waiting, test::scripted_questions(), &failure);
      EXPECT_TRUE(failure.empty()) << failure.text;
      asked = questions_of(script->shown());
      details = details_of_questions(script->shown());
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
    std::vector<std::string> asked;    // the questions it asked
    std::vector<std::string> details;  // and their details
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

  // What a box tells but the words of a save killed before its commit point
  // on its set file, which its record names where it lies, never written.
  std::string but_set_file_not_written(std::string told) const {
    for (const std::string& words : {files[0].string() + " yazılmadı, kaydetmeden önceki haliyle duruyor",
                                     files[0].string() + " yazılmadı (yeni bir dosya olacaktı; hiç oluşturulmadı)"})
      for (std::size_t at; (at = told.find(words)) != std::string::npos;) told.erase(at, words.size());
    return told;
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

  // Files of the waiting save's id put into `dir` from outside: under the
  // record's name the data folder's record (said back when it says forward,
  // forward otherwise: were it read, it would decide), under the part's name
  // a part of the earlier layout naming `dir` as the set file's folder. By
  // name, with their bytes.
  std::map<fs::path, std::string> plant_records(const fs::path& dir) const {
    std::map<fs::path, std::string> planted;
    const std::vector<fs::path> records = record_copies(data, true);
    EXPECT_EQ(records.size(), 1u);
    if (records.size() != 1) return planted;
    IntentRecord r;
    EXPECT_TRUE(parse_intent_record(test::read_file(records[0]), &r));
    IntentRecord flipped = r;
    flipped.state = r.state == ChangeState::Forward ? ChangeState::Back : ChangeState::Forward;
    flipped.placed = false;
    planted[dir / record_name(r.id)] = format_intent_record(flipped);
    IntentRecord part;
    part.version = 3;
    part.id = r.id;
    part.kind = r.kind;
    part.part = 1;
    part.folders = {data, dir};
    part.entries = r.entries;
    if (r.delivery) {
      IntentEntry e;
      e.folder = 1;
      e.target = r.delivery->file.filename().string();
      e.staged = new_name_of(e.target, r.id);
      e.new_hash = r.delivery->new_hash;
      e.new_size = r.delivery->new_size;
      if (!r.delivery->old_hash.empty()) {
        e.kept = old_name_of(e.target, r.id);
        e.old_hash = r.delivery->old_hash;
        e.old_size = r.delivery->old_size;
      }
      part.entries.push_back(e);
    }
    planted[dir / part_name(r.id)] = format_intent_record(part);
    for (const auto& [path, text] : planted) {
      IntentRecord read;
      EXPECT_TRUE(parse_intent_record(text, &read)) << path << " reads as a record of ours";
      std::ofstream(path, std::ios::binary) << text;
    }
    return planted;
  }

  // The set's folder away and a stand-in at its path while DIGER is opened:
  // an empty folder, or one holding under the names of the set's folder
  // other files (a copy of DIGER's set file), and with `records` files under
  // the names of the waiting save's record and part. The stand-in stays byte
  // for byte; then the folder is back.
  void stand_in(bool with_files, bool records = false) {
    take_away();
    fs::create_directory(sets);
    if (with_files)
      for (const auto& [name, bytes] : everything_in(away))
        if (name[0] != '.') std::ofstream(sets / name, std::ios::binary) << others.at(diger);
    if (records) plant_records(sets);
    const auto there = everything_in(sets);
    other_set_opened();
    EXPECT_EQ(everything_in(sets), there) << "the stand-in changed";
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
  // The number (from 1) of the first named step of the whole save that begins with `prefix`, or 0.
  int named_step(const std::string& prefix) const {
    for (std::size_t i = 0; i < steps.named.size(); ++i)
      if (steps.named[i].starts_with(prefix)) return int(i + 1);
    return 0;
  }
  // The last named step heard before a kill at `p`.
  std::string heard_last(const Point& p) const {
    if (p.named) return steps.named[std::size_t(p.named - 1)];
    std::string last;
    for (std::size_t i = 0; i < steps.named.size(); ++i)
      if (steps.io_before[i] < p.io) last = steps.named[i];
    return last;
  }

  // What a kill left, as the plain reopen after it finds it.
  struct Killed {
    std::string where;
    bool record = false;     // the data folder's record is there
    bool decided = false;    // it says forward or back
    bool writing = false;    // killed while the set file was written ("deliver" heard, not past "place")
    std::string expected;    // what the set's files hold once it is opened with nothing done
  };
  // What the kill at `p` left, before anything else is done: never a record,
  // a part or a second name in the set's folder, and the atomic writer's
  // temporary beside the set file only while it was written.
  Killed killed_at(const Point& p) {
    Killed k;
    k.where = "a kill at " + p.where;
    k.record = !record_copies(data, true).empty();
    k.decided = decided();
    const std::string last = heard_last(p);
    k.writing = last.starts_with("deliver ") || last.starts_with("place ");
    EXPECT_EQ(hidden_but(sets, true), std::vector<std::string>{}) << k.where;
    if (!k.writing) {
      EXPECT_EQ(hidden_but(sets, false), std::vector<std::string>{}) << k.where;
    }
    return k;
  }

  // What may befall the folders between a kill and the next start. `happen`
  // does it and opens what the user opens, and gives the copies whose files
  // are to be checked beside the original.
  struct Happening {
    std::string what;
    std::function<std::vector<Copy>(const Killed&)> happen;
    bool needs_record = false;       // it acts on the data folder's record
    bool original = true;            // the original is opened (else it is gone)
    bool saves_others = false;       // other sets and formulas are saved meanwhile
    bool may_lose_decision = false;  // the data folder's record is damaged or removed
  };
  std::vector<Happening> happenings();
  std::vector<Copy> home_copied(const Killed& k, bool keep);
  void waiting_with_its_folder_there();
  std::vector<Copy> home_moved(const Killed& k);
  std::vector<Copy> set_folder_copied(const Killed& k);
  std::vector<Copy> away_at_the_start(const Killed& k);
  std::vector<Copy> records_planted_elsewhere(const Killed& k);
  std::vector<Copy> records_planted_beside(const Killed& k);
  void kill_and_let_things_befall();
  void killed_before_the_commit_point();

  fs::path data, root, sets, away, ikili, diger;
  std::map<fs::path, std::string> others;     // the data folder's other files, as before
  std::map<fs::path, std::string> untouched;  // files the save never changes
  std::map<fs::path, std::optional<std::string>> was, will;  // the watched files before and after the save
  test::ChildSteps steps;                     // the whole save's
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
  // The data folder's record damaged or removed from outside, then the
  // program started and the set opened: no box says anything was finished or
  // undone, and a damaged record is named at both, with what to do, and left
  // as it is. Damages of the head take turns from one kill to the next.
  auto damage = [this](const std::string& how) {
    return [this, how, turn = std::size_t{0}](const Killed& k) mutable {
      const std::string kind = how == "head" ? test::head_damages()[turn++ % test::head_damages().size()] : how;
      SCOPED_TRACE("the record " + kind);
      const std::vector<fs::path> records = record_copies(data, true);
      test::damage_copies(data, ".~zvset.", kind);
      std::map<fs::path, std::string> damaged;
      for (const fs::path& r : records)
        if (fs::exists(r)) damaged[r] = test::read_file(r);
      const Tree data_then = files_of(data);
      std::string told;
      {
        Start s(*this, home);
        EXPECT_EQ(s.asked, std::vector<std::string>{});
        told = s.settled.text + "\n";
      }
      EXPECT_EQ(changes_but_temporaries_gone(data, data_then), std::vector<std::string>{})
          << "the start left all as it was";
      const std::vector<MessageBoxRequest> shown = open_and_close(ikili, *script, k.where);
      EXPECT_EQ(questions_of(shown), std::vector<std::string>{});
      told += joined(texts_of(shown));
      EXPECT_EQ(told.find(" tamamlandı"), std::string::npos) << told;
      EXPECT_EQ(told.find(" geri alındı"), std::string::npos) << told;
      for (const fs::path& r : records) {
        const std::size_t first = told.find(r.string());
        EXPECT_EQ(first != std::string::npos, kind != "removed") << told;
        if (kind != "removed") {
          EXPECT_NE(told.find(r.string(), first + 1), std::string::npos) << "told at the start and at the open: " << told;
          EXPECT_NE(told.find("program bu kaydı silmez"), std::string::npos) << told;
          EXPECT_TRUE(bytes_at(r) == damaged.at(r)) << r << ": left as it is";
        }
      }
      return std::vector<Copy>{};
    };
  };
  return {
      {"the whole home copied and the copy started, then the original started",
       [this](const Killed& k) { return home_copied(k, true); }},
      {"the whole home copied and the original gone, the copy started",
       [this](const Killed& k) { return home_copied(k, false); }, false, false},
      {"the whole home moved and started at its new place", [this](const Killed& k) { return home_moved(k); }},
      {"the set's folder copied to another disk and its set opened there while the folder is away, then the "
       "folder back",
       [this](const Killed& k) { return set_folder_copied(k); }},
      {"the set's folder away at the next start, Hayır, then the folder back",
       [this](const Killed& k) { return away_at_the_start(k); }},
      {"the save's record and a part of its id planted in a third folder whose own set is opened and saved while "
       "the set's folder is away",
       [this](const Killed& k) { return records_planted_elsewhere(k); }, true, true, true},
      {"the save's record and a part of its id planted in the set's folder",
       [this](const Killed& k) { return records_planted_beside(k); }, true},
      {"the set's folder copied away and back", then_opened([this] { test::renumber(sets); })},
      {"the set's folder away while another set is opened and saved",
       then_opened([this] {
         take_away();
         other_set_saved();
         bring_back();
       }),
       false, true, true},
      {"an empty folder at its path while another set is opened", then_opened([this] { stand_in(false); })},
      {"a folder of other files of the same names at its path while another set is opened",
       then_opened([this] { stand_in(true); })},
      {"a folder of other files of the same names and of the save's record and part at its path while another set "
       "is opened",
       then_opened([this] { stand_in(true, true); }), true},
      {"the set's folder away while a formula and a new set are saved",
       then_opened([this] {
         take_away();
         formula_and_new_set_saved();
         bring_back();
       }),
       false, true, true},
      {"the record cut", damage("cut"), true, true, false, true},
      {"the record lengthened", damage("long"), true, true, false, true},
      {"the record removed", damage("removed"), true, true, false, true},
      {"the record damaged at its head", damage("head"), true, true, false, true},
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
// opened: a copy of the set file that holds its old bytes gets the new ones of
// a save past its commit point once the user says so (Evet, the one question,
// naming both files), and is told so. Then the folder back and its set opened.
// Neither open changes a file of the other folder.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::set_folder_copied(const Killed& k) {
  const Copy usb{"the set folder's copy", sets, test::fresh_dir("usb") / sets.filename()};
  fs::copy(sets, usb.to, fs::copy_options::recursive);
  scratch.push_back(usb.to.parent_path());
  take_away();
  const Tree away_then = tree_of(away);
  const fs::path copied = in(usb, files[0]);
  const std::optional<std::string> copied_then = bytes_at(copied);
  const Tree usb_then = files_of(usb.to);
  const std::vector<MessageBoxRequest> shown = open_and_close(in(usb, ikili), *script, k.where + " (the copy)");
  const std::vector<std::string> told = set_save_boxes(shown);
  const bool made_new = bytes_at(copied) != copied_then;
  EXPECT_EQ(questions_of(shown), made_new ? std::vector<std::string>{copy_overwrite_question(copied, files[0]).text}
                                          : std::vector<std::string>{});
  // Nothing but the set file opened changes in the copy (a temporary the kill left removed with its write).
  for (const std::string& changed : differences(files_of(usb.to), usb_then))
    EXPECT_TRUE(changed == ikili.filename().string() || (made_new && is_atomic_temp_name(changed))) << changed;
  if (made_new) {
    // Only the copy of the very file opened follows the save.
    EXPECT_EQ(copied, in(usb, ikili));
    EXPECT_TRUE(bytes_at(copied) == will.at(files[0]));
    EXPECT_NE(joined(told).find(usb.to.string() + " klasöründeki " + copied.filename().string() + " yeni "),
              std::string::npos)
        << joined(told);
  } else {
    EXPECT_EQ(joined(told).find(usb.to.string()), std::string::npos) << joined(told);
  }
  EXPECT_EQ(differences(tree_of(away), away_then), std::vector<std::string>{})
      << "the copy's open changed the set's folder";
  bring_back();
  const Tree copy_then = tree_of(usb.to);
  opened_plainly(k.where);
  EXPECT_EQ(differences(tree_of(usb.to), copy_then), std::vector<std::string>{})
      << "the set folder's open changed its copy";
  // Farklı Kaydet's new file is not in the copy: only what it holds of the set is checked.
  return made_new || files[0] == ikili ? std::vector<Copy>{usb} : std::vector<Copy>{};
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
      EXPECT_NE(told.find(kSetSave + " " + files[0].string() + " dışında tamamlandı: " + data.string() + " klasöründeki "),
                std::string::npos)
          << told;
      EXPECT_NE(told.find(sets.string() + " klasörü bulunamadı;" + kWhenBack + files[0].filename().string() +
                          " yeni haline getirilecek."),
                std::string::npos)
          << told;
    } else {
      EXPECT_EQ(but_set_file_not_written(told).find(sets.string()), std::string::npos) << told;
    }
  }
  bring_back();
  opened_plainly(k.where);
  return {};
}

// The save's record and a part of its id (plant_records) in a third folder
// beside the set's; the data folder settled first as any open settles it,
// then the third folder's own set opened, saved and closed while the set's
// folder is away. The data folder's record, the set's folder and the planted
// files stay byte for byte and tell nothing; then the folder is back.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::records_planted_elsewhere(const Killed& k) {
  const fs::path third = root / "Ucuncu";
  fs::create_directory(third);
  scratch.push_back(third);
  std::ofstream(third / "UCUNCU.QEN", std::ios::binary) << others.at(diger);
  const std::map<fs::path, std::string> planted = plant_records(third);
  take_away();
  other_set_opened();
  auto records = [this] {
    std::map<fs::path, std::string> all;
    for (const fs::path& r : record_copies(data, true)) all[r] = test::read_file(r);
    return all;
  };
  const auto records_then = records();
  const Tree away_then = tree_of(away);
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
  for (const auto& [path, text] : planted) EXPECT_TRUE(bytes_at(path) == text) << path;
  EXPECT_EQ(hidden_in(third).size(), planted.size()) << testing::PrintToString(hidden_in(third));
  bring_back();
  opened_plainly(k.where);
  return {};
}

// The save's record and a part of its id (plant_records) in the set's own
// folder: its open neither reads nor removes them, and ends as with nothing
// planted. Then they are taken away again.
std::vector<KilledSaveAcrossFolders::Copy> KilledSaveAcrossFolders::records_planted_beside(const Killed& k) {
  const std::map<fs::path, std::string> planted = plant_records(sets);
  opened_plainly(k.where);
  for (const auto& [path, text] : planted) {
    EXPECT_TRUE(bytes_at(path) == text) << path;
    fs::remove(path);
  }
  return {};
}

// Kills the save at every kill point; after each, the set is opened plainly
// (what it then holds is the expected outcome), and the kill is done again
// before each happening. Every copy and the original end as expected, with
// nothing of the save left in any folder opened; when the data folder's record
// was damaged or removed after the commit point (the decision lives there
// alone) only each file holding its old or its new bytes is asked for, and
// the set's folder is not touched. The other set and formulas are untouched
// unless the happening saves them.
void KilledSaveAcrossFolders::kill_and_let_things_befall() {
  const auto began = std::chrono::steady_clock::now();
  const test::ChildSteps whole = whole_save();
  ASSERT_FALSE(whole.named.empty());
  ASSERT_EQ(whole.named.front(), "intent");
  ASSERT_NE(named_step("deliver " + files[0].string()), 0);
  const std::vector<Point> points = kill_points(whole);
  const std::vector<Happening> table = happenings();
  int kills = 0, skipped = 0, old_state = 0, new_state = 0, lost = 0, old_points = 0, writing = 0;
  for (const Point& p : points) {
    reset();
    kill(p.io, p.named);
    ++kills;
    Killed k = killed_at(p);
    writing += k.writing;
    opened_plainly(k.where);
    k.expected = state_in();
    EXPECT_TRUE(k.expected == "old" || k.expected == "new") << k.where << " left a mixed set: " << k.expected;
    if (k.record) {
      EXPECT_EQ(k.expected, k.decided ? "new" : "old") << k.where;
    }
    EXPECT_EQ(leftovers_in({}, false), std::vector<std::string>{}) << k.where;
    lock_files_left({}, k.where);
    old_points += k.expected == "old";
    old_state += k.expected == "old";
    new_state += k.expected == "new";
    for (const Happening& h : table) {
      if (h.needs_record && !k.record) {
        ++skipped;
        continue;
      }
      Killed then = k;
      then.where = k.where + ", then " + h.what;
      SCOPED_TRACE(then.where);
      reset();
      kill(p.io, p.named);
      ++kills;
      const Tree set_folder_then = files_of(sets);
      std::vector<Copy> places = h.happen(then);
      if (h.original) places.insert(places.begin(), Copy{"the original", {}, {}});
      const bool relaxed = h.may_lose_decision && k.decided;
      lost += relaxed;
      if (h.may_lose_decision) {
        // Without its record nothing is written into the set's folder (a
        // temporary the kill left there goes when the set is opened).
        EXPECT_EQ(changes_but_temporaries_gone(sets, set_folder_then), std::vector<std::string>{});
      }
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
          EXPECT_EQ(leftovers_in(c, false), std::vector<std::string>{}) << c.name;
          lock_files_left(c, then.where + " (" + c.name + ")");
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
  EXPECT_GT(writing, 0);
  // A set file's lock file that a killed save left (Farklı Kaydet: the new
  // file's) is gone once a set of its folder was opened and closed.
  EXPECT_EQ(stale_locks, 0) << "lock files left in the set's folder, the first after " << first_stale_lock;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ kills    ] " << kills << " (" << points.size() << " kill points of " << whole.io << " file steps and "
            << whole.named.size() << " named steps: " << old_points << " old, " << points.size() - old_points
            << " new, " << writing << " while the set file was written; " << table.size() << " happenings each, "
            << skipped << " skipped with no record to act on); every place checked: " << old_state << " old, "
            << new_state << " new, " << lost << " with the decision lost; " << seconds << " s\n";
}

} // namespace

// Kaydet of a set whose file lies in a folder beside the data folder, killed
// anywhere; then the whole home copied (the original kept, or gone), the home
// moved, the set's folder copied to another disk, the folder away at the next
// start, the save's record and a part of its id planted in a third folder or
// in the set's own, the folder copied away and back, away while other sets
// are saved, stand-ins at its path, the data folder's record damaged or
// removed: every copy ends as the set ends with nothing done.
TEST_F(KilledSaveAcrossFolders, KaydetKilledAnywhereEndsAlikeWhateverBefallsItsFolders) {
  kill_and_let_things_befall();
}

// The same for Farklı Kaydet into a new file of that folder.
TEST_F(KilledSaveAcrossFolders, FarkliKaydetKilledAnywhereEndsAlikeWhateverBefallsItsFolders) {
  save_as_new_file();
  kill_and_let_things_befall();
}

// A save whose formulas come out byte for byte as they were (corn's price
// changed and changed back): they stay out of the change, which is then the
// set file's alone (BR-2's amount changed), written in one step with no
// record at all, or nothing at all. Killed anywhere, the set file is old or
// new, the next open has nothing to tell, and nothing hidden is left but,
// after a kill while it was written, the atomic writer's temporary beside
// it, which the next write there removes.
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
    steps = whole;
    for (const fs::path& f : files) will[f] = bytes_at(f);
    EXPECT_EQ(will[br1], was[br1]);
    EXPECT_EQ(will[br2], was[br2]);
    EXPECT_EQ(will[ikili] != was[ikili], c.amount);
    // No record: the set file is written in its one step.
    const std::vector<std::string> written_alone{"deliver " + ikili.string(), "place " + ikili.string()};
    EXPECT_EQ(whole.named, c.amount ? written_alone : std::vector<std::string>{});
    reset();

    int kills = 0, old_state = 0, new_state = 0, writing = 0;
    for (int io = 1, stride = test::kill_stride(); io <= whole.io + int(whole.named.size()); ++io) {
      const bool named = io > whole.io;
      if (!named && (io - 1) % stride != 0 && io != whole.io) continue;
      const Point p{named ? 0 : io, named ? io - whole.io : 0,
                    named ? "named step " + whole.named[std::size_t(io - whole.io - 1)] : "file step " + std::to_string(io)};
      reset();
      kill(p.io, p.named);
      ++kills;
      const Killed k = killed_at(p);
      EXPECT_FALSE(k.record) << k.where;
      writing += k.writing;
      const std::vector<std::string> told = set_save_boxes(open_and_close(ikili, *script, k.where));
      const std::string state = state_in();
      EXPECT_TRUE(state == "old" || state == "new") << k.where << ": " << state;
      old_state += state == "old";
      new_state += state == "new";
      EXPECT_EQ(told, std::vector<std::string>{}) << k.where << ": nothing changed, nothing to tell";
      EXPECT_EQ(hidden_in(data), std::vector<std::string>{}) << k.where;
      EXPECT_EQ(hidden_but_temporaries(sets), std::vector<std::string>{}) << k.where;
      if (!hidden_in(sets).empty()) {
        EXPECT_TRUE(k.writing) << k.where;
        // The next write there: the save done whole.
        test::run_killed_child(save, 0, 0, &killed, open_and_change);
        EXPECT_FALSE(killed);
        EXPECT_EQ(hidden_but(sets, false), std::vector<std::string>{}) << k.where << ", then saved whole";
      }
    }
    EXPECT_EQ(new_state > 0, c.amount);
    EXPECT_GT(old_state, 0);
    std::cout << "[ kills    ] " << kills << " (" << whole.io << " file steps, " << whole.named.size()
              << " named steps): " << old_state << " old, " << new_state << " new, " << writing
              << " while the set file was written; nothing told\n";
  }
}

// The home moved (a new machine, a backup restored elsewhere) after a kill
// past the commit point, while the set's folder, which lay in the home,
// stays at its old path (a folder left behind). The start in the moved home
// finishes the formulas, looks for the set file where it lies in the moved
// home (not there: asked once) and leaves the old path alone; the set opened
// from the old path is a copy holding the old bytes and gets the new ones,
// told. Once the folder is in the moved home its set file is found new, the
// next start has nothing to say, and nothing of the save is left.
TEST_F(KilledSaveAcrossFolders, AHomeMovedAwayFromItsSetsFolderIsFinishedWhenTheSetIsOpened) {
  whole_save();
  kill_at("put BR1.QXD");
  const fs::path moved = test::fresh_dir("tasinan") / "yeni" / "home";
  fs::create_directories(moved.parent_path());
  const fs::path stick = test::fresh_dir("stick") / "Setler";
  fs::rename(sets, stick);
  fs::rename(home, moved);
  fs::create_directories(sets.parent_path());
  fs::rename(stick, sets);
  const fs::path moved_data = moved / data.lexically_relative(home);
  const fs::path moved_sets = moved / sets.lexically_relative(home);
  const fs::path br1 = data / "BR1.QXD", br2 = data / "BR2.QXD";
  {
    Start s(*this, moved);
    for (const fs::path& f : {br1, br2}) EXPECT_TRUE(bytes_at(moved_data / f.filename()) == will.at(f)) << f;
    EXPECT_TRUE(bytes_at(ikili) == was.at(ikili)) << "the old path left alone by the start";
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_EQ(s.asked[0], kOneWaits + "\r\n" + (moved_sets / "IKILI.QEN").string() + ": klasörü bulunamadı\r\n\r\n" +
                              kAskAgain);
    EXPECT_TRUE(s.details[0].starts_with(kWaitingSave + ": ")) << s.details[0];
    EXPECT_NE(s.details[0].find((moved_sets / "IKILI.QEN").string() + " ise henüz yazılamadı.\r\n" +
                                moved_sets.string() + " klasörü bulunamadı;"),
              std::string::npos)
        << s.details[0];
    // The old path holds the set file's old bytes: it gets the new ones only when the user says so (Evet).
    const std::vector<MessageBoxRequest> shown = open_and_close(ikili, *s.script, "the set opened from its old path");
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{copy_overwrite_question(ikili, moved_sets / "IKILI.QEN").text});
    EXPECT_TRUE(bytes_at(ikili) == will.at(ikili));
    EXPECT_NE(joined(set_save_boxes(shown)).find(sets.string() + " klasöründeki IKILI.QEN yeni haliyle"),
              std::string::npos)
        << joined(texts_of(shown));
  }
  EXPECT_EQ(hidden_in(sets), std::vector<std::string>{});
  // The folder into the moved home, at its place there: it holds the new set
  // file already, and the waiting save ends, told.
  fs::rename(sets, moved_sets);
  {
    Start s(*this, moved);
    EXPECT_EQ(s.asked, std::vector<std::string>{});
    EXPECT_EQ(s.settled.text, "Önceki bir çalışmada yapılan ve bekleyen bir kaydetme şimdi sonuçlandırıldı.\r\n\r\n"
                              "Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " +
                                  moved_sets.string() + " klasöründeki IKILI.QEN yeni haliyle.");
  }
  EXPECT_EQ(hidden_in(moved_data), std::vector<std::string>{});
  EXPECT_EQ(hidden_in(moved_sets), std::vector<std::string>{});
  EXPECT_TRUE(bytes_at(moved_sets / "IKILI.QEN") == will.at(ikili));
  // The home back where the fixture keeps it.
  fs::remove_all(home);
  fs::rename(moved, home);
}

// A save killed before its commit point, its set file's folder away at the
// next start: nothing was decided, so nothing waits. The set's folder was
// never touched; the start asks nothing and tells of nothing finished or
// waiting, the formulas are as before, and the set's own open in that start
// asks nothing either; once the folder is back the set opens as it was, with
// nothing of the save left.
namespace {
void KilledSaveAcrossFolders::killed_before_the_commit_point() {
  const test::ChildSteps whole = whole_save();
  const int commit = named_step("commit");
  ASSERT_NE(commit, 0);
  const Tree set_folder_then = files_of(sets);
  // Every named step up to the commit, and every file step from the record's
  // first to the first of the commit's own record.
  std::vector<Point> points;
  for (int i = 1; i <= commit; ++i) points.push_back({0, i, "named step " + whole.named[std::size_t(i - 1)]});
  for (int io = whole.io_before.front() + 1; io <= whole.io_before[std::size_t(commit - 1)] + 1; io += test::kill_stride())
    points.push_back({io, 0, "file step " + std::to_string(io)});
  for (const Point& p : points) {
    const std::string where = "a kill at " + p.where;
    SCOPED_TRACE(where);
    reset();
    kill(p.io, p.named);
    ASSERT_FALSE(decided());
    EXPECT_EQ(differences(files_of(sets), set_folder_then), std::vector<std::string>{});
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
    EXPECT_EQ(differences(files_of(sets), set_folder_then), std::vector<std::string>{});
    opened_plainly(where);
    EXPECT_EQ(state_in(), "old");
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
    EXPECT_EQ(record_copies(data, true), std::vector<fs::path>{});
  }
  std::cout << "[ kills    ] " << points.size() << " before the commit point\n";
}
} // namespace

TEST_F(KilledSaveAcrossFolders, ASaveKilledBeforeItsCommitPointWaitsForNothing) { killed_before_the_commit_point(); }

// A save killed after its commit point, its set file's folder away. Each start
// tells what it finished as finished only in the folders found, naming the
// folder not found and its file that waits, and asks once, listing what
// waits; the set named again in that start asks no more. Evet: the next start
// asks again. Hayır: no start asks any more, and other sets open and save
// meanwhile. Once the folder is back the save is finished.
TEST_F(KilledSaveAcrossFolders, AWaitingSaveIsAskedAboutAtEachStartUntilHayirAndFinishedWhenItsFolderIsBack) {
  whole_save();
  struct Case {
    std::string step;
    std::string finished_at_start;  // the data folder's files the first start names (all, as they stand)
  };
  // The data folder's files are put first; the set file is written after both.
  for (const Case& c : {Case{"put BR1.QXD", "BR1.QXD, BR2.QXD"}, Case{"put BR2.QXD", "BR1.QXD, BR2.QXD"}}) {
    SCOPED_TRACE("killed at " + c.step);
    reset();
    kill_at(c.step);
    EXPECT_TRUE(bytes_at(ikili) == was.at(ikili));
    take_away();
    const std::string question = kOneWaits + "\r\n" + ikili.string() + ": klasörü bulunamadı\r\n\r\n" + kAskAgain;
    const std::string account = kWaitingSave + ": " + data.string() +
                                " klasöründeki BR1.QXD, BR2.QXD bu kaydetmeyle kaydedildi, " + ikili.string() +
                                " ise henüz yazılamadı.\r\n" + sets.string() + " klasörü bulunamadı;" + kWhenBack +
                                "IKILI.QEN yeni haline getirilecek.";
    {
      Start s(*this, home);
      EXPECT_EQ(s.settled.text, kDied + kSetSave + " " + ikili.string() + " dışında tamamlandı: " + data.string() +
                                    " klasöründeki " + c.finished_at_start + " yeni " + hali(c.finished_at_start) +
                                    ". " + sets.string() + " klasörü bulunamadı;" + kWhenBack +
                                    "IKILI.QEN yeni haline getirilecek.");
      EXPECT_EQ(s.asked, std::vector<std::string>{question});
      EXPECT_EQ(s.details, std::vector<std::string>{account});
      for (const fs::path& f : {data / "BR1.QXD", data / "BR2.QXD"}) EXPECT_TRUE(bytes_at(f) == will.at(f)) << f;
      s.script->clear();
      EXPECT_FALSE(mm().DOOPENFILE_MB(ikili.string()));
      EXPECT_EQ(texts_of(s.script->shown()), std::vector<std::string>{"IKILI.QEN dosyası bulunamıyor..."});
    }
    {
      Start s(*this, home, MsgAnswer::No);
      EXPECT_EQ(s.asked, std::vector<std::string>{question});
      EXPECT_EQ(s.details, std::vector<std::string>{account});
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
    EXPECT_EQ(differences(files_of(away), Tree{{"IKILI.QEN", *was.at(ikili)}}), std::vector<std::string>{})
        << "the set's folder untouched while away";
    bring_back();
    {
      Start s(*this, home);
      EXPECT_EQ(s.asked, std::vector<std::string>{});
      EXPECT_EQ(s.settled.text,
                kWaitedHead + kWaitingSave + " tamamlandı: " + sets.string() + " klasöründeki IKILI.QEN yeni haliyle.");
      EXPECT_EQ(questions_of(open_and_close(ikili, *s.script, c.step)), std::vector<std::string>{});
    }
    EXPECT_EQ(state_in(), "new");
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
    EXPECT_EQ(record_copies(data, true), std::vector<fs::path>{});
  }
}

// The set's own open, in a run that has not asked about its waiting save yet,
// while its folder is away: it asks once in the run. Evet changes nothing and
// the next open in the run asks no more; the next start asks again, and after
// Hayır nothing asks. With the folder back the save is finished.
// With a stand-in at the folder's path instead that holds another set's file
// under the set file's name, the user opens that very file: it is taken for
// the set saved elsewhere since. It stays as it is, the save's version is
// written beside it and named with it, nothing is asked, and the save ends;
// the real folder, back, is never touched.
TEST_F(KilledSaveAcrossFolders, TheSetsOwnOpenAsksOncePerRunAboutItsWaitingSave) {
  whole_save();
  for (const bool stand_in : {false, true}) {
    SCOPED_TRACE(stand_in ? "a stand-in at the folder's path" : "the folder away");
    reset();
    kill_at("deliver " + ikili.string());
    take_away();
    if (stand_in) {
      fs::create_directory(sets);
      std::ofstream(ikili, std::ios::binary) << others.at(diger);
    }
    // Opens the set in the current run, Evet to a question; the boxes shown.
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
      return shown;
    };
    if (stand_in) {
      const std::vector<MessageBoxRequest> shown = open(*script);
      EXPECT_EQ(questions_of(shown), std::vector<std::string>{});
      EXPECT_EQ(test::read_file(ikili), others.at(diger)) << "the file opened stays as it is";
      EXPECT_TRUE(bytes_at(sets / kUnsaved) == will.at(ikili)) << "the save's version beside it";
      const std::string told = joined(set_save_boxes(shown));
      EXPECT_NE(told.find(ikili.string()), std::string::npos) << told;
      EXPECT_NE(told.find((sets / kUnsaved).string()), std::string::npos) << told;
      EXPECT_EQ(record_copies(data, true), std::vector<fs::path>{}) << "the save ended";
      EXPECT_EQ(hidden_in(sets), std::vector<std::string>{});
      {
        Start s(*this, home);
        EXPECT_EQ(s.asked, std::vector<std::string>{});
        EXPECT_TRUE(s.settled.empty()) << s.settled.text;
      }
      fs::remove_all(sets);
      bring_back();
      EXPECT_EQ(test::read_file(ikili), *was.at(ikili)) << "the real folder never touched";
      continue;
    }
    const std::vector<MessageBoxRequest> shown = open(*script);
    const std::vector<std::string> asked = questions_of(shown), details = details_of_questions(shown);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], kOneWaits + "\r\n" + ikili.string() + ": klasörü bulunamadı\r\n\r\n" + kAskAgain);
    EXPECT_TRUE(details[0].starts_with(kWaitingSave + ": ")) << details[0];
    EXPECT_NE(details[0].find("\r\n" + sets.string() + " klasörü bulunamadı;"), std::string::npos) << details[0];
    const auto record_then = record_copies(data, true);
    ASSERT_EQ(record_then.size(), 1u);
    const std::string record_text = test::read_file(record_then[0]);
    EXPECT_EQ(questions_of(open(*script)), std::vector<std::string>{});
    EXPECT_EQ(test::read_file(record_then[0]), record_text) << "Evet changes nothing";
    {
      Start s(*this, home, MsgAnswer::No);
      EXPECT_EQ(s.asked.size(), 1u);
      EXPECT_EQ(questions_of(open(*s.script)), std::vector<std::string>{});
    }
    {
      Start s(*this, home);
      EXPECT_EQ(s.asked, std::vector<std::string>{});
      EXPECT_EQ(questions_of(open(*s.script)), std::vector<std::string>{});
    }
    EXPECT_EQ(test::read_file(away / "IKILI.QEN"), was.at(ikili)) << "the set's folder untouched while away";
    bring_back();
    opened_plainly("the folder back");
    EXPECT_EQ(state_in(), "new");
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
  }
}

// A save waiting although its set file's folder is there: its set file
// deleted there by the user (the folder holding another file), or, for a
// first save (Farklı Kaydet to a new name), the folder having gained a file.
// The start names the save's set file at hand in the data folder, says truly
// why it waits (no pulled disk), and that copy opens as the saved set; nothing
// is written onto the folder. Once the file (or the folder) is back as it was,
// the set file is written at its own path and the copy goes.
namespace {
void KilledSaveAcrossFolders::waiting_with_its_folder_there() {
  whole_save();
  const bool first_save = files[0] != ikili;
  kill_at("put BR1.QXD");
  const fs::path copy = data / (files[0].stem().string() + "_KAYDEDILEMEYEN.QEN");
  std::ofstream(sets / "BASKA.QEN", std::ios::binary) << others.at(diger);
  if (!first_save) fs::remove(ikili);
  const Tree sets_then = files_of(sets);
  {
    Start s(*this, home);
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_NE(s.asked[0].find("\r\n" + files[0].string() + ": " +
                              (first_save ? "klasörü kaydetmeden bu yana değişmiş" : "klasöründe yok") + "\r\n"),
              std::string::npos)
        << s.asked[0];
    const std::string& asked = s.details[0];
    EXPECT_NE(asked.find(copy.string() + " olarak da duruyor; set bu dosyadan açılabilir"), std::string::npos) << asked;
    EXPECT_NE(asked.find(first_save ? " bu kaydetmeyle ilk kez yazılacaktı, ama " + sets.string() +
                                          " klasörü kaydetmeden bu yana değişmiş"
                                    : sets.string() + " klasöründe IKILI.QEN yok (silinmiş ya da adı değiştirilmiş"),
              std::string::npos)
        << asked;
    EXPECT_EQ(asked.find("Disk yerine takılınca"), std::string::npos) << asked;
    EXPECT_TRUE(bytes_at(copy) == will.at(files[0])) << "the saved set file at hand";
    const std::vector<MessageBoxRequest> shown = open_and_close(copy, *s.script, "the copy opened");
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{});
  }
  EXPECT_EQ(differences(files_of(sets), sets_then), std::vector<std::string>{}) << "nothing written onto the folder";
  fs::remove(sets / "BASKA.QEN");
  if (!first_save) restore(ikili, was.at(ikili));
  {
    Start s(*this, home);
    EXPECT_EQ(s.asked, std::vector<std::string>{});
    EXPECT_EQ(s.settled.text, kWaitedHead + kWaitingSave + " tamamlandı: " + sets.string() + " klasöründeki " +
                                  files[0].filename().string() + " yeni haliyle.");
  }
  EXPECT_TRUE(bytes_at(files[0]) == will.at(files[0]));
  EXPECT_FALSE(fs::exists(copy)) << "written at its own path, the copy goes";
  EXPECT_EQ(record_copies(data, true), std::vector<fs::path>{});
}
} // namespace

// A copy of the set file kept on purpose (in <home>/yedek) opened while the
// save waits for its stick: the question names both files; Hayır opens the
// copy as it is and the save keeps waiting; Evet at a later open gives it the
// save's version.
TEST_F(KilledSaveAcrossFolders, ACopyOfAWaitingSetFileIsWrittenOnlyAfterTheQuestion) {
  whole_save();
  kill_at("put BR1.QXD");
  const fs::path kept = home / "yedek" / "IKILI.QEN";
  fs::create_directories(kept.parent_path());
  fs::copy_file(ikili, kept);
  take_away();
  {
    Start s(*this, home, MsgAnswer::Yes);
    s.script->clear();
    s.script->answer(MsgAnswer::No);  // the copy
    const bool opened = mm().DOOPENFILE_MB(kept.string());
    const std::vector<MessageBoxRequest> shown = s.script->shown();
    EXPECT_TRUE(opened) << testing::PrintToString(texts_of(shown));
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{copy_overwrite_question(kept, ikili).text});
    EXPECT_TRUE(bytes_at(kept) == was.at(ikili)) << "Hayır: the copy as it is";
    if (opened) {
      s.script->clear();
      s.script->answer({MsgAnswer::No, MsgAnswer::No});
      EXPECT_TRUE(mm().FILECLOSE());
    }
    EXPECT_EQ(record_copies(data, true).size(), 1u) << "the save waits for its own path";
  }
  {
    Start s(*this, home, MsgAnswer::Yes);
    const std::vector<MessageBoxRequest> shown = open_and_close(kept, *s.script, "the copy again, Evet");
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{copy_overwrite_question(kept, ikili).text});
    EXPECT_TRUE(bytes_at(kept) == will.at(ikili));
  }
  bring_back();
  fs::remove_all(kept.parent_path());
}

TEST_F(KilledSaveAcrossFolders, ASaveWaitingWithItsSetFileDeletedHasItAtHandInTheDataFolder) {
  waiting_with_its_folder_there();
}

TEST_F(KilledSaveAcrossFolders, AFirstSaveWaitingForItsChangedFolderHasItsSetFileAtHandInTheDataFolder) {
  save_as_new_file();
  waiting_with_its_folder_there();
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

    // The set stays open; Kapat settles the save before its questions and
    // tells it; closed without saving, it is opened again as settled.
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
    const std::string state = state_in();
    EXPECT_TRUE(state == "old" || state == "new") << state;
    ASSERT_FALSE(box_texts().empty());
    EXPECT_TRUE(box_texts()[0].starts_with("Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı.\r\n\r\n"))
        << box_texts()[0];
    EXPECT_EQ(box_texts()[0].find(state == "new" ? " geri alındı" : " tamamlandı"), std::string::npos) << box_texts()[0];
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(box_texts());
    EXPECT_EQ(state_in(), state);
    EXPECT_TRUE(box_texts().empty()) << testing::PrintToString(box_texts());
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{});
  }
}

namespace {

// The same set with its set file on a stick: a folder STICK outside the home
// (below another folder of the machine), so that the save's record keeps no
// home for it and it is looked for at its own path wherever the home lies.
// What may befall the stick between a kill and the next start is tried at the
// kill points that matter (stick_points()), each followed by the home coming
// back to it.
class KilledSaveAcrossFoldersOnAStick : public KilledSaveAcrossFolders {
protected:
  fs::path set_folder() override { return test::fresh_dir("media") / "STICK"; }

  void SetUp() override {
    KilledSaveAcrossFolders::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(sets.lexically_relative(home).begin()->string(), "..") << "the stick lies outside the home";
    // Another computer with the program: this home as it was before the save.
    installed = test::fresh_dir("kurulum") / "home";
    fs::copy(home, installed, fs::copy_options::recursive);
  }

  // Every named step (before the record, at the commit point, after the
  // first put, after the last, while the set file is written, after it), and
  // every file step from the commit's own record on: writing the record that
  // says forward, the puts, the set file's temporary, its rename, the
  // cleaning up (every kill_stride()-th, and the last).
  std::vector<Point> stick_points() const {
    std::vector<Point> points;
    const int commit = named_step("commit");
    EXPECT_TRUE(commit && named_step("deliver ") && named_step("place ")) << testing::PrintToString(steps.named);
    if (!commit) return points;
    for (std::size_t i = 0; i < steps.named.size(); ++i) points.push_back({0, int(i + 1), "named step " + steps.named[i]});
    const int from = steps.io_before[std::size_t(commit - 1)] + 1, stride = test::kill_stride();
    for (int io = from; io <= steps.io; ++io)
      if ((io - from) % stride == 0 || io == steps.io) points.push_back({io, 0, "file step " + std::to_string(io)});
    return points;
  }

  // What the set's formula files hold: "old", "new", or each one's.
  std::string formulas_state() const {
    bool all_old = true, all_new = true;
    std::string each;
    for (std::size_t i = 1; i < files.size(); ++i) {
      const std::optional<std::string> now = bytes_at(files[i]);
      const bool o = now == was.at(files[i]), n = now == will.at(files[i]);
      all_old = all_old && o;
      all_new = all_new && n;
      each += files[i].filename().string() + (o ? ":old " : n ? ":new " : ":other ");
    }
    return all_old ? "old" : all_new ? "new" : each;
  }
  // The watched files' bytes now.
  std::map<fs::path, std::optional<std::string>> bytes_now(const Copy& c = {}) const {
    std::map<fs::path, std::optional<std::string>> now;
    for (const fs::path& f : files) now[f] = bytes_at(in(c, f));
    return now;
  }
  // A settling's box says exactly which of the set's files stand new now, by
  // folder (for a save that had waited, only its set file: its formulas were
  // told of before; for a save that had not gone forward, that it changed
  // none), and of no folder that is there that it was not found.
  void told_truly(const std::string& text, const std::map<fs::path, std::optional<std::string>>& before,
                  const std::string& where, const Copy& c = {}) const {
    if (text.empty()) {  // nothing told: nothing changed
      for (const fs::path& f : files) EXPECT_TRUE(bytes_at(in(c, f)) == before.at(f)) << where << ": " << f;
      return;
    }
    const bool dropped = text.find(" hiçbir dosyayı değiştirmeden kesilmişti: ") != std::string::npos;
    const bool waited = text.find("Bekleyen bir ") != std::string::npos;
    for (const fs::path& folder : {data, sets}) {
      std::string names;
      for (const fs::path& f : files)
        if (f.parent_path() == folder &&
            (dropped                      ? bytes_at(in(c, f)) != before.at(f)
             : waited && f != files[0]    ? false
                                          : bytes_at(in(c, f)) == will.at(f)))
          names += (names.empty() ? "" : ", ") + f.filename().string();
      const std::string said = in(c, folder).string() + " klasöründeki ";
      if (dropped) {
        EXPECT_EQ(names, "") << where << ": " << text;
        if (folder == sets) {
          EXPECT_EQ(text.find(said), std::string::npos) << where << ": " << text;
        }
      } else if (!names.empty()) {
        const std::size_t at = text.find(said + names);
        EXPECT_NE(at, std::string::npos) << where << ": " << text;
        if (at != std::string::npos) {
          EXPECT_EQ(text.substr(at + (said + names).size(), 1), " ") << where << ": " << text;
        }
      } else {
        EXPECT_EQ(text.find(said), std::string::npos) << where << ": " << text;
      }
      if (fs::exists(in(c, folder))) {
        EXPECT_EQ(text.find(in(c, folder).string() + " klasörü bulunamadı"), std::string::npos) << where << ": " << text;
      }
    }
  }

  // Back home with the stick there: the home started (nothing asked) and the
  // set opened from the stick (nothing asked), each box saying what it did.
  void home_again(const Killed& k) {
    Start s(*this, home);
    EXPECT_EQ(s.asked, std::vector<std::string>{}) << k.where;
    told_truly(s.settled.text, start_bytes, k.where + " (the start at home)");
    const auto opening = bytes_now();
    const std::vector<MessageBoxRequest> shown = open_and_close(ikili, *s.script, k.where + " (the open at home)");
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{}) << k.where;
    told_truly(joined(set_save_boxes(shown)), opening, k.where + " (the open at home)");
  }

  // Another computer's program, or another farm of this home moved, opens the
  // set from the stick; with `save` it saves it there (theirs). Then back
  // home, as home_again() or, saved there, saved_elsewhere_then_home().
  enum class Abroad { SameHomePath, OtherHome, OtherFarm };
  void abroad(const Killed& k, Abroad where, bool save);
  // Back home after the set was saved on another computer: the start does not
  // touch the stick's file and asks nothing; the set opened keeps that save,
  // the save that could not be written is written beside it and named with
  // it, and the record ends.
  void saved_elsewhere_then_home(const Killed& k);
  void copied_and_opened_after(const Killed& k);
  void at_another_mount(const Killed& k);
  void home_restored_elsewhere(const Killed& k);
  void pulled_at_the_start(const Killed& k);
  void stand_in_at_the_start(const Killed& k, bool with_files);
  void planted_on_the_stick(const Killed& k);
  void record_removed(const Killed& k);

  struct Trip {
    std::string what;
    std::function<void(const Killed&)> go;
    bool needs_record = false;       // it acts on the data folder's record
    bool saved_elsewhere = false;    // the set is saved on another computer meanwhile
    bool may_lose_decision = false;  // the data folder's record is removed
  };
  void kill_while_the_stick_travels(const std::vector<Trip>& trips);

  fs::path installed;                   // another computer's home, before the save
  std::optional<std::string> theirs;    // the stick's set file as the other computer saved it
  std::map<fs::path, std::optional<std::string>> start_bytes;  // the watched files before the start at home
};

// A new farm of the home `at`, as the maintenance program lays it: its
// folder in OPERATIONS with copies of the base farm's reference tables, and
// its data folder, here with the set's formulas as they were.
void add_farm(const fs::path& data_root, const std::string& code, const std::map<fs::path, std::string>& formulas) {
  const fs::path farm = data_root / "OPERATIONS" / code;
  fs::create_directories(farm / "Data");
  for (const char* table : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable})
    if (fs::exists(data_root / table)) fs::copy_file(data_root / table, farm / table);
  for (const auto& [f, bytes] : formulas) std::ofstream(farm / "Data" / f.filename(), std::ios::binary) << bytes;
}

void KilledSaveAcrossFoldersOnAStick::abroad(const Killed& k, Abroad where, bool save) {
  const fs::path parked = test::fresh_dir("park") / "home";
  fs::path at;
  std::string farm(kBaseFarm);
  if (where == Abroad::OtherFarm) {
    at = test::fresh_dir("tasinan") / "home";
    fs::rename(home, at);
    farm = "Kuzey";
    std::map<fs::path, std::string> formulas;
    for (std::size_t i = 1; i < files.size(); ++i) formulas[files[i]] = *was.at(files[i]);
    add_farm(at / root.lexically_relative(home), farm, formulas);
  } else {
    fs::rename(home, parked);
    at = where == Abroad::SameHomePath ? home : test::fresh_dir("baska") / "home";
    fs::copy(installed, at, fs::copy_options::recursive);
  }
  const Tree stick_then = files_of(sets);
  {
    Start s(*this, at, MsgAnswer::Yes, farm);
    EXPECT_EQ(s.asked, std::vector<std::string>{}) << k.where;
    EXPECT_EQ(s.settled.text.find(sets.string()), std::string::npos) << k.where << ": " << s.settled.text;
    s.script->clear();
    EXPECT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << k.where << ": " << testing::PrintToString(texts_of(s.script->shown()));
    EXPECT_EQ(questions_of(s.script->shown()), std::vector<std::string>{}) << k.where;
    EXPECT_EQ(set_save_boxes(s.script->shown()), std::vector<std::string>{}) << k.where;
    if (save) {
      change_and_solve({{"BR-1", "10"}, {"BR-2", "22"}}, "     15.500", &*s.script);
      EXPECT_TRUE(mm().FILESAVE()) << k.where << ": " << testing::PrintToString(texts_of(s.script->shown()));
    }
    s.script->clear();
    s.script->answer({MsgAnswer::No, MsgAnswer::No});
    EXPECT_TRUE(mm().FILECLOSE());
  }
  if (save) {
    theirs = bytes_at(ikili);
    EXPECT_TRUE(theirs && theirs != was.at(ikili) && theirs != will.at(ikili)) << k.where << ": saved there";
    EXPECT_EQ(hidden_in(sets), std::vector<std::string>{}) << k.where << ": its write there removed the temporary";
  } else {
    // Opened elsewhere, nothing changes on the stick but a temporary the kill left, which goes.
    EXPECT_EQ(changes_but_temporaries_gone(sets, stick_then), std::vector<std::string>{}) << k.where << ": opened elsewhere";
  }
  // Everything back.
  if (where == Abroad::OtherFarm) {
    fs::remove_all(at / root.lexically_relative(home) / "OPERATIONS");
    fs::rename(at, home);
  } else {
    fs::remove_all(at);
    fs::rename(parked, home);
  }
  if (where != Abroad::SameHomePath) scratch.push_back(at.parent_path());
  scratch.push_back(parked.parent_path());
  start_bytes = bytes_now();
  if (save) saved_elsewhere_then_home(k);
  else home_again(k);
}

void KilledSaveAcrossFoldersOnAStick::saved_elsewhere_then_home(const Killed& k) {
  const Tree stick_then = tree_of(sets);
  Start s(*this, home);
  EXPECT_EQ(differences(tree_of(sets), stick_then), std::vector<std::string>{}) << k.where << ": the start at home";
  // The save keeps waiting; what the start says of it never calls the stick missing.
  EXPECT_EQ(record_copies(data, true).size(), k.decided ? 1u : 0u) << k.where;
  for (const std::string& text : s.asked) {
    EXPECT_EQ(text.find(ikili.string() + ": klasörü bulunamadı"), std::string::npos) << k.where << ": " << text;
  }
  for (const std::string& text : s.details) {
    EXPECT_EQ(text.find(sets.string() + " klasörü bulunamadı"), std::string::npos) << k.where << ": " << text;
  }
  told_truly(s.settled.text, start_bytes, k.where + " (the start at home)");
  const std::vector<MessageBoxRequest> shown = open_and_close(ikili, *s.script, k.where + " (the open at home)");
  EXPECT_EQ(questions_of(shown), std::vector<std::string>{}) << k.where;
  EXPECT_TRUE(bytes_at(ikili) == theirs) << k.where << ": the other computer's save kept";
  const std::string told = joined(set_save_boxes(shown));
  if (k.decided) {
    EXPECT_TRUE(bytes_at(sets / kUnsaved) == will.at(ikili)) << k.where << ": the save's version beside it";
    EXPECT_NE(told.find(ikili.string()), std::string::npos) << k.where << ": " << told;
    EXPECT_NE(told.find((sets / kUnsaved).string()), std::string::npos) << k.where << ": " << told;
  } else {
    EXPECT_FALSE(fs::exists(sets / kUnsaved)) << k.where;
    EXPECT_EQ(told, "") << k.where;
  }
}

// The stick copied (a backup of it, another stick) right after the kill;
// the home finishes the save with the stick there, and then the copy's set is
// opened: the copy stays as it was, whole, asking and telling nothing.
void KilledSaveAcrossFoldersOnAStick::copied_and_opened_after(const Killed& k) {
  const fs::path copy = test::fresh_dir("kopya") / sets.filename();
  fs::copy(sets, copy, fs::copy_options::recursive);
  scratch.push_back(copy.parent_path());
  const Tree copy_then = files_of(copy);
  start_bytes = bytes_now();
  home_again(k);
  {
    Start s(*this, home);
    EXPECT_EQ(s.asked, std::vector<std::string>{}) << k.where;
    EXPECT_TRUE(s.settled.empty()) << k.where << ": " << s.settled.text;
    const std::vector<MessageBoxRequest> shown = open_and_close(copy / "IKILI.QEN", *s.script, k.where + " (the copy)");
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{}) << k.where;
    EXPECT_EQ(set_save_boxes(shown), std::vector<std::string>{}) << k.where;
  }
  EXPECT_EQ(changes_but_temporaries_gone(copy, copy_then), std::vector<std::string>{}) << k.where << ": the copy changed";
  const std::optional<std::string> copied = bytes_at(copy / "IKILI.QEN");
  EXPECT_TRUE(copied == was.at(ikili) || copied == will.at(ikili)) << k.where << ": the copy is whole";
  EXPECT_EQ(hidden_but_temporaries(copy), std::vector<std::string>{}) << k.where;
  if (!k.writing) {
    EXPECT_EQ(hidden_in(copy), std::vector<std::string>{}) << k.where;
  }
}

// The stick back at another mount path, and the set opened from there: the
// start at home waits for the stick's own path (asked about once, it is not
// there), and the set file opened gets the new bytes once the user says so
// (Evet), and is told so. Then the stick at its own path again, and home as
// ever.
void KilledSaveAcrossFoldersOnAStick::at_another_mount(const Killed& k) {
  const fs::path mount = test::fresh_dir("media2") / sets.filename();
  fs::rename(sets, mount);
  scratch.push_back(mount.parent_path());
  const std::optional<std::string> then = bytes_at(mount / "IKILI.QEN");
  {
    Start s(*this, home);
    EXPECT_EQ(s.asked.size(), k.decided ? 1u : 0u) << k.where << ": " << testing::PrintToString(s.asked);
    if (k.decided && !s.asked.empty()) {
      EXPECT_NE(s.asked[0].find("\r\n" + ikili.string() + ": klasörü bulunamadı\r\n"), std::string::npos)
          << s.asked[0];
      EXPECT_NE(s.details[0].find("\r\n" + sets.string() + " klasörü bulunamadı;"), std::string::npos) << s.details[0];
    }
    const std::vector<MessageBoxRequest> shown =
        open_and_close(mount / "IKILI.QEN", *s.script, k.where + " (at another mount path)");
    const std::optional<std::string> now = bytes_at(mount / "IKILI.QEN");
    EXPECT_EQ(questions_of(shown), now != then ? std::vector<std::string>{copy_overwrite_question(mount / "IKILI.QEN", ikili).text}
                                               : std::vector<std::string>{})
        << k.where;
    EXPECT_TRUE(now == (k.decided ? will.at(ikili) : then)) << k.where;
    const std::string told = joined(set_save_boxes(shown));
    if (now != then) {
      EXPECT_NE(told.find(mount.string() + " klasöründeki IKILI.QEN yeni haliyle"), std::string::npos)
          << k.where << ": " << told;
      EXPECT_EQ(hidden_in(mount), std::vector<std::string>{}) << k.where;
    } else {
      EXPECT_EQ(told.find(mount.string()), std::string::npos) << k.where << ": " << told;
    }
  }
  fs::rename(mount, sets);
  start_bytes = bytes_now();
  home_again(k);
}

// The home restored at another path (a new computer, a backup put back
// elsewhere) with the stick at its own path: the start there writes the
// stick's set file and asks about nothing, the set opened from there asks
// nothing, and it all ends as with nothing done; then the home back.
void KilledSaveAcrossFoldersOnAStick::home_restored_elsewhere(const Killed& k) {
  const Copy restored{"the restored home", home, test::fresh_dir("geri") / "home"};
  fs::rename(home, restored.to);
  scratch.push_back(restored.to.parent_path());
  const auto before = bytes_now(restored);
  {
    Start s(*this, restored.to);
    EXPECT_EQ(s.asked, std::vector<std::string>{}) << k.where;
    if (k.decided) {
      EXPECT_TRUE(bytes_at(ikili) == will.at(ikili)) << k.where << ": the start writes the stick's set file";
    }
    told_truly(s.settled.text, before, k.where + " (the start of the restored home)", restored);
    const auto opening = bytes_now(restored);
    const std::vector<MessageBoxRequest> shown = open_and_close(ikili, *s.script, k.where + " (the restored home)");
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{}) << k.where;
    told_truly(joined(set_save_boxes(shown)), opening, k.where + " (the open in the restored home)", restored);
  }
  EXPECT_EQ(state_in(restored), k.expected) << k.where;
  EXPECT_EQ(leftovers_in(restored), std::vector<std::string>{}) << k.where;
  fs::rename(restored.to, home);
}

// The stick pulled at the next start: a save past its commit point waits for
// it and is asked about once (Hayır), the box naming it as not found; the
// stick is not touched while away. Then it is back.
void KilledSaveAcrossFoldersOnAStick::pulled_at_the_start(const Killed& k) {
  take_away();
  const Tree away_then = tree_of(away);
  {
    Start s(*this, home, MsgAnswer::No);
    EXPECT_EQ(s.asked.size(), k.decided ? 1u : 0u) << k.where << ": " << testing::PrintToString(s.asked);
    if (but_set_file_not_written(s.settled.text).find(sets.string()) != std::string::npos) {
      EXPECT_TRUE(k.decided) << k.where << ": " << s.settled.text;
      EXPECT_NE(s.settled.text.find(sets.string() + " klasörü bulunamadı;" + kWhenBack + "IKILI.QEN"), std::string::npos)
          << s.settled.text;
    }
  }
  EXPECT_EQ(differences(tree_of(away), away_then), std::vector<std::string>{}) << k.where;
  bring_back();
  start_bytes = bytes_now();
  home_again(k);
}

// A stand-in at the stick's path at the next start, while another set is
// opened: an empty folder (a mount point without its disk: a save past its
// commit point is asked about), or one holding another set's file under the
// set file's name and files under the names of the save's record and part.
// It stays byte for byte. Then the stick is back.
void KilledSaveAcrossFoldersOnAStick::stand_in_at_the_start(const Killed& k, bool with_files) {
  take_away();
  fs::create_directory(sets);
  if (with_files) {
    std::ofstream(ikili, std::ios::binary) << others.at(diger);
    if (k.record) plant_records(sets);
  }
  const Tree there = tree_of(sets);
  {
    Start s(*this, home);
    if (!with_files) {
      EXPECT_EQ(s.asked.size(), k.decided ? 1u : 0u) << k.where << ": " << testing::PrintToString(s.asked);
    }
    const std::vector<MessageBoxRequest> shown = open_and_close(diger, *s.script, k.where + " (another set)");
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{}) << k.where;
  }
  EXPECT_EQ(differences(tree_of(sets), there), std::vector<std::string>{}) << k.where << ": the stand-in changed";
  fs::remove_all(sets);
  bring_back();
  start_bytes = bytes_now();
  home_again(k);
}

// The save's record and a part of its id (plant_records) on the stick: the
// start and the set's open neither read nor remove them, and it all ends as
// with nothing planted. Then they are taken away again.
void KilledSaveAcrossFoldersOnAStick::planted_on_the_stick(const Killed& k) {
  const std::map<fs::path, std::string> planted = plant_records(sets);
  start_bytes = bytes_now();
  home_again(k);
  for (const auto& [path, text] : planted) {
    EXPECT_TRUE(bytes_at(path) == text) << k.where << ": " << path;
    fs::remove(path);
  }
}

// The data folder's record removed from outside: nothing is written on the
// stick, nothing is asked, and no box names the stick.
void KilledSaveAcrossFoldersOnAStick::record_removed(const Killed& k) {
  test::damage_copies(data, ".~zvset.", "removed");
  const Tree stick_then = files_of(sets);
  {
    Start s(*this, home);
    EXPECT_EQ(s.asked, std::vector<std::string>{}) << k.where;
    EXPECT_EQ(s.settled.text.find(sets.string()), std::string::npos) << k.where << ": " << s.settled.text;
    const std::vector<MessageBoxRequest> shown = open_and_close(ikili, *s.script, k.where);
    EXPECT_EQ(questions_of(shown), std::vector<std::string>{}) << k.where;
    EXPECT_EQ(joined(texts_of(shown)).find(sets.string()), std::string::npos) << k.where;
  }
  EXPECT_EQ(changes_but_temporaries_gone(sets, stick_then), std::vector<std::string>{}) << k.where << ": the stick changed";
}

// Kills the save at stick_points(); after each, the set is opened plainly
// (what it then holds is the expected outcome), and the kill is done again
// before each trip. Each ends as with nothing done: the set all old or all
// new as after the plain reopen (or, saved on another computer, that save on
// the stick, the undelivered one beside it, the formulas as after the plain
// reopen), no record and nothing hidden left in the data folder or on the
// stick; after a kill before the commit point the stick is never touched.
void KilledSaveAcrossFoldersOnAStick::kill_while_the_stick_travels(const std::vector<Trip>& trips) {
  const auto began = std::chrono::steady_clock::now();
  const test::ChildSteps whole = whole_save();
  ASSERT_FALSE(whole.named.empty());
  const std::vector<Point> points = stick_points();
  ASSERT_FALSE(points.empty());
  int kills = 0, skipped = 0, old_points = 0, writing = 0, old_state = 0, new_state = 0, lost = 0;
  for (const Point& p : points) {
    reset();
    kill(p.io, p.named);
    ++kills;
    Killed k = killed_at(p);
    writing += k.writing;
    opened_plainly(k.where);
    k.expected = state_in();
    EXPECT_TRUE(k.expected == "old" || k.expected == "new") << k.where << " left a mixed set: " << k.expected;
    if (k.record) {
      EXPECT_EQ(k.expected, k.decided ? "new" : "old") << k.where;
    }
    EXPECT_EQ(leftovers_in(), std::vector<std::string>{}) << k.where;
    EXPECT_EQ(record_copies(data, true), std::vector<fs::path>{}) << k.where;
    old_points += k.expected == "old";
    for (const Trip& t : trips) {
      if (t.needs_record && !k.record) {
        ++skipped;
        continue;
      }
      Killed then = k;
      then.where = k.where + ", then " + t.what;
      SCOPED_TRACE(then.where);
      reset();
      kill(p.io, p.named);
      ++kills;
      const Tree stick_then = files_of(sets);
      theirs.reset();
      start_bytes = bytes_now();
      t.go(then);
      if (HasFatalFailure()) return;
      const bool relaxed = t.may_lose_decision && k.decided;
      lost += relaxed;
      // Saved on another computer, the stick holds that save (saved_elsewhere_then_home() checks it):
      // the formulas are as after the plain reopen.
      const std::string state = t.saved_elsewhere ? formulas_state() : state_in();
      if (relaxed) {
        EXPECT_EQ(state.find(":other"), std::string::npos) << state;
      } else {
        EXPECT_EQ(state, k.expected);
      }
      if (!t.may_lose_decision) {
        EXPECT_EQ(hidden_in(data), std::vector<std::string>{});
      }
      old_state += state == "old";
      new_state += state == "new";
      EXPECT_EQ(record_copies(data, true), std::vector<fs::path>{}) << "a record left in the data folder";
      EXPECT_EQ(hidden_but_temporaries(sets), std::vector<std::string>{});
      if (!t.may_lose_decision || !k.writing) {
        EXPECT_EQ(hidden_in(sets), std::vector<std::string>{});
      }
      if (!k.decided && !t.saved_elsewhere) {
        EXPECT_EQ(differences(files_of(sets), stick_then), std::vector<std::string>{})
            << "a save killed before its commit point changed the stick";
      }
      for (const auto& [f, bytes] : others) EXPECT_TRUE(test::read_file(f) == bytes) << f;
    }
  }
  EXPECT_GT(old_state, 0);
  EXPECT_GT(new_state, 0);
  EXPECT_GT(writing, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ kills    ] " << kills << " (" << points.size() << " kill points of " << whole.io << " file steps and "
            << whole.named.size() << " named steps: " << old_points << " old, " << points.size() - old_points
            << " new, " << writing << " while the set file was written; " << trips.size() << " trips each, "
            << skipped << " skipped with no record to act on); every trip's end: " << old_state << " old, "
            << new_state << " new, " << lost << " with the decision lost; " << seconds << " s\n";
}

} // namespace

// Kaydet of a set on a stick, killed at the points that matter; before it
// comes home the stick is opened by another computer's program whose home has
// the saving home's path (the saving home out of reach), by one whose home
// lies elsewhere, or in another farm of the home moved; opened, or saved
// there. Back home, each ends as with nothing done; a set saved elsewhere is
// kept, and the save that could not be written there is written beside it.
TEST_F(KilledSaveAcrossFoldersOnAStick, KaydetKilledThenTheStickOpenedOrSavedElsewhereEndsAsWithNothingDone) {
  kill_while_the_stick_travels({
      {"the stick opened by a fresh install whose home has the saving home's path",
       [this](const Killed& k) { abroad(k, Abroad::SameHomePath, false); }},
      {"the stick opened by a fresh install whose home lies elsewhere",
       [this](const Killed& k) { abroad(k, Abroad::OtherHome, false); }},
      {"the stick opened in another farm of the home moved",
       [this](const Killed& k) { abroad(k, Abroad::OtherFarm, false); }},
      {"the stick saved by a fresh install whose home has the saving home's path",
       [this](const Killed& k) { abroad(k, Abroad::SameHomePath, true); }, false, true},
      {"the stick saved by a fresh install whose home lies elsewhere",
       [this](const Killed& k) { abroad(k, Abroad::OtherHome, true); }, false, true},
      {"the stick saved in another farm of the home moved",
       [this](const Killed& k) { abroad(k, Abroad::OtherFarm, true); }, false, true},
  });
}

// The same, the stick copied and its copy opened after the home finished the
// save, back at another mount path, the home restored at another path, the
// stick pulled at the next start, stand-ins at its path, the save's record
// and part planted on it, and the data folder's record removed.
TEST_F(KilledSaveAcrossFoldersOnAStick, KaydetKilledThenTheStickCopiedMovedOrStoodInForEndsAsWithNothingDone) {
  kill_while_the_stick_travels({
      {"the stick copied, and the copy opened after the home finished the save",
       [this](const Killed& k) { copied_and_opened_after(k); }},
      {"the stick back at another mount path and its set opened there", [this](const Killed& k) { at_another_mount(k); }},
      {"the home restored at another path", [this](const Killed& k) { home_restored_elsewhere(k); }},
      {"the stick pulled at the next start, Hayır", [this](const Killed& k) { pulled_at_the_start(k); }},
      {"an empty folder at the stick's path at the next start",
       [this](const Killed& k) { stand_in_at_the_start(k, false); }},
      {"a folder of another set's file and of the save's record and part at the stick's path at the next start",
       [this](const Killed& k) { stand_in_at_the_start(k, true); }},
      {"the save's record and part planted on the stick", [this](const Killed& k) { planted_on_the_stick(k); }, true},
      {"the data folder's record removed", [this](const Killed& k) { record_removed(k); }, true, false, true},
  });
}

// A kill before the commit point leaves the stick untouched, and nothing is
// asked while it is away or when it is back.
TEST_F(KilledSaveAcrossFoldersOnAStick, ASaveKilledBeforeItsCommitPointLeavesTheStickUntouchedAndAsksNothing) {
  killed_before_the_commit_point();
}

// Farklı Kaydet of IKILI into a new file of a folder whose name holds a tab,
// or a line break (and another file: a new set file goes into no empty
// folder), killed after its commit point: the first formula put and
// the second not, the set file about to be written, or its temporary about to
// take its place. The next start reads the save's record, ends the save all
// new and says so, naming that folder; the new set opens asking nothing, and
// nothing of the save is left in any of the folders.
TEST_F(KilledSaveAcrossFolders, FarkliKaydetIntoAFolderNamedWithATabOrALineBreakKilledAfterItsCommitPointEndsAllNew) {
  for (const std::string name : {"Yeni\tSetler", "Yeni\nSetler"}) {
    const fs::path folder = root / name;
    SCOPED_TRACE(folder.string());
    fs::create_directory(folder);
    std::ofstream(folder / "NOTLAR.TXT") << "setler";
    files[0] = folder / "KOPYA.QEN";
    untouched[ikili] = test::read_file(ikili);
    open_and_change = [this] {
      open_change_and_solve(ikili);
      mm().hooks.choose_save_as = [file = files[0]](const std::string&) { return file.string(); };
    };
    save = [] { mm().FILESAVEAS(); };
    was.clear();
    will.clear();
    whole_save();
    for (const std::string& step :
         std::vector<std::string>{"put BR2.QXD", "deliver " + files[0].string(), "place " + files[0].string()}) {
      SCOPED_TRACE("killed at " + step);
      reset();
      kill_at(step);
      const std::vector<fs::path> records = record_copies(data, true);
      ASSERT_EQ(records.size(), 1u);
      IntentRecord r;
      EXPECT_TRUE(parse_intent_record(test::read_file(records[0]), &r)) << "the save's record reads whole";
      {
        Start s(*this, home);
        EXPECT_EQ(s.asked, std::vector<std::string>{});
        EXPECT_TRUE(s.settled.text.starts_with(kDied + kSetSave + " tamamlandı: ")) << s.settled.text;
        EXPECT_NE(s.settled.text.find(folder.string() + " klasöründeki KOPYA.QEN yeni "), std::string::npos)
            << s.settled.text;
        EXPECT_EQ(state_in(), "new");
        EXPECT_EQ(questions_of(open_and_close(files[0], *s.script, step)), std::vector<std::string>{});
      }
      EXPECT_EQ(state_in(), "new");
      EXPECT_EQ(record_copies(data, true), std::vector<fs::path>{});
      EXPECT_EQ(leftovers_in({}, false), std::vector<std::string>{});
      EXPECT_EQ(hidden_in(folder), std::vector<std::string>{});
    }
    reset();
    fs::remove_all(folder);
  }
}

// Kaydet of the set across its two folders with an I/O error (EIO) at one of
// its calls, for each of them in turn (every write, sync, rename and remove it
// makes): the box and the next start say what the files hold. A save that
// fails leaves every file old and says that nothing changed; one that goes
// through leaves every file new and never says otherwise, also when its
// staged copy of the set file could not be removed at first; an error in its
// own clean-up is said as a warning that the save is done, and the next start
// says that clean-up was finished. No start after an error says a program
// stopped in the middle of something, nor names the set file in the data
// folder, and nothing of the save is left once the next start is done.
TEST_F(KilledSaveAcrossFolders, AnIoErrorAtAnyCallOfKaydetIsToldAsTheFilesStand) {
  whole_save();
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::pair<io_testing::Step, fs::path>> calls;
  // The save with its n-th call failing (kNone: none, the calls counted); the
  // boxes it showed but the formulas' question; the set closed after it.
  auto save_failing_at = [&](std::size_t n, std::vector<std::string>* boxes) {
    open_and_change();
    bool saved = false;
    {
      std::size_t seen = 0;
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
        if (n == kNone) calls.push_back({s, p});
        return seen++ == n ? EIO : 0;
      });
      saved = mm().FILESAVE();
    }
    *boxes = box_texts();
    std::erase(*boxes, std::string(kSaveFormulasQuestion));
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    EXPECT_TRUE(mm().FILECLOSE());
    return saved;
  };
  std::vector<std::string> boxes;
  ASSERT_TRUE(save_failing_at(kNone, &boxes));
  ASSERT_EQ(state_in(), "new");
  reset();

  const std::string set_name = ikili.filename().string();
  const std::string none_changed = "\r\n\r\nSetin dosyalarından hiçbiri değiştirilmedi.";
  const std::string unsynced = set_name + " yazıldı, ancak diske geçtiği doğrulanamadı; seti yeniden kaydediniz.";
  const std::string left_behind = "\r\nKaydetme tamamlandı, ancak kaydetmenin veri klasöründe bıraktığı gizli "
                                  "dosyaların bazıları kaldırılamadı; programın ya da bir setin bir sonraki "
                                  "açılışında kaldırılacak.";
  const std::string cleaned_up = "Daha önce tamamlanan bir işlemin yarım kalan temizliği şimdi bitirildi.\r\n\r\n"
                                 "Daha önce tamamlanan bir " + kSetSaveWords + " için " + data.string() +
                                 " klasöründe kalan gizli dosyalar kaldırıldı.";
  std::map<std::string, int> seen;
  for (std::size_t n = 0; n < calls.size(); ++n) {
    const auto& [step, path] = calls[n];
    const char* kinds[] = {"write", "sync", "rename", "remove"};
    const std::string where = "call " + std::to_string(n + 1) + " of " + std::to_string(calls.size()) + " (" +
                              kinds[int(step)] + " " + path.string() + ")";
    SCOPED_TRACE(where);
    const bool saved = save_failing_at(n, &boxes);
    const std::string state = state_in();
    // The data folder's copy of the set file, removed once the record holds its bytes.
    const bool staged_copy = step == io_testing::Step::Remove && path.parent_path() == data &&
                             atomic_temp_target(path.filename().string()) == set_name;
    std::string outcome;
    if (!saved) {
      outcome = "failed";
      EXPECT_EQ(state, "old");
      ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
      EXPECT_TRUE(boxes[0].ends_with(none_changed)) << boxes[0];
    } else {
      EXPECT_EQ(state, "new");
      ASSERT_LE(boxes.size(), 1u) << testing::PrintToString(boxes);
      const std::string said = boxes.empty() ? "" : boxes[0];
      outcome = said.empty()                     ? "saved"
                : said.ends_with(left_behind)    ? "saved, its leftovers told"
                : said.ends_with(unsynced)       ? "saved, its set file not known to be on disk"
                                                 : "saved, told otherwise: " + said;
      if (staged_copy) {
        EXPECT_EQ(outcome, "saved") << "the copy goes at the save's clean-up";
      }
    }
    ++seen[outcome];
    for (const std::string& b : boxes) EXPECT_EQ(b.find((data / set_name).string()), std::string::npos) << b;

    std::string told;
    {
      Start s(*this, home);
      EXPECT_EQ(s.asked, std::vector<std::string>{});
      told = s.settled.text;
    }
    // A clean-up that the save said it could not finish is said to be
    // finished; nothing else is left to say.
    EXPECT_EQ(told, outcome == "saved, its leftovers told" ? cleaned_up : "") << outcome;
    EXPECT_EQ(state_in(), state) << "the next start changed what the save left";
    EXPECT_EQ(leftovers_in({}, false), std::vector<std::string>{});
    reset();
  }
  EXPECT_GT(seen["failed"], 0);
  EXPECT_GT(seen["saved"], 0);
  EXPECT_GT(seen["saved, its leftovers told"], 0);
  EXPECT_GT(seen["saved, its set file not known to be on disk"], 0);
  const auto staged_copy_removals = std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
    return c.first == io_testing::Step::Remove && atomic_temp_target(c.second.filename().string()) == set_name;
  });
  EXPECT_EQ(staged_copy_removals, 1);
  for (const auto& [outcome, count] : seen) std::cout << "[ errors   ] " << count << " " << outcome << "\n";
}
