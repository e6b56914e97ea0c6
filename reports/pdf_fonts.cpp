// The PDF writer's fonts: the core fonts, the fonts in use, and the width
// tables (.ftb) read from the font folder.
#include "reports/pdf_writer.h"

#include <cstdio>
#include <filesystem>

#include "reports/pdf_support.h"

namespace zeva::pdf {

using namespace detail;

// Fonts and width tables

void VEDUZ::ADDFONT_(const std::string& key, const std::string& name) {
  const std::string k = upper(key);
  for (CoreFont& f : ACOREFONTS)
    if (f.key == k) {
      f.name = name;
      return;
    }
  ACOREFONTS.push_back({k, name});
}

int VEDUZ::FINDFONT_(const std::string& key) const {
  const std::string k = upper(key);
  for (size_t i = 0; i < ACOREFONTS.size(); ++i)
    if (ACOREFONTS[i].key == k) return int(i + 1);
  return 0;
}

int VEDUZ::FONTINDEX_(const std::string& name, bool& is_new) {
  is_new = false;
  const std::string n = upper(name);
  for (size_t i = 0; i < AUSEDFONTS.size(); ++i)
    if (upper(AUSEDFONTS[i].name) == n) return int(i + 1);
  UsedFont f;
  f.name = name;
  f.number = int(AUSEDFONTS.size() + 1);
  AUSEDFONTS.push_back(std::move(f));
  is_new = true;
  return int(AUSEDFONTS.size());
}

void VEDUZ::SETFONT(const std::string& family, const std::string& style, double size) {
  if (!SETFONT_(family, style, size))
    ERROR("Incorrect font family or style : " + family + " " + style);
}

bool VEDUZ::SETFONT_(std::string family, std::string style, double size) {
  family = lower(family);
  if (family.empty()) family = CFONTFAMILY;
  if (family == "arial") family = "helvetica";
  if (family == "symbol" || family == "zapfdingbats") style.clear();
  style = upper(style);
  if (style == "IB") style = "BI";
  if (size == 0) size = NFONTSIZEPT;
  if (family == CFONTFAMILY && style == CFONTSTYLE && size == NFONTSIZEPT) return true;
  const int row = FINDFONT_(family + style);
  if (row == 0) return false;
  bool is_new = false;
  const int n = FONTINDEX_(ACOREFONTS[size_t(row - 1)].name, is_new);
  if (is_new && !AUSEDFONTS[size_t(n - 1)].widths) LOADFONTTABLE_(n, family, style);
  CFONTFAMILY = family;
  CFONTSTYLE = style;
  NFONTSIZEPT = size;
  NFONTSIZE = round_to(size / NK, 3);
  if (NPAGE > 0) OUT_("BT /F" + itos(n) + " " + FMTREAL_(NFONTSIZE, 2) + " Tf ET");
  return true;
}

void VEDUZ::SETFONTSIZE(double size) { SETFONTSIZE_(size); }

void VEDUZ::SETFONTSIZE_(double size) {
  if (size == NFONTSIZEPT) return;
  const int row = FINDFONT_(CFONTFAMILY + CFONTSTYLE);
  if (CFONTFAMILY.empty() || row == 0) return;
  bool is_new = false;
  const int n = FONTINDEX_(ACOREFONTS[size_t(row - 1)].name, is_new);
  NFONTSIZEPT = size;
  NFONTSIZE = round_to(size / NK, 3);
  if (NPAGE > 0) OUT_("BT /F" + itos(n) + " " + FMTREAL_(NFONTSIZE, 2) + " Tf ET");
}

void VEDUZ::LOADFONTTABLE_(int n, const std::string& family, const std::string& style) {
  std::string base = lower(family);
  if (base == "times" || base == "helvetica" || base == "courier") base += lower(style);
  const std::string name = CFONTPATH + base + ".ftb";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) ERROR("File not found: " + name);
  auto table = std::make_unique<WidthTable>();
  table->fill(0);
  WidthTable& widths = *table;
  AUSEDFONTS[size_t(n - 1)].widths = std::move(table);

  NHFILE = std::fopen(name.c_str(), "rb");
  if (!NHFILE) ERROR("Error opening file: " + name);
  if (std::fseek(NHFILE, 0, SEEK_END) != 0) ERROR("Error reading file: " + name);
  const long size = std::ftell(NHFILE);
  if (size > 32000) ERROR("File too big: " + name);
  if (size < 0 || std::fseek(NHFILE, 0, SEEK_SET) != 0) ERROR("Error reading file: " + name);
  std::string text(size_t(size), '\0');
  if (std::fread(text.data(), 1, text.size(), NHFILE) != text.size())
    ERROR("Error reading file: " + name);
  close_file();

  auto apply = [&](const std::string& entry) {
    const size_t arrow = entry.find("=>");
    if (arrow == std::string::npos) ERROR("Error in font width table: " + entry);
    const std::string key = entry.substr(0, arrow);
    long long value = 0;
    if (!parse_int(entry.substr(arrow + 2), &value) || value < -32768 || value > 32767)
      ERROR("Error in font width table: " + entry);
    const auto w = int16_t(value);
    if (key == "*") {
      widths.fill(w);
    } else if (key.size() > 4 && upper(key.substr(0, 4)) == "CHR(") {
      size_t close = key.find(')', 4);
      if (close == std::string::npos || close == 4) return; // not a chr() key: ignored
      long long code = 0;
      for (size_t i = 4; i < close; ++i) {
        if (key[i] < '0' || key[i] > '9') return;
        code = code * 10 + (key[i] - '0');
        if (code > 255) ERROR("Error in font width table: " + entry);
      }
      widths[size_t(code)] = w;
    } else if (key.size() >= 2 && key[0] == '\'') {
      widths[static_cast<unsigned char>(key[1])] = w;
    }
  };

  std::string entry;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto uc = static_cast<unsigned char>(c);
    if (quoted) {
      if (c == '\'') {
        quoted = false;
        entry += c;
      } else if (c == '\\') {
        if (i + 1 < text.size()) entry += text[++i];
      } else {
        entry += c;
      }
    } else if (c == '\'') {
      quoted = true;
      entry += c;
    } else if (c == ' ') {
      // spaces outside quotes are ignored
    } else if (uc < 32 || c == ',') {
      if (!entry.empty()) apply(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) apply(entry);
}

const WidthTable* VEDUZ::current_widths() {
  if (CFONTFAMILY.empty()) return nullptr;
  const int row = FINDFONT_(CFONTFAMILY + CFONTSTYLE);
  if (row == 0) return nullptr;
  const std::string n = upper(ACOREFONTS[size_t(row - 1)].name);
  for (const UsedFont& f : AUSEDFONTS)
    if (upper(f.name) == n) return f.widths.get();
  return nullptr;
}

} // namespace zeva::pdf
