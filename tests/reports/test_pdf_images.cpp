// Images in PDF files: JPEG frame headers, PNG chunks, image objects.
#include <gtest/gtest.h>

// Image shapes name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/jpeg_info.h"
#include "platform/message_service.h"
#include "reports/pdf_writer.h"
#include "reports/test_pdf_support.h"

namespace fs = std::filesystem;
using namespace zeva::test::pdf;
using zeva::pdf::PdfAbort;
using zeva::pdf::VEDUZ;

namespace {

// SOI, an APP0 segment, then a baseline frame header with n components.
std::string jpeg_header(int width, int height, int components) {
  // Height goes before width, each as a big-endian 16-bit pair, so the sizes up to 65535 in
  // ReadsTheFrameHeader survive the round trip.
  std::string j("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  j += std::string("\xFF\xC0", 2);
  // The frame segment's length counts three bytes per component on top of its fixed part: three
  // components give 17, written as the two bytes 0 and 17.
  const int len = 8 + 3 * components;
  j += char(len >> 8);
  j += char(len & 0xFF);
  j += char(8);
  j += char(height >> 8);
  j += char(height & 0xFF);
  j += char(width >> 8);
  j += char(width & 0xFF);
  j += char(components);
  for (int c = 0; c < components; ++c) j += std::string{char(c + 1), char(0x11), char(0)};
  return j + std::string("\xFF\xD9", 2);
}

// Builds a palette of `entries` three-byte colours that differ from one another, for the indexed
// PNG cases.
std::string palette(int entries) {
  std::string p;
  for (int i = 0; i < entries; ++i) p += std::string{char(i * 60), char(255 - i * 60), char(128)};
  return p;
}

// Each test gets a fresh image folder and a document `d` that is already open and has a page, so
// IMAGE can place images at once.
class PdfImages : public ::testing::Test {
protected:
  void SetUp() override {
    dir = zeva::test::fresh_dir("img");
    d.OPEN();
    d.ADDPAGE();
  }
  fs::path png(const std::string& name, const PngShape& shape) {
    fs::path p = dir / name;
    write_all(p, make_png(shape));
    return p;
  }
  // Runs `op` and requires that it throws PdfAbort with the notice text "VEDUZ error: " plus
  // `message`, and that no message was shown along the way.
  template <class F>
  void expect_error(F op, const std::string& message) {
    zeva::ScopedScriptedMessages script;
    try {
      op();
      ADD_FAILURE() << "no PdfAbort: " << message;
    } catch (const PdfAbort& e) {
      EXPECT_EQ(e.notice().text, "VEDUZ error: " + message);
    }
    EXPECT_TRUE(script->shown().empty()) << message;
  }
  fs::path dir;
  // The third argument gives the font folder and the fourth, left empty here, the image folder
  // that NamesTypesAndFolders fills.
  VEDUZ d{std::nullopt, std::nullopt, font_folder(), std::nullopt};
};

} // namespace

TEST(JpegInfo, ReadsTheFrameHeader) {
  fs::path dir = zeva::test::fresh_dir("jpg");
  struct Case {
    int w, h, n;
  } cases[] = {{400, 300, 3}, {1, 1, 1}, {65535, 2, 4}};
  for (const auto& c : cases) {
    write_all(dir / "a.jpg", jpeg_header(c.w, c.h, c.n));
    zeva::JpegInfo info;
    // The three cases reach the smallest size, a 4:3 picture, and the widest 16-bit width with
    // four components.
    ASSERT_TRUE(zeva::MDGETJPEGINFO((dir / "a.jpg").string(), &info));
    EXPECT_EQ(info.width, c.w);
    EXPECT_EQ(info.height, c.h);
    EXPECT_EQ(info.channels, c.n);
  }
  zeva::JpegInfo real;
  ASSERT_TRUE(zeva::MDGETJPEGINFO(jpeg_fixture().string(), &real));
  EXPECT_EQ(real.width, 16);
  EXPECT_EQ(real.height, 8);
  EXPECT_EQ(real.channels, 3);

  const std::string full = jpeg_header(10, 10, 3);
  // For three components the header is 41 bytes: a cut at 21 ends inside the frame marker and one
  // at 27 ends just before the width, so every cut must fail.
  for (size_t cut : {size_t(0), size_t(1), size_t(3), size_t(21), size_t(27)}) {
    write_all(dir / "cut.jpg", full.substr(0, cut));
    EXPECT_FALSE(zeva::MDGETJPEGINFO((dir / "cut.jpg").string(), nullptr)) << cut;
  }
  // A PNG file and a missing file are refused in the same way as a cut header.
  write_all(dir / "x.jpg", make_png({}));
  EXPECT_FALSE(zeva::MDGETJPEGINFO((dir / "x.jpg").string(), nullptr));
  EXPECT_FALSE(zeva::MDGETJPEGINFO((dir / "missing.jpg").string(), nullptr));
}

TEST_F(PdfImages, JpegAndPngInOneDocumentPassTheJudges) {
  fs::copy_file(jpeg_fixture(), dir / "photo.jpg");
  const fs::path gray = png("gray.png", {.width = 8, .height = 8, .color_type = 0, .trns = std::string("\x00\xFF", 2)});
  const fs::path rgb = png("rgb.png", {.width = 6, .height = 5, .idat_pieces = 3, .extra_chunk = true});
  const fs::path indexed = png("pal.png", {.width = 5, .height = 4, .color_type = 3,
                                           .palette = palette(4), .trns = std::string("\xFF\x00\xFF", 3)});
  // Only what the two JPEG placements add to the buffer is compared.
  size_t mark = d.buffer().size();
  d.IMAGE((dir / "photo.jpg").string(), 10, 20, 40); // 16 x 8: height follows the width
  d.IMAGE((dir / "PHOTO.JPG").string(), 60, 20, 20, 10); // same row, same object
  // The y offset is minus the top plus the height: 20 + 20 gives -40 for the first placement and
  // 20 + 10 gives -30 for the second. The upper-case name reuses /I1, which is why five placements
  // make only four images.
  EXPECT_EQ(d.buffer().substr(mark), "q 40 0 0 20 10 -40 cm /I1 Do Q\nq 20 0 0 10 60 -30 cm /I1 Do Q\n");
  d.IMAGE(gray.string(), 10, 50, 30);
  d.IMAGE(indexed.string(), 50, 50, 30);
  d.IMAGE(rgb.string(), 90, 50, 30, 0, "PNG");
  ASSERT_EQ(d.AIMAGES.size(), 4u);
  EXPECT_EQ(d.AIMAGES[0].color_space, "DeviceRGB");
  EXPECT_EQ(d.AIMAGES[0].filter, "DCTDecode");
  EXPECT_EQ(d.AIMAGES[0].data, zeva::test::read_file(jpeg_fixture()));
  EXPECT_EQ(d.AIMAGES[1].mask, "255 255 ");
  EXPECT_EQ(d.AIMAGES[1].parms, "/DecodeParms << /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 8 >>");
  EXPECT_EQ(d.AIMAGES[2].color_space, "Indexed");
  EXPECT_EQ(d.AIMAGES[2].mask, "1 1 ");
  EXPECT_EQ(d.AIMAGES[3].parms, "/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 6 >>");

  const fs::path pdf = dir / "images.pdf";
  d.OUTPUT(pdf.string());
  const std::string file = zeva::test::read_file(pdf);
  // The indexed image's colour space points to its palette as a separate object.
  EXPECT_TRUE(has_line(file, "/ColorSpace [/Indexed /DeviceRGB 3 8 0 R]"));
  expect_valid_pdf(pdf);
  const std::string list = tool_output({"pdfimages", "-list", pdf.string()});
  const auto rows = lines_of(list);
  // Row 2 is the first JPEG placement, with its width of 16; rows 4 to 6 are the gray, indexed and
  // RGB PNGs.
  ASSERT_EQ(rows.size(), 2u + 5u) << list; // two header lines, five placements
  EXPECT_NE(rows[2].find("jpeg"), std::string::npos) << list;
  EXPECT_NE(rows[2].find("   16 "), std::string::npos) << list;
  EXPECT_NE(rows[4].find("gray"), std::string::npos) << list;
  EXPECT_NE(rows[5].find("index"), std::string::npos) << list;
  EXPECT_NE(rows[6].find("rgb"), std::string::npos) << list;
  EXPECT_NE(rows[6].find("image"), std::string::npos) << list;
  save_page_png(pdf, "pdf_images");
  // The PNG data survives: pdfimages decodes the RGB image to its pixels.
  std::string out;
  ASSERT_EQ(zeva::test::run_capture({"pdfimages", "-f", "1", "-png", pdf.string(), (dir / "x").string()}, &out), 0);
  // Files are numbered from 000 in placement order, so x-004 is the RGB PNG that was split into
  // three IDAT pieces.
  EXPECT_TRUE(fs::exists(dir / "x-004.png")) << out;
}

TEST_F(PdfImages, NamesTypesAndFolders) {
  VEDUZ doc(std::nullopt, std::nullopt, std::nullopt, dir.string() + "/");
  doc.OPEN();
  doc.ADDPAGE();
  // 400 by 300 drawn 40 wide gives a height of 30, as the buffer check below expects.
  png("logo.png", {.width = 400, .height = 300});
  // The bare name is found only through the document's image folder.
  doc.IMAGE("logo.png", 0, 0, 40); // no folder: the image folder
  EXPECT_EQ(doc.AIMAGES[0].height, 300);
  EXPECT_NE(doc.buffer().find("q 40 0 0 30 0 -30 cm /I1 Do Q"), std::string::npos);

  // A dot in a folder name does not make a type.
  fs::create_directories(dir / "pics.v2");
  write_all(dir / "pics.v2" / "logo.png", make_png({}));
  doc.IMAGE((dir / "pics.v2" / "logo.png").string(), 0, 0, 10);
  write_all(dir / "pics.v2" / "noext", make_png({}));
  // The type given by hand is accepted in mixed case for a file without an extension.
  doc.IMAGE((dir / "pics.v2" / "noext").string(), 0, 0, 10, 0, "Png");
  EXPECT_EQ(doc.AIMAGES.size(), 3u);

  // These errors are raised through the fixture's `d`. The file named in the first one does not
  // exist, which shows that the type is checked before the file is opened.
  expect_error([&] { d.IMAGE((dir / "pics.v2" / "other").string(), 0, 0, 10); },
               "Image file has no extension and no type was specified: " + (dir / "pics.v2" / "other").string());
  expect_error([&] { d.IMAGE((dir / "a.GIF").string(), 0, 0, 10); }, "Unsupported image file type: gif");
}

TEST_F(PdfImages, RefusedPngFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::string truncated = make_png({});
  // Cutting off the last 30 bytes leaves the signature and header intact but the chunks
  // incomplete.
  truncated.resize(truncated.size() - 30);
  std::string not_ihdr = make_png({});
  // Offset 12 is the first chunk's type: it follows the 8-byte signature and the 4-byte chunk
  // length.
  not_ihdr.replace(12, 4, "IHDX");
  const Case cases[] = {
      {"alpha.png", make_png({.color_type = 6}), "Alpha channel not supported: "},
      {"ga.png", make_png({.color_type = 4}), "Alpha channel not supported: "},
      {"inter.png", make_png({.interlace = 1}), "Interlacing not supported: "},
      {"deep.png", make_png({.depth = 16}), "16-bit depth not supported: "},
      {"nopal.png", make_png({.color_type = 3}), "Missing palette in: "},
      {"text.png", "hello, this is not a png file", "Not a PNG file: "},
      {"ihdr.png", not_ihdr, "Incorrect PNG file: "},
      {"short.png", truncated, "Incorrect PNG file: "},
  };
  for (const auto& c : cases) {
    write_all(dir / c.name, c.bytes);
    const std::string path = (dir / c.name).string();
    expect_error([&] { d.IMAGE(path, 0, 0, 10); }, c.message + path);
  }
  expect_error([&] { d.IMAGE((dir / "none.png").string(), 0, 0, 10); },
               "Can't Open Image file: " + (dir / "none.png").string());
}

TEST_F(PdfImages, JpegLimits) {
  std::string jpeg = zeva::test::read_file(jpeg_fixture());
  // Zero padding brings the file to exactly 65000 bytes, which is accepted; one more byte is
  // refused.
  write_all(dir / "max.jpg", jpeg + std::string(65000 - jpeg.size(), '\0'));
  EXPECT_NO_THROW(d.IMAGE((dir / "max.jpg").string(), 0, 0, 10));
  write_all(dir / "big.jpg", jpeg + std::string(65001 - jpeg.size(), '\0'));
  expect_error([&] { d.IMAGE((dir / "big.jpg").string(), 0, 0, 10); },
               "Jpeg file is too large: " + (dir / "big.jpg").string());
  write_all(dir / "bad.jpg", "not a jpeg");
  expect_error([&] { d.IMAGE((dir / "bad.jpg").string(), 0, 0, 10); },
               "Missing or incorrect image file: " + (dir / "bad.jpg").string());
  // Each of these files is only a frame header, yet it is enough to choose the colour space from
  // the component count.
  write_all(dir / "gray.jpg", jpeg_header(4, 4, 1));
  write_all(dir / "cmyk.jpg", jpeg_header(4, 4, 4));
  d.IMAGE((dir / "gray.jpg").string(), 0, 0, 10);
  d.IMAGE((dir / "cmyk.jpg").string(), 0, 0, 10);
  // The refused files left their incomplete rows behind (the PDF is abandoned anyway).
  ASSERT_EQ(d.AIMAGES.size(), 5u);
  EXPECT_EQ(d.AIMAGES[3].color_space, "DeviceGray");
  EXPECT_EQ(d.AIMAGES[4].color_space, "DeviceCMYK");
}
