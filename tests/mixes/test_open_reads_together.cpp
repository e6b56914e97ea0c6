// A formula's open and a set's open read their files together: the data files
// and the farm's reference tables that give them their matrix, units and
// prices (QENrmdo=1), under their folders' read locks. Another program's save
// of those tables waits until the open has read them all; a box during the open
// lets the folders go, and what another program saved meanwhile refuses the
// open once the box is over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/folder_change.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"
#include "shared_tables/reference_tables.h"
#include "shell/setup.h"
#include "support/killed_child.h"
#include "support/other_program.h"
#include "support/platform_change.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

using Files = std::vector<std::pair<fs::path, std::string>>;  // a path and its bytes

// Another program's save of files of one folder, each with its new bytes,
// written under the folder's write lock from the first to the last (as the
// maintenance program saves the farm's reference tables, and this program a
// formula). It runs in a thread of its own: the folder locks of two threads
// exclude each other as two programs' do.
class OtherSave {
public:
  explicit OtherSave(Files files) : files_(std::move(files)) {}
  ~OtherSave() { end(); }
  OtherSave(const OtherSave&) = delete;
  OtherSave& operator=(const OtherSave&) = delete;

  // Begins it; returns once it waits for a folder lock this program holds, or
  // has saved.
  void begin() {
    set_save_wait_notice([this](bool waiting) {
      if (waiting && std::this_thread::get_id() == thread_id_.load()) waited_ = true;
    });
    thread_ = std::thread([this] {
      thread_id_ = std::this_thread::get_id();
      const fs::path folder = files_.front().first.parent_path();
      FolderChange change;
      std::string why;
      bool ok = change.begin({{folder, FolderChange::Use::Write,
                               folder == folder_set().DATAFOLDER ? formula::data_folder_settling() : tables_settling()}},
                             &why);
      for (const auto& [file, bytes] : files_) ok = ok && write_file_atomically(file, bytes, &why);
      change.end();
      saved_ = ok;
      done_ = true;
    });
    EXPECT_TRUE(test::wait_until([this] { return waited_ || done_; }, std::chrono::seconds(60)));
  }
  // Waits for its end; whether it saved.
  bool end() {
    if (thread_.joinable()) thread_.join();
    set_save_wait_notice(nullptr);
    return saved_;
  }
  // Whether it waited for a lock of this program's.
  bool waited() const { return waited_; }

private:
  Files files_;
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};
  std::atomic<bool> waited_ = false, done_ = false, saved_ = false;
};

class OpenReadsTogether : public MultiMixTest {
protected:
  void SetUp() override {
    // The fixture's farm, formulas and sets, laid by the programs' own steps
    // before the open under test.
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    std::string error;
    ASSERT_TRUE(shell::read_starter(test::source_dir() / "data" / "starter", &before, &error)) << error;
    // Another program's save waits for this program's open as long as it takes.
    file_guard_testing::save_wait_ms = 60000;
  }
  void TearDown() override {
    formula::reader_testing::loaded = nullptr;
    file_guard_testing::save_wait_ms = 5000;
    MultiMixTest::TearDown();
  }

