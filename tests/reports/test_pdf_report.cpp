// Report texts turned into PDF files, judged by qpdf and poppler.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "common/report_file.h"
#include "platform/cp1254.h"
#include "platform/message_service.h"
#include "reports/pdf_report.h"
#include "reports/test_pdf_support.h"

namespace fs = std::filesystem;
using namespace zeva::test::pdf;

namespace {

// A program folder whose PDF_Data holds the width tables of the source tree.
fs::path prog_folder() { return zeva::test::source_dir() / "data"; }

// Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), then pads
// with spaces to 100 characters. For example, "Şe" is 3 bytes but 2 characters, so it gets 98
// spaces. A line of 100 characters or more is returned unchanged.
std::string pad100(std::string line) {
  // 100 characters (not bytes) wide.
  size_t chars = 0;
  for (unsigned char c : line)
    if ((c & 0xC0) != 0x80) ++chars;
  // The conditional keeps the unsigned subtraction from wrapping when the line is already longer
  // than 100 characters.
  return line + std::string(chars < 100 ? 100 - chars : 0, ' ');
}

// A report of `n` numbered lines of 100 characters with LF ends (UTF-8).
std::string report_text(int n) {
  // The heading carries Turkish letters on purpose: the checks on the extracted text expect them
  // to come out as plain ASCII, such as "COZUM OZETI: Sisli Gida".
  std::string text = pad100("                                  ÇÖZÜM ÖZETİ: Şişli Ğıda") + "\n";
  // The loop starts at 1 because the heading is already line one, so the text holds exactly n
  // lines.
  for (int i = 1; i < n; ++i) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Satir %04d  Mısır küspesi %*s%10.3f", i, 60, "", i * 1.5);
    text += pad100(buf) + "\n";
  }
  return text;
}

// Sets has_chapter, so every report built here gets a chapter. The title default can be overridden
// for the wide-title test.
zeva::PdfChapters chapters(const fs::path& text_file, std::string title = "Korvane Yem Şirketi") {
  zeva::PdfChapters c;
  c.title = std::move(title);
  c.date_line = "Tarih: 12.12.2026 - Saat: 13:45:00";
  c.chapter_title = "Özet Çözüm Raporu - İşletme";
  c.text_file = text_file;
  c.has_chapter = true;
  return c;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one byte after each hit, so overlapping matches count: "aa" is found twice
  // in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

} // namespace

TEST(PdfReport, ShortReportHasHeaderChapterBodyAndFooter) {
  const fs::path root = zeva::test::fresh_dir("root");
  const fs::path out = zeva::pdf_out_folder(root);
  // pdf_out_folder both returns and creates the folder; later tests call it only for that side
  // effect.
  ASSERT_EQ(out, root / "PDF_Out");
  const fs::path text = zeva::pdf_text_file(root);
  write_all(text, report_text(5));
  fs::path pdf;
  // The last argument receives the path of the written file; it is checked against the fixed
  // report name below.
  ASSERT_TRUE(zeva::make_report_pdf(chapters(text), prog_folder(), root, &pdf));
  EXPECT_EQ(pdf, root / "PDF_Out" / "ZEVA_Tuvo_Cozum_Sonuclari.pdf");
  expect_valid_pdf(pdf);
  const std::string t = pdftotext(pdf);
  EXPECT_NE(t.find("ZEVA_Tuvo S 1.2"), std::string::npos) << t;
  // The title was given with Ş, so finding "Sirketi" shows that titles are folded to ASCII.
  EXPECT_NE(t.find("Korvane Yem Sirketi"), std::string::npos) << t;
  EXPECT_NE(t.find("Tarih: 12.12.2026 - Saat: 13:45:00"), std::string::npos) << t;
  EXPECT_NE(t.find("$ Ozet Cozum Raporu - Isletme"), std::string::npos) << t;
  EXPECT_NE(t.find("COZUM OZETI: Sisli Gida"), std::string::npos) << t;
  // -layout keeps the column gaps, so runs of blanks are collapsed before matching a whole body
  // line.
  const std::string flat = std::regex_replace(t, std::regex(" +"), " ");
  EXPECT_NE(flat.find("Satir 0004 Misir kuspesi 6.000"), std::string::npos) << t;
  EXPECT_NE(t.find("Sayfa 1"), std::string::npos) << t;
  // Five lines fit on one page, so no second page number may appear.
  EXPECT_EQ(t.find("Sayfa 2"), std::string::npos);
  const std::string fonts = tool_output({"pdffonts", pdf.string()});
  for (const char* f : {"Helvetica-Bold", "Courier-Bold", "Helvetica-Oblique"})
    EXPECT_NE(fonts.find(f), std::string::npos) << fonts;
  // The raw file is searched because the document title lives in the info dictionary, not on the
  // page.
  EXPECT_NE(zeva::test::read_file(pdf).find("/Title (Korvane Yem Sirketi)"), std::string::npos);
  // Writes a PNG only when ZEVA_SCREENSHOT_DIR is set; otherwise this does nothing.
  save_page_png(pdf, "pdf_report_short");
}

