// The field-ciphering server of the reference matrix and the one-time ciphering.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "shared_tables/cipher_server.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "common/folder_change.h"
#include "common/turkish_text.h"
#include "platform/file_guard.h"
#include "platform/settings.h"
#include "platform/text_cipher.h"
#include "tables_fixture.h"
#include "support/test_env.h"
#include "support/held_folder.h"
#include "support/short_waits.h"

namespace zeva {
namespace {

using tables_test::make_table;
using tables_test::run_python;
using tables_test::TablesTest;

bool has_a_letter(const std::string& s) {
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

std::string num(const char* v) {  // right-aligned in 11 characters
  std::string s(v);
  return std::string(11 - s.size(), ' ') + s;
}

// KOD YM_ADI FIATI STOKDA GRUBU AGIRLIK KM HP ME YAG
const TableStructure& matrix() {
  static const TableStructure s = matrix_structure({"AGIRLIK", "KM", "", "HP", "ME", "YAG"}, RepeatedAbbreviation::Drop);
  return s;
}

std::vector<FieldValue> plain_row(double kod, const char* name, const char* price, bool stock, const char* hp) {
  return {kod, std::string(name), num(price), stock, std::string("TAHIL"), num("1.0000"), num("88.00"),
          num(hp), num("2950"), std::string(11, ' ')};
}

class Matrix : public TablesTest {
protected:
  std::filesystem::path path() { return folder_set().FARMFOLDER / "ZVAREFMAT.DBF"; }
  void TearDown() override {
    servers().RMSERVER.reset();
    append_retry_hooks() = AppendRetryHooks{};
  }
};

TEST_F(Matrix, LayoutsOfTheReferenceTables) {
  std::vector<std::string> names;
  for (const FieldSpec& f : matrix()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU", "AGIRLIK", "KM", "HP",
                                             "ME", "YAG"}));
  EXPECT_EQ(matrix_structure({"KM", "HP", "KM"}, RepeatedAbbreviation::Keep).size(), 8u);
  EXPECT_EQ(matrix_structure({"KM", "HP", "km "}, RepeatedAbbreviation::Drop).size(), 7u);

  // The field list follows the nutrient table; a blank abbreviation has no field.
  make_table(folder_set().FARMFOLDER / "ZVABMDESC.DBF", nutrient_structure(15),
             {{1.0, std::string("Ağırlık"), std::string("AGIRLIK")},
              {2.0, std::string("Kuru madde"), std::string("  KM  ")},
              {3.0, std::string("Notsuz"), std::string("")},
              {4.0, std::string("Protein"), std::string("HP")}});
  std::vector<std::string> fields;
  for (const FieldSpec& f : matrix_structure(nutrient_abbreviations(nullptr, nullptr), RepeatedAbbreviation::Keep))
    fields.push_back(f.name);
  EXPECT_EQ(fields, (std::vector<std::string>{"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU", "AGIRLIK", "KM", "HP"}));
  std::filesystem::remove(folder_set().FARMFOLDER / "ZVABMDESC.DBF");
  bool opened = true;
  Notice failure;
  EXPECT_TRUE(nutrient_abbreviations(&opened, &failure).empty());
  EXPECT_FALSE(opened);
  EXPECT_EQ(failure.text, "ZVABMDESC.DBF dosyası yok..!");
  const TableStructure flags = flag_structure(12);
  ASSERT_EQ(flags.size(), 53u);
  EXPECT_EQ(flags[3], (FieldSpec{"1", 'L', 1, 0}));
  EXPECT_EQ(flags[52], (FieldSpec{"50", 'L', 1, 0}));

