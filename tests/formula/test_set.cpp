// Sets: the set file, formula objects, conversion of older files, merging and
// writing a formula's edits back.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <tuple>

#include "common/folder_change.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/production_amount.h"
#include "formula/set_file.h"
#include "formula_fixtures.h"
#include "platform/folder_lock.h"
#include "platform/message_service.h"
#include "support/io_fault.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;

namespace {

// Formula A: 2 ingredients, 3 rows. Formula B: 3 ingredients, 2 rows.
Formula formula_a() {
  Formula f = make_formula({ym(1, "Arpa", 4, "", "", "60.000"), ym(2, "Soya", 9, "", "", "40.000")},
                           {bm(1, "AGIRLIK", "%", "100.0000", "", "100.0000"), bm(2, "KM", "%", "88.0000", "", "88.2000"),
                            bm(3, "HP", "%", "18.0000", "", "18.0000")});
  f.AFDEFPARMS[PRM_CURRENCY] = "TL";
  return f;
}
Formula formula_b() {
  Formula f = make_formula({ym(1, "Arpa", 4, "", "", "50.000"), ym(3, "Mısır", 5, "", "", "30.000"),
                            ym(4, "Kepek", 3, "", "", "20.000")},
                           {bm(1, "AGIRLIK", "%", "100.0000", "", "100.0000"), bm(3, "HP", "%", "16.0000", "", "16.5000")});
  f.AFDEFPARMS[PRM_COMPANY] = pad_right("Yem A.Ş.", 40);
  f.AFDEFPARMS[PRM_CURRENCY] = "$";
  return f;
}

class SetTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = test::fresh_dir("data");
    folder_set().DATAFOLDER = dir;
    mbset() = SetDocument{};
    mbset().merged.clear();
    SB_MI_DISABLE(sb());
  }
  void TearDown() override {
    mbset() = SetDocument{};
    mbset().merged.clear();
    SB_MI_DISABLE(sb());
  }
  // Formula A and a new set file S.QEN, open in `t`.
  void new_set_file(DbfTable& t) {
    ASSERT_TRUE(write_file(dir / "A.QXD", formula_a()));
    const fs::path p = dir / "S.QEN";
    ASSERT_TRUE(CREATE_MB_DATAFILE(p));
    ASSERT_TRUE(t.open(p, OpenOptions{false, false}));
  }
  fs::path dir;
};

TEST_F(SetTest, SetFileWrittenAndRewrittenReadsWithDbfread) {
  fs::path p = dir / "KARMA.QEN";
  ASSERT_TRUE(CREATE_MB_DATAFILE(p));
  const std::string read_py = R"(
import dbfread
t = dbfread.DBF(')" + p.string() + R"(', encoding='cp1254')
print(' '.join('%s:%s%d' % (f.name, f.type, f.length) for f in t.fields))
for r in t: print('|'.join([r['KNAME'], r['PAMOUNT'], r['DFPAN'], r['DESCRI']]))
)";
  EXPECT_EQ(python(read_py), "KNAME:C15 PAMOUNT:C11 DFPAN:C50 DESCRI:C20\n|||\n");

  DbfTable t;
  ASSERT_TRUE(t.open(p, OpenOptions{false, false}));
  mbset().take_rows({{"A", "10.00", "A.QXD"}, {"A_B", "5.50", "A_B.QXD"}, {"Ç", "1.00", "Ç.QXD"}});
  mbset().CMBSETTANIM = "Kış Seti";
  ASSERT_TRUE(DOSAVE(mbset(), t));
  ASSERT_TRUE(t.is_open());
  EXPECT_EQ(python(read_py),
            "KNAME:C15 PAMOUNT:C11 DFPAN:C50 DESCRI:C20\nA|10.00|A.QXD|Kış Seti\nA_B|5.50|A_B.QXD|\n"
            "Ç|1.00|Ç.QXD|\n");

  // Fewer rows: the surplus records go; an empty description is written as "Tanımsız...".
  mbset().members.resize(1);
  mbset().CMBSETTANIM.clear();
  ASSERT_TRUE(DOSAVE(mbset(), t));
  t.close();
  EXPECT_EQ(python(read_py), "KNAME:C15 PAMOUNT:C11 DFPAN:C50 DESCRI:C20\nA|10.00|A.QXD|Tanımsız...\n");
}

