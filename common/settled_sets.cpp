#include "common/settled_sets.h"

namespace fs = std::filesystem;

namespace zeva {

namespace {

// What a set is, as the user calls the command that made it.
std::string set_kind_words(const std::string& kind) {
  if (kind == "backup") return "yedekleme";
  if (kind == "restore") return "geri yükleme (Yedekten Al)";
  if (kind == "conversion") return "veritabanı dönüştürme";
  if (kind == "save") return "veritabanı kaydı";
  if (kind == kSetSaveKind) return "set kaydı (set dosyası ve formülleri)";
  return "dosya değişikliği";
}

// "<folder> klasöründeki A, B"
std::string files_in(const fs::path& folder, const std::vector<std::string>& names) {
  std::string files;
  for (const std::string& name : names) files += (files.empty() ? "" : ", ") + name;
  return folder.string() + " klasöründeki " + files;
}

} // namespace

std::string settled_sets_text(const fs::path& folder, const std::vector<SettledSet>& sets) {
  std::string text;
  for (const SettledSet& s : sets) {
    std::string where = files_in(folder, s.files);
    for (const auto& [other, names] : s.elsewhere) where += " ile " + files_in(other, names);
    if (!text.empty()) text += "\r\n\r\n";
    text += "Yarıda kalmış bir " + set_kind_words(s.kind) + (s.finished ? " tamamlandı" : " geri alındı") + ": " +
            where + (s.finished ? " yeni halleriyle." : " önceki halleriyle duruyor.");
  }
  return text;
}

Notice settled_sets_notice(const std::string& text) {
  return {"Bilgi...", "Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.\r\n\r\n" + text,
          MsgIcon::Information};
}

} // namespace zeva
