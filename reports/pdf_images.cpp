// The PDF writer's images: JPEG files (their frame header read, the bytes
// embedded as they are) and PNG files (the header and chunks read, the IDAT
// data embedded with its predictor).
#include "reports/pdf_writer.h"

#include <algorithm>
#include <cstdio>

#include "platform/jpeg_info.h"
#include "reports/pdf_support.h"

namespace zeva::pdf {

using namespace detail;

namespace {
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
} // namespace

// Images

int VEDUZ::FINDIMAGE_(const std::string& file) const {
  const std::string key = upper(file);
  for (size_t i = 0; i < AIMAGES.size(); ++i)
    if (AIMAGES[i].file == key) return int(i + 1);
  return 0;
}

void VEDUZ::IMAGE(std::string file, double x, double y, double w, double h, std::string type) {
  if (file.find('/') == std::string::npos) file = CIMAGEPATH + file;
  int n = FINDIMAGE_(file);
  if (n == 0) {
    if (type.empty()) {
      // The extension of the file's own name; a dot in a folder name is no type.
      const size_t slash = file.rfind('/');
      const size_t dot = file.find('.', slash == std::string::npos ? 0 : slash + 1);
      if (dot == std::string::npos)
        ERROR("Image file has no extension and no type was specified: " + file);
      type = file.substr(dot + 1);
    }
    AIMAGES.push_back(ImageEntry{});
    n = int(AIMAGES.size());
    AIMAGES.back().file = upper(file);
    const std::string t = lower(type);
    if (t == "jpg" || t == "jpeg") PARSEJPG_(file, n);
    else if (t == "png") PARSEPNG_(file, n);
    else ERROR("Unsupported image file type: " + t);
    AIMAGES[size_t(n - 1)].number = n;
  }
  const ImageEntry& im = AIMAGES[size_t(n - 1)];
  if (h == 0) h = round_to(w * im.height / im.width, 2);
  OUT_("q " + FMTREAL_(w, 5) + " 0 0 " + FMTREAL_(h, 5) + " " + FMTREAL_(x, 5) + " -" +
       FMTREAL_(y + h, 5) + " cm /I" + itos(n) + " Do Q");
}

void VEDUZ::PARSEJPG_(const std::string& file, int n) {
  JpegInfo info;
  if (!MDGETJPEGINFO(file, &info)) ERROR("Missing or incorrect image file: " + file);
  ImageEntry& im = AIMAGES[size_t(n - 1)];
  im.color_space = info.channels == 3 ? "DeviceRGB" : info.channels == 4 ? "DeviceCMYK" : "DeviceGray";
  NHFILE = std::fopen(file.c_str(), "rb");
  if (!NHFILE) ERROR("Error opening file: " + file);
  std::fseek(NHFILE, 0, SEEK_END);
  const long size = std::ftell(NHFILE);
  if (size > 65000) ERROR("Jpeg file is too large: " + file);
  std::string data(size_t(std::max(0L, size)), '\0');
  std::fseek(NHFILE, 0, SEEK_SET);
  if (size < 0 || std::fread(data.data(), 1, data.size(), NHFILE) != data.size())
    ERROR("Error opening file: " + file);
  close_file();
  im.width = info.width;
  im.height = info.height;
  im.bits = 8;
  im.filter = "DCTDecode";
  im.data = std::move(data);
}

void VEDUZ::PARSEPNG_(const std::string& file, int n) {
  NHFILE = std::fopen(file.c_str(), "rb");
  if (!NHFILE) ERROR("Can't Open Image file: " + file);
  std::fseek(NHFILE, 0, SEEK_END);
  const long file_size = std::ftell(NHFILE);
  std::fseek(NHFILE, 0, SEEK_SET);
  auto read = [&](size_t count) {
    std::string bytes(count, '\0');
    if (std::fread(bytes.data(), 1, count, NHFILE) != count) ERROR("Incorrect PNG file: " + file);
    return bytes;
  };
  auto read_int = [&]() {
    if (std::feof(NHFILE) || std::ftell(NHFILE) + 4 > file_size) ERROR("Incorrect PNG file: " + file);
    return FREADINT_(NHFILE);
  };
  auto skip = [&](long count) {
    if (std::ftell(NHFILE) + count > file_size) ERROR("Incorrect PNG file: " + file);
    std::fseek(NHFILE, count, SEEK_CUR);
  };
  if (file_size < 8 || read(8) != kPngSignature) ERROR("Not a PNG file: " + file);
  skip(4);
  if (std::ftell(NHFILE) + 4 > file_size || read(4) != "IHDR") ERROR("Incorrect PNG file: " + file);
  const uint32_t width = read_int();
  const uint32_t height = read_int();
  const std::string b = read(5);
  const int depth = static_cast<unsigned char>(b[0]);
  const int ct = static_cast<unsigned char>(b[1]);
  if (depth > 8) ERROR("16-bit depth not supported: " + file);
  std::string cs;
  if (ct == 0) cs = "DeviceGray";
  else if (ct == 2) cs = "DeviceRGB";
  else if (ct == 3) cs = "Indexed";
  else ERROR("Alpha channel not supported: " + file);
  if (b[2] != 0) ERROR("Unknown compression method: " + file);
  if (b[3] != 0) ERROR("Unknown filter method: " + file);
  if (b[4] != 0) ERROR("Interlacing not supported: " + file);
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
    ERROR("Incorrect PNG file: " + file);
  skip(4);
  ImageEntry& im = AIMAGES[size_t(n - 1)];
  const std::string parms = "/DecodeParms << /Predictor 15 /Colors " + std::string(ct == 2 ? "3" : "1") +
                            " /BitsPerComponent " + itos(depth) + " /Columns " + itos(width) + " >>";
  std::string palette, mask, data;
  for (;;) {
    const uint32_t len = read_int();
    const long remaining = file_size - std::ftell(NHFILE);
    if (len > 0x7fffffffu || long(len) > remaining) ERROR("Incorrect PNG file: " + file);
    const std::string type = read(4);
    if (type == "PLTE") {
      palette = read(len);
      skip(4);
    } else if (type == "tRNS") {
      const std::string t = read(len);
      auto u16 = [&](size_t at) {
        if (at + 2 > t.size()) ERROR("Incorrect PNG file: " + file);
        return itos((static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]));
      };
      if (ct == 0) {
        const std::string v = u16(0);
        mask = v + " " + v + " ";
      } else if (ct == 2) {
        const std::string r = u16(0), g = u16(2), bl = u16(4);
        mask = r + " " + r + " " + g + " " + g + " " + bl + " " + bl;
      } else {
        const size_t zero = t.find('\0');
        if (zero != std::string::npos) mask = itos(long(zero)) + " " + itos(long(zero)) + " ";
      }
      skip(4);
    } else if (type == "IDAT") {
      data += read(len);
      skip(4);
    } else if (type == "IEND") {
      break;
    } else {
      skip(long(len) + 4);
    }
    if (len == 0) break;
  }
  close_file();
  if (cs == "Indexed" && palette.empty()) ERROR("Missing palette in: " + file);
  im.width = int(width);
  im.height = int(height);
  im.color_space = cs;
  im.bits = depth;
  im.filter = "FlateDecode";
  im.parms = parms;
  im.palette = std::move(palette);
  im.mask = std::move(mask);
  im.data = std::move(data);
}

} // namespace zeva::pdf
