// The reference-matrix editor: opening, in-place editing, the row commands,
// the clipboard, saving and closing, and what the formulation program reads
// afterwards.
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <map>

#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "matrix_editor_fixture.h"
#include "maintenance/editor_claims.h"
#include "maintenance/state.h"
#include "maintenance/ui/column_math_dialog.h"
#include "maintenance/ui/ingredient_form.h"
#include "maintenance/ui/price_stock_dialog.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/macro_value_dialog.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"
#include "startup/startup.h"
#include "support/test_env.h"
#include "support/io_fault.h"
#include "support/short_waits.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
using maint_ui::FIAT_STOK_YAZ_WIN;
using maint_ui::RM_EDIT_WINDOW;
namespace rm = maint_ui::rm_id;


int column_of_field(const maint::MatrixData& m, const std::string& name) {
  for (std::size_t i = 0; i < m.fields.size(); ++i)
    if (m.fields[i].name == name) return int(i + 1);
  return 0;
}

// Rewrites a farm table with its first field, KOD, 20 wide (room for codes no
// int can take, as a restore may bring in), after `change` has altered the raw
// field texts of its records.
using Records = std::vector<std::vector<std::string>>;
void rewrite_with_wide_codes(const fs::path& table, const std::function<void(Records&)>& change) {
  Records records;
  TableStructure layout;
  {
    DbfTable t;
    ASSERT_TRUE(t.open(table, {true, true}));
    layout = t.structure();
    for (t.go_top(); !t.eof(); t.skip()) {
      records.emplace_back();
      for (int f = 1; f <= t.field_count(); ++f) records.back().push_back(t.get_raw(f));
    }
  }
  ASSERT_EQ(layout[0].name, "KOD");
  layout[0].length = 20;
  change(records);
  const test::OutsideWrites outside;
  ASSERT_TRUE(replace_table_file(table, TableStart::Empty, layout, [&](DbfTable& t) {
    for (const auto& r : records) {
      if (!t.append()) return false;
      for (std::size_t f = 0; f < r.size(); ++f)
        if (!t.put_raw(int(f + 1), r[f])) return false;
    }
    return true;
  }));
}

// The nutrient table with the codes given to the nutrients named (raw texts).
void set_nutrient_codes(const std::map<std::string, std::string>& codes) {
  rewrite_with_wide_codes(folder_set().FARMFOLDER / kNutrientTable, [&](Records& records) {
    for (auto& r : records)
      if (auto it = codes.find(trim(r[2])); it != codes.end()) r[0] = std::string(20 - it->second.size(), ' ') + it->second;
  });
}

// Shows of the wait notice, with the text it showed.
class NoticeWatch : public QObject {
public:
  NoticeWatch() { qApp->installEventFilter(this); }
  ~NoticeWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* a = qobject_cast<maint_ui::ALERT*>(o)) {
        texts.push_back(a->FIXEDTEXT1->text().toStdString());
        zeva::test::save_screenshot(a, "maint_ALERT_matrix_loading");
      }
    return false;
  }
  std::vector<std::string> texts;
};

TEST_F(MatrixEditorTest, OpensBehindTheWaitNoticeWithOneColumnPerNutrient) {
  NoticeWatch notices;
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(notices.texts, std::vector<std::string>{"Veriler okunuyor... Lütfen bekleyiniz!"});
  EXPECT_EQ(w->windowTitle(), "Referans Matris Yazımı");
  EXPECT_EQ(shell->shown_menu(), w->own_menu());
  EXPECT_EQ(w->BROWSER->column_count(), int(5 + w->nutrients().size()));
  EXPECT_EQ(w->BROWSER->GETROWNO(), 1);
  EXPECT_EQ(w->BROWSER->CURRENTCOLUMN(), 2);
  EXPECT_FALSE(w->RMCHANGE());
  EXPECT_FALSE(w->own_menu()->is_enabled(rm::kMove));
  const int km = column_of(w, "KM");
  EXPECT_EQ(w->BROWSER->GETCOLUMN(km)->caption, "KM,\r\n%");
  EXPECT_TRUE(w->BROWSER->GETCOLUMN(km)->editable);
  for (int c = 1; c <= 5; ++c) EXPECT_FALSE(w->BROWSER->GETCOLUMN(c)->editable) << c;

  // Caption tooltips: the stock column's two lines run together, a nutrient
  // column names its nutrient.
  QHeaderView* header = w->BROWSER->horizontalHeader();
  auto tip_of = [&](int column) {
    w->BROWSER->scrollTo(w->BROWSER->model()->index(0, column - 1));
    const QPoint at(header->sectionViewportPosition(column - 1) + 5, 5);
    QHelpEvent e(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &e);
    return QToolTip::text().toStdString();
  };
  EXPECT_EQ(tip_of(4), "StokdaVar/Yok");
  EXPECT_EQ(tip_of(km), "Kuru Madde");
  zeva::test::save_screenshot(shell.get(), "maint_RM_EDIT_WINDOW");

  // Opening it again closes the first (without questions: nothing changed).
  RM_EDIT_WINDOW* again = open_editor();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(shell->children_list().size(), 1u);
  EXPECT_TRUE(script->shown().empty());

  // While the nutrient editor holds the matrix, no matrix editor opens.
  again->end_window();
  maint::TableClaim nutrients("Besin Maddesi Tanımları Yazımı", {kNutrientTable, kFlagTable, kMatrixTable});
  ASSERT_TRUE(nutrients.granted());
  EXPECT_EQ(open_editor(), nullptr);
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_NE(script->shown()[0].text.find("\"Besin Maddesi Tanımları Yazımı\" penceresi açık"), std::string::npos);
}

TEST_F(MatrixEditorTest, MissingMatrixIsCreatedAndOpensOnItsOneRow) {
  fs::remove(folder_set().FARMFOLDER / kMatrixTable);
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->BROWSER->row_count(), 1);
  EXPECT_EQ(w->BROWSER->cell_text(1, 1), "1");
  EXPECT_EQ(trim(cell(w, 1, "YM_ADI")), "");

  // Without the nutrient definitions nothing can be made: no window.
  w->end_window();
  fs::remove(folder_set().FARMFOLDER / kMatrixTable);
  fs::remove(folder_set().FARMFOLDER / kNutrientTable);
  script->clear();
  EXPECT_EQ(open_editor(), nullptr);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ZVABMDESC.DBF dosyası yok..!"});
}