  // Every layout makes a table other xBase readers take as it is (made as a
  // new farm's tables are, in a change of the farm's folder).
  const std::filesystem::path dir = folder_set().FARMFOLDER;
  FolderChange change;
  std::string why;
  ASSERT_TRUE(change.begin(dir, &why)) << why;
  ASSERT_TRUE(DbfTable::create(dir / "ZVAREFMAT.DBF", matrix()));
  ASSERT_TRUE(DbfTable::create(dir / "ZVABMDESC.DBF", nutrient_structure(15)));
  ASSERT_TRUE(DbfTable::create(dir / "ZVAHATUKOD.DBF", animal_type_structure()));
  ASSERT_TRUE(DbfTable::create(dir / "ZVAHTBMSPEC.DBF", flags));
  int rc = 0;
  std::string out = run_python(
      "import dbfread\n"
      "for n in ['ZVAREFMAT','ZVABMDESC','ZVAHATUKOD','ZVAHTBMSPEC']:\n"
      "  t=dbfread.DBF('" + dir.string() + "/'+n+'.DBF')\n"
      "  print(n, t.encoding, ' '.join('%s:%s%d' % (f.name,f.type,f.length) for f in t.fields))\n",
      &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("ZVAREFMAT cp1254 KOD:N3 YM_ADI:C30 FIATI:C11 STOKDA:L1 GRUBU:C11 AGIRLIK:C11 KM:C11 HP:C11"),
            std::string::npos) << out;
  EXPECT_NE(out.find("ZVABMDESC cp1254 KOD:N3 NAME:C30 ABRRE:C15 UNIT:C11 DECIM:N3"), std::string::npos) << out;
  EXPECT_NE(out.find("ZVAHATUKOD cp1254 KOD:N3 HTNAME:C40"), std::string::npos) << out;
  EXPECT_NE(out.find("ZVAHTBMSPEC cp1254 KOD:N3 BMNAME:C30 ABRRE:C12 1:L1 2:L1"), std::string::npos) << out;
  EXPECT_NE(out.find("50:L1"), std::string::npos) << out;
}

TEST_F(Matrix, ServerCiphersTextsOutsideTheNoEncryptList) {
  make_table(path(), matrix(), {{1.0}});
  // Written as the matrix editor writes it: in a change of the farm's folder.
  FolderChange change;
  std::string why;
  ASSERT_TRUE(change.begin(folder_set().FARMFOLDER, &why)) << why;
  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));
  CRYPTDBSERVER& rm = *servers().RMSERVER;
  EXPECT_EQ(rm.NOENCRYPT(), (std::vector<std::string>{"KOD", "YM_ADI", "STOKDA", "GRUBU", "AGIRLIK"}));
  struct Case {
    const char* field;
    FieldValue value;
    bool ciphered;
  };
  const Case cases[] = {
      {"FIATI", num("12.5000"), true},         {"KM", num("-0.25"), true},
      {"HP", std::string("abc çğü"), true},    {"ME", std::string(11, ' '), false},
      {"AGIRLIK", num("1.0000"), false},       {"YM_ADI", std::string("Mısır (sarı)"), false},
      {"GRUBU", std::string("TAHIL"), false},  {"KOD", 7.0, false},
      {"STOKDA", true, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rm.FIELDPUT(c.field, c.value)) << c.field;
    FieldValue back = rm.FIELDGET(c.field);
    if (auto* s = std::get_if<std::string>(&c.value)) {
      std::string padded = *s + std::string(rm.get_text(c.field).size() - s->size(), ' ');
      EXPECT_EQ(std::get<std::string>(back), padded) << c.field;
      EXPECT_EQ(rm.get_text(c.field).size(), padded.size()) << c.field;
      EXPECT_EQ(rm.get_text(c.field) != padded, c.ciphered) << c.field;
    } else {
      EXPECT_EQ(back, c.value) << c.field;
    }
    // By number the same as by name.
    EXPECT_EQ(rm.FIELDGET(rm.field_pos(c.field)), back) << c.field;
  }
  EXPECT_TRUE(has_a_letter(rm.get_text("FIATI")));
  EXPECT_EQ(rm.get_text("AGIRLIK"), num("1.0000"));  // stored plain
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rm.FIELDGET("NOSUCH")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rm.FIELDGET(99)));
  EXPECT_FALSE(rm.FIELDPUT("NOSUCH", std::string("1")));
  servers().RMSERVER.reset();  // written before the change ends
}

TEST_F(Matrix, ISRMCRYPT) {
  EXPECT_FALSE(ISRMCRYPT("12.5000"));
  EXPECT_FALSE(ISRMCRYPT("1.0000088.00"));
  EXPECT_FALSE(ISRMCRYPT(""));
  for (const char* s : {"12,5", "-0.25", "12a", "1 2"}) EXPECT_TRUE(ISRMCRYPT(s)) << s;
}

