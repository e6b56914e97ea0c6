// The rules of the reference-matrix editor that need no window: the row-list
// helpers every maintenance editor shares, column arithmetic, the hand-back of
// the form and the price and stock dialog, the nutrient tools.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/array_server.h"
#include "common/text_numbers.h"
#include "maintenance/column_math.h"
#include "maintenance/editor_rows.h"
#include "maintenance/matrix_rules.h"

namespace zeva::maint {
namespace {

std::string pad(const std::string& t) { return std::string(t.size() < 11 ? 11 - t.size() : 0, ' ') + t; }
const std::string kBlank(11, ' ');

// KOD, name.
std::unique_ptr<ARRAYSERVER> named_rows(const std::vector<std::string>& names) {
  Rows rows;
  for (std::size_t i = 0; i < names.size(); ++i) rows.push_back({double(i + 1), names[i]});
  return std::make_unique<ARRAYSERVER>(std::vector<FieldDesc>{{"KOD", "N", 3, 0}, {"YM_ADI", "C", 30, 0}}, rows);
}

std::string names_of(const ARRAYSERVER& s) {
  std::string out;
  for (const Row& r : s.DATA()) out += (out.empty() ? "" : " ") + (std::get<std::string>(r[1]).empty() ? "_" : std::get<std::string>(r[1]));
  return out;
}

std::string codes_of(const ARRAYSERVER& s) {
  std::string out;
  for (const Row& r : s.DATA()) out += (out.empty() ? "" : " ") + std::to_string(int(std::get<double>(r[0])));
  return out;
}

TEST(EditorRows, InsertDeleteMoveKeepCodesEqualToPlaces) {
  struct Case {
    const char* what;
    std::function<std::uint32_t(ARRAYSERVER&)> run;  // the place the command reports
    const char* names;
    std::uint32_t place;  // where the server stands afterwards
  };
  const std::vector<Case> cases = {
      {"insert on the first row", [](ARRAYSERVER& s) { return insert_empty_row(s, 1) ? 1u : 0u; }, "_ A B C D E", 1},
      {"insert in the middle", [](ARRAYSERVER& s) { return insert_empty_row(s, 3) ? 3u : 0u; }, "A B _ C D E", 3},
      {"insert after the last", [](ARRAYSERVER& s) { return insert_empty_row(s, 6) ? 6u : 0u; }, "A B C D E _", 6},
      {"delete the first", [](ARRAYSERVER& s) { return delete_row(s, 1) ? 1u : 0u; }, "B C D E", 1},
      {"delete the last", [](ARRAYSERVER& s) { return delete_row(s, 5) ? 4u : 0u; }, "A B C D", 4},
      {"move row 2 down to the cursor on 5", [](ARRAYSERVER& s) { return move_row(s, 2, 5); }, "A C D B E", 4},
      {"move row 5 up to the cursor on 2", [](ARRAYSERVER& s) { return move_row(s, 5, 2); }, "A E B C D", 2},
      {"move row 1 down to the cursor on 2", [](ARRAYSERVER& s) { return move_row(s, 1, 2); }, "A B C D E", 1},
      {"move to the last row", [](ARRAYSERVER& s) { return move_row(s, 1, 5); }, "B C D A E", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = named_rows({"A", "B", "C", "D", "E"});
    EXPECT_EQ(c.run(*s), c.place);
    EXPECT_EQ(names_of(*s), c.names);
    EXPECT_EQ(s->RECNO(), c.place);
    std::string expected;
    for (std::uint32_t i = 1; i <= s->RECCOUNT(); ++i) expected += (i > 1 ? " " : "") + std::to_string(i);
    EXPECT_EQ(codes_of(*s), expected);
    EXPECT_EQ(s->SuspensionCount(), 0);
  }
}

TEST(EditorRows, RefusedCommandsChangeNothing) {
  auto s = named_rows({"A", "B", "C"});
  EXPECT_EQ(move_row(*s, 2, 2), 0u);  // the cursor on the chosen row
  EXPECT_EQ(move_row(*s, 4, 1), 0u);
  EXPECT_FALSE(delete_row(*s, 4));
  EXPECT_FALSE(insert_empty_row(*s, 5));
  EXPECT_EQ(names_of(*s), "A B C");

  // A server that cannot take one more row: the insert fails before any row
  // below the cursor has been touched.
  Rows full(65535, Row{0.0, std::string("X")});
  full[0] = {1.0, std::string("Birinci")};
  ARRAYSERVER big({{"KOD", "N", 5, 0}, {"YM_ADI", "C", 30, 0}}, full);
  EXPECT_FALSE(insert_empty_row(big, 1));
  EXPECT_EQ(big.RECCOUNT(), 65535u);
  EXPECT_EQ(std::get<std::string>(big.DATA()[0][1]), "Birinci");
}

TEST(EditorRows, UnnamedRowsAndNameSearch) {
  // The append command takes the first row without a name before it appends.
  auto s = named_rows({"Arpa", "   ", "Mısır"});
  NamedRowSlot slot = find_or_append_unnamed(*s, 2);
  EXPECT_EQ(slot.recno, 2u);
  EXPECT_FALSE(slot.appended);
  s->FIELDPUT("YM_ADI", std::string("Buğday"));  // typed into the row found
  slot = find_or_append_unnamed(*s, 2);
  EXPECT_EQ(slot.recno, 4u);
  EXPECT_TRUE(slot.appended);
  EXPECT_EQ(codes_of(*s), "1 2 3 4");

  // Removing rows without a name keeps the codes the other rows had.
  auto gaps = named_rows({"Arpa", "", "Mısır", "  ", "Kepek"});
  EXPECT_EQ(remove_unnamed_rows(*gaps, 2), 2u);
  EXPECT_EQ(names_of(*gaps), "Arpa Mısır Kepek");
  EXPECT_EQ(codes_of(*gaps), "1 3 5");
  // A row chosen for a later move stays with its row; a chosen row that goes is forgotten.
  for (const auto& [chosen, after] : {std::pair{3u, 2u}, std::pair{4u, 0u}, std::pair{5u, 3u}, std::pair{1u, 1u}}) {
    SCOPED_TRACE(chosen);
    auto rows = named_rows({"Arpa", "", "Mısır", "  ", "Kepek"});
    ChosenRow c;
    c.choose(chosen);
    remove_unnamed_rows(*rows, 2, [&c](std::uint32_t p) { c.removed(p); });
    EXPECT_EQ(c.recno(), after);
  }

  struct Case {
    const char* text;
    std::uint32_t row;
  };
  auto names = named_rows({"Arpa", "Mısır Gluteni", "İnce Kepek", "mısır"});
  for (const Case& c : {Case{"ar", 1}, Case{"MISIR", 2}, Case{"  mısır g ", 2},
                        Case{"ince", 3}, Case{"", 0}, Case{"Arpa Ezmesi Uzun", 0}, Case{"Yok", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(find_name_prefix(*names, 2, c.text), c.row);
  }
}

// ---- column arithmetic ----------------------------------------------------------------------

TEST(ColumnMath, CellRulesForNumbersAndColumns) {
  struct Case {
    char op;
    OperandKind kind;
    const char* x;
    const char* y;  // operand cell (column) or number (number)
    std::string expected;
    bool refused = false;
  };
  const auto N = OperandKind::Number, C = OperandKind::Column;
  const std::vector<Case> cases = {
      {'*', N, "     12.500", "1.1", pad("13.7500")},
      {'*', N, kBlank.c_str(), "2", kBlank},
      {'+', N, kBlank.c_str(), "2", pad("2.0000")},
      {'+', N, kBlank.c_str(), "0", kBlank},
      {'-', N, "", "1.5", pad("-1.5000")},
      {'/', N, "     10.000", "4", pad("2.5000")},
      {'K', N, kBlank.c_str(), "5", pad("5.0000")},  // right-aligned like every number
      {'+', N, "abc", "1", pad("1.0000")},            // no leading digits: 0
      {'K', C, "     12.000", kBlank.c_str(), kBlank},  // copies blanks too
      {'K', C, kBlank.c_str(), "  7.25", "  7.25"},     // as the column holds it
      {'+', C, kBlank.c_str(), "      2.000", pad("2.0000")},
      {'-', C, "     0.0000", "", pad("0.0000")},
      {'+', C, "     0.00", "", kBlank},
      {'*', C, "      3.000", kBlank.c_str(), kBlank},
      {'*', C, "      3.000", "      2.000", pad("6.0000")},
      {'/', C, "      3.000", "     0.0000", "      3.000", true},  // no division by zero
      {'/', C, kBlank.c_str(), "     0.0000", kBlank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.op) + " " + c.x + " | " + c.y);
    ColumnMath m{3, c.op, c.kind, c.kind == N ? c.y : "", c.kind == C ? 4u : 0u};
    bool refused = false;
    const double n = c.kind == N ? std::stod(c.y) : 0;
    EXPECT_EQ(column_math_cell(m, c.x, c.kind == C ? c.y : "", n, &refused), c.expected);
    EXPECT_EQ(refused, c.refused);
  }
  EXPECT_EQ(MPRODUCT('/', 1, 0), 0);
  EXPECT_EQ(MPRODUCT('?', 1, 2), 0);
}

TEST(ColumnMath, PlansAreRefusedWholeOrWrittenWhole) {
  std::vector<FieldDesc> fields{{"KOD", "N", 3, 0}, {"YM_ADI", "C", 30, 0}, {"FIATI", "C", 11, 0},
                                {"STOKDA", "L", 1, 0}, {"GRUBU", "C", 11, 0}, {"KM", "C", 11, 0}};
  Rows rows{{1.0, std::string("Arpa"), pad("9.900"), true, std::string("Tahıl"), pad("89.0000")},
            {2.0, std::string("Kepek"), pad("5.000"), true, std::string("Yan"), pad("0.0000")},
            {3.0, std::string("Tuz"), pad("999999.000"), false, std::string(), kBlank}};
  EXPECT_EQ(math_columns(fields), (std::vector<std::string>{"FIATI", "KM"}));
  for (std::uint32_t f : {1u, 2u, 4u, 5u}) EXPECT_FALSE(is_math_column(fields, f));
  EXPECT_TRUE(is_math_column(fields, 3));

  // Division by the number 0 and a result too wide for 11 characters refuse
  // the whole command before any row is written.
  EXPECT_EQ(plan_column_math(rows, {3, '/', OperandKind::Number, pad("0.0000")}).refusal, "Sıfıra bölme yapılamaz!");
  EXPECT_NE(plan_column_math(rows, {3, '*', OperandKind::Number, "10"}).refusal.find("sığmıyor (Tuz)"),
            std::string::npos);
  for (const char op : {'*', 'K', '+'})
    EXPECT_EQ(plan_column_math(rows, {3, op, OperandKind::Number, "***********"}).refusal,
              "Girilen sayı 11 karaktere sığmıyor: işlem uygulanmadı.")
        << op;

  // Price divided by the column KM: the row whose KM is zero keeps its price.
  ARRAYSERVER s(fields, rows);
  const ColumnMath by_km{3, '/', OperandKind::Column, "", 6};
  const ColumnMathPlan plan = plan_column_math(s.DATA(), by_km);
  ASSERT_TRUE(plan.refusal.empty());
  EXPECT_EQ(plan.kept, 1u);
  apply_column_math(s, by_km, plan);
  EXPECT_EQ(std::get<std::string>(s.DATA()[0][2]), pad("0.1112"));
  EXPECT_EQ(std::get<std::string>(s.DATA()[1][2]), pad("5.000"));  // KM zero: kept
  EXPECT_EQ(std::get<std::string>(s.DATA()[2][2]), kBlank);  // blank KM: blank result
  EXPECT_EQ(s.RECNO(), 1u);
}

// ---- hand-back, copies and the nutrient tools ------------------------------------------------

std::vector<FieldDesc> matrix_fields() {
  return {{"KOD", "N", 3, 0},    {"YM_ADI", "C", 30, 0}, {"FIATI", "C", 11, 0}, {"STOKDA", "L", 1, 0},
          {"GRUBU", "C", 11, 0}, {"AGIRLIK", "C", 11, 0}, {"KM", "C", 11, 0},    {"HP", "C", 11, 0}};
}

// Nutrient codes 1, 2 and 4: the definition with code 3 has no abbreviation
// and so no column; HP (code 4) is the third nutrient column.
std::vector<MatrixNutrient> nutrients() {
  return {{1, "Ağırlık", "AGIRLIK", "Kg/Kg", 4}, {2, "Kuru Madde", "KM", "%", 2}, {4, "Ham Protein", "HP", "%", 2}};
}

TEST(MatrixRules, CopyNamesFitTheirField) {
  struct Case {
    std::string name, copy;
  };
  const std::string s28(28, 'a');
  for (const Case& c : {Case{"Arpa", "Arpa-2"}, Case{"  Arpa  ", "Arpa-2"}, Case{s28, s28 + "-2"},
                        Case{s28 + "b", s28 + "-2"}, Case{s28 + "bc", s28 + "-2"}, Case{s28 + "bcd", s28 + "-2"},
                        Case{"Çğüşöı" + std::string(23, 'x'), "Çğüşöı" + std::string(22, 'x') + "-2"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(copy_name(c.name), c.copy);
  }
}

// Each value of the form goes back into the field it was read from, whatever
// code its nutrient row carries: a damaged nutrient table may give two
// nutrients one code, or none that can be read (0).
TEST(MatrixRules, FormResultGoesBackToTheFieldsItWasReadFrom) {
  Rows rows{{1.0, std::string("Arpa"), pad("9.900"), true, std::string("Tahıl"), pad("1.0000"), pad("89.0000"),
             pad("11.0000")},
            {2.0, std::string("Mısır"), pad("11.500"), true, std::string("Tahıl"), pad("1.0000"), pad("88.0000"),
             pad("8.5000")}};
  MatrixHandBack hb;
  hb.CRMYMADI = "Arpa Yeni";
  hb.CRMFIATI = "10.250";
  hb.CRMGRUBU = "Tane";
  hb.ARMSONUC = {{0.0, std::string("Kuru Madde"), std::string("KM"), std::string("%"), pad("89.0000"), pad("90.0000")},
                 {0.0, std::string("Ham Protein"), std::string("HP"), std::string("%"), pad("11.0000"), pad("12.5000")}};
  hb.source_fields = {7, 8};
  {
    ARRAYSERVER s(matrix_fields(), rows);
    ASSERT_TRUE(apply_form_result(s, 1, hb, false));
    const Row& r = s.DATA()[0];
    EXPECT_EQ(std::get<std::string>(r[1]), "Arpa Yeni");
    EXPECT_EQ(std::get<std::string>(r[2]), pad("10.250"));
    EXPECT_EQ(std::get<std::string>(r[4]), "Tane");
    EXPECT_EQ(std::get<std::string>(r[5]), pad("1.0000"));
    EXPECT_EQ(std::get<std::string>(r[6]), pad("90.0000"));
    EXPECT_EQ(std::get<std::string>(r[7]), pad("12.5000"));
  }
  {
    // Saved as a new ingredient: the copy stands above the row it was made from.
    ARRAYSERVER s(matrix_fields(), rows);
    ASSERT_TRUE(apply_form_result(s, 2, hb, true));
    ASSERT_EQ(s.RECCOUNT(), 3u);
    EXPECT_EQ(names_of(s), "Arpa Arpa Yeni-2 Mısır");
    EXPECT_EQ(codes_of(s), "1 2 3");
    EXPECT_EQ(std::get<std::string>(s.DATA()[1][7]), pad("12.5000"));
    EXPECT_EQ(std::get<std::string>(s.DATA()[2][7]), pad("8.5000"));  // the copied row keeps its values
    EXPECT_EQ(s.RECNO(), 2u);
  }
}

// Codes are what the animal-type view of the form finds columns by: a code two
// nutrients share refuses the list, an unreadable one names no column.
TEST(MatrixRules, NutrientCodesFindColumnsOnlyWhenUnique) {
  std::vector<MatrixNutrient> list = nutrients();
  EXPECT_EQ(repeated_nutrient_codes(list), "");
  EXPECT_EQ(nutrient_field(list, 4), 8u);
  list.push_back({0, "Okunamayan", "X1", "%", 2});
  list.push_back({0, "Okunamayan", "X2", "%", 2});
  EXPECT_EQ(repeated_nutrient_codes(list), "") << "unreadable codes name no column, so they cannot collide";
  EXPECT_EQ(nutrient_field(list, 0), 0u);
  list.push_back({4, "Sodyum", "SODYUM", "%", 3});
  EXPECT_EQ(repeated_nutrient_codes(list),
            "Besin maddesi tanımlarında (ZVABMDESC.DBF) aynı kod birden fazla besin maddesinde var: 4 (HP, SODYUM)."
            "\r\n\r\nBir besin maddesinin değerleri başka birinin kolonuna yazılabileceğinden Referans Matris "
            "açılmadı. Besin maddesi tanımlarını bir yedekten geri alınız.");
}

TEST(MatrixRules, PriceAndStockGoBackByPosition) {
  Rows rows{{1.0, std::string("Arpa"), pad("9.900"), true, std::string()},
            {2.0, std::string(""), kBlank, false, std::string()},
            {3.0, std::string("Tuz"), pad("1.000"), true, std::string()}};
  ARRAYSERVER s({{"KOD", "N", 3, 0}, {"YM_ADI", "C", 30, 0}, {"FIATI", "C", 11, 0}, {"STOKDA", "L", 1, 0},
                 {"GRUBU", "C", 11, 0}},
                rows);
  MatrixHandBack hb;
  hb.ARMSONUC = {{1.0, std::string("Arpa"), std::string("   12.000"), false},
                 {2.0, std::string(""), std::string("   "), true},
                 {3.0, std::string("Tuz"), std::string("2.5"), true}};
  apply_price_stock(s, hb);
  EXPECT_EQ(std::get<std::string>(s.DATA()[0][2]), pad("12.000"));
  EXPECT_FALSE(std::get<bool>(s.DATA()[0][3]));
  EXPECT_EQ(std::get<std::string>(s.DATA()[1][2]), "");
  EXPECT_TRUE(std::get<bool>(s.DATA()[1][3]));
  EXPECT_EQ(std::get<std::string>(s.DATA()[2][2]), pad("2.5"));
  hb.clear();
  EXPECT_TRUE(hb.empty());
}

TEST(MatrixRules, NutrientLinkingAndGeneralFormulas) {
  // The macro from 10 to the value dialog's text; dependents follow, or nothing changes.
  const struct {
    const char* typed;
    double old_macro;
    std::vector<std::string> dependents;
    LinkPlan::Result result;
    std::string macro;
    std::vector<std::string> cells;
  } links[] = {
      {"    12.0000", 10, {pad("2.5000"), kBlank}, LinkPlan::Linked, pad("12.0000"), {pad("3.0000"), kBlank}},
      {"12,5", 10, {pad("2.0000")}, LinkPlan::Linked, pad("12.5000"), {pad("2.5000")}},  // as typed
      {"12", 0, {pad("2.5000")}, LinkPlan::Linked, pad("12.0000"), {pad("0.0000")}},
      {"***********", 10, {pad("2.5000")}, LinkPlan::TooWide, "", {}},  // the dialog's own overflow
      {"123456789012", 10, {pad("2.5000")}, LinkPlan::TooWide, "", {}},
      {"999999", 10, {pad("2.5000"), pad("900.0000")}, LinkPlan::TooWide, "", {}},  // a dependent overflows
      {"           ", 10, {pad("2.5000")}, LinkPlan::NotANumber, "", {}},
      {"abc", 10, {pad("2.5000")}, LinkPlan::NotANumber, "", {}},
      {"-", 10, {pad("2.5000")}, LinkPlan::NotANumber, "", {}},
  };
  for (const auto& l : links) {
    const LinkPlan p = plan_link(l.typed, l.old_macro, l.dependents);
    EXPECT_EQ(p.result, l.result) << l.typed;
    EXPECT_EQ(p.macro, l.macro) << l.typed;
    EXPECT_EQ(p.cells, l.cells) << l.typed;
  }

  // KM from 20 to 40: a value 10.00 of a nutrient with 2 decimals doubles.
  EXPECT_EQ(rescaled_value(pad("10.0000"), 20, 40, 2), pad("20.0000"));
  EXPECT_EQ(rescaled_value(pad("0.3333"), 3, 4, 2), pad("0.4400"));
  EXPECT_EQ(rescaled_value(pad("10.0000"), 0, 40, 2), std::nullopt);  // no scale from a zero dry matter
}

TEST(MatrixRules, ElectrolyteBalanceAndAnionCationDifference) {
  const Ion k{9, false}, na{2.3, false}, cl{3.55, false};
  EXPECT_NEAR(*ion_balance(IonBalance::ED, 90, k, na, cl), 230.7692, 1e-9);
  EXPECT_NEAR(*ion_balance(IonBalance::ED, 90, {9, true}, {2.3, true}, {3.55, true}), 2307.6923, 1e-9);
  // A negative input counts as nothing.
  EXPECT_NEAR(*ion_balance(IonBalance::ED, 90, k, na, {-3.55, false}), 1000 * (10 / 39.0 + 2.3 / 0.9 / 23) * 0.9,
              1e-4);
  EXPECT_NEAR(*ion_balance(IonBalance::DCAD, 90, k, na, cl, {1.6, false}),
              MROUND(1000 * (10 / 39.0 + 2.3 / 0.9 / 23 - 3.55 / 0.9 / 35.5 - 1.6 / 0.9 / 16) * 0.9, 4), 1e-9);
  EXPECT_EQ(ion_balance(IonBalance::ED, 0, k, na, cl), std::nullopt);

  std::vector<FieldDesc> fields{{"KOD", "N", 3, 0}, {"YM_ADI", "C", 30, 0}, {"KM", "C", 11, 0},
                                {"POTASYUM", "C", 11, 0}, {"SODYUM", "C", 11, 0}, {"KLOR", "C", 11, 0},
                                {"ED", "C", 11, 0}};
  Rows rows{{1.0, std::string("Ot"), pad("90.0000"), pad("9.0000"), pad("2.3000"), pad("3.5500"), kBlank},
            {2.0, std::string("Tuz"), kBlank, kBlank, pad("39.0000"), pad("60.0000"), pad("7.0000")},
            {3.0, std::string("Boş"), pad("0.0000"), pad("1.0000"), kBlank, kBlank, pad("5.0000")}};
  ARRAYSERVER s(fields, rows);
  const std::vector<MatrixNutrient> units{{1, "Kuru Madde", "KM", "%", 2}, {2, "Potasyum", "POTASYUM", "g/kg", 3}};
  const IonBalanceRun ed = fill_ion_balance(s, units, IonBalance::ED);
  EXPECT_TRUE(ed.missing.empty());
  EXPECT_EQ(ed.computed, 1u);
  EXPECT_EQ(ed.refused, 1u);  // KM reads zero: left as it was
  EXPECT_EQ(std::get<std::string>(s.DATA()[0][6]), pad("230.7692"));
  EXPECT_EQ(std::get<std::string>(s.DATA()[1][6]), pad("7.0000"));  // no KM: unchanged
  EXPECT_EQ(std::get<std::string>(s.DATA()[2][6]), pad("5.0000"));

  const IonBalanceRun dcad = fill_ion_balance(s, units, IonBalance::DCAD);
  EXPECT_EQ(dcad.missing, (std::vector<std::string>{"SULFUR", "DCAD"}));
  EXPECT_EQ(dcad.computed, 0u);
}

} // namespace
} // namespace zeva::maint
