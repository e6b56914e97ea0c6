/*
 * Builds a PDF 1.3 file entirely in memory and writes it out at the end. INIT sets the page size,
 * the points-per-unit scale, the margins and the core font list. OPEN writes the header, and each
 * ADDPAGE closes the previous page and opens a new one. Drawing calls append PDF operators through
 * OUT_ into fixed-size chunks and record each object's byte offset in AOFFSETS. CLOSE ends the
 * last page, and ENDDOC_ appends the fonts, images, page tree (object 1), info, catalog,
 * cross-reference table and trailer. OUTPUT hands the chunks to a file writer, and every failure
 * throws through ERROR.
 */
#include "reports/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/message_service.h"
#include "reports/pdf_support.h"

namespace zeva::pdf {

using namespace detail;

std::string FMTREAL_(double number, int decimals) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed, decimals);
  // When to_chars fails, the string is built from an empty range and the number comes out as "".
  std::string s(buf, res.ec == std::errc() ? res.ptr : buf);
  if (s.find('.') != std::string::npos) {
    size_t n = s.size();
    while (n > 1 && s[n - 1] == '0') --n;
    if (s[n - 1] == '.') --n;
    s.resize(n);
  }
  // A tiny negative value such as -0.00001 at 4 decimals gives "-0.0000", which stripping reduces
  // to "-0".
  if (s == "-0") s = "0";
  return s;
}

// ---------------------------------------------------------------------------
// Document

VEDUZ::VEDUZ(std::optional<std::string> orientation, std::optional<std::string> unit,
             std::optional<std::string> font_folder, std::optional<std::string> image_folder) {
  INIT(std::move(orientation), std::move(unit), std::move(font_folder), std::move(image_folder));
}

VEDUZ::~VEDUZ() { CLEANUP_(); }

void VEDUZ::INIT(std::optional<std::string> orientation, std::optional<std::string> unit,
                 std::optional<std::string> font_folder, std::optional<std::string> image_folder) {
  std::string orient = orientation.value_or("P");
  std::string u = unit.value_or("mm");
  // Every chunk slot exists up front so that BUFOUT_ can index by NCHUNKS; the extra offset slot
  // lets object number kMaxObjects be stored.
  ACHUNKS.clear();
  ACHUNKS.resize(kMaxChunks);
  ACHUNKSIZES.assign(kMaxChunks, 0);
  AOFFSETS.assign(kMaxObjects + 1, 0);
  NCHUNKS = 0;
  NBUFLEN = 0;
  NHFILE = nullptr;
  CFONTPATH = font_folder.value_or("");
  CIMAGEPATH = image_folder.value_or("");
  NPAGE = 0;
  // Object 1 is held back for the page tree that ENDDOC_ writes last, so the first NEWOBJ_ yields
  // object 2.
  NOBJ = 1;
  AUSEDFONTS.clear();
  AIMAGES.clear();
  ACOREFONTS.clear();
  LINFOOTER = LOPEN = false;
  CFONTFAMILY.clear();
  CFONTSTYLE.clear();
  NFONTSIZEPT = 12;
  CDRAWCOLOR = "0 G";
  CFILLCOLOR = "0 g";
  CTEXTCOLOR = "0 g";
  LCOLORFLAG = false;
  NWS = 0;
  static const char* const cores[][2] = {
      {"courier", "Courier"},           {"courierB", "Courier-Bold"},
      {"courierI", "Courier-Oblique"},  {"courierBI", "Courier-BoldOblique"},
      {"helvetica", "Helvetica"},       {"helveticaB", "Helvetica-Bold"},
      {"helveticaI", "Helvetica-Oblique"}, {"helveticaBI", "Helvetica-BoldOblique"},
      {"times", "Times-Roman"},         {"timesB", "Times-Bold"},
      {"timesI", "Times-Italic"},       {"timesBI", "Times-BoldItalic"},
      {"symbol", "Symbol"},             {"zapfdingbats", "ZapfDingbats"}};
  for (const auto& c : cores) ADDFONT_(c[0], c[1]);

  std::string o = lower(orient);
  if (o == "p" || o == "portrait") {
    NWPT = 595.3;
    NHPT = 841.9;
  } else if (o == "l" || o == "landscape") {
    NWPT = 841.9;
    NHPT = 595.3;
  } else {
    ERROR("Incorrect orientation: " + o);
  }
  // NK is points per user unit: for mm, 72/25.4 ≈ 2.834646.
  if (u == "pt") NK = 1;
  else if (u == "mm") NK = 72 / 25.4;
  else if (u == "cm") NK = 72 / 2.54;
  else if (u == "in") NK = 72;
  else ERROR("Incorrect unit: " + u);
  // For A4 in mm, 595.3/2.834646 ≈ 210.0086 rounds to 210.01 and 841.9/2.834646 ≈ 297.0036 rounds
  // to 297.
  NW = round_to(NWPT / NK, 2);
  NH = round_to(NHPT / NK, 2);
  NLINEWIDTH = round_to(0.567 / NK, 3);
  // 28.35 pt is about 1 cm, so in mm the margin is 10, the cell margin is 1 and the page-break
  // trigger is 297 − 20 = 277.
  double margin = round_to(28.35 / NK, 2);
  SETMARGINS(margin, margin);
  NCMARGIN = margin / 10;
  SETAUTOPAGEBREAK(true, 2 * margin);
  SETDISPLAYMODE("fullwidth", 100);
}