TEST_F(MatrixEditorTest, PriceAndNutrientEditedSavedReadBackAndTakenByAFormula) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  // The search follows the typed prefix.
  type(w->SLE_ARA, "mıs");
  const int corn = row_of(w, "Mısır");
  ASSERT_GT(corn, 0);
  EXPECT_EQ(w->BROWSER->GETROWNO(), corn);
  EXPECT_EQ(w->BROWSER->CURRENTCOLUMN(), 2);

  // A nutrient cell typed in place: the value gets the nutrient's decimals,
  // and Enter goes on to the row below.
  const int hp = column_of(w, "HP");
  click_cell(w->BROWSER, corn, hp);
  type_cell(w->BROWSER, "9,157");
  EXPECT_EQ(cell(w, corn, "HP"), pad_cell("9.1500"));
  EXPECT_EQ(w->BROWSER->GETROWNO(), corn + 1);
  EXPECT_TRUE(w->RMCHANGE());

  // The price through the price and stock dialog: a double click on the price.
  on_modal<FIAT_STOK_YAZ_WIN>([&](FIAT_STOK_YAZ_WIN* d) {
    EXPECT_EQ(d->windowTitle(), "Referans Matris Fiyat-Stok Durumu Yazımı");
    EXPECT_EQ(d->BROWSER->GETROWNO(), corn);
    EXPECT_EQ(d->BROWSER->CURRENTCOLUMN(), 3);
    type_cell(d->BROWSER, "12,75");
    zeva::test::save_screenshot(d, "maint_FIAT_STOK_YAZ_WIN");
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  double_click_cell(w->BROWSER, corn, 3);
  EXPECT_EQ(cell(w, corn, "FIATI"), pad_cell("12.750"));
  EXPECT_TRUE(w->handback().empty());

  menu(w, rm::kSave);
  EXPECT_FALSE(w->RMCHANGE());
  EXPECT_TRUE(script->shown().empty());

  // Read back through the ciphering server, and as stored by an outside reader.
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  EXPECT_EQ(std::get<std::string>(m.rows[std::size_t(corn - 1)][2]), pad_cell("12.750"));
  EXPECT_EQ(std::get<std::string>(m.rows[std::size_t(corn - 1)][std::size_t(hp - 1)]), pad_cell("9.1500"));
  const std::string stored = python("import dbfread\nr = list(dbfread.DBF(r'" +
                                    (folder_set().FARMFOLDER / kMatrixTable).string() + "', encoding='cp1254'))[" +
                                    std::to_string(corn - 1) + "]\nprint(r['YM_ADI'].strip(), r['FIATI'], r['HP'])");
  EXPECT_EQ(stored.find("12.750"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("9.1500"), std::string::npos) << stored;
  EXPECT_EQ(stored.rfind("Mısır", 0), 0u) << stored;

  // Closing after a save asks only the backup question.
  script->answer(MsgAnswer::No);
  menu(w, rm::kExit);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Değişen veritabanı kütükleri yedeklensin mi?\r\n\r\nÖnerilir!"});
  EXPECT_TRUE(shell->children_list().empty());

  // Reopened: the values are there.
  RM_EDIT_WINDOW* again = open_editor();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(cell(again, corn, "FIATI"), pad_cell("12.750"));
  EXPECT_EQ(cell(again, corn, "HP"), pad_cell("9.1500"));
  again->end_window();

  // A formula opened with "Referans Matris" chosen takes the new price.
  ASSERT_TRUE(startup::ACTMATKAYCONT(true, nullptr));
  DbfTable t;
  ASSERT_TRUE(t.open(folder_set().DATAFOLDER / "ORNEK1.QXD", OpenOptions{true, true}));
  formula::ReadResult read;
  ASSERT_TRUE(formula::read_formula(t, formula::ReadOptions{nullptr, formula::reader().MATSOURCEFLAG}, &read));
  const long i = read.formula.find_ingredient("Mısır");
  ASSERT_GE(i, 0);
  EXPECT_DOUBLE_EQ(text_to_number(read.formula.ingredients[std::size_t(i)].cells[formula::YMPRICE]), 12.75);
}

TEST_F(MatrixEditorTest, RowCommandsKeepCodesAndTheSaveQuestionDropsUnnamedRows) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int rows = w->BROWSER->row_count();
  const std::string first = trim(cell(w, 1, "YM_ADI")), second = trim(cell(w, 2, "YM_ADI"));
  auto codes_follow_places = [&] {
    for (int r = 1; r <= w->BROWSER->row_count(); ++r)
      if (w->BROWSER->cell_text(r, 1) != QString::number(r)) return false;
    return true;
  };

  // Insert on the first row: everything moves down one place.
  click_cell(w->BROWSER, 1, 2);
  menu(w, rm::kInsert);
  EXPECT_EQ(w->BROWSER->row_count(), rows + 1);
  EXPECT_EQ(trim(cell(w, 1, "YM_ADI")), "");
  EXPECT_EQ(trim(cell(w, 2, "YM_ADI")), first);
  EXPECT_TRUE(codes_follow_places());
  EXPECT_EQ(w->BROWSER->GETROWNO(), 1);

  // Append finds the row without a name instead of adding one.
  click_cell(w->BROWSER, 5, 2);
  menu(w, rm::kAppend);
  EXPECT_EQ(w->BROWSER->row_count(), rows + 1);
  EXPECT_EQ(w->BROWSER->GETROWNO(), 1);

  // Move: choose row 2 (the first ingredient), put the cursor on row 5.
  click_cell(w->BROWSER, 2, 2);
  menu(w, rm::kChoose);
  EXPECT_TRUE(w->own_menu()->is_enabled(rm::kMove));
  EXPECT_TRUE(w->context_menu()->is_enabled(rm::kCtxMove));
  click_cell(w->BROWSER, 5, 2);
  menu(w, rm::kMove);
  EXPECT_EQ(trim(cell(w, 4, "YM_ADI")), first);
  EXPECT_EQ(trim(cell(w, 2, "YM_ADI")), second);
  EXPECT_EQ(w->BROWSER->GETROWNO(), 4);
  EXPECT_FALSE(w->own_menu()->is_enabled(rm::kMove));
  EXPECT_TRUE(codes_follow_places());
  EXPECT_TRUE(w->RMCHANGE());

  // Delete asks first; No keeps the row, Yes removes it.
  const std::string third = trim(cell(w, 3, "YM_ADI"));
  click_cell(w->BROWSER, 3, 2);
  script->answer(MsgAnswer::No);
  menu(w, rm::kDelete);
  EXPECT_EQ(trim(cell(w, 3, "YM_ADI")), third);
  script->answer(MsgAnswer::Yes);
  menu(w, rm::kDelete);
  EXPECT_EQ(box_texts().back(), "Seçili yem maddesi siliniyor!");
  EXPECT_EQ(w->BROWSER->row_count(), rows);
  EXPECT_NE(trim(cell(w, 3, "YM_ADI")), third);
  EXPECT_TRUE(codes_follow_places());

  // The cell clipboard works on nutrient cells only; Delete empties one.
  const int km = column_of(w, "KM");
  click_cell(w->BROWSER, 2, km);
  const std::string km2 = cell(w, 2, "KM");
  menu(w, rm::kCopy);
  EXPECT_EQ(maint::state().UCELLCLIP, km2);
  click_cell(w->BROWSER, 4, km);
  QTest::keyClick(w->BROWSER, Qt::Key_Delete);
  EXPECT_EQ(cell(w, 4, "KM"), std::string(11, ' '));
  menu(w, rm::kPaste);
  EXPECT_EQ(cell(w, 4, "KM"), km2);
  const int moved = row_of(w, first);
  ASSERT_EQ(moved, 3);  // the row above it went
  click_cell(w->BROWSER, moved, 2);
  menu(w, rm::kCopy);
  EXPECT_EQ(maint::state().UCELLCLIP, km2) << "the name column is no clipboard cell";
  QTest::keyClick(w->BROWSER, Qt::Key_Delete);
  EXPECT_EQ(trim(cell(w, moved, "YM_ADI")), first);

  // Navigation.
  menu(w, rm::kBottom);
  EXPECT_EQ(w->BROWSER->GETROWNO(), w->BROWSER->row_count());
  menu(w, rm::kPrevious);
  EXPECT_EQ(w->BROWSER->GETROWNO(), w->BROWSER->row_count() - 1);
  menu(w, rm::kTop);
  menu(w, rm::kNext);
  EXPECT_EQ(w->BROWSER->GETROWNO(), 2);

  // Closing: Yes saves, dropping the row without a name; No to the backup.
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::No});
  menu(w, rm::kExit);
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{
                "Referans matris dosyası (ZVAREFMAT.DBF) değişmiş.\r\n\r\nDeğişiklikleri kaydetmek istiyor musunuz?",
                "Değişen veritabanı kütükleri yedeklensin mi?\r\n\r\nÖnerilir!"}));
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  ASSERT_EQ(m.rows.size(), std::size_t(rows - 1));
  EXPECT_EQ(trim(std::get<std::string>(m.rows[0][1])), second);
  EXPECT_EQ(trim(std::get<std::string>(m.rows[1][1])), first);  // the unnamed first row went
  EXPECT_EQ(std::get<std::string>(m.rows[2][std::size_t(km - 1)]), km2);
}

