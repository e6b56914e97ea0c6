// The first minutes of a new user, driven through the shell's menus and the
// real dialogs: the sample formulas of a fresh install and the price list, a
// PDF report without a PDF viewer, the calculator without a calculator, a
// formula whose mixer capacity a damaged file left as text, and a new data file
// while the open formula has unsaved changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "common/report_file.h"
#include "formula/formula_model.h"
#include "formula/text_util.h"
#include "reports/pdf_report.h"
#include "reports/sb_reporter.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_window.h"
#include "reports/ui/report_data_dialog.h"
#include "shell/setup.h"
#include "mixes/single_fixture.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "shell/ui/single_dialogs.h"
#include "shell_ui/fresh_install.h"
#include "support/screenshot.h"
#include "platform/ui/message_box.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

// Acts on the next modal dialog of class T once it is up.
template <class T>
void on_modal(std::function<void(T*)> act, int tries = 200) {
  QTimer::singleShot(10, [act, tries] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) act(d);
    else if (tries > 0) on_modal<T>(act, tries - 1);
  });
}

// PATH holds only the given programs (shell scripts), so that what the machine
// has installed (a calculator, a PDF viewer) is never found instead.
class ScopedPrograms {
public:
  explicit ScopedPrograms(const std::vector<std::pair<std::string, std::string>>& scripts)
      : bin_(test::fresh_dir("bin")), saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    for (const auto& [name, body] : scripts) {
      std::ofstream(bin_ / name) << "#!/bin/sh\n" << body << "\n";
      fs::permissions(bin_ / name, fs::perms::owner_all);
    }
    setenv("PATH", bin_.c_str(), 1);
  }
  ~ScopedPrograms() { setenv("PATH", saved_.c_str(), 1); }

private:
  fs::path bin_;
  std::string saved_;
};

class FirstUse : public SingleMixTest {
protected:
  void SetUp() override {
    SingleMixTest::SetUp();
    ui::install_program_windows();
  }
  void TearDown() override {
    reports::report_context() = {};
    SingleMixTest::TearDown();
  }
  ui::PADWIN* last_pad(ui::SSHELLWINDOW& shell) {
    auto pads = shell.pads()->pads();
    return pads.empty() ? nullptr : pads.back();
  }
};

// The first thing a new user opens is a sample from the formula list, and it
// solves; nothing on the way warns about missing files.
TEST_F(FreshInstall, SingleMixModeListsTheSamplesAndTheFirstSolves) {
  auto shell = ui::open_shell({"ZEVA_Tuvo12"});
  ASSERT_TRUE(shell->menu()->trigger(28449));  // "&Tekli Çözüm"
  ui::SingleMixCommands* c = ui::single_mix_commands(shell.get());
  ASSERT_NE(c->combo(), nullptr);
  ASSERT_EQ(c->combo()->count(), 6);
  EXPECT_EQ(c->combo()->itemText(1), "    1.- ORNEK1");
  c->combo()->setFocus();
  QTest::keyClick(c->combo(), Qt::Key_Down);
  ASSERT_EQ(mixes::single_mix().SBDATAFILE, folder_set().DATAFOLDER / "ORNEK1.QXD");
  on_modal<ui::KYPARMGIR_WIN_SB>([](ui::KYPARMGIR_WIN_SB* d) { QTest::mouseClick(d->PB_TAMAM, Qt::LeftButton); });
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kSolve));
  QApplication::processEvents();
  EXPECT_EQ(formula::sb().CSBOPTI(), "E");
  test::save_screenshot(shell.get(), "first_use_sample_solved");
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
}