void VEDUZ::SETMARGINS(double left, double top) {
  NLMARGIN = left;
  NTMARGIN = top;
}

void VEDUZ::SETAUTOPAGEBREAK(bool on, double bottom_margin) {
  LAUTOPAGEBREAK = on;
  NPAGEBREAKTRIGGER = NH - bottom_margin;
}

void VEDUZ::SETDISPLAYMODE(const std::string& mode, int zoom) {
  if (mode == "fullpage" || mode == "fullwidth" || mode == "real" || mode == "default")
    CZOOMMODE = mode;
  else if (mode == "zoom")
    CZOOMMODE = itos(zoom);
  else
    ERROR("Incorrect display mode: " + mode);
}

void VEDUZ::ERROR(const std::string& message) {
  // PdfAbort propagates out of every caller, so ERROR never returns and no later line in the
  // failing method runs.
  throw PdfAbort(message);
}

void VEDUZ::OPEN() {
  BEGINDOC_();
  LOPEN = true;
}

void VEDUZ::BEGINDOC_() { OUT_("%PDF-1.3"); }

void VEDUZ::ADDPAGE() {
  // The caller's font, line width and colours are saved because BEGINPAGE_ clears the font family
  // and a new content stream starts from the default graphics state.
  const std::string family = CFONTFAMILY, style = CFONTSTYLE;
  const double size = NFONTSIZEPT, lw = NLINEWIDTH;
  const std::string dc = CDRAWCOLOR, fc = CFILLCOLOR, tc = CTEXTCOLOR;
  const bool cf = LCOLORFLAG;
  // The footer of the previous page is drawn only when one exists; LINFOOTER keeps CELL from
  // breaking the page while the footer is drawing.
  if (NPAGE > 0) {
    LINFOOTER = true;
    FOOTER();
    LINFOOTER = false;
    ENDPAGE_();
  }
  BEGINPAGE_();
  OUT_("2 J");
  NLINEWIDTH = lw;
  OUT_(FMTREAL_(lw, 4) + " w");
  if (!family.empty()) SETFONT(family, style, size);
  CDRAWCOLOR = dc;
  // Only non-default colours are written out again, because the fresh stream already starts black;
  // the text colour is never written here, since each text run applies it itself when LCOLORFLAG
  // is set.
  if (dc != "0 G") OUT_(dc);
  CFILLCOLOR = fc;
  if (fc != "0 g") OUT_(fc);
  CTEXTCOLOR = tc;
  LCOLORFLAG = cf;
  HEADER();
  // This second restore undoes whatever HEADER changed, so the body continues with the settings
  // the caller had before the page break.
  if (NLINEWIDTH != lw) {
    NLINEWIDTH = lw;
    OUT_(FMTREAL_(lw, 4) + " w");
  }
  if (!family.empty()) SETFONT(family, style, size);
  if (CDRAWCOLOR != dc) {
    CDRAWCOLOR = dc;
    OUT_(dc);
  }
  if (CFILLCOLOR != fc) {
    CFILLCOLOR = fc;
    OUT_(fc);
  }
  CTEXTCOLOR = tc;
  LCOLORFLAG = cf;
}

