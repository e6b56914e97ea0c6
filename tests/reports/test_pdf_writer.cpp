// The PDF writer: file layout, number format, drawing state, fonts and width
// tables, text cells. Whole documents are judged by qpdf and poppler.
#include <gtest/gtest.h>

#include <clocale>
#include <regex>

#include "platform/message_service.h"
#include "reports/pdf_writer.h"
#include "reports/test_pdf_support.h"

namespace fs = std::filesystem;
using namespace zeva::test::pdf;
using zeva::pdf::FMTREAL_;
using zeva::pdf::PdfAbort;
using zeva::pdf::VEDUZ;

namespace {

// The content written since `mark` (a buffer length).
std::string since(const VEDUZ& d, size_t mark) { return d.buffer().substr(mark); }

// Runs `op`, expects the abandonment with the PDF error box of `message`.
template <class F>
void expect_pdf_error(F op, const std::string& message) {
  // Captures message boxes for the whole call; every writer error must arrive only as a PdfAbort
  // carrying the notice.
  zeva::ScopedScriptedMessages script;
  try {
    op();
    // Reached only when op returns normally, which counts as a failure.
    ADD_FAILURE() << "no PdfAbort: " << message;
  } catch (const PdfAbort& e) {
    EXPECT_EQ(e.notice().title, "PDF Error");
    EXPECT_EQ(e.notice().text, "VEDUZ error: " + message);
  }
  // Checked whether or not op threw, so no error may also show a box.
  EXPECT_TRUE(script->shown().empty());
}

} // namespace

// Each case gives a value, its decimal places and the exact text. Trailing zeros and a bare point
// are dropped, rounding follows the decimal count, and -0.0001 at 2 places prints "0", not "-0".
// 72 / 25.4 is points per millimetre.
TEST(PdfNumberFormat, DropsTrailingZerosAndNeverUsesAComma) {
  struct Case {
    double v;
    int dec;
    const char* text;
  } cases[] = {
      {841.9, 4, "841.9"}, {12, 2, "12"},       {0, 3, "0"},       {72 / 25.4, 6, "2.834646"},
      {0.5, 3, "0.5"},     {-0.5, 2, "-0.5"},   {100, 1, "100"},   {200 / 255.0, 3, "0.784"},
      {1 / 255.0, 3, "0.004"}, {3.528, 2, "3.53"}, {-0.0001, 2, "0"},
  };
  // A comma locale would turn 0.5 into "0,5" if the formatting used the locale. If the locale is
  // missing, setlocale fails and the cases run under C. The locale is set back afterwards.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a comma locale must not leak in
  for (const auto& c : cases) EXPECT_EQ(FMTREAL_(c.v, c.dec), c.text) << c.v << " " << c.dec;
  std::setlocale(LC_NUMERIC, "C");
}

