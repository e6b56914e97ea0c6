#pragma once
// The rich-text files of the report pad: our own reader and writer of the RTF
// subset the pad produces (plain C++, no Qt): paragraphs with alignment and
// indents, runs of text with font, size, bold, italic and underline. Texts are
// UTF-8 in memory; files use code page 1254 (\ansicpg1254) and \uN for the rest.
#include <string>
#include <string_view>
#include <vector>

namespace zeva::rtf {

enum class Align { Left, Right, Center, Justify };

struct Run {
  std::string text;          // UTF-8; "\t" for a tab
  std::string font = "Courier New";
  int half_points = 20;      // size in half points (\fs)
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const Run&) const = default;
};

struct Paragraph {
  Align align = Align::Left;
  int left_indent = 0;   // twips (\li)
  int right_indent = 0;  // twips (\ri)
  int first_indent = 0;  // twips (\fi)
  std::vector<Run> runs;
  bool operator==(const Paragraph&) const = default;
  std::string text() const;
};

struct Document {
  std::vector<Paragraph> paragraphs;
  bool operator==(const Document&) const = default;
  std::string text() const; // paragraphs joined by "\n"
};

std::string write(const Document& doc);

// Reads an RTF text. Unknown control words and destinations ({\*...}, pictures,
// colour and style tables) are skipped; false (and *doc as far as read) when
// the text does not start with "{\rtf", its groups do not balance or nest more
// than 1000 deep. Time is linear in the length of the text.
bool read(std::string_view rtf, Document* doc);

} // namespace zeva::rtf
