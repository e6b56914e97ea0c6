// The single-formula data file: layout, round trips, outside readers and writers,
// the conversions of older layouts and the safe save.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "formula/data_file.h"
#include "formula_fixtures.h"
#include "platform/message_service.h"
#include "support/io_fault.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;

namespace {

// Reads a written data file into the open formula, as the program opens one; the
// table stays open in `t` for a save.
void open_into_globals(DbfTable& t, const fs::path& p) {
  ASSERT_TRUE(t.open(p, OpenOptions{true, false}));
  ASSERT_EQ(APRODIZOLUSTUR(nullptr, t, sb(), reader()).RESULT, 1);
}

// Stores `raw` as the bytes of one field of record `record` of a data file.
void put_raw_field(const fs::path& p, std::uint32_t record, const char* field, const std::string& raw) {
  DbfTable t;
  ASSERT_TRUE(t.open(p, OpenOptions{true, false}));
  ASSERT_TRUE(t.go_to(record));
  ASSERT_TRUE(t.put_raw(field, raw));
  ASSERT_TRUE(t.commit());
}

// Writes a 16-field data file at `p` with python-dbf from `t.append(...)` lines (`b` is
// a blank 11-character cell); python's output.
std::string python_data_file(const fs::path& p, const std::string& appends, int* rc) {
  return python(R"(
import dbf
t = dbf.Table(')" + p.string() + R"(', 'YMKOD N(3,0); YMADI C(30); YMFIAT C(11); YMSABIT C(11); YMALTLIM C(11); YMUSTLIM C(11); YMKCOZUM C(11); YMSTOKVY L; BMKOD N(3,0); BMADI C(25); BMBIRIM C(11); BMSABIT C(11); BMALTLIM C(11); BMUSTLIM C(11); BMKCOZUM C(11); YMBMAT C(1284)', dbf_type='clp', codepage='cp1254')
t.open(dbf.READ_WRITE)
b = ' ' * 11
)" + appends + R"(t.close()
import os; os.rename(')" + p.string() + R"(.dbf', ')" + p.string() + R"(')
)", rc);
}

} // namespace

TEST(DataFile, RoundTripKeepsCellsFlagsAndParameters) {
  fs::path p = test::fresh_dir() / "BESI.QXD";
  Formula f = small_formula();
  f.ingredients[1].in_stock = false;
  f.AFDEFPARMS[PRM_CURRENCY] = "TL";
  f.AFDEFPARMS[PRM_COMPANY] = pad_right("Çiftlik Şirketi", 40);
  f.AFDEFPARMS[PRM_SAVEDCOST] = num(612.125, 3);
  f.constraints[2].cells[BMFIX] = num(20);
  ASSERT_TRUE(write_file(p, f));

  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  const Formula& g = r.formula;
  ASSERT_TRUE(g.invariants_hold());
  EXPECT_EQ(row_names(g.ingredients), row_names(f.ingredients));
  EXPECT_EQ(stock_flags(g.ingredients), stock_flags(f.ingredients));
  EXPECT_EQ(row_names(g.constraints), row_names(f.constraints));
  EXPECT_EQ(row_units(g.constraints), row_units(f.constraints));
  for (std::size_t i = 0; i < f.ingredients.size(); ++i)
    for (std::size_t c : {YMKOD, YMNAME, YMPRICE, YMFIX, YMLLIMIT, YMULIMIT, YMKCOZUM})
      EXPECT_EQ(g.ingredients[i].cells[c], f.ingredients[i].cells[c]) << "ingredient " << i << " cell " << c;
  for (std::size_t j = 0; j < f.constraints.size(); ++j)
    for (std::size_t c : {BMKOD, BMNAME, BMUNIT, BMFIX, BMLLIMIT, BMULIMIT, BMKCOZUM})
      EXPECT_EQ(g.constraints[j].cells[c], f.constraints[j].cells[c]) << "row " << j << " cell " << c;
  // Cells other than the first of a row keep their blanks; the first lost them
  // to the trim of the record text.
  for (std::size_t j = 0; j < f.ACFMATRIX.size(); ++j)
    for (std::size_t i = 0; i < f.ACFMATRIX[j].size(); ++i)
      EXPECT_EQ(trim(g.ACFMATRIX[j][i]), trim(f.ACFMATRIX[j][i]));
  EXPECT_EQ(g.ACFMATRIX[0][1], f.ACFMATRIX[0][1]);
  EXPECT_EQ(g.AFDEFPARMS, f.AFDEFPARMS);
  EXPECT_DOUBLE_EQ(g.NFKCMALIYETI, 612.125);
  EXPECT_FALSE(g.any_changed());
}

// A capacity the reports cannot use is read as the default; others as stored.
TEST(DataFile, MixerCapacityThatIsNoPositiveNumberReadsAsTheDefault) {
  const std::pair<std::string, std::string> cases[] = {
      {"2500.00", "2500.00"}, {"TL", "1000.00"}, {"0.00", "1000.00"}, {"-5.00", "1000.00"}, {"", "1000.00"}, {"12x", "1000.00"}};
  for (const auto& [stored, read] : cases) {
    fs::path p = test::fresh_dir() / "KAPA.QXD";
    Formula f = small_formula();
    f.AFDEFPARMS[PRM_MIXER] = stored;
    ASSERT_TRUE(write_file(p, f));
    ReadResult r;
    ASSERT_TRUE(read_file(p, &r));
    EXPECT_EQ(r.formula.AFDEFPARMS[PRM_MIXER], read) << stored;
  }
}