TEST(PdfDocument, OnePageFileLayoutAndCrossReferences) {
  // nullopt orientation and unit give the defaults (portrait, millimetres, as the next test
  // shows); width tables come from the source tree.
  VEDUZ d(std::nullopt, std::nullopt, font_folder());
  d.OPEN();
  d.SETTITLE("Rapor (A\\B)");
  d.ADDPAGE();
  d.SETFONT("Arial", "", 12);
  d.CELL(40, 10, "Hello");
  fs::path pdf = zeva::test::fresh_dir("pdf") / "one.pdf";
  d.OUTPUT(pdf.string());
  const std::string file = zeva::test::read_file(pdf);
  // OUTPUT writes exactly the built buffer.
  EXPECT_EQ(file, d.buffer());
  EXPECT_EQ(file.rfind("%PDF-1.3\n", 0), 0u);
  // The page starts by scaling millimetres to points and moving the origin to the top edge (841.9
  // pt). That is why every y in the content is written negative.
  EXPECT_TRUE(has_line(file, "2.834646 0 0 2.834646 0 841.9 cm"));
  EXPECT_TRUE(has_line(file, "/MediaBox [0 0 595.3 841.9]"));
  EXPECT_TRUE(has_line(file, "/Kids [2 0 R ]"));
  EXPECT_TRUE(has_line(file, "/Count 1"));
  // Parentheses and backslashes in a literal string are escaped with a backslash.
  EXPECT_TRUE(has_line(file, "/Title (Rapor \\(A\\\\B\\))"));
  // No subject was set, so the info dictionary must not hold one.
  EXPECT_EQ(file.find("/Subject"), std::string::npos);
  // With no display mode set, the document opens fitting the page width.
  EXPECT_TRUE(has_line(file, "/OpenAction [2 0 R /FitH null]"));
  // Objects: 1 tree, 2 page, 3 content, 4 length, 5 font, 6 info, 7 catalog.
  EXPECT_EQ(d.NOBJ, 7);
  EXPECT_TRUE(has_line(file, "/Root 7 0 R"));
  EXPECT_TRUE(has_line(file, "/Info 6 0 R >>"));
  // Every xref entry points at the digits of its "n 0 obj" line.
  const size_t xref = file.rfind("\nxref\n") + 1;
  const size_t startxref = file.rfind("startxref\n") + 10;
  EXPECT_EQ(std::stoul(file.substr(startxref)), xref);
  const auto lines = lines_of(file.substr(xref));
  // lines[0] is "xref"; 8 entries are object 0, the free entry, plus objects 1–7.
  ASSERT_EQ(lines[1], "0 8");
  for (int obj = 1; obj <= 7; ++obj) {
    // Entry 0 is at lines[2], so object obj is at lines[2 + obj].
    const std::string entry = lines[size_t(2 + obj)];
    ASSERT_EQ(entry.size(), 19u) << entry; // 20 bytes with the line feed
    const size_t off = std::stoul(entry.substr(0, 10));
    // "n 0 obj" is the digits of n plus six characters.
    EXPECT_EQ(file.compare(off, std::to_string(obj).size() + 6, std::to_string(obj) + " 0 obj"), 0)
        << obj;
  }
  // The stream length counts every byte between "stream\n" and "endstream".
  const size_t s = file.find("stream\n") + 7;
  const size_t e = file.find("endstream\n");
  // The length object's body is the byte count between "stream\n" and "endstream".
  EXPECT_TRUE(has_line(file, std::to_string(e - s)));
  expect_valid_pdf(pdf);
  EXPECT_NE(pdftotext(pdf).find("Hello"), std::string::npos);
}

TEST(PdfDocument, UnitsOrientationsAndDisplayModes) {
  VEDUZ land("LANDSCAPE", "pt");
  // Landscape swaps the A4 sides. The 10 mm margin is 28.35 pt in point units.
  EXPECT_DOUBLE_EQ(land.NW, 841.9);
  EXPECT_DOUBLE_EQ(land.NH, 595.3);
  EXPECT_DOUBLE_EQ(land.NLMARGIN, 28.35);
  VEDUZ mm;
  EXPECT_DOUBLE_EQ(mm.NW, 210.01);
  EXPECT_DOUBLE_EQ(mm.NH, 297);
  EXPECT_DOUBLE_EQ(mm.NLMARGIN, 10);
  EXPECT_DOUBLE_EQ(mm.NCMARGIN, 1);
  EXPECT_DOUBLE_EQ(mm.NLINEWIDTH, 0.2);
  // The break trigger is 277 mm, which leaves 20 mm below it on the 297 mm page.
  EXPECT_DOUBLE_EQ(mm.NPAGEBREAKTRIGGER, 277);

  struct Case {
    const char* mode;
    int zoom;
    const char* action;
  } cases[] = {{"fullpage", 0, "/OpenAction [2 0 R /Fit]"},
               {"real", 0, "/OpenAction [2 0 R /XYZ null null 1]"},
               {"zoom", 150, "/OpenAction [2 0 R /XYZ null null 1.5]"},
               {"default", 0, "/OpenAction [2 0 R /XYZ null null 0]"}};
  for (const auto& c : cases) {
    VEDUZ d;
    d.SETDISPLAYMODE(c.mode, c.zoom);
    d.OPEN();
    d.ADDPAGE();
    d.CLOSE();
    EXPECT_TRUE(has_line(d.buffer(), c.action)) << c.mode;
  }
}

TEST(PdfDocument, ErrorsShowTheBoxAndAbandonTheOperation) {
  expect_pdf_error([] { VEDUZ d("sideways"); }, "Incorrect orientation: sideways");
  expect_pdf_error([] { VEDUZ d("P", "MM"); }, "Incorrect unit: MM");
  expect_pdf_error([] { VEDUZ d; d.SETDISPLAYMODE("wide"); }, "Incorrect display mode: wide");
  // Closing without a page fails in the same way as writing without one.
  expect_pdf_error([] { VEDUZ d; d.OPEN(); d.CLOSE(); }, "Document contains no page");
  expect_pdf_error(
      [] {
        VEDUZ d;
        d.OPEN();
        d.ADDPAGE();
        d.OUTPUT("/nonexistent-folder/x.pdf");
      },
      "Unable to create output file: /nonexistent-folder/x.pdf");
}

