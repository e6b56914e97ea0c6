#include "reports/ui/rtf_text.h"

#include <cstdio>
#include <map>

#include "platform/cp1254.h"

namespace zeva::rtf {

std::string Paragraph::text() const {
  std::string s;
  for (const Run& r : runs) s += r.text;
  return s;
}

std::string Document::text() const {
  std::string s;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) s += '\n';
    s += paragraphs[i].text();
  }
  return s;
}

// --- writer -------------------------------------------------------------------

namespace {

void put_text(std::string& out, std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = next_utf8(utf8, i);
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += char(cp);
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp == '\n' || cp == '\r') {
      out += "\\line ";
    } else if (cp >= 32 && cp < 128) {
      out += char(cp);
    } else if (int b = cp1254_byte(cp); b >= 128) {
      static const char hex[] = "0123456789abcdef";
      out += "\\'";
      out += hex[(b >> 4) & 0xF];
      out += hex[b & 0xF];
    } else if (cp >= 32) {
      // \uN takes a signed 16-bit number; characters beyond the BMP as surrogates.
      auto put_u = [&](unsigned v) { out += "\\u" + std::to_string(int(int16_t(uint16_t(v)))) + "?"; };
      if (cp > 0xFFFF) {
        const unsigned v = unsigned(cp) - 0x10000;
        put_u(0xD800 + (v >> 10));
        put_u(0xDC00 + (v & 0x3FF));
      } else {
        put_u(unsigned(cp));
      }
    }
  }
}

} // namespace

std::string write(const Document& doc) {
  std::vector<std::string> fonts;
  auto font_index = [&](const std::string& name) {
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == name) return int(i);
    fonts.push_back(name);
    return int(fonts.size() - 1);
  };
  for (const Paragraph& p : doc.paragraphs)
    for (const Run& r : p.runs) font_index(r.font);
  if (fonts.empty()) fonts.push_back("Courier New");

  std::string out = "{\\rtf1\\ansi\\ansicpg1254\\deff0\n{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fcharset162 ";
    put_text(out, fonts[i]);
    out += ";}";
  }
  out += "}\n";
  for (size_t i = 0; i < doc.paragraphs.size(); ++i) {
    const Paragraph& p = doc.paragraphs[i];
    out += "\\pard";
    switch (p.align) {
      case Align::Left: out += "\\ql"; break;
      case Align::Right: out += "\\qr"; break;
      case Align::Center: out += "\\qc"; break;
      case Align::Justify: out += "\\qj"; break;
    }
    if (p.left_indent) out += "\\li" + std::to_string(p.left_indent);
    if (p.right_indent) out += "\\ri" + std::to_string(p.right_indent);
    if (p.first_indent) out += "\\fi" + std::to_string(p.first_indent);
    for (const Run& r : p.runs) {
      out += "{\\plain\\f" + std::to_string(font_index(r.font)) + "\\fs" + std::to_string(r.half_points);
      if (r.bold) out += "\\b";
      if (r.italic) out += "\\i";
      if (r.underline) out += "\\ul";
      out += ' ';
      put_text(out, r.text);
      out += '}';
    }
    out += "\\par\n";
  }
  out += "}\n";
  return out;
}

// --- reader -------------------------------------------------------------------

namespace {

// Deeper nesting is no document of ours or of a word processor: refused
// rather than kept in memory level by level.
constexpr std::size_t kMaxGroupDepth = 1000;

struct State {
  Run format;
  int font = 0;
  int uc = 1;          // characters to skip after \uN
  bool skip = false;   // inside a destination that holds no text
  bool fonttbl = false;
};

struct Reader {
  std::string_view s;
  size_t pos = 0;
  Document* doc;
  std::vector<State> stack;
  State st;
  Paragraph para;
  std::map<int, std::string> font_names;
  int font_being_named = -1;
  std::string font_name;
  int codepage = 1254;
  int pending_skip = 0;
  char16_t high_surrogate = 0;

  void add_text(std::string_view utf8) {
    if (st.skip || utf8.empty()) return;
    if (st.fonttbl) {
      for (char ch : utf8) {
        if (ch != ';') {
          font_name += ch;
          continue;
        }
        while (!font_name.empty() && font_name.back() == ' ') font_name.pop_back();
        if (font_being_named >= 0) font_names[font_being_named] = font_name;
        font_being_named = -1;
        font_name.clear();
      }
      return;
    }
    // Text joins the last run when the format is the same; compared field by
    // field, never by copying the run (its text grows with the file).
    const auto named = font_names.find(st.font);
    const std::string& font = named != font_names.end() ? named->second : st.format.font;
    if (!para.runs.empty()) {
      Run& last = para.runs.back();
      if (last.font == font && last.half_points == st.format.half_points && last.bold == st.format.bold &&
          last.italic == st.format.italic && last.underline == st.format.underline) {
        last.text += utf8;
        return;
      }
    }
    Run f = st.format;
    f.font = font;
    f.text = utf8;
    para.runs.push_back(std::move(f));
  }

  void add_byte(unsigned char b) {
    if (pending_skip > 0) {
      --pending_skip;
      return;
    }
    if (b < 128) {
      const char c = char(b);
      add_text(std::string_view(&c, 1));
      return;
    }
    std::string utf8;
    append_utf8(utf8, cp1254_code_point(b));
    add_text(utf8);
  }

  void end_paragraph() {
    if (st.skip || st.fonttbl) return;
    doc->paragraphs.push_back(para);
    para.runs.clear();
  }

