// Single-mix mode in the shell window, driven as the menu drives it.
#include <gtest/gtest.h>

#include <QApplication>

#include "common/report_file.h"
#include "reports/pdf_report.h"
#include "reports/sb_reporter.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_window.h"
#include "shell/single_fixture.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class SingleWindowTest : public SingleMixTest {
protected:
  void SetUp() override {
    SingleMixTest::SetUp();
    reports::install_single_mix_reports();
    reports::report_context().ask_parameters = [this](WindowHandle, reports::RAPORVERI& p) {
      p = wanted;
      return true;
    };
  }
  void TearDown() override {
    reports::report_context().ask_parameters = nullptr;
    SingleMixTest::TearDown();
  }
  reports::RAPORVERI wanted;
};

} // namespace

TEST_F(SingleWindowTest, OpenSolveReportSaveAndClose) {
  const fs::path file = example();
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  c->apply_menu_state();
  EXPECT_FALSE(shell.menu()->is_enabled(shell::sb_id::kSolve));

  // From the menu, through the open dialog.
  c->choose_open = [&](QWidget*) { return QString::fromStdString(file.string()); };
  ASSERT_TRUE(c->FILEOPEN_SB());
  EXPECT_EQ(shell.windowTitle(), "ZEVA_Tuvo 1.2 - [Temel İşletme]> ORNEK.QXD");
  EXPECT_TRUE(shell.menu()->is_enabled(shell::sb_id::kSolve));
  EXPECT_TRUE(shell.menu()->is_enabled(shell::sb_id::kSave));
  EXPECT_FALSE(shell.menu()->is_enabled(shell::sb_id::kIngredients));  // no editor yet

  // Detailed report in the pad.
  wanted.NRTIPI = 1;
  c->COZUM();
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  EXPECT_EQ(formula::sb().CSBOPTI, "E");
  test::save_screenshot(&shell, "single_mix_detailed_report");
  shell.RETURNTOMAIN();
  QApplication::processEvents();

  // Summary report in the pad, then as PDF.
  wanted.NRTIPI = 2;
  wanted.NFORMAT = 1;
  c->COZUM();
  QApplication::processEvents();
  EXPECT_EQ(shell.pads()->pads().size(), 1u);
  test::save_screenshot(&shell, "single_mix_summary_report");
  shell.RETURNTOMAIN();
  fs::path viewed;
  shell::single_mix().hooks.open_pdf = [&](const fs::path& p) {
    viewed = p;
    return true;
  };
  wanted.NFORMAT = 2;
  c->COZUM();
  ASSERT_FALSE(viewed.empty());
  std::string out;
  EXPECT_EQ(test::run_capture({"qpdf", "--check", viewed.string()}, &out), 0) << out;

  // A price changed and saved; the status bar says so.
  formula::sb().ACFYMGIR[0][formula::YMPRICE] = "     13.000";
  formula::sb().LFYMDEG = true;
  c->KAYDET();
  EXPECT_EQ(shell.status_text(), "Değişikliklerin kaydı yapıldı...");

  // Save As, then close with the save question answered No, reopen, change, Yes.
  c->choose_save_as = [&](QWidget*, const QString&) {
    return QString::fromStdString((data_folder() / "KOPYA.QXD").string());
  };
  ASSERT_TRUE(c->FKAYDET());
  EXPECT_EQ(shell::single_mix().SBDATAFILE, data_folder() / "KOPYA.QXD");
  formula::sb().ACFYMGIR[0][formula::YMPRICE] = "     14.000";
  formula::sb().LFYMDEG = true;
  script->answer(MsgAnswer::No);
  c->FILECLOSE_SB();
  EXPECT_EQ(shell.windowTitle(), shell::kNoFileCaption);
  EXPECT_FALSE(shell.menu()->is_enabled(shell::sb_id::kSave));
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString((data_folder() / "KOPYA.QXD").string()), "E"));
  EXPECT_EQ(formula::sb().ACFYMGIR[0][formula::YMPRICE], "     13.000");
  formula::sb().ACFYMGIR[0][formula::YMPRICE] = "     14.000";
  formula::sb().LFYMDEG = true;
  script->answer(MsgAnswer::Yes);
  c->FILECLOSE_SB();
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString((data_folder() / "KOPYA.QXD").string()), "E"));
  EXPECT_EQ(formula::sb().ACFYMGIR[0][formula::YMPRICE], "     14.000");
  c->FILECLOSE_SB();
}

TEST_F(SingleWindowTest, CommandLineFileAndListReports) {
  const fs::path file = example();
  ui::SSHELLWINDOW shell;
  shell.show();
  const shell::CommandLineFile cl = shell::command_line_file({"ZEVA_Tuvo12", "\"" + file.string() + "\""});
  ASSERT_EQ(cl.kind, shell::CommandLineKind::SingleMix);
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString(cl.path.string()), "E"));

  c->AMATREPORT();
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  test::save_screenshot(&shell, "single_mix_active_matrix");
  shell.RETURNTOMAIN();
  c->HMFIATLIST();
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  EXPECT_EQ(last_report().CLASTREPFILE,
            (folder_set().DATAROOT / "Temp_Data" / "Yem_Maddesi_Fiyat_Listesi.TXT").string());
  test::save_screenshot(&shell, "single_mix_price_list");
  shell.RETURNTOMAIN();
  c->FILECLOSE_SB();
}