TEST(DataFile, LayoutReadByDbfread) {
  fs::path p = test::fresh_dir() / "BESI.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  int rc = 0;
  std::string out = python(R"(
import dbfread
t = dbfread.DBF(')" + p.string() + R"(', encoding='cp1254', char_decode_errors='strict')
print(len(t.fields), ' '.join('%s:%s%d' % (f.name, f.type, f.length) for f in t.fields))
recs = list(t)
print(len(recs))
print(repr(recs[0]['YMBMAT']))
print(recs[3]['YMBMAT'])
print(recs[4]['YMBMAT'].split(',')[:4])
print(recs[1]['YMADI'], recs[1]['YMKOD'], recs[1]['YMSTOKVY'], recs[1]['BMADI'])
)", &rc);
  ASSERT_EQ(rc, 0) << out;
  std::istringstream s(out);
  std::string line;
  std::getline(s, line);
  EXPECT_EQ(line, "16 YMKOD:N3 YMADI:C30 YMFIAT:C11 YMSABIT:C11 YMALTLIM:C11 YMUSTLIM:C11 YMKCOZUM:C11 "
                  "YMSTOKVY:L1 BMKOD:N3 BMADI:C25 BMBIRIM:C11 BMSABIT:C11 BMALTLIM:C11 BMUSTLIM:C11 "
                  "BMKCOZUM:C11 YMBMAT:C1284");
  std::getline(s, line);
  EXPECT_EQ(line, "5");  // 3 matrix rows, the marker, the parameters
  std::getline(s, line);
  EXPECT_EQ(line, "'    11.0000,    12.0000,    13.0000,'");
  std::getline(s, line);
  EXPECT_EQ(line, "Prm_Bilgileri_Kaydi");
  std::getline(s, line);
  EXPECT_EQ(line, "['K', '1000.00', 'Krş', 'Kg']");
  std::getline(s, line);
  EXPECT_EQ(line, "Soya Küspesi 2 True KM");
}

TEST(DataFile, ReadsSixteenFieldFileWrittenByPythonDbf) {
  fs::path dir = test::fresh_dir();
  fs::path p = dir / "PY.QXD";
  int rc = 0;
  std::string out = python_data_file(p, R"(
t.append((7, 'Arpa', '      4.500', b, b, '     40.000', '     55.000', True, 1, 'AGIRLIK', '%', '   100.0000', b, b, '   100.0000', '    1.0000,    1.0000,'))
t.append((9, 'Şeker Pancarı', '      6.000', b, '      5.000', b, '     45.000', False, 102, 'ENERJI_Grp', '%', b, b, '    30.0000', '    12.0000', '    0.0000,    1.0000,'))
t.append((0, '', b, b, b, b, b, False, 0, '', b, b, b, b, b, 'Prm_Bilgileri_Kaydi'))
t.append((0, '', b, b, b, b, b, False, 0, '', b, b, b, b, b, 'K,1000.00,TL,Ton,Firma,Yem,Hazırlayan,    123.450,'))
)", &rc);
  ASSERT_EQ(rc, 0) << out;
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  const Formula& f = r.formula;
  ASSERT_EQ(row_names(f.ingredients), (Texts{"Arpa", "Şeker Pancarı"}));
  EXPECT_EQ(stock_flags(f.ingredients), (Flags{true, false}));
  EXPECT_EQ(row_code(f.ingredients[1].cells), 9);
  EXPECT_EQ(trim(f.ingredients[0].cells[YMKCOZUM]), "55.000");
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "ENERJI_Grp"}));
  EXPECT_EQ(row_code(f.constraints[1].cells), 102);
  EXPECT_EQ(r.last_bm_code, 102);
  ASSERT_EQ(f.ACFMATRIX.size(), 2u);
  EXPECT_EQ(f.ACFMATRIX[1][1], "    1.0000");  // as stored
  EXPECT_EQ(f.AFDEFPARMS[PRM_WEIGHT], "Ton");
  EXPECT_EQ(f.AFDEFPARMS[PRM_PREPARER], "Hazırlayan");
  EXPECT_DOUBLE_EQ(f.NFKCMALIYETI, 123.45);
}

// An older layout: no codes, no stock flags, no saved solutions, 4 parameters,
// energy in kcal, an energy ratio in percent, old names of the weight and
// dry-matter rows.
class OldLayout : public ::testing::Test {
protected:
  void SetUp() override {
    ref.nutrient(1, "AGIRLIK", "%");
    ref.nutrient(2, "KM", "%");
    ref.nutrient(3, "HP", "%");
    ref.nutrient(4, "ME_KA", "MCal/Kg");
    ref.ingredient(12, "Arpa", "4.000", true, {1, 88, 11, 2.6});
    ref.ingredient(14, "Mısır", "5.000", true, {1, 87, 8, 3.3});
    ref.install();
    file = test::fresh_dir() / "ESKI.QXD";
    int rc = 0;
    std::string out = python(R"(
import dbf
t = dbf.Table(')" + file.string() + R"(', 'YMADI C(30); YMFIAT C(11); YMSABIT C(11); YMALTLIM C(11); YMUSTLIM C(11); BMADI C(25); BMBIRIM C(11); BMSABIT C(11); BMALTLIM C(11); BMUSTLIM C(11); YMBMAT C(1284)', dbf_type='clp', codepage='cp1254')
t.open(dbf.READ_WRITE)
b = ' ' * 11
rows = [
 ('Arpa', '      4.500', b, b, b, 'Ağırlık', '%', '   100.0000', b, b, '    1.0000,    1.0000,'),
 ('Mısır', '      5.500', b, b, b, 'KMO', '%', b, '    88.0000', b, '    88.0000,    87.0000,'),
 ('', b, b, b, b, 'ME_KA', 'kcal/kg', '  3000.0000', b, '       3200', '  2600.0000,  3300.0000,'),
 ('', b, b, b, b, 'ME_KA/HP', 'Oran', b, '   150.0000', '     0.1500', '    0.2000,    0.4000,'),
 ('', b, b, b, b, 'HP', '%', b, '    12.0000', b, '    11.0000,     8.0000,'),
 ('', b, b, b, b, '', b, b, b, b, 'Prm_Bilgileri_Kaydi'),
 ('', b, b, b, b, '', b, b, b, b, 'K,1000.00,TL,Kg,'),
]
for r in rows: t.append(r)
t.close()
import os; os.rename(')" + file.string() + R"(.dbf', ')" + file.string() + R"(')
)", &rc);
    ASSERT_EQ(rc, 0) << out;
  }
  FakeReference ref;
  fs::path file;
};

