/*
 * Turns each TableError code into its short Turkish caption and builds TableStatus values whose
 * caption follows from their code, so users see "caption: description" or the caption alone.
 */
#include "platform/table/table_status.h"

namespace zeva {

const char* table_error_caption(TableError code) {
  switch (code) {
  case TableError::None: return "";
  case TableError::NotFound: return "Dosya bulunamadı";
  case TableError::NotAFile: return "Dosya türü uygun değil";
  case TableError::Locked: return "Dosya kullanımda";
  case TableError::AccessDenied: return "Dosyaya erişim engellendi";
  case TableError::ReadOnly: return "Tablo salt okunur açık";
  case TableError::Corrupt: return "Dosya bozuk";
  case TableError::Truncated: return "Dosya eksik (kesik)";
  case TableError::IoError: return "Okuma/yazma hatası";
  case TableError::BadStructure: return "Geçersiz tablo yapısı";
  case TableError::NoSuchField: return "Alan bulunamadı";
  case TableError::BadValue: return "Değer alana uymuyor";
  case TableError::NotOpen: return "Tablo açık değil";
  case TableError::NoRecord: return "Geçerli kayıt yok";
  case TableError::BadExpression: return "Geçersiz indeks ifadesi";
  case TableError::NoIndex: return "İndeks yok";
  case TableError::DuplicateKey: return "Tekrarlanan anahtar";
  }
  // Reached only for a value outside the listed enumerators, such as an integer cast to
  // TableError, which still gets a generic caption.
  return "Hata";
}

TableStatus make_table_status(TableError code, std::string description, int os_error) {
  TableStatus s;
  s.code = code;
  s.caption = table_error_caption(code);
  s.description = std::move(description);
  s.os_error = os_error;
  return s;
}

std::string TableStatus::text() const {
  // For example, Locked with the description "X.DBF" gives "Dosya kullanımda: X.DBF".
  if (description.empty()) return caption;
  return caption + ": " + description;
}

} // namespace zeva
