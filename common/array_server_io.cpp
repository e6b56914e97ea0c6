// ARRAYSERVER: text import and export (fixed-width SDF and delimited lines).
#include <cerrno>
#include <fstream>
#include <sstream>

#include "common/array_server.h"
#include "platform/atomic_file.h"
#include "platform/cp1254.h"
#include "platform/file_io.h"

namespace zeva {

namespace {

// Width is counted with utf8_length, not bytes, and cut with utf8_prefix_bytes so a multi-byte
// character is not split; ASCII "abcdef" at length 4 gives "abcd", "ab" gives "ab" and two blanks.
std::string pad_or_cut(std::string_view s, std::size_t length) {
  const std::size_t n = utf8_length(s);
  if (n >= length) return std::string(s.substr(0, utf8_prefix_bytes(s, length)));
  return std::string(s) + std::string(length - n, ' ');
}

// Only spaces are trimmed; tabs and other blanks stay in the value.
std::string trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// An empty view counts as blank too.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Splits one delimited line. A value in double quotes keeps delimiters inside it
// and loses its quotes ("" inside stands for one quote); others are trimmed.
std::vector<std::string> split_delimited(std::string_view line, std::string_view delim) {
  std::vector<std::string> values;
  std::size_t i = 0;
  // Trace with delimiter ",": the line "say ""hi""",x gives say "hi" and x. A trailing delimiter
  // adds a final empty value, and an empty line gives one empty value.
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += line[i++];
      }
      // Anything between the closing quote and the delimiter is kept too.
      const std::size_t next = line.find(delim, i);
      const std::string_view rest = line.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
      value += trim_blanks(rest);
      values.push_back(std::move(value));
      if (next == std::string_view::npos) break;
      i = next + delim.size();
    } else {
      // An empty delimiter makes the rest of the line one value here.
      const std::size_t next = delim.empty() ? std::string_view::npos : line.find(delim, i);
      values.push_back(trim_blanks(line.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i)));
      if (next == std::string_view::npos) break;
      i = next + delim.size();
    }
  }
  return values;
}

}  // namespace

std::string ARRAYSERVER::USUAL2STRING(const Usual& value, std::uint32_t field) const {
  if (field < 1 || field > structure_.size()) return std::string();
  const FieldDesc& f = structure_[field - 1];
  // Non-text values are turned to text by AsString and then padded or cut to the field width; nil
  // gives an all-blank field.
  if (f.type == "C") return pad_or_cut(is_text(value) ? std::get<std::string>(value) : (is_nil(value) ? "" : AsString(value)), f.length);
  if (f.type == "N") {
    if (const auto* d = std::get_if<double>(&value)) return STR(*d, static_cast<int>(f.length), static_cast<int>(f.decimals));
    // A numeric field holding anything but a number is written as blanks of the field's length,
    // for example five blanks for an N field of length 5.
    return std::string(f.length, ' ');
  }
  if (f.type == "D") return DTOS(is_date(value) ? std::get<Date>(value) : Date());
  if (f.type == "L") return is_logic(value) && std::get<bool>(value) ? "T" : "F";
  // Memo text is written whole, without padding, so it can make SDF lines of varying width.
  if (f.type == "M") return is_text(value) ? std::get<std::string>(value) : (is_nil(value) ? "" : AsString(value));
  return std::string();
}

Usual ARRAYSERVER::STRING2USUAL(const std::string& text, std::uint32_t field) const {
  if (field < 1 || field > structure_.size()) return Nil{};
  const FieldDesc& f = structure_[field - 1];
  // Imported character values are padded or cut to the field width, matching what USUAL2STRING
  // writes.
  if (f.type == "C") return pad_or_cut(text, f.length);
  if (f.type == "N") return VAL(text);
  if (f.type == "D") return CTOD(text);
  // Only the one-letter texts Y, y, T and t are TRUE; an empty text is FALSE.
  if (f.type == "L") return text == "Y" || text == "y" || text == "T" || text == "t";
  if (f.type == "M") return text;
  return Nil{};
}