// The report-data dialog proposes the feed name of the formula being reported,
// and that is what the formula keeps: the formula reported before leaves nothing
// behind.
TEST_F(FreshInstall, TheReportProposesTheFeedNameOfTheFormulaReported) {
  auto shell = ui::open_shell({"ZEVA_Tuvo12"});
  ASSERT_TRUE(shell->menu()->trigger(28449));  // "&Tekli Çözüm"
  ui::SingleMixCommands* c = ui::single_mix_commands(shell.get());
  script->on_show = [](const MessageBoxRequest&) { return std::optional<MsgAnswer>(MsgAnswer::No); };
  auto report = [&](const char* file) {
    c->choose_open = [file](QWidget*) { return QString::fromStdString((folder_set().DATAFOLDER / file).string()); };
    EXPECT_TRUE(shell->menu()->trigger(mixes::sb_id::kOpen));
    EXPECT_EQ(mixes::single_mix().SBDATAFILE, folder_set().DATAFOLDER / file);
    // Solved in the ingredient window first, which closes again.
    auto* ym = qobject_cast<ui::ChildWindow*>(shell->GETDWINDOW("BYM_GIR_WIN"));
    EXPECT_NE(ym, nullptr);
    if (ym) {
      EXPECT_TRUE(ym->own_menu()->trigger(258));  // "&Çözüm"
      EXPECT_TRUE(ym->own_menu()->trigger(244));  // "Ka&pat..."
      QApplication::processEvents();
    }
    QString proposed;
    on_modal<ui::KYPARMGIR_WIN_SB>([&](ui::KYPARMGIR_WIN_SB* d) {
      proposed = d->SLE_KYADI->text();
      QTest::mouseClick(d->PB_TAMAM, Qt::LeftButton);
    });
    EXPECT_TRUE(shell->menu()->trigger(mixes::sb_id::kSolve));
    QApplication::processEvents();
    EXPECT_TRUE(shell->menu()->trigger(29872));  // the pad's "&Çıkış...": back to the formula
    QApplication::processEvents();
    return proposed;
  };
  EXPECT_EQ(report("ORNEK3.QXD"), "ORNEK3");
  EXPECT_EQ(report("ORNEK4.QXD"), "ORNEK4");
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kSave));  // "&Kaydet", Ctrl+K
  ASSERT_FALSE(formula::sb().any_changed());
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kClose));
  ASSERT_TRUE(mixes::single_mix().DOOPENFILE_SB((folder_set().DATAFOLDER / "ORNEK4.QXD").string()));
  EXPECT_EQ(formula::trim(formula::sb().AFDEFPARMS[formula::PRM_FEED]), "ORNEK4");
}

// The price list cuts names to 15 characters; the starter names stay apart there.
TEST_F(FreshInstall, PriceListNamesStayApart) {
  auto shell = ui::open_shell({"ZEVA_Tuvo12"});
  ASSERT_TRUE(shell->menu()->trigger(28449));
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kPriceList));
  QApplication::processEvents();
  const auto pads = shell->pads()->pads();
  ASSERT_EQ(pads.size(), 1u);
  std::istringstream text(pads.front()->plain_text());
  std::set<QString> names;
  int rows = 0;
  for (std::string line; std::getline(text, line);) {
    const QString l = QString::fromStdString(line);
    // "     " + code (5) + name (15) + " " + price (11)
    if (l.size() < 37 || !l.mid(5, 5).trimmed().toInt()) continue;
    ++rows;
    EXPECT_TRUE(names.insert(l.mid(10, 15)).second) << "twice: " << l.mid(10, 15).toStdString();
  }
  EXPECT_EQ(rows, 42);
  test::save_screenshot(shell.get(), "first_use_price_list");
}

TEST_F(FirstUse, PdfReportWithoutAViewerSaysSoAndNamesTheFile) {
  ScopedPrograms no_viewer({std::pair<std::string, std::string>{"xdg-open", "echo 'xdg-open: no method' >&2; exit 3"}});
  const fs::path file = example();
  auto shell = ui::open_shell({"ZEVA_Tuvo12", file.string()});
  ASSERT_EQ(sm().SBDATAFILE, file);
  on_modal<ui::KYPARMGIR_WIN_SB>([](ui::KYPARMGIR_WIN_SB* d) {
    QTest::mouseClick(d->RB_OZET, Qt::LeftButton);
    QTest::mouseClick(d->RB_PDF, Qt::LeftButton);
    test::save_screenshot(d, "first_use_report_data_pdf");
    QTest::mouseClick(d->PB_TAMAM, Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kSolve));
  const fs::path pdf = pdf_report_file(folder_set().DATAROOT);
  ASSERT_TRUE(fs::exists(pdf));
  ASSERT_EQ(script->shown().size(), 1u) << box_texts().front();
  const MessageBoxRequest& box = script->shown().front();
  EXPECT_EQ(box.title, "Uyarı...");
  EXPECT_EQ(box.text, pdf.string() +
                          " dosyası yazıldı, fakat PDF görüntüleyici açılamadı.\r\n\r\n"
                          "Bu tür belgeleri açacak bir program bulunamadı (xdg-open).");
}

TEST_F(FirstUse, CalculatorThatCannotBeFoundIsReported) {
  ScopedPrograms no_calculator(std::vector<std::pair<std::string, std::string>>{});
  const fs::path file = example();
  auto shell = ui::open_shell({"ZEVA_Tuvo12", file.string()});
  shell->menu()->trigger(mixes::sb_id::kActiveMatrix);  // a report in a pad
  QApplication::processEvents();
  ASSERT_NE(last_pad(*shell), nullptr);
  ASSERT_TRUE(shell->menu()->trigger(29892));  // "&Hesap Makinesi"
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].title, "Uyarı...");
  EXPECT_EQ(script->shown()[0].text,
            "Hesap makinesi bulunamadı: gnome-calculator, kcalc, galculator, mate-calc ve xcalc programlarından "
            "hiçbiri kurulu değil.");
}