// The row chosen with "Seç..." stays with its ingredient whatever rows are
// inserted, deleted or copied in front of it before "Kaydır"; deleting the
// chosen row itself leaves nothing to move.
TEST_F(MatrixEditorTest, TheChosenRowMovesWhateverChangedInFrontOfIt) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const struct {
    const char* between;
    std::function<void()> act;  // with the cursor on row 3, in front of the chosen row 5
  } cases[] = {
      {"a row inserted", [&] { menu(w, rm::kInsert); }},
      {"a row deleted",
       [&] {
         script->answer(MsgAnswer::Yes);
         menu(w, rm::kDelete);
       }},
      {"a copy saved as a new ingredient",
       [&] {
         script->answer(MsgAnswer::Yes);
         on_modal<maint_ui::YM_YAZ_WIND>(
             [](maint_ui::YM_YAZ_WIND* d) { QTest::mouseClick(d->PBFKAYDET_BUTTON, Qt::LeftButton); });
         menu(w, rm::kForm);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.between);
    const std::string chosen = trim(cell(w, 5, "YM_ADI"));
    ASSERT_FALSE(chosen.empty());
    click_cell(w->BROWSER, 5, 2);
    menu(w, rm::kChoose);
    click_cell(w->BROWSER, 3, 2);
    c.act();
    click_cell(w->BROWSER, 2, 2);
    menu(w, rm::kMove);
    EXPECT_EQ(trim(cell(w, 2, "YM_ADI")), chosen);
    EXPECT_EQ(w->BROWSER->GETROWNO(), 2);
  }

  click_cell(w->BROWSER, 5, 2);
  menu(w, rm::kChoose);
  script->answer(MsgAnswer::Yes);
  menu(w, rm::kDelete);
  EXPECT_EQ(w->row_to_move(), 0u);
  EXPECT_FALSE(w->own_menu()->is_enabled(rm::kMove));
  EXPECT_FALSE(w->context_menu()->is_enabled(rm::kCtxMove));
}

TEST_F(MatrixEditorTest, AFailedSaveIsReportedAndClosingKeepsTheEditorOpen) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  click_cell(w->BROWSER, 1, column_of(w, "HP"));
  type_cell(w->BROWSER, "7");
  ASSERT_TRUE(w->RMCHANGE());
  const fs::path matrix = folder_set().FARMFOLDER / kMatrixTable;
  const std::string before = zeva::test::read_file(matrix);
  {
    // The formulation program holds the matrix.
    DbfTable held;
    ASSERT_TRUE(held.open(matrix, OpenOptions{false, false}));
    const zeva::test::ShortWaits held_past_the_wait;
    script->answer(MsgAnswer::Yes);
    menu(w, rm::kExit);
    EXPECT_EQ(shell->children_list().size(), 1u) << "the editor stays open with its rows";
    EXPECT_TRUE(w->RMCHANGE());
    ASSERT_EQ(script->shown().size(), 2u);
    EXPECT_NE(script->shown()[1].text.find("ZVAREFMAT.DBF veri dosyası açılamadı! : "), std::string::npos);
    // Nor does the program end under it.
    script->clear();
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});
    EXPECT_FALSE(shell->ask_to_close());
    EXPECT_EQ(shell->children_list().size(), 1u);
  }
  EXPECT_EQ(zeva::test::read_file(matrix), before);
  // Once the table is free the save goes through.
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::No});
  menu(w, rm::kExit);
  EXPECT_TRUE(shell->children_list().empty());
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  EXPECT_EQ(trim(std::get<std::string>(m.rows[0][std::size_t(column_of_field(m, "HP") - 1)])), "7.0000");
}

// A save whose folder's disk does not confirm it (the sync fails) fails whole,
// as every editor's save of the farm's tables: reported, the matrix as it was,
// the editor changed; closing after such a save keeps the editor open with its
// rows. Once the disk holds, the save goes through.
TEST_F(MatrixEditorTest, ASaveItsDiskDoesNotConfirmKeepsTheMatrixChanged) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  click_cell(w->BROWSER, 1, column_of(w, "HP"));
  type_cell(w->BROWSER, "7");
  ASSERT_TRUE(w->RMCHANGE());
  const fs::path farm = folder_set().FARMFOLDER;
  const std::string before = zeva::test::read_file(farm / kMatrixTable);
  int synced = 0;
  const auto sync_fails = [&](io_testing::Step s, const fs::path& p) {
    std::error_code ec;
    if (s != io_testing::Step::Sync || !fs::is_directory(p, ec) || !fs::equivalent(p, farm, ec)) return 0;
    ++synced;
    return EIO;
  };
  const auto failed = [&] {
    return script->shown().size() == 1 &&
           script->shown()[0].text.starts_with("Referans matris kaydedilemedi!\r\n\r\n") &&
           script->shown()[0].text.find(os_error_text(EIO)) != std::string::npos &&
           script->shown()[0].text.ends_with("Dosya değiştirilmedi; değişiklikler pencerede duruyor.");
  };
  {
    const zeva::test::ScopedIoFault fault(sync_fails);
    w->KAYDET();
    EXPECT_GT(synced, 0);
    EXPECT_TRUE(failed()) << testing::PrintToString(box_texts());
    EXPECT_TRUE(w->RMCHANGE()) << "not saved";
    EXPECT_EQ(zeva::test::read_file(farm / kMatrixTable), before);

    script->clear();
    script->answer(MsgAnswer::Yes);  // save the changes
    menu(w, rm::kExit);
    ASSERT_GE(script->shown().size(), 2u);
    EXPECT_TRUE(script->shown()[1].text.starts_with("Referans matris kaydedilemedi!")) << script->shown()[1].text;
    EXPECT_EQ(shell->children_list().size(), 1u) << "the editor stays open with its rows";
    EXPECT_TRUE(w->RMCHANGE());
  }
  script->clear();
  w->KAYDET();
  EXPECT_TRUE(script->shown().empty()) << testing::PrintToString(box_texts());
  EXPECT_FALSE(w->RMCHANGE());
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  EXPECT_EQ(trim(std::get<std::string>(m.rows[0][std::size_t(column_of_field(m, "HP") - 1)])), "7.0000");
  script->clear();
  script->answer(MsgAnswer::No);  // no backup
  menu(w, rm::kExit);
  EXPECT_TRUE(shell->children_list().empty());
}

