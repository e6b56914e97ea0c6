#pragma once
// An installed program with the starter reference database in the base farm and
// an empty feed-code table.
#include <filesystem>
#include <string>
#include <vector>

#include "shared_tables/feed_code_table.h"
#include "common/file_functions.h"
#include "shared_tables/openers.h"
#include "formula/formula_model.h"
#include "shell/setup.h"
#include "mixes/multi_mix.h"
#include "mixes/quiet_hooks.h"
#include "mixes/single_mix.h"
#include "startup/shell_fixture.h"

namespace zeva::shell_test {

// Animal types of the starter database, as the new-file dialog shows them.
inline const ShownAnimalType kBroilerGrower{2, "Etlik Piliç Büyütme (11-24 gün)"};
inline const ShownAnimalType kDairy{7, "Süt Sığırı"};

class SingleMixTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    install();
    ASSERT_TRUE(startup::choose_farm(kBaseFarm, nullptr));
    shell::StarterData data;
    std::string error;
    ASSERT_TRUE(shell::read_starter(test::source_dir() / "data" / "starter", &data, &error)) << error;
    ASSERT_TRUE(shell::write_starter_database(data, folder_set().FARMFOLDER, &error)) << error;
    // An empty feed-code table: the tests register their own codes.
    const FeedCodeNames names = feed_code_names();
    SFDELETE(names.table);
    std::filesystem::remove(names.index);
    ASSERT_TRUE(DOCREATEFKODDBF(names.table, nullptr));
    std::filesystem::copy(test::source_dir() / "data" / "PDF_Data", prog() / "PDF_Data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    folder_set().PROGFOLDER = prog();
    // The windows' boxes and answers, played by the script.
    sm().hooks.tell = test::scripted_notices();
    sm().hooks.ask = test::scripted_questions();
    mixes::multi_mix().hooks.tell = test::scripted_notices();
    mixes::multi_mix().hooks.ask = test::scripted_questions();
    mixes::set_quiet_hooks();
    ASSERT_EQ(mixes::unset_hooks(sm().hooks), std::vector<std::string>{});
    ASSERT_EQ(mixes::unset_hooks(mixes::multi_mix().hooks), std::vector<std::string>{});
    ASSERT_EQ(mixes::unset_hooks(mixes::multi_mix().prompts), std::vector<std::string>{});
  }

  static mixes::SingleMix& sm() { return mixes::single_mix(); }
  std::filesystem::path data_folder() const { return folder_set().DATAFOLDER; }
  // Why a command is refused while another program changes the data folder.
  std::string data_folder_busy() const {
    return data_folder().string() + " klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
  }

  // The example formula (broiler grower) in the data folder.
  std::filesystem::path example(const std::string& name = "ORNEK.QXD") {
    const auto path = data_folder() / name;
    std::string error;
    EXPECT_TRUE(mixes::make_example_formula(path, 2, &error)) << error;
    return path;
  }

  // Runs a python snippet with dbfread; the table path is argv[1].
  std::string python(const std::string& code, const std::filesystem::path& table) {
    std::string out;
    const int rc = test::run_capture({test::system_python(), "-c", code, table.string()}, &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }
};

} // namespace zeva::shell_test