  // The farm's nutrient, flag and matrix tables (with their indexes) as the
  // reference data `data` makes them, at their places in the farm's folder.
  Files farm_tables(const shell::StarterData& data) const {
    const fs::path made = test::fresh_dir("tablolar");
    std::string error;
    EXPECT_TRUE(shell::write_starter_database(data, made, &error)) << error;
    Files files;
    for (const auto& e : fs::directory_iterator(made)) {
      const std::string name = e.path().filename().string();
      for (const char* table : {"ZVAREFMAT.", "ZVABMDESC.", "ZVAHTBMSPEC."})
        if (name.starts_with(table)) files.emplace_back(folder_set().FARMFOLDER / name, test::read_file(e.path()));
    }
    return files;
  }
  // The files as they are now, to be put back (by a user, from outside).
  static Files now(const Files& files) {
    Files bytes;
    for (const auto& [file, ignored] : files) bytes.emplace_back(file, test::read_file(file));
    return bytes;
  }
  static void put_back(const Files& files) {
    for (const auto& [file, bytes] : files) std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The reference data after a maize price save: maize at 12.34.
  shell::StarterData new_maize_price() const {
    shell::StarterData data = before;
    for (shell::StarterIngredient& i : data.ingredients)
      if (i.name == "Mısır") i.price = 12.34;
    return data;
  }
  // A set of BR1, BR2 and BR3 (and BR4, when `four`), saved as `name` and
  // closed, laid before the program acts.
  fs::path laid_set(const std::string& name, bool four = false) {
    if (!four) return saved_set(name, {1, 2, 3}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}});
    set_formula("BR4.QXD", 1, 22.0, "BR-4");
    return saved_set(name, {1, 2, 3, 4}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}});
  }
  // The bytes a formula file has after a save of it with maize at `price`; the
  // file stays as it is.
  Files saved_formula(const std::string& file, const std::string& price) {
    const Files old = now({{data_folder() / file, ""}});
    edit_formula_file(file, [&](formula::OpenFormula& f) { ingredient(f, "Mısır").cells[formula::YMPRICE] = price; });
    const Files saved = now(old);
    put_back(old);
    return saved;
  }

  // The reference data after the nutrient editor inserts a nutrient of unit
  // ppm at place 4 and saves it with maize at a new price.
  shell::StarterData selenium_inserted() const {
    shell::StarterData after = new_maize_price();
    after.nutrients.insert(after.nutrients.begin() + 3, {"SELEN", "Selenyum", "ppm", 2, {1, 2, 3}});
    for (shell::StarterIngredient& i : after.ingredients) i.values.insert(i.values.begin() + 3, 0.3);
    return after;
  }
  // A formula's open, and the open of the set `set` of BR1, BR2 and BR3: each
  // with the formulas it read, and its close.
  struct OpenCase {
    const char* what;
    std::function<bool()> open;
    std::function<std::vector<formula::Formula*>()> read;
    std::function<void()> close;
  };
  std::vector<OpenCase> opens(const fs::path& set) {
    return {{"a formula's open", [this] { return sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string()); },
             [] { return std::vector<formula::Formula*>{&formula::sb()}; }, [this] { sm().CLOSEDATA(); }},
            {"a set's open", [this, set] { return mm().DOOPENFILE_MB(set.string()); },
             [] {
               std::vector<formula::Formula*> formulas;
               for (std::size_t i = 0; i < 3; ++i) formulas.push_back(formula::mbset().formula(i));
               return formulas;
             },
             [this] {
               script->answer({MsgAnswer::No, MsgAnswer::No});
               EXPECT_TRUE(mm().FILECLOSE());
             }}};
  }

  // A formula as read holds the units of `data`'s nutrient definitions, and
  // maize at `maize`: its matrix, units and prices are of one version.
  static void expect_one_version(formula::Formula& f, const shell::StarterData& data, double maize) {
    for (const formula::FormulaConstraint& c : f.constraints)
      for (const shell::StarterNutrient& n : data.nutrients)
        if (n.abbreviation == c.name) {
          EXPECT_EQ(c.unit, n.unit) << c.name;
        }
    EXPECT_DOUBLE_EQ(text_to_number(formula::trim(ingredient(f, "Mısır").cells[formula::YMPRICE])), maize);
  }

  shell::StarterData before;
};

} // namespace

