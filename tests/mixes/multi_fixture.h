#pragma once
// Three broiler formulas (starter, grower, finisher) of the starter database,
// each solved and saved so that a set accepts it, with their feed codes
// registered; and scripted answers for the set dialogs.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/set_document.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "mixes/multi_mix.h"
#include "single_fixture.h"
#include "support/killed_child.h"
#include "support/test_env.h"

namespace zeva::shell_test {

class MultiMixTest : public SingleMixTest {
protected:
  static mixes::MultiMix& mm() { return mixes::multi_mix(); }

  // A formula file as it is on disk: its constraint rows, its matrix rows, and
  // its saved cost beside the cost of its saved shares at its prices.
  struct OnDisk {
    std::vector<std::string> rows;
    std::size_t matrix_rows = 0;
    double saved_cost = 0;
    double cost_of_shares = 0;
  };
  static OnDisk on_disk(const std::filesystem::path& file) {
    OnDisk d;
    DbfTable t;
    EXPECT_TRUE(t.open(file, OpenOptions{true, true})) << file;
    formula::ReadResult r;
    EXPECT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r)) << file;
    d.rows = formula::row_names(r.formula.constraints);
    d.matrix_rows = r.formula.ACFMATRIX.size();
    d.saved_cost = r.formula.NFKCMALIYETI;
    auto number = [](std::string text) {
      std::erase(text, '*');
      return text_to_number(formula::trim(text));
    };
    for (const auto& ingredient : r.formula.ingredients)
      d.cost_of_shares +=
          number(ingredient.cells[formula::YMKCOZUM]) / 100.0 * number(ingredient.cells[formula::YMPRICE]);
    return d;
  }

  // The example formula of an animal type with its own protein minimum, solved
  // and saved (so it carries a saved solution), registered under `code`.
  void set_formula(const std::string& file, int animal_type, double protein, const std::string& code) {
    const auto path = data_folder() / file;
    std::string error;
    ASSERT_TRUE(mixes::make_example_formula(path, animal_type, &error)) << error;
    ASSERT_TRUE(sm().DOOPENFILE_SB(path.string(), 'E'));
    auto& f = formula::sb();
    const long hp = f.find_constraint("HP");
    ASSERT_GE(hp, 0);
    f.constraints[std::size_t(hp)].cells[formula::BMLLIMIT] = format_number(protein, 11, 3);
    f.mark_changed(formula::Formula::kConstraints);
    mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::CopyResults);
    ASSERT_TRUE(opt.LOPTI_) << file;
    ASSERT_TRUE(sm().KAYDET());
    sm().CLOSEDATA();
    ASSERT_TRUE(mixes::ADDFEEDKOD(code, "Etlik " + code, file, test::scripted_notices()));
  }

  // A formula file changed as its own windows change it, then saved and closed.
  void edit_formula_file(const std::string& file, const std::function<void(formula::OpenFormula&)>& edit) {
    ASSERT_TRUE(sm().DOOPENFILE_SB((data_folder() / file).string()));
    edit(formula::sb());
    formula::sb().mark_changed(formula::Formula::kIngredients | formula::Formula::kStock);
    ASSERT_TRUE(sm().KAYDET());
    sm().CLOSEDATA();
  }
  // An ingredient row of a formula (which must hold it).
  static formula::FormulaIngredient& ingredient(formula::Formula& f, const std::string& name) {
    const long i = f.find_ingredient(name);
    EXPECT_GE(i, 0) << name;
    return f.ingredients.at(std::size_t(std::max(0L, i)));  // throws, failing the test, when absent
  }

  void three_formulas() {
    set_formula("BR1.QXD", 1, 21.0, "BR-1");
    set_formula("BR2.QXD", 2, 19.5, "BR-2");
    set_formula("BR3.QXD", 3, 18.0, "BR-3");
  }
  // Those three, and two more (BR4.QXD, BR5.QXD); the rows of a set of all five.
  std::vector<mixes::AmountRow> five_formulas() {
    three_formulas();
    set_formula("BR4.QXD", 1, 22.0, "BR-4");
    set_formula("BR5.QXD", 2, 20.5, "BR-5");
    return {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}};
  }

  // Every question of a set's or a formula's save whether to overwrite files
  // another program changed is answered Hayır, the names of the files it asks
  // about added to *asked.
  void overwrite_answered_hayir(std::vector<std::filesystem::path>* asked) {
    const auto hayir = [asked](const std::vector<std::filesystem::path>& files) {
      for (const std::filesystem::path& file : files) asked->push_back(file.filename());
      return false;
    };
    mm().hooks.overwrite_changed = hayir;
    sm().hooks.overwrite_changed = hayir;
  }

  // The set dialogs answer from these.
  void script_prompts() {
    mixes::MultiMixPrompts& p = mm().prompts;
    p.choose_formulas = [this](WindowHandle, const std::vector<mixes::ListRow>& list) {
      feed_codes_seen = list;
      return chosen;
    };
    p.amounts = [this](WindowHandle, const std::vector<mixes::AmountRow>& proposed, bool* changed) {
      proposed_seen = proposed;
      if (changed) *changed = amounts_changed;
      return amounts;
    };
    p.add_remove = [this](WindowHandle, const std::vector<mixes::ListRow>&) { return add_remove; };
    p.new_set_name = [this](WindowHandle) { return set_name; };
  }

  // Answers of the scripted dialogs.
  std::optional<mixes::NewSetChoice> chosen;
  std::optional<std::vector<mixes::AmountRow>> amounts;
  bool amounts_changed = true;
  std::optional<mixes::AddRemoveChoice> add_remove;
  std::optional<std::string> set_name;
  // What they were given.
  std::vector<mixes::ListRow> feed_codes_seen;
  std::vector<mixes::AmountRow> proposed_seen;

  // The three formulas, and the set dialogs answering for a new set of them
  // with 10, 20 and 5 tons.
  void three_formulas_to_choose() {
    three_formulas();
    script_prompts();
    chosen = mixes::NewSetChoice{{1, 2, 3}, "Etlik Seti"};
    amounts = std::vector<mixes::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}};
  }

  // A set of the formulas at `positions` of the feed-code list with these
  // amounts, saved as `name` in the data folder and closed.
  std::filesystem::path saved_set(const std::string& name, const std::vector<std::size_t>& positions,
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

  // The open set changed so that its file and its formulas are to be saved:
  // BR-1's amount is `tons`, corn costs `price` in every formula.
  void change_set(const std::string& tons, const std::string& price) {
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", tons}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) << why;
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(set, corn, price), 2u);
    ASSERT_TRUE(set.LSETDEG());
  }

  // The set file `file` opened, changed (change_set) and saved with its
  // formulas by a program killed at the named step `step` of the save.
  void kill_set_save_at(const std::filesystem::path& file, const std::string& step, const std::string& tons,
                        const std::string& price) {
    bool killed = false;
    test::run_killed_at_step([] { mm().FILESAVE(); }, step, &killed, [&] {
      ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
      change_set(tons, price);
      script->clear();
      script->answer(MsgAnswer::Yes);  // the formulas
    });
    ASSERT_TRUE(killed) << step;
  }

  // The rows of a set file on disk (read from a copy: the open set holds its
  // file alone): code, amount and data-file name.
  static std::vector<std::string> rows_of(const std::filesystem::path& file) {
    const std::filesystem::path copy = test::fresh_dir("okunan") / "KOPYA.QEN";
    std::filesystem::copy_file(file, copy);
    DbfTable t;
    EXPECT_TRUE(t.open(copy, OpenOptions{true, true})) << file;
    formula::SetDocument set;
    formula::READSETDATA(set, t);
    std::vector<std::string> rows;
    for (const formula::SetMember& m : set.members) rows.push_back(m.KNAME + " " + m.PAMOUNT + " " + m.DFPAN);
    return rows;
  }

  // A new set of the three formulas with 10, 20 and 5 tons.
  void new_set_of_three() {
    three_formulas_to_choose();
    ASSERT_TRUE(mm().FILENEW());
  }
};

} // namespace zeva::shell_test