// A set row whose production amount is no number of tons above 0 is refused,
// naming the formula and the value, and never read as some other amount; so is
// one that takes the set's total beyond what its windows and reports show,
// naming the largest amount the formula could have.
TEST_F(SetTest, RowsWithoutAProductionAmountAreRefused) {
  ScopedScriptedMessages script;
  DbfTable t;
  ASSERT_NO_FATAL_FAILURE(new_set_file(t));
  enum Kind { Read, NoAmount, TooLarge };
  const std::vector<std::tuple<std::string, Kind, const char*>> amounts = {
      {"10", Read, ""},          {"2.5", Read, ""},       {"-5", NoAmount, ""},   {"nan", NoAmount, ""},
      {"1e308", NoAmount, ""},   {"0", NoAmount, ""},     {"0.000", NoAmount, ""}, {"inf", NoAmount, ""},
      {"12abc", NoAmount, ""},   {"99999999999", TooLarge, "9999987.499"},
      {"9999987.499", Read, ""}, {"0.001", TooLarge, "0.000"}};
  mbset().members.clear();
  for (std::size_t i = 0; i < amounts.size(); ++i)
    mbset().members.push_back({{"F" + std::to_string(i), std::get<0>(amounts[i]), "A.QXD"}});
  ASSERT_TRUE(DOSAVE(mbset(), t));
  mbset() = SetDocument{};
  std::vector<Notice> told;
  READSETDATA(mbset(), t, [&](const Notice& n) { told.push_back(n); });
  t.close();
  std::vector<std::string> read, refused;
  for (const SetRow& r : mbset().members) read.push_back(r.KNAME + "=" + r.PAMOUNT);
  for (const Notice& n : told) refused.push_back(n.text);
  std::vector<std::string> want_read, want_refused;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const auto& [amount, kind, largest] = amounts[i];
    const std::string code = "F" + std::to_string(i);
    if (kind == Read)
      want_read.push_back(code + "=" + amount);
    else if (kind == NoAmount)
      want_refused.push_back(code + " formülünün üretim miktarı (" + amount +
                             ") geçersiz: sıfırdan büyük bir sayı olmalıdır. Formül sete alınmadı.");
    else
      want_refused.push_back(code + " formülünün üretim miktarı (" + amount +
                             " ton) pencerelerde ve raporlarda gösterilemez: setin toplamı en fazla 9999999.999 ton "
                             "olabilir, bu formül için en fazla " + largest + " ton kabul edilir. Formül sete alınmadı.");
  }
  EXPECT_EQ(read, want_read);
  EXPECT_EQ(refused, want_refused);
  EXPECT_TRUE(script->shown().empty());
}

// A set row whose code or file name holds a control character is refused,
// told with the characters shown as "?", and passed over; the description
// loses its control characters (an escape, a byte the code page leaves
// undefined), and the user is told so.
TEST_F(SetTest, ControlCharactersInASetRowRefuseTheRow) {
  ScopedScriptedMessages script;
  DbfTable t;
  ASSERT_NO_FATAL_FAILURE(new_set_file(t));
  mbset().members = {{"A", "10", "A.QXD"}, {"B\x07", "5", "A.QXD"}, {"C", "2", "A\r\n.QXD"}, {"D", "1", "A.QXD"}};
  mbset().CMBSETTANIM = "Set\x1B[2J\u0081bir";
  ASSERT_TRUE(DOSAVE(mbset(), t));
  ASSERT_TRUE(t.go_top());
  ASSERT_EQ(t.get_raw("DESCRI").substr(0, 11), "Set\x1B[2J\x81" "bir");
  mbset() = SetDocument{};
  std::vector<std::string> told;
  READSETDATA(mbset(), t, [&](const Notice& n) { told.push_back(n.title + "|" + n.text); });
  std::vector<std::string> read;
  for (const SetRow& r : mbset().members) read.push_back(r.KNAME);
  EXPECT_EQ(read, (std::vector<std::string>{"A", "D"}));
  EXPECT_EQ(told, (std::vector<std::string>{
                      "Uyarı...|Setin tanımında (DESCRI) denetim karakteri var: \"Set?[2J?bir\"! Bu karakterler "
                      "boşluk olarak okundu; set kaydedilince tanım \"Set [2J bir\" olarak yazılır.",
                      "Uyarı...|\"B?\" formülünün kaydında (KNAME) denetim karakteri var! Formül sete alınmadı.",
                      "Uyarı...|\"C\" formülünün kaydında (DFPAN) denetim karakteri var! Formül sete alınmadı.",
                  }));
  EXPECT_EQ(mbset().CMBSETTANIM, "Set [2J bir");
  EXPECT_TRUE(script->shown().empty());
}