  void control(const std::string& word, bool has_arg, int arg) {
    if (pending_skip > 0 && word != "u") {
      --pending_skip; // a control word counts as one skipped character after \uN
      return;
    }
    if (word == "fonttbl") {
      st.fonttbl = true;
    } else if (word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" ||
               word == "header" || word == "footer" || word == "object" || word == "listtable" ||
               word == "listoverridetable" || word == "generator") {
      st.skip = true;
    } else if (word == "ansicpg") {
      codepage = arg;
    } else if (word == "par") {
      end_paragraph();
    } else if (word == "line") {
      add_text("\n");
    } else if (word == "tab") {
      add_text("\t");
    } else if (word == "pard") {
      para.align = Align::Left;
      para.left_indent = para.right_indent = para.first_indent = 0;
    } else if (word == "ql") {
      para.align = Align::Left;
    } else if (word == "qr") {
      para.align = Align::Right;
    } else if (word == "qc") {
      para.align = Align::Center;
    } else if (word == "qj") {
      para.align = Align::Justify;
    } else if (word == "li") {
      para.left_indent = arg;
    } else if (word == "ri") {
      para.right_indent = arg;
    } else if (word == "fi") {
      para.first_indent = arg;
    } else if (word == "plain") {
      st.format = Run{};
      st.font = 0;
    } else if (word == "f") {
      if (st.fonttbl) {
        font_being_named = arg;
        font_name.clear();
      } else {
        st.font = arg;
      }
    } else if (word == "fs") {
      st.format.half_points = has_arg ? arg : 24;
    } else if (word == "b") {
      st.format.bold = !has_arg || arg != 0;
    } else if (word == "i") {
      st.format.italic = !has_arg || arg != 0;
    } else if (word == "ul") {
      st.format.underline = !has_arg || arg != 0;
    } else if (word == "ulnone") {
      st.format.underline = false;
    } else if (word == "uc") {
      st.uc = arg;
    } else if (word == "u") {
      char32_t cp = char32_t(uint16_t(int16_t(arg)));
      std::string utf8;
      if (cp >= 0xD800 && cp < 0xDC00) {
        high_surrogate = char16_t(cp);
      } else {
        if (cp >= 0xDC00 && cp < 0xE000 && high_surrogate)
          cp = 0x10000 + ((char32_t(high_surrogate) - 0xD800) << 10) + (cp - 0xDC00);
        high_surrogate = 0;
        append_utf8(utf8, cp);
        add_text(utf8);
      }
      pending_skip = st.uc;
    } else if (word == "emdash") {
      add_text("\u2014");
    } else if (word == "endash") {
      add_text("\u2013");
    } else if (word == "bullet") {
      add_text("\u2022");
    }
  }

  bool run() {
    if (s.substr(0, 5) != "{\\rtf") return false;
    while (pos < s.size()) {
      const char c = s[pos];
      if (c == '{') {
        ++pos;
        if (stack.size() >= kMaxGroupDepth) return false;
        stack.push_back(st);
        if (s.substr(pos, 2) == "\\*") st.skip = true;
      } else if (c == '}') {
        ++pos;
        if (stack.empty()) return false;
        st = stack.back();
        stack.pop_back();
        if (stack.empty()) break; // the closing brace of the document
      } else if (c == '\\') {
        ++pos;
        if (pos >= s.size()) return false;
        const char n = s[pos];
        if (n == '\\' || n == '{' || n == '}') {
          add_byte(static_cast<unsigned char>(n));
          ++pos;
        } else if (n == '\'') {
          if (pos + 2 >= s.size()) return false;
          const std::string hex(s.substr(pos + 1, 2));
          pos += 3;
          char* end = nullptr;
          const long v = std::strtol(hex.c_str(), &end, 16);
          if (end == hex.c_str()) continue;
          add_byte(static_cast<unsigned char>(v));
        } else if (n == '~') {
          add_text("\u00a0");
          ++pos;
        } else if (n == '\n' || n == '\r') {
          end_paragraph();
          ++pos;
        } else if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
          size_t start = pos;
          while (pos < s.size() && ((s[pos] >= 'a' && s[pos] <= 'z') || (s[pos] >= 'A' && s[pos] <= 'Z'))) ++pos;
          const std::string word(s.substr(start, pos - start));
          bool has_arg = false;
          long arg = 0;
          bool neg = false;
          if (pos < s.size() && s[pos] == '-') {
            neg = true;
            ++pos;
          }
          while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            has_arg = true;
            if (arg < 100000000) arg = arg * 10 + (s[pos] - '0');
            ++pos;
          }
          if (neg) arg = -arg;
          if (pos < s.size() && s[pos] == ' ') ++pos; // the delimiter belongs to the word
          control(word, has_arg, int(arg));
        } else {
          ++pos; // other control symbols (\-, \_, \|, \:) carry no text here
        }
      } else if (c == '\r' || c == '\n') {
        ++pos;
      } else if (pending_skip == 0 && static_cast<unsigned char>(c) < 128) {
        // Plain ASCII text up to the next control character, in one piece.
        size_t end = pos + 1;
        while (end < s.size() && static_cast<unsigned char>(s[end]) < 128 && s[end] != '\\' && s[end] != '{' &&
               s[end] != '}' && s[end] != '\r' && s[end] != '\n')
          ++end;
        add_text(s.substr(pos, end - pos));
        pos = end;
      } else {
        add_byte(static_cast<unsigned char>(c));
        ++pos;
      }
    }
    if (!para.runs.empty()) doc->paragraphs.push_back(para);
    return stack.empty();
  }
};

} // namespace

bool read(std::string_view rtf, Document* doc) {
  *doc = Document{};
  Reader r{rtf, 0, doc, {}, {}, {}, {}, -1, {}, 1254, 0, 0};
  return r.run();
}

} // namespace zeva::rtf
