// Line building, the texts of single report lines that the fixture formulas do
// not reach, the summary's PDF hand-over, failures, and reading reports back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <optional>
#include <tuple>

#include <cmath>
#include <fstream>
#include <sstream>

#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/report_file.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/cp1254.h"
#include "platform/message_service.h"
#include "reports/pdf_report.h"
#include "reports/report_text.h"
#include "reports/sb_reporter.h"
#include "reports/sb_reports.h"
#include "support/test_env.h"
#include "test_report_fixtures.h"

namespace zeva::reports {
namespace {

TEST(ReportText, FieldsCountCharactersAndCentreWithTheOddBlankRight) {
  EXPECT_EQ(centre("ab", 5), " ab  ");
  EXPECT_EQ(centre("Çözüm", 11), "   Çözüm   ");
  EXPECT_EQ(centre("Fiyat,", 11), "  Fiyat,   ");
  EXPECT_EQ(left("ŞİRKET", 8), "ŞİRKET  ");
  EXPECT_EQ(right("İ", 3), "  İ");
  EXPECT_EQ(left("KURUTULMUS DAMITIK TAHIL CIRESI", 25), "KURUTULMUS DAMITIK TAHIL ");
  EXPECT_EQ(cut("ĞÜŞİÖÇ", 3), "ĞÜŞ");
  ReportText t;
  t.line("§ ÜRETİCİ");
  t.line(std::string(120, 'x'));
  t.centred("<>");
  for (const std::string& l : t.lines()) EXPECT_EQ(chars(l), 100u);
  EXPECT_EQ(t.text().back(), '\n');
}

// A name with control characters (from a reference table or a farm name) never
// passes into a report: each becomes a blank, so the columns stay where they are
// and no line is broken or rings.
TEST(ReportText, ControlCharactersOfNamesBecomeBlanks) {
  EXPECT_EQ(left("Arpa\x07", 6), "Arpa  ");
  EXPECT_EQ(right("\x1B[1mHP", 8), "   [1mHP");
  EXPECT_EQ(centre(std::string("A\0B", 3), 5), " A B ");
  ReportText t;
  t.line("  Buğ\r\nday" + std::string(5, ' ') + "12.500\xC2\x85");
  ASSERT_EQ(t.lines().size(), 1u);
  EXPECT_EQ(t.lines()[0].rfind("  Buğ  day     12.500  ", 0), 0u) << t.lines()[0];
  EXPECT_EQ(chars(t.lines()[0]), 100u);
  EXPECT_FALSE(has_control_chars(t.lines()[0]));
}

// A number wider than its field loses decimals, never digits, and never pushes
// into the next column.
TEST(ReportText, NumbersThatDoNotFitLoseDecimals) {
  const struct {
    double x;
    std::size_t w;
    int d;
    const char* shown;
  } cases[] = {
      {1464.9249, 10, 2, "   1464.92"},
      {-0.00004, 11, 4, "     0.0000"},  // no "-0.0000"
      {2.0005, 11, 3, "      2.001"},    // half away from zero
      {1234567.891, 10, 3, "1234567.89"},
      {123456789.5, 10, 2, " 123456790"},
      {12345678901.0, 10, 2, "**********"},
      {-1.5, 7, 3, " -1.500"},
  };
  for (const auto& c : cases) EXPECT_EQ(num(c.x, c.w, c.d), c.shown) << c.x;
}

TEST(ReportText, ReportsAreReadBackFromUtf8OrWindows1254WithEitherLineEnd) {
  const std::string utf8 = "§ ÇÖZÜM DURUMU: Çözüm Optimum.\nŞİRKET\n";
  EXPECT_EQ(decode_report_bytes(utf8), utf8);
  EXPECT_EQ(decode_report_bytes(utf8_to_cp1254("§ ÇÖZÜM DURUMU: Çözüm Optimum.\r\nŞİRKET\r\n")), utf8);
  EXPECT_EQ(decode_report_bytes("a\rb\r\n"), "a\nb\n");
  std::filesystem::path f = zeva::test::fresh_dir("read") / "R.TXT";
  std::ofstream(f, std::ios::binary) << utf8_to_cp1254("Ağırlık\r\n");
  std::string text;
  ASSERT_TRUE(read_report_file(f, &text));
  EXPECT_EQ(text, "Ağırlık\n");
  EXPECT_FALSE(read_report_file(f.parent_path() / "YOK.TXT", &text));
}

// What the report pad opens: regular files only, never waiting on a FIFO or
// reading a device, up to the size limit, and only what can be a report.
TEST(ReportFileLoad, OnlyRegularReportFilesUpToTheLimit) {
  namespace fs = std::filesystem;
  const fs::path dir = zeva::test::fresh_dir("load");
  auto put = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  ASSERT_EQ(mkfifo((dir / "FIFO.TXT").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "SIFIR.TXT");
  fs::create_symlink(put("GERCEK.TXT", "Rapor\r\n"), dir / "BAG.TXT");
  {
    std::ofstream big(dir / "BUYUK.TXT");
  }
  fs::resize_file(dir / "BUYUK.TXT", std::uintmax_t(200) << 20);  // sparse: nothing is written
  const std::string dir_s = dir.string() + "/";
  const struct {
    fs::path file;
    ReportKind kind;
    const char* said;  // "": loads
  } cases[] = {
      {put("R.TXT", utf8_to_cp1254("Ağırlık\tkg\r\n\f2. sayfa\r\n\x1a")), ReportKind::Text, ""},
      {dir / "BAG.TXT", ReportKind::Text, ""},
      {put("R.RTF", "{\\rtf1\\ansi Rapor}"), ReportKind::Rtf, ""},
      {dir / "FIFO.TXT", ReportKind::Text, "FIFO.TXT sıradan bir dosya değil (klasör, aygıt ya da FIFO); açılamaz..."},
      {dir / "SIFIR.TXT", ReportKind::Text, "SIFIR.TXT sıradan bir dosya değil (klasör, aygıt ya da FIFO); açılamaz..."},
      {dir, ReportKind::Text, "load"},
      {dir / "BUYUK.TXT", ReportKind::Text,
       "BUYUK.TXT dosyası çok büyük (209715200 bayt): rapor dosyası en çok 4194304 bayt olabilir..."},
      {put("IKILI.TXT", binary), ReportKind::Text, "IKILI.TXT bir ZEVA_Tuvo 1.2 rapor dosyası değil..."},
      {put("IKILI.RTF", binary), ReportKind::Rtf, "IKILI.RTF bir ZEVA_Tuvo 1.2 rapor dosyası değil..."},
      {put("NUL.TXT", std::string("Rapor\0sonu", 11)), ReportKind::Text, "NUL.TXT bir ZEVA_Tuvo 1.2 rapor dosyası değil..."},
      {dir / "YOK.TXT", ReportKind::Text, "YOK.TXT dosyası okunamıyor: No such file or directory..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    // On a worker, so that a read that waits fails the test instead of hanging it.
    auto job = std::async(std::launch::async, [&] {
      std::string bytes, reason;
      const bool ok = load_report_file(c.file, c.kind, &bytes, &reason);
      return std::make_tuple(ok, bytes, reason);
    });
    if (job.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      std::ofstream(dir / "FIFO.TXT") << "x";  // lets a reader stuck on the FIFO go
      FAIL() << "the read waited";
    }
    const auto [ok, bytes, reason] = job.get();
    EXPECT_EQ(ok, *c.said == 0) << reason;
    if (*c.said == 0) {
      EXPECT_FALSE(bytes.empty());
      continue;
    }
    EXPECT_TRUE(bytes.empty());
    // The full path for the refusals of the file system, the name for the content.
    const std::string said = c.said;
    if (said.find("rapor dosyası değil") != std::string::npos) EXPECT_EQ(reason, said);
    else if (said == "load") EXPECT_EQ(reason.rfind(dir.string() + " sıradan bir dosya değil", 0), 0u) << reason;
    else EXPECT_EQ(reason, dir_s + said);
  }
  // A smaller limit: exactly at it loads, a byte more does not.
  const fs::path five = put("BES.TXT", "12345");
  std::string bytes, reason;
  EXPECT_TRUE(load_report_file(five, ReportKind::Text, &bytes, &reason, 5));
  EXPECT_FALSE(load_report_file(five, ReportKind::Text, &bytes, &reason, 4));
  EXPECT_EQ(reason, dir_s + "BES.TXT dosyası çok büyük (5 bayt): rapor dosyası en çok 4 bayt olabilir...");
}

// A two-column view: one column chosen, one left out, for the report lines that
// depend on single figures. `cost`: the costs the solve ended with, when they
// are not the prices (0 after an end in phase 1).
SolveView two_columns(double reduced_cost, double shadow, std::optional<double> cost = std::nullopt) {
  SolveView v;
  v.optimum = !cost;
  v.params = test::params(ReportType::Detailed, ReportFormat::None, "$", "Ton");
  v.columns = {{1, "A", 2.0, true, 1.0, 0, cost}, {2, "B", 3.0, false, 0.0, reduced_cost, cost}, {3, "C", 1.0, true, 0.0, 0, cost}};
  ReportRow w;
  w.name = "AGIRLIK";
  w.code = 1;
  w.type = "Sabit";
  w.kind = formula::LimitKind::Fixed;
  w.limit = 1.0;
  w.coef = {1, 1, 1};
  w.shadow = shadow;
  v.rows = {w};
  v.constraint_rows = 1;
  v.data_file = "KARMA.QXD";
  return v;
}

std::string line_with(const ReportText& t, const std::string& start) {
  for (const std::string& l : t.lines())
    if (l.compare(0, start.size(), start) == 0) return l;
  return "";
}

// The highest prices and shadow prices at their edges; after an end in phase 1
// (costs 0) the report shows none of the amounts or costs.
TEST(DetailedReport, PriceAndShadowTextsAtTheirEdges) {
  const struct {
    double reduced, shadow;
    std::optional<double> cost;
    const char* highest;
    const char* shadow_text;
    const char* unit_cost;
  } cases[] = {
      {-3.0, -0.00004, std::nullopt, "     0.000", "     0.0000", "2.000"},
      {4.5, -0.5, std::nullopt, "   < 0.000", "   < 0.0000", "2.000"},
      {-1.25, 2.5, std::nullopt, "     1.750", "     2.5000", "2.000"},
      {-1.25, 2.5, 0.0, "   < 0.000", "     2.5000", "0.000"},
      {0.0, -0.5, 0.0, "     0.000", "   < 0.0000", "0.000"},
  };
  for (const auto& c : cases) {
    ReportText t = detailed_report(two_columns(c.reduced, c.shadow, c.cost), {"01/02/2026", "08:00:00"});
    if (c.cost) {
      // An end in phase 1: no amounts, prices, costs or totals that read like a mix.
      EXPECT_NE(line_with(t, "        § KARŞILANAMAYAN SINIRLIKLAR:"), "");
      for (const char* none : {"            1 A", "            2 B", "        § MALİYET", "        § MEVCUT ÇÖZÜM:",
                               "              TOPLAM:", "        § SINIRLIKLAR:"})
        EXPECT_EQ(line_with(t, none), "") << none;
      continue;
    }
    std::string b = line_with(t, "            2 B");
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.substr(52, 11), num(-std::fabs(c.reduced), 11, 3));
    EXPECT_EQ(b.substr(64, 10), c.highest);
    EXPECT_EQ(line_with(t, "            1 AGIRLIK").substr(73, 11), c.shadow_text);
    // A column basic at level 0 is in neither list.
    EXPECT_TRUE(line_with(t, "            3 C").empty());
    EXPECT_NE(line_with(t, std::string("        § MALİYET DURUMU: Birim Maliyet = ") + c.unit_cost + " $/Ton"), "");
  }
}

// Prices entered in the formula's units are reported in the units the report
// data name: every money figure (unit cost, prices, the entering change, the
// highest price, shadow prices) goes by the same rule; shares do not change.
TEST(DetailedReport, MoneyIsReportedInTheChosenUnits) {
  const struct {
    const char *from_currency, *from_weight, *to_currency, *to_weight;
    const char *unit_cost, *price_a, *price_b, *change, *highest, *shadow;
  } cases[] = {
      {"Krş", "Kg", "Krş", "Kg", "2.000", "2.000", "3.000", "-1.500", "1.500", "2.5000"},
      {"Krş", "Kg", "TL", "Ton", "20.000", "20.000", "30.000", "-15.000", "15.000", "25.0000"},
      {"Krş", "Kg", "TL", "Kg", "0.020", "0.020", "0.030", "-0.015", "0.015", "0.0250"},
      {"Krş", "Kg", "Krş", "Ton", "2000.000", "2000.000", "3000.000", "-1500.000", "1500.000", "2500.0000"},
      {"TL", "Ton", "Krş", "Kg", "0.200", "0.200", "0.300", "-0.150", "0.150", "0.2500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from_currency) + "/" + c.from_weight + " -> " + c.to_currency + "/" + c.to_weight);
    SolveView v = two_columns(-1.5, 2.5, std::nullopt);
    v.price_currency = c.from_currency;
    v.price_weight = c.from_weight;
    v.params.CPBIRIX = c.to_currency;
    v.params.CABIRIX = c.to_weight;
    ReportText t = detailed_report(v, {"01/02/2026", "08:00:00"});
    EXPECT_NE(line_with(t, std::string("        § MALİYET DURUMU: Birim Maliyet = ") + c.unit_cost + " " +
                               c.to_currency + "/" + c.to_weight),
              "");
    const std::string a = line_with(t, "            1 A"), b = line_with(t, "            2 B");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(formula::trim(a.substr(40, 11)), c.price_a);
    EXPECT_EQ(formula::trim(a.substr(52, 11)), "100.000");  // the share stays
    EXPECT_EQ(formula::trim(b.substr(40, 11)), c.price_b);
    EXPECT_EQ(formula::trim(b.substr(52, 11)), c.change);
    EXPECT_EQ(formula::trim(b.substr(64, 10)), c.highest);
    EXPECT_EQ(formula::trim(line_with(t, "            1 AGIRLIK").substr(73, 11)), c.shadow);
  }
}

struct SummaryOutput : ::testing::Test {
  ScopedScriptedMessages msgs;
};

// The PDF text is the text report without its title block and without the blank
// line before the end mark; it replaces the previous PDF text.
TEST_F(SummaryOutput, PdfTextAndChaptersForThePdfWriter) {
  std::filesystem::path root = zeva::test::fresh_dir("root");
  std::filesystem::create_directories(root / "PDF_Out");
  std::ofstream(root / "PDF_Out" / "pdfteks1.txt") << "eski";
  SolveView v = two_columns(-1, 1);
  v.params = test::params(ReportType::Summary, ReportFormat::Pdf);
  v.params.CSKADIX = "  ÖRNEK YEM  ";
  ASSERT_TRUE(write_summary_report(v, {"01/02/2026", "08:00:00"}, root, nullptr));
  std::string pdf = zeva::test::read_file(root / "PDF_Out" / "pdfteks1.txt");
  SummaryTexts s = summary_report(v, {"01/02/2026", "08:00:00"});
  std::vector<std::string> expect(s.report.lines().begin() + 4, s.report.lines().end());
  expect.erase(expect.end() - 2);
  std::string joined;
  for (const std::string& l : expect) joined += l + "\n";
  EXPECT_EQ(pdf, joined);
  EXPECT_EQ(report_state().APDFCHAPTERS.title, "ÖRNEK YEM");
  EXPECT_EQ(report_state().APDFCHAPTERS.date_line, "Tarih: 01/02/2026 - Saat: 08:00:00");
  EXPECT_TRUE(report_state().APDFCHAPTERS.has_chapter);
  EXPECT_EQ(report_state().APDFCHAPTERS.chapter_title, "ÖZET ÇÖZÜM SONUÇLARI:");
  EXPECT_EQ(report_state().APDFCHAPTERS.text_file, root / "PDF_Out" / "pdfteks1.txt");

  // A text run keeps the title row only; a summary without format writes nothing.
  v.params.NFORMAT = ReportFormat::Text;
  v.data_file = (root / "KARMA.QXD").string();
  ASSERT_TRUE(write_summary_report(v, {"01/02/2026", "08:00:00"}, root, nullptr));
  EXPECT_FALSE(report_state().APDFCHAPTERS.has_chapter);
  EXPECT_EQ(report_state().APDFCHAPTERS.title, "ÖRNEK YEM");
  v.params.NFORMAT = ReportFormat::None;
  EXPECT_FALSE(write_summary_report(v, {"01/02/2026", "08:00:00"}, root, nullptr));
}

TEST_F(SummaryOutput, FailuresReportFalseAndKeepThePreviousReport) {
  std::filesystem::path dir = zeva::test::fresh_dir("fail");
  SolveView v = two_columns(-1, 1);
  v.data_file = (dir / "YOK" / "KARMA.QXD").string();  // its folder does not exist
  last_report() = LastReport{"önceki.TXT", "önceki"};
  Notice failure;
  EXPECT_FALSE(write_detailed_report(v, {"01/02/2026", "08:00:00"}, &failure));
  EXPECT_NE(failure.text.find("Rapor dosyası oluşturma başarısız!"), std::string::npos);
  EXPECT_EQ(last_report().CLASTREPFILE, "önceki.TXT");

  // PDF text whose folder cannot be made: false, no message, no chapter.
  std::ofstream(dir / "root") << "a file, not a folder";
  v.params = test::params(ReportType::Summary, ReportFormat::Pdf);
  failure = {};
  EXPECT_FALSE(write_summary_report(v, {"01/02/2026", "08:00:00"}, dir / "root", &failure));
  EXPECT_FALSE(report_state().APDFCHAPTERS.has_chapter);
  EXPECT_TRUE(failure.empty());
  EXPECT_TRUE(msgs->shown().empty());
}

TEST(ReportFile, NamedAfterTheDataFile) {
  SolveView v;
  v.data_file = "/veri/Data/BROYLER.QXD";
  EXPECT_EQ(report_file_for(v), std::filesystem::path("/veri/Data/BROYLER.TXT"));
  v.data_file.clear();
  v.data_folder = "/veri/Data";
  EXPECT_EQ(report_file_for(v), std::filesystem::path("/veri/Data/Adsız.TXT"));
}

} // namespace
} // namespace zeva::reports

namespace zeva::reports {
namespace {

// A fresh data folder whose open data file is YUMURTA.QXD, and the report
// context of a solve's report written there.
std::filesystem::path yumurta_report_folder(const char* name) {
  const std::filesystem::path root = zeva::test::fresh_dir(name);
  folder_set().DATAROOT = root;
  folder_set().DATAFOLDER = root;
  auto& ctx = report_context();
  ctx = ReportContext{};
  ctx.open_data_file = [root] { return root / "YUMURTA.QXD"; };
  ctx.producer_lines = [] { return test::producer_lines(); };
  return root;
}

// The report step reads the solve and the formula it is handed: a formula of the
// test's own, solved in report mode and finished into its own result rows, gives
// the report of its rows while the open formula and the program's result rows
// stay empty.
TEST(SolveReport, IsOfTheFormulaItIsHanded) {
  ScopedScriptedMessages msgs;
  const std::filesystem::path root = yumurta_report_folder("handed");
  auto& ctx = report_context();
  formula::OpenFormula f;
  static_cast<formula::Formula&>(f) = test::long_feed();
  optimizer::OptimizerState results;
  optimizer::SolveResult r = optimizer::solve(f, optimizer::SolveMode::Report);
  optimizer::take_solve(r, f, results);
  ASSERT_TRUE(r.awaits_report());
  EXPECT_EQ(f.NCOZUMSAY(), 0);
  EXPECT_TRUE(results.SBYMRESULTS.empty());
  optimizer::finish_solve(r, f, results);
  EXPECT_EQ(f.NCOZUMSAY(), 1);
  EXPECT_EQ(results.SBYMRESULTS.size(), f.ingredients.size());
  {
    // Written as the report command writes it: in a change of its folder.
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(root, &why)) << why;
    ASSERT_TRUE(write_solve_report(r, f, test::params(ReportType::Detailed, ReportFormat::None), nullptr));
  }
  const std::string text = last_report().CLASTREPTEXT;
  EXPECT_EQ(last_report().CLASTREPFILE, (root / "YUMURTA.TXT").string());
  for (const auto& g : f.ingredients) EXPECT_NE(text.find(g.name.substr(0, 20)), std::string::npos) << g.name;
  EXPECT_TRUE(formula::sb().ingredients.empty());
  EXPECT_TRUE(optimizer::state().SBYMRESULTS.empty());
  ctx = ReportContext{};
}

// The summary's PDF text, solved and handed to the PDF writer, makes a PDF that
// qpdf accepts and whose text pdftotext reads back.
TEST_F(SummaryOutput, PdfSummaryOfASolveBecomesAValidPdf) {
  ZEVA_NEEDS(zeva::test::have_program("qpdf"), "qpdf");
  ZEVA_NEEDS(zeva::test::have_program("pdftotext"), "pdftotext");
  const std::filesystem::path root = yumurta_report_folder("pdf");
  auto& ctx = report_context();
  ctx.ask_parameters = [](WindowHandle, RAPORVERI& p) {
    p = test::params(ReportType::Summary, ReportFormat::Pdf);
    return true;
  };
  test::open_formula(test::long_feed());
  mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::Report);
  RAPORVERI asked;
  ASSERT_TRUE(PARMGIR(nullptr, &asked));
  opt.finish();
  ASSERT_TRUE(write_solve_report(opt, formula::sb(), asked, nullptr));
  ASSERT_EQ(opt.RESULT(), 1);
  ASSERT_TRUE(report_state().APDFCHAPTERS.has_chapter);
  std::filesystem::path pdf;
  ASSERT_TRUE(make_report_pdf(report_state().APDFCHAPTERS, zeva::test::source_dir() / "data", root, &pdf));
  std::string out;
  EXPECT_EQ(zeva::test::run_capture({"qpdf", "--check", pdf.string()}, &out), 0) << out;
  ASSERT_EQ(zeva::test::run_capture({"pdftotext", "-layout", pdf.string(), "-"}, &out, false), 0);
  EXPECT_NE(out.find("OZET COZUM SONUCLARI:"), std::string::npos) << out;
  EXPECT_NE(out.find("ORNEK YEM SANAYI A.S."), std::string::npos);
  EXPECT_NE(out.find("TOPLAM:"), std::string::npos);
  EXPECT_NE(out.find("KIREC TASI"), std::string::npos);
  ctx = ReportContext{};
}

} // namespace
} // namespace zeva::reports