// The records a set file holds are saved as the user made them: a record the
// set refused (record 1 among them, whose description is still the set's) and
// a row whose formula file is missing go back byte for byte at their places;
// a readable row is written from its texts. Once rows are taken out, the
// refused records keep their record numbers as far as the set reaches.
TEST_F(SetTest, RefusedRecordsAndMissingRowsGoBackAsTheyWereRead) {
  ASSERT_TRUE(write_file(dir / "A.QXD", formula_a()));
  const fs::path p = dir / "S.QEN";
  ASSERT_TRUE(CREATE_MB_DATAFILE(p));
  DbfTable t;
  ASSERT_TRUE(t.open(p, OpenOptions{false, false}));
  const std::vector<std::array<std::string, 4>> records = {
      {"X", "abc", "A.QXD", "Kis"},        {" A", "      10", "A.QXD", "kayit 2"}, {"M", "      7.500", "M.QXD", "not"},
      {"B\x07", "1", "A.QXD", "eski"}, {"C", "2", "A.QXD", ""}};
  {
    // Records no program writes, as another tool left them.
    const test::OutsideWrites other_tool;
    ASSERT_TRUE(t.go_top());
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(t.append());
      }
      for (int f = 0; f < 4; ++f) ASSERT_TRUE(t.put_raw(f + 1, records[i][std::size_t(f)]));
    }
    ASSERT_TRUE(t.commit());
  }
  auto stored = [&] {
    std::vector<std::string> out;
    for (t.go_top(); !t.eof(); t.skip())
      out.push_back(t.get_raw(1) + "|" + t.get_raw(2) + "|" + t.get_raw(3) + "|" + t.get_raw(4));
    return out;
  };
  const std::vector<std::string> before = stored();

  std::vector<Notice> told;
  READSETDATA(mbset(), t, [&](const Notice& n) { told.push_back(n); });
  std::vector<std::string> read;
  for (const SetRow& r : mbset().members) read.push_back(r.KNAME + (r.missing ? " (yok)" : ""));
  EXPECT_EQ(read, (std::vector<std::string>{"A", "M (yok)", "C"}));
  EXPECT_EQ(mbset().CMBSETTANIM, "Kis");
  EXPECT_EQ(told.size(), 3u) << boxes(told);

  ASSERT_TRUE(DOSAVE(mbset(), t));
  std::vector<std::string> want = before;
  want[1] = pad_right("A", 15) + "|" + pad_right("10", 11) + "|" + pad_right("A.QXD", 50) + "|" + std::string(20, ' ');
  EXPECT_EQ(stored(), want);

  // Row A taken out: the refused records stay records 1 and 4.
  mbset().members.erase(mbset().members.begin());
  ASSERT_TRUE(DOSAVE(mbset(), t));
  EXPECT_EQ(stored(), (std::vector<std::string>{before[0], before[2], before[4], before[3]}));
  t.close();
}

// A formula file whose header counts fewer records than it holds cannot be
// read: the set asks about it as about any other unreadable formula.
TEST_F(SetTest, AFormulaWhoseHeaderCountsTooFewRecordsIsUnreadable) {
  ASSERT_TRUE(write_file(dir / "A.QXD", formula_a()));
  ASSERT_TRUE(write_file(dir / "B.QXD", formula_b()));
  {
    std::fstream f(dir / "B.QXD", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write("\0\0\0\0", 4);
  }
  const std::vector<SetRow> rows{{"A", "10", "A.QXD"}, {"B", "5", "B.QXD"}};
  std::vector<std::string> why;
  auto members = READFASOBJARR(rows, nullptr, [&](const std::vector<UnreadableFormula>& unreadable, std::size_t) {
    for (const UnreadableFormula& f : unreadable) why.push_back(f.why);
    return true;
  });
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 2u);
  EXPECT_FALSE((*members)[0].unreadable);
  EXPECT_TRUE((*members)[1].unreadable);
  EXPECT_EQ(why, (std::vector<std::string>{"Dosya bozuk: B.QXD: dosya başlıktaki 0 kayıttan uzun (başlığın saymadığı "
                                           "4 kayıt var)"}));
}