TEST_F(OldLayout, ReaderConvertsUnitsRatiosNamesCodesAndParameters) {
  ReadResult r;
  ASSERT_TRUE(read_file(file, &r));
  const Formula& f = r.formula;
  ASSERT_TRUE(f.invariants_hold());
  // Codes by name from the reference tables; every ingredient in stock; no saved solution.
  EXPECT_EQ(row_code(f.ingredients[0].cells), 12);
  EXPECT_EQ(row_code(f.ingredients[1].cells), 14);
  EXPECT_EQ(stock_flags(f.ingredients), (Flags{true, true}));
  EXPECT_TRUE(is_blank(f.ingredients[0].cells[YMKCOZUM]));
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "ME_KA", "ME_KA/HP", "HP"}));
  EXPECT_EQ(f.constraints[0].cells[BMNAME], pad_right("AGIRLIK", 25));
  EXPECT_EQ(row_code(f.constraints[3].cells), 101);  // the ratio row, above every code in use
  // Energy: unit and limits in thousands, with its matrix row.
  EXPECT_EQ(f.constraints[2].unit, "MCal/Kg");
  EXPECT_EQ(f.constraints[2].cells[BMUNIT], "MCal/Kg    ");
  EXPECT_EQ(f.constraints[2].cells[BMFIX], "     3.0000");
  EXPECT_TRUE(is_blank(f.constraints[2].cells[BMLLIMIT]));
  EXPECT_EQ(f.constraints[2].cells[BMULIMIT], "     3.2000");
  EXPECT_EQ(f.ACFMATRIX[2], (Row{"     2.6000", "     3.3000"}));
  EXPECT_EQ(r.converted, (Texts{"ME_KA"}));
  // The percent ratio of the older layout: only a value above 100 is divided.
  EXPECT_EQ(f.constraints[3].cells[BMLLIMIT], "     1.5000");
  EXPECT_EQ(f.constraints[3].cells[BMULIMIT], "     0.1500");
  // Four parameters of the older layout give the eight defaults.
  EXPECT_EQ(f.AFDEFPARMS, default_parameters());
  // Converted units and matrix are marked for the next save together.
  EXPECT_TRUE(f.LFBMDEG());
  EXPECT_TRUE(f.LFMATDEG());
}

TEST_F(OldLayout, ConvertedFormulaSavedAndReadAgainIsNotConvertedTwice) {
  ReadResult r;
  ASSERT_TRUE(read_file(file, &r));
  fs::path p = file.parent_path() / "YENI.QXD";
  ASSERT_TRUE(write_file(p, r.formula));
  ReadResult again;
  ASSERT_TRUE(read_file(p, &again));
  EXPECT_EQ(again.formula.constraints[2].cells[BMFIX], "     3.0000");
  EXPECT_EQ(again.formula.ACFMATRIX[2][1], "     3.3000");
  EXPECT_EQ(again.formula.constraints[3].cells[BMLLIMIT], "     1.5000");
  EXPECT_TRUE(again.converted.empty());
  EXPECT_FALSE(again.formula.LFBMDEG());
}

TEST(DataFileReader, CurrentLayoutKeepsRatioLimitAbove100) {
  fs::path p = test::fresh_dir() / "R.QXD";
  Formula f = small_formula();
  f.add_constraint(bm(101, "ME_KA/HP", "Oran", "150.0000"));
  ASSERT_TRUE(write_file(p, f));
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  EXPECT_EQ(trim(r.formula.constraints[3].cells[BMLLIMIT]), "150.0000");
  EXPECT_FALSE(r.formula.LFBMDEG());
}

TEST(DataFileReader, RowsWithoutCodeGetCodesAboveEveryCodeInUse) {
  fs::path p = test::fresh_dir() / "K.QXD";
  Formula f = small_formula();
  f.add_constraint(bm(0, "HP/KM", "Oran", "0.2000"));
  f.add_constraint(bm(0, "YAG_Kmb", "%", "1.0000"));
  f.add_constraint(bm(101, "TAHIL_Grp", "%", "10.0000"));
  ASSERT_TRUE(write_file(p, f));
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  std::vector<int> codes;
  for (const FormulaConstraint& row : r.formula.constraints) codes.push_back(row_code(row.cells));
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 102, 103, 101}));
  EXPECT_EQ(r.last_bm_code, 103);
}

