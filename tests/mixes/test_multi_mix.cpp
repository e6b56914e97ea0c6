// Multi-mix mode without windows: a set built from three formulas, solved,
// saved into its set file and formula files and opened again; formulas added
// and removed and amounts changed without losing edits; the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>

#include "common/report_file.h"
#include "formula/data_file.h"
#include "formula/formula_object.h"
#include "formula/set_file.h"
#include "multi_fixture.h"
#include "optimizer/glpk_judge.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/result_copy.h"
#include "formula/set_document.h"
#include "optimizer/set_table.h"
#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/session.h"
#include "support/io_fault.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

double value(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '*') t += c;
  return text_to_number(formula::trim(t));
}

// The shares (percent) a formula takes from the set's current solution.
std::vector<std::string> shares_of(std::size_t n) {
  optimizer::GETSFAFROMMBSOL view(n, formula::sb(), formula::mbset(), optimizer::state());
  view.GETADATA();
  std::vector<std::string> s;
  for (const auto& g : formula::sb().ingredients) s.push_back(formula::trim(g.cells[formula::YMACOZUM]));
  return s;
}

std::vector<std::string> saved_shares(const formula::Formula& f) {
  std::vector<std::string> s;
  for (const auto& g : f.ingredients) s.push_back(formula::trim(g.cells[formula::YMKCOZUM]));
  return s;
}

} // namespace

TEST_F(MultiMixTest, NewSetIsSolvedSavedAndOpenedAgain) {
  new_set_of_three();
  ASSERT_EQ(feed_codes_seen.size(), 3u);
  EXPECT_EQ(feed_codes_seen[1].code, "BR-2");
  EXPECT_EQ(feed_codes_seen[1].file, "BR2.QXD");
  ASSERT_TRUE(mm().loaded());
  EXPECT_TRUE(mm().LYENISET);
  const auto& rows = formula::mbset().members;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].KNAME, "BR-3");
  EXPECT_EQ(rows[2].PAMOUNT, "5");
  EXPECT_EQ(rows[2].DFPAN, "BR3.QXD");
  // Every formula's saved shares sum to 100 %, so the saved tons are the amounts.
  const auto& G = formula::mbset();
  EXPECT_NEAR(G.NMBKCOZTON, 35.0, 1e-6);
  EXPECT_FALSE(G.set_rows.empty());
  EXPECT_GT(G.NMBKMALIYETI, 0.0);

  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  EXPECT_EQ(G.NMBCOZSAY(), 1);
  EXPECT_EQ(G.CMBOPTI(), "E");
  EXPECT_NEAR(G.NMBCOZTON, 35.0, 1e-3);
  EXPECT_TRUE(formula::mbset().LSETDEG());
  // The set's cost in money: tons x price per kg x 10 (Krş/Kg gives TL).
  double cost = 0;
  for (const auto& m : formula::mbset().merged.ingredients)
    cost += value(m.cells[formula::YMACOZUM]) / 100.0 * value(m.cells[formula::YMPRICE]);
  EXPECT_NEAR(G.NMBMALIYETI, cost * 10.0, 0.05);
  const std::vector<std::string> first = shares_of(1);
  const std::vector<std::string> third = shares_of(3);

  // Close: the new set is saved under a name, then its formulas get their shares.
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes});
  set_name = "etlik seti";
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_FALSE(mm().loaded());
  const fs::path set_file = data_folder() / "etlik seti.QEN";
  ASSERT_TRUE(fs::exists(set_file));
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Aktif seti kaydetmek istiyor musunuz?",
                                                   "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"}));
  // The set file as another reader sees it.
  const std::string dump = python(
      "import dbfread,sys\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp1254'):\n"
      "  print(r['KNAME'].strip(), r['PAMOUNT'].strip(), r['DFPAN'].strip(), r['DESCRI'].strip())\n",
      set_file);
  EXPECT_EQ(dump, "BR-1 10 BR1.QXD Etlik Seti\nBR-2 20 BR2.QXD \nBR-3 5 BR3.QXD \n");

  // Opened again, each formula carries its share of the set's solution as saved solution.
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  EXPECT_EQ(formula::mbset().CMBSETTANIM, "Etlik Seti");
  const auto& objs = formula::mbset().members;
  ASSERT_EQ(objs.size(), 3u);
  EXPECT_EQ(saved_shares(*objs[0].object), first);
  EXPECT_EQ(saved_shares(*objs[2].object), third);
  // Its saved cost is the cost of that share.
  double unit = 0;
  for (const auto& g : objs[0].object->ingredients) unit += value(g.cells[formula::YMKCOZUM]) / 100.0 * value(g.cells[formula::YMPRICE]);
  EXPECT_NEAR(objs[0].object->NFKCMALIYETI, unit, 0.002);

  // The same set, solved again, agrees with GLPK.
  mixes::MB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  const test::GlpkVerdict g = test::glpsol_solve(opt.problem());
  ASSERT_TRUE(g.ran) << g.output;
  EXPECT_EQ(g.status, "OPTIMAL");
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-6 * std::max(1.0, std::fabs(g.objective)));
  EXPECT_NEAR(opt.solution().objective * 10.0, cost * 10.0, 0.05);
}