// A formula alone may produce what 11 characters with 3 decimals show; beside
// others, what their total leaves of it.
TEST(ProductionAmount, TheLargestAmountIsWhatTheSetsTotalsShow) {
  const std::string alone = "X formülünün üretim miktarı (10000000 ton) pencerelerde ve raporlarda gösterilemez: en "
                            "fazla 9999999.999 ton kabul edilir.";
  EXPECT_EQ(amount_too_large("X", "9999999.999", 0), "");
  EXPECT_EQ(amount_too_large(" X ", " 10000000 ", 0), alone);
  EXPECT_EQ(amount_too_large("X", "4999999.999", 5000000), "");
  EXPECT_NE(amount_too_large("X", "5000000", 5000000).find("bu formül için en fazla 4999999.999 ton"),
            std::string::npos);
}

TEST_F(SetTest, ReadingNeverDeletesAMissingFormula) {
  ScopedScriptedMessages script;
  ASSERT_TRUE(write_file(dir / "A.QXD", formula_a()));
  fs::path p = dir / "S.QEN";
  ASSERT_TRUE(CREATE_MB_DATAFILE(p));
  DbfTable t;
  ASSERT_TRUE(t.open(p, OpenOptions{false, false}));
  mbset().take_rows({{"A", "10", "A.QXD"}, {"B", "5", "B.QXD"}, {"X", "1", "../A.QXD"}, {"", "1", "C.QXD"}});
  mbset().CMBSETTANIM = "Tanım";
  ASSERT_TRUE(DOSAVE(mbset(), t));
  const std::string before = zeva::test::read_file(p);

  mbset() = SetDocument{};
  std::vector<Notice> told;
  READSETDATA(mbset(), t, [&](const Notice& n) { told.push_back(n); });
  t.close();
  const auto& rows = mbset().members;
  ASSERT_EQ(rows.size(), 3u);  // the record without a code is passed over
  EXPECT_FALSE(rows[0].missing);
  EXPECT_TRUE(rows[1].missing);
  EXPECT_TRUE(rows[2].missing);  // not a single file name: refused, nothing opened
  EXPECT_EQ(mbset().CMBSETTANIM, "Tanım");
  EXPECT_TRUE(mbset().has_missing());
  EXPECT_NE(boxes(told).find("Dikkat...|B.QXD Formül dosyası yok!"), std::string::npos) << boxes(told);
  EXPECT_NE(boxes(told).find("Hata...|\"../A.QXD\" dosya adı olarak kullanılamaz!"), std::string::npos) << boxes(told);
  EXPECT_TRUE(script->shown().empty());
  EXPECT_EQ(zeva::test::read_file(p), before);  // nothing deleted, nothing packed

  // The missing rows get placeholders without a question; the merge leaves them out.
  auto objs = READFASOBJARR(mbset().rows(), nullptr, {});
  ASSERT_TRUE(objs);
  ASSERT_EQ(objs->size(), 3u);
  EXPECT_EQ((*objs)[0].object->RESULT, 1);
  EXPECT_TRUE((*objs)[1].object->placeholder());
  mbset().members = *objs;
  mbset().merged = AUGMENTATION(mbset());
  EXPECT_EQ(mbset().merged.ingredients.size(), 2u);
  EXPECT_EQ(mbset().members.size(), 3u);
}

