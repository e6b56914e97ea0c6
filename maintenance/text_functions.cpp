#include "maintenance/text_functions.h"

#include "common/turkish_text.h"

namespace zeva::maint {

std::string CHRCONTAMPLE(std::string_view text) {
  std::string out = trim(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 32 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126)) c = '_';
  }
  return out;
}

} // namespace zeva::maint