TEST(PdfDocument, FailedOutputKeepsThePreviousFileAndLeavesNoPartialFile) {
  fs::path dir = zeva::test::fresh_dir("pdf");
  fs::path pdf = dir / "r.pdf";
  write_all(pdf, "previous");
  zeva::ScopedScriptedMessages script;
  VEDUZ d(std::nullopt, std::nullopt, font_folder());
  d.OPEN();
  // Fails before any byte reaches the file, so the old content stays and no half-written file is
  // left beside it.
  EXPECT_THROW(d.OUTPUT(pdf.string()), PdfAbort); // no page
  EXPECT_EQ(zeva::test::read_file(pdf), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(PdfDocument, OutputChunksHoldWholeAppends) {
  VEDUZ d;
  d.BUFOUT_(std::string(65000, 'a'));
  // 65000 + 600 exceeds the 65520-byte chunk size, so the 600 bytes start a second chunk instead
  // of being split.
  d.BUFOUT_(std::string(600, 'b')); // does not fit behind: a new chunk
  EXPECT_EQ(d.NCHUNKS, 2);
  EXPECT_EQ(d.ACHUNKSIZES[0], 65000);
  // 600 + (65520 − 600) fills the second chunk exactly, which must not open a third.
  d.BUFOUT_(std::string(VEDUZ::kChunkSize - 600, 'c')); // exactly fills the second
  EXPECT_EQ(d.NCHUNKS, 2);
  EXPECT_EQ(d.NBUFLEN, 65000 + 65520);
  EXPECT_EQ(d.buffer().size(), size_t(d.NBUFLEN));
  // A single append larger than one chunk is refused outright.
  expect_pdf_error([&] { d.BUFOUT_(std::string(VEDUZ::kChunkSize + 1, 'x')); }, "Buffer size too large");
}

TEST(PdfDocument, HardLimitsOfObjectsAndMemory) {
  expect_pdf_error(
      [] {
        VEDUZ d;
        d.OPEN();
        // Pages are added until the object limit is reached; the next loop appends whole chunks
        // until the size limit is reached.
        for (;;) d.ADDPAGE(); // three objects a page
      },
      "Too many objects");
  expect_pdf_error(
      [] {
        VEDUZ d;
        const std::string piece(VEDUZ::kChunkSize, 'x');
        for (;;) d.BUFOUT_(piece);
      },
      "PDF file is too large");
}

TEST(PdfDrawing, ColoursLinesAndRectangles) {
  VEDUZ d;
  // Before any page exists, colour and width are only stored and written later by ADDPAGE.
  d.SETFILLCOLOR(200, 220, 255); // before the first page: held only
  d.SETLINEWIDTH(0.5);
  // 200/255 = 0.784, 220/255 = 0.863, and 255 gives 1.
  EXPECT_EQ(d.CFILLCOLOR, "0.784 0.863 1 rg");
  d.OPEN();
  size_t mark = d.buffer().size();
  d.ADDPAGE();
  std::string page = since(d, mark);
  EXPECT_TRUE(has_line(page, "2 J"));
  EXPECT_TRUE(has_line(page, "0.5 w"));
  EXPECT_TRUE(has_line(page, "0.784 0.863 1 rg"));
  // ADDPAGE writes line cap 2, the width and the fill colour, but skips the default black stroke.
  EXPECT_FALSE(has_line(page, "0 G")); // default stroke colour is not written

  // Equal components give the one-number gray operator. g = −1 also means gray from r alone:
  // 128/255 = 0.502.
  struct Case {
    int r, g, b;
    const char* fill;
    const char* stroke;
  } cases[] = {{0, 0, 0, "0 g", "0 G"},
               {0, 0, 1, "0 0 0.004 rg", "0 0 0.004 RG"},
               {128, -1, 0, "0.502 g", "0.502 G"},
               {255, 255, 255, "1 1 1 rg", "1 1 1 RG"}};
  for (const auto& c : cases) {
    mark = d.buffer().size();
    d.SETFILLCOLOR(c.r, c.g, c.b);
    d.SETDRAWCOLOR(c.r, c.g, c.b);
    EXPECT_EQ(since(d, mark), std::string(c.fill) + "\n" + c.stroke + "\n");
  }
  d.SETFILLCOLOR(10, 20, 30);
  d.SETTEXTCOLOR(10, 20, 30);
  // The flag is false while fill and text colour are equal, and becomes true when they differ.
  EXPECT_FALSE(d.LCOLORFLAG);
  d.SETFILLCOLOR(11, 20, 30);
  EXPECT_TRUE(d.LCOLORFLAG);

  mark = d.buffer().size();
  d.LINE(10, 20, 100, 20);
  d.RECT(10, 20, 50, 8, "DF");
  d.RECT(10, 20, 50, 8, "F");
  d.RECT(10, 20, 50, 8, "fd");
  // "DF" gives B and "F" gives f, while lower-case "fd" falls back to a plain stroke, S. Heights
  // are negated like y.
  EXPECT_EQ(since(d, mark), "10 -20 m 100 -20 l S\n10 -20 50 -8 re B\n10 -20 50 -8 re f\n"
                            "10 -20 50 -8 re S\n");
}

TEST(PdfDrawing, HeaderChangesDoNotReachTheBody) {
  struct Doc : VEDUZ {
    using VEDUZ::VEDUZ;
    // The header sets white strokes and a width of 1; after ADDPAGE the body must be back at the
    // earlier 0.2 and black.
    void HEADER() override {
      SETDRAWCOLOR(255, 255, 255);
      SETLINEWIDTH(1);
    }
  } d;
  d.OPEN();
  d.ADDPAGE();
  EXPECT_EQ(d.CDRAWCOLOR, "0 G");
  EXPECT_DOUBLE_EQ(d.NLINEWIDTH, 0.2);
  const auto lines = lines_of(d.buffer());
  ASSERT_GE(lines.size(), 3u);
  // The last two lines of the page start re-issue the body's width and stroke colour after the
  // header ran.
  EXPECT_EQ(lines[lines.size() - 2], "0.2 w");
  EXPECT_EQ(lines.back(), "0 G");
}

// --- fonts ----------------------------------------------------------------

TEST(PdfFonts, SelectionMapsFamiliesAndStylesToCoreFonts) {
  struct Case {
    const char* family;
    const char* style;
    const char* postscript;
  } cases[] = {{"Arial", "b", "Helvetica-Bold"},     {"courier", "", "Courier"},
               {"courierB", "", "Courier-Bold"},      {"times", "IB", "Times-BoldItalic"},
               {"symbol", "B", "Symbol"},             {"ZapfDingbats", "", "ZapfDingbats"},
               {"helvetica", "I", "Helvetica-Oblique"}};
  // Family names are case-insensitive and may carry the style (courierB). Style letters combine in
  // any order (IB gives BoldItalic). Symbol ignores a bold style. A width table is loaded for each
  // font.
  for (const auto& c : cases) {
    VEDUZ d(std::nullopt, std::nullopt, font_folder());
    d.SETFONT(c.family, c.style, 10);
    ASSERT_EQ(d.AUSEDFONTS.size(), 1u) << c.family;
    EXPECT_EQ(d.AUSEDFONTS[0].name, c.postscript);
    ASSERT_TRUE(d.AUSEDFONTS[0].widths) << c.family;
  }
  // The style inside the family name and the style argument reach one row.
  VEDUZ d(std::nullopt, std::nullopt, font_folder());
  d.SETFONT("courierB", "", 8);
  d.SETFONT("courier", "B", 9);
  // Both spellings of bold Courier select the same font, so only one entry is used.
  EXPECT_EQ(d.AUSEDFONTS.size(), 1u);

  // The message joins family and style with a blank, so an empty style leaves a trailing blank.
  expect_pdf_error([] { VEDUZ v(std::nullopt, std::nullopt, font_folder()); v.SETFONT("verdana", "", 10); },
                   "Incorrect font family or style : verdana ");
  // The table path is the folder as given, which ends in a slash, plus the lower-case file name.
  expect_pdf_error([] { VEDUZ v(std::nullopt, std::nullopt, "/nowhere/"); v.SETFONT("Arial", "B", 10); },
                   "File not found: /nowhere/helveticab.ftb");
}

TEST(PdfFonts, OperatorsOnPagesAndSizeChanges) {
  fs::path dir = zeva::test::fresh_dir("fonts");
  // A table with only a default width is enough to select Helvetica.
  write_all(dir / "helvetica.ftb", "*=>500");
  VEDUZ d(std::nullopt, std::nullopt, dir.string() + "/");
  d.OPEN();
  d.SETFONTSIZE(14); // no font yet: nothing
  // Without a current font, a size change is ignored and the size stays 12 pt.
  EXPECT_DOUBLE_EQ(d.NFONTSIZEPT, 12);
  d.ADDPAGE();
  size_t mark = d.buffer().size();
  d.SETFONT("Arial", "", 10);
  // 10 pt is 10 / 72 × 25.4 = 3.528 mm, and it is written with two decimals as 3.53.
  EXPECT_DOUBLE_EQ(d.NFONTSIZE, 3.528);
  EXPECT_EQ(since(d, mark), "BT /F1 3.53 Tf ET\n");
  mark = d.buffer().size();
  // Selecting the current font again, in any case, writes nothing.
  d.SETFONT("arial", "", 10); // already current
  EXPECT_EQ(since(d, mark), "");
  // Removing the table shows that a size change reuses the widths already loaded.
  fs::remove(dir / "helvetica.ftb"); // a size change reads no file
  d.SETFONTSIZE(12);
  // 12 pt is 4.233 mm, written as 4.23.
  EXPECT_EQ(since(d, mark), "BT /F1 4.23 Tf ET\n");
  // The font goes on every new page, with one font object in the file.
  mark = d.buffer().size();
  d.ADDPAGE();
  EXPECT_TRUE(has_line(since(d, mark), "BT /F1 4.23 Tf ET"));
  d.CLOSE();
  const std::string file = d.buffer();
  // The first and last matches coincide, so only one font object is written even though two pages
  // use the font.
  EXPECT_EQ(file.find("/BaseFont /Helvetica\n"), file.rfind("/BaseFont /Helvetica\n"));
  // The second page is object 5, after the first page's own objects.
  EXPECT_TRUE(has_line(file, "/Kids [2 0 R 5 0 R ]"));
}

TEST(PdfFonts, WidthFileEntries) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, int>> widths; // code, width
  } cases[] = {
      {"*=>500, 'A'=>667\r\nchr(44)=>278, ','=>250", {{'A', 667}, {'B', 500}, {',', 250}}},
      {"*=>600,'i'=>278", {{'i', 278}, {'j', 600}}},
      {"'i'=>278\n*=>600", {{'i', 600}}},
      {"'\\''=>191\t'\\\\'=>278", {{'\'', 191}, {'\\', 278}}},
      {"' '=>250", {{' ', 250}}}, // a quoted blank is kept
      {"'A'=>, A=>5, CHR(66)=>7, foo=>9", {{'A', 0}, {'B', 7}}},
      {"", {{'A', 0}}},
  };
  for (const auto& c : cases) {
    fs::path dir = zeva::test::fresh_dir("ftb");
    write_all(dir / "courier.ftb", c.text);
    VEDUZ d(std::nullopt, std::nullopt, dir.string() + "/");
    d.SETFONT("courier", "", 10);
    // The width table is indexed by byte code.
    for (auto [code, w] : c.widths) EXPECT_EQ((*d.AUSEDFONTS[0].widths)[size_t(code)], w) << c.text << " " << code;
  }
}

