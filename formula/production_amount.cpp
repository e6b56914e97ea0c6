#include "formula/production_amount.h"

#include "common/text_numbers.h"
#include "formula/text_util.h"

namespace zeva::formula {

std::string amount_too_large(const std::string& code, const std::string& amount, double others) {
  const std::string shown = trim(amount);
  // Half a thousandth: the figures are shown to three decimals.
  if (text_to_number(shown) + others <= kLargestSetAmount + 0.0005) return {};
  const std::string largest = trim(format_number(kLargestSetAmount, 30, 3));
  std::string why = trim(code) + " formülünün üretim miktarı (" + shown + " ton) pencerelerde ve raporlarda gösterilemez: ";
  if (others <= 0) return why + "en fazla " + largest + " ton kabul edilir.";
  const double room = others < kLargestSetAmount ? kLargestSetAmount - others : 0;
  return why + "setin toplamı en fazla " + largest + " ton olabilir, bu formül için en fazla " +
         trim(format_number(room, 30, 3)) + " ton kabul edilir.";
}

} // namespace zeva::formula
