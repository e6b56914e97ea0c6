// The single-formula reports of three fixture formulas, through the real solve:
// detailed and summary, current and saved, against reviewed golden files in
// tests/fixtures/reports. ZEVA_UPDATE_GOLDEN=1 rewrites the golden files instead
// (review every change before keeping it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shared_tables/farm_table.h"
#include "shared_tables/feed_code_table.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/report_file.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "reports/report_text.h"
#include "reports/sb_reporter.h"
#include "support/golden.h"
#include "support/test_env.h"
#include "test_report_fixtures.h"

namespace zeva::reports::test {

formula::Formula long_feed() {
  struct I {
    int code;
    const char* name;
    const char* price;
    double hp, me, hy, hs, ca, p, na, liz, met;
    const char* fix = "";
    const char* max = "";
    const char* saved = "";
  };
  const std::vector<I> ings = {
      {12, "MISIR", "5.20", 8.5, 3350, 3.8, 2.2, 0.02, 0.28, 0.02, 0.26, 0.18, "", "", "36"},
      {14, "ARPA", "4.60", 11, 2640, 1.8, 5.0, 0.05, 0.34, 0.03, 0.40, 0.18, "", "", "24"},
      {15, "BUGDAY", "5.00", 12.5, 3050, 1.7, 2.7, 0.05, 0.35, 0.03, 0.35, 0.20, "", "", "5"},
      {16, "SORGUM", "4.40", 10, 3200, 2.9, 2.5, 0.04, 0.30, 0.03, 0.22, 0.16},
      {18, "CAVDAR", "4.20", 11.5, 2700, 1.6, 2.4, 0.06, 0.33, 0.02, 0.40, 0.17},
      {19, "YULAF", "4.30", 11, 2550, 4.5, 10.5, 0.08, 0.30, 0.05, 0.40, 0.17},
      {17, "BUGDAY KEPEGI", "4.10", 15.5, 1300, 4, 10, 0.12, 1.0, 0.05, 0.60, 0.23, "", "8"},
      {20, "BONKALIT", "4.00", 14, 2900, 2.5, 3, 0.1, 0.8, 0.04, 0.45, 0.2},
      {31, "SOYA KUSPESI (%44)", "11.50", 44, 2230, 1.2, 7, 0.3, 0.65, 0.02, 2.8, 0.62, "", "", "18.5"},
      {32, "SOYA KUSPESI (%48)", "12.40", 48, 2440, 1.0, 3.5, 0.3, 0.65, 0.02, 3.0, 0.68, "", "", "0.2"},
      {33, "AYCICEGI KUSPESI (%36)", "7.60", 36, 2050, 1.5, 14, 0.4, 1.0, 0.05, 1.2, 0.80, "", "", "4"},
      {34, "PAMUK TOHUMU KUSPESI", "7.20", 41, 2000, 1.5, 13, 0.2, 1.1, 0.05, 1.7, 0.55},
      {35, "KANOLA KUSPESI", "8.10", 36, 2000, 3.5, 12, 0.6, 1.0, 0.1, 2.0, 0.7},
      {36, "MISIR GLUTENI (%60)", "14.80", 60, 3700, 2.0, 1.5, 0.05, 0.45, 0.05, 1.0, 1.4},
      {41, "ET KEMIK UNU", "12.00", 50, 2400, 10, 2.5, 10, 5, 0.7, 2.6, 0.7},
      {40, "BALIK UNU", "25.00", 62, 2900, 9, 1, 5, 3, 0.6, 4.8, 1.7, "", "3"},
      {37, "TAM YAGLI SOYA", "13.20", 36, 3300, 18, 5, 0.25, 0.55, 0.02, 2.2, 0.5},
      {45, "BITKISEL YAG", "18.00", 0, 8800, 99, 0, 0, 0, 0, 0, 0, "", "", "1.2"},
      {46, "MELAS", "3.50", 4, 2000, 0, 0, 0.8, 0.08, 1.0, 0, 0},
      {52, "KIREC TASI", "0.80", 0, 0, 0, 0, 38, 0, 0, 0, 0, "", "", "9.1"},
      {53, "DIKALSIYUM FOSFAT", "9.50", 0, 0, 0, 0, 23, 18, 0, 0, 0, "", "", "1.3"},
      {54, "TUZ", "1.20", 0, 0, 0, 0, 0, 0, 39, 0, 0, "", "", "0.3"},
      {60, "DL-METIYONIN", "95.00", 58, 0, 0, 0, 0, 0, 0, 0, 99, "", "", "0.15"},
      {61, "L-LIZIN HCL", "60.00", 95, 0, 0, 0, 0, 0, 0, 78, 0},
      {70, "VIT-MIN KARMASI", "30.00", 0, 0, 0, 0, 0, 0, 0, 0, 0, "0.25", "", "0.25"},
      {38, "KURUTULMUS DAMITIK TAHIL CIRESI", "6.00", 27, 2480, 9, 7.5, 0.05, 0.75, 0.15, 0.8, 0.55},
  };
  std::vector<Ing> I_;
  auto col = [&](auto f) {
    std::vector<double> v;
    for (std::size_t j = 0; j < ings.size(); ++j) v.push_back(f(ings[j], j));
    return v;
  };
  for (const I& i : ings) I_.push_back({i.name, i.price, i.fix, "", i.max, true, i.code, i.saved});
  std::vector<Nut> N = {
      {"AGIRLIK", "1", "", "", col([](const I&, std::size_t) { return 1.0; }), 1, "Kg"},
      {"HP", "", "17", "", col([](const I& i, std::size_t) { return i.hp; }), 2, "%"},
      {"ME", "", "2750", "2850", col([](const I& i, std::size_t) { return i.me; }), 3, "Kcal/Kg"},
      {"HY", "", "", "6", col([](const I& i, std::size_t) { return i.hy; }), 4, "%"},
      {"HS", "", "", "5", col([](const I& i, std::size_t) { return i.hs; }), 5, "%"},
      {"CA", "", "3.5", "4", col([](const I& i, std::size_t) { return i.ca; }), 6, "%"},
      {"P", "", "0.35", "", col([](const I& i, std::size_t) { return i.p; }), 7, "%"},
      {"NA", "", "0.15", "0.2", col([](const I& i, std::size_t) { return i.na; }), 8, "%"},
      {"LIZIN", "", "0.8", "", col([](const I& i, std::size_t) { return i.liz; }), 9, "%"},
      {"METIYONIN", "", "0.38", "", col([](const I& i, std::size_t) { return i.met; }), 10, "%"},
      {"KM", "", "", "", col([](const I&, std::size_t j) { return 86.0 + double(j % 5); }), 11, "%"},
      {"TREONIN", "", "", "", col([](const I& i, std::size_t) { return i.hp * 0.037; }), 12, "%"},
      {"TRIPTOFAN", "", "", "", col([](const I& i, std::size_t) { return i.hp * 0.012; }), 13, "%"},
      {"ARGININ", "", "", "", col([](const I& i, std::size_t) { return i.hp * 0.065; }), 14, "%"},
      {"POTASYUM", "", "", "", col([](const I&, std::size_t j) { return 0.3 + 0.05 * double(j % 7); }), 15, "%"},
      {"MAGNEZYUM", "", "", "", col([](const I&, std::size_t j) { return 0.1 + 0.02 * double(j % 4); }), 16, "%"},
      {"CA/P", "", "", "12", col([](const I&, std::size_t) { return 0.0; }), 101, "Oran"},
      {"TAHIL_Grp", "", "25", "65", col([](const I&, std::size_t j) { return j < 6 ? 1.0 : 0.0; }), 102, "%"},
      {"MIS-ARP_Kmb", "", "30", "", col([](const I&, std::size_t j) { return j == 0 ? -40.0 : j == 1 ? 60.0 : 0.0; }), 103, "%"},
  };
  return make_formula(I_, N);
}

namespace {

struct Fixture {
  const char* name;
  formula::Formula (*make)();
  bool producer;
};

const Fixture kFixtures[] = {
    {"small", small_feed, true},
    {"violated", violated_feed, false},
    {"long", long_feed, true},
};

struct Variant {
  const char* name;
  ReportType type;
  bool saved;
};

const Variant kVariants[] = {
    {"detailed", ReportType::Detailed, false},
    {"summary", ReportType::Summary, false},
    {"detailed_saved", ReportType::Detailed, true},
    {"summary_saved", ReportType::Summary, true},
};

class GoldenReport : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
  void SetUp() override {
    dir_ = zeva::test::fresh_dir("rep");
    std::filesystem::create_directories(dir_ / "Data");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // the file block prints the data folder: keep it relative
    folder_set().DATAFOLDER = "Data";
    folder_set().DATAROOT = dir_;
    auto& ctx = report_context();
    ctx = ReportContext{};
    ctx.open_data_file = [] { return std::filesystem::path("Data/KARMA1.QXD"); };
    ctx.clock = [] { return ReportClock{"12/12/2026", "10:30:00"}; };
    // The report is written as the report command writes it: in a change of
    // the data folder.
    std::string why;
    ASSERT_TRUE(change_.begin(dir_ / "Data", &why)) << why;
  }
  void TearDown() override {
    change_.end();
    std::filesystem::current_path(old_cwd_);
    report_context() = ReportContext{};
  }

