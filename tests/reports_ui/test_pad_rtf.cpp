// The pad's rich-text files: our writer read back by our reader, and RTF
// written by other programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "reports/ui/rtf_text.h"

using namespace zeva::rtf;

namespace {
Run run(std::string text, bool b = false, bool i = false, bool u = false, int hp = 20,
        std::string font = "Courier New") {
  Run r;
  r.text = std::move(text);
  r.bold = b;
  r.italic = i;
  r.underline = u;
  r.half_points = hp;
  r.font = std::move(font);
  return r;
}
Paragraph para(std::vector<Run> runs, Align a = Align::Left, int li = 0, int ri = 0) {
  Paragraph p;
  p.runs = std::move(runs);
  p.align = a;
  p.left_indent = li;
  p.right_indent = ri;
  return p;
}
} // namespace

TEST(PadRtf, WrittenDocumentsReadBackUnchanged) {
  const Document cases[] = {
      {{para({run("Özet Çözüm Raporu: şeker, ığdır, İŞÇİ ĞÜÖ")})}},
      {{para({run("plain "), run("bold", true), run(" italic", false, true), run(" under", false, false, true)},
             Align::Center),
        para({}, Align::Left),
        para({run("right", true, true, true, 28, "Arial")}, Align::Right, 1440, 4320),
        para({run("just\ttab {braces} back\\slash")}, Align::Justify)}},
      {{para({run("€ 12,5 — ✓ 😀 line\nbreak")})}},
      {{para({})}},
  };
  for (const Document& doc : cases) {
    const std::string rtf = write(doc);
    EXPECT_EQ(rtf.find_first_of("\x80\xff"), std::string::npos) << "RTF is 7-bit";
    Document back;
    ASSERT_TRUE(read(rtf, &back)) << rtf;
    EXPECT_EQ(back, doc) << rtf;
  }
  // Turkish letters go out as code page 1254 bytes.
  const std::string rtf = write({{para({run("ş")})}});
  EXPECT_NE(rtf.find("\\ansicpg1254"), std::string::npos);
  EXPECT_NE(rtf.find("\\'fe"), std::string::npos);
}

TEST(PadRtf, ReadsRtfOfOtherWriters) {
  // As a word processor writes it: font table without groups, colour table,
  // generator destination, \uN with its fallback, no \par after the last line.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1254\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset162 Courier New;}"
      "{\\f1\\fswiss Arial;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
      "{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1 \r\n"
      "\\pard\\qc\\f1\\fs24\\b Ba\\'fel\\'fdk\\b0\\par\r\n"
      "\\pard\\li720\\f0\\fs20 \\u8364?\\~100 \\i kg\\i0\\line ikinci\\par\r\n"
      "son sat\\'fdr}";
  Document doc;
  ASSERT_TRUE(read(rtf, &doc));
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_EQ(doc.paragraphs[0].align, Align::Center);
  EXPECT_EQ(doc.paragraphs[0].text(), "Başlık");
  EXPECT_EQ(doc.paragraphs[0].runs[0].font, "Arial");
  EXPECT_TRUE(doc.paragraphs[0].runs[0].bold);
  EXPECT_EQ(doc.paragraphs[0].runs[0].half_points, 24);
  EXPECT_EQ(doc.paragraphs[1].left_indent, 720);
  EXPECT_EQ(doc.paragraphs[1].text(), "€\u00a0100 kg\nikinci");
  EXPECT_TRUE(doc.paragraphs[1].runs[1].italic);
  EXPECT_EQ(doc.paragraphs[2].text(), "son satır");
  EXPECT_EQ(doc.text(), "Başlık\n€\u00a0100 kg\nikinci\nson satır");

  Document bad;
  EXPECT_FALSE(read("plain text", &bad));
  EXPECT_FALSE(read("{\\rtf1 {unbalanced", &bad));
  EXPECT_FALSE(read("{\\rtf1 \\'", &bad));
}

TEST(PadRtf, LongRunsReadInLinearTime) {
  // One long run (a report pasted whole): each byte joins the last run. Copying
  // the run for every byte made the time grow with the square of the size; the
  // reader must take about four times as long for four times the text, however
  // fast or loaded the machine is.
  const std::string line = "M\\'fds\\'fdr k\\'fcspesi 12,50 TL\\line ";
  auto rtf_of = [&](std::size_t bytes) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1254 {\\f0\\fs20 ";
    while (rtf.size() < bytes) rtf += line;
    return rtf + "}}";
  };
  // Processor time of this thread: other work on the machine does not count.
  auto cpu_seconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  };
  auto seconds_to_read = [&](const std::string& rtf) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {  // the best of three, against stray stalls
      Document doc;
      const double start = cpu_seconds();
      EXPECT_TRUE(read(rtf, &doc));
      best = std::min(best, cpu_seconds() - start);
      if (doc.paragraphs.size() != 1u || doc.paragraphs[0].runs.size() != 1u) {
        ADD_FAILURE() << "expected one paragraph of one run";
        return best;
      }
      EXPECT_TRUE(doc.paragraphs[0].text().starts_with("Mısır küspesi 12,50 TL\nMısır"));
    }
    return best;
  };
  const double small = seconds_to_read(rtf_of(512u << 10));
  const double large = seconds_to_read(rtf_of(2u << 20));
  EXPECT_LT(large, 8 * std::max(small, 1e-3)) << small << " s for 512 KiB, " << large << " s for 2 MiB";
}

TEST(PadRtf, NestingIsBounded) {
  auto nested = [](int depth) {
    return "{\\rtf1 " + std::string(size_t(depth), '{') + "x" + std::string(size_t(depth), '}') + "}";
  };
  Document doc;
  EXPECT_TRUE(read(nested(998), &doc));
  EXPECT_EQ(doc.text(), "x");
  EXPECT_FALSE(read(nested(100000), &doc));
}