TEST_F(Matrix, JudgementOfPlainAndCipheredMatrices) {
  const std::string blank(11, ' ');
  const std::string key = matrix_cipher_key();
  auto row = [&](std::string price, std::string km, std::string hp, std::string me) {
    return std::vector<FieldValue>{1.0, std::string("X"), price, true, std::string("G"), num("1.0000"), km, hp, me,
                                   blank};
  };
  struct Case {
    const char* what;
    std::vector<std::vector<FieldValue>> rows;
    MatrixState expect;
  };
  const std::string c1 = text_cipher(num("12.50"), key), c2 = text_cipher(num("88.00"), key);
  const std::vector<Case> cases = {
      {"plain numbers", {row(num("12.50"), num("88.00"), num("3.5"), blank)}, MatrixState::Plain},
      {"negative values are numbers", {row(num("-1.5"), blank, blank, blank)}, MatrixState::Plain},
      {"first record without values", {row(blank, blank, blank, blank), row(blank, num("88"), blank, blank)},
       MatrixState::Plain},
      {"nothing to cipher", {row(blank, blank, blank, blank), row(blank, blank, blank, blank)}, MatrixState::Empty},
      {"no records", {}, MatrixState::Empty},
      {"ciphered; plain AGIRLIK does not count", {row(c1, c2, blank, blank)}, MatrixState::Ciphered},
      {"one odd plain value among numbers", {row(num("12.50"), std::string("n/a"), num("3"), blank)},
       MatrixState::Plain},
      {"a tie is never ciphered", {row(num("12.50"), std::string("n/a"), blank, blank)}, MatrixState::Ciphered},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path p = root / ("judge" + std::to_string(n++) + ".DBF");
    make_table(p, matrix(), c.rows);
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    EXPECT_EQ(judge_matrix(t), c.expect) << c.what;
  }

  // A deleted first record is looked past.
  const std::filesystem::path p = root / "judge_deleted.DBF";
  make_table(p, matrix(), {row(c1, c2, blank, blank), row(num("1"), num("2"), num("3"), blank)});
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  t.go_top();
  t.delete_record();
  EXPECT_EQ(judge_matrix(t), MatrixState::Plain);
}

TEST_F(Matrix, PlainMatrixIsCipheredOnceKeepingRecordsAndPlainFields) {
  make_table(path(), matrix(),
             {plain_row(1, "Mısır", "0.4500", true, "9.0"), plain_row(2, "Arpa", "0.3800", false, "11.5"),
              plain_row(3, "Silinen", "1.0000", true, "1.0"), plain_row(4, "Soya küspesi", "1.2000", true, "44.0")});
  {
    // Deleted by an earlier version, which packed nothing.
    const test::OutsideWrites earlier_version;
    DbfTable t;
    ASSERT_TRUE(t.open(path()));
    t.go_to(3);
    t.delete_record();
  }
  ASSERT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  EXPECT_TRUE(script->shown().empty());

  DbfTable stored;
  ASSERT_TRUE(stored.open(path(), OpenOptions{true, true}));
  ASSERT_EQ(stored.reccount(), 3u);  // the deleted record is gone
  const char* names[] = {"Mısır", "Arpa", "Soya küspesi"};
  stored.go_top();
  for (int i = 0; i < 3; ++i, stored.skip()) {
    EXPECT_EQ(trim_right(stored.get_text("YM_ADI")), names[i]);
    EXPECT_EQ(stored.get_text("GRUBU").substr(0, 5), "TAHIL");
    EXPECT_EQ(stored.get_text("AGIRLIK"), num("1.0000"));
    EXPECT_EQ(stored.get_text("YAG"), std::string(11, ' '));
    for (const char* f : {"FIATI", "KM", "HP", "ME"}) {
      EXPECT_FALSE(reads_as_text_number(stored.get_text(f))) << f;
      EXPECT_TRUE(has_a_letter(stored.get_text(f))) << f;
    }
  }
  stored.go_to(2);
  EXPECT_FALSE(stored.get_logical("STOKDA"));
  EXPECT_EQ(stored.get_number("KOD"), 2.0);
  stored.close();

  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));
  CRYPTDBSERVER& rm = *servers().RMSERVER;
  rm.go_to(3);
  EXPECT_EQ(rm.FIELDGET("FIATI"), FieldValue(num("1.2000")));
  EXPECT_EQ(rm.FIELDGET("HP"), FieldValue(num("44.0")));
  EXPECT_EQ(rm.FIELDGET("ME"), FieldValue(num("2950")));
  servers().RMSERVER.reset();

  // The next farm opening leaves it as it is.
  const std::string bytes = zeva::test::read_file(path());
  ASSERT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  EXPECT_EQ(zeva::test::read_file(path()), bytes);

  // Other readers still read it: structure, records, code page.
  int rc = 0;
  std::string out = run_python("import dbfread\nt=dbfread.DBF('" + path().string() +
                                   "')\nr=list(t)\nprint(t.encoding,len(r),r[2]['YM_ADI'],r[0]['AGIRLIK'].strip())",
                               &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "cp1254 3 Soya küspesi 1.0000\n");
}

