#include "common/report_file.h"

#include "platform/atomic_file.h"
#include "platform/session.h"

namespace zeva {

LastReport& last_report() { return session().part<LastReport>(); }

bool RFILEANDTEXT(const std::filesystem::path& file, const std::string& text, Notice* failure) {
  if (!write_file_atomically(file, text)) {
    if (failure) *failure = {"Hata...", "Rapor dosyası oluşturma başarısız!\r\n\r\nSonra tekrar deneyiniz..", MsgIcon::Stop};
    return false;
  }
  last_report().CLASTREPFILE = file.string();
  last_report().CLASTREPTEXT = text;
  return true;
}

} // namespace zeva