// Chosen in "Rapor Verileri", TL and Ton are what the figures are in: the unit
// cost and the prices of a formula priced in Krş/Kg come out ten times larger,
// and the formula keeps its own units.
TEST_F(FirstUse, TheReportGivesTheMoneyInTheUnitsChosen) {
  const fs::path file = example();
  auto shell = ui::open_shell({"ZEVA_Tuvo12", file.string()});
  on_modal<ui::KYPARMGIR_WIN_SB>([](ui::KYPARMGIR_WIN_SB* d) {
    d->CB_PARBIR->setFocus();
    QTest::keyClick(d->CB_PARBIR, Qt::Key_Down);  // TL
    d->CB_AGRBIR->setFocus();
    QTest::keyClick(d->CB_AGRBIR, Qt::Key_Down);  // Ton
    test::save_screenshot(d, "first_use_report_data_tl_ton");
    QTest::mouseClick(d->PB_TAMAM, Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kSolve));
  QApplication::processEvents();
  ASSERT_EQ(formula::sb().CSBOPTI(), "E");
  const double krs_per_kg = formula::sb().NFCMALIYETI;
  ui::PADWIN* pad = last_pad(*shell);
  ASSERT_NE(pad, nullptr);
  std::istringstream report(pad->plain_text());
  std::string cost_line, methionine;
  for (std::string l; std::getline(report, l);) {
    if (l.find("Birim Maliyet") != std::string::npos) cost_line = l;
    if (l.find("DL-Metiyonin") != std::string::npos && methionine.empty()) methionine = l;
  }
  const std::string lead = "Birim Maliyet = ";
  const auto at = cost_line.find(lead);
  ASSERT_NE(at, std::string::npos);
  std::istringstream figure(cost_line.substr(at + lead.size()));
  double cost = 0;
  std::string unit;
  figure >> cost >> unit;
  EXPECT_EQ(unit, "TL/Ton");
  EXPECT_NEAR(cost, krs_per_kg * 10, 0.011) << cost_line;
  ASSERT_GE(methionine.size(), 51u);
  EXPECT_EQ(formula::trim(methionine.substr(40, 11)), "1400.000") << methionine;  // 140 Krş/Kg
  EXPECT_EQ(formula::trim(formula::sb().AFDEFPARMS[formula::PRM_CURRENCY]), "Krş");
  EXPECT_EQ(formula::trim(formula::sb().AFDEFPARMS[formula::PRM_WEIGHT]), "Kg");
}

// A parameter record left with "TL" as mixer capacity: the dialog proposes the
// default, and the report's mixer amounts add up to it instead of reading 0.00.
TEST_F(FirstUse, MixerCapacityOfADamagedFileIsResetBeforeTheReport) {
  const fs::path file = example();
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  formula::sb().AFDEFPARMS[formula::PRM_MIXER] = "TL";
  formula::sb().mark_changed(formula::Formula::kParameters);
  ASSERT_TRUE(sm().KAYDET());
  sm().CLOSEDATA();

  auto shell = ui::open_shell({"ZEVA_Tuvo12", file.string()});
  QString proposed;
  on_modal<ui::KYPARMGIR_WIN_SB>([&](ui::KYPARMGIR_WIN_SB* d) {
    proposed = d->MIXCAPA->text().trimmed();
    QTest::mouseClick(d->PB_TAMAM, Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kSolve));
  QApplication::processEvents();
  EXPECT_EQ(proposed, "1000.00");
  ui::PADWIN* pad = last_pad(*shell);
  ASSERT_NE(pad, nullptr);
  const std::string report = pad->plain_text();
  const auto total = report.find("TOPLAM:");
  ASSERT_NE(total, std::string::npos) << report;
  const std::string line = report.substr(total, report.find('\n', total) - total);
  EXPECT_NE(line.find("100.000    1000.00"), std::string::npos) << line;
}

// A formula that cannot be met: the detailed report and the result columns show
// the figures of the last basis of phase 1, whose costs are all 0: a cost of 0,
// entering prices that cannot be above 0, the phase-1 shadow prices and the
// broken limit marked.
TEST_F(FirstUse, InfeasibleSolveShowsThePhaseOneFigures) {
  const fs::path file = example();
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  const long hp = formula::sb().find_constraint("HP");
  ASSERT_GE(hp, 0);
  formula::sb().constraints[std::size_t(hp)].cells[formula::BMLLIMIT] = "     97.000";  // no ingredient holds 97 % protein
  formula::sb().mark_changed(formula::Formula::kConstraints);
  ASSERT_TRUE(sm().KAYDET());
  sm().CLOSEDATA();

  auto shell = ui::open_shell({"ZEVA_Tuvo12", file.string()});
  on_modal<ui::KYPARMGIR_WIN_SB>([](ui::KYPARMGIR_WIN_SB* d) { QTest::mouseClick(d->PB_TAMAM, Qt::LeftButton); });
  ASSERT_TRUE(shell->menu()->trigger(mixes::sb_id::kSolve));
  QApplication::processEvents();
  EXPECT_EQ(formula::sb().CSBOPTI(), "H");
  EXPECT_EQ(formula::sb().NFCMALIYETI, 0.0);
  ui::PADWIN* pad = last_pad(*shell);
  ASSERT_NE(pad, nullptr);
  std::istringstream report(pad->plain_text());
  std::vector<std::string> lines;
  for (std::string l; std::getline(report, l);) lines.push_back(l);
  auto line_with = [&](const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return l;
    return std::string();
  };
  EXPECT_NE(line_with("Optimum Çözüm Bulunamadı."), "");
  // No cost, amounts or mixer entries that read like a recipe: the limit the mix cannot meet instead.
  EXPECT_EQ(line_with("Birim Maliyet"), "");
  EXPECT_EQ(line_with("Seçilen Yem Maddeleri"), "");
  EXPECT_EQ(line_with("Seçilmeyen Yem Maddeleri"), "");
  EXPECT_NE(line_with("KARŞILANAMAYAN SINIRLIKLAR"), "");
  const std::string hp_line = line_with("HP,%");
  EXPECT_NE(hp_line.find("Alt"), std::string::npos) << hp_line;

  // The same figures in the formula's result columns.
  for (const auto& g : formula::sb().ingredients) {
    const std::string price = formula::trim(g.cells[formula::YMAZFIAT]);
    EXPECT_TRUE(price.empty() || price == "< 0.000" || price == "0.000") << g.cells[formula::YMNAME] << ": " << price;
  }
  const std::string hp_value = formula::sb().constraints[std::size_t(hp)].cells[formula::BMACOZUM];
  EXPECT_EQ(formula::trim(hp_value).front(), '*') << hp_value;
  // The phase-1 shadow price of the broken minimum: raising the protein a mix
  // can reach is what phase 1 pays for, so the price is below 0.
  EXPECT_EQ(formula::trim(formula::sb().constraints[std::size_t(hp)].cells[formula::BMSPRICE]), "< 0.0000");
}

// New asks about the open formula's unsaved changes before it writes anything.
TEST_F(FirstUse, NewAsksAboutUnsavedChangesBeforeWritingTheNewFile) {
  const fs::path file = example();
  ASSERT_TRUE(mixes::ADDFEEDKOD("ORN", "Örnek", "ORNEK.QXD", test::scripted_notices()));
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  // The user picks the formula from the formula-code list and solves it.
  c->combo()->setFocus();
  QTest::keyClick(c->combo(), Qt::Key_Down);
  ASSERT_EQ(sm().SBDATAFILE, file);
  on_modal<ui::KYPARMGIR_WIN_SB>([](ui::KYPARMGIR_WIN_SB* d) { QTest::mouseClick(d->PB_TAMAM, Qt::LeftButton); });
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSolve));
  ASSERT_TRUE(shell.menu()->trigger(29872));  // the pad's "&Çıkış...": back to the formula
  QApplication::processEvents();
  ASSERT_TRUE(formula::sb().any_changed());

  // New: the dialog filled in by typing, then the question about ORNEK.QXD.
  const fs::path created = data_folder() / "YENİ.QXD";
  bool written_before_answer = true;
  script->on_show = [&](const MessageBoxRequest& box) -> std::optional<MsgAnswer> {
    if (box.text.rfind("ORNEK.QXD Dosyasındaki veriler değişti!", 0) != 0) return std::nullopt;
    written_before_answer = fs::exists(created) || !mixes::KODBUL(created, test::scripted_notices()).empty();
    return MsgAnswer::Yes;
  };
  on_modal<ui::YENIDOSYADLG>([](ui::YENIDOSYADLG* d) {
    QTest::keyClicks(d->SLE_KYKODU, "BR_9");
    QTest::keyClicks(d->SLE_KYADI, "Yeni yem");
    QTest::keyClicks(d->SLE_DADI, "yeni");
    d->CB_HTURU->setFocus();
    QTest::keyClick(d->CB_HTURU, Qt::Key_Down);
    QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
  });
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNew));
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_FALSE(written_before_answer);
  EXPECT_EQ(sm().SBDATAFILE, created);
  EXPECT_EQ(mixes::KODBUL(created, test::scripted_notices()), "BR-9");
  // Yes saved the solved formula: its file holds the solution now.
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  EXPECT_TRUE(formula::sb().LFKCOZUM1);
}

} // namespace