TEST(PdfReport, LongReportRunsOverPagesWithoutCuttingLines) {
  const fs::path root = zeva::test::fresh_dir("root");
  zeva::pdf_out_folder(root);
  const fs::path text = zeva::pdf_text_file(root);
  // Windows-1254 with CR LF, as older reports were written.
  std::string crlf;
  // Converts to Windows-1254 and puts a CR before every LF, so the writer must accept this form as
  // well as UTF-8 with LF.
  for (char c : zeva::utf8_to_cp1254(report_text(130))) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  write_all(text, crlf);
  fs::path pdf;
  ASSERT_TRUE(zeva::make_report_pdf(chapters(text), prog_folder(), root, &pdf));
  expect_valid_pdf(pdf);
  const std::string t = pdftotext(pdf);
  // pdftotext ends every page with a form feed, so the form-feed count is the page count.
  const int pages = count(t, "\f");
  EXPECT_GE(pages, 3);
  for (int p = 1; p <= pages; ++p) EXPECT_NE(t.find("Sayfa " + std::to_string(p)), std::string::npos) << p;
  // The header line repeats on each page, but the chapter title must appear only once.
  EXPECT_EQ(count(t, "ZEVA_Tuvo S 1.2"), pages);
  EXPECT_EQ(count(t, "$ Ozet Cozum Raporu"), 1);
  // Every line is there once, in order, and whole (the last column ends it).
  size_t at = 0;
  // Starts at 1 because the heading is not a numbered line.
  for (int i = 1; i < 130; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Satir %04d", i);
    // Searching from just after the previous match forces the numbered lines to appear in order.
    // Checking that each line still holds its value before its newline shows the line was not
    // split across lines or pages.
    size_t found = t.find(buf, at);
    ASSERT_NE(found, std::string::npos) << buf;
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", i * 1.5);
    const size_t eol = t.find('\n', found);
    EXPECT_NE(t.substr(found, eol - found).find(value), std::string::npos) << buf;
    at = found + 1;
  }
  save_page_png(pdf, "pdf_report_long");
}

TEST(PdfReport, WideTitleIsShrunkOrWrappedToFitThePage) {
  const fs::path root = zeva::test::fresh_dir("root");
  zeva::pdf_out_folder(root);
  const fs::path text = zeva::pdf_text_file(root);
  write_all(text, report_text(3));
  // Twelve and sixty repeats of a 19-character phrase give about 228 and 1140 characters of title,
  // to test both ways of fitting it.
  for (int words : {12, 60}) {
    std::string title;
    for (int i = 0; i < words; ++i) title += "Genis Baslikli Yem ";
    fs::path pdf;
    ASSERT_TRUE(zeva::make_report_pdf(chapters(text, title), prog_folder(), root, &pdf));
    expect_valid_pdf(pdf);
    // Every text starts inside the page and the title is all there.
    const std::string file = zeva::test::read_file(pdf);
    // Matches each text-position operator in the raw content; the writer writes y with a minus
    // sign, which the pattern requires.
    const std::regex td("BT (-?[0-9.]+) -([0-9.]+) Td");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), td); it != std::sregex_iterator(); ++it)
      EXPECT_GE(std::stod((*it)[1]), 10.0) << (*it)[0];
    // Layout is off and all whitespace is collapsed, so a title wrapped over several lines still
    // counts each phrase exactly once.
    std::string flat = pdftotext(pdf, false);
    flat = std::regex_replace(flat, std::regex("\\s+"), " ");
    EXPECT_EQ(count(flat, "Genis Baslikli Yem"), words) << flat.substr(0, 400);
    save_page_png(pdf, "pdf_report_title_" + std::to_string(words));
  }
}

