// The reference-matrix editor: opening, in-place editing, the row commands,
// the clipboard, saving and closing, and what the formulation program reads
// afterwards.
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "matrix_editor_fixture.h"
#include "maintenance/editor_claims.h"
#include "maintenance/state.h"
#include "maintenance/ui/price_stock_dialog.h"
#include "platform/folders.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"
#include "shell/startup.h"
#include "support/test_env.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
using maint_ui::FIAT_STOK_YAZ_WIN;
using maint_ui::RM_EDIT_WINDOW;
namespace rm = maint_ui::rm_id;

std::string pad(const std::string& t) { return std::string(t.size() < 11 ? 11 - t.size() : 0, ' ') + t; }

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

  // A nutrient cell typed in place: letters vanish, the value gets the
  // nutrient's decimals, and Enter goes on to the row below.
  const int hp = column_of(w, "HP");
  click_cell(w->BROWSER, corn, hp);
  type_cell(w->BROWSER, "9a,157");
  EXPECT_EQ(cell(w, corn, "HP"), pad("9.1500"));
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
  EXPECT_EQ(cell(w, corn, "FIATI"), pad("12.750"));
  EXPECT_TRUE(w->handback().empty());

  menu(w, rm::kSave);
  EXPECT_FALSE(w->RMCHANGE());
  EXPECT_TRUE(script->shown().empty());

  // Read back through the ciphering server, and as stored by an outside reader.
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m));
  EXPECT_EQ(std::get<std::string>(m.rows[std::size_t(corn - 1)][2]), pad("12.750"));
  EXPECT_EQ(std::get<std::string>(m.rows[std::size_t(corn - 1)][std::size_t(hp - 1)]), pad("9.1500"));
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
  EXPECT_EQ(cell(again, corn, "FIATI"), pad("12.750"));
  EXPECT_EQ(cell(again, corn, "HP"), pad("9.1500"));
  again->end_window();

  // A formula opened with "Referans Matris" chosen takes the new price.
  ASSERT_TRUE(shell::ACTMATKAYCONT(true));
  DbfTable t;
  ASSERT_TRUE(t.open(folder_set().DATAFOLDER / "ORNEK1.QXD", OpenOptions{true, true}));
  formula::ReadResult read;
  ASSERT_TRUE(formula::read_formula(t, formula::ReadOptions{nullptr, formula::reader().MATSOURCEFLAG}, &read));
  const long i = read.formula.find_ingredient("Mısır");
  ASSERT_GE(i, 0);
  EXPECT_DOUBLE_EQ(text_to_number(read.formula.ACFYMGIR[std::size_t(i)][formula::YMPRICE]), 12.75);
}

} // namespace
} // namespace zeva::maint_ui_test