// The nutrient editor of the maintenance program inserts a nutrient of unit
// ppm at place 4 and saves it with maize at a new price (the farm's nutrient,
// flag and matrix tables replaced together), beginning while an open has read
// the matrix but not yet the nutrient definitions: the save waits until the
// open has read them. The formula, and every formula of a set, is read with
// the units and prices of one version (the units of the old matrix shifted by
// one row by the new definitions would read HY ppm, MEK %, CA Mcal/kg; a set
// of formulas of two matrices would say that one takes the set's maize price
// of 11.50 in place of its 12.34); the next open reads the new one whole.
TEST_F(OpenReadsTogether, AnOpenTakesItsMatrixUnitsAndPricesFromOneVersion) {
  const fs::path set = laid_set("BIRINCI");
  formula::reader().MATSOURCEFLAG = true;
  const shell::StarterData after = selenium_inserted();
  const Files saved = farm_tables(after);
  const Files old = now(saved);
  const std::vector<OpenCase> cases = opens(set);
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    put_back(old);
    OtherSave other(saved);
    // The save begins once the open has read the matrix (the set's: of its
    // first formula), before it reads the nutrient definitions.
    bool begun = false;
    formula::reader_testing::loaded = [&](const std::string& table) {
      if (table == kMatrixTable && !std::exchange(begun, true)) other.begin();
    };
    script->clear();
    ASSERT_TRUE(c.open()) << testing::PrintToString(box_texts());
    formula::reader_testing::loaded = nullptr;
    EXPECT_TRUE(other.end());
    EXPECT_TRUE(other.waited()) << "the save waited for the open's read";
    for (formula::Formula* f : c.read()) {
      ASSERT_NE(f, nullptr);
      expect_one_version(*f, before, 11.50);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{}) << "no formula takes a price of the set";
    c.close();

    script->clear();
    ASSERT_TRUE(c.open()) << testing::PrintToString(box_texts());
    for (formula::Formula* f : c.read()) expect_one_version(*f, after, 12.34);
    c.close();
  }
}

// A maintenance save of the farm's tables that a dead program left half-done
// (killed past its commit point, the nutrient definitions put, the flags and
// the matrix not yet) is finished before an open reads them, and told: the
// formula, and every formula of a set, is read with the units and prices of
// the save's one version, never the old matrix with the new definitions.
TEST_F(OpenReadsTogether, AFarmSaveADeadProgramLeftHalfDoneIsFinishedBeforeTheOpenReads) {
  const fs::path set = laid_set("BIRINCI");
  formula::reader().MATSOURCEFLAG = true;
  const shell::StarterData after = selenium_inserted();
  const Files saved = farm_tables(after);
  const Files old = now(saved);
  const std::vector<OpenCase> cases = opens(set);
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    put_back(old);
    bool killed = false;
    const std::string flags = (folder_set().FARMFOLDER / kFlagTable).filename().string();
    test::run_child_killed_at(
        [&] {
          ReplaceSet change;
          std::string why;
          ASSERT_TRUE(test::open_set(change, folder_set().FARMFOLDER, &why)) << why;
          change.set_kind("save");
          for (const auto& [file, bytes] : saved) {
            AtomicFileWriter* w = change.stage(file.filename().string(), &why);
            ASSERT_TRUE(w && w->write(bytes)) << why;
          }
          change.commit(&why);
        },
        0, [&](const std::string& step, int) { return step == "put " + flags; }, &killed);
    ASSERT_TRUE(killed);
    script->clear();
    ASSERT_TRUE(c.open()) << testing::PrintToString(box_texts());
    for (formula::Formula* f : c.read()) {
      ASSERT_NE(f, nullptr);
      expect_one_version(*f, after, 12.34);
    }
    ASSERT_FALSE(box_texts().empty());
    EXPECT_TRUE(box_texts().front().starts_with("Bir program (bu programın önceki bir çalışması ya da başka bir "
                                                "program) bir işlemin ortasında kapanmıştı."))
        << box_texts().front();
    c.close();
  }
}