TEST_F(MultiMixTest, AmountsAndFormulaListKeepUnsavedEdits) {
  new_set_of_three();
  std::vector<std::string> opened;
  mm().hooks.open_window = [&](const std::string& cls) {
    opened.push_back(cls);
    return true;
  };
  int formula_windows_closed = 0;
  mm().hooks.close_formula_windows = [&] { ++formula_windows_closed; };

  // A set-wide limit and an invalid ingredient.
  auto& G = formula::mbset();
  G.set_rows[0].cells[formula::YMULIMIT] = "      5.000";
  formula::set_shared_validity(formula::mbset(), formula::row_code(G.set_rows[1].cells), false);
  const std::string code0 = G.set_rows[0].cells[formula::YMKOD];

  // Formula 1 in the formula windows: a price edited there.
  mm().choose_set_formula(2);
  EXPECT_EQ(mm().NSETFORMUL(), 1u);
  EXPECT_EQ(formula::sb().SFKOD, "BR-1");
  EXPECT_EQ(opened.back(), mixes::kIngredientWindow);
  EXPECT_TRUE(mm().LSFMENUACIK());
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     99.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  formula::sb().changed(0);

  // New amounts: the edit goes back into the set and is not read again from disk.
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "12"}, {"BR-2", "20"}, {"BR-3", "5"}};
  ASSERT_TRUE(mm().URETMIKDEG());
  EXPECT_GE(formula_windows_closed, 1);
  EXPECT_EQ(mm().NSETFORMUL(), 0u);
  EXPECT_FALSE(mm().LSFMENUACIK());
  EXPECT_EQ(proposed_seen.size(), 3u);
  EXPECT_EQ(proposed_seen[0].amount, "10");
  const auto& set = formula::mbset();
  EXPECT_EQ(set.members[0].PAMOUNT, "12");
  EXPECT_TRUE(mm().LSETLISTDEG());
  EXPECT_TRUE(set.LSETDEG());
  EXPECT_EQ(set.members[0].object->ingredients[0].cells[formula::YMPRICE], "     99.000");
  EXPECT_TRUE(set.members[0].object->LFDEG());
  EXPECT_EQ(formula::mbset().merged.ingredients[0].cells[formula::YMPRICE], "     99.000");
  EXPECT_NEAR(G.NMBKCOZTON, 37.0, 1e-6);
  EXPECT_EQ(G.set_rows[0].cells[formula::YMKOD], code0);
  EXPECT_EQ(G.set_rows[0].cells[formula::YMULIMIT], "      5.000");
  EXPECT_FALSE(G.set_rows[1].valid);

  // One formula taken out: the others keep their amounts and edits.
  add_remove = mixes::AddRemoveChoice{{{"BR-1", "BR1.QXD"}, {"BR-3", "BR3.QXD"}}, false, true};
  ASSERT_TRUE(mm().FEKLE_CIKAR());
  ASSERT_EQ(set.members.size(), 2u);
  EXPECT_EQ(set.members[0].PAMOUNT, "12");
  EXPECT_EQ(set.members[1].KNAME, "BR-3");
  EXPECT_EQ(set.members[0].object->ingredients[0].cells[formula::YMPRICE], "     99.000");

  // Put back: the amount dialog proposes the set's amounts and 1.000 for the new one.
  add_remove = mixes::AddRemoveChoice{{{"BR-1", "BR1.QXD"}, {"BR-3", "BR3.QXD"}, {"BR-2", "BR2.QXD"}}, true, false};
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "12"}, {"BR-3", "5"}, {"BR-2", "20"}};
  ASSERT_TRUE(mm().FEKLE_CIKAR());
  ASSERT_EQ(proposed_seen.size(), 3u);
  EXPECT_EQ(proposed_seen[0].amount, "12");
  EXPECT_EQ(proposed_seen[2].amount, "1.000");
  ASSERT_EQ(set.members.size(), 3u);
  EXPECT_EQ(set.members[2].DFPAN, "BR2.QXD");

  // Refusals leave the set as it is.
  std::string why;
  EXPECT_FALSE(mm().set_formulas({set.members[0]}, &why));
  EXPECT_EQ(why, "En az iki formül gerekir...");
  add_remove = mixes::AddRemoveChoice{{{"BR-1", "BR1.QXD"}}, false, true};
  script->clear();
  EXPECT_FALSE(mm().FEKLE_CIKAR());
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"En az iki formül seçilmesi gerekir..."}));
  // Every chosen formula is in the set already, as many as it has: nothing changes.
  add_remove = mixes::AddRemoveChoice{{{"BR-1", "BR1.QXD"}, {"BR-3", "BR3.QXD"}, {"BR-2", "BR2.QXD"}}, true, false};
  EXPECT_FALSE(mm().FEKLE_CIKAR());
  EXPECT_EQ(set.members.size(), 3u);
  // Amounts not edited: nothing changes.
  amounts_changed = false;
  EXPECT_FALSE(mm().URETMIKDEG());

  // Close: the set-wide limit is kept in no file, so the close asks first; refused, the set stays.
  script->clear();
  script->answer(MsgAnswer::No);
  ASSERT_FALSE(mm().FILECLOSE());
  EXPECT_TRUE(mm().loaded());
  const std::string limits_lost =
      "Set geneli sabit, alt ve üst sınır miktarları set dosyasına kaydedilmez; set kapanınca kaybolur.\n\n"
      "Seti kapatmak istiyor musunuz?";
  EXPECT_EQ(box_texts(), (std::vector<std::string>{limits_lost}));
  // Then the changed set rows and the formulas are offered for saving; both refused.
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(box_texts(), (std::vector<std::string>{limits_lost, "Aktif seti kaydetmek istiyor musunuz?",
                                                   "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"}));
}

