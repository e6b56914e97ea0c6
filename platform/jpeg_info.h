#pragma once
// Reads the size and colour layout of a JPEG file from its frame header (SOFn
// marker), without decoding the image.
#include <string>

namespace zeva {

struct JpegInfo {
  int width = 0;
  int height = 0;
  int channels = 0; // colour components: 1 gray, 3 YCbCr/RGB, 4 CMYK
  int precision = 0; // bits per sample
};

// True when the file is a JPEG whose frame header could be read; fills *info.
// Stops at the first frame header and never reads past the end of the file.
bool MDGETJPEGINFO(const std::string& file, JpegInfo* info);

} // namespace zeva