void VEDUZ::BEGINPAGE_() {
  ++NPAGE;
  NX = NLMARGIN;
  NY = NTMARGIN;
  NLASTH = 0;
  CFONTFAMILY.clear();
  // Each page takes three objects: the page p, its content stream p+1, and a length object p+2
  // that ENDPAGE_ writes once the stream's size is known.
  NEWOBJ_();
  const int p = NOBJ;
  OUT_("<< /Type /Page");
  OUT_("/Parent 1 0 R");
  OUT_("/Contents " + itos(p + 1) + " 0 R >>");
  OUT_("endobj");
  NEWOBJ_();
  OUT_("<< /Length " + itos(p + 2) + " 0 R >>");
  OUT_("stream");
  // The stream length counts the bytes from here, after the "stream" line.
  NSTREAMSTART = NBUFLEN;
  // This scales user units to points and moves the origin to the top-left corner, which is why
  // every drawing call writes y negated; in mm it reads "2.834646 0 0 2.834646 0 841.9 cm".
  OUT_(FMTREAL_(NK, 6) + " 0 0 " + FMTREAL_(NK, 6) + " 0 " + FMTREAL_(NHPT, 4) + " cm");
}

void VEDUZ::ENDPAGE_() {
  const int64_t length = NBUFLEN - NSTREAMSTART;
  OUT_("endstream");
  OUT_("endobj");
  NEWOBJ_();
  OUT_(itos(length));
  OUT_("endobj");
}

void VEDUZ::CLOSE() {
  // A document with no page is refused, since there is no page stream for FOOTER and ENDPAGE_ to
  // close.
  if (NPAGE == 0) ERROR("Document contains no page");
  LINFOOTER = true;
  FOOTER();
  LINFOOTER = false;
  ENDPAGE_();
  ENDDOC_();
  LOPEN = false;
}