TEST_F(MultiMixTest, SwitchingFormulasWritesEachBackToItsOwnPlace) {
  new_set_of_three();
  // The formula's ingredient window, as the shell opens, shows and closes it.
  bool window_open = false;
  mm().hooks.open_window = [&](const std::string& w) {
    if (w == mixes::kIngredientWindow) window_open = true;
    return true;
  };
  mm().hooks.show_window = [&](const std::string& w) { return window_open && w == mixes::kIngredientWindow; };
  mm().hooks.close_formula_windows = [&] { window_open = false; };
  mm().choose_set_formula(2);
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     11.000";
  formula::sb().ingredients[1].in_stock = false;
  formula::sb().changed(0);
  const int priced = formula::row_code(formula::sb().ingredients[0].cells);
  const int invalid = formula::row_code(formula::sb().ingredients[1].cells);
  // Another formula chosen: formula 1 goes back to place 1, formula 2 comes in.
  // The price typed in formula 1's window is the set's now, in every formula.
  mm().choose_set_formula(3);
  const auto& objs = formula::mbset().members;
  EXPECT_EQ(objs[0].object->ingredients[0].cells[formula::YMPRICE], "     11.000");
  EXPECT_EQ(objs[0].object->SFKOD, "BR-1");
  EXPECT_EQ(objs[1].object->ingredients[0].cells[formula::YMPRICE], "     11.000");
  EXPECT_EQ(formula::sb().ingredients[0].cells[formula::YMPRICE], "     11.000");
  EXPECT_EQ(formula::sb().SFKOD, "BR-2");
  EXPECT_EQ(mm().NSETFORMUL(), 2u);
  // The merged rows the solve reads and the set-wide rows say the same, the flag too.
  const auto& M = formula::mbset().merged;
  for (std::size_t j = 0; j < M.ingredients.size(); ++j) {
    const int code = formula::row_code(M.ingredients[j].cells);
    if (code == priced) {
      EXPECT_EQ(M.ingredients[j].cells[formula::YMPRICE], "     11.000") << M.ingredients[j].name;
    }
    if (code == invalid) {
      EXPECT_FALSE(M.ingredients[j].in_stock) << M.ingredients[j].name;
    }
  }
  const auto& U = formula::mbset();
  for (std::size_t j = 0; j < U.set_rows.size(); ++j) {
    if (formula::row_code(U.set_rows[j].cells) == priced) {
      EXPECT_EQ(U.set_rows[j].cells[formula::YMPRICE], "     11.000");
    }
    if (formula::row_code(U.set_rows[j].cells) == invalid) {
      EXPECT_FALSE(U.set_rows[j].valid);
    }
  }
  // The same item again does nothing.
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     12.000";
  mm().choose_set_formula(3);
  EXPECT_EQ(formula::sb().ingredients[0].cells[formula::YMPRICE], "     12.000");
  // Back to all formulas, unedited: nothing is written into the set.
  formula::sb().set_object_current();
  mm().choose_set_formula(1);
  EXPECT_EQ(mm().NSETFORMUL(), 0u);
  EXPECT_NE(objs[1].object->ingredients[0].cells[formula::YMPRICE], "     12.000");
  EXPECT_TRUE(formula::sb().ingredients.empty());
  EXPECT_FALSE(mm().LSFMENUACIK());

  // After a solve the formula windows show the formula's share of the set's solution.
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  const std::vector<std::string> shares = shares_of(3);
  mm().choose_set_formula(4);
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 1);
  EXPECT_EQ(formula::sb().CSBOPTI(), "E");
  std::vector<std::string> shown;
  for (const auto& g : formula::sb().ingredients) shown.push_back(formula::trim(g.cells[formula::YMACOZUM]));
  EXPECT_EQ(shown, shares);
  EXPECT_EQ(mm().CSFDATAFILE, "BR3.QXD");
}

TEST_F(MultiMixTest, ASolveWithoutOptimumIsNotSavedAsTheSolution) {
  new_set_of_three();
  set_name = "SET";
  ASSERT_TRUE(mm().FILESAVE());
  const fs::path file2 = data_folder() / "BR2.QXD";
  const std::string before = test::read_file(file2);
  // A set-wide upper limit no mix can keep: total tons of the first ingredient at 0.
  auto& G = formula::mbset();
  for (auto& r : G.set_rows) r.cells[formula::YMFIX] = "      0.000";
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::NotOptimal);
  EXPECT_EQ(G.CMBOPTI(), "H");
  // Formula 2 edited in the windows after that solve, then saved with the set.
  mm().hooks.open_window = [](const std::string&) { return true; };
  mm().choose_set_formula(3);
  EXPECT_EQ(formula::sb().CSBOPTI(), "H");
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     11.000";
  formula::sb().changed(formula::OpenFormula::kIngredients);
  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(mm().FILESAVE());
  // The price is saved; the saved solution is the one the file had.
  formula::SFD_MANUPLATION reread(nullptr, "BR2.QXD", "BR-2");
  ASSERT_EQ(reread.RESULT, 1);
  EXPECT_EQ(reread.ingredients[0].cells[formula::YMPRICE], "     11.000");
  EXPECT_EQ(saved_shares(reread), saved_shares(*formula::mbset().members[1].object));
  EXPECT_NE(before, test::read_file(file2));
}

TEST_F(MultiMixTest, AFormulaThatCannotBeWrittenKeepsTheSetOpen) {
  new_set_of_three();
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  set_name = "SET";
  {
    // Set files are written; formula files fail.
    test::ScopedIoFault fault([](io_testing::Step step, const fs::path& file) {
      return step == io_testing::Step::Rename && file.extension() == ".QXD" ? EIO : 0;
    });
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});
    EXPECT_FALSE(mm().FILECLOSE());
  }
  EXPECT_TRUE(mm().loaded());
  EXPECT_TRUE(formula::mbset().LSETDEG());
  EXPECT_TRUE(formula::mbset().members[0].object->LFDEG());
  bool reported = false;
  for (const std::string& t : box_texts()) reported = reported || t.find("kaydedilemedi") != std::string::npos;
  EXPECT_TRUE(reported);
  // Once the files can be written, the close goes through.
  script->clear();
  script->answer(MsgAnswer::Yes);
  EXPECT_TRUE(mm().FILECLOSE());
  EXPECT_FALSE(mm().loaded());
}

