#pragma once
// Rules of the reference-matrix editor that need no window: the hand-back of
// the per-ingredient form and of the price and stock dialog, the name of a
// copied ingredient, the nutrient linking, the electrolyte balance and
// anion-cation difference, and the general formulas of the form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/array_server.h"
#include "maintenance/matrix_table.h"

namespace zeva::maint {

// The result of the per-ingredient form or of the price and stock dialog. The
// matrix editor owns the one instance, the dialog fills it when it ends with a
// save, and the editor writes it into its rows and empties it.
struct MatrixHandBack {
  std::string CRMYMADI;  // trimmed name
  std::string CRMFIATI;  // trimmed price text
  std::string CRMGRUBU;  // trimmed group
  // Form rows: KOD, NAME, ABRRE, UNIT, OVALUE, AVALUE (the value to store).
  // Price rows: KOD, YM_ADI, FIATI, STOKDA, one per matrix row in order.
  Rows ARMSONUC;
  // The nutrient codes of the form's rows when it showed one animal type;
  // empty when it showed all nutrients.
  std::vector<int> ARMBMPOS;
  // The matrix field each form row was read from, in the rows' order: the
  // value goes back there.
  std::vector<std::uint32_t> source_fields;
  // The decimals of each form row's nutrient, in the rows' order.
  std::vector<int> decimals;

  void clear();
  bool empty() const;
};

// Fields of the form's rows and of the price and stock dialog's rows.
inline constexpr std::uint32_t kFormCode = 1, kFormName = 2, kFormAbbr = 3, kFormUnit = 4, kFormOld = 5,
                               kFormValue = 6;
inline constexpr std::uint32_t kPriceCode = 1, kPriceName = 2, kPricePrice = 3, kPriceStock = 4;

// The matrix's fixed fields.
inline constexpr std::uint32_t kMatKod = 1, kMatName = 2, kMatPrice = 3, kMatStock = 4, kMatGroup = 5;
inline constexpr std::size_t kMatNameWidth = 30;

// The name of a copy: the trimmed name with "-2", the name first cut to 28
// characters so that the suffix fits the 30 of YM_ADI.
std::string copy_name(std::string_view name);

// Writes the form's result into matrix row p: name, price, group and each
// form row's value into the field it was read from (source_fields), never by
// its nutrient code, which a damaged nutrient table may repeat. With save_as an
// empty row is first inserted at p, takes every field of the ingredient but
// its code (the stock flag and the nutrients the form did not show too) and
// then the form's values under the copy name, so the copy stands directly
// above the ingredient, which keeps its values. False when that insert was
// refused.
bool apply_form_result(ARRAYSERVER& matrix, std::uint32_t p, const MatrixHandBack& result, bool save_as);

// Writes the price and stock dialog's rows back by position: row i of the
// matrix takes the price (trimmed, right-aligned in 11) and stock flag of row i.
void apply_price_stock(ARRAYSERVER& matrix, const MatrixHandBack& result);

// Nutrient linking as one change: the macro's new cell (the value dialog's
// text as a number, 4 decimals) and each dependent cell rescaled from the old
// to the new macro value (0 when the old macro value is 0; a blank cell stays).
// Refused whole, before anything is written, when the new value holds no
// number or a value would not fit its 11 characters.
struct LinkPlan {
  enum Result { Linked, NotANumber, TooWide } result = Linked;
  std::string macro;               // the macro's new cell
  std::vector<std::string> cells;  // the dependents' new cells, in their order
};
LinkPlan plan_link(std::string_view new_value, double old_macro, const std::vector<std::string>& dependents);

// The electrolyte balance (ED) and the anion-cation difference (DCAD) of every
// row with a dry matter (KM) value, written into the column ED or DCAD.
enum class IonBalance { ED, DCAD };
struct IonBalanceRun {
  std::vector<std::string> missing;  // columns the matrix lacks: nothing was written
  std::size_t computed = 0;          // rows written
  std::size_t refused = 0;           // rows whose KM reads zero: left as they were
};
IonBalanceRun fill_ion_balance(ARRAYSERVER& matrix, const std::vector<MatrixNutrient>& nutrients, IonBalance kind);

// One row's balance from its KM value (in percent) and the contents of
// potassium, sodium, chlorine and (DCAD) sulphur, each scaled by 10 when its
// unit is "%". Nothing for a zero dry matter.
struct Ion {
  double value = 0;
  bool percent = false;
};
std::optional<double> ion_balance(IonBalance kind, double km, Ion k, Ion na, Ion cl, Ion s = {});

// The general formulas of the per-ingredient form: a value rescaled by new /
// old and rounded to the nutrient's decimals, written with 4 decimals. Nothing
// when old is zero.
std::optional<std::string> rescaled_value(const std::string& cell, double old_value, double new_value, int decimals);

} // namespace zeva::maint