TEST_F(SetTest, UnusableFormulaAsksAndYesKeepsItUnread) {
  ASSERT_TRUE(write_file(dir / "A.QXD", formula_a()));
  Formula none = formula_b();
  for (FormulaConstraint& c : none.constraints) c.cells[BMKCOZUM] = blank11();  // saved solution only for ingredients
  ASSERT_TRUE(write_file(dir / "B.QXD", none));
  ASSERT_TRUE(write_file(dir / "C.QXD", formula_b()));
  const std::vector<SetRow> rows = {{"A", "10", "A.QXD"}, {"B", "5", "B.QXD"}, {"C", "2", "C.QXD"}};

  struct Asked {
    std::vector<UnreadableFormula> unreadable;
    std::size_t read;
  };
  std::vector<Asked> asked;
  auto answer = [&](bool yes) {
    return [&asked, yes](const std::vector<UnreadableFormula>& unreadable, std::size_t read) {
      asked.push_back({unreadable, read});
      return yes;
    };
  };
  {
    // Yes keeps the row in the set, unread: a placeholder that the merge and the
    // solve leave out.
    auto members = READFASOBJARR(rows, nullptr, answer(true));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0].object->SFKOD, "A");
    EXPECT_FALSE((*members)[0].unreadable);
    EXPECT_EQ((*members)[1].KNAME, "B");
    EXPECT_TRUE((*members)[1].unreadable);
    EXPECT_TRUE((*members)[1].object->placeholder());
    EXPECT_EQ((*members)[2].object->SFKOD, "C");
    mbset().members = *members;
    EXPECT_EQ(mbset().formula(1), nullptr);
    EXPECT_FALSE(mbset().has_missing());  // the set can still be solved
    EXPECT_EQ(AUGMENTATION(mbset()).ingredients.size(), formula_a().ingredients.size() + formula_b().ingredients.size());
    ASSERT_EQ(asked.size(), 1u) << "asked once, after every formula was read";
    ASSERT_EQ(asked[0].unreadable.size(), 1u);
    EXPECT_EQ(asked[0].unreadable[0].row.KNAME, "B");
    EXPECT_EQ(asked[0].unreadable[0].why, "B.QXD dosyasında kayıtlı çözüm yok!");
    EXPECT_EQ(asked[0].read, 2u);
    EXPECT_EQ(unreadable_question(asked[0].unreadable),
              "B(B.QXD) Kod'lu formül okunamadı: B.QXD dosyasında kayıtlı çözüm yok!\r\n\r\nDevam edilirse formül "
              "sette kalır: okunamadığı sürece çözüme katılmaz, set kaydedilince set dosyasına okunduğu gibi yazılır "
              "(setten Formül Ekle-Çıkar ile çıkarılabilir).\r\n\r\nBuna rağmen, devam edilsin mi?");
  }
  {
    EXPECT_FALSE(READFASOBJARR(rows, nullptr, answer(false)));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(READFASOBJARR(rows, nullptr, {}));  // nobody to ask: the load is abandoned
  }
  {
    // Two formulas unread: one question names both, each with why.
    ASSERT_TRUE(write_file(dir / "C.QXD", none));
    asked.clear();
    ASSERT_TRUE(READFASOBJARR(rows, nullptr, answer(true)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].read, 1u);
    EXPECT_EQ(unreadable_question(asked[0].unreadable),
              "2 formül okunamadı:\r\n\r\nB(B.QXD): B.QXD dosyasında kayıtlı çözüm yok!\r\nC(C.QXD): C.QXD "
              "dosyasında kayıtlı çözüm yok!\r\n\r\nDevam edilirse bu formüller sette kalır: okunamadıkları sürece "
              "çözüme katılmaz, set kaydedilince set dosyasına okundukları gibi yazılır (setten Formül Ekle-Çıkar ile "
              "çıkarılabilir).\r\n\r\nBuna rağmen, devam edilsin mi?");
  }
}

TEST_F(SetTest, FormulaObjectAcceptanceKeepsRowsWithoutLimits) {
  ScopedScriptedMessages script;
  // One-row matrix: too little data.
  Formula thin = make_formula({ym(1, "Arpa", 4, "", "", "100.000"), ym(2, "Soya", 9, "", "", "0.000")},
                              {bm(1, "AGIRLIK", "%", "100.0000", "", "100.0000")});
  ASSERT_TRUE(write_file(dir / "T.QXD", thin));
  SFD_MANUPLATION t(nullptr, "T.QXD", "T");
  EXPECT_EQ(t.RESULT, 0);
  EXPECT_EQ(boxes(t.failure), "Hata...|T.QXD dosyasına yeterli veri girişi yapılmamış!\n");
  EXPECT_TRUE(script->shown().empty());

  // Rows without limits stay in the object, as in its file: the set's solve
  // leaves them out of its programme and still gives them their values, and a
  // save of the set writes the formula back whole.
  Formula f = formula_a();
  f.constraints[1].cells[BMLLIMIT] = blank11();  // KM idle
  f.add_constraint(bm(4, "METIONIN+SISTIN", "%", "", "", "0.5000"));
  f.add_constraint(bm(5, "LIZIN", "%", "", "", "1.0000"));
  f.add_constraint(bm(6, "KALSIYUM", "%", "", "", "1.0000"));
  f.add_constraint(bm(101, "TAHIL_Grp", "%"));
  f.add_constraint(bm(102, "HP/KM", "Oran"));
  f.add_constraint(bm(103, "KM/HP", "Oran"));
  f.add_constraint(bm(104, "YAG_Kmb", "%"));
  f.add_constraint(bm(105, "METIONIN+SIS/LIZIN", "Oran", "0.5000"));
  ASSERT_TRUE(write_file(dir / "I.QXD", f));
  SFD_MANUPLATION o(nullptr, "I.QXD", "I");
  ASSERT_EQ(o.RESULT, 1) << boxes(*script);
  EXPECT_EQ(row_names(o.constraints), (Texts{"AGIRLIK", "KM", "HP", "METIONIN+SISTIN", "LIZIN", "KALSIYUM", "TAHIL_Grp", "HP/KM",
                                 "KM/HP", "YAG_Kmb", "METIONIN+SIS/LIZIN"}));
  EXPECT_TRUE(o.invariants_hold());
  EXPECT_FALSE(o.LFBMDEG() || o.LFMATDEG());
  EXPECT_FALSE(o.LFDEG());
  EXPECT_TRUE(o.LFRENABLED);
}

