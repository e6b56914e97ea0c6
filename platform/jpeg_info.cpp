#include "platform/jpeg_info.h"

#include <cstdio>
#include <memory>

namespace zeva {
namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

int read_byte(std::FILE* f) { return std::fgetc(f); }

int read_u16(std::FILE* f) {
  int a = std::fgetc(f);
  int b = std::fgetc(f);
  if (a == EOF || b == EOF) return -1;
  return (a << 8) | b;
}

bool is_frame_marker(int m) {
  // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}
} // namespace

bool MDGETJPEGINFO(const std::string& file, JpegInfo* info) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
  if (!f) return false;
  if (read_byte(f.get()) != 0xFF || read_byte(f.get()) != 0xD8) return false;
  for (;;) {
    int c = read_byte(f.get());
    if (c == EOF) return false;
    if (c != 0xFF) return false; // markers must follow each other
    int marker;
    do marker = read_byte(f.get());
    while (marker == 0xFF); // fill bytes
    if (marker == EOF) return false;
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return false; // image data before any frame header
    int len = read_u16(f.get());
    if (len < 2) return false;
    if (is_frame_marker(marker)) {
      int precision = read_byte(f.get());
      int height = read_u16(f.get());
      int width = read_u16(f.get());
      int channels = read_byte(f.get());
      if (precision == EOF || height < 0 || width < 0 || channels == EOF) return false;
      if (width == 0 || height == 0 || channels == 0) return false;
      if (info) *info = JpegInfo{width, height, channels, precision};
      return true;
    }
    if (std::fseek(f.get(), len - 2, SEEK_CUR) != 0) return false;
  }
}

} // namespace zeva
