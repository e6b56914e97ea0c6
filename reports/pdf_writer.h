#pragma once
// VEDUZ: our own PDF 1.3 writer. The whole file is built in memory while the
// caller adds pages and draws on them; OUTPUT writes it to disk in one go.
//
// Texts handed to the writer are byte strings in Windows-1254 (the standard
// fonts are declared with WinAnsiEncoding; callers fold the Turkish letters
// first). Lengths are in the user unit chosen at construction, y grows
// downwards from the top edge of the page. File paths are UTF-8, "/"-separated.
//
// Every failure goes through ERROR, which throws a PdfAbort that abandons the
// whole PDF operation; its notice() is the "PDF Error" box the window shows.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/message_service.h"

namespace zeva::pdf {

// Thrown by VEDUZ::ERROR with the reason.
class PdfAbort : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  // The box that reports it: "PDF Error" / "VEDUZ error: <reason>".
  Notice notice() const { return {"PDF Error", std::string("VEDUZ error: ") + what(), MsgIcon::None}; }
};

using WidthTable = std::array<int16_t, 256>;

struct CoreFont {
  std::string key;  // family + style, upper-cased
  std::string name; // PostScript name
};

struct UsedFont {
  std::string name;
  int number = 0;
  std::unique_ptr<WidthTable> widths; // none until loaded
};

struct ImageEntry {
  std::string file; // full name, upper-cased: the look-up key
  int width = 0;
  int height = 0;
  std::string color_space;
  int bits = 0;
  std::string filter;
  std::string data;
  int number = 0;
  std::string parms;   // extra stream-dictionary line
  std::string palette; // PLTE bytes
  std::string mask;    // colour-key mask entries
};

// The number format of every real number in the file: at most `decimals`
// decimals, trailing zeros and a trailing point dropped, "." always.
std::string FMTREAL_(double number, int decimals);

class VEDUZ {
public:
  static constexpr int kChunkSize = 65520;
  static constexpr int kMaxChunks = 1024;
  static constexpr int kMaxObjects = 8192;

  // INIT: orientation "P"/"portrait"/"L"/"landscape" (any case, default "P");
  // unit "pt", "mm" (default), "cm" or "in"; the font folder is put in front of
  // a width table's file name unchanged, so it ends with "/".
  explicit VEDUZ(std::optional<std::string> orientation = {}, std::optional<std::string> unit = {},
                 std::optional<std::string> font_folder = {},
                 std::optional<std::string> image_folder = {});
  virtual ~VEDUZ();
  VEDUZ(const VEDUZ&) = delete;
  VEDUZ& operator=(const VEDUZ&) = delete;

  // Document
  virtual void OPEN();
  virtual void ADDPAGE();
  virtual void CLOSE();
  virtual void OUTPUT(const std::string& path);
  void DESTROY();
  virtual int PAGENO() const { return NPAGE; }
  virtual void SETMARGINS(double left, double top);
  virtual void SETAUTOPAGEBREAK(bool on, double bottom_margin);
  virtual void SETDISPLAYMODE(const std::string& mode, int zoom = 100);
  virtual void SETTITLE(const std::string& t) { CTITLE = t; }
  virtual void SETSUBJECT(const std::string& t) { CSUBJECT = t; }
  virtual void SETAUTHOR(const std::string& t) { CAUTHOR = t; }
  virtual void SETKEYWORDS(const std::string& t) { CKEYWORDS = t; }
  virtual void SETCREATOR(const std::string& t) { CCREATOR = t; }
  virtual void HEADER() {}
  virtual void FOOTER() {}
  [[noreturn]] virtual void ERROR(const std::string& message);

  // Drawing state, lines and rectangles
  virtual void SETDRAWCOLOR(int r, int g = -1, int b = -1);
  virtual void SETFILLCOLOR(int r, int g = -1, int b = -1);
  virtual void SETTEXTCOLOR(int r, int g = -1, int b = -1);
  virtual void SETLINEWIDTH(double width);
  virtual void LINE(double x1, double y1, double x2, double y2);
  virtual void RECT(double x, double y, double w, double h, const std::string& style = "");

  // Fonts
  virtual void SETFONT(const std::string& family, const std::string& style = "", double size = 0);
  virtual void SETFONTSIZE(double size);