bool ARRAYSERVER::transfer_failed(std::string why) {
  transfer_error_ = std::move(why);
  return false;
}

bool ARRAYSERVER::export_text(const std::string& file, const std::string* delimiter) {
  transfer_error_.clear();
  AtomicFileWriter out;
  // The writer is opened before the transfer frame, so a file that cannot be opened fails without
  // notifying any client.
  if (!out.open(file)) return transfer_failed(out.error());
  try {
    {
      // The scope sits in an inner block so EndTransfer resumes the clients and sends FileChange
      // before commit puts the file in place.
      TransferScope transfer(*this, false);
      std::string line;
      for (const Row& row : rows_) {
        line.clear();
        for (std::uint32_t i = 1; i <= structure_.size(); ++i) {
          if (delimiter && i > 1) line += *delimiter;
          // A row shorter than the structure exports nil for its missing columns, which each type
          // turns into blanks, "F" or an empty date.
          line += USUAL2STRING(i <= row.size() ? row[i - 1] : Usual(Nil{}), i);
        }
        line += "\r\n";
        if (!out.write(line)) return transfer_failed(out.error());
      }
    }
    // The || records the writer's error when commit fails, so the call still returns FALSE.
    return out.commit() || transfer_failed(out.error());
  } catch (const std::exception& e) {
    return transfer_failed(file + ": " + e.what());
  }
}

bool ARRAYSERVER::import_text(const std::string& file, const std::string* delimiter) {
  transfer_error_.clear();
  // Binary mode keeps each carriage return so the line loop can strip it itself.
  std::ifstream in(file, std::ios::binary);
  if (!in) return transfer_failed(file + ": " + os_error_text(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return transfer_failed(file + ": " + os_error_text(errno));
  const std::string content = ss.str();
  // An empty file succeeds without a transfer frame, so clients hear no IntentToMove or
  // FileChange.
  if (content.empty()) return true;
  try {
    TransferScope transfer(*this, true);
    std::size_t start = 0;
    while (start < content.size()) {
      // Lines end at a newline; a last line without one is still read, and empty lines add no row.
      std::size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // Rows start from EMPTYROW, so fields a line does not reach keep their default values.
      Row row = EMPTYROW();
      if (!delimiter) {
        // Every double quote is dropped from an SDF line before it is sliced into fields.
        std::erase(line, '"');
        std::string_view rest = line;
        for (std::uint32_t i = 1; i <= structure_.size(); ++i) {
          // Slicing stops at an all-blank remainder; with C(3) and N(4), "abc  12" gives "abc" and
          // VAL of "12".
          if (blank(rest)) break;
          const std::size_t n = utf8_prefix_bytes(rest, structure_[i - 1].length);
          row[i - 1] = STRING2USUAL(trim_blanks(rest.substr(0, n)), i);
          rest.remove_prefix(n);
        }
      } else {
        const auto values = split_delimited(line, *delimiter);
        // Values beyond the field count are dropped; fewer values leave the remaining fields at
        // their defaults.
        for (std::size_t i = 0; i < values.size() && i < structure_.size(); ++i)
          row[i] = STRING2USUAL(values[i], static_cast<std::uint32_t>(i + 1));
      }
      AppendImported(std::move(row));
    }
    return true;
  } catch (const std::exception& e) {
    return transfer_failed(file + ": " + e.what());
  }
}

// A null delimiter selects the fixed-width SDF layout in the shared writer.
bool ARRAYSERVER::COPYSDF(const std::string& file) { return export_text(file, nullptr); }

bool ARRAYSERVER::COPYDELIMITED(const std::string& file, const std::string& delimiter) {
  return export_text(file, &delimiter);
}

bool ARRAYSERVER::APPENDSDF(const std::string& file) { return import_text(file, nullptr); }

bool ARRAYSERVER::APPENDDELIMITED(const std::string& file, const std::string& delimiter) {
  return import_text(file, &delimiter);
}

}  // namespace zeva