TEST_F(SetTest, OldLayoutFormulaIsConvertedBesideAndAccepted) {
  ScopedScriptedMessages script;
  FakeReference ref;
  ref.nutrient(1, "AGIRLIK", "%");
  ref.nutrient(3, "HP", "%");
  ref.ingredient(12, "Arpa", "4.000", true, {1, 11});
  ref.ingredient(14, "Mısır", "5.000", true, {1, 8});
  ref.install();
  auto write_old = [&](const fs::path& p) {
    int rc = 0;
    std::string out = python(R"(
import dbf, os
t = dbf.Table(')" + p.string() + R"(.dbf', 'YMADI C(30); YMFIAT C(11); YMSABIT C(11); YMALTLIM C(11); YMUSTLIM C(11); YMKCOZUM C(11); BMADI C(25); BMBIRIM C(11); BMSABIT C(11); BMALTLIM C(11); BMUSTLIM C(11); BMKCOZUM C(11); YMBMAT C(1284)', dbf_type='clp', codepage='cp1254')
t.open(dbf.READ_WRITE)
b = ' ' * 11
t.append(('Arpa', '      4.500', b, b, b, '     70.000', 'AGIRLIK', '%', '   100.0000', b, b, '   100.0000', '     1.0000,     1.0000,'))
t.append(('Mısır', '      5.500', b, b, b, '     30.000', 'HP', '%', b, '    10.0000', b, '    10.1000', '    11.0000,     8.0000,'))
t.append(('', b, b, b, b, b, '', b, b, b, b, b, 'Prm_Bilgileri_Kaydi'))
t.append(('', b, b, b, b, b, '', b, b, b, b, b, 'K,1000.00,TL,Kg,'))
t.close()
os.rename(')" + p.string() + R"(.dbf', ')" + p.string() + R"(')
)", &rc);
    ASSERT_EQ(rc, 0) << out;
  };

  fs::path old_file = dir / "ESKI.QXD";
  write_old(old_file);
  const std::string before = zeva::test::read_file(old_file);
  auto files_in_dir = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
  // Nobody to ask, or the answer no: nothing is written.
  std::vector<std::string> asked;
  auto answer = [&asked](bool yes) {
    return [&asked, yes](const std::string& q) {
      asked.push_back(q);
      return yes;
    };
  };
  for (bool ask : {false, true}) {
    SFD_MANUPLATION o(nullptr, "ESKI.QXD", "E", ask ? ConfirmConversion(answer(false)) : ConfirmConversion());
    EXPECT_EQ(o.RESULT, 0);
    EXPECT_TRUE(o.failure.empty()) << boxes(o.failure);
    EXPECT_EQ(zeva::test::read_file(old_file), before);
    EXPECT_EQ(files_in_dir(), 1);
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "ESKI.QXD veri dosyası programın eski bir sürümünün biçiminde.\r\n\r\n"
                      "Yeni biçime dönüştürülsün mü? Eski dosya ESKI.ESK adıyla saklanır.");

  // Copy-back fails: the old file stays as it was, no copy is left behind.
  {
    test::ScopedIoFault fault(test::fail_renames);
    SFD_MANUPLATION o(nullptr, "ESKI.QXD", "E", answer(true));
    EXPECT_EQ(o.RESULT, 0);
    EXPECT_NE(boxes(o.failure).find("dosyası oluşturulamadı..."), std::string::npos) << boxes(o.failure);
  }
  EXPECT_EQ(zeva::test::read_file(old_file), before);
  EXPECT_EQ(files_in_dir(), 1);

  // Converted: a 16-field file in its place, the old one kept beside it, saved
  // solution kept, accepted.
  SFD_MANUPLATION o(nullptr, "ESKI.QXD", "E", answer(true));
  ASSERT_EQ(o.RESULT, 1) << boxes(o.failure);
  EXPECT_EQ(zeva::test::read_file(dir / "ESKI.ESK"), before);
  EXPECT_EQ(row_names(o.ingredients), (Texts{"Arpa", "Mısır"}));
  EXPECT_EQ(row_code(o.ingredients[1].cells), 14);
  EXPECT_EQ(o.AFDEFPARMS, default_parameters());
  EXPECT_EQ(files_in_dir(), 2);
  std::string out = python(R"(
import dbfread
t = dbfread.DBF(')" + old_file.string() + R"(', encoding='cp1254')
r = list(t)
print(len(t.fields), r[1]['YMADI'], r[1]['YMKOD'], r[1]['YMSTOKVY'], r[1]['YMKCOZUM'].strip(), r[1]['BMKCOZUM'].strip())
)");
  EXPECT_EQ(out, "16 Mısır 14 True 30.000 10.1000\n");
}