  std::filesystem::path dir_, old_cwd_;
  ScopedScriptedMessages msgs_;
  FolderChange change_;
};

TEST_P(GoldenReport, MatchesReviewedFile) {
  const Fixture& fx = kFixtures[std::get<0>(GetParam())];
  const Variant& va = kVariants[std::get<1>(GetParam())];
  auto& ctx = report_context();
  ctx.producer_lines = [&] { return fx.producer ? producer_lines() : std::vector<std::string>{}; };
  RAPORVERI p = params(va.type, va.type == ReportType::Summary ? ReportFormat::Text : ReportFormat::None);
  ctx.ask_parameters = [&](WindowHandle, RAPORVERI& out) {
    out = p;
    return true;
  };
  open_formula(fx.make());
  if (va.saved) {
    ASSERT_TRUE(write_saved_solution_report(formula::sb(), p, nullptr));
  } else {
    mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::Report);
    RAPORVERI asked;
    ASSERT_TRUE(PARMGIR(nullptr, &asked));
    EXPECT_EQ(asked.NRTIPI, va.type);
    opt.finish();
    ASSERT_TRUE(write_solve_report(opt, formula::sb(), asked, nullptr));
    ASSERT_EQ(opt.RESULT(), 1);
  }
  std::filesystem::path file = dir_ / "Data" / "KARMA1.TXT";
  std::string text = zeva::test::read_file(file);
  EXPECT_EQ(last_report().CLASTREPTEXT, text);
  zeva::test::expect_golden(std::filesystem::path("reports") / (std::string(fx.name) + "_" + va.name + ".txt"), text);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenReport, ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, 4)),
                         [](const auto& info) {
                           return std::string(kFixtures[std::get<0>(info.param)].name) + "_" +
                                  kVariants[std::get<1>(info.param)].name;
                         });