// A row's kind comes from its code, name and unit, the same when the row is made
// and when a saved file is read again: the file holds no kind of its own.
TEST(DataFileReader, RowKindsAreTheSameMadeAndRead) {
  struct Case {
    int code;
    const char* name;
    const char* unit;
    RowKind kind;
  } cases[] = {
      {4, "HP", "%", RowKind::Nutrient},
      {101, "CA/P", "Oran", RowKind::Ratio},
      {102, "LIZ/MET", "", RowKind::Ratio},  // a ratio row with another unit
      {0, "HP/KM", "Oran", RowKind::Ratio},   // no code: one is given when read
      {7, "CA/P2", "%", RowKind::Nutrient},   // a nutrient of the definitions named with "/"
      {8, "YP/X", "Oran", RowKind::Ratio},
      {103, "TAHIL_Grp", "%", RowKind::Group},
      {104, "MISSOY_Kmb", "%", RowKind::Combination},
      {105, "A/B_Grp", "%", RowKind::Group},  // a group whose given name holds "/"
      {106, "A/B_Kmb", "%", RowKind::Combination},
      {107, "C/D_Kmb", "Oran", RowKind::Ratio},
      {9, "TAHIL_GRP", "%", RowKind::Nutrient},  // the suffix is case-sensitive
  };
  Formula f = small_formula();
  for (const Case& c : cases) {
    EXPECT_EQ(constraint_kind(c.code, c.name, c.unit), c.kind) << c.name;
    f.add_constraint(bm(c.code, c.name, c.unit));
    EXPECT_EQ(f.constraints.back().kind, c.kind) << c.name << " made";
  }
  const fs::path p = test::fresh_dir() / "KIND.QXD";
  ASSERT_TRUE(write_file(p, f));
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  ASSERT_EQ(r.formula.constraints.size(), f.constraints.size());
  for (std::size_t j = 0; j < f.constraints.size(); ++j)
    EXPECT_EQ(r.formula.constraints[j].kind, f.constraints[j].kind) << f.constraints[j].name << " read";
}

TEST(DataFileReader, WeightAndDryMatterNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  } cases[] = {
      {{"Ağırlık", "AĞIRLIK", "HP"}, {"Ağırlık", "AGIRLIK", "HP"}},  // "AĞIRLIK" comes first in the search
      {{"AGIRLIK", "agirlik"}, {"AGIRLIK", "agirlik"}},
      {{"KM", "KMO"}, {"KM", "KMO"}},
      {{"KMO", "HP"}, {"KM", "HP"}},
  };
  for (const auto& c : cases) {
    fs::path p = test::fresh_dir() / "N.QXD";
    std::vector<Row> rows;
    int code = 1;
    for (const auto& n : c.names) rows.push_back(bm(code++, n, "%", "1.0000"));
    ASSERT_TRUE(write_file(p, make_formula({ym(1, "Arpa", 1)}, rows)));
    ReadResult r;
    ASSERT_TRUE(read_file(p, &r));
    EXPECT_EQ(row_names(r.formula.constraints), c.expected) << c.names[0];
  }
}

TEST(DataFileReader, ShortAndLongPartsAreBroughtToShape) {
  fs::path dir = test::fresh_dir();
  // Matrix longer than the constraint rows is cut; 7 parameters give the defaults.
  fs::path p = dir / "L.QXD";
  int rc = 0;
  std::string out = python_data_file(p, R"(
t.append((1, 'Arpa', b, b, b, b, b, True, 1, 'AGIRLIK', '%', b, b, b, b, '     1.0000,     2.0000,abc'))
t.append((2, 'Yulaf', b, b, b, b, b, True, 0, '', b, b, b, b, b, '    7.0000,    8.0000,'))
t.append((0, '', b, b, b, b, b, True, 0, '', b, b, b, b, b, 'Prm_Bilgileri_Kaydi'))
t.append((0, '', b, b, b, b, b, True, 0, '', b, b, b, b, b, 'K,1000.00,TL,Kg,A,B,C,'))
)", &rc);
  ASSERT_EQ(rc, 0) << out;
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  ASSERT_EQ(r.formula.ACFMATRIX.size(), 1u);
  EXPECT_EQ(r.formula.ACFMATRIX[0], (Row{"1.0000", "     2.0000"}));
  EXPECT_EQ(r.formula.AFDEFPARMS, default_parameters());

  // An empty file reads as an empty formula with the default parameters.
  fs::path e = dir / "E.QXD";
  ASSERT_TRUE(DATAFILECREATE(e, nullptr));
  ReadResult er;
  ASSERT_TRUE(read_file(e, &er));
  EXPECT_TRUE(er.formula.ingredients.empty());
  EXPECT_TRUE(er.formula.ACFMATRIX.empty());
  EXPECT_EQ(er.formula.AFDEFPARMS, default_parameters());
}