TEST_F(MatrixEditorTest, ColumnArithmeticThroughItsDialog) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  std::vector<std::string> prices;
  for (int r = 1; r <= w->BROWSER->row_count(); ++r) prices.push_back(cell(w, r, "FIATI"));

  // Not on a text column.
  click_cell(w->BROWSER, 1, 2);
  menu(w, rm::kColumnMath);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Aritmetik için önce sayısal bir kolon seçiniz!"});

  // Prices times 1,1: the typed number becomes 1.1000, the question names it.
  script->clear();
  click_cell(w->BROWSER, 1, 3);
  on_modal<maint_ui::COLONMATHS>([&](maint_ui::COLONMATHS* d) {
    EXPECT_EQ(d->windowTitle(), "Kolon Aritmetiği");
    EXPECT_EQ(d->CBVALAP->count(), int(w->fields().size()) - 4);  // FIATI and the nutrients
    QTest::mouseClick(d->PBCARPI_BUTTON, Qt::LeftButton);  // nothing typed: the dialog stays
    EXPECT_FALSE(d->is_ended());
    type(d->CBVALAP->lineEdit(), "1,1");
    QTest::keyClick(d->CBVALAP->lineEdit(), Qt::Key_Return);  // Enter moves on, the number is formatted
    EXPECT_EQ(d->CBVALAP->currentText().toStdString(), pad_cell("1.1000"));
    zeva::test::save_screenshot(d, "maint_COLONMATHS");
    QTest::mouseClick(d->PBCARPI_BUTTON, Qt::LeftButton);
  });
  menu(w, rm::kColumnMath);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"Seçili kolona (FIATI=FIATI*1.1000) işlemi uygulanacak\r\n\r\nYaptığınız "
                                     "işlemden emin misiniz?"});
  for (int r = 1; r <= w->BROWSER->row_count(); ++r) {
    const std::string before = prices[std::size_t(r - 1)];
    const std::string expected =
        trim(before).empty() ? before : format_number(MROUND(text_to_number(trim(before)) * 1.1, 4), 11, 4);
    ASSERT_EQ(cell(w, r, "FIATI"), expected) << r;
  }
  EXPECT_TRUE(w->RMCHANGE());
  EXPECT_EQ(w->BROWSER->GETROWNO(), 1);

  // Division by zero is refused before anything changes.
  script->clear();
  on_modal<maint_ui::COLONMATHS>([&](maint_ui::COLONMATHS* d) {
    type(d->CBVALAP->lineEdit(), "0");
    QTest::mouseClick(d->PBBOLU_BUTTON, Qt::LeftButton);
  });
  menu(w, rm::kColumnMath);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Sıfıra bölme yapılamaz!"});
  EXPECT_EQ(trim(cell(w, 1, "FIATI")), "12.6500");

  // A number too wide for its field is refused in the dialog, which stays
  // open with the field as it was; the column stays.
  script->clear();
  on_modal<maint_ui::COLONMATHS>([&](maint_ui::COLONMATHS* d) {
    type(d->CBVALAP->lineEdit(), "123456789012");
    QTest::mouseClick(d->PBCARPI_BUTTON, Qt::LeftButton);
    QApplication::processEvents();  // the box comes from the queue
    EXPECT_FALSE(d->is_ended());
    EXPECT_EQ(d->CBVALAP->currentText(), QString());
    QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
  });
  menu(w, rm::kColumnMath);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"Girilen sayı (123456789012) 11 karaktere sığmıyor: önceki değer korundu."});
  EXPECT_EQ(trim(cell(w, 1, "FIATI")), "12.6500");

  // A column picked from the list: the target's own column is refused, another is copied.
  const int hy = column_of(w, "HY");
  click_cell(w->BROWSER, 1, hy);
  auto pick = [&](const QString& name) {
    on_modal<maint_ui::COLONMATHS>([name](maint_ui::COLONMATHS* d) {
      const int i = d->CBVALAP->findText(name);
      ASSERT_GE(i, 0);
      d->CBVALAP->setCurrentIndex(i);
      emit d->CBVALAP->activated(i);  // picked from the drop-down list
      QTest::mouseClick(d->PBKOP_BUTTON, Qt::LeftButton);
    });
  };
  script->clear();
  pick("HY");
  menu(w, rm::kColumnMath);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Farklı bir besin maddesi seçilmedi..."});
  script->clear();
  pick("HS");
  menu(w, rm::kColumnMath);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Seçili kolona (HY), HS alan değerleri kopyalanacak...\r\n\r\nYaptığınız "
                                                  "işlemden emin misiniz?"});
  for (int r = 1; r <= w->BROWSER->row_count(); ++r) ASSERT_EQ(cell(w, r, "HY"), cell(w, r, "HS")) << r;

  // Cancel changes nothing.
  const std::string hy1 = cell(w, 1, "HY");
  on_modal<maint_ui::COLONMATHS>([](maint_ui::COLONMATHS* d) { QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton); });
  script->clear();
  menu(w, rm::kColumnMath);
  EXPECT_TRUE(script->shown().empty());
  EXPECT_EQ(cell(w, 1, "HY"), hy1);
}