TEST(PdfFonts, WidthFileErrors) {
  auto load = [](const std::string& text) {
    fs::path dir = zeva::test::fresh_dir("ftb");
    write_all(dir / "courier.ftb", text);
    return [dir] {
      VEDUZ d(std::nullopt, std::nullopt, dir.string() + "/");
      d.SETFONT("courier", "", 10);
    };
  };
  // The message quotes the faulty entry: a missing "=>", a code over 255, or a width of 99999.
  expect_pdf_error(load("'A'667"), "Error in font width table: 'A'667");
  expect_pdf_error(load("chr(256)=>5"), "Error in font width table: chr(256)=>5");
  expect_pdf_error(load("'A'=>99999"), "Error in font width table: 'A'=>99999");
  // A table of exactly 32000 bytes loads; one more byte makes it too big.
  std::string big = "*=>600" + std::string(32000 - 6, ' ');
  EXPECT_NO_THROW(load(big)());
  fs::path dir = zeva::test::fresh_dir("ftb");
  write_all(dir / "courier.ftb", big + " ");
  expect_pdf_error(
      [&] {
        VEDUZ d(std::nullopt, std::nullopt, dir.string() + "/");
        d.SETFONT("courier", "", 10);
      },
      "File too big: " + dir.string() + "/courier.ftb");
}