TEST_F(SetTest, MergeBuildsBlockDiagonalArrays) {
  SFD_MANUPLATION a, b;
  static_cast<Formula&>(a) = formula_a();
  static_cast<Formula&>(b) = formula_b();
  a.SFKOD = "A";
  b.SFKOD = "A_B";
  MultiMixArrays m = merge_formulas({&a, &b});
  ASSERT_TRUE(m.invariants_hold());
  ASSERT_EQ(m.MB_ACMATRIX.size(), 5u);
  ASSERT_EQ(m.MB_ACMATRIX[0].size(), 5u);
  for (std::size_t r = 0; r < 5; ++r)
    for (std::size_t c = 0; c < 5; ++c) {
      const bool in_a = r < 3 && c < 2, in_b = r >= 3 && c >= 2;
      if (in_a) EXPECT_EQ(m.MB_ACMATRIX[r][c], a.ACFMATRIX[r][c]);
      else if (in_b) EXPECT_EQ(m.MB_ACMATRIX[r][c], b.ACFMATRIX[r - 3][c - 2]);
      else EXPECT_EQ(m.MB_ACMATRIX[r][c], "     0.0000") << r << "," << c;
    }
  EXPECT_EQ(m.ingredients[0].name, "A_Arpa");
  EXPECT_EQ(m.ingredients[2].cells[YMNAME], "A_B_Arpa");
  EXPECT_EQ(m.constraints[3].name, "A_B_AGIRLIK");
  EXPECT_EQ(merged_parts(m.ingredients, &MergedIngredient::formula), (Texts{"A", "A", "A_B", "A_B", "A_B"}));
  // Company from B (A has none), currency from A, preparer blank.
  EXPECT_EQ(m.MB_ADEFPARMS[0], pad_right("Yem A.Ş.", 40));
  EXPECT_EQ(m.MB_ADEFPARMS[1], std::string(20, ' '));
  EXPECT_EQ(m.MB_ADEFPARMS[2], "TL");
}

TEST_F(SetTest, WriteBackTouchesOnlyItsFormulaAndAddsGainedRows) {
  auto a = std::make_shared<SFD_MANUPLATION>();
  auto b = std::make_shared<SFD_MANUPLATION>();
  static_cast<Formula&>(*a) = formula_a();
  static_cast<Formula&>(*b) = formula_b();
  a->SFKOD = "A";
  b->SFKOD = "A_B";
  mbset().members = {{{"A", "1", "A.QXD"}, a}, {{"A_B", "1", "A_B.QXD"}, b}};
  mbset().merged = AUGMENTATION(mbset());
  const MultiMixArrays before = mbset().merged;

  // Edit A in the single-formula model: new price, first ingredient and the KM
  // row removed, one ingredient and one row gained.
  GETSFORMULAARRS(sb(), reader(), *a);
  OpenFormula& m = sb();
  m.ingredients[1].cells[YMPRICE] = num(9.9, 3);
  m.constraints[2].cells[BMLLIMIT] = num(19);
  m.DELAKTYMSATS(1);
  m.DELLAKTBMSATS(2);
  std::size_t k = m.add_ingredient(ym(7, "Yulaf", 3.1), false);
  m.ACFMATRIX[0][k] = num(1);
  m.ACFMATRIX[1][k] = num(12.5);
  std::size_t j = m.add_constraint(bm(5, "LIZIN", "%", "0.9000"));
  m.ACFMATRIX[j] = {num(0.4), num(0.3)};
  RESET_MB_ACYMGIR(mbset(), m);
  RESET_MB_ACBMGIR(mbset(), m);

  const MultiMixArrays& after = mbset().merged;
  ASSERT_TRUE(after.invariants_hold());
  EXPECT_EQ(merged_parts(after.ingredients, &MergedIngredient::name),
            (Texts{"A_Soya", "A_Yulaf", "A_B_Arpa", "A_B_Mısır", "A_B_Kepek"}));
  EXPECT_EQ(merged_parts(after.constraints, &MergedConstraint::name),
            (Texts{"A_AGIRLIK", "A_HP", "A_LIZIN", "A_B_AGIRLIK", "A_B_HP"}));
  // A kept row's price is the set's: the set-wide rows hand it on, not the formula.
  EXPECT_EQ(after.ingredients[0].cells[YMPRICE], before.ingredients[1].cells[YMPRICE]);
  EXPECT_EQ(trim(after.constraints[1].cells[BMLLIMIT]), "19.0000");
  EXPECT_EQ(after.ingredients[1].in_stock, false);
  // B's rows and its block are untouched.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after.ingredients[2 + i], before.ingredients[2 + i]);
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(after.MB_ACMATRIX[3 + r][2 + c], before.MB_ACMATRIX[3 + r][2 + c]);
  // The gained column and row carry A's values inside A's block, filler outside.
  EXPECT_EQ(trim(after.MB_ACMATRIX[1][1]), "12.5000");
  EXPECT_EQ(after.MB_ACMATRIX[3][1], "     0.0000");
  EXPECT_EQ(trim(after.MB_ACMATRIX[2][0]), "0.4000");  // LIZIN x Soya
  EXPECT_EQ(after.MB_ACMATRIX[2][3], "     0.0000");
  EXPECT_EQ(after.constraints[2].unit, "%");
}