TEST_F(MatrixEditorTest, NutrientToolsOnTheStarterMatrix) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  // Linking on the first row: HP from 8.5 to 17; HY follows, KM stays.
  click_cell(w->BROWSER, 1, 2);
  const double hy = text_to_number(trim(cell(w, 1, "HY")));
  const std::string km = cell(w, 1, "KM");
  next_modal<ui::BCHOICE>([&](ui::BCHOICE* d) {
    EXPECT_EQ(d->windowTitle(), "Makro BM Seçimi");
    click_cell(d->BROWSER, 2, 2);  // KM, HP, ...: HP
    QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
    next_modal<ui::MBM_WIND>([&](ui::MBM_WIND* v) {
      EXPECT_EQ(v->FIXEDTEXT1->text().toStdString(), "Mısır->HP Değerini Giriniz:");
      v->MBM_EDIT->selectAll();
      type(v->MBM_EDIT, "17");
      QTest::mouseClick(v->PBTAMAM_BUTTON, Qt::LeftButton);
      next_modal<ui::BMARKTOPBOT>([&](ui::BMARKTOPBOT* m) {
        EXPECT_EQ(m->windowTitle(), "Bağlı BM'lerin Seçimi");
        click_cell(m->BROWSER, 2, 3);  // KM, HY, ...: HY
        QTest::mouseClick(m->PBTAMAM_BUTTON, Qt::LeftButton);
      });
    });
  });
  menu(w, rm::kLink);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Referans Matrisi bir satır boyunca değiştirmek üzeresiniz...\r\n\r\n"
                                                  "Yaptığınız işlemden emin misiniz?"});
  EXPECT_DOUBLE_EQ(text_to_number(trim(cell(w, 1, "HP"))), 17.0);
  EXPECT_EQ(cell(w, 1, "HY"), format_number(MROUND(hy * 2, 4), 11, 4));
  EXPECT_EQ(cell(w, 1, "KM"), km);

  // The electrolyte balance runs on the starter matrix as it comes: corn with
  // 0.30 % K, 0.02 % Na and 0.04 % Cl as fed has 3000/39 + 200/23 - 400/35.5
  // = 74.3511 mEq/kg.
  script->clear();
  menu(w, rm::kEd);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Elektrolit Dengesi (ED) verileri hesaplanacak!"});
  EXPECT_EQ(cell(w, row_of(w, "Mısır"), "ED"), "    74.3511");
  for (int r = 1; r <= w->BROWSER->row_count(); ++r) EXPECT_FALSE(trim(cell(w, r, "ED")).empty()) << r;

  // So does the anion-cation difference, with corn's 0.12 % sulphur:
  // 3000/39 + 200/23 - 400/35.5 - 1200/16 = -0.6489 mEq/kg.
  script->clear();
  menu(w, rm::kDcad);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Anyon-Katyon Farkı (DCAD) verileri hesaplanacak!"});
  EXPECT_EQ(cell(w, row_of(w, "Mısır"), "DCAD"), "    -0.6489");
  for (int r = 1; r <= w->BROWSER->row_count(); ++r) EXPECT_FALSE(trim(cell(w, r, "DCAD")).empty()) << r;
}

// A new macro value that is no number or too wide would zero the linked
// values: the value dialog refuses it and keeps the old value, so Cancel leaves
// the linking with nothing changed.
TEST_F(MatrixEditorTest, NutrientLinkingRefusesAValueThatIsNoNumberOrTooWide) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const std::string hp = cell(w, 1, "HP"), hy = cell(w, 1, "HY");
  const struct {
    const char* typed;
    const char* box;
  } cases[] = {{"99999999", "Girilen sayı (99999999) 11 karaktere sığmıyor: önceki değer korundu."},
               {"abc", "Girilen değer bir sayı değil: abc: önceki değer korundu."}};
  for (const auto& c : cases) {
    script->clear();
    click_cell(w->BROWSER, 1, 2);
    next_modal<ui::BCHOICE>([&](ui::BCHOICE* d) {
      click_cell(d->BROWSER, 2, 2);  // HP
      QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
      next_modal<ui::MBM_WIND>([&](ui::MBM_WIND* v) {
        const QString old = v->MBM_EDIT->text();
        v->MBM_EDIT->selectAll();
        type(v->MBM_EDIT, c.typed);
        QTest::mouseClick(v->PBTAMAM_BUTTON, Qt::LeftButton);
        QApplication::processEvents();  // the box comes from the queue
        EXPECT_FALSE(v->is_ended()) << c.typed;
        EXPECT_EQ(v->MBM_EDIT->text(), old) << c.typed;
        QTest::mouseClick(v->PBIPTAL_BUTTON, Qt::LeftButton);
      });
    });
    menu(w, rm::kLink);
    EXPECT_EQ(box_texts(), std::vector<std::string>{c.box}) << c.typed;
    EXPECT_EQ(cell(w, 1, "HP"), hp) << c.typed;
    EXPECT_EQ(cell(w, 1, "HY"), hy) << c.typed;
  }
  EXPECT_FALSE(w->RMCHANGE());
}