// --- text cells -------------------------------------------------------------

class PdfCells : public ::testing::Test {
protected:
  // Every cell test starts on a fresh page with 10 pt Helvetica.
  void SetUp() override {
    d.OPEN();
    d.ADDPAGE();
    d.SETFONT("helvetica", "", 10);
  }
  VEDUZ d{std::nullopt, std::nullopt, font_folder()};
};

TEST_F(PdfCells, CellRectanglesTextAndPosition) {
  size_t mark = d.buffer().size();
  d.CELL(0, 5, "", 1, 0);
  // Width 0 runs to the right margin: 210.01 − 10 − 10 = 190.01. With ln 0, x advances to 200.01
  // and y stays at the 10 mm top margin.
  EXPECT_EQ(since(d, mark), "10 -10 190.01 -5 re S \n"); // w = 0 reaches the right margin
  EXPECT_DOUBLE_EQ(d.NX, 200.01);
  EXPECT_DOUBLE_EQ(d.NY, 10);
  d.SETXY(10, 20);
  mark = d.buffer().size();
  d.CELL(30, 8, "", 2, 1, "", 1); // border 2 draws no frame
  // Border 2 draws no frame, so only the fill is drawn. ln 1 returns to the left margin on the
  // next line: y = 20 + 8 = 28.
  EXPECT_EQ(since(d, mark), "10 -20 30 -8 re f \n");
  EXPECT_DOUBLE_EQ(d.NX, 10);
  EXPECT_DOUBLE_EQ(d.NY, 28);
  mark = d.buffer().size();
  d.CELL(30, 8, "", 0, 2); // ln 2 acts as 0; no rectangle and no text: nothing written
  EXPECT_EQ(since(d, mark), "");
  // x advances by the width, 10 + 30 = 40, and the cell height is kept for LN.
  EXPECT_DOUBLE_EQ(d.NX, 40);
  EXPECT_DOUBLE_EQ(d.NLASTH, 8);
  d.SETXY(10, 40);
  mark = d.buffer().size();
  d.CELL(50, 10, "a(b)", 1, 0, "C", 1);
  const double w = d.GETSTRINGWIDTH("a(b)");
  EXPECT_EQ(since(d, mark), "10 -40 50 -10 re B BT " + FMTREAL_(10 + (50 - w) / 2, 5) + " -" +
                                FMTREAL_(45 + 0.3 * d.NFONTSIZE, 5) + " Td (a\\(b\\)) Tj ET\n");
  d.SETTEXTCOLOR(128, -1, -1);
  mark = d.buffer().size();
  d.DRAWTEXT(20, 50, "x");
  // The text colour differs from the fill, so DRAWTEXT sets it inside q … Q and leaves the outer
  // state unchanged.
  EXPECT_EQ(since(d, mark), "q 0.502 g BT 20 -50 Td (x) Tj ET Q\n");

  // A negative x counts from the right edge: 210.01 − 20 = 190.01. A negative y counts from the
  // bottom: 297 − 30 = 267, and it also resets x to the left margin.
  EXPECT_DOUBLE_EQ(d.SETX(-20), 190.01);
  EXPECT_DOUBLE_EQ(d.SETY(-30), 267);
  EXPECT_DOUBLE_EQ(d.NX, 10);
  d.LN();
  EXPECT_DOUBLE_EQ(d.NY, 267 + d.NLASTH);
  // LN with an explicit 0 moves by nothing, while LN() moves by the last cell height.
  d.LN(0);
  EXPECT_DOUBLE_EQ(d.NY, 267 + d.NLASTH);
}