// A box during an open lets its folders go, so that no lock waits for the
// user. When another program saves what the open read meanwhile (a formula,
// or the farm's reference matrix the formulas take their prices from), the
// open is refused once the box is over, and says why; when nothing was saved,
// it opens. Every box of an open counts, its last one too: the box about the
// prices a set shares, the question about a formula it cannot read, the note
// that another program has the formula open as well. Formulas added to an open
// set are read so too: refused, the set stays as it was.
TEST_F(OpenReadsTogether, WhatAnotherProgramSavedWhileABoxOfTheOpenWaitedIsNotOpened) {
  const fs::path first = laid_set("BIRINCI"), fourth = laid_set("DORDUNCU", true);
  const fs::path pair = saved_set("IKILI", {1, 3}, {{"BR-1", "10"}, {"BR-3", "5"}});
  // BR-2's maize at its own price: a set of it takes BR-1's.
  edit_formula_file("BR2.QXD", [](formula::OpenFormula& f) { ingredient(f, "Mısır").cells[formula::YMPRICE] = "12.000"; });
  // The fourth formula cannot be read: a question comes after the others are read.
  std::ofstream(data_folder() / "BR4.QXD", std::ios::binary) << "bozuk";
  const Files br1 = saved_formula("BR1.QXD", "13.000"), br2 = saved_formula("BR2.QXD", "13.000"),
              br3 = saved_formula("BR3.QXD", "13.000");
  const Files matrix = [&] {
    Files tables = farm_tables(new_maize_price());
    std::erase_if(tables, [](const auto& f) { return !f.first.filename().string().starts_with("ZVAREFMAT."); });
    return tables;
  }();
  const std::string set_refused = " seti açılamadı: set okunurken başka bir program dosyalarını değiştirdi; seti "
                                  "yeniden açınız.";
  enum class Open { Set, Formula, Added };
  struct Case {
    const char* what;
    Open open;  // a set's open, BR1.QXD's, or BR-2 added to the open set IKILI
    bool from_reference;  // QENrmdo=1
    const char* box;      // the box's beginning, or a part of it
    const Files& saved;
    fs::path set;  // the set opened
    std::string refused;
  };
  const Case cases[] = {
      {"a set's box about its prices, a formula saved", Open::Set, false, "Sette her yem maddesinin tek bir fiyatı", br3,
       first, "BIRINCI.QEN" + set_refused},
      {"a set's question about a formula, the matrix saved", Open::Set, true, "BR-4(BR4.QXD) Kod'lu formül okunamadı",
       matrix, fourth, "DORDUNCU.QEN" + set_refused},
      {"a formula's note of another program's window, the formula saved", Open::Formula, false, "burada da açıldı", br1,
       {}, "BR1.QXD veri dosyası açılamadı! : formül okunurken başka bir program dosyalarını değiştirdi; formülü "
           "yeniden açınız."},
      {"a formula's note of another program's window, the matrix saved", Open::Formula, true, "burada da açıldı", matrix,
       {}, "BR1.QXD veri dosyası açılamadı! : formül okunurken başka bir program dosyalarını değiştirdi; formülü "
           "yeniden açınız."},
      {"a formula added to a set, the box about its prices, it saved", Open::Added, false,
       "Sette her yem maddesinin tek bir fiyatı", br2, pair,
       "Formüller okunurken başka bir program dosyalarını değiştirdi; set değiştirilmedi. Yeniden deneyiniz."},
  };
  const Files old_matrix = now(matrix), old_br1 = now(br1), old_br2 = now(br2), old_br3 = now(br3);
  for (const Case& c : cases)
    for (const bool saved_meanwhile : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (saved_meanwhile ? "" : "; nothing saved"));
      for (const Files* f : {&old_matrix, &old_br1, &old_br2, &old_br3}) put_back(*f);
      formula::reader().MATSOURCEFLAG = c.from_reference;
      // Another program has BR1.QXD open in a window.
      std::optional<test::OtherProgram> window;
      if (c.open == Open::Formula)
        window.emplace(std::vector<fs::path>{data_folder() / "BR1.QXD"}, FileGuard::Use::Shared, false);
      if (c.open == Open::Added) {
        ASSERT_TRUE(mm().DOOPENFILE_MB(c.set.string())) << testing::PrintToString(box_texts());
      }
      OtherSave other(c.saved);
      bool during = false;
      script->clear();
      script->answer(MsgAnswer::Yes);  // on without the fourth formula
      script->on_show = [&](const MessageBoxRequest& box) -> std::optional<MsgAnswer> {
        if (saved_meanwhile && !during && box.text.find(c.box) != std::string::npos) {
          during = true;
          other.begin();
          EXPECT_TRUE(other.end());
        }
        return std::nullopt;
      };
      std::string why;
      const bool opened =
          c.open == Open::Set       ? mm().DOOPENFILE_MB(c.set.string())
          : c.open == Open::Formula ? sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string())
                                    : mm().set_formulas({{"BR-1", "10", "BR1.QXD"}, {"BR-2", "20", "BR2.QXD"},
                                                         {"BR-3", "5", "BR3.QXD"}},
                                                        &why);
      script->on_show = nullptr;
      EXPECT_EQ(opened, !saved_meanwhile) << why << testing::PrintToString(box_texts());
      EXPECT_EQ(during, saved_meanwhile) << "the box came";
      const std::vector<std::string> boxes = box_texts();
      ASSERT_FALSE(boxes.empty());
      if (saved_meanwhile) {
        EXPECT_EQ(boxes.back(), c.refused);
      }
      switch (c.open) {
        case Open::Set:
          EXPECT_EQ(mm().loaded(), !saved_meanwhile);
          EXPECT_EQ(formula::mbset().members.size(), saved_meanwhile ? 0u : c.set == fourth ? 4u : 3u);
          break;
        case Open::Formula:
          EXPECT_EQ(sm().is_open(), !saved_meanwhile);
          sm().CLOSEDATA();
          break;
        case Open::Added:
          EXPECT_TRUE(mm().loaded());
          EXPECT_EQ(formula::mbset().members.size(), saved_meanwhile ? 2u : 3u) << "refused, the set stays as it was";
          break;
      }
      if (mm().loaded()) {
        script->clear();
        script->answer({MsgAnswer::No, MsgAnswer::No});
        EXPECT_TRUE(mm().FILECLOSE());
      }
      if (window) {
        EXPECT_TRUE(window->let_go());
      }
    }
}