TEST(DataFileReader, FailedReadLeavesOpenFormulaAndNamesTheIngredient) {
  ScopedScriptedMessages script;
  FakeReference ref;
  ref.nutrient(1, "AGIRLIK", "%");
  ref.ingredient(1, "Arpa", "1.000", true, {1});
  ref.install();
  fs::path dir = test::fresh_dir();
  fs::path good = dir / "GOOD.QXD", bad = dir / "BAD.QXD";
  ASSERT_TRUE(write_file(good, small_formula()));
  Formula b = small_formula();
  set_row_code(b.ingredients[2].cells, 0);  // code lost: looked up by name, which the reference lacks
  ASSERT_TRUE(write_file(bad, b));

  SB_MI_DISABLE(sb());
  DbfTable t;
  ASSERT_NO_FATAL_FAILURE(open_into_globals(t, good));
  t.close();
  const Texts before = row_names(sb().ingredients);
  const Matrix before_m = sb().ACFMATRIX;

  ASSERT_TRUE(t.open(bad, OpenOptions{true, false}));
  APRODIZOLUSTUR read(nullptr, t, sb(), reader());
  EXPECT_EQ(read.RESULT, 0);
  EXPECT_EQ(row_names(sb().ingredients), before);
  EXPECT_EQ(sb().ACFMATRIX, before_m);
  EXPECT_NE(boxes(read.failure).find("\"Buğday\""), std::string::npos) << boxes(read.failure);
  EXPECT_TRUE(script->shown().empty());
  SB_MI_DISABLE(sb());
}

TEST(DataFileWriter, SavedSolutionsStayWithTheirRowsAfterEditsWithoutSolve) {
  fs::path p = test::fresh_dir() / "S.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  SB_MI_DISABLE(sb());
  DbfTable t;
  ASSERT_NO_FATAL_FAILURE(open_into_globals(t, p));
  // Remove the first ingredient and the first constraint row, no solve.
  sb().DELAKTYMSATS(1);
  sb().DELLAKTBMSATS(1);
  PDBFUPDATE save(t, sb());
  ASSERT_TRUE(save.ok);
  ASSERT_TRUE(t.is_open());
  t.close();

  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  EXPECT_EQ(row_names(r.formula.ingredients), (Texts{"Soya Küspesi", "Buğday"}));
  EXPECT_EQ(trim(r.formula.ingredients[0].cells[YMKCOZUM]), "30.000");
  EXPECT_EQ(trim(r.formula.ingredients[1].cells[YMKCOZUM]), "20.000");
  EXPECT_EQ(trim(r.formula.constraints[0].cells[BMKCOZUM]), "88.5000");
  EXPECT_EQ(trim(r.formula.constraints[1].cells[BMKCOZUM]), "19.0000");
  ASSERT_EQ(r.formula.ACFMATRIX.size(), 2u);
  EXPECT_EQ(trim(r.formula.ACFMATRIX[0][0]), "22.0000");  // old row 2, old column 2

  // The surplus ingredient record is blanked; its stock flag is left as it was.
  std::string out = python(R"(
import dbfread
recs = list(dbfread.DBF(')" + p.string() + R"(', encoding='cp1254'))
print(len(recs), repr(recs[2]['YMADI']), recs[2]['YMKOD'], recs[2]['YMSTOKVY'], repr(recs[2]['BMADI']))
)");
  EXPECT_EQ(out, "5 '' 0 True ''\n");
  SB_MI_DISABLE(sb());
}

// The save writes the formula it is given, not the open one, and leaves the
// table open on the new file.
TEST(DataFileWriter, SavesTheGivenFormulaIntoTheOpenTable) {
  fs::path p = test::fresh_dir() / "S.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  SB_MI_DISABLE(sb());
  ReadResult read;
  ASSERT_TRUE(read_file(p, &read));
  OpenFormula f;
  static_cast<Formula&>(f) = read.formula;
  f.DELAKTYMSATS(1);
  DbfTable t;
  ASSERT_TRUE(t.open(p, OpenOptions{true, false}));
  Notice failure;
  ASSERT_TRUE(save_open_data_file(t, f, &failure)) << failure.text;
  EXPECT_TRUE(failure.empty());
  EXPECT_TRUE(t.is_open());
  EXPECT_FALSE(f.any_changed());
  t.close();
  ReadResult back;
  ASSERT_TRUE(read_file(p, &back));
  EXPECT_EQ(row_names(back.formula.ingredients), (Texts{"Soya Küspesi", "Buğday"}));
  EXPECT_TRUE(sb().ingredients.empty());
}

TEST(DataFileWriter, SolveMakesCurrentSolutionAndCostTheSavedOnes) {
  fs::path p = test::fresh_dir() / "S.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  SB_MI_DISABLE(sb());
  DbfTable t;
  ASSERT_NO_FATAL_FAILURE(open_into_globals(t, p));
  OpenFormula& m = sb();
  for (std::size_t i = 0; i < 3; ++i) m.ingredients[i].cells[YMACOZUM] = num(10.0 * double(i + 1), 3);
  for (std::size_t j = 0; j < 3; ++j) m.constraints[j].cells[BMACOZUM] = num(5.0 * double(j + 1));
  m.mark_changed(formula::Formula::kIngredients | formula::Formula::kConstraints);
  // No optimum: the solution columns are not kept.
  m.take_solve(SolveRecord::after(1, "H"));
  ASSERT_TRUE(PDBFUPDATE(t, sb()).ok);
  {
    ReadResult r;
    ASSERT_TRUE(read_file(p, &r));
    EXPECT_EQ(trim(r.formula.ingredients[2].cells[YMKCOZUM]), "20.000");
  }
  m.take_solve(SolveRecord::after(1, "E"));
  m.NFCMALIYETI = 701.5;
  m.mark_changed(formula::Formula::kIngredients | formula::Formula::kConstraints | formula::Formula::kParameters);
  ASSERT_TRUE(PDBFUPDATE(t, sb()).ok);
  t.close();
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  EXPECT_EQ(trim(r.formula.ingredients[2].cells[YMKCOZUM]), "30.000");
  EXPECT_EQ(trim(r.formula.constraints[1].cells[BMKCOZUM]), "10.0000");
  EXPECT_EQ(r.formula.AFDEFPARMS[PRM_SAVEDCOST], "    701.500");
  EXPECT_DOUBLE_EQ(r.formula.NFKCMALIYETI, 701.5);
  SB_MI_DISABLE(sb());
}