TEST(PdfReport, FailuresLeaveNoPdfAndKeepThePreviousOne) {
  const fs::path root = zeva::test::fresh_dir("root");
  const fs::path out = zeva::pdf_out_folder(root);
  const fs::path text = zeva::pdf_text_file(root);
  write_all(text, report_text(3));
  const fs::path pdf = zeva::pdf_report_file(root);

  struct Case {
    zeva::PdfChapters c;
    fs::path prog;
    std::string message;
  };
  zeva::PdfChapters missing = chapters(out / "nope.txt");
  zeva::PdfChapters no_chapter = chapters(text);
  no_chapter.has_chapter = false;
  // The cases cover a missing text file, a program folder without PDF_Data (helveticab.ftb is the
  // first table it asks for), and no chapter, which leaves the document without a page.
  const Case cases[] = {
      {missing, prog_folder(), "VEDUZ error: Error opening file: " + (out / "nope.txt").string()},
      {chapters(text), root / "noprog", "VEDUZ error: File not found: " + (root / "noprog" / "PDF_Data").string() + "/helveticab.ftb"},
      {no_chapter, prog_folder(), "VEDUZ error: Document contains no page"},
  };
  // Each case runs twice, first with no earlier report and then with an earlier PDF at the report
  // path, which must survive untouched.
  for (bool previous : {false, true}) {
    if (previous) write_all(pdf, "previous pdf");
    for (const auto& c : cases) {
      // Captures any message box; shown() must stay empty, so the failure reaches the caller only
      // through the Notice.
      zeva::ScopedScriptedMessages script;
      zeva::Notice failure;
      EXPECT_FALSE(zeva::make_report_pdf(c.c, c.prog, root, nullptr, &failure));
      EXPECT_EQ(failure.title, "PDF Error");
      EXPECT_EQ(failure.text, c.message);
      EXPECT_TRUE(script->shown().empty());
      if (previous) EXPECT_EQ(zeva::test::read_file(pdf), "previous pdf");
      else EXPECT_FALSE(fs::exists(pdf));
      // Only the text and (maybe) the previous PDF: no partial file.
      EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), previous ? 2 : 1);
    }
  }
  // A data root where PDF_Out cannot be made.
  write_all(root / "file", "x");
  zeva::Notice failure;
  // The data root is a regular file here, so PDF_Out cannot be created under it.
  EXPECT_FALSE(zeva::make_report_pdf(chapters(text), prog_folder(), root / "file", nullptr, &failure));
  EXPECT_EQ(failure.title, "PDF Error");
  // rfind with position 0 tests for a prefix, so the file path after the message is not compared.
  EXPECT_EQ(failure.text.rfind("VEDUZ error: Unable to create output file: ", 0), 0u) << failure.text;
}

TEST(PdfReport, EmptyTextGivesHeaderAndChapterOnly) {
  const fs::path root = zeva::test::fresh_dir("root");
  zeva::pdf_out_folder(root);
  const fs::path text = zeva::pdf_text_file(root);
  write_all(text, "");
  fs::path pdf;
  // Even with no body text, the chapter gives the document a page, so writing succeeds.
  ASSERT_TRUE(zeva::make_report_pdf(chapters(text), prog_folder(), root, &pdf));
  expect_valid_pdf(pdf);
  const std::string t = pdftotext(pdf);
  EXPECT_NE(t.find("$ Ozet Cozum Raporu"), std::string::npos);
  EXPECT_NE(t.find("Sayfa 1"), std::string::npos);
}

// Each case gives input and expected body. Lone CR, CR LF and lone LF each become one CR LF. UTF-8
// and Windows-1254 inputs are both accepted, Turkish letters are folded to ASCII, and § is kept as
// its Windows-1254 byte.
TEST(PdfReport, BodyTextTakesEitherEncodingAndLineEnd) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Şeker\nİnce", "Seker\r\nInce"},
      {zeva::utf8_to_cp1254("Şeker\r\nİnce ğüöçı"), "Seker\r\nInce guoci"},
      {"a\rb\r\n\nc", "a\r\nb\r\n\r\nc"},
      {"§ Başlık <> 12.5", zeva::utf8_to_cp1254("§ Baslik <> 12.5")},
  };
  for (const auto& c : cases) EXPECT_EQ(zeva::pdf_report_body(c.in), c.out) << c.in;
}

