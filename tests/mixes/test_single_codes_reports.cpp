// The feed-code table as the formula-code combo uses it, and the list reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/report_file.h"
#include "common/turkish_text.h"
#include "platform/folder_lock.h"
#include "reports/pdf_report.h"
#include "single_fixture.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t e = text.find("\r\n", p);
    if (e == std::string::npos) break;
    out.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

} // namespace

TEST_F(SingleMixTest, ComboListNumbersCodesAndFindsThem) {
  EXPECT_EQ(mixes::GETFKODLIST(test::scripted_notices()), (mixes::ComboEntries{{"< Karma yem kodu >", "< Karma yem kodu >"}}));
  // The first code of an empty list is number 1.
  EXPECT_EQ(mixes::next_combo_entry(mixes::GETFKODLIST(test::scripted_notices()), "BR-01   ", "BR01.QXD"),
            (std::pair<std::string, std::string>{"    1.- BR-01", "BR01.QXD"}));
  ASSERT_TRUE(mixes::ADDFEEDKOD("BR-01", "Başlangıç", "BR01.QXD", test::scripted_notices()));
  ASSERT_TRUE(mixes::ADDFEEDKOD("şk-2", "", "SK2.QXD", test::scripted_notices()));
  const mixes::ComboEntries list = mixes::GETFKODLIST(test::scripted_notices());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].first, "    1.- BR-01");
  EXPECT_EQ(list[1].second, "BR01.QXD");
  EXPECT_EQ(mixes::combo_code(list[2].first), "şk-2");
  EXPECT_EQ(mixes::combo_find(list, "ŞK-2"), 2);
  EXPECT_EQ(mixes::combo_find(list, "XX"), -1);
  EXPECT_EQ(mixes::next_combo_entry(list, "C", "C.QXD").first, "    3.- C");
  // The code of a file, by its name in any case and any folder.
  EXPECT_EQ(mixes::KODBUL(data_folder() / "br01.qxd", test::scripted_notices()), "BR-01");
  EXPECT_EQ(mixes::KODBUL(data_folder() / "YOK.QXD", test::scripted_notices()), "");
}

TEST_F(SingleMixTest, DuplicateCodeIsRefusedWhateverItsCase) {
  ASSERT_TRUE(mixes::ADDFEEDKOD("br-01", "", "A.QXD", test::scripted_notices()));
  EXPECT_FALSE(mixes::ADDFEEDKOD("BR-01", "", "B.QXD", test::scripted_notices()));
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].title, "Uyarı...");
  EXPECT_EQ(script->shown()[0].text, "BR-01 kodu mevcut...\r\n\r\nLütfen bu kodu değiştiriniz...");
  EXPECT_EQ(mixes::GETFKODLIST(test::scripted_notices()).size(), 2u);
}