TEST_F(SetTest, EditedFormulaSavedWithoutSolveIsStillAccepted) {
  ScopedScriptedMessages script;
  ASSERT_TRUE(write_file(dir / "A.QXD", formula_a()));
  ASSERT_TRUE(write_file(dir / "B.QXD", formula_b()));
  mbset().take_rows({{"A", "10", "A.QXD"}, {"B", "5", "B.QXD"}});
  auto objs = READFASOBJARR(mbset().rows(), nullptr, {});
  ASSERT_TRUE(objs && objs->size() == 2);
  mbset().members = *objs;

  GETSFORMULAARRS(sb(), reader(), *mbset().members[0].object);
  sb().ingredients[0].cells[YMULIMIT] = num(55, 3);
  sb().mark_changed(formula::Formula::kIngredients);
  RESETSFOBJECT(mbset(), sb(), nullptr, 1, "A");
  EXPECT_TRUE(mbset().LSETDEG());
  EXPECT_FALSE(sb().LSETFDEG());
  // The stored object is a copy: later edits of the model do not reach it.
  sb().ingredients[0].cells[YMULIMIT] = num(1, 3);
  EXPECT_EQ(trim(mbset().members[0].object->ingredients[0].cells[YMULIMIT]), "55.000");

  {
    // Saved as the set's Kaydet saves it: in a change of the formulas' folder.
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(dir, &why)) << why;
    ASSERT_TRUE(write_changed_formulas(mbset()));
  }
  EXPECT_FALSE(mbset().LSETDEG());
  EXPECT_FALSE(mbset().members[0].object->LFDEG());
  SFD_MANUPLATION again(nullptr, "A.QXD", "A");
  ASSERT_EQ(again.RESULT, 1) << boxes(again.failure);
  EXPECT_EQ(trim(again.ingredients[0].cells[YMULIMIT]), "55.000");
  EXPECT_EQ(trim(again.ingredients[0].cells[YMKCOZUM]), "60.000");

  // Appending one past the end.
  RESETSFOBJECT(mbset(), sb(), nullptr, 3, "C");
  ASSERT_EQ(mbset().members.size(), 3u);
  EXPECT_EQ(mbset().members[2].object->SFKOD, "C");
}

TEST_F(SetTest, FormulaListAndCodeLookup) {
  mbset().take_rows({{"A", "1", "A.QXD"}, {"", "1", "X.QXD"}, {"AB", "1", "AB.QXD"}});
  EXPECT_EQ(GETCBARRAY(mbset()), (Texts{"Tüm Formüller", " 1.- A", " 3.- AB"}));
  EXPECT_EQ(GETSFKODPOS(mbset(), "AB"), 3u);
  EXPECT_EQ(GETSFKODPOS(mbset(), "A"), 1u);
  EXPECT_EQ(GETSFKODPOS(mbset(), "ABC"), 0u);
}

} // namespace
