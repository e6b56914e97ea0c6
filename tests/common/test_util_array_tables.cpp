// Array server and dBASE tables: export judged by Python's dbfread, import back,
// and the wildcard seek in a table's index order.
#include <gtest/gtest.h>

#include <cstring>

#include "common/array_server.h"
#include "common/wildcard.h"
#include "platform/table/dbf_table.h"
#include "support/test_env.h"

using namespace zeva;

namespace {

// Field layout shared by the export and import tests, as name, type letter, length and decimals;
// the N, C, D and L letters give numbers, text, dates and logicals.
std::vector<FieldDesc> structure() {
  return {{"KOD", "N", 4, 0}, {"AD", "C", 12, 0}, {"FIYAT", "N", 11, 3}, {"TARIH", "D", 8, 0}, {"STK", "L", 1, 0}};
}

// Rows in structure order. Row 2 holds a name longer than AD's 12 characters and an empty Date, so
// the export has to cut the text and write a blank date. Rows 2 and 3 also hold Turkish letters.
Rows rows() {
  return {
      {1.0, std::string("MISIR"), 12.125, Date::from_ymd(2023, 4, 15), true},
      {2.0, std::string("ŞEKER PANCARI"), -3.5, Date(), false},
      {3.0, std::string("Ğİ"), 0.0, Date::from_ymd(1999, 12, 31), true},
  };
}

}  // namespace

// Cuts are counted in characters: "ŞEKER PANCARI" comes back as the 12 characters "ŞEKER PANCAR".
// The empty Date reads back as None, and FIYAT keeps its N11.3 layout.
TEST(ArrayTables, CopyToANewTableIsReadByDbfread) {
  const auto path = test::fresh_dir("adb") / "OUT.DBF";
  ARRAYSERVER s(structure(), rows());
  // GOTO(2) then DELETE marks the second row, yet the expected output still lists it as KOD 2.
  s.GOTO(2);
  s.DELETE();  // marked rows are written too, without their mark
  ASSERT_TRUE(s.COPYDB(path.string()));

  // With strict decoding in cp1254, any byte that is invalid in that code page fails the Python
  // run instead of being replaced. The script prints the field layout as name, type, length and
  // decimals, then one line per record.
  const std::string script =
      "import sys\n"
      "from dbfread import DBF\n"
      "t = DBF(sys.argv[1], encoding='cp1254', char_decode_errors='strict')\n"
      "print(','.join(f.name + f.type + str(f.length) + '.' + str(f.decimal_count) for f in t.fields))\n"
      "for r in t: print(r['KOD'], repr(r['AD']), r['FIYAT'], r['TARIH'], r['STK'])\n";
  std::string out;
  // run_capture returns the exit code, and the captured output is shown if the script fails.
  ASSERT_EQ(test::run_capture({test::system_python(), "-c", script, path.string()}, &out), 0) << out;
  EXPECT_EQ(out,
            "KODN4.0,ADC12.0,FIYATN11.3,TARIHD8.0,STKL1.0\n"
            "1 'MISIR' 12.125 2023-04-15 True\n"
            "2 'ŞEKER PANCAR' -3.5 None False\n"
            "3 'Ğİ' 0.0 1999-12-31 True\n");
}

TEST(ArrayTables, AppendFromATableByFieldName) {
  const auto dir = test::fresh_dir("adb");
  // The table lacks FIYAT and has a field the server does not know.
  TableStructure ts = {{"AD", 'C', 12, 0}, {"EXTRA", 'C', 5, 0}, {"KOD", 'N', 4, 0}, {"TARIH", 'D', 8, 0}, {"STK", 'L', 1, 0}};
  // The table's field order differs from the server's, so a match by position would put AD's text
  // into KOD.
  ASSERT_TRUE(DbfTable::create(dir / "IN.DBF", ts));
  {
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "IN.DBF"));
    // Two records are written. The second has KOD 2, text ÇAVDAR, date 2024-02-27+2 = 2024-02-29
    // and STK false.
    for (int i = 1; i <= 2; ++i) {
      ASSERT_TRUE(t.append());
      t.put("AD", FieldValue(std::string(i == 1 ? "ARPA" : "ÇAVDAR")));
      t.put("KOD", FieldValue(double(i)));
      t.put("TARIH", FieldValue(TableDate{2024, 2, 27 + i}));
      t.put("STK", FieldValue(i == 1));
    }
    t.close();
  }
  ARRAYSERVER s(structure(), rows());
  ASSERT_TRUE(s.APPENDDB((dir / "IN.DBF").string()));
  // The three rows from rows() plus the two appended records give 5.
  ASSERT_EQ(s.RECCOUNT(), 5u);
  // Index 4 is the second appended record. Its values sit in server order (KOD, AD, FIYAT, TARIH,
  // STK), not in the table's order.
  const Row& r = s.DATA()[4];
  EXPECT_EQ(std::get<double>(r[0]), 2.0);
  // Ç takes two bytes in UTF-8, so the first 7 bytes cover the six letters; the rest is AD's blank
  // fill.
  EXPECT_EQ(std::get<std::string>(r[1]).substr(0, 7), "ÇAVDAR");
  EXPECT_TRUE(is_nil(r[2]));  // no such field in the table
  EXPECT_EQ(std::get<Date>(r[3]), Date::from_ymd(2024, 2, 29));
  EXPECT_FALSE(std::get<bool>(r[4]));
  // After the import the server stands on the last appended row.
  EXPECT_EQ(s.RECNO(), 5u);

  // A table that cannot be opened transfers nothing and says so.
  EXPECT_FALSE(s.APPENDDB((dir / "MISSING.DBF").string()));
  // The failed import left the count at 5.
  EXPECT_EQ(s.RECCOUNT(), 5u);

  // Round trip through a table.
  ARRAYSERVER src(structure(), rows());
  ASSERT_TRUE(src.COPYDB((dir / "RT.DBF").string()));
  ARRAYSERVER back(structure(), {});
  ASSERT_TRUE(back.APPENDDB((dir / "RT.DBF").string()));
  ASSERT_EQ(back.RECCOUNT(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Row 2 carries an empty Date, so this also checks that an empty date comes back empty.
    EXPECT_EQ(std::get<double>(back.DATA()[i][2]), std::get<double>(src.DATA()[i][2]));
    EXPECT_EQ(std::get<Date>(back.DATA()[i][3]), std::get<Date>(src.DATA()[i][3]));
  }

  // A table object given to COPYDB is appended to and left open.
  DbfTable open_table;
  ASSERT_TRUE(open_table.open(dir / "RT.DBF"));
  // RT.DBF already holds src's 3 rows from the earlier COPYDB, so appending them again gives 6.
  ASSERT_TRUE(src.COPYDB(open_table));
  EXPECT_TRUE(open_table.is_open());
  EXPECT_EQ(open_table.reccount(), 6u);
}