TEST(DataFileWriter, MoreThan107IngredientsRefusedBeforeWriting) {
  ScopedScriptedMessages script;
  fs::path p = test::fresh_dir() / "W.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  const std::string before = zeva::test::read_file(p);
  Formula f = small_formula();
  for (int i = 0; i < 105; ++i) f.add_ingredient(ym(10 + i, "Yem " + std::to_string(i), 1), true);
  ASSERT_EQ(f.ingredient_count(), 108u);
  Notice failure;
  EXPECT_FALSE(save_formula_file(p, f, false, &failure));
  EXPECT_EQ(zeva::test::read_file(p), before);
  EXPECT_TRUE(f.LFYMDEG() && f.LFMATDEG());
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_NE(failure.text.find("107"), std::string::npos);
  EXPECT_TRUE(script->shown().empty());

  // 107 still fits, every column kept.
  f.DELAKTYMSATS(108);
  ASSERT_TRUE(save_formula_file(p, f, false));
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  ASSERT_EQ(r.formula.ACFMATRIX[2].size(), 107u);
  EXPECT_TRUE(is_blank(r.formula.ACFMATRIX[2][106]));
  EXPECT_EQ(r.formula.ACFMATRIX[2][2], "    33.0000");
}

TEST(DataFile, DamagedCodesRefuseTheFile) {
  ScopedScriptedMessages script;
  const fs::path dir = test::fresh_dir();
  // YMKOD N 20 holding 1e99: no int, no code of ours.
  fs::copy_file(test::fixtures_dir() / "hardening" / "BIGCODE.QXD", dir / "BIGCODE.QXD");
  ReadResult r;
  EXPECT_FALSE(read_file(dir / "BIGCODE.QXD", &r));
  EXPECT_EQ(r.failure.title, "Hata...");
  EXPECT_EQ(r.failure.text, "\"Arpa\" satırının kodu (YMKOD) geçersiz! Veri dosyası bozuk, okunamadı.");
  EXPECT_TRUE(script->shown().empty());
  // YMKOD of type I and one byte wide: the table refuses it when opened.
  fs::copy_file(test::fixtures_dir() / "hardening" / "SHORTINT.QXD", dir / "SHORTINT.QXD");
  DbfTable t;
  EXPECT_FALSE(t.open(dir / "SHORTINT.QXD", OpenOptions{true, true}));
  EXPECT_EQ(t.status()->code, TableError::Corrupt);
}

// A name, unit or parameter with a control character (a bell, an escape
// sequence, a line break, NUL, an undefined code-page byte) and a code that is
// no number refuse the file, the row named with the characters shown as "?":
// none of them reaches a window, a report or the next save.
TEST(DataFile, ControlCharactersAndGarbageCodesRefuseTheFile) {
  const fs::path dir = test::fresh_dir();
  struct Case {
    std::uint32_t record;  // 1 Mısır/AGIRLIK, 2 Soya Küspesi/KM, 3 Buğday/HP, 5 the parameters
    const char* field;
    std::string raw;       // stored bytes (Windows-1254)
    const char* text;
  };
  const Case cases[] = {
      {1, "YMADI", "M\xFDs\x07\xFDr", "\"Mıs?ır\" satırının adında (YMADI) denetim karakteri var!"},
      {3, "YMADI", std::string("Bu\xF0\0day", 7), "\"Buğ?day\" satırının adında (YMADI) denetim karakteri var!"},
      {2, "YMADI", "Soya\x81", "\"Soya?\" satırının adında (YMADI) denetim karakteri var!"},
      {3, "BMADI", "\x1B[31mHP\x1B[0m", "\"?[31mHP?[0m\" satırının adında (BMADI) denetim karakteri var!"},
      {2, "BMBIRIM", "%\r\nX", "\"KM\" satırının biriminde (BMBIRIM) denetim karakteri var!"},
      {2, "YMBMAT", "    21.0000,    22.00\t0,    23.0000,", "\"KM\" satırının matris hücrelerinde (YMBMAT) denetim karakteri var!"},
      {5, "YMBMAT", "K,1000.00,Kr\xFE,Kg,\x1B]0;x\x07,,,,", "Parametre kaydında (YMBMAT) denetim karakteri var!"},
      {1, "YMKOD", "A@\x07", "\"Mısır\" satırının kodu (YMKOD) geçersiz!"},
      {2, "YMKOD", "1-2", "\"Soya Küspesi\" satırının kodu (YMKOD) geçersiz!"},
      {1, "BMKOD", "1x", "\"AGIRLIK\" satırının kodu (BMKOD) geçersiz!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    const fs::path p = dir / "BOZUK.QXD";
    ASSERT_TRUE(write_file(p, small_formula()));
    ASSERT_NO_FATAL_FAILURE(put_raw_field(p, c.record, c.field, c.raw));
    ScopedScriptedMessages script;
    ReadResult r;
    EXPECT_FALSE(read_file(p, &r));
    EXPECT_EQ(r.failure.title + "|" + r.failure.text, "Hata...|" + std::string(c.text) + " Veri dosyası bozuk, okunamadı.");
    EXPECT_TRUE(script->shown().empty());
  }
  // Blank codes are no garbage: the rows are found by name.
  const fs::path p = dir / "KODSUZ.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  ASSERT_NO_FATAL_FAILURE(put_raw_field(p, 1, "BMKOD", "   "));
  FakeReference ref;
  ref.nutrient(1, "AGIRLIK", "%");
  ref.install();
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r)) << r.failure.text;
  EXPECT_EQ(r.formula.constraints[0].cells[BMKOD], "1");
}

