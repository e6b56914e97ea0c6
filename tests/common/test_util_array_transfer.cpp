// Array server import and export: fixed-width (SDF) and delimited text files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/array_server.h"
#include "support/test_env.h"

using namespace zeva;

namespace {

// Binary mode writes the text byte for byte, so \r\n endings reach the file unchanged.
void write_all(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

std::vector<FieldDesc> four_fields() {
  return {{"AD", "C", 5, 0}, {"MIKTAR", "N", 6, 2}, {"TARIH", "D", 8, 0}, {"VAR", "L", 1, 0}};
}

Row sample_row() { return {std::string("AB"), 12.5, Date::from_ymd(2023, 4, 15), true}; }

// Records every notification kind in arrival order. It refuses IntentToMove, and the tests expect
// the transfer to go ahead anyway. Other kinds get no answer (nullopt).
struct TransferRecorder : DataServerClient {
  std::vector<Notify> kinds;
  std::optional<bool> NOTIFY(ARRAYSERVER&, Notify k, const std::string&) override {
    kinds.push_back(k);
    return k == Notify::IntentToMove ? std::optional<bool>(false) : std::nullopt;  // refusals do not stop transfers
  }
};

}  // namespace

TEST(ArrayTransfer, ExportLayouts) {
  const auto dir = test::fresh_dir("xfer");
  // The second row's AD "ÇOK UZUN AD" is longer than 5 characters, and its Date is empty.
  ARRAYSERVER s(four_fields(), {sample_row(), {std::string("ÇOK UZUN AD"), -3.0, Date(), false}});
  s.GOTO(2);
  s.DELETE();
  // The server stands on row 2. The change goes to the buffer only, so the export must still show
  // "ÇOK U".
  s.FIELDPUT("AD", std::string("PENDING"));  // a pending change in a buffer copy is not written
  TransferRecorder r;
  s.RegisterClient(&r);
  ASSERT_TRUE(s.COPYSDF((dir / "a.sdf").string()));
  // In SDF the fields are laid end to end with no separator. Text is blank-filled or cut to 5
  // characters. Numbers are right-aligned in 6 with 2 decimals (" 12.50"). A date is YYYYMMDD, or
  // 8 blanks when empty, and a logical is T/F. The deleted row is written as well.
  EXPECT_EQ(zeva::test::read_file(dir / "a.sdf"), "AB    12.5020230415T\r\nÇOK U -3.00        F\r\n");
  // One export raises IntentToMove then FileChange, once each, even though the recorder refused
  // the move.
  EXPECT_EQ(r.kinds, (std::vector<Notify>{Notify::IntentToMove, Notify::FileChange}));

  ASSERT_TRUE(s.COPYDELIMITED((dir / "a.txt").string()));
  // Delimited export keeps the same padded field texts and joins them with a comma by default.
  EXPECT_EQ(zeva::test::read_file(dir / "a.txt"), "AB   , 12.50,20230415,T\r\nÇOK U, -3.00,        ,F\r\n");
  ASSERT_TRUE(s.COPYDELIMITED((dir / "b.txt").string(), ";"));
  // A separator that is passed in replaces the comma.
  EXPECT_EQ(zeva::test::read_file(dir / "b.txt"), "AB   ; 12.50;20230415;T\r\nÇOK U; -3.00;        ;F\r\n");
  // The server is still on row 2 after three exports.
  EXPECT_EQ(s.RECNO(), 2u);  // exports do not move
}

TEST(ArrayTransfer, ExportReplacesALongerFileAndFailsWhenNothingOpens) {
  const auto dir = test::fresh_dir("xfer");
  // A 200-byte file is longer than the 22 bytes about to be written.
  write_all(dir / "old.sdf", std::string(200, 'x'));
  ARRAYSERVER s(four_fields(), {sample_row()});
  ASSERT_TRUE(s.COPYSDF((dir / "old.sdf").string()));
  // Only the new line remains, so the old content was truncated and not merely overwritten at its
  // start.
  EXPECT_EQ(zeva::test::read_file(dir / "old.sdf"), "AB    12.5020230415T\r\n");
  EXPECT_TRUE(s.transfer_error().empty());
  // The missing directories make the open fail, and the error names the file.
  EXPECT_FALSE(s.COPYSDF((dir / "no" / "such" / "x.sdf").string()));
  EXPECT_NE(s.transfer_error().find("x.sdf"), std::string::npos) << s.transfer_error();
  EXPECT_FALSE(s.COPYDELIMITED((dir / "no" / "x.txt").string()));
  EXPECT_NE(s.transfer_error().find("x.txt"), std::string::npos) << s.transfer_error();
}

TEST(ArrayTransfer, SdfImport) {
  const auto dir = test::fresh_dir("xfer");
  // A full line, a line cut after the second field, an empty line, quotes.
  write_all(dir / "in.sdf", "AB    12.5020230415T\r\nAB    12.5\r\n\r\n\"XY\"     3.0020230415t\n");
  ARRAYSERVER s(four_fields(), {});
  TransferRecorder r;
  s.RegisterClient(&r);
  ASSERT_TRUE(s.APPENDSDF((dir / "in.sdf").string()));
  // Four lines give three rows, because the empty line adds none.
  ASSERT_EQ(s.RECCOUNT(), 3u);
  const Rows& d = s.DATA();
  EXPECT_EQ(std::get<std::string>(d[0][0]), "AB   ");
  EXPECT_EQ(std::get<double>(d[0][1]), 12.5);
  EXPECT_EQ(std::get<Date>(d[0][2]), Date::from_ymd(2023, 4, 15));
  EXPECT_TRUE(std::get<bool>(d[0][3]));
  // Cut line: the rest keep their blank values.
  EXPECT_EQ(std::get<double>(d[1][1]), 12.5);
  // Fields beyond the end of a cut line get an empty Date and a false logical.
  EXPECT_TRUE(std::get<Date>(d[1][2]).empty());
  EXPECT_FALSE(std::get<bool>(d[1][3]));
  // Quotes are removed before the columns are taken.
  EXPECT_EQ(std::get<std::string>(d[2][0]), "XY   ");
  EXPECT_EQ(std::get<Date>(d[2][2]), Date::from_ymd(2023, 4, 15));
  // The lower-case t still reads as true.
  EXPECT_TRUE(std::get<bool>(d[2][3]));
  // On the last row, whose stored array is the buffer.
  EXPECT_EQ(s.RECNO(), 3u);
  EXPECT_FALSE(s.Eof() || s.Bof());
  // FIELDPUT on the last row changes DATA() directly, unlike on the deleted row of the export
  // test.
  s.FIELDPUT("AD", std::string("NEW"));
  EXPECT_EQ(std::get<std::string>(s.DATA()[2][0]), "NEW");
  // The import raises IntentToMove and FileChange, and the FIELDPUT adds FieldChange.
  EXPECT_EQ(r.kinds, (std::vector<Notify>{Notify::IntentToMove, Notify::FileChange, Notify::FieldChange}));
}

TEST(ArrayTransfer, DelimitedImport) {
  const auto dir = test::fresh_dir("xfer");
  std::vector<FieldDesc> three = {{"A", "C", 4, 0}, {"B", "N", 5, 1}, {"C", "L", 1, 0}};
  write_all(dir / "in.txt",
            "x, 2.5\r\n"                        // two values into three fields
            "\"a,b\",\"7\",\"T\"\r\n"           // quoted values lose their quotes; the comma inside stays
            "p,1,F,extra,more\r\n"              // values beyond the structure are dropped
            "q,1,1\r\n"                         // 1 is not TRUE
            "\"say \"\"hi\"\"\", 3 , y\r\n");   // doubled quotes inside a quoted value
  ARRAYSERVER s(three, {});
  ASSERT_TRUE(s.APPENDDELIMITED((dir / "in.txt").string()));
  const Rows& d = s.DATA();
  ASSERT_EQ(d.size(), 5u);
  // A short value is blank-filled to A's 4 characters. The leading blank in " 2.5" does not stop
  // it reading as 2.5, and the missing third value leaves C false.
  EXPECT_EQ(std::get<std::string>(d[0][0]), "x   ");
  EXPECT_EQ(std::get<double>(d[0][1]), 2.5);
  EXPECT_FALSE(std::get<bool>(d[0][2]));
  EXPECT_EQ(std::get<std::string>(d[1][0]), "a,b ");
  EXPECT_EQ(std::get<double>(d[1][1]), 7.0);
  EXPECT_TRUE(std::get<bool>(d[1][2]));
  EXPECT_EQ(std::get<std::string>(d[2][0]), "p   ");
  EXPECT_FALSE(std::get<bool>(d[2][2]));
  EXPECT_FALSE(std::get<bool>(d[3][2]));
  // The value holds doubled quotes inside its quotes, but only its first 4 characters fit in A.
  EXPECT_EQ(std::get<std::string>(d[4][0]), "say ");
  // " y" reads as true despite its leading blank.
  EXPECT_TRUE(std::get<bool>(d[4][2]));

  // A quoted line does not change how the following unquoted lines split.
  write_all(dir / "mix.txt", "\"a\",\"1\"\r\nb,2\r\n");
  ARRAYSERVER m(three, {});
  ASSERT_TRUE(m.APPENDDELIMITED((dir / "mix.txt").string()));
  // On the unquoted second line the comma still splits, giving "b" and 2.
  EXPECT_EQ(std::get<std::string>(m.DATA()[1][0]), "b   ");
  EXPECT_EQ(std::get<double>(m.DATA()[1][1]), 2.0);

  ARRAYSERVER t(three, {});
  write_all(dir / "tab.txt", "k\t4\tT\r\n");
  // The tab separator is passed in exactly as for export.
  ASSERT_TRUE(t.APPENDDELIMITED((dir / "tab.txt").string(), "\t"));
  EXPECT_EQ(std::get<double>(t.DATA()[0][1]), 4.0);
}

TEST(ArrayTransfer, LogicalTexts) {
  // STRING2USUAL and USUAL2STRING take a 1-based field number; the server has only field 1.
  ARRAYSERVER s({{"L", "L", 1, 0}}, {});
  struct Case {
    const char* text;
    bool value;
  } cases[] = {{"T", true}, {"t", true}, {"Y", true}, {"y", true}, {"F", false}, {"N", false},
               {"0", false}, {"1", false}, {"", false}, {":", false}, {"TRUE", false}};
  for (const auto& c : cases) EXPECT_EQ(std::get<bool>(s.STRING2USUAL(c.text, 1)), c.value) << c.text;
  // A field number beyond the structure gives nil on import and an empty string on export.
  EXPECT_TRUE(is_nil(s.STRING2USUAL("x", 2)));
  EXPECT_EQ(s.USUAL2STRING(true, 2), "");
}

TEST(ArrayTransfer, RoundTrips) {
  const auto dir = test::fresh_dir("xfer");
  const std::vector<FieldDesc> st = {{"KOD", "N", 4, 0}, {"AD", "C", 12, 0}, {"FIYAT", "N", 11, 3},
                                     {"TARIH", "D", 8, 0}, {"STK", "L", 1, 0}};
  Rows rows;
  const char* names[] = {"MISIR", "ŞEKER PANCARI", "Ğİ ÜÖ çş", "", "ARPA"};
  for (int i = 0; i < 5; ++i)
    rows.push_back({double(i * 7), std::string(names[i]), -1.5 + i * 1000.125, Date::from_ymd(2020 + i, i + 1, 28), i % 2 == 0});
  ARRAYSERVER src(st, rows);
  ASSERT_TRUE(src.COPYSDF((dir / "r.sdf").string()));
  ASSERT_TRUE(src.COPYDELIMITED((dir / "r.txt").string(), "|"));
  for (int layout = 0; layout < 2; ++layout) {
    ARRAYSERVER dst(st, {});
    // Pass 0 reads the SDF file and pass 1 reads the "|"-delimited file, both into an empty
    // server.
    ASSERT_TRUE(layout == 0 ? dst.APPENDSDF((dir / "r.sdf").string()) : dst.APPENDDELIMITED((dir / "r.txt").string(), "|"));
    ASSERT_EQ(dst.RECCOUNT(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const Row& a = src.DATA()[i];
      const Row& b = dst.DATA()[i];
      EXPECT_EQ(std::get<double>(b[0]), std::get<double>(a[0]));
      // Texts come back blank-filled (or cut) to the field length, in characters.
      std::string want = std::get<std::string>(a[1]);
      if (i == 1) want = "ŞEKER PANCAR";
      else want += std::string(12 - (i == 2 ? 8 : want.size()), ' ');
      // An all-blank value reads as blanks: the line continues with the next field.
      EXPECT_EQ(std::get<std::string>(b[1]), want);
      // FIYAT is compared with DOUBLE_EQ because it went through text.
      EXPECT_DOUBLE_EQ(std::get<double>(b[2]), std::get<double>(a[2]));
      EXPECT_EQ(std::get<Date>(b[3]), std::get<Date>(a[3]));
      EXPECT_EQ(std::get<bool>(b[4]), std::get<bool>(a[4]));
    }
  }
}

TEST(ArrayTransfer, ImportsOfNothing) {
  const auto dir = test::fresh_dir("xfer");
  write_all(dir / "empty.txt", "");
  write_all(dir / "blank.txt", "\r\n\r\n");
  ARRAYSERVER s(four_fields(), {});
  TransferRecorder r;
  s.RegisterClient(&r);
  EXPECT_FALSE(s.APPENDSDF((dir / "missing.sdf").string()));
  EXPECT_NE(s.transfer_error().find("missing.sdf"), std::string::npos) << s.transfer_error();
  // An empty file counts as success and clears the error left by the missing file.
  EXPECT_TRUE(s.APPENDSDF((dir / "empty.txt").string()));
  EXPECT_TRUE(s.transfer_error().empty());
  // Not even IntentToMove is sent for the empty file.
  EXPECT_TRUE(r.kinds.empty());  // an empty file is not even opened for a transfer
  // Lines holding only CRLF add no rows, so the empty server stays at both Eof and Bof.
  EXPECT_TRUE(s.APPENDDELIMITED((dir / "blank.txt").string()));
  EXPECT_EQ(s.RECCOUNT(), 0u);
  EXPECT_TRUE(s.Eof() && s.Bof());

  ARRAYSERVER t(four_fields(), {sample_row(), sample_row()});
  t.GOTO(1);
  // Nothing is appended, yet the server moves from row 1 to the last row.
  EXPECT_TRUE(t.APPENDDELIMITED((dir / "blank.txt").string()));
  EXPECT_EQ(t.RECNO(), 2u);  // on the last row
  EXPECT_EQ(t.RECCOUNT(), 2u);
}