TEST_F(MultiMixTest, SetSavesOverAnotherProgramsChangesAskFirst) {
  new_set_of_three();
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  set_name = "SET";
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes});
  ASSERT_TRUE(mm().FILECLOSE());
  const fs::path set_file = data_folder() / "SET.QEN", br2 = data_folder() / "BR2.QXD";
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  std::vector<fs::path> asked;
  bool overwrite = false;
  mm().hooks.overwrite_changed = [&](const std::vector<fs::path>& files) {
    asked.insert(asked.end(), files.begin(), files.end());
    return overwrite;
  };

  // A second program on the same data root: the open set is refused to it, but
  // one of the set's formulas it opens, changes and saves.
  std::string other_price;
  {
    Session second;
    mixes::set_quiet_hooks();  // the second program's shell, without windows
    ScopedScriptedMessages second_script;
    ASSERT_TRUE(startup::read_folders(nullptr));
    ASSERT_TRUE(startup::choose_farm(kBaseFarm, nullptr));
    mixes::multi_mix().hooks.tell = test::scripted_notices();
    EXPECT_FALSE(mixes::multi_mix().DOOPENFILE_MB(set_file.string()));
    ASSERT_FALSE(second_script->shown().empty());
    EXPECT_EQ(second_script->shown().back().text,
              "SET.QEN seti açılamadı: set başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
    ASSERT_TRUE(mixes::single_mix().DOOPENFILE_SB(br2.string()));
    formula::sb().ingredients[0].cells[formula::YMPRICE] = "     77.000";
    formula::sb().mark_changed(formula::Formula::kIngredients);
    ASSERT_TRUE(mixes::single_mix().KAYDET());
    mixes::single_mix().CLOSEDATA();
  }
  const std::string theirs = test::read_file(br2);

  // The set's formulas take the set's solution: the changed one only after "yes".
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  script->clear();
  script->answer(MsgAnswer::Yes);
  EXPECT_FALSE(mm().TSETVERIKAYDET());
  EXPECT_EQ(asked, std::vector<fs::path>{br2});
  EXPECT_EQ(test::read_file(br2), theirs);
  EXPECT_TRUE(formula::mbset().members[1].object->LFDEG());
  // Nothing was written: the formulas of a set are saved all or none.
  EXPECT_TRUE(formula::mbset().members[0].object->LFDEG());
  overwrite = true;
  script->answer(MsgAnswer::Yes);
  EXPECT_TRUE(mm().TSETVERIKAYDET());
  EXPECT_NE(test::read_file(br2), theirs);
  EXPECT_EQ(asked.size(), 2u);

  // The set file itself, rewritten behind the program's back (by a tool that
  // does not lock; here only the header's day of last update), is not
  // overwritten unasked either.
  std::string bytes = test::read_file(set_file);
  bytes[3] = bytes[3] == 1 ? 2 : 1;
  {
    const test::OutsideWrites tool;
    ASSERT_TRUE(write_file_atomically(set_file, bytes));
  }
  overwrite = false;
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(asked.back(), set_file);
  overwrite = true;
  EXPECT_TRUE(mm().FILESAVE());
  EXPECT_EQ(asked.size(), 4u);
}

struct OpenCase {
  const char* name;
  const char* path;      // below the data folder
  const char* message;   // the box shown, "" for none
};

TEST_F(MultiMixTest, OpenRefusesWhatIsNoUsableSetFile) {
  three_formulas();
  // A set file of one row.
  const fs::path one = data_folder() / "BIR.QEN";
  ASSERT_TRUE(formula::CREATE_MB_DATAFILE(one));
  {
    const test::OutsideWrites fixture;
    DbfTable t;
    ASSERT_TRUE(t.open(one, OpenOptions{false, false}));
    t.go_top();
    ASSERT_TRUE(t.put_text("KNAME", "BR-1") && t.put_text("PAMOUNT", "5") && t.put_text("DFPAN", "BR1.QXD"));
    t.close();
  }
  // The same set whose header counts none of its records.
  {
    std::string bytes = test::read_file(one);
    bytes[4] = 0;
    std::ofstream(data_folder() / "YALAN.QEN", std::ios::binary) << bytes;
  }
  // The same set under a name that is only an extension.
  fs::copy_file(one, data_folder() / ".QEN");
  const OpenCase cases[] = {
      {"not a set file", "BR1.QXD", "BR1.QXD dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."},
      {"header counting too few records", "YALAN.QEN",
       "YALAN.QEN veri dosyası açılamadı! : Dosya bozuk: YALAN.QEN: dosya başlıktaki 0 kayıttan uzun (başlığın "
       "saymadığı 1 kayıt var)"},
      {"too short", "QEN", "QEN dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."},
      {"only an extension", ".QEN", ".QEN dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."},
      {"missing", "YOK.QEN", "YOK.QEN dosyası bulunamıyor..."},
      {"one formula", "BIR.QEN", "Okunan, geçerli formül sayısı yeterli değil!"},
  };
  for (const OpenCase& c : cases) {
    script->clear();
    EXPECT_FALSE(mm().DOOPENFILE_MB((data_folder() / c.path).string())) << c.name;
    EXPECT_EQ(box_texts(), (std::vector<std::string>{c.message})) << c.name;
    EXPECT_FALSE(mm().loaded()) << c.name;
    EXPECT_FALSE(mm().set_file_open()) << c.name;
  }
  EXPECT_FALSE(mm().DOOPENFILE_MB(""));

  // A set file written in lower case opens; opening it again changes nothing.
  script_prompts();
  chosen = mixes::NewSetChoice{{1, 3}, "İki"};
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "4"}, {"BR-3", "6"}};
  ASSERT_TRUE(mm().FILENEW());
  set_name = "iki.qen";  // the typed extension is not doubled
  ASSERT_TRUE(mm().FILESAVE());
  EXPECT_EQ(mm().set_file(), data_folder() / "iki.QEN");
  ASSERT_TRUE(mm().FILECLOSE());
  fs::rename(data_folder() / "iki.QEN", data_folder() / "iki.qen");
  ASSERT_TRUE(mm().DOOPENFILE_MB((data_folder() / "iki.qen").string()));
  formula::mbset().members[0].PAMOUNT = "99";
  EXPECT_FALSE(mm().DOOPENFILE_MB((data_folder() / "iki.qen").string()));
  EXPECT_EQ(formula::mbset().members[0].PAMOUNT, "99");
}