// Without fixed producer lines the header block comes from the open farm's record
// and the open data file's feed-code record.
TEST(ProducerBlock, ComesFromTheFarmAndFeedCodeTables) {
  ScopedScriptedMessages msgs;
  std::filesystem::path root = zeva::test::fresh_dir("farm");
  std::filesystem::create_directories(root / "Data");
  FolderSet& fs = folder_set();
  fs.DATAROOT = fs.FARMFOLDER = root;
  fs.DATAFOLDER = root / "Data";
  fs.FARMCODE = "Temel";
  {
    // Made as the start makes it: in a change of the data root.
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(root, &why)) << why;
    ASSERT_TRUE(CREAISLETMELERDBF(formulation_farm_table_texts(), nullptr));
  }
  std::ofstream(fs.DATAFOLDER / "ORNEK1.QXD") << "x";  // the table registers the samples that are there
  ASSERT_TRUE(KONTFKODDF(nullptr));
  auto feeds = GETFKODLIST(nullptr);
  ASSERT_FALSE(feeds.empty());
  const auto [feed_code, data_name] = feeds.front();

  auto& ctx = report_context();
  ctx = ReportContext{};
  ctx.open_data_file = [&, data_name = data_name] { return fs.DATAFOLDER / data_name; };
  ctx.clock = [] { return ReportClock{"12/12/2026", "10:30:00"}; };
  RAPORVERI p = params(ReportType::Detailed, ReportFormat::None);
  ctx.ask_parameters = [&](WindowHandle, RAPORVERI& out) {
    out = p;
    return true;
  };
  open_formula(small_feed());
  mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::Report);
  RAPORVERI asked;
  ASSERT_TRUE(PARMGIR(nullptr, &asked));
  opt.finish();
  {
    // Written as the report command writes it: in a change of the data folder.
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(fs.DATAFOLDER, &why)) << why;
    ASSERT_TRUE(write_solve_report(opt, formula::sb(), asked, nullptr));
  }
  ASSERT_EQ(opt.RESULT(), 1);
  std::string text = last_report().CLASTREPTEXT;
  EXPECT_EQ(last_report().CLASTREPFILE,
            (fs.DATAFOLDER / (std::filesystem::path(data_name).stem().string() + ".TXT")).string());
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GT(lines.size(), 9u);
  EXPECT_EQ(lines[4], left(blanks(8) + "§ ÜRETİCİ DETAYI (İşletme-Karma Yem):", 100));
  EXPECT_TRUE(lines[5].starts_with(blanks(10) + "İşletme kodu: Temel")) << lines[5];
  EXPECT_NE(lines[5].find("Karma yem kodu: " + feed_code), std::string::npos);
  EXPECT_NE(lines[8].find(" Hazırlayan: Zir. Müh. Ayşe Çelik"), std::string::npos);
  report_context() = ReportContext{};
}