// Under QENrmdo=1 a set's formulas are of one version of the farm's reference
// tables: a formula that joins an open set after another program saved the
// matrix or the nutrient definitions is not read from the new version beside
// the set's formulas of the old one; the set stays as it was, and the user is
// told to open it again. With nothing saved meanwhile it joins.
TEST_F(OpenReadsTogether, AFormulaJoiningAnOpenSetIsOfTheSetsVersionOfTheReferenceTables) {
  const fs::path pair = saved_set("IKILI", {1, 3}, {{"BR-1", "10"}, {"BR-3", "5"}});
  formula::reader().MATSOURCEFLAG = true;
  const Files saved = farm_tables(new_maize_price());
  const Files old = now(saved);
  for (const bool saved_meanwhile : {true, false}) {
    SCOPED_TRACE(saved_meanwhile ? "the matrix saved since the set's open" : "nothing saved");
    put_back(old);
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(pair.string())) << testing::PrintToString(box_texts());
    if (saved_meanwhile) {
      OtherSave other(saved);
      other.begin();
      ASSERT_TRUE(other.end());
    }
    script->clear();
    std::string why;
    const bool joined = mm().set_formulas(
        {{"BR-1", "10", "BR1.QXD"}, {"BR-2", "20", "BR2.QXD"}, {"BR-3", "5", "BR3.QXD"}}, &why);
    EXPECT_EQ(joined, !saved_meanwhile) << why << testing::PrintToString(box_texts());
    EXPECT_EQ(formula::mbset().members.size(), saved_meanwhile ? 2u : 3u);
    if (saved_meanwhile) {
      EXPECT_EQ(box_texts(), std::vector<std::string>{
                                 "Setin formülleri açıldıktan sonra referans matris ya da besin maddesi tanımları "
                                 "başka bir programca değiştirildi; yeni formüller bu tabloların, setin formüllerinin "
                                 "okunduğundan başka bir haliyle okunacaktı. Seti kaydedip kapatınız, yeniden açınız ve "
                                 "formülleri sonra ekleyiniz."});
    }
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    EXPECT_TRUE(mm().FILECLOSE());
  }
}