// The status bar says the changes are saved only after the question whether
// the formulas are saved too has been answered.
TEST_F(MultiMixTest, TheSavedStatusFollowsTheFormulasQuestion) {
  new_set_of_three();
  set_name = "ILK";
  std::string status, status_at_question;
  int questions = 0;
  mm().hooks.status = [&](const std::string& s) { status = s; };
  mm().hooks.ask = [&](const Notice&, MsgButtons) {
    ++questions;
    status_at_question = status;
    return MsgAnswer::No;
  };
  formula::mbset().mark_changed();
  ASSERT_TRUE(mm().FILESAVE());
  ASSERT_EQ(questions, 1);
  EXPECT_NE(status_at_question, mixes::kSavedStatus);
  EXPECT_EQ(status, mixes::kSavedStatus);
}

TEST_F(MultiMixTest, SaveAsWritesTheSetUnderANewNameInTheDataFolder) {
  new_set_of_three();
  set_name = "ILK";
  ASSERT_TRUE(mm().FILESAVE());
  std::string status;
  mm().hooks.status = [&](const std::string& s) { status = s; };
  const fs::path first = data_folder() / "ILK.QEN";
  struct Case {
    std::string chosen;
    std::string status;
    bool ok;
  };
  const Case cases[] = {
      {"", "Geçerli dosya adı girilmedi...", false},
      {first.string(), "Açık dosyayı kendi üzerine farklı kaydetme teşbbüsü...", false},
      {(data_folder() / "ikinci.se").string(), "Dosya başarıyla kaydedildi...", true},
  };
  for (const Case& c : cases) {
    status.clear();
    mm().hooks.choose_save_as = [&](const std::string&) { return c.chosen; };
    EXPECT_EQ(mm().FILESAVEAS(), c.ok) << c.chosen;
    EXPECT_EQ(status, c.status) << c.chosen;
  }
  // The base name is cleaned and upper-cased; the set now lives in the new file,
  // which it holds alone, and has let go of the old one.
  const fs::path second = data_folder() / "İKİNCİ_SE.QEN";
  EXPECT_EQ(mm().set_file(), second);
  EXPECT_TRUE(fs::exists(first));
  std::string why;
  FileGuard other_program;
  EXPECT_FALSE(other_program.attach(second, FileGuard::Use::Alone, &why));
  EXPECT_TRUE(other_program.attach(first, FileGuard::Use::Alone, &why)) << why;
  other_program.release();
  EXPECT_FALSE(fs::exists(FileGuard::lock_file_of(first)));

  // A name that is only an extension gets one, so that the set file opens.
  mm().hooks.choose_save_as = [&](const std::string&) { return (data_folder() / ".QEN").string(); };
  ASSERT_TRUE(mm().FILESAVEAS());
  EXPECT_EQ(mm().set_file(), data_folder() / ".QEN.QEN");
  EXPECT_FALSE(fs::exists(data_folder() / ".QEN"));
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_TRUE(mm().DOOPENFILE_MB((data_folder() / ".QEN.QEN").string())) << testing::PrintToString(box_texts());
}