TEST_F(MatrixEditorTest, PriceAndStockDialogTogglesAndHandsBackByPosition) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int rows = w->BROWSER->row_count();
  auto stock = [&](int r) { return std::get<bool>(w->rows()->DATA()[std::size_t(r - 1)][3]); };
  auto dlg_stock = [](FIAT_STOK_YAZ_WIN* d, int r) { return std::get<bool>(d->rows()->DATA()[std::size_t(r - 1)][3]); };

  // Nothing changed: Save hands nothing back. Enter on the stock column opens it.
  click_cell(w->BROWSER, 3, 4);
  on_modal<FIAT_STOK_YAZ_WIN>([](FIAT_STOK_YAZ_WIN* d) { QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton); });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_FALSE(w->RMCHANGE());

  // All in stock, then Cancel and No: the matrix stays as it was.
  script->answer(MsgAnswer::No);
  on_modal<FIAT_STOK_YAZ_WIN>([&](FIAT_STOK_YAZ_WIN* d) {
    EXPECT_EQ(d->BROWSER->GETROWNO(), 3);
    QTest::mouseClick(d->PBHSEC_BUTTON, Qt::LeftButton);
    for (int r = 1; r <= rows; ++r) EXPECT_TRUE(dlg_stock(d, r)) << r;
    EXPECT_EQ(d->BROWSER->GETROWNO(), 3);
    QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Yem maddesi fiyat-stok bilgileri değişti.\r\n\r\nKaydetmek istiyor musunuz?"});
  EXPECT_FALSE(w->RMCHANGE());
  EXPECT_TRUE(w->handback().empty());

  // Space and Enter switch a flag on the stock column, not on the price column;
  // a click on a stock cell switches it too. A minus sign typed into a price
  // stays in the cell and is refused when the price is taken.
  bool s1 = stock(1), s2 = stock(2), s4 = stock(4);
  script->clear();
  on_modal<FIAT_STOK_YAZ_WIN>([&](FIAT_STOK_YAZ_WIN* d) {
    click_cell(d->BROWSER, 1, 3);
    QTest::keyClick(d->BROWSER, Qt::Key_Space);  // on the price it starts typing a price
    EXPECT_EQ(dlg_stock(d, 1), s1);
    ASSERT_NE(d->BROWSER->open_editor(), nullptr);
    QTest::keyClick(d->BROWSER->open_editor(), Qt::Key_Escape);
    QTest::keyClick(d->BROWSER, Qt::Key_Right);
    ASSERT_EQ(d->BROWSER->CURRENTCOLUMN(), 4);
    QTest::keyClick(d->BROWSER, Qt::Key_Space);
    EXPECT_NE(dlg_stock(d, 1), s1);
    click_cell(d->BROWSER, 2, 4);  // the click switches row 2
    EXPECT_NE(dlg_stock(d, 2), s2);
    QTest::keyClick(d->BROWSER, Qt::Key_Return);  // and Enter back
    EXPECT_EQ(dlg_stock(d, 2), s2);
    click_cell(d->BROWSER, 4, 3);
    QTest::keyClick(d->BROWSER, Qt::Key_Return);
    EXPECT_EQ(dlg_stock(d, 4), s4);
    QTest::keyClick(d->BROWSER, '-');
    auto* ed = qobject_cast<QLineEdit*>(d->BROWSER->open_editor());
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    type(ed, "-7,25");
    EXPECT_EQ(ed->text(), "-7,25");
    QTest::keyClick(ed, Qt::Key_Return);  // a price holds no minus: refused, with a word
    QApplication::processEvents();
    QApplication::processEvents();  // the box comes once the editor has closed
    EXPECT_NE(d->BROWSER->cell_text(4, 3).toStdString(), pad_cell("-7.250"));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Bu hücreye eksi değer girilemez: -7,25: önceki değer korundu."});
    QTest::keyClick(d->BROWSER, '7');
    ed = qobject_cast<QLineEdit*>(d->BROWSER->open_editor());
    ASSERT_NE(ed, nullptr);
    type(ed, ",25");
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(d->BROWSER->cell_text(4, 3).toStdString(), pad_cell("7.250"));
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_NE(stock(1), s1);
  EXPECT_EQ(stock(2), s2);
  EXPECT_EQ(cell(w, 4, "FIATI"), pad_cell("7.250"));
  EXPECT_TRUE(w->RMCHANGE());
  EXPECT_TRUE(w->handback().empty());
}

// A number too wide for its 11 characters would be stored as asterisks, which
// the formulation program reads as no value: it is thrown away where typed, and
// a box says why, so nobody believes it was taken.
TEST_F(MatrixEditorTest, NumbersTooWideForTheirFieldAreThrownAwayWhereverTyped) {
  auto refusal = [](const std::string& typed) {
    return "Girilen sayı (" + typed + ") 11 karaktere sığmıyor: önceki değer korundu.";
  };
  // The box comes once the cell editor has closed, a turn of the event loop after Enter.
  auto type_too_wide = [](ui::Grid* grid, const char* typed) {
    type_cell(grid, typed);
    QApplication::processEvents();
  };
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int corn = row_of(w, "Mısır"), wheat = row_of(w, "Buğday");
  const std::string corn_hp = cell(w, corn, "HP"), wheat_price = cell(w, wheat, "FIATI"),
                    wheat_hp = cell(w, wheat, "HP");
  for (const char* typed : {"1234567,5", "99999999", "123456789012"}) {
    script->clear();
    click_cell(w->BROWSER, corn, column_of(w, "HP"));
    type_too_wide(w->BROWSER, typed);
    EXPECT_EQ(cell(w, corn, "HP"), corn_hp) << typed;
    EXPECT_EQ(box_texts(), std::vector<std::string>{refusal(typed)});
  }
  // Two decimal marks never join into another number; the thousands form reads as meant.
  for (const char* typed : {"1.2.3", "7,,5", "1,5.7"}) {
    script->clear();
    click_cell(w->BROWSER, corn, column_of(w, "HP"));
    type_too_wide(w->BROWSER, typed);
    EXPECT_EQ(cell(w, corn, "HP"), corn_hp) << typed;
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Girilen değer okunamadı: " + std::string(typed) +
                                                    " (ondalık işareti bir kez yazılır; binlikler 1.250,50 gibi)"
                                                    ": önceki değer korundu."});
  }
  EXPECT_FALSE(w->RMCHANGE());

  // The per-ingredient form: its price and a value of its grid.
  script->clear();
  click_cell(w->BROWSER, wheat, 2);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    d->activateWindow();  // so that leaving the price is a focus change
    QApplication::processEvents();
    d->FIATI->setFocus();
    d->FIATI->selectAll();
    type(d->FIATI, "123456789");
    d->CB_HAYTUR->setFocus();
    QTest::keyClick(d->CB_HAYTUR, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(d->FIATI->text().toStdString(), trim(wheat_price));
    ASSERT_TRUE(d->BROWSER->isVisible());
    int hp_row = 0;
    for (int r = 1; r <= d->BROWSER->row_count(); ++r)
      if (trim(d->BROWSER->cell_text(r, 3).toStdString()) == "HP") hp_row = r;
    ASSERT_GT(hp_row, 0);
    click_cell(d->BROWSER, hp_row, 6);
    type_too_wide(d->BROWSER, "99999999");
    EXPECT_EQ(d->BROWSER->cell_text(hp_row, 6).toStdString(), wheat_hp);
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(cell(w, wheat, "FIATI"), wheat_price);
  EXPECT_EQ(cell(w, wheat, "HP"), wheat_hp);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{refusal("123456789"), refusal("99999999")}));

  // The price and stock dialog.
  script->clear();
  on_modal<FIAT_STOK_YAZ_WIN>([&](FIAT_STOK_YAZ_WIN* d) {
    click_cell(d->BROWSER, wheat, 3);
    type_too_wide(d->BROWSER, "99999999");
    EXPECT_EQ(d->BROWSER->cell_text(wheat, 3).toStdString(), wheat_price);
    QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
  });
  click_cell(w->BROWSER, wheat, 3);
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(box_texts(), std::vector<std::string>{refusal("99999999")});

  menu(w, rm::kSave);
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  for (const auto& r : m.rows)
    for (const auto& v : r) {
      if (const auto* t = std::get_if<std::string>(&v)) {
        EXPECT_EQ(t->find('*'), std::string::npos) << *t;
      }
    }
}