TEST_F(Matrix, CipheredOrEmptyMatricesAreLeftAlone) {
  make_table(path(), matrix(), {{1.0}});  // a new matrix: one record, KOD only
  std::string bytes = zeva::test::read_file(path());
  EXPECT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  EXPECT_EQ(zeva::test::read_file(path()), bytes);

  {
    // Written as the matrix editor writes it: in a change of the farm's folder.
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(folder_set().FARMFOLDER, &why)) << why;
    ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));
    servers().RMSERVER->FIELDPUT("FIATI", num("3.25"));
    servers().RMSERVER->FIELDPUT("KM", num("90"));
    servers().RMSERVER.reset();
  }
  bytes = zeva::test::read_file(path());
  EXPECT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  EXPECT_EQ(zeva::test::read_file(path()), bytes);
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(Matrix, AFailedRewriteLeavesTheOldTableWhole) {
  make_table(path(), matrix(), {plain_row(1, "Mısır", "0.45", true, "9"), plain_row(2, "Arpa", "0.38", true, "11")});
  const std::string bytes = zeva::test::read_file(path());
  // The second append keeps failing. The rewrite holds the farm folder's
  // write lock, so nobody is asked to retry: it fails and says why.
  auto clock = std::chrono::steady_clock::time_point{};
  int appends = 0;
  append_retry_hooks().now = [&] { return clock; };
  append_retry_hooks().sleep = [&](std::chrono::milliseconds ms) { clock += ms; };
  append_retry_hooks().fault = [&]() -> std::optional<TableStatus> {
    if (++appends >= 2) return make_table_status(TableError::IoError, "disk dolu");
    return std::nullopt;
  };
  std::vector<Notice> asked;
  questions().retry = [&](const Notice& n) {
    asked.push_back(n);
    return false;
  };
  Notice failure;
  EXPECT_FALSE(REFMATCRYPT(MatrixProgram::Formulation, &failure));
  EXPECT_TRUE(asked.empty());
  EXPECT_NE(failure.text.find("disk dolu"), std::string::npos) << failure.text;
  EXPECT_EQ(zeva::test::read_file(path()), bytes);
  std::size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(folder_set().FARMFOLDER)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no half-written table left beside it
}

// Ciphering a plain matrix writes the farm's folder: beside another program's
// change of it (a thread, to the folder's lock) it waits, and past the wait it
// is refused with the table as it was; a matrix ciphered already is only
// looked at and waits for nothing.
TEST_F(Matrix, CipheringWaitsForAnotherProgramsChangeOfTheFolder) {
  make_table(path(), matrix(), {plain_row(1, "Mısır", "0.45", true, "9")});
  const std::string plain = zeva::test::read_file(path());
  const std::filesystem::path folder = folder_set().FARMFOLDER;
  {
    test::HeldFolder other(folder);
    {
      const test::ShortWaits waits(100);
      Notice failure;
      EXPECT_FALSE(REFMATCRYPT(MatrixProgram::Formulation, &failure));
      EXPECT_EQ(failure.text, folder.string() + " klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
      EXPECT_EQ(zeva::test::read_file(path()), plain);
    }
    // Waited for: once the other program's change ends, the matrix is ciphered.
    set_save_wait_notice([&](bool waiting) {
      if (waiting) other.let_go();
    });
    EXPECT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
    set_save_wait_notice(nullptr);
  }
  const std::string ciphered = zeva::test::read_file(path());
  EXPECT_NE(ciphered, plain);
  const test::HeldFolder other(folder);
  std::vector<bool> waited;
  set_save_wait_notice([&](bool waiting) { waited.push_back(waiting); });
  EXPECT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  set_save_wait_notice(nullptr);
  EXPECT_TRUE(waited.empty());
  EXPECT_EQ(zeva::test::read_file(path()), ciphered);
}

TEST_F(Matrix, MissingOrLockedMatrix) {
  struct Case {
    MatrixProgram program;
    const char* text;
  };
  for (const Case& c : {Case{MatrixProgram::Formulation, "ZVAREFMAT.DBF dosyası yok..!"},
                        Case{MatrixProgram::Maintenance, "ZVAREFMAT.DBF dosyası bulunamadı..!"}}) {
    Notice box;
    EXPECT_FALSE(REFMATCRYPT(c.program, &box));
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.title, "Uyarı...");
  }
  make_table(path(), matrix(), {plain_row(1, "Mısır", "0.45", true, "9")});
  const std::string bytes = zeva::test::read_file(path());
  {
    DbfTable holder;
    ASSERT_TRUE(holder.open(path(), OpenOptions{true, true}));
    const test::ShortWaits held_past_the_wait;
    Notice boxes[2];
    EXPECT_FALSE(REFMATCRYPT(MatrixProgram::Formulation, &boxes[0]));
    EXPECT_FALSE(RMDATAFOPEN(MatrixProgram::Formulation, &boxes[1]));
    for (const auto& box : boxes)
      EXPECT_TRUE(box.text.starts_with("ZVAREFMAT.DBF veri dosyası açılamadı! : ")) << box.text;
  }
  EXPECT_TRUE(script->shown().empty());
  EXPECT_EQ(zeva::test::read_file(path()), bytes);
}