void VEDUZ::ENDDOC_() {
  // Font j (counting from 0) becomes object m+j+1, matching the /F(j+1) entries in the page tree's
  // resources.
  const int m = NOBJ;
  for (size_t j = 0; j < AUSEDFONTS.size(); ++j) {
    NEWOBJ_();
    OUT_("<< /Type /Font");
    OUT_("/Subtype /Type1");
    OUT_("/BaseFont /" + AUSEDFONTS[j].name);
    // Symbol and ZapfDingbats carry their own built-in encodings, so only the other fonts are
    // declared WinAnsi.
    if (AUSEDFONTS[j].name != "Symbol" && AUSEDFONTS[j].name != "ZapfDingbats")
      OUT_("/Encoding /WinAnsiEncoding");
    OUT_(" >>");
    OUT_("endobj");
  }
  // An Indexed image is followed by an extra object holding its palette, which shifts every later
  // image. If images 1 and 2 exist and the first is Indexed, they land at L+1 (palette L+2) and
  // L+3, matching the indexed_before count below.
  const int L = NOBJ;
  for (const ImageEntry& im : AIMAGES) {
    NEWOBJ_();
    OUT_("<< /Type /XObject");
    OUT_("/Subtype /Image");
    OUT_("/Width " + itos(im.width));
    OUT_("/Height " + itos(im.height));
    if (im.color_space == "Indexed")
      OUT_("/ColorSpace [/Indexed /DeviceRGB " + itos(long(im.palette.size() / 3) - 1) + " " +
           itos(NOBJ + 1) + " 0 R]");
    else
      OUT_("/ColorSpace /" + im.color_space);
    OUT_("/BitsPerComponent " + itos(im.bits));
    OUT_("/Filter /" + im.filter);
    if (!im.parms.empty()) OUT_(im.parms);
    if (!im.mask.empty()) OUT_("/Mask [" + im.mask + "]");
    OUT_("/Length " + itos(long(im.data.size())) + " >>");
    OUT_("stream");
    OUT_(im.data);
    OUT_("endstream");
    OUT_("endobj");
    if (im.color_space == "Indexed") {
      NEWOBJ_();
      OUT_("<< /Length " + itos(long(im.palette.size())) + " >>");
      OUT_("stream");
      OUT_(im.palette);
      OUT_("endstream");
      OUT_("endobj");
    }
  }
  // Page tree
  AOFFSETS[1] = NBUFLEN;
  OUT_("1 0 obj");
  OUT_("<< /Type /Pages");
  std::string kids = "/Kids [";
  // Because each page uses three objects starting at 2, the page objects are 2, 5, 8 and so on.
  for (int i = 0; i < NPAGE; ++i) kids += itos(3 * i + 2) + " 0 R ";
  OUT_(kids + "]");
  OUT_("/Count " + itos(NPAGE));
  OUT_("/MediaBox [0 0 " + FMTREAL_(NWPT, 4) + " " + FMTREAL_(NHPT, 4) + "]");
  OUT_("/Resources << /ProcSet [/PDF /Text /ImageB /ImageC /ImageI]");
  OUT_("/Font <<");
  for (size_t j = 0; j < AUSEDFONTS.size(); ++j)
    OUT_("/F" + itos(long(j + 1)) + " " + itos(m + long(j) + 1) + " 0 R");
  OUT_(">>");
  OUT_("/XObject <<");
  int indexed_before = 0;
  for (const ImageEntry& im : AIMAGES) {
    OUT_("/I" + itos(im.number) + " " + itos(L + im.number + indexed_before) + " 0 R");
    if (im.color_space == "Indexed") ++indexed_before;
  }
  // The three closing brackets end the XObject, Resources and Pages dictionaries in turn.
  OUT_(">> >> >>");
  OUT_("endobj");
  // Information dictionary
  NEWOBJ_();
  OUT_("<< /Producer (VEDUZ 0.9)");
  auto info = [&](const char* key, const std::string& value) {
    // A field is written only when it has a non-blank character.
    if (value.find_first_not_of(' ') != std::string::npos)
      OUT_(std::string("/") + key + " (" + ESCAPE_(value) + ")");
  };
  info("Title", CTITLE);
  info("Subject", CSUBJECT);
  info("Author", CAUTHOR);
  info("Keywords", CKEYWORDS);
  info("Creator", CCREATOR);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[32];
  std::snprintf(date, sizeof date, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // Only the date comes from the local clock; the time is always written as 12:00:00.
  OUT_(std::string("/CreationDate (D:") + date + "120000) >>");
  OUT_("endobj");
  // Catalog
  NEWOBJ_();
  OUT_("<< /Type /Catalog");
  // 2 0 R is the first page object, so the viewer opens at page one.
  if (CZOOMMODE == "fullpage") OUT_("/OpenAction [2 0 R /Fit]");
  else if (CZOOMMODE == "fullwidth") OUT_("/OpenAction [2 0 R /FitH null]");
  else if (CZOOMMODE == "real") OUT_("/OpenAction [2 0 R /XYZ null null 1]");
  else {
    // A numeric zoom kept as text is read back as a percentage: "150" gives 1.5.
    long long zoom = 0;
    parse_int(CZOOMMODE, &zoom);
    OUT_("/OpenAction [2 0 R /XYZ null null " + FMTREAL_(double(zoom) / 100, 1) + "]");
  }
  OUT_("/Pages 1 0 R >>");
  OUT_("endobj");
  // Cross-reference table and trailer
  const int64_t x = NBUFLEN;
  OUT_("xref");
  OUT_("0 " + itos(NOBJ + 1));
  // Each cross-reference entry is 19 characters plus the "\n" from OUT_, giving the fixed 20-byte
  // form.
  OUT_("0000000000 65535 f ");
  for (int i = 1; i <= NOBJ; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n ", static_cast<long long>(AOFFSETS[i]));
    OUT_(entry);
  }
  OUT_("trailer");
  OUT_("<< /Size " + itos(NOBJ + 1));
  // The catalog is the last object written and the info dictionary the one before it.
  OUT_("/Root " + itos(NOBJ) + " 0 R");
  OUT_("/Info " + itos(NOBJ - 1) + " 0 R >>");
  OUT_("startxref");
  OUT_(itos(x));
  OUT_("%%EOF");
}

void VEDUZ::OUTPUT(const std::string& path) {
  // A document still open is finished first, so the footer and trailer are always present in the
  // output.
  if (LOPEN) CLOSE();
  // Written beside the target and renamed over it: a failure never leaves a
  // partial file, nor destroys the previous PDF.
  AtomicFileWriter out;
  if (!out.open(path)) ERROR("Unable to create output file: " + path);
  for (int i = 0; i < NCHUNKS; ++i) {
    if (!ACHUNKS[i] || ACHUNKSIZES[i] == 0) continue;
    if (!out.write(std::string_view(ACHUNKS[i].get(), size_t(ACHUNKSIZES[i])))) {
      // The writer is abandoned before the throw, so the unfinished file is not kept.
      out.abandon();
      ERROR("Error writing output file");
    }
  }
  if (!out.commit()) ERROR("Error writing output file");
}

void VEDUZ::DESTROY() { CLEANUP_(); }

void VEDUZ::CLEANUP_() {
  // All slots are released, not just the first NCHUNKS, so a reused object keeps nothing from a
  // previous run.
  for (size_t i = 0; i < ACHUNKS.size(); ++i) {
    ACHUNKS[i].reset();
    ACHUNKSIZES[i] = 0;
  }
  NCHUNKS = 0;
  NBUFLEN = 0;
  for (UsedFont& f : AUSEDFONTS) f.widths.reset();
  close_file();
}

void VEDUZ::close_file() {
  if (NHFILE) std::fclose(NHFILE);
  NHFILE = nullptr;
}

std::string VEDUZ::ESCAPE_(const std::string& text) const {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Backslash and both parentheses are escaped so that text cannot end a PDF literal string
    // early.
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

void VEDUZ::BUFOUT_(const std::string& text) {
  const size_t n = text.size();
  if (n == 0) return;
  // Each piece is copied whole into a single chunk, so no single OUT_ text, image data included,
  // may exceed kChunkSize bytes.
  if (n > size_t(kChunkSize)) ERROR("Buffer size too large");
  // A new chunk starts when the current one cannot take the whole piece, leaving the current
  // chunk's tail unused.
  if (NCHUNKS == 0 || ACHUNKSIZES[NCHUNKS - 1] + n > size_t(kChunkSize)) {
    if (NCHUNKS >= kMaxChunks) ERROR("PDF file is too large");
    ACHUNKS[NCHUNKS] = std::make_unique<char[]>(kChunkSize); // value-initialised: zero-filled
    ACHUNKSIZES[NCHUNKS] = 0;
    ++NCHUNKS;
  }
  std::memcpy(ACHUNKS[NCHUNKS - 1].get() + ACHUNKSIZES[NCHUNKS - 1], text.data(), n);
  ACHUNKSIZES[NCHUNKS - 1] += int(n);
  NBUFLEN += int64_t(n);
}

void VEDUZ::OUT_(const std::string& text) {
  BUFOUT_(text);
  BUFOUT_("\n");
}

void VEDUZ::NEWOBJ_() {
  // AOFFSETS has kMaxObjects+1 slots, so this check keeps the increment below inside it.
  if (NOBJ >= kMaxObjects) ERROR("Too many objects");
  ++NOBJ;
  // The offset is taken before the "n 0 obj" line, which is where the cross-reference entry must
  // point.
  AOFFSETS[NOBJ] = NBUFLEN;
  OUT_(itos(NOBJ) + " 0 obj");
}

uint32_t VEDUZ::FREADINT_(std::FILE* f) {
  unsigned char b[4] = {0, 0, 0, 0};
  size_t got = std::fread(b, 1, 4, f);
  (void)got; // callers check the end of the file themselves
  // Reads a big-endian 32-bit value; bytes missing at end of file stay zero.
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

std::string VEDUZ::buffer() const {
  std::string out;
  out.reserve(size_t(NBUFLEN));
  for (int i = 0; i < NCHUNKS; ++i)
    if (ACHUNKS[i]) out.append(ACHUNKS[i].get(), size_t(ACHUNKSIZES[i]));
  return out;
}

// ---------------------------------------------------------------------------
// Drawing state, lines and rectangles

std::string VEDUZ::color_text(int r, int g, int b, bool stroke) const {
  // Components 0–255 map to 0–1 with three decimals: 255 gives "1" and 128 gives "0.502".
  auto level = [](int v) { return FMTREAL_(v / 255.0, 3); };
  // A grey level is used when g is omitted (-1) or all three are zero: SETFILLCOLOR(200) gives
  // "0.784 g".
  if ((r == 0 && g == 0 && b == 0) || g == -1) return level(r) + (stroke ? " G" : " g");
  return level(r) + " " + level(g) + " " + level(b) + (stroke ? " RG" : " rg");
}

void VEDUZ::SETDRAWCOLOR(int r, int g, int b) {
  CDRAWCOLOR = color_text(r, g, b, true);
  // Before the first page only the stored value changes; ADDPAGE writes it once the page exists.
  if (NPAGE > 0) OUT_(CDRAWCOLOR);
}

void VEDUZ::SETFILLCOLOR(int r, int g, int b) {
  CFILLCOLOR = color_text(r, g, b, false);
  // Text and fill both use the non-stroking operator, so text needs its own colour, wrapped in
  // q…Q, only when the two differ.
  LCOLORFLAG = CFILLCOLOR != CTEXTCOLOR;
  if (NPAGE > 0) OUT_(CFILLCOLOR);
}

void VEDUZ::SETTEXTCOLOR(int r, int g, int b) {
  CTEXTCOLOR = color_text(r, g, b, false);
  LCOLORFLAG = CFILLCOLOR != CTEXTCOLOR;
}

void VEDUZ::SETLINEWIDTH(double width) {
  NLINEWIDTH = width;
  if (NPAGE > 0) OUT_(FMTREAL_(width, 4) + " w");
}

void VEDUZ::LINE(double x1, double y1, double x2, double y2) {
  OUT_(FMTREAL_(x1, 4) + " -" + FMTREAL_(y1, 4) + " m " + FMTREAL_(x2, 4) + " -" +
       FMTREAL_(y2, 4) + " l S");
}

void VEDUZ::RECT(double x, double y, double w, double h, const std::string& style) {
  std::string op = "S";
  // "F" fills, "FD" or "DF" fills and strokes, and any other style only strokes.
  if (style == "F") op = "f";
  else if (style == "FD" || style == "DF") op = "B";
  OUT_(FMTREAL_(x, 4) + " -" + FMTREAL_(y, 4) + " " + FMTREAL_(w, 4) + " -" + FMTREAL_(h, 4) +
       " re " + op);
}

// ---------------------------------------------------------------------------
// Text cells

double VEDUZ::SETX(double x) {
  // A negative x counts from the right edge: on a 210-wide page, SETX(-20) gives 190.
  NX = x >= 0 ? x : NW + x;
  return NX;
}

double VEDUZ::SETY(double y) {
  // SETY also returns x to the left margin, which is why SETXY sets y before x.
  NX = NLMARGIN;
  NY = y >= 0 ? y : NH + y;
  return NY;
}

void VEDUZ::SETXY(double x, double y) {
  SETY(y);
  SETX(x);
}

void VEDUZ::LN(std::optional<double> h) {
  NX = NLMARGIN;
  NY += h ? *h : NLASTH;
}

void VEDUZ::CELL(double w, double h, const std::string& txt, int border, int ln,
                 const std::string& align, int fill) {
  // When the cell would pass the trigger, a new page is added with x kept, and the word spacing is
  // written again because the new stream resets it.
  if (NY + h > NPAGEBREAKTRIGGER && LAUTOPAGEBREAK && !LINFOOTER) {
    const double x = NX;
    ADDPAGE();
    NX = x;
    if (NWS > 0) OUT_(FMTREAL_(NWS, 4) + " Tw");
  }
  // A zero width stretches the cell to the right margin.
  if (w == 0) w = NW - NLMARGIN - NX;
  std::string s;
  if (fill == 1 || border == 1) {
    s = FMTREAL_(NX, 4) + " -" + FMTREAL_(NY, 4) + " " + FMTREAL_(w, 4) + " -" + FMTREAL_(h, 4) +
        " re ";
    // Fill and border together give "B", fill alone "f", border alone "S".
    s += fill == 1 ? (border == 1 ? "B " : "f ") : "S ";
  }
  if (!txt.empty()) {
    double dx;
    // "R" ends the text NCMARGIN from the right edge, "C" centres it in the cell, and anything
    // else starts it NCMARGIN from the left.
    if (align == "R") dx = w - NCMARGIN - GETSTRINGWIDTH(txt);
    else if (align == "C") dx = (w - GETSTRINGWIDTH(txt)) / 2;
    else dx = NCMARGIN;
    if (LCOLORFLAG) s += "q " + CTEXTCOLOR + " ";
    // The baseline sits 0.3 × NFONTSIZE below the middle of the cell.
    s += "BT " + FMTREAL_(NX + dx, 5) + " -" + FMTREAL_(NY + 0.5 * h + 0.3 * NFONTSIZE, 5) +
         " Td (" + ESCAPE_(txt) + ") Tj ET";
    if (LCOLORFLAG) s += " Q";
  }
  if (!s.empty()) OUT_(s);
  NLASTH = h;
  if (ln == 1) {
    NX = NLMARGIN;
    NY += h;
  } else {
    NX += w;
  }
}

void VEDUZ::MULTICELL(double w, double h, const std::string& txt, int border,
                      const std::string& align, int fill) {
  // Without a current font width table nothing is drawn and the position does not move.
  const WidthTable* widths = current_widths();
  if (!widths) return;
  MULTICELL_(w, h, txt, border, align, fill, *widths);
}

void VEDUZ::MULTICELL_(double w, double h, const std::string& txt, int border,
                       const std::string& align, int fill, const WidthTable& widths) {
  const double x0 = NX;
  if (w == 0) w = NW - NLMARGIN - x0;
  // wmax is the line width in width-table units (thousandths of the font size), so l can add raw
  // table values directly.
  const double wmax = (w - 2 * NCMARGIN) * 1000 / NFONTSIZE;
  std::string s;
  s.reserve(txt.size());
  // LF characters are dropped, so a CR alone ends a line (CR LF acts as one break), and a final CR
  // is ignored.
  for (char c : txt)
    if (c != '\n') s += c;
  long nb = long(s.size());
  if (nb > 0 && s[size_t(nb - 1)] == '\r') --nb;
  const bool justify = align == "J";
  // sep is the last space's index, j the current line's start, ns the number of spaces seen, l the
  // running width, and ls the width before the last space.
  long sep = -1, i = 0, j = 0, ns = 0;
  int nl = 1;
  double l = 0, ls = 0;

  auto f5 = [](double v) { return FMTREAL_(v, 5); };
  auto top_edge = [&]() {
    // The top border is drawn only above the first line.
    if (border > 0 && nl == 1) {
      const double y1 = NY - h;
      OUT_(f5(x0) + " -" + f5(y1) + " m " + f5(x0 + w) + " -" + f5(y1) + " l");
    }
  };
  auto side_edges = [&]() {
    if (border <= 0) return;
    top_edge();
    const double y1 = NY - h;
    OUT_(f5(x0) + " -" + f5(y1) + " m " + f5(x0) + " -" + f5(NY) + " l " + f5(x0 + w) + " -" +
         f5(y1) + " m " + f5(x0 + w) + " -" + f5(NY) + " l S");
  };
  auto closing_edges = [&]() {
    if (border <= 0) return;
    top_edge();
    const double y1 = NY - h;
    OUT_(f5(x0) + " -" + f5(y1) + " m " + f5(x0) + " -" + f5(NY) + " l " + f5(x0 + w) + " -" +
         f5(NY) + " l " + f5(x0 + w) + " -" + f5(y1) + " l S");
  };
  auto part = [&](long from, long to) { return s.substr(size_t(from), size_t(to - from)); };

  while (i < nb) {
    const char c = s[size_t(i)];
    if (c == '\r') {
      // At a hard break the justified spacing is reset, so the short line is not stretched.
      if (justify) {
        NWS = 0;
        OUT_("0 Tw");
      }
      CELL(w, h, part(j, i), 0, 1, align, fill);
      ++i;
      NX = x0;
      sep = -1;
      j = i;
      l = 0;
      ns = 0;
      side_edges();
      ++nl;
      continue;
    }
    if (c == ' ') {
      sep = i;
      ls = l;
      ++ns;
    }
    l += widths[static_cast<unsigned char>(c)];
    if (l <= wmax) {
      ++i;
      continue;
    }
    if (sep == -1) {
      // A line with no space breaks mid-word; if even the first character is too wide, it is taken
      // alone so that the loop always moves forward.
      if (i == j) ++i;
      if (justify) {
        NWS = 0;
        OUT_("0 Tw");
      }
      CELL(w, h, part(j, i), 0, 1, align, fill);
    } else {
      if (justify) {
        // The line drops its break space and so has ns−1 gaps; the leftover width (wmax−ls),
        // converted to user units, is shared among them.
        NWS = ns > 1 ? (wmax - ls) / 1000 * NFONTSIZE / double(ns - 1) : 0;
        OUT_(FMTREAL_(NWS, 6) + " Tw");
      }
      CELL(w, h, part(j, sep), 0, 1, align, fill);
      // The next line starts after the space where the break happened.
      i = sep + 1;
    }
    NX = x0;
    sep = -1;
    j = i;
    l = 0;
    ns = 0;
    closing_edges();
    ++nl;
  }
  if (justify) {
    NWS = 0;
    OUT_("0 Tw");
  }
  // The remaining text becomes the last line; std::max keeps the range valid when j has reached
  // the end.
  CELL(w, h, part(j, std::max(j, nb)), 0, 1, align, fill);
  closing_edges();
}

void VEDUZ::DRAWTEXT(double x, double y, const std::string& txt) {
  // Text is placed with its baseline at x, y, with no cell, no page break and no move of the
  // current position.
  std::string s = "BT " + FMTREAL_(x, 5) + " -" + FMTREAL_(y, 5) + " Td (" + ESCAPE_(txt) + ") Tj ET";
  if (LCOLORFLAG) s = "q " + CTEXTCOLOR + " " + s + " Q";
  OUT_(s);
}

double VEDUZ::GETSTRINGWIDTH(const std::string& txt) {
  const WidthTable* widths = current_widths();
  if (!widths) return 0;
  return GETSTRINGWIDTH_(txt, *widths);
}

double VEDUZ::GETSTRINGWIDTH_(const std::string& txt, const WidthTable& widths) const {
  if (txt.empty()) return 0;
  int32_t sum = 0;
  // Each byte adds its table width: with 600 for every byte, ten characters sum to 6000 and give 6
  // × NFONTSIZE.
  for (char c : txt) sum += widths[static_cast<unsigned char>(c)];
  return sum * NFONTSIZE / 1000;
}

} // namespace zeva::pdf