// A price or limit that is no number ("nan", "inf") would make the solve
// "infeasible" or worse: the file is refused at reading, the cell named.
TEST(DataFile, PricesAndLimitsThatAreNoNumberRefuseTheFile) {
  const fs::path dir = test::fresh_dir();
  struct Case {
    const char* field;
    bool ingredient;
    const char* value;
    const char* text;
  };
  const Case cases[] = {
      {"YMFIAT", true, "nan", "satırının fiyatı (YMFIAT) sayı değil: \"nan\"! Veri dosyası bozuk, okunamadı."},
      {"YMUSTLIM", true, "inf", "satırının üst sınırı (YMUSTLIM) sayı değil: \"inf\"!"},
      {"YMALTLIM", true, "-Infinity", "satırının alt sınırı (YMALTLIM) sayı değil: \"-Infinity\"!"},
      {"BMALTLIM", false, "NaN", "satırının alt sınırı (BMALTLIM) sayı değil: \"NaN\"!"},
      {"BMSABIT", false, "1e999", "satırının sabit değeri (BMSABIT) sayı değil: \"1e999\"!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const fs::path p = dir / (std::string(c.field) + ".QXD");
    ASSERT_TRUE(write_file(p, small_formula()));
    std::string name;
    {
      DbfTable t;
      ASSERT_TRUE(t.open(p, OpenOptions{true, false}));
      const char* name_field = c.ingredient ? "YMADI" : "BMADI";
      for (t.go_top(); !t.eof(); t.skip())
        if (!is_blank(t.get_text(name_field))) {
          name = trim(t.get_text(name_field));
          if (!c.ingredient && name == "AGIRLIK") continue;  // the weight row's limits are its own
          break;
        }
      ASSERT_FALSE(t.eof());
      ASSERT_TRUE(t.put_text(c.field, c.value));
      ASSERT_TRUE(t.commit());
    }
    ScopedScriptedMessages script;
    ReadResult r;
    EXPECT_FALSE(read_file(p, &r));
    EXPECT_EQ(r.failure.title, "Hata...");
    EXPECT_EQ(r.failure.text.rfind("\"" + name + "\" " + c.text, 0), 0u) << r.failure.text;
  }
}

// A matrix record that lost one separator reads a cell short: every value after it
// would stand under the wrong ingredient (the last one's coefficient blank, 0).
// The file is refused as damaged, whichever row it is; one cell too many as well.
TEST(DataFile, MatrixRowOfTheWrongNumberOfCellsRefusesTheFile) {
  const fs::path dir = test::fresh_dir();
  struct Case {
    std::size_t row;
    const char* damage;  // "lost" a separator, or "extra" cell
    const char* text;
  };
  const Case cases[] = {
      {0, "lost", "\"AGIRLIK\" satırının matris hücre sayısı (2) yem maddesi sayısına (3) uymuyor! Veri dosyası bozuk, okunamadı."},
      {2, "lost", "\"HP\" satırının matris hücre sayısı (2) yem maddesi sayısına (3) uymuyor! Veri dosyası bozuk, okunamadı."},
      {1, "extra", "\"KM\" satırının matris hücre sayısı (4) yem maddesi sayısına (3) uymuyor! Veri dosyası bozuk, okunamadı."},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / (std::string(c.damage) + std::to_string(c.row) + ".QXD");
    ASSERT_TRUE(write_file(p, small_formula()));
    {
      DbfTable t;
      ASSERT_TRUE(t.open(p, OpenOptions{true, false}));
      std::size_t k = 0;
      for (t.go_top(); !t.eof(); t.skip())
        if (!is_blank(t.get_text("YMBMAT")) && k++ == c.row) break;
      ASSERT_FALSE(t.eof());
      std::string text = t.get_text("YMBMAT");
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (std::string(c.damage) == "lost") text.erase(text.find(','), 1);
      else text += "     1.0000,";
      ASSERT_TRUE(t.put_text("YMBMAT", text));
      ASSERT_TRUE(t.commit());
    }
    ScopedScriptedMessages script;
    ReadResult r;
    EXPECT_FALSE(read_file(p, &r)) << c.damage << " " << c.row;
    EXPECT_EQ(r.failure.title, "Hata...");
    EXPECT_EQ(r.failure.text, c.text);
    EXPECT_TRUE(script->shown().empty());
  }
  // The undamaged file reads.
  ScopedScriptedMessages script;
  ASSERT_TRUE(write_file(dir / "GOOD.QXD", small_formula()));
  ReadResult r;
  EXPECT_TRUE(read_file(dir / "GOOD.QXD", &r));
  EXPECT_TRUE(script->shown().empty());
}

TEST(DataFileWriter, FailedSaveKeepsFileAndFlags) {
  ScopedScriptedMessages script;
  fs::path dir = test::fresh_dir();
  fs::path p = dir / "F.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  const std::string before = zeva::test::read_file(p);
  Formula f = small_formula();
  f.ingredients[0].cells[YMPRICE] = num(99, 3);
  f.mark_changed(formula::Formula::kIngredients);

  // The copy cannot be put in place.
  Notice failure;
  {
    test::ScopedIoFault fault(test::fail_renames);
    EXPECT_FALSE(save_formula_file(p, f, false, &failure));
  }
  EXPECT_TRUE(f.LFYMDEG());
  EXPECT_EQ(zeva::test::read_file(p), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no copy left behind
  EXPECT_EQ(failure.text.rfind("F.QXD dosyası kaydedilemedi! : ", 0), 0u) << failure.text;

  // A folder that cannot be written.
  if (geteuid() != 0) {
    failure = {};
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    EXPECT_FALSE(save_formula_file(p, f, false, &failure));
    chmod(dir.c_str(), 0755);
    EXPECT_TRUE(f.LFYMDEG());
    EXPECT_EQ(zeva::test::read_file(p), before);
    EXPECT_EQ(failure.text.rfind("F.QXD dosyası kaydedilemedi! : ", 0), 0u) << failure.text;
  }
  // A folder that is gone.
  failure = {};
  EXPECT_FALSE(save_formula_file(dir / "gone" / "F.QXD", f, false, &failure));
  EXPECT_TRUE(f.LFYMDEG());
  EXPECT_EQ(failure.text.rfind("F.QXD dosyası kaydedilemedi! : ", 0), 0u) << failure.text;
  EXPECT_TRUE(script->shown().empty());
}

TEST(DataFileWriter, AFullOrPulledDiskIsNamedAsTheReason) {
  ScopedScriptedMessages script;
  fs::path dir = test::fresh_dir();
  fs::path p = dir / "F.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  const std::string before = zeva::test::read_file(p);
  struct Case {
    io_testing::Step step;
    int good_writes;  // writes that still succeed before the disk is full
    int error;
    const char* text;
  };
  const Case cases[] = {
      {io_testing::Step::Write, 0, ENOSPC, "F.QXD dosyası kaydedilemedi! : diskte yer kalmadı"},
      {io_testing::Step::Write, 1, ENOSPC, "F.QXD dosyası kaydedilemedi! : diskte yer kalmadı"},
      {io_testing::Step::Write, 3, EDQUOT, "F.QXD dosyası kaydedilemedi! : disk kotası doldu"},
      {io_testing::Step::Sync, 0, EIO, "F.QXD dosyası kaydedilemedi! : disk okuma/yazma hatası"},
      // A stick pulled mid-write: its driver gone.
      {io_testing::Step::Write, 1, ENOTCONN, "F.QXD dosyası kaydedilemedi! : disk bağlantısı koptu (çıkarılmış olabilir)"},
      {io_testing::Step::Sync, 0, ENODEV, "F.QXD dosyası kaydedilemedi! : disk aygıtı bulunamadı (çıkarılmış olabilir)"},
      {io_testing::Step::Write, 0, ENXIO, "F.QXD dosyası kaydedilemedi! : disk aygıtı bulunamadı (çıkarılmış olabilir)"},
  };
  for (const Case& c : cases) {
    Notice failure;
    Formula f = small_formula();
    set_all_changed(f);
    f.ingredients[0].cells[YMPRICE] = num(99, 3);
    int writes = 0;
    {
      test::ScopedIoFault fault([&](io_testing::Step step, const fs::path&) {
        if (step != c.step) return 0;
        return step == io_testing::Step::Write && writes++ < c.good_writes ? 0 : c.error;
      });
      EXPECT_FALSE(save_formula_file(p, f, false, &failure));
    }
    EXPECT_EQ(failure.text, c.text);
    EXPECT_TRUE(script->shown().empty());
    EXPECT_TRUE(f.LFYMDEG());
    EXPECT_EQ(zeva::test::read_file(p), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
}

TEST(DataFileWriter, PartialSavesAndParameterWidening) {
  fs::path p = test::fresh_dir() / "P.QXD";
  ASSERT_TRUE(write_file(p, small_formula()));
  // Only the stock flags changed: the ingredient part is written, nothing else.
  Formula f = small_formula();
  f.ingredients[2].in_stock = false;
  f.mark_changed(formula::Formula::kStock);
  f.constraints[2].cells[BMLLIMIT] = num(1);  // not flagged: must not reach the file
  ASSERT_TRUE(save_formula_file(p, f, false));
  EXPECT_FALSE(f.LFSTKDEG());
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r));
  EXPECT_EQ(stock_flags(r.formula.ingredients), (Flags{true, true, false}));
  EXPECT_EQ(trim(r.formula.constraints[2].cells[BMLLIMIT]), "18.0000");

  // Old parameter lists are widened to eight on the next save.
  const Texts cases[] = {{}, {"K", "500.00", "TL", "Ton"}, {"K", "500.00", "TL", "Ton", "A", "B", "C"}};
  for (const auto& in : cases) {
    Formula g;
    g.AFDEFPARMS = in;
    XQPARMARRANGE(g);
    ASSERT_EQ(g.AFDEFPARMS.size(), 8u);
    EXPECT_TRUE(g.LFPARMDEG());
    EXPECT_EQ(g.AFDEFPARMS[PRM_SAVEDCOST], std::string(11, ' '));
    if (!in.empty()) {
      EXPECT_EQ(g.AFDEFPARMS[PRM_CURRENCY], "TL");
    }
  }
}