  // Text cells and position
  virtual double GETX() const { return NX; }
  virtual double GETY() const { return NY; }
  virtual double SETX(double x);
  virtual double SETY(double y);
  virtual void SETXY(double x, double y);
  virtual void LN(std::optional<double> h = {});
  virtual void CELL(double w, double h = 0, const std::string& txt = "", int border = 0, int ln = 0,
                    const std::string& align = "", int fill = 0);
  virtual void MULTICELL(double w, double h, const std::string& txt, int border = 0,
                         const std::string& align = "J", int fill = 0);
  virtual void DRAWTEXT(double x, double y, const std::string& txt);
  virtual double GETSTRINGWIDTH(const std::string& txt);

  // Images (JPEG, PNG)
  virtual void IMAGE(std::string file, double x, double y, double w, double h = 0,
                     std::string type = "");

  // The whole output written so far, for inspection.
  std::string buffer() const;

  // Fields
  int NPAGE = 0;
  int NOBJ = 1;
  int64_t NSTREAMSTART = 0;
  std::vector<int64_t> AOFFSETS;
  std::vector<std::unique_ptr<char[]>> ACHUNKS;
  std::vector<int> ACHUNKSIZES;
  int NCHUNKS = 0;
  int64_t NBUFLEN = 0;
  std::FILE* NHFILE = nullptr;
  std::string CFONTPATH;
  std::string CIMAGEPATH;
  double NWPT = 0, NHPT = 0;
  double NW = 0, NH = 0;
  double NLMARGIN = 0, NTMARGIN = 0, NCMARGIN = 0;
  double NX = 0, NY = 0;
  double NLASTH = 0;
  double NK = 1;
  double NLINEWIDTH = 0;
  std::vector<CoreFont> ACOREFONTS;
  std::vector<UsedFont> AUSEDFONTS;
  std::vector<ImageEntry> AIMAGES;
  std::string CFONTFAMILY;
  std::string CFONTSTYLE;
  double NFONTSIZEPT = 12;
  double NFONTSIZE = 0;
  std::string CDRAWCOLOR = "0 G", CFILLCOLOR = "0 g", CTEXTCOLOR = "0 g";
  bool LCOLORFLAG = false;
  double NWS = 0;
  bool LAUTOPAGEBREAK = true;
  double NPAGEBREAKTRIGGER = 0;
  bool LINFOOTER = false;
  bool LOPEN = false;
  std::string CZOOMMODE = "fullwidth";
  std::string CTITLE, CSUBJECT, CAUTHOR, CKEYWORDS, CCREATOR;

  // Internal operations, public for the tests.
  virtual void ADDFONT_(const std::string& key, const std::string& name);
  virtual int FINDFONT_(const std::string& key) const;
  virtual int FONTINDEX_(const std::string& name, bool& is_new);
  virtual bool SETFONT_(std::string family, std::string style, double size);
  virtual void SETFONTSIZE_(double size);
  virtual void LOADFONTTABLE_(int n, const std::string& family, const std::string& style);
  virtual void BEGINDOC_();
  virtual void BEGINPAGE_();
  virtual void ENDPAGE_();
  virtual void ENDDOC_();
  virtual std::string ESCAPE_(const std::string& text) const;
  virtual void OUT_(const std::string& text);
  virtual void BUFOUT_(const std::string& text);
  virtual void NEWOBJ_();
  virtual void CLEANUP_();
  virtual uint32_t FREADINT_(std::FILE* f);
  virtual double GETSTRINGWIDTH_(const std::string& txt, const WidthTable& widths) const;
  virtual void MULTICELL_(double w, double h, const std::string& txt, int border,
                          const std::string& align, int fill, const WidthTable& widths);
  virtual int FINDIMAGE_(const std::string& file) const;
  virtual void PARSEJPG_(const std::string& file, int n);
  virtual void PARSEPNG_(const std::string& file, int n);

private:
  void INIT(std::optional<std::string> orientation, std::optional<std::string> unit,
            std::optional<std::string> font_folder, std::optional<std::string> image_folder);
  const WidthTable* current_widths();
  std::string color_text(int r, int g, int b, bool stroke) const;
  void close_file();
};

} // namespace zeva::pdf