TEST_F(SingleMixTest, StaleCodesGoOnlyWithConsent) {
  example("VAR.QXD");
  ASSERT_TRUE(mixes::ADDFEEDKOD("VAR", "", "VAR.QXD", test::scripted_notices()));
  ASSERT_TRUE(mixes::ADDFEEDKOD("YOK", "", "YOK.QXD", test::scripted_notices()));
  ASSERT_TRUE(mixes::ADDFEEDKOD("BOS", "", "", test::scripted_notices()));  // a code without a file stays
  script->answer(MsgAnswer::No);
  mixes::CODEANDDFCONT(test::scripted_notices(), test::scripted_questions());
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_NE(script->shown()[0].text.find("YOK - YOK.QXD"), std::string::npos);
  EXPECT_EQ(mixes::GETFKODLIST(test::scripted_notices()).size(), 4u);
  script->answer(MsgAnswer::Yes);
  mixes::CODEANDDFCONT(test::scripted_notices(), test::scripted_questions());
  const mixes::ComboEntries list = mixes::GETFKODLIST(test::scripted_notices());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(mixes::combo_code(list[1].first), "VAR");
  EXPECT_EQ(mixes::combo_code(list[2].first), "BOS");
  // Nothing stale left: no question.
  script->clear();
  mixes::CODEANDDFCONT(test::scripted_notices(), test::scripted_questions());
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(SingleMixTest, TableOfAnotherLayoutIsReportedAndKept) {
  const fs::path table = feed_code_names().table;
  {
    // Put there by another tool.
    const test::OutsideWrites other_tool;
    SFDELETE(table);
    fs::remove(feed_code_names().index);
    TableStructure st = feed_code_structure();
    st.push_back({"EK", 'C', 4, 0});
    ASSERT_TRUE(DbfTable::create(table, st));
  }
  EXPECT_FALSE(mixes::BASEFKCONTROL(test::scripted_notices()));
  ASSERT_EQ(script->shown().size(), 1u);
  DbfTable t;
  ASSERT_TRUE(t.open(table, {.shared = true, .read_only = true}));
  EXPECT_EQ(t.field_count(), 4);
}

TEST(ActiveMatrixText, BlocksPagesAndCells) {
  struct Case {
    std::size_t ingredients, rows;
    std::size_t blocks, pages_per_block;
  } cases[] = {{6, 53, 1, 1}, {7, 53, 2, 1}, {7, 54, 2, 2}, {14, 10, 3, 1}};
  for (const Case& c : cases) {
    formula::Texts names, rows;
    formula::Matrix m(c.rows);
    for (std::size_t i = 0; i < c.ingredients; ++i) names.push_back("Yem " + std::to_string(i + 1));
    for (std::size_t r = 0; r < c.rows; ++r) {
      rows.push_back("BM" + std::to_string(r + 1));
      for (std::size_t i = 0; i < c.ingredients; ++i) m[r].push_back("   " + std::to_string(r * 100 + i) + ".5   ");
    }
    const std::string text = mixes::active_matrix_text(names, rows, m, "ORNEK");
    std::size_t feeds = 0;
    for (char ch : text) feeds += ch == '\f';
    // One form feed per block end and one before each later page.
    EXPECT_EQ(feeds, c.blocks * c.pages_per_block) << c.ingredients << "x" << c.rows;
    std::string flat = text;
    std::erase(flat, '\f');
    const auto ls = lines_of(flat);
    for (const auto& l : ls) EXPECT_EQ(chars(l), 100u) << l;
    EXPECT_NE(text.find("ORNEK.QXD MATRİSİ"), std::string::npos);
    // The last block's first page line, and its last cell column blank when short.
    const std::string last_page = "Sayfa " + std::string(c.blocks < 10 ? " " : "") + std::to_string(c.blocks) + ".1";
    EXPECT_NE(text.find(last_page), std::string::npos) << last_page;
  }
  // Row 54 of block 1 starts page 2: form feed, blank line, page line, blank, blank.
  formula::Texts names{"A", "B"};
  formula::Texts rows(54, "R");
  formula::Matrix m(54, formula::Row{"1234567890123456", "  7  "});
  const std::string text = mixes::active_matrix_text(names, rows, m, "X");
  const auto at = text.find('\f');
  ASSERT_NE(at, std::string::npos);
  const auto page2 = lines_of(text.substr(at + 1));
  ASSERT_GE(page2.size(), 5u);
  EXPECT_EQ(page2[0], std::string(100, ' '));
  EXPECT_EQ(page2[1], std::string(75, ' ') + "Sayfa  1.2" + std::string(15, ' '));
  EXPECT_EQ(page2[3], std::string(100, ' '));
  // Cell rule: trimmed, right-aligned in 11, cut to 11.
  EXPECT_EQ(page2[4].substr(0, 2 + 15 + 24), "  R               12345678901           7");
}

TEST_F(SingleMixTest, ListReportsAreWrittenUnderTempData) {
  ASSERT_FALSE(fs::exists(folder_set().DATAROOT / "Temp_Data"));
  int shown = 0;
  sm().hooks.show_report = [&] { ++shown; };
  ASSERT_TRUE(sm().DOHMFIATLIST());
  const fs::path list = folder_set().DATAROOT / "Temp_Data" / "Yem_Maddesi_Fiyat_Listesi.TXT";
  EXPECT_EQ(last_report().CLASTREPFILE, list.string());
  const auto ls = lines_of(zeva::test::read_file(list));
  ASSERT_GT(ls.size(), 6u);
  EXPECT_EQ(ls[0].rfind("          ZEVA_Tuvo S 1.2 YEM MADDESİ FİYATLARI ", 0), 0u) << ls[0];
  EXPECT_NE(zeva::test::read_file(list).find("Mısır"), std::string::npos);
  EXPECT_NE(zeva::test::read_file(list).find("11.50"), std::string::npos);  // deciphered price
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(lines_of(mixes::price_list_text({})).size(), 6u);

  ASSERT_TRUE(sm().DOOPENFILE_SB(example().string()));
  ASSERT_TRUE(sm().DOAMATREPORT());
  const fs::path matrix = folder_set().DATAROOT / "Temp_Data" / "Aktif_Matris_Muhteva_Raporu.TXT";
  EXPECT_NE(zeva::test::read_file(matrix).find("ORNEK.QXD MATRİSİ"), std::string::npos);
  EXPECT_NE(zeva::test::read_file(matrix).find("Soya Küs. %"), std::string::npos);
  EXPECT_EQ(shown, 2);
}

// The formulation program's work folders: a link planted in place of
// Temp_Data or PDF_Out is refused, and nothing is written through it.
TEST_F(SingleMixTest, WorkFoldersThatAreLinksAreRefused) {
  const fs::path elsewhere = zeva::test::fresh_dir("baska");
  {
    std::ofstream(elsewhere / "Yem_Maddesi_Fiyat_Listesi.TXT") << "kept";
  }
  for (const char* name : {"Temp_Data", "PDF_Out"}) fs::create_directory_symlink(elsewhere, folder_set().DATAROOT / name);
  script->clear();
  EXPECT_FALSE(sm().DOHMFIATLIST());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Geçici dizin oluşturulamadı...\r\n\r\n" +
                                                  (folder_set().DATAROOT / "Temp_Data").string() +
                                                  ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı."});
  std::error_code ec;
  std::string why;
  EXPECT_TRUE(pdf_out_folder(folder_set().DATAROOT, &ec, &why).empty());
  EXPECT_EQ(why, (folder_set().DATAROOT / "PDF_Out").string() +
                     ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı.");
  EXPECT_EQ(zeva::test::read_file(elsewhere / "Yem_Maddesi_Fiyat_Listesi.TXT"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

TEST_F(SingleMixTest, NewFileDialogFieldTests) {
  ASSERT_TRUE(mixes::ADDFEEDKOD("br-01", "", "YEM_1.QXD", test::scripted_notices()));
  EXPECT_EQ(mixes::feed_code_as_typed("  BR_01 "), "BR-01");
  EXPECT_TRUE(mixes::ISFKODEXIST(mixes::feed_code_as_typed("BR_01"), test::scripted_notices()));
  EXPECT_EQ(script->shown().back().text, "Girilen kod mevcut!\r\n\r\nLütfen bu kodu değiştiriniz...");
  EXPECT_TRUE(mixes::ISFKODEXIST("BR-01" + std::string(10, ' ') + "fazla", test::scripted_notices()));  // first 15 characters
  EXPECT_FALSE(mixes::ISFKODEXIST("BR-02", test::scripted_notices()));
  EXPECT_EQ(mixes::file_name_to_test("yem.1"), "yem_1.QXD");
  EXPECT_TRUE(mixes::ISDADIMEVCUT(mixes::file_name_to_test("yem.1"), test::scripted_notices()));
  EXPECT_EQ(script->shown().back().text, "Girilen dosya adı mevcut...\r\n\r\nLütfen dosya adını değiştiriniz...");
  EXPECT_FALSE(mixes::ISDADIMEVCUT("YEM2.QXD", test::scripted_notices()));
  const auto types = mixes::animal_type_list(test::scripted_notices());
  ASSERT_EQ(types.size(), 11u);
  EXPECT_EQ(types[0], (std::pair<std::string, int>{"< Hayvan türü seçiniz >", 0}));
  EXPECT_EQ(types[7].second, 7);
  EXPECT_EQ(types[7].first, "Süt Sığırı");
}

TEST_F(SingleMixTest, FarmFeedDetailRows) {
  // Registered twice under one file: six feed lines beside the nine farm lines.
  ASSERT_TRUE(mixes::ADDFEEDKOD("A-1", "Birinci", "ORTAK.QXD", test::scripted_notices()));
  ASSERT_TRUE(mixes::ADDFEEDKOD("A-2", "İkinci", "ORTAK.QXD", test::scripted_notices()));
  auto rows = mixes::farm_feed_detail_rows("ORTAK.QXD", test::scripted_notices());
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].NUM, " 1");
  EXPECT_EQ(trim(rows[0].ISLDESC), "İşletme kodu: Temel");
  EXPECT_EQ(rows[3].KYEMDESC, "Karma yem kodu: A-2");
  EXPECT_EQ(rows[6].KYEMDESC, std::string(35, ' '));
  EXPECT_EQ(trim(rows[8].ISLDESC).rfind("e-mail:", 0), 0u);
  // Not registered.
  rows = mixes::farm_feed_detail_rows("YOK.QXD", test::scripted_notices());
  EXPECT_EQ(rows[0].KYEMDESC, "Bu karma yemin kaydı Yok...");
}

TEST_F(SingleMixTest, CodeEntryRowsAndSave) {
  for (const char* f : {"A.QXD", "B.QXD", "C.QXD", "D.QXD"}) std::ofstream(data_folder() / f) << "x";
  for (const char* f : {"NOT.TXT", ".QXD"}) std::ofstream(data_folder() / f) << "x";  // no formulas
  ASSERT_TRUE(mixes::ADDFEEDKOD("A-1", "Tam", "a.qxd", test::scripted_notices()));  // complete, other case: not listed
  ASSERT_TRUE(mixes::ADDFEEDKOD("B-1", "", "B.QXD", test::scripted_notices()));     // no name
  ASSERT_TRUE(mixes::ADDFEEDKOD("X", "Dosyasız", "", test::scripted_notices()));    // no file: never listed
  std::vector<mixes::CodeRow> rows;
  ASSERT_TRUE(mixes::unregistered_code_rows(&rows, test::scripted_notices()));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].DATA_FNAME, "B.QXD");
  EXPECT_EQ(rows[0].FEED_KOD, "B-1");
  EXPECT_GT(rows[0].record, 0u);
  EXPECT_EQ(rows[1].DATA_FNAME, "C.QXD");
  EXPECT_EQ(rows[2].DATA_FNAME, "D.QXD");

  rows[0].FEED_NAME = "Besi_yemi";  // underscore kept in a name
  rows[1].FEED_KOD = "C_1";         // becomes C-1
  rows[2].FEED_KOD = "c-1";         // the same code twice: refused
  EXPECT_EQ(mixes::save_code_rows(rows, test::scripted_notices()), 2);
  ASSERT_EQ(script->shown().size(), 1u);
  const std::string table = python(
      "import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1254'): "
      "print(r['FEED_KOD'].strip(), r['FEED_NAME'].strip(), r['DATA_FNAME'].strip(), sep='|')",
      feed_code_names().table);
  EXPECT_EQ(table, "A-1|Tam|a.qxd\nB-1|Besi_yemi|B.QXD\nX|Dosyasız|\nC-1||C.QXD\n");
  ASSERT_TRUE(mixes::unregistered_code_rows(&rows, test::scripted_notices()));
  ASSERT_EQ(rows.size(), 2u);  // C-1 still lacks its name; D has no record
}
