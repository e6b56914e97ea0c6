// Other xBase readers and writers judge our tables: Python's dbfread and dbf.
#include "table_test_util.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::tabletest;

namespace {

// Builds the table that outside readers check. It has six fields, including a 1284-byte character
// field, and holds three records.
fs::path write_judged_table(const fs::path& dir) {
  fs::path p = dir / "JUDGE.DBF";
  TableStructure s = {{"KOD", 'N', 3, 0},   {"AD", 'C', 30, 0},  {"FIAT", 'N', 11, 2},
                      {"VAR", 'L', 1, 0},   {"TARIH", 'D', 8, 0}, {"YMBMAT", 'C', 1284, 0}};
  EXPECT_TRUE(DbfTable::create(p, s));
  DbfTable t;
  EXPECT_TRUE(t.open(p));
  std::string matrix;
  // There are 107 repeats of the 12-character string, so the matrix is 107 × 12 = 1284 characters
  // and fills YMBMAT exactly.
  for (int i = 0; i < 107; ++i) matrix += "     1.0000,";
  struct Row {
    double kod;
    const char* ad;
    double fiat;
    bool var;
    TableDate tarih;
    std::string ymbmat;
  };
  // The second row's empty TableDate `{}` is stored as a blank date, which both Python readers
  // report as None. The third row leaves YMBMAT blank.
  const Row rows[] = {{1, "Çağrı ŞİŞLİ ığdır", 12.5, true, {2023, 5, 17}, matrix},
                      {2, "Buğday", -0.25, false, {}, "Prm_Bilgileri_Kaydi"},
                      {3, "Silinen", 1, true, {1999, 12, 31}, ""}};
  for (const Row& r : rows) {
    EXPECT_TRUE(t.append());
    t.put_number("KOD", r.kod);
    t.put_text("AD", r.ad);
    t.put_number("FIAT", r.fiat);
    t.put_logical("VAR", r.var);
    t.put_date("TARIH", r.tarih);
    t.put_text("YMBMAT", r.ymbmat);
  }
  // After the loop the current record is the last appended one ("Silinen"), so only that record
  // gets the deleted mark.
  t.delete_record();
  t.close();
  return p;
}

} // namespace

// dbfread takes the encoding from the header's code-page mark. Its `records` skips deleted rows,
// so only two record lines are expected and "Silinen" shows up only under `t.deleted`.
TEST(DbfOutsideReaders, DbfreadReadsStructureValuesDeletedFlagsAndCodePage) {
  fs::path p = write_judged_table(zeva::test::fresh_dir());
  std::string out = python(R"(
import sys, dbfread
t = dbfread.DBF(')" + p.string() + R"(', load=True)
print(t.encoding)
for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)
for r in t.records: print(repr(r['KOD']), repr(r['AD']), repr(r['FIAT']), r['VAR'], r['TARIH'], len(r['YMBMAT']), r['YMBMAT'][:12])
print('deleted', [r['AD'] for r in t.deleted])
)");
  // 19 is the length of "Prm_Bilgileri_Kaydi", and its first 12 characters are "Prm_Bilgiler".
  EXPECT_EQ(out,
            "cp1254\n"
            "KOD N 3 0\nAD C 30 0\nFIAT N 11 2\nVAR L 1 0\nTARIH D 8 0\nYMBMAT C 1284 0\n"
            "1 'Çağrı ŞİŞLİ ığdır' 12.5 True 2023-05-17 1284      1.0000,\n"
            "2 'Buğday' -0.25 False None 19 Prm_Bilgiler\n"
            "deleted ['Silinen']\n");
}

TEST(DbfOutsideReaders, PythonDbfReadsOurTable) {
  fs::path p = write_judged_table(zeva::test::fresh_dir());
  std::string out = python(R"(
import dbf
t = dbf.Table(')" + p.string() + R"(', dbf_type='clp')  # long character fields: the Clipper convention
t.open(dbf.READ_ONLY)
print(t.codepage.name if hasattr(t.codepage, 'name') else t.codepage)
for r in t:
    print(r.kod, r.ad.strip(), r.fiat, r.var, r.tarih, dbf.is_deleted(r), len(r.ymbmat))
)");
  // The checks use substring search rather than exact output, because this library also lists the
  // deleted record and shows its mark through `is_deleted`.
  EXPECT_NE(out.find("cp1254"), std::string::npos) << out;
  EXPECT_NE(out.find("1 Çağrı ŞİŞLİ ığdır 12.5 True 2023-05-17 False 1284"), std::string::npos) << out;
  EXPECT_NE(out.find("2 Buğday -0.25 False None False"), std::string::npos) << out;
  // The stored FIAT of 1 comes back from the N(11,2) field as the float 1.0.
  EXPECT_NE(out.find("3 Silinen 1.0 True 1999-12-31 True"), std::string::npos) << out;
}

TEST(DbfOutsideReaders, WeReadATableWrittenByPythonDbf) {
  fs::path p = zeva::test::fresh_dir() / "pyt.dbf";
  // `t[1]` is the second appended record, so "İğne" is the one marked deleted.
  python(R"(
import dbf, datetime
t = dbf.Table(')" + p.string() + R"(', 'KOD N(3,0); AD C(30); FIAT N(11,2); VAR L; TARIH D', codepage='cp1254', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append((1, 'Çağrı ışık', 12.5, True, datetime.date(2023, 5, 17)))
t.append((2, 'İğne', None, False, None))
dbf.delete(t[1])
t.close()
)");
  DbfTable t;
  // `{false, true}` opens the file exclusive and read-only, as the `.shared` and `.read_only`
  // options name them.
  ASSERT_TRUE(t.open(p, {false, true})) << t.status()->text();
  ASSERT_EQ(t.reccount(), 2u);
  EXPECT_EQ(t.structure()[2], (FieldSpec{"FIAT", 'N', 11, 2}));
  t.go_top();
  EXPECT_EQ(t.get_number("KOD"), 1);
  EXPECT_EQ(rtrim(t.get_text("AD")), "Çağrı ışık");
  EXPECT_DOUBLE_EQ(t.get_number("FIAT"), 12.5);
  EXPECT_TRUE(t.get_logical("VAR"));
  EXPECT_EQ(t.get_date("TARIH"), (TableDate{2023, 5, 17}));
  EXPECT_FALSE(t.deleted());
  t.skip();
  EXPECT_EQ(rtrim(t.get_text("AD")), "İğne");
  // The None date written by Python reads back as an empty TableDate.
  EXPECT_TRUE(t.get_date("TARIH").empty());
  EXPECT_TRUE(t.deleted());
}