TEST_F(MatrixEditorTest, PerIngredientFormWritesItsRowAndSavesCopiesAbove) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int wheat = row_of(w, "Buğday");
  ASSERT_GT(wheat, 0);
  const std::string hp = cell(w, wheat, "HP"), hy = cell(w, wheat, "HY"), km = cell(w, wheat, "KM");

  // Enter on the name column opens the form on the row.
  click_cell(w->BROWSER, wheat, 2);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    EXPECT_EQ(d->windowTitle(), "Seçili Yem Maddesini Formda Yaz");
    EXPECT_EQ(d->YM_ADI->text().toStdString(), "Buğday");
    EXPECT_FALSE(d->BROWSER->isVisible()) << "the grid waits for the animal-type list";
    EXPECT_TRUE(d->PBFKAYDET_BUTTON->isVisible());
    EXPECT_EQ(d->CB_HAYTUR->currentText().toStdString(), "Tüm Besin Maddeleri");
    zeva::test::save_screenshot(d, "maint_YM_YAZ_WIND_opened");
    d->FIATI->selectAll();
    type(d->FIATI, "12,5");
    // Leaving the animal-type list shows the grid with the cursor on the value.
    d->CB_HAYTUR->setFocus();
    QTest::keyClick(d->CB_HAYTUR, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(d->BROWSER->isVisible());
    EXPECT_EQ(d->BROWSER->CURRENTCOLUMN(), 6);
    // The weight stays one.
    click_cell(d->BROWSER, 1, 6);
    type_cell(d->BROWSER, "2");
    EXPECT_EQ(trim(d->BROWSER->cell_text(1, 6).toStdString()), "1.0000");
    // General formulas: KM halved halves the other values.
    QTest::mouseClick(d->FORMUL_ON, Qt::LeftButton);
    ASSERT_TRUE(d->FORMUL_ON->isChecked());
    script->answer(MsgAnswer::Yes);
    click_cell(d->BROWSER, 2, 6);
    type_cell(d->BROWSER, "44");
    EXPECT_EQ(box_texts().back(), "Kuru Madde değişti!\r\n\r\nİlgili genel formüller uygulansın mı?");
    EXPECT_EQ(trim(d->BROWSER->cell_text(2, 6).toStdString()), "44.0000");
    EXPECT_EQ(d->BROWSER->cell_text(3, 6).toStdString(), format_number(MROUND(text_to_number(hp) / 2, 2), 11, 4));
    EXPECT_EQ(d->BROWSER->GETROWNO(), d->BROWSER->row_count());
    zeva::test::save_screenshot(d, "maint_YM_YAZ_WIND");
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(cell(w, wheat, "FIATI"), pad_cell("12.500"));
  // What the form changed goes into the matrix with its nutrient's decimals.
  EXPECT_EQ(trim(cell(w, wheat, "KM")), "44.00");
  EXPECT_EQ(cell(w, wheat, "HY"), format_number(MROUND(text_to_number(hy) / 2, 2), 11, 2));
  EXPECT_EQ(trim(cell(w, wheat, "AGIRLIK")), "1.0000");
  EXPECT_TRUE(w->RMCHANGE());
  EXPECT_TRUE(w->handback().empty());

  // Saved as a new ingredient: the copy stands above, the row it was copied from unchanged.
  const int rows = w->BROWSER->row_count();
  script->answer(MsgAnswer::Yes);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    d->YM_ADI->setText("Buğday Kırma");
    QTest::mouseClick(d->PBFKAYDET_BUTTON, Qt::LeftButton);
  });
  double_click_cell(w->BROWSER, wheat, 2);
  EXPECT_EQ(box_texts().back(), "Yem maddesi içeriği farklı kaydedilecek...\r\n\r\nOnaylıyor musunuz...");
  EXPECT_EQ(w->BROWSER->row_count(), rows + 1);
  EXPECT_EQ(trim(cell(w, wheat, "YM_ADI")), "Buğday Kırma-2");
  EXPECT_EQ(trim(cell(w, wheat + 1, "YM_ADI")), "Buğday");
  EXPECT_EQ(cell(w, wheat, "KM"), cell(w, wheat + 1, "KM"));
  EXPECT_EQ(w->BROWSER->cell_text(wheat + 1, 1), QString::number(wheat + 1));

  // One animal type: its nutrients only, and the value goes to its own column.
  const int row = wheat + 1;
  click_cell(w->BROWSER, row, 5);  // the group column opens the form too
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    const int type = d->CB_HAYTUR->findData(7);
    ASSERT_GT(type, 0);
    d->CB_HAYTUR->setCurrentIndex(type);
    emit d->CB_HAYTUR->activated(type);
    EXPECT_TRUE(d->BROWSER->isVisible());
    int ndf = 0;
    for (int r = 1; r <= d->BROWSER->row_count(); ++r)
      if (trim(d->BROWSER->cell_text(r, 3).toStdString()) == "NDF") ndf = r;
    ASSERT_GT(ndf, 0);
    EXPECT_LT(d->BROWSER->row_count(), int(w->nutrients().size()));
    click_cell(d->BROWSER, ndf, 6);
    type_cell(d->BROWSER, "15,5");
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(trim(cell(w, row, "NDF")), "15.50");
  EXPECT_EQ(trim(cell(w, row, "KM")), "44.00");

  // A group typed without any other change is kept.
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    d->CB_GRUB->lineEdit()->selectAll();
    type(d->CB_GRUB->lineEdit(), "Kırma");
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(trim(cell(w, row, "GRUBU")), "Kırma");

  // Cancel after an edit asks; No hands nothing back.
  script->clear();
  script->answer(MsgAnswer::No);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    d->YM_ADI->setText("Başka");
    QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Seçili Yem Maddesinin içeriği değişti!\r\n\r\nKaydetmek istiyor musunuz?"});
  EXPECT_EQ(trim(cell(w, row, "YM_ADI")), "Buğday");

  // A blank ingredient can neither be copied nor rescaled.
  menu(w, rm::kInsert);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    EXPECT_FALSE(d->PBFKAYDET_BUTTON->isVisible());
    EXPECT_FALSE(d->FORMUL_ON->isVisible());
    QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
  });
  menu(w, rm::kForm);
}

// "Yem maddesini farklı kaydet" while the form shows one animal type: the copy
// is the whole ingredient (its stock flag and the nutrients of the other types
// too, which formulas would otherwise read as 0), with the value typed written
// with its nutrient's decimals; an outside reader of the saved matrix finds
// every other field of the copy as the ingredient's.
TEST_F(MatrixEditorTest, ACopySavedUnderOneAnimalTypeHoldsTheWholeIngredient) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int wheat = row_of(w, "Buğday");
  ASSERT_GT(wheat, 0);
  const Row source = w->rows()->DATA()[std::size_t(wheat - 1)];
  ASSERT_EQ(std::get<bool>(source[maint::kMatStock - 1]), true);
  int shown = 0;
  script->answer(MsgAnswer::Yes);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    const int type = d->CB_HAYTUR->findData(7);
    ASSERT_GT(type, 0);
    d->CB_HAYTUR->setCurrentIndex(type);
    emit d->CB_HAYTUR->activated(type);
    shown = d->BROWSER->row_count();
    int ndf = 0;
    for (int r = 1; r <= shown; ++r)
      if (trim(d->BROWSER->cell_text(r, 3).toStdString()) == "NDF") ndf = r;
    ASSERT_GT(ndf, 0);
    click_cell(d->BROWSER, ndf, 6);
    type_cell(d->BROWSER, "15,555");
    EXPECT_EQ(trim(d->BROWSER->cell_text(ndf, 6).toStdString()), "15.5500");
    QTest::mouseClick(d->PBFKAYDET_BUTTON, Qt::LeftButton);
  });
  double_click_cell(w->BROWSER, wheat, 2);
  ASSERT_LT(shown, int(w->nutrients().size())) << "the form showed some of the nutrients only";
  const Row& copy = w->rows()->DATA()[std::size_t(wheat - 1)];
  EXPECT_EQ(trim(std::get<std::string>(copy[maint::kMatName - 1])), "Buğday-2");
  EXPECT_EQ(copy[maint::kMatStock - 1], source[maint::kMatStock - 1]);
  EXPECT_EQ(copy[maint::kMatPrice - 1], source[maint::kMatPrice - 1]);
  EXPECT_EQ(trim(std::get<std::string>(copy[maint::kMatGroup - 1])), trim(std::get<std::string>(source[maint::kMatGroup - 1])));
  const std::size_t ndf_field = std::size_t(column_of(w, "NDF") - 1);
  for (std::size_t f = maint::kMatGroup; f < source.size(); ++f)
    if (f != ndf_field) {
      EXPECT_EQ(copy[f], source[f]) << w->fields()[f].name;
    }
  EXPECT_EQ(std::get<std::string>(copy[ndf_field]), pad_cell("15.55"));

  menu(w, rm::kSave);
  EXPECT_FALSE(w->RMCHANGE());
  // The saved matrix as an outside reader finds it: the copy's stored fields
  // (ciphered alike) are the ingredient's, the name and NDF aside.
  const std::string differing = python(
      "import dbfread\nr = list(dbfread.DBF(r'" + (folder_set().FARMFOLDER / kMatrixTable).string() +
      "', encoding='cp1254', raw=True))\nc, s = r[" + std::to_string(wheat - 1) + "], r[" + std::to_string(wheat) +
      "]\nprint(c['YM_ADI'].decode('cp1254').strip(), c['STOKDA'], s['STOKDA'], ' '.join(k for k in c if c[k] != s[k]))");
  EXPECT_EQ(differing, "Buğday-2 b'T' b'T' KOD YM_ADI NDF\n");
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  EXPECT_EQ(std::get<std::string>(m.rows[std::size_t(wheat - 1)][ndf_field]), pad_cell("15.55"));
}

