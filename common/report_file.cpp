#include "common/report_file.h"

#include "common/messages.h"
#include "platform/atomic_file.h"
#include "platform/session.h"

namespace zeva {

LastReport& last_report() { return session().part<LastReport>(); }

bool RFILEANDTEXT(WindowHandle owner, const std::filesystem::path& file, const std::string& text) {
  if (!write_file_atomically(file, text)) {
    ERRMESS(owner, "Rapor dosyası oluşturma başarısız!\r\n\r\nSonra tekrar deneyiniz..");
    return false;
  }
  last_report().CLASTREPFILE = file.string();
  last_report().CLASTREPTEXT = text;
  return true;
}

} // namespace zeva