TEST_F(PdfCells, StringWidthsComeFromTheWidthTable) {
  EXPECT_EQ(d.GETSTRINGWIDTH(""), 0);
  d.SETFONTSIZE(10);
  // Two W of 944/1000 each at 3.528 mm: 1.888 × 3.528 = 6.660864.
  EXPECT_NEAR(d.GETSTRINGWIDTH("WW"), 6.660864, 1e-9); // W is 944 in Helvetica
  // With no font selected the width is 0, not an error.
  VEDUZ none;
  EXPECT_EQ(none.GETSTRINGWIDTH("WW"), 0);
}

TEST_F(PdfCells, AutomaticPageBreakKeepsXAndNotInsideTheFooter) {
  d.SETXY(50, 275);
  // 275 + 5 passes the 277 mm trigger, so page 2 starts at the 10 mm top margin. x stays at 50 and
  // then advances by the width to 70.
  d.CELL(20, 5, "x");
  EXPECT_EQ(d.NPAGE, 2);
  EXPECT_DOUBLE_EQ(d.NY, 10);
  EXPECT_DOUBLE_EQ(d.NX, 70);
  d.SETXY(50, 275);
  d.LINFOOTER = true;
  // While the footer is being drawn, the same overflow makes no new page.
  d.CELL(20, 5, "x");
  EXPECT_EQ(d.NPAGE, 2);
}