// In AD order the keys run ATHENS, BOOTH, JONES, SMALL, SMITH, SMITHSON, SMYTHE. Each hit in the
// cases is the first key in that order that fits the pattern; for example "*TH*" lands on ATHENS,
// not on SMITH. A miss may leave the table at EOF ("SMX*") or on a record ("J?Z" stands on SMALL).
TEST(ArrayTables, WildSeekInAnIndexOrder) {
  const auto dir = test::fresh_dir("adb");
  ASSERT_TRUE(DbfTable::create(dir / "NAMES.DBF", {{"AD", 'C', 10, 0}}));
  DbfTable t;
  ASSERT_TRUE(t.open(dir / "NAMES.DBF"));
  for (const char* n : {"SMYTHE", "JONES", "SMITH", "ATHENS", "SMALL", "BOOTH", "SMITHSON"}) {
    ASSERT_TRUE(t.append());
    t.put("AD", FieldValue(std::string(n)));
  }
  ASSERT_TRUE(t.commit());
  ASSERT_TRUE(t.create_order(dir / "NAMES.CDX", "AD"));
  struct Case {
    const char* pattern;
    bool found;
    // An empty string is checked through its first character.
    const char* stands_on;  // "" for EOF
  } cases[] = {
      {"SM*", true, "SMALL"}, {"SM?TH", true, "SMITH"}, {"*TH*", true, "ATHENS"}, {"*SON", true, "SMITHSON"},
      {"SMX*", false, ""},   {"J?Z", false, "SMALL"},   {"SMI", true, "SMITH"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WILDSEEK(t, Usual(std::string(c.pattern))), c.found) << c.pattern;
    if (*c.stands_on) {
      ASSERT_FALSE(t.eof()) << c.pattern;
      // get_text returns AD blank-filled to its width of 10, so the expected name is padded the
      // same way.
      EXPECT_EQ(t.get_text("AD"), std::string(c.stands_on) + std::string(10 - std::strlen(c.stands_on), ' ')) << c.pattern;
    } else {
      EXPECT_TRUE(t.eof()) << c.pattern;
    }
  }
}

TEST(ArrayTables, TablesThatCannotBeOpenedSayWhy) {
  const auto dir = test::fresh_dir("adb");
  // A one-field server with one row, used only to provoke failures.
  ARRAYSERVER s({{"N", "N", 3, 0}}, {{5.0}});
  EXPECT_FALSE(s.APPENDDB((dir / "YOK.DBF").string()));
  // The message names the file that could not be opened.
  EXPECT_NE(s.transfer_error().find("YOK.DBF"), std::string::npos) << s.transfer_error();
  // The yok directory does not exist, so the new table cannot be created.
  EXPECT_FALSE(s.COPYDB((dir / "yok" / "W.DBF").string()));
  EXPECT_NE(s.transfer_error().find("W.DBF"), std::string::npos) << s.transfer_error();
  DbfTable closed;
  // A DbfTable that was never opened is refused, and some message is still set.
  EXPECT_FALSE(s.COPYDB(closed));
  EXPECT_FALSE(s.transfer_error().empty());
}

TEST(ArrayTables, ValueTooWideAbandonsTheExport) {
  const auto dir = test::fresh_dir("adb");
  // 12345.0 needs five digits, but N has a width of 3, so the second row cannot be written.
  ARRAYSERVER s({{"N", "N", 3, 0}}, {{5.0}, {12345.0}, {7.0}});
  EXPECT_FALSE(s.COPYDB((dir / "W.DBF").string()));
  EXPECT_FALSE(s.transfer_error().empty());
  DbfTable t;
  // The export returned false, yet W.DBF exists and opens.
  ASSERT_TRUE(t.open(dir / "W.DBF"));
  // What was written before the error stays; nothing is stored cut or as asterisks.
  ASSERT_GE(t.reccount(), 1u);
  t.go_top();
  // The row written before the failing one holds its value 5.
  EXPECT_EQ(t.get_number(1), 5.0);
  for (t.go_top(); !t.eof(); t.skip(1)) EXPECT_NE(t.get_text(1), "***");
}
