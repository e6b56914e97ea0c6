#include "maintenance/matrix_rules.h"

#include <algorithm>

#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "maintenance/column_math.h"
#include "maintenance/editor_rows.h"
#include "platform/cp1254.h"

namespace zeva::maint {

namespace {

std::string text_of(const Row& row, std::uint32_t field) {
  if (field < 1 || field > row.size()) return {};
  const auto* s = std::get_if<std::string>(&row[field - 1]);
  return s ? *s : std::string();
}

std::string right_aligned(const std::string& text) {
  const std::string t = trim(text);
  const std::size_t n = utf8_length(t);
  return n >= std::size_t(kTextNumberWidth) ? t : std::string(kTextNumberWidth - n, ' ') + t;
}

void put(Row& row, std::uint32_t field, Usual value) {
  if (field < 1) return;
  if (row.size() < field) row.resize(field);
  row[field - 1] = std::move(value);
}

} // namespace

void MatrixHandBack::clear() {
  CRMYMADI.clear();
  CRMFIATI.clear();
  CRMGRUBU.clear();
  ARMSONUC.clear();
  ARMBMPOS.clear();
  source_fields.clear();
  decimals.clear();
}

bool MatrixHandBack::empty() const {
  return CRMYMADI.empty() && CRMFIATI.empty() && CRMGRUBU.empty() && ARMSONUC.empty() && ARMBMPOS.empty() &&
         source_fields.empty() && decimals.empty();
}

std::string copy_name(std::string_view name) {
  std::string n = trim(name);
  const std::size_t keep = kMatNameWidth - 2;
  if (utf8_length(n) > keep) n = trim_right(n.substr(0, utf8_prefix_bytes(n, keep)));
  return n + "-2";
}

bool apply_form_result(ARRAYSERVER& matrix, std::uint32_t p, const MatrixHandBack& result, bool save_as) {
  if (p < 1 || p > matrix.RECCOUNT()) return false;
  std::string name = result.CRMYMADI;
  if (save_as) {
    if (!insert_empty_row(matrix, p)) return false;
    name = copy_name(name);
  }
  matrix.SUSPENDNOTIFICATION();
  matrix.COMMIT();
  Row& row = matrix.DATA()[p - 1];
  // The copy starts as the whole ingredient (stock flag and every nutrient,
  // also those of animal types the form did not show); its own code stays.
  if (save_as) {
    const Row& source = matrix.DATA()[p];
    for (std::uint32_t f = kMatKod + 1; f <= source.size(); ++f) put(row, f, source[f - 1]);
  }
  put(row, kMatName, name);
  put(row, kMatPrice, result.CRMFIATI.empty() ? std::string() : right_aligned(result.CRMFIATI));
  put(row, kMatGroup, result.CRMGRUBU);
  for (std::size_t i = 0; i < result.ARMSONUC.size() && i < result.source_fields.size(); ++i) {
    const std::uint32_t field = result.source_fields[i];
    if (field <= kMatGroup || field > matrix.FCOUNT()) continue;
    const Row& r = result.ARMSONUC[i];
    std::string value = text_of(r, kFormValue);
    // A value the form changed is written with its nutrient's decimals, as the
    // matrix holds its values; one it left alone keeps its text.
    if (const std::string typed = trim(value); !typed.empty() && value != text_of(r, kFormOld) && i < result.decimals.size()) {
      const int d = std::max(result.decimals[i], 0);
      const std::string own = format_number(MROUND(text_to_number(typed), d), kTextNumberWidth, d);
      if (own.find('*') == std::string::npos) value = own;  // else the form's text, which fits
    }
    put(row, field, value);
  }
  matrix.GOTO(p);
  matrix.RESETNOTIFICATION();
  return true;
}

void apply_price_stock(ARRAYSERVER& matrix, const MatrixHandBack& result) {
  matrix.SUSPENDNOTIFICATION();
  matrix.COMMIT();
  Rows& data = matrix.DATA();
  for (std::size_t i = 0; i < data.size() && i < result.ARMSONUC.size(); ++i) {
    const Row& r = result.ARMSONUC[i];
    const std::string price = trim(text_of(r, kPricePrice));
    put(data[i], kMatPrice, price.empty() ? std::string() : right_aligned(price));
    const auto* stock = r.size() < kPriceStock ? nullptr : std::get_if<bool>(&r[kPriceStock - 1]);
    put(data[i], kMatStock, stock && *stock);
  }
  matrix.RESETNOTIFICATION();
}

LinkPlan plan_link(std::string_view new_value, double old_macro, const std::vector<std::string>& dependents) {
  LinkPlan plan;
  // The dialog's text is formatted when its edit was left (asterisks when it
  // did not fit), else as typed.
  const std::string text = trim(new_value);
  if (text.find('*') != std::string::npos || SDAYA(text, 4).find('*') != std::string::npos) {
    plan.result = LinkPlan::TooWide;
    return plan;
  }
  if (text.find_first_of("0123456789") == std::string::npos) {
    plan.result = LinkPlan::NotANumber;
    return plan;
  }
  const double new_macro = text_to_number(trim(SDAYA(text, 4)));
  plan.macro = math_result_text(new_macro);
  for (const std::string& cell : dependents) {
    if (trim(cell).empty()) {
      plan.cells.push_back(cell);
      continue;
    }
    const double v = old_macro == 0 ? 0 : text_to_number(trim(cell)) / old_macro * new_macro;
    plan.cells.push_back(math_result_text(v));
    if (plan.cells.back().empty()) break;
  }
  if (plan.macro.empty() || (!plan.cells.empty() && plan.cells.back().empty())) {
    plan.result = LinkPlan::TooWide;
    plan.macro.clear();
    plan.cells.clear();
  }
  return plan;
}

std::optional<double> ion_balance(IonBalance kind, double km, Ion k, Ion na, Ion cl, Ion s) {
  if (km == 0) return std::nullopt;
  const double d = km / 100;
  auto dry = [d](Ion i) { return i.value / d * (i.percent ? 10 : 1); };
  const double K = dry(k), Na = dry(na), Cl = dry(cl), S = dry(s);
  double t = (K > 0 ? K / 39 : 0);
  t += (Na > 0 ? Na / 23 : 0);
  t -= (Cl > 0 ? Cl / 35.5 : 0);
  if (kind == IonBalance::DCAD) t -= (S > 0 ? S / 16 : 0);
  t = t * 1000;
  t = t * d;
  return MROUND(t, 4);
}

IonBalanceRun fill_ion_balance(ARRAYSERVER& matrix, const std::vector<MatrixNutrient>& nutrients, IonBalance kind) {
  IonBalanceRun run;
  std::vector<std::string> names = {"KM", "POTASYUM", "SODYUM", "KLOR"};
  if (kind == IonBalance::DCAD) names.push_back("SULFUR");
  names.push_back(kind == IonBalance::ED ? "ED" : "DCAD");
  std::vector<std::uint32_t> field;
  std::vector<bool> percent;
  for (const std::string& n : names) {
    const std::uint32_t f = matrix.FIELDPOS(Symbol{n});
    if (!f) run.missing.push_back(n);
    field.push_back(f);
    bool pct = false;
    for (const MatrixNutrient& m : nutrients)
      if (TRUPPERXQ(m.ABRRE) == n) pct = m.UNIT == "%";
    percent.push_back(pct);
  }
  if (!run.missing.empty()) return run;
  const bool dcad = kind == IonBalance::DCAD;
  const std::uint32_t out = field.back();
  matrix.SUSPENDNOTIFICATION();
  matrix.COMMIT();
  for (Row& row : matrix.DATA()) {
    const std::string km = trim(text_of(row, field[0]));
    if (km.empty()) continue;
    auto ion = [&](std::size_t i) { return Ion{text_to_number(trim(text_of(row, field[i]))), percent[i]}; };
    const auto t = ion_balance(kind, text_to_number(km), ion(1), ion(2), ion(3), dcad ? ion(4) : Ion{});
    const std::string text = t ? math_result_text(*t) : std::string();
    if (text.empty()) {
      ++run.refused;
      continue;
    }
    put(row, out, text);
    ++run.computed;
  }
  if (matrix.RECCOUNT() > 0) matrix.GOTO(1);
  matrix.RESETNOTIFICATION();
  return run;
}

std::optional<std::string> rescaled_value(const std::string& cell, double old_value, double new_value,
                                          int decimals) {
  if (old_value == 0) return std::nullopt;
  const std::string t = math_result_text(MROUND(text_to_number(trim(cell)) / old_value * new_value, decimals));
  if (t.empty()) return std::nullopt;
  return t;
}

} // namespace zeva::maint