// İptal on the formulas' question of a new set's first save, of a Save As to
// a new name and of a Save As over another set: no file is made or changed
// (byte for byte, lock files too), the replace question came once (when there
// was a file to replace), the caption stays, and the set keeps its file and
// that file's lock; the next Kaydet writes the file the caption names.
TEST_F(MultiMixTest, CancellingASaveIntoANewFileChangesNoFile) {
  three_formulas_to_choose();
  for (const char* name : {"DIGER", "ESKI"}) {
    ASSERT_TRUE(mm().FILENEW());
    set_name = name;
    script->answer(MsgAnswer::Yes);
    ASSERT_TRUE(mm().FILECLOSE());
  }
  const fs::path eski = data_folder() / "ESKI.QEN";
  std::string caption;
  mm().hooks.caption = [&](const std::string& c) { caption = c; };
  auto folder_bytes = [this] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(data_folder()))
      if (e.is_regular_file()) files[e.path().filename().string()] = test::read_file(e.path());
    return files;
  };
  struct Case {
    const char* how;
    bool new_set;        // a new set's Kaydet, else ESKI's Farklı Kaydet
    const char* target;  // the name typed or chosen
  };
  double price = 17;
  const Case cases[] = {{"a new set's first save", true, "hafta1"},
                        {"Save As to a new name", false, "YENI"},
                        {"Save As over another set", false, "DIGER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.new_set) {
      ASSERT_TRUE(mm().FILENEW());
    } else {
      ASSERT_TRUE(mm().DOOPENFILE_MB(eski.string()));
    }
    // A new amount, and corn's price changed for the whole set: the set file
    // and the formulas are to be saved.
    std::string why;
    price += 0.25;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", formula::trim(format_number(price, 11, 2))}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) << why;
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(set, corn, format_number(price, 11, 3)), 2u);
    const fs::path target = data_folder() / (std::string(c.target) + ".QEN");
    const bool existed = fs::exists(target);
    const auto before = folder_bytes();
    const std::string caption_before = caption;
    const fs::path file_before = mm().set_file();
    script->clear();
    if (existed) script->answer(MsgAnswer::Yes);  // replace it
    script->answer(MsgAnswer::Cancel);             // the formulas' question
    if (c.new_set) {
      set_name = c.target;
      EXPECT_FALSE(mm().FILESAVE());
    } else {
      mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
      EXPECT_FALSE(mm().FILESAVEAS());
    }
    std::size_t replace_questions = 0;
    for (const std::string& t : box_texts()) replace_questions += t.find("Dosyası mevcut!") != std::string::npos;
    EXPECT_EQ(replace_questions, existed ? 1u : 0u) << testing::PrintToString(box_texts());
    EXPECT_EQ(folder_bytes(), before);
    EXPECT_EQ(caption, caption_before);
    EXPECT_EQ(mm().set_file(), file_before);
    FileGuard other_program;
    if (!file_before.empty()) {
      EXPECT_FALSE(other_program.attach(file_before, FileGuard::Use::Alone, &why));
    }
    EXPECT_TRUE(other_program.attach(target, FileGuard::Use::Alone, &why)) << why;
    other_program.release();

    // Kaydet: the file the caption names (a new set's, named again).
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    const fs::path saved = c.new_set ? target : eski;
    EXPECT_EQ(mm().set_file(), saved);
    EXPECT_NE(caption.find(saved.filename().string()), std::string::npos) << caption;
    EXPECT_NE(test::read_file(saved), c.new_set ? std::string() : before.at("ESKI.QEN"));
    if (!c.new_set) {
      if (existed) {
        EXPECT_EQ(test::read_file(target), before.at(target.filename().string()));
      } else {
        EXPECT_FALSE(fs::exists(target));
      }
    }
    script->clear();
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// A solved set saved twice, the second time after a set-wide limit moved the
// shares: every formula file keeps each row it had, rows without limits too,
// and its saved cost is the cost of the shares saved with it.
TEST_F(MultiMixTest, SavingASolvedSetKeepsEveryRowAndTheCostOfItsShares) {
  three_formulas_to_choose();
  const std::vector<std::string> files = {"BR1.QXD", "BR2.QXD", "BR3.QXD"};
  std::vector<OnDisk> before;
  for (const auto& f : files) before.push_back(on_disk(data_folder() / f));
  // The fixture's formulas hold rows without limits: the fault lost them.
  {
    DbfTable t;
    ASSERT_TRUE(t.open(data_folder() / "BR1.QXD", OpenOptions{true, true}));
    formula::ReadResult r;
    ASSERT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r));
    std::size_t idle = 0;
    for (const auto& b : r.formula.constraints)
      idle += formula::is_blank(b.cells[formula::BMFIX]) && formula::is_blank(b.cells[formula::BMLLIMIT]) &&
              formula::is_blank(b.cells[formula::BMULIMIT]);
    ASSERT_GE(idle, 2u);
  }
  ASSERT_TRUE(mm().FILENEW());
  set_name = "SET";
  auto& G = formula::mbset();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) {
      // The first formula's largest ingredient held to half its tons set-wide.
      std::size_t top = 0;
      for (std::size_t j = 0; j < G.set_rows.size(); ++j)
        if (value(G.set_rows[j].cells[formula::YMACOZUM]) > value(G.set_rows[top].cells[formula::YMACOZUM])) top = j;
      G.set_rows[top].cells[formula::YMULIMIT] =
          format_number(value(G.set_rows[top].cells[formula::YMACOZUM]) / 200.0, 11, 3);
    }
    ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
    script->clear();
    script->answer(MsgAnswer::Yes);
    ASSERT_TRUE(mm().FILESAVE());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const OnDisk now = on_disk(data_folder() / files[i]);
      EXPECT_EQ(now.rows, before[i].rows) << files[i];
      EXPECT_EQ(now.matrix_rows, before[i].matrix_rows) << files[i];
      EXPECT_NEAR(now.saved_cost, now.cost_of_shares, 0.002) << files[i];
    }
  }
  // The second solve moved the first formula's shares, so its cost changed.
  EXPECT_NE(on_disk(data_folder() / files[0]).cost_of_shares, 0.0);
}

// A set whose rows name another set, the set itself, and a set table under a
// formula's name: opening it rewrites none of them; each is refused with why.
TEST_F(MultiMixTest, OpeningASetNeverRewritesAFileThatIsNoFormula) {
  three_formulas();
  auto make_set = [](const fs::path& file, const std::vector<formula::SetRow>& rows) {
    ASSERT_TRUE(formula::CREATE_MB_DATAFILE(file));
    DbfTable t;
    ASSERT_TRUE(t.open(file, OpenOptions{false, false}));
    formula::mbset().take_rows(rows);
    ASSERT_TRUE(formula::DOSAVE(formula::mbset(), t));
  };
  const fs::path victim = data_folder() / "VICTIM.QEN", fake = data_folder() / "FAKE.QXD",
                 self = data_folder() / "SELF.QEN";
  make_set(victim, {{"BR-1", "10", "BR1.QXD"}, {"BR-2", "20", "BR2.QXD"}});
  make_set(fake, {{"BR-1", "10", "BR1.QXD"}, {"BR-3", "5", "BR3.QXD"}});
  make_set(self, {{"BR-1", "10", "BR1.QXD"}, {"V", "5", "VICTIM.QEN"}, {"S", "5", "SELF.QEN"},
                  {"F", "5", "FAKE.QXD"}, {"BR-2", "20", "BR2.QXD"}});
  formula::mbset() = formula::SetDocument{};
  const std::string victim_bytes = test::read_file(victim), fake_bytes = test::read_file(fake),
                    self_bytes = test::read_file(self);

  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes});
  ASSERT_TRUE(mm().DOOPENFILE_MB(self.string()));
  EXPECT_TRUE(test::read_file(victim) == victim_bytes) << "VICTIM.QEN was rewritten";
  EXPECT_TRUE(test::read_file(fake) == fake_bytes) << "FAKE.QXD was rewritten";
  EXPECT_TRUE(test::read_file(self) == self_bytes) << "SELF.QEN was rewritten";
  // The three stay in the set, unread: only two formulas are read.
  ASSERT_EQ(formula::mbset().members.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(formula::mbset().formula(i) != nullptr, i == 0 || i == 4) << i;
  const std::string boxes = ::testing::PrintToString(box_texts());
  for (const char* why : {"VICTIM.QEN dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil...",
                          "SELF.QEN dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil...",
                          "FAKE.QXD dosyası bir formül veri dosyası değil; açılmadı..."})
    EXPECT_NE(boxes.find(why), std::string::npos) << why << "\n" << boxes;
  EXPECT_EQ(boxes.find("kayıtlı çözüm yok"), std::string::npos) << boxes;
}

// The bytes of record `n` (1-based) of a table file.
std::string record_bytes(const fs::path& table, std::size_t n) {
  const std::string bytes = test::read_file(table);
  auto word = [&](std::size_t at) { return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8; };
  const std::size_t header = word(8), length = word(10);
  return bytes.substr(header + (n - 1) * length, length);
}