// A matrix and an animal-type table a restore brought in, with codes no int can
// take (KOD 20 wide holding 1e99): the form shows no code for the ingredient and
// lists the type as none (all nutrients) instead of a garbage code.
TEST_F(MatrixEditorTest, PerIngredientFormReadsCodesOutOfRangeAsNone) {
  rewrite_with_wide_codes(folder_set().FARMFOLDER / kMatrixTable,
                          [](Records& records) { records[0][0] = "                1e99"; });
  {
    const test::OutsideWrites outside;
    ASSERT_TRUE(replace_table_file(folder_set().FARMFOLDER / kAnimalTypeTable, TableStart::Empty,
                                   {{"KOD", 'N', 20, 0}, {"HTNAME", 'C', 30, 0}}, [](DbfTable& t) {
                                     return t.append() && t.put_raw("KOD", "                1e99") &&
                                            t.put_text("HTNAME", "Bozuk") && t.append() && t.put_number("KOD", 2) &&
                                            t.put_text("HTNAME", "Hindi");
                                   }));
  }
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  std::string code = "?";
  std::vector<std::pair<std::string, int>> types;
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    code = d->KOD->text().toStdString();
    for (int i = 0; i < d->CB_HAYTUR->count(); ++i)
      types.emplace_back(d->CB_HAYTUR->itemText(i).toStdString(), d->CB_HAYTUR->itemData(i).toInt());
    QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
  });
  click_cell(w->BROWSER, 1, 2);
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(code, "");
  EXPECT_EQ(types, (std::vector<std::pair<std::string, int>>{{"Tüm Besin Maddeleri", 0}, {"Bozuk", 0}, {"Hindi", 2}}));
}

// A nutrient table a restore brought in, where two nutrients' codes cannot be
// read: each value of the form still goes back into its own column. A code two
// nutrients share is refused when the editor opens, since the animal-type view
// of the form finds columns by code.
TEST_F(MatrixEditorTest, FormValuesGoBackToTheirOwnColumnsAndRepeatedCodesAreRefused) {
  set_nutrient_codes({{"HP", "1e99"}, {"HY", "1e99"}});
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int wheat = row_of(w, "Buğday");
  const std::string hp = cell(w, wheat, "HP");
  click_cell(w->BROWSER, wheat, 2);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    d->CB_HAYTUR->setFocus();
    QTest::keyClick(d->CB_HAYTUR, Qt::Key_Tab);
    QApplication::processEvents();
    int hy = 0;
    for (int r = 1; r <= d->BROWSER->row_count(); ++r)
      if (trim(d->BROWSER->cell_text(r, 3).toStdString()) == "HY") hy = r;
    ASSERT_GT(hy, 0);
    click_cell(d->BROWSER, hy, 6);
    type_cell(d->BROWSER, "7");
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(trim(cell(w, wheat, "HY")), "7.00");
  EXPECT_EQ(cell(w, wheat, "HP"), hp);
  script->answer(MsgAnswer::No);
  menu(w, rm::kExit);

  set_nutrient_codes({{"HP", "4"}, {"HY", "4"}});
  script->clear();
  EXPECT_EQ(open_editor(), nullptr);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{
                "Besin maddesi tanımlarında (ZVABMDESC.DBF) aynı kod birden fazla besin maddesinde var: 4 (HP, HY)."
                "\r\n\r\nBir besin maddesinin değerleri başka birinin kolonuna yazılabileceğinden Referans Matris "
                "açılmadı. Besin maddesi tanımlarını bir yedekten geri alınız."});
}

TEST_F(MatrixEditorTest, SearchQuickHelpAndAbout) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  // A typed name that matches nothing is said in the status line, so no box
  // takes the following keys away from the field.
  click_cell(w->BROWSER, 3, 2);
  w->SLE_ARA->setFocus();
  type(w->SLE_ARA, "xyz");
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
  EXPECT_EQ(w->SLE_ARA->text(), "xyz");
  EXPECT_EQ(shell->status_text(), "Yem maddesi bulunamadı...");
  EXPECT_EQ(w->BROWSER->GETROWNO(), 3);
  // The search button asks in a box.
  QTest::mouseClick(w->PBARA_BUTTON, Qt::LeftButton);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Yem maddesi bulunamadı..."});
  EXPECT_EQ(w->BROWSER->GETROWNO(), 3);
  // A name found clears the line.
  w->SLE_ARA->selectAll();
  type(w->SLE_ARA, "buğ");
  EXPECT_EQ(trim(cell(w, w->BROWSER->GETROWNO(), "YM_ADI")), "Buğday");
  EXPECT_EQ(shell->status_text(), "");
  on_modal<maint_ui::AYARDIM_DLG>([](maint_ui::AYARDIM_DLG* d) {
    EXPECT_EQ(d->windowTitle(), "Acil Yardım");
    EXPECT_TRUE(d->FT_ACIKLA->text().startsWith("  Bu matriste;"));
    zeva::test::save_screenshot(d, "maint_AYARDIM_DLG");
    QTest::mouseClick(d->PBOK_BUTTON, Qt::LeftButton);
  });
  QTest::mouseClick(w->PBAHELP_BUTTON, Qt::LeftButton);
  on_modal<maint_ui::HELPABOUT>([](maint_ui::HELPABOUT* d) { d->PB_OK(); });
  menu(w, rm::kAbout);
}

} // namespace
} // namespace zeva::maint_ui_test