// Every golden report is made of lines of exactly 100 characters, each ended by LF.
TEST(GoldenFiles, EveryLineHoldsExactlyOneHundredCharacters) {
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(zeva::test::fixtures_dir() / "reports")) {
    if (e.path().extension() != ".txt") continue;
    ++files;
    std::string text = zeva::test::read_file(e.path());
    ASSERT_FALSE(text.empty()) << e.path();
    EXPECT_EQ(text.back(), '\n') << e.path();
    EXPECT_EQ(text.find('\r'), std::string::npos) << e.path();
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      EXPECT_EQ(chars(line), 100u) << e.path().filename() << " line " << n << ": [" << line << "]";
    }
  }
  EXPECT_GT(files, 0);
}

} // namespace
} // namespace zeva::reports::test

namespace zeva::reports::test {
namespace {

// The saved solution, once the solve's shares are kept as it (what a save after
// the solve does), reports the same ingredients and shares as the solve, also when
// unpriced and out-of-stock rows make the programme's columns differ from the rows.
TEST(SavedView, AgreesWithTheSolveItWasSavedFrom) {
  ScopedScriptedMessages msgs;
  formula::Formula f = small_feed();
  f.ingredients.insert(f.ingredients.begin() + 1, f.ingredients[0]);  // an unpriced copy of corn
  f.ingredients[1].cells[formula::YMKOD] = "13";
  f.ingredients[1].cells[formula::YMNAME] = formula::pad_right("MISIR (FIYATSIZ)", 25);
  f.ingredients[1].cells[formula::YMPRICE] = std::string(11, ' ');
  f.ingredients[1].name = "MISIR (FIYATSIZ)";
  f.ingredients[1].in_stock = true;
  f.ingredients[3].in_stock = false;  // bran out of stock
  for (auto& m : f.ACFMATRIX) m.insert(m.begin() + 1, m[0]);
  for (auto& g : f.ingredients) g.cells[formula::YMKCOZUM] = std::string(11, ' ');
  open_formula(f);

  mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::CopyResults);
  ASSERT_EQ(opt.RESULT(), 1);
  ASSERT_TRUE(opt.LOPTI_);
  for (auto& g : formula::sb().ingredients) g.cells[formula::YMKCOZUM] = g.cells[formula::YMACOZUM];

  SolveView current = solve_view(opt, formula::sb());
  current.params = params(ReportType::Summary, ReportFormat::Text);
  SolveView saved = saved_view(formula::sb());
  saved.params = current.params;
  ASSERT_TRUE(saved.has_solution);
  auto rows = [](const SolveView& v) {
    std::vector<std::string> out;
    const SummaryTexts texts = summary_report(v, {"1/1/2026", "00:00:00"});
    for (const std::string& l : texts.report.lines())
      if (l[9] >= '0' && l[9] <= '9') out.push_back(l.substr(0, 48));  // code, name, share
    return out;
  };
  std::vector<std::string> a = rows(current), b = rows(saved);
  EXPECT_EQ(a, b);
  EXPECT_GE(a.size(), 3u);
  for (const std::string& l : a) {
    EXPECT_EQ(l.find("FIYATSIZ"), std::string::npos);
    EXPECT_EQ(l.find("KEPEGI"), std::string::npos);
  }
}

// A solve the optimizer could not certify is no sign of limits that cannot be met.
TEST(SolveStatus, AnEndingThatCouldNotBeCertifiedIsNotCalledInfeasible) {
  ScopedScriptedMessages msgs;
  open_formula(small_feed());
  mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::Silent);
  ASSERT_EQ(opt.RESULT(), 1);
  SolveView v = solve_view(opt, formula::sb());
  v.optimum = false;
  const ReportClock clock{"1/1/2026", "00:00:00"};
  for (const bool uncertain : {false, true}) {
    v.uncertain = uncertain;
    for (const ReportType type : {ReportType::Detailed, ReportType::Summary}) {
      v.params = params(type, ReportFormat::Text);
      const std::string text =
          type == ReportType::Detailed ? detailed_report(v, clock).text() : summary_report(v, clock).report.text();
      EXPECT_EQ(text.find("Sınırlık ve imkanlari kontrol ediniz") == std::string::npos, uncertain) << text;
      EXPECT_EQ(text.find("§ ÇÖZÜM DURUMU: Güvenilir Çözüm Bulunamadı.") != std::string::npos, uncertain) << text;
      EXPECT_EQ(text.find(optimizer::kUncertainEnding) != std::string::npos, uncertain) << text;
    }
  }
}

} // namespace
} // namespace zeva::reports::test
