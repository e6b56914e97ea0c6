#pragma once
// Helpers of the PDF tests: the width tables of the source tree, the outside
// judges (qpdf, pdftotext, pdffonts, pdfimages, pdftoppm) and small image files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace zeva::test::pdf {

inline std::string font_folder() { return (source_dir() / "data" / "PDF_Data").string() + "/"; }

inline void write_all(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// The lines of a text (LF separated).
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

inline bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// qpdf --check must pass; returns its output for the failure message.
inline void expect_valid_pdf(const std::filesystem::path& pdf) {
  ASSERT_TRUE(have_program("qpdf"));
  std::string out;
  int rc = run_capture({"qpdf", "--check", pdf.string()}, &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

inline std::string pdftotext(const std::filesystem::path& pdf, bool layout = true) {
  std::string out;
  std::vector<std::string> argv{"pdftotext"};
  if (layout) argv.push_back("-layout");
  argv.push_back(pdf.string());
  argv.push_back("-");
  EXPECT_EQ(run_capture(argv, &out, false), 0);
  return out;
}

inline std::string tool_output(const std::vector<std::string>& argv) {
  std::string out;
  EXPECT_EQ(run_capture(argv, &out, false), 0) << argv[0];
  return out;
}

// Renders the first page into $ZEVA_SCREENSHOT_DIR/<name>.png when that is set.
inline void save_page_png(const std::filesystem::path& pdf, const std::string& name) {
  const char* dir = std::getenv("ZEVA_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  std::string out;
  run_capture({"pdftoppm", "-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf.string(),
               (std::filesystem::path(dir) / name).string()},
              &out);
}

// --- PNG files written by hand: stored (uncompressed) deflate blocks ---------

inline uint32_t crc32(const std::string& bytes) {
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline std::string be32(uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string png_chunk(const std::string& type, const std::string& data) {
  return be32(uint32_t(data.size())) + type + data + be32(crc32(type + data));
}

// A zlib stream holding `raw` in stored blocks.
inline std::string zlib_stored(const std::string& raw) {
  std::string out("\x78\x01", 2);
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(raw.size() - pos, 65535);
    bool last = pos + n == raw.size();
    out += char(last ? 1 : 0);
    out += char(n & 0xFF);
    out += char(n >> 8);
    out += char(~n & 0xFF);
    out += char((~n >> 8) & 0xFF);
    out += raw.substr(pos, n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return out + be32((b << 16) | a);
}

struct PngShape {
  int width = 4, height = 3;
  int depth = 8, color_type = 2, interlace = 0;
  std::string palette; // PLTE data
  std::string trns;    // tRNS data
  int idat_pieces = 1; // IDAT split into this many chunks
  bool extra_chunk = false;
};

inline std::string make_png(const PngShape& s) {
  int channels = s.color_type == 2 ? 3 : s.color_type == 6 ? 4 : s.color_type == 4 ? 2 : 1;
  std::string raw;
  for (int y = 0; y < s.height; ++y) {
    raw += '\0'; // filter: none
    for (int x = 0; x < s.width * channels * s.depth / 8; ++x) raw += char((x * 40 + y * 70) & 0xFF);
  }
  std::string z = zlib_stored(raw);
  std::string ihdr = be32(uint32_t(s.width)) + be32(uint32_t(s.height));
  ihdr += char(s.depth);
  ihdr += char(s.color_type);
  ihdr += '\0';
  ihdr += '\0';
  ihdr += char(s.interlace);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += png_chunk("IHDR", ihdr);
  if (s.extra_chunk) png += png_chunk("tEXt", std::string("Comment\0test", 12));
  if (!s.palette.empty()) png += png_chunk("PLTE", s.palette);
  if (!s.trns.empty()) png += png_chunk("tRNS", s.trns);
  size_t piece = (z.size() + size_t(s.idat_pieces) - 1) / size_t(s.idat_pieces);
  for (size_t at = 0; at < z.size(); at += piece) png += png_chunk("IDAT", z.substr(at, piece));
  png += png_chunk("IEND", "");
  return png;
}

// The JPEG fixture (made with pdftoppm -jpeg: 16 x 8 pixels, 3 components).
inline std::filesystem::path jpeg_fixture() { return fixtures_dir() / "pdf" / "rgb16x8.jpg"; }

} // namespace zeva::test::pdf