// Rows whose formula cannot be read (a damaged data file, a file that is no
// data file) stay in the set when the user goes on: out of the solve, and
// written back into the set file as they were, until they are taken out.
TEST_F(MultiMixTest, AnUnreadableRowStaysInTheSetFileAsItWas) {
  three_formulas();
  {
    const test::OutsideWrites user;
    ASSERT_TRUE(write_file_atomically(data_folder() / "BOZUK.QXD", "bir tablo değil"));
    ASSERT_TRUE(write_file_atomically(data_folder() / "NOTLAR.TXT", "notlar"));
  }
  const fs::path set_file = data_folder() / "KARMA.QEN";
  ASSERT_TRUE(formula::CREATE_MB_DATAFILE(set_file));
  {
    // Fields as another program may have written them: leading blanks, a lower-case name.
    const test::OutsideWrites other_program;
    DbfTable t;
    ASSERT_TRUE(t.open(set_file, OpenOptions{false, false}));
    const std::vector<std::array<std::string, 3>> rows = {
        {"BR-1", "10", "BR1.QXD"}, {" BZ", "   7.5", "bozuk.qxd"}, {"BR-3", "5", "BR3.QXD"}, {"NT", "1", "NOTLAR.TXT"}};
    t.go_top();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(t.append());
      }
      ASSERT_TRUE(t.put_raw("KNAME", rows[i][0]) && t.put_raw("PAMOUNT", rows[i][1]) && t.put_raw("DFPAN", rows[i][2]));
      ASSERT_TRUE(t.put_text("DESCRI", i == 0 ? "Karma" : ""));
    }
    ASSERT_TRUE(t.commit());
  }
  const std::string damaged = record_bytes(set_file, 2), notes = record_bytes(set_file, 4);

  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  // One question names both rows, and says what going on does with them.
  std::vector<std::string> questions;
  for (const std::string& t : box_texts())
    if (t.find("formül okunamadı") != std::string::npos) questions.push_back(t);
  ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(box_texts());
  EXPECT_EQ(questions[0].rfind("2 formül okunamadı:\r\n\r\nBZ(bozuk.qxd): ", 0), 0u) << questions[0];
  EXPECT_NE(questions[0].find("\r\nNT(NOTLAR.TXT): NOTLAR.TXT dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."),
            std::string::npos)
      << questions[0];
  EXPECT_NE(questions[0].find("bu formüller sette kalır"), std::string::npos) << questions[0];
  const formula::SetDocument& set = formula::mbset();
  ASSERT_EQ(set.members.size(), 4u);
  EXPECT_TRUE(set.members[1].unreadable);
  EXPECT_TRUE(set.members[3].unreadable);

  // The two formulas that were read are solved without the others, and the set is
  // saved with them.
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  for (const auto& m : set.merged.ingredients) EXPECT_TRUE(m.formula == "BR-1" || m.formula == "BR-3") << m.formula;
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(mm().FILESAVE());
  EXPECT_EQ(record_bytes(set_file, 2), damaged);
  EXPECT_EQ(record_bytes(set_file, 4), notes);
  EXPECT_EQ(python("import dbfread,sys\n"
                   "print(len(list(dbfread.DBF(sys.argv[1], encoding='cp1254'))))\n",
                   set_file),
            "4\n");

  // Taken out, they are gone at the next save.
  script_prompts();
  add_remove = mixes::AddRemoveChoice{{{"BR-1", "BR1.QXD"}, {"BR-3", "BR3.QXD"}}, false, true};
  ASSERT_TRUE(mm().FEKLE_CIKAR());
  script->answer(MsgAnswer::No);
  ASSERT_TRUE(mm().FILESAVE());
  EXPECT_EQ(python("import dbfread,sys\n"
                   "for r in dbfread.DBF(sys.argv[1], encoding='cp1254'): print(r['KNAME'].strip())\n",
                   set_file),
            "BR-1\nBR-3\n");
}

// Formulas saved through another set disagree on corn's price and wheat's flag:
// the opened set has one of each, its set-wide row's, in every formula, and the
// solve charges what the set shows.
TEST_F(MultiMixTest, OpenedSetGivesEveryFormulaItsOnePriceAndFlag) {
  three_formulas_to_choose();
  edit_formula_file("BR2.QXD", [](formula::OpenFormula& f) { ingredient(f, "Mısır").cells[formula::YMPRICE] = "     12.000"; });
  edit_formula_file("BR3.QXD", [](formula::OpenFormula& f) { ingredient(f, "Buğday").in_stock = false; });
  ASSERT_TRUE(mm().FILENEW());
  const auto& G = formula::mbset();
  std::string corn_price;
  bool wheat_valid = false;
  for (const formula::SetWideRow& r : G.set_rows) {
    if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn_price = r.cells[formula::YMPRICE];
    if (formula::trim(r.cells[formula::YMNAME]) == "Buğday") wheat_valid = r.valid;
  }
  ASSERT_FALSE(corn_price.empty());
  for (const auto& m : formula::mbset().members) {
    const auto& o = m.object;
    EXPECT_EQ(o->ingredients[std::size_t(o->find_ingredient("Mısır"))].cells[formula::YMPRICE], corn_price) << o->SFKOD;
    EXPECT_EQ(o->ingredients[std::size_t(o->find_ingredient("Buğday"))].in_stock, wheat_valid) << o->SFKOD;
  }
  EXPECT_TRUE(formula::mbset().members[1].object->LFDEG()) << "its file holds another price";
  const auto& M = formula::mbset().merged;
  for (std::size_t j = 0; j < M.ingredients.size(); ++j)
    if (formula::trim(M.ingredients[j].name).ends_with("Mısır")) {
      EXPECT_EQ(M.ingredients[j].cells[formula::YMPRICE], corn_price);
    }
}