namespace {
// Puts a fake xdg-open first on PATH that writes its arguments into a file.
class FakeViewer {
public:
  // exit_code: what the viewer ends with (3: xdg-open found no program for the file).
  explicit FakeViewer(int exit_code = 0)
      : bin_(zeva::test::fresh_dir("bin")), log_(bin_ / "args.txt"), old_path_(std::getenv("PATH")) {
    // The script prints each argument in brackets on its own line, so argument boundaries show in
    // the log, then exits with the given code.
    write_all(bin_ / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + log_.string() +
                                     "'\nexit " + std::to_string(exit_code) + "\n");
    // owner_all includes the execute bit that the shell needs to run the script.
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
    // Putting the folder first on PATH makes this script hide any real xdg-open until the
    // destructor restores the old PATH.
    setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeViewer() { setenv("PATH", old_path_.c_str(), 1); }
  const fs::path& bin() const { return bin_; }
  // The arguments the viewer got, "" when it did not run (waits a little for it).
  std::string args() const {
    // Polls for up to 100 × 20 ms = 2 s for the log, then waits 50 ms more so the script can
    // finish writing.
    for (int i = 0; i < 100 && !fs::exists(log_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(log_) ? zeva::test::read_file(log_) : std::string();
  }

private:
  fs::path bin_, log_;
  std::string old_path_;
};
} // namespace

TEST(PdfViewer, StartsXdgOpenWithThePathAsOneArgument) {
  FakeViewer viewer;
  // Quotes, $( ) and blanks would be split or expanded if the path went through a shell.
  const fs::path pdf = viewer.bin() / "my \"odd\" $(name) 'file'.pdf";
  EXPECT_TRUE(zeva::open_pdf_viewer(pdf));
  // One bracketed line means the viewer got the whole path as a single argument.
  EXPECT_EQ(viewer.args(), "[" + pdf.string() + "]\n");
}

TEST(PdfViewer, ReportCommandRecordsAndShowsOnlyAWrittenPdf) {
  const fs::path root = zeva::test::fresh_dir("root");
  zeva::pdf_out_folder(root);
  const fs::path text = zeva::pdf_text_file(root);
  write_all(text, report_text(4));
  // The last report is seeded so that a failed run can be seen to leave it as it was.
  zeva::last_report() = {"/earlier/report.TXT", "earlier"};
  std::vector<zeva::Notice> told;
  const zeva::NoticeFn tell = [&](const zeva::Notice& n) { told.push_back(n); };
  {
    FakeViewer viewer;
    // An empty viewer function means the desktop viewer. The text file does not exist, so the call
    // fails before any viewer is started.
    EXPECT_FALSE(zeva::make_and_show_report_pdf(chapters(root / "none.txt"), prog_folder(), root, {}, tell));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "PDF Error");
    EXPECT_EQ(zeva::last_report().CLASTREPFILE, "/earlier/report.TXT");
    EXPECT_EQ(zeva::last_report().CLASTREPTEXT, "earlier");
    EXPECT_EQ(viewer.args(), "");
  }
  const fs::path pdf = zeva::pdf_report_file(root);
  {
    // A viewer that cannot be started: the PDF is written and recorded, and the warning names it.
    FakeViewer viewer(3);
    told.clear();
    // Still returns true: the PDF was written, and only showing it failed.
    ASSERT_TRUE(zeva::make_and_show_report_pdf(chapters(text), prog_folder(), root, {}, tell));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "Uyarı...");
    EXPECT_EQ(told[0].icon, zeva::MsgIcon::Exclamation);
    EXPECT_EQ(told[0].text,
              zeva::viewer_failure_text(pdf, "Bu tür belgeleri açacak bir program bulunamadı (xdg-open)."));
    EXPECT_NE(told[0].text.find(pdf.string()), std::string::npos);
    EXPECT_EQ(zeva::last_report().CLASTREPFILE, pdf.string());
    // Recording a PDF clears the stored report text.
    EXPECT_EQ(zeva::last_report().CLASTREPTEXT, "") << "a PDF has no text for the pad";
  }
  FakeViewer viewer;
  told.clear();
  ASSERT_TRUE(zeva::make_and_show_report_pdf(chapters(text), prog_folder(), root, {}, tell));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(zeva::last_report().CLASTREPFILE, pdf.string());
  EXPECT_EQ(viewer.args(), "[" + pdf.string() + "]\n");
  expect_valid_pdf(pdf);

  // A viewer of the window's own is used in place of the desktop's.
  std::vector<fs::path> opened;
  told.clear();
  // A given viewer function is called with the report path; returning true means it was shown, so
  // no warning is given.
  ASSERT_TRUE(zeva::make_and_show_report_pdf(chapters(text), prog_folder(), root,
                                             [&](const fs::path& p, std::string*) {
                                               opened.push_back(p);
                                               return true;
                                             },
                                             tell));
  EXPECT_EQ(opened, std::vector<fs::path>{pdf});
  EXPECT_EQ(viewer.args(), "[" + pdf.string() + "]\n") << "the desktop viewer is not started again";
  EXPECT_TRUE(told.empty());
}