TEST_F(Matrix, MatrixWrittenWithAnotherKeyIsRefusedByEveryOpener) {
  make_table(path(), matrix(),
             {plain_row(1, "Mısır", "0.45", true, "9"), plain_row(2, "Arpa", "0.38", true, "11.5"),
              plain_row(3, "Soya küspesi", "1.25", false, "44")});
  ASSERT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));  // ciphered with the default key
  const std::string bytes = zeva::test::read_file(path());

  auto refused = [&](const std::string& key) {
    std::unique_ptr<CRYPTDBSERVER> reader;
    Notice boxes[3];
    const bool opened = RMDATAFOPEN(MatrixProgram::Formulation, &boxes[0]) ||
                        RMDATAFOPEN(MatrixProgram::Maintenance, &boxes[1]) || open_matrix_to_read(reader, &boxes[2]);
    EXPECT_FALSE(opened) << key;
    EXPECT_FALSE(servers().RMSERVER) << key;
    for (const Notice& box : boxes) {
      EXPECT_EQ(box.title, "Hata...") << key;
      EXPECT_EQ(box.text, wrong_cipher_key_text()) << key;
    }
    // Taken for ciphered, so not ciphered a second time.
    EXPECT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr)) << key;
    EXPECT_EQ(zeva::test::read_file(path()), bytes) << key;
  };
  // Near misses of the default key, and other keys.
  for (const char* key : {"WUNG", "wunf", "WUNFX", "WUN", "A", "Anahtar-2024"}) {
    ASSERT_TRUE(write_setting(kCipherKeySetting, key));
    refused(key);
  }
  EXPECT_NE(wrong_cipher_key_text().find(kCipherKeySetting), std::string::npos);
  // No random key passes for the right one, even on a matrix of three records.
  DbfTable stored;
  ASSERT_TRUE(stored.open(path(), OpenOptions{true, true}));
  EXPECT_TRUE(matrix_key_fits(stored, kDefaultCipherKey));
  for (int i = 0; i < 2000; ++i)
    ASSERT_FALSE(matrix_key_fits(stored, "K" + std::to_string(i * 7919))) << i;
  stored.close();

  // The right key again: the matrix opens with its values.
  ASSERT_TRUE(write_setting(kCipherKeySetting, kDefaultCipherKey));
  script->clear();
  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));
  EXPECT_EQ(trim(std::get<std::string>(servers().RMSERVER->FIELDGET("HP"))), "9");
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(Matrix, PlainOrEmptyMatricesFitAnyKey) {
  ASSERT_TRUE(write_setting(kCipherKeySetting, "BASKA"));
  make_table(path(), matrix(), {{1.0}, {2.0}});
  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));  // no values at all
  servers().RMSERVER.reset();
  make_table(path(), matrix(), {plain_row(1, "Mısır", "0.45", true, "9")});
  DbfTable plain;
  ASSERT_TRUE(plain.open(path(), OpenOptions{true, true}));
  EXPECT_TRUE(matrix_key_fits(plain, "BASKA"));
  plain.close();
  // The one-time ciphering uses the setting's key, which then reads it back.
  ASSERT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));
  EXPECT_EQ(trim(std::get<std::string>(servers().RMSERVER->FIELDGET("FIATI"))), "0.45");
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(Matrix, WriteProtectionIsClearedByTheFormulationOpenerOnly) {
  make_table(path(), matrix(), {{1.0}});
  struct stat st {};
  ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
  // The maintenance opener leaves the protection alone, so its exclusive open
  // fails for every user the protection binds (root is not bound by it).
  const bool opened = RMDATAFOPEN(MatrixProgram::Maintenance, nullptr);
  if (::geteuid() != 0) {
    EXPECT_FALSE(opened);
  }
  servers().RMSERVER.reset();
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

}  // namespace
}  // namespace zeva
