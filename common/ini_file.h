#pragma once
// INIFILE: texts, whole numbers and logical values by section and entry in one
// INI file, with the rules of Windows profile files:
//
// - Section and entry names match without regard to ASCII case; names and values
//   are read without their surrounding blanks, and a value in matching single or
//   double quotes loses the quotes. The first section and the first entry of a
//   name win. Lines starting with ';' are comments. CR LF and LF both end lines;
//   a UTF-8 byte-order mark at the start is read past.
// - A missing file, section or entry reads as "", 0, FALSE or an empty list.
// - Writing creates the file, the section (at the end of the file) and the entry
//   (after the section's last entry) when they are missing, replaces the value
//   of an existing entry, and keeps every other line, comment and line ending.
//   Each write replaces the file as a whole (written beside it, then renamed).
// - A file name without a folder names a file in the settings folder
//   ($XDG_CONFIG_HOME/Korvane_Int), as profile files do in the Windows folder.
//
// Deviations from the Windows functions: values and section listings are not cut
// at 1023 bytes; GETINT reads negative numbers as negative numbers; names and
// values holding a line end (and section names holding ']', entry names holding
// '=') are refused by the writes, so a value can never add lines of its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeva {

class INIFILE {
public:
  explicit INIFILE(std::string file_name = {});
  virtual ~INIFILE() = default;

  const std::string& FILENAME() const { return file_name_; }
  const std::string& FILENAME(std::string file_name);
  // The file the name refers to.
  std::filesystem::path Path() const;

  // Creates the file, or empties an existing one. FALSE for the name "WIN"
  // (blanks and case aside), which is never touched, and when creation fails.
  bool CREATE();

  virtual std::string GETSTRING(const std::string& section, const std::string& entry);
  std::string GETSTRINGUPPER(const std::string& section, const std::string& entry);
  // Leading blanks, a sign and decimal digits; 0 when missing or not a number.
  long long GETINT(const std::string& section, const std::string& entry);
  // TRUE for "TRUE", "ON" and "YES" in any case.
  bool GETLOGIC(const std::string& section, const std::string& entry);
  // Entry names with their values, in file order.
  std::vector<std::pair<std::string, std::string>> GETSECTION(const std::string& section);

  // A missing value deletes the entry; a missing entry deletes the section.
  virtual bool SETSTRING(const std::string& section, const std::optional<std::string>& entry,
                         const std::optional<std::string>& value);
  bool SETINT(const std::string& section, const std::string& entry, long long value);
  bool SETLOGIC(const std::string& section, const std::string& entry, bool value);
  bool DELETEENTRY(const std::string& section, const std::string& entry);
  bool DELETESECTION(const std::string& section);

private:
  std::string file_name_;
};

}  // namespace zeva