TEST_F(PdfCells, MultiCellLineBreaks) {
  // Explicit breaks: CR ends a line, LF is dropped, a final CR makes no line.
  size_t mark = d.buffer().size();
  d.MULTICELL(0, 5, "A\rB\r\n", 0, "L", 0);
  std::string out = since(d, mark);
  EXPECT_NE(out.find("(A) Tj"), std::string::npos);
  EXPECT_NE(out.find("(B) Tj"), std::string::npos);
  // Two text lines give exactly two output lines, and y moves 2 × 5 from 10 to 20.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  EXPECT_DOUBLE_EQ(d.NY, 20);

  // An empty text still prints one line.
  mark = d.buffer().size();
  d.MULTICELL(30, 5, "", 1, "L", 1);
  // The empty text prints one line, so y moves by 5.
  EXPECT_DOUBLE_EQ(d.NY, 25);

  // Justified wrapping: stretched lines get word spacing, the last gets 0.
  d.SETXY(10, 40);
  mark = d.buffer().size();
  d.MULTICELL(40, 5, "aaa bbb ccc ddd eee fff ggg hhh iii", 0, "J", 0);
  out = since(d, mark);
  const auto lines = lines_of(out);
  int stretched = 0;
  for (const auto& l : lines)
    if (l.size() > 3 && l.substr(l.size() - 3) == " Tw" && l != "0 Tw") ++stretched;
  EXPECT_GE(stretched, 1);
  // The second-to-last output line resets word spacing to 0 after the last line, which is not
  // stretched.
  EXPECT_EQ(lines[lines.size() - 2], "0 Tw");
  EXPECT_DOUBLE_EQ(d.NWS, 0);

  // A word longer than the line is cut where it stops fitting.
  mark = d.buffer().size();
  d.SETXY(10, 100);
  // Each W is about 3.33 mm, so only a few fit in the 12 mm cell less its margins. The word is cut
  // over several lines, and together the pieces must still spell it whole.
  d.MULTICELL(12, 5, "WWWWWWWWWW", 0, "L", 0);
  out = since(d, mark);
  std::string text;
  const std::regex word("\\((W+)\\) Tj");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), word);
       it != std::sregex_iterator(); ++it)
    text += (*it)[1];
  EXPECT_EQ(text, "WWWWWWWWWW");
  EXPECT_GT(d.NY, 110);
}

TEST_F(PdfCells, MultiCellBordersFrameParagraphs) {
  d.SETXY(10, 50);
  size_t mark = d.buffer().size();
  d.MULTICELL(50, 5, "a\rb\rc", 1, "L", 0);
  const auto lines = lines_of(since(d, mark));
  int tops = 0, sides = 0, closing = 0;
  // Counts the top edge at y = 50, the lines that stroke two paths (two " m ") and the lines that
  // stroke one. Three text lines must give one top, two such two-path lines and one single stroke.
  for (const auto& l : lines) {
    if (l == "10 -50 m 60 -50 l") ++tops;
    else if (l.find(" l S") != std::string::npos && l.find(" m ", l.find(" m ") + 1) != std::string::npos) ++sides;
    else if (l.find(" l S") != std::string::npos) ++closing;
  }
  EXPECT_EQ(tops, 1);
  EXPECT_EQ(sides, 2);
  EXPECT_EQ(closing, 1);
}