// Opening a set whose formulas disagree on an ingredient's price or stock flag
// tells, before anything is solved or saved and in one box, every formula row
// that takes the set's value (the first formula's) in place of its own, with
// both values: a price above or below, a flag either way, a price a later
// formula lacks and one the first formula lacks. A set whose formulas agree says
// nothing, nor does a reload of the open set; a formula that joins the set is
// told the same way.
TEST_F(MultiMixTest, OpeningASetTellsWhichFormulasTakeItsPricesAndFlags) {
  three_formulas_to_choose();
  set_formula("BR4.QXD", 1, 20.0, "BR-4");
  script->clear();
  ASSERT_TRUE(mm().FILENEW());
  EXPECT_EQ(box_texts(), std::vector<std::string>{}) << "the formulas agree";
  std::string why;
  set_name = "ETLIK";
  ASSERT_TRUE(mm().FILESAVE());
  ASSERT_TRUE(mm().FILECLOSE());
  const fs::path set_file = data_folder() / "ETLIK.QEN";

  auto price_on_disk = [this](const char* file, const char* name) {
    DbfTable t;
    EXPECT_TRUE(t.open(data_folder() / file, OpenOptions{true, true}));
    formula::ReadResult r;
    EXPECT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r));
    return formula::trim(ingredient(r.formula, name).cells[formula::YMPRICE]);
  };
  const std::string oil = price_on_disk("BR1.QXD", "Soya Yağı"), methionine = price_on_disk("BR2.QXD", "DL-Metiyonin");
  auto price = [](formula::OpenFormula& f, const char* name, const std::string& text) {
    ingredient(f, name).cells[formula::YMPRICE] = text;
  };
  edit_formula_file("BR1.QXD", [&](formula::OpenFormula& f) {
    price(f, "Mısır", "     11.500");
    price(f, "Soya Küs. %44", "     20.000");
    price(f, "DL-Metiyonin", "           ");
    ingredient(f, "Buğday").in_stock = false;
  });
  edit_formula_file("BR2.QXD", [&](formula::OpenFormula& f) {
    price(f, "Mısır", "     11.900");
    price(f, "Soya Küs. %44", "     21.000");
    ingredient(f, "Tuz").in_stock = false;
  });
  edit_formula_file("BR3.QXD", [&](formula::OpenFormula& f) {
    price(f, "Mısır", "      11.50");  // the set's price, written another way
    price(f, "Soya Küs. %44", "     20.000");
    price(f, "Soya Yağı", "           ");
  });
  edit_formula_file("BR4.QXD", [&](formula::OpenFormula& f) {
    price(f, "Mısır", "     12.300");
    price(f, "Soya Küs. %44", "     20.000");
  });
  std::vector<std::string> before;
  for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "ETLIK.QEN"}) before.push_back(test::read_file(data_folder() / f));

  const std::string intro =
      "Sette her yem maddesinin tek bir fiyatı ve stok durumu vardır (set açılırken o yem maddesini içeren ilk "
      "formülden alınır). Aşağıdaki formüller kendi değerleri yerine setinkini alır; set kaydedilirse bunlar formül "
      "dosyalarına da yazılır:\r\n";
  script->clear();
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  ASSERT_EQ(script->shown().size(), 1u) << testing::PrintToString(box_texts());
  const MessageBoxRequest& box = script->shown()[0];
  EXPECT_EQ(box.title, "Uyarı...");
  EXPECT_EQ(box.icon, MsgIcon::Exclamation);
  EXPECT_EQ(box.text, intro +
                          "\r\nBR-2 - Mısır: fiyat 11.900 → 11.500"
                          "\r\nBR-2 - Buğday: stokta → stokta yok"
                          "\r\nBR-2 - Soya Küs. %44: fiyat 21.000 → 20.000"
                          "\r\nBR-2 - Tuz: stokta yok → stokta"
                          "\r\nBR-2 - DL-Metiyonin: fiyat " + methionine + " → boş"
                          "\r\nBR-3 - Buğday: stokta → stokta yok"
                          "\r\nBR-3 - Soya Yağı: fiyat boş → " + oil +
                          "\r\nBR-3 - DL-Metiyonin: fiyat " + methionine + " → boş");
  EXPECT_EQ(box.details, "") << "a short list is whole in the text";
  // Told before anything is solved or saved.
  EXPECT_EQ(formula::mbset().NMBCOZSAY(), 0);
  std::vector<std::string> after;
  for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "ETLIK.QEN"}) after.push_back(test::read_file(data_folder() / f));
  EXPECT_EQ(after, before);
  // The set still has one price and flag per ingredient, to be written with the set.
  EXPECT_TRUE(formula::mbset().LSETDEG());
  for (const auto& m : formula::mbset().members) {
    EXPECT_FALSE(ingredient(*m.object, "Buğday").in_stock) << m.KNAME;
    EXPECT_EQ(formula::trim(ingredient(*m.object, "Soya Yağı").cells[formula::YMPRICE]), oil) << m.KNAME;
  }

  // A reload of the open set (new amounts) has nothing more to tell.
  script->clear();
  ASSERT_TRUE(mm().set_amounts({{"BR-1", "12"}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) << why;
  EXPECT_EQ(box_texts(), std::vector<std::string>{});

  // A formula that joins the set: its rows that take the set's values.
  add_remove = mixes::AddRemoveChoice{{{"BR-1", "BR1.QXD"}, {"BR-2", "BR2.QXD"}, {"BR-3", "BR3.QXD"}, {"BR-4", "BR4.QXD"}},
                                      true, false};
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "12"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}};
  ASSERT_TRUE(mm().FEKLE_CIKAR());
  ASSERT_EQ(script->shown().size(), 1u) << testing::PrintToString(box_texts());
  EXPECT_EQ(script->shown()[0].text, intro +
                                         "\r\nBR-4 - Mısır: fiyat 12.300 → 11.500"
                                         "\r\nBR-4 - Buğday: stokta → stokta yok"
                                         "\r\nBR-4 - DL-Metiyonin: fiyat " + methionine + " → boş");
}
