// The set dialogs and the all-ingredient window's set-wide commands, driven as
// a user does: formulas added and taken out with their lists, production
// amounts that must be numbers above 0, a reference ingredient added to every
// formula, an ingredient declared invalid, a similar ingredient, a price
// copied from one row into another, and the money of the largest set a set
// file takes, whole in the window, the reports and the sweep's results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QHeaderView>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>
#include <map>
#include <sstream>

#include "common/folder_change.h"
#include "common/report_file.h"
#include "common/text_numbers.h"
#include "dialogs/ui/add_ingredient_dialog.h"
#include "editors/editor_state.h"
#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/set_dialogs.h"
#include "editors/ui/set_report_dialogs.h"
#include "editors/ui/set_window_dialogs.h"
#include "fit_layout.h"
#include "formula/formula_object.h"
#include "formula/set_file.h"
#include "optimizer/optimizer_state.h"
#include "formula/set_document.h"
#include "optimizer/set_table.h"
#include "optimizer/ui/progress_dialogs.h"
#include "optimizer/ui/sweep_window.h"
#include "reports/test_pdf_support.h"
#include "reports/mb_reports.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_rewrite.h"
#include "set_driver.h"
#include "platform/ui/file_dialogs.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "support/real_boxes.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
using test::click;
using test::retype;
using test::when_shown;
namespace mb_id = zeva::mixes::mb_id;

namespace {

// How many pixels of a list cell stand out from the cell's own background: its
// drawn text (none when the text is painted in the background's colour).
int text_pixels(QTreeWidget* list, int row, int column) {
  const QImage image = list->viewport()->grab().toImage();
  QRect cell = list->visualItemRect(list->topLevelItem(row));
  cell.setLeft(list->header()->sectionViewportPosition(column));
  cell.setWidth(list->header()->sectionSize(column));
  cell = cell.adjusted(1, 1, -1, -2).intersected(image.rect());  // not the lines around it
  std::map<QRgb, int> counts;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) ++counts[image.pixel(x, y)];
  if (counts.empty()) return 0;
  QRgb background = counts.begin()->first;
  for (const auto& [rgb, n] : counts)
    if (n > counts[background]) background = rgb;
  int standing_out = 0;
  for (const auto& [rgb, n] : counts)
    if (std::abs(qGray(rgb) - qGray(background)) > 64) standing_out += n;
  return standing_out;
}

// Every total under the grid and in the cost boxes shows whole: its text in its
// room, no '*' for a figure too wide, the boxes inside the window and clear of
// each other.
void expect_totals_whole(ui::OALL_ING_WIN* w, const std::string& where) {
  SCOPED_TRACE(where);
  int totals = 0;
  for (int c = 1; QLabel* l = w->FOOTERS->label(c); ++c) {
    if (l->text().isEmpty()) continue;
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
        << "footer " << c << " \"" << l->text().toStdString() << "\"";
    EXPECT_FALSE(l->text().contains('*')) << l->text().toStdString();
    totals += l->text().trimmed().startsWith("# ");
  }
  EXPECT_GE(totals, 7);
  for (QLineEdit* e : {w->SLE_COZUM_MAL, w->SLE_OCOZUM_MAL, w->SLE_COZUM_FARKI, w->SLE_KCOZUM_MAL, w->SLE_KCOZUM_FARKI}) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect area = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
    EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), area.width() - 4)
        << e->objectName().toStdString() << " \"" << e->text().toStdString() << "\"";
    EXPECT_FALSE(e->text().contains('*')) << e->text().toStdString();
    EXPECT_TRUE(w->rect().contains(e->geometry())) << e->objectName().toStdString();
  }
  std::ostringstream faults;
  EXPECT_EQ(fit::check_fields_and_overlaps(w, faults), 0) << faults.str();
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool is_code(const std::string& w) { return !w.empty() && w.find_first_not_of("0123456789") == std::string::npos; }

// The decimals a figure shows.
int decimals_of(const std::string& figure) {
  const std::size_t dot = figure.find('.');
  return dot == std::string::npos ? 0 : int(figure.size() - dot - 1);
}

// A printed figure stands for `value` to the decimals it shows. A figure that
// was printed from a cell holding it to the cent may be off by that cent's half more.
void expect_figure(const std::string& figure, double value, const std::string& where) {
  EXPECT_EQ(figure.find('*'), std::string::npos) << where;
  EXPECT_TRUE(is_text_number(figure)) << figure << " in " << where;
  EXPECT_LE(std::fabs(text_to_number(figure) - value),
            0.5 * std::pow(10.0, -decimals_of(figure)) + 0.005 + std::fabs(value) * 1e-15)
      << figure << " for " << value << " in " << where;
}

// The lines of the chosen ingredients' table of a formula's report (text or
// PDF): each a code, a name, price, share, mixer entry, tons and cost; and
// its total line.
void chosen_lines(const std::string& text, std::vector<std::vector<std::string>>* rows, std::vector<std::string>* total) {
  bool in_table = false;
  for (const std::string& line : test::pdf::lines_of(text)) {
    const std::vector<std::string> w = words_of(line);
    if (line.find("Kod") != std::string::npos && line.find("Yem Maddesi") != std::string::npos) in_table = true;
    if (!in_table || w.empty()) continue;
    if (w[0] == "TOPLAM:") {
      *total = w;
      return;
    }
    if (is_code(w[0]) && w.size() >= 7) rows->push_back(w);
  }
}

// Every money figure of a formula's report against the costs its own lines
// stand for: production amount x share x price x the set's price-to-cost factor.
void expect_formula_money(const std::string& text, std::size_t formula, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(text.find('*'), std::string::npos) << text;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> total;
  chosen_lines(text, &rows, &total);
  ASSERT_FALSE(rows.empty()) << text;
  ASSERT_FALSE(total.empty()) << text;
  const formula::SetDocument& G = formula::mbset();
  const double amount = text_to_number(G.members[formula].PAMOUNT);
  const double factor = formula::set_cost_units(G.merged).factor;
  double sum = 0;
  for (const auto& w : rows) {
    const std::size_t n = w.size();
    const double cost = amount * text_to_number(w[n - 4]) / 100 * text_to_number(w[n - 5]) * factor;
    expect_figure(w[n - 1], cost, w[0] + " " + w[1]);
    sum += MROUND(cost, 2);
  }
  expect_figure(total.back(), sum, "TOPLAM");
  EXPECT_GT(sum, 1e11) << "the costs of the largest set do not fit 11 characters even whole";
}

// Every money figure of the report of every formula against the set-wide
// rows' costs and the set's total: the rows by their codes.
void expect_all_formula_money(const std::string& text, bool saved, const std::string& what) {
  SCOPED_TRACE(what);
  // No figure, money or tons, stands as a row of stars.
  EXPECT_EQ(text.find("**"), std::string::npos) << text;
  const formula::SetDocument& G = formula::mbset();
  std::size_t checked = 0;
  for (const formula::SetWideRow& r : G.set_rows) {
    if (formula::is_blank(r.cells[saved ? formula::YMKTONMAL : formula::YMTONMAL])) continue;
    const std::string code = formula::trim(r.cells[formula::YMKOD]);
    for (const std::string& line : test::pdf::lines_of(text)) {
      const std::vector<std::string> w = words_of(line);
      if (w.size() < 5 || w[0] != code) continue;
      expect_figure(w.back(), saved ? r.saved_cost : r.cost, "row " + code);
      ++checked;
    }
  }
  EXPECT_GT(checked, 3u);
  for (const std::string& line : test::pdf::lines_of(text))
    if (line.find("TOPLAM:") != std::string::npos)
      expect_figure(words_of(line).back(), saved ? G.NMBKMALIYETI : G.NMBMALIYETI, "TOPLAM");
}

class SetCommands : public test::FourFeeds {
protected:
  void SetUp() override {
    FourFeeds::SetUp();
    shell.resize(1280, 800);
    shell.show();
    QApplication::processEvents();
    shell.MB_SOLUTION();
    std::string why;
    ASSERT_TRUE(mm().new_set({{"BR-1", "10", "BR1.QXD"}, {"BR-2", "20", "BR2.QXD"}, {"BR-3", "5", "BR3.QXD"}},
                             "Şubat", &why))
        << why;
  }
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const auto& r : formula::mbset().members) out.push_back(r.KNAME + "=" + r.PAMOUNT);
    return out;
  }
  ui::OALL_ING_WIN* window() { return qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN")); }
  // Every priced ingredient of the set at the largest price a price cell takes, typed into the grid.
  static void type_largest_prices(ui::OALL_ING_WIN* w) {
    const QString largest_price = QString::number(editors::kLargestPrice, 'f', 3);
    for (std::uint32_t r = 1; r <= w->sheet().rows(); ++r)
      if (w->sheet().valid(r) && !formula::is_blank(w->sheet().text(r, editors::SF_PRICE)))
        test::edit_cell(w->BROWSER, w->BROWSER->row_of_recno(r), int(editors::SF_PRICE), largest_price);
  }
  // The add command's reference list, answered with one ingredient of every group.
  static void pick_from_reference(const QString& name) {
    when_shown<ui::DATADLGSENSITIVESEARCH>([name](ui::DATADLGSENSITIVESEARCH& d) {
      d.CBGROUPS->setCurrentIndex(1);  // every group
      QApplication::processEvents();
      int row = 0;
      for (int r = 1; r <= d.BROWSER->row_count(); ++r)
        if (d.BROWSER->cell_text(r, 3).trimmed() == name) row = r;
      ASSERT_GT(row, 0) << name.toStdString();
      d.BROWSER->scrollTo(d.BROWSER->model()->index(row - 1, 2));
      QApplication::processEvents();
      test::click_cell(d.BROWSER, row, 3);
      click(d.PBEKLE_BUTTON);
    });
  }

  ui::SSHELLWINDOW shell;
};

TEST_F(SetCommands, FormulasAddedAndTakenOutAndAmountsAboveZero) {
  ui::Menu* m = shell.menu();
  // OK before any change does nothing; the add offers only the formula not listed,
  // once: a formula cannot come into a set twice.
  when_shown<ui::FEKLE_CIKAR_DWIN>([this](ui::FEKLE_CIKAR_DWIN& d) {
    click(d.PB_TAMAM_BUTTON);
    EXPECT_FALSE(d.is_ended());
    when_shown<ui::FEKLE_DWIND>([](ui::FEKLE_DWIND& a) {
      ASSERT_EQ(a.LV_FEKLE->topLevelItemCount(), 1);
      EXPECT_EQ(a.LV_FEKLE->topLevelItem(0)->text(1), "YT-1");
      test::click_row(a.LV_FEKLE, 0);
      test::save_screenshot(&a, "set_add_formula");
      click(a.PB_TAMAM_BUTTON);
    });
    click(d.PB_EKLE_BUTTON);
    EXPECT_EQ(d.DLV_EKLE_CIKAR->topLevelItemCount(), 4);
    EXPECT_TRUE(d.candidates().empty());
    EXPECT_TRUE(mm().LSETLISTDEG());
    test::save_screenshot(&d, "set_add_remove");
    // The amounts: the kept formulas with theirs, the new one with 1.000, which
    // must be changed to a number above 0.
    when_shown<ui::FPROD_IMP_WIND>([this](ui::FPROD_IMP_WIND& p) {
      EXPECT_EQ(p.BROWSER->cell_text(1, 2), "    10     ");
      EXPECT_EQ(p.BROWSER->cell_text(4, 2).trimmed(), "1.000");
      click(p.PB_TAMAM_BUTTON);
      EXPECT_FALSE(p.is_ended());
      test::edit_cell(p.BROWSER, 4, 2, "0");
      click(p.PB_TAMAM_BUTTON);
      EXPECT_FALSE(p.is_ended());
      test::edit_cell(p.BROWSER, 4, 2, "7,5");
      EXPECT_EQ(p.BROWSER->cell_text(4, 2), "   7.500   ");
      click(p.PB_TAMAM_BUTTON);
      EXPECT_EQ(box_texts(), (std::vector<std::string>{"Formül üretim miktarlarını giriniz",
                                                       "YT-1 formülünün üretim miktarı sıfırdan büyük bir sayı "
                                                       "olmalıdır..."}));
    });
    click(d.PB_TAMAM_BUTTON);
  });
  ASSERT_TRUE(m->trigger(mb_id::kAddRemove));
  EXPECT_EQ(codes(), (std::vector<std::string>{"BR-1=10", "BR-2=20", "BR-3=5", "YT-1=7.500"}));

  // BR-2 ticked and taken out: the others keep their amounts.
  when_shown<ui::FEKLE_CIKAR_DWIN>([](ui::FEKLE_CIKAR_DWIN& d) {
    test::click_row(d.DLV_EKLE_CIKAR, 1);
    QTest::keyClick(d.DLV_EKLE_CIKAR, Qt::Key_Space);  // the key flips it back,
    QTest::keyClick(d.DLV_EKLE_CIKAR, Qt::Key_Return);  // and Enter once more
    ASSERT_EQ(d.DLV_EKLE_CIKAR->checked(), (std::vector<std::size_t>{1}));
    click(d.PB_CIKAR_BUTTON);
    click(d.PB_TAMAM_BUTTON);
  });
  ASSERT_TRUE(m->trigger(mb_id::kAddRemove));
  EXPECT_EQ(codes(), (std::vector<std::string>{"BR-1=10", "BR-3=5", "YT-1=7.500"}));

  // New amounts typed with a decimal comma. One the set's totals cannot show,
  // beside the other formulas' 12.5 tons, is refused naming the formula, the
  // amount and the largest one taken; the cell keeps its amount.
  script->clear();
  when_shown<ui::FPROD_IMP_WIND>([this](ui::FPROD_IMP_WIND& p) {
    const QString amount = p.BROWSER->cell_text(1, 2);
    for (const char* typed : {"99999999999", "9999987,5"}) {
      test::edit_cell(p.BROWSER, 1, 2, typed);
      EXPECT_EQ(p.BROWSER->cell_text(1, 2), amount) << typed;
    }
    test::save_screenshot(&p, "set_amount_refused");
    test::edit_cell(p.BROWSER, 1, 2, "9999987,499");
    EXPECT_EQ(p.BROWSER->cell_text(1, 2), "9999987.499");
    test::edit_cell(p.BROWSER, 1, 2, "12,5");
    click(p.PB_TAMAM_BUTTON);
    const std::string why = "BR-1 formülünün üretim miktarı (";
    const std::string largest = " ton) pencerelerde ve raporlarda gösterilemez: setin toplamı en fazla 9999999.999 ton "
                                "olabilir, bu formül için en fazla 9999987.499 ton kabul edilir: önceki değer korundu.";
    EXPECT_EQ(box_texts(), (std::vector<std::string>{why + "99999999999" + largest, why + "9999987.5" + largest}));
  });
  ASSERT_TRUE(m->trigger(mb_id::kAmounts));
  EXPECT_EQ(codes(), (std::vector<std::string>{"BR-1=12.500", "BR-3=5", "YT-1=7.500"}));
}

// Every code a set file can hold shows whole in the amounts dialog: the code
// field's full length in wide capitals, digits and Turkish letters; the amounts
// beside them stay in view.
TEST_F(SetCommands, ProductionAmountsShowTheLongestCodesWhole) {
  const int length = formula::MB_DFILESTRUCT().front().length;  // KNAME
  const std::vector<QString> codes{QString(length, 'W'), QString(length, 'M'), QString(length, '@'),
                                   QStringLiteral("YUMURTA-UZUN-KO"), QStringLiteral("ŞĞÜÇÖİ-ŞĞÜÇÖİ-Ş"),
                                   QStringLiteral("BR-1")};
  std::vector<mixes::AmountRow> rows;
  for (const QString& c : codes) rows.push_back({c.left(length).toStdString(), "1.000"});
  ui::FPROD_IMP_WIND d(&shell, rows);
  d.show();
  QApplication::processEvents();
  ui::Grid* g = d.BROWSER;
  const QFontMetrics fm(g->font());
  const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
  const int room = g->columnWidth(0) - 1 - 2 * margin;  // the grid line, the text margins
  for (int r = 1; r <= int(codes.size()); ++r) {
    const QString shown = g->cell_text(r, 1);
    EXPECT_EQ(shown, codes[std::size_t(r - 1)].left(length));
    EXPECT_LE(fm.horizontalAdvance(shown), room) << shown.toStdString();
    EXPECT_EQ(fm.elidedText(shown, Qt::ElideRight, room).toStdString(), shown.toStdString());
  }
  EXPECT_FALSE(g->horizontalScrollBar()->isVisible());
  EXPECT_LE(g->columnViewportPosition(1) + g->columnWidth(1), g->viewport()->width());
  test::save_screenshot(&d, "set_amounts_longest_codes");
  click(d.PB_IPTAL_BUTTON);
}

// The rows of the add-remove list show their code and file whichever is
// selected: the first at the start, the clicked one after a click.
TEST_F(SetCommands, AddRemoveListShowsTheTextOfTheSelectedRow) {
  when_shown<ui::FEKLE_CIKAR_DWIN>([](ui::FEKLE_CIKAR_DWIN& d) {
    ui::FormulaCheckList* list = d.DLV_EKLE_CIKAR;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    auto every_row_readable = [list](const char* when) {
      for (int r = 0; r < list->topLevelItemCount(); ++r)
        for (int c : {1, 2}) EXPECT_GT(text_pixels(list, r, c), 10) << when << ": row " << r << " column " << c;
    };
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    every_row_readable("opened");
    test::click_row(list, 2);
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());
    EXPECT_EQ(list->checked(), (std::vector<std::size_t>{2}));
    every_row_readable("row 3 clicked");
    test::save_screenshot(&d, "set_add_remove_clicked");
    click(d.PB_IPTAL_BUTTON);
  });
  shell.menu()->trigger(mb_id::kAddRemove);
  EXPECT_EQ(codes(), (std::vector<std::string>{"BR-1=10", "BR-2=20", "BR-3=5"}));
}

// OK with something missing or wrong says so and keeps the dialog as the user
// left it: the ticks and the description stay to be completed.
TEST_F(SetCommands, NewSetDialogSaysWhatIsMissingAndKeepsTheTicks) {
  std::vector<mixes::ListRow> feeds;
  for (const auto& [code, file] : GETFKODLIST(nullptr)) feeds.push_back({code, file});
  ASSERT_EQ(feeds.size(), 4u);
  ui::KYF_KOD_SECIM dlg(&shell, feeds);
  EXPECT_EQ(test::run_modal<ui::KYF_KOD_SECIM>(dlg,
                                              [](ui::KYF_KOD_SECIM& d) {
                                                test::click_row(d.LV_KOD_FADI, 1);
                                                click(d.PB_TAMAM_BUTTON);  // no description
                                                ASSERT_FALSE(d.is_ended());
                                                EXPECT_TRUE(d.SLE_TANIM->hasFocus());
                                                retype(d.SLE_TANIM, "Mart ✓");
                                                click(d.PB_TAMAM_BUTTON);  // what the set file cannot hold
                                                ASSERT_FALSE(d.is_ended());
                                                EXPECT_TRUE(d.SLE_TANIM->hasFocus());
                                                EXPECT_EQ(d.SLE_TANIM->text(), "Mart ✓");
                                                retype(d.SLE_TANIM, "Mart");
                                                click(d.PB_TAMAM_BUTTON);  // one formula
                                                ASSERT_FALSE(d.is_ended());
                                                EXPECT_TRUE(d.LV_KOD_FADI->hasFocus());
                                                EXPECT_EQ(d.LV_KOD_FADI->checked(), (std::vector<std::size_t>{1}));
                                                EXPECT_EQ(d.SLE_TANIM->text(), "Mart");
                                                test::save_screenshot(&d, "set_new_refused");
                                                test::click_row(d.LV_KOD_FADI, 3);
                                                click(d.PB_TAMAM_BUTTON);
                                              }),
            1);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Set için bir tanım, tercihen bir tarih aralığı, giriniz!",
                                                   "Set tanımındaki \"✓\" karakteri set dosyasına yazılamaz! "
                                                   "Tanımı değiştiriniz.",
                                                   "En az iki formül seçilmesi gerekir..."}));
  ASSERT_EQ(dlg.AFSELECTED.size(), 2u);
  EXPECT_EQ(dlg.AFSELECTED[0].position, 2u);
  EXPECT_EQ(dlg.AFSELECTED[1].code, feeds[3].code);
  EXPECT_EQ(dlg.CMBSETTANIM, "Mart");

  // Nothing ticked: OK closes without a word, and no formula is chosen.
  script->clear();
  ui::KYF_KOD_SECIM none(&shell, feeds);
  EXPECT_EQ(test::run_modal<ui::KYF_KOD_SECIM>(none,
                                              [](ui::KYF_KOD_SECIM& d) {
                                                retype(d.SLE_TANIM, "Nisan");
                                                click(d.PB_TAMAM_BUTTON);
                                              }),
            1);
  EXPECT_TRUE(none.AFSELECTED.empty());
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

TEST_F(SetCommands, IngredientsForEveryFormulaValidityAndASimilarIngredient) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  const auto& objs = formula::mbset().members;
  const std::size_t rows = w->sheet().rows();

  // Barley from the reference list, for every formula of the set.
  pick_from_reference("Arpa");
  ASSERT_TRUE(w->own_menu()->trigger(30648));
  ASSERT_EQ(w->sheet().rows(), rows + 1);
  EXPECT_EQ(w->sheet().name(std::uint32_t(rows + 1)), "Arpa");
  for (const auto& o : objs) EXPECT_NE(price_in(*o.object, "Arpa"), "none") << o.object->SFKOD;
  EXPECT_TRUE(formula::mbset().LSETDEG());

  // Barley declared invalid: one flag in every formula, and its cells take no typing.
  const std::uint32_t barley = record_of(w, "Arpa");
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(barley));
  click(qobject_cast<QAbstractButton*>(w->own_menu()->toolbar()->widgetForAction(w->own_menu()->action(30649))));
  EXPECT_FALSE(formula::mbset().set_rows[barley - 1].valid);
  for (const auto& o : objs) EXPECT_FALSE(o.object->ingredients[std::size_t(o.object->find_ingredient("Arpa"))].in_stock) << o.object->SFKOD;
  w->BROWSER->set_CURRENTCOLUMN(3);
  QTest::keyClick(w->BROWSER, Qt::Key_F2);
  EXPECT_EQ(w->BROWSER->open_editor(), nullptr);

  // A similar soybean meal: the name and price typed, the price made a number when left.
  const std::uint32_t soy = record_of(w, "Soya Küs. %44");
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(soy));
  when_shown<ui::BEN_HM_DLG>([](ui::BEN_HM_DLG& d) {
    EXPECT_EQ(d.SLE_YM_ADI->text(), "Soya Küs. %44");
    test::type(d.SLE_BYM_ADI, "Soya Küs. %46");
    QTest::keyClick(d.SLE_BYM_ADI, Qt::Key_Return);  // Enter moves on to the price
    test::type(d.SLE_BYMFIATI, "24,75");
    QTest::keyClick(d.SLE_BYMFIATI, Qt::Key_Return);
    EXPECT_EQ(d.SLE_BYMFIATI->text().trimmed(), "24.750");
    test::save_screenshot(&d, "set_similar_ingredient");
    click(d.findChild<QPushButton*>("PB_TAMAM"));
  });
  ASSERT_TRUE(w->context_menu()->trigger(9757));
  const std::uint32_t similar = record_of(w, "Soya Küs. %46");
  ASSERT_GT(similar, 0u);
  EXPECT_EQ(w->sheet().code(similar), w->sheet().code(soy) + 100);
  for (const auto& o : objs) EXPECT_EQ(price_in(*o.object, "Soya Küs. %46"), "     24.750") << o.object->SFKOD;
  EXPECT_EQ(w->PBDURUM->toolTip(), "Çözüm yapılmadı");

  // A second similar soybean meal would need the same code to find its source
  // by: refused with the reason, and no formula changes.
  std::vector<formula::Rows> before;
  for (const auto& o : objs) before.push_back(formula::row_cells(o.object->ingredients));
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(soy));
  when_shown<ui::BEN_HM_DLG>([](ui::BEN_HM_DLG& d) {
    test::type(d.SLE_BYM_ADI, "Soya Küs. %48");
    QTest::keyClick(d.SLE_BYM_ADI, Qt::Key_Return);
    test::type(d.SLE_BYMFIATI, "25");
    QTest::keyClick(d.SLE_BYMFIATI, Qt::Key_Return);
    click(d.findChild<QPushButton*>("PB_TAMAM"));
  });
  script->clear();
  ASSERT_TRUE(w->context_menu()->trigger(9757));
  for (std::uint32_t r = 1; r <= w->sheet().rows(); ++r) EXPECT_NE(w->sheet().name(r), "Soya Küs. %48");
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_NE(box_texts()[0].find(std::to_string(w->sheet().code(soy) + 100)), std::string::npos) << box_texts()[0];
  for (std::size_t i = 0; i < objs.size(); ++i) EXPECT_EQ(formula::row_cells(objs[i].object->ingredients), before[i]) << i;

  // The soybean meal price copied into wheat's cell, then the cell cleared with
  // the Delete key: the table's row changes, no formula's wheat price does.
  std::vector<std::string> wheat;
  for (const auto& o : objs) wheat.push_back(price_in(*o.object, "Buğday"));
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(soy));
  w->BROWSER->set_CURRENTCOLUMN(3);
  ASSERT_TRUE(w->own_menu()->trigger(30645));
  EXPECT_EQ(editors::state().UCELLCLIP, w->sheet().text(soy, 3));
  const std::uint32_t wheat_row = record_of(w, "Buğday");
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(wheat_row));
  ASSERT_TRUE(w->own_menu()->trigger(30646));
  EXPECT_EQ(w->sheet().text(wheat_row, 3), w->sheet().text(soy, 3));
  test::save_screenshot(&shell, "set_all_ingredients_after_commands");
  script->clear();
  w->BROWSER->setFocus();
  QTest::keyClick(w->BROWSER, Qt::Key_Delete);
  EXPECT_TRUE(formula::is_blank(w->sheet().text(wheat_row, 3)));
  EXPECT_TRUE(formula::is_blank(formula::mbset().set_rows[wheat_row - 1].cells[formula::YMPRICE]));
  for (std::size_t i = 0; i < objs.size(); ++i) EXPECT_EQ(price_in(*objs[i].object, "Buğday"), wheat[i]) << objs[i].object->SFKOD;
  EXPECT_TRUE(box_texts().empty());
}

// A reference ingredient that the farm's matrix has out of stock comes into every
// formula, and into the set-wide rows, out of stock.
TEST_F(SetCommands, AnIngredientAddedToEveryFormulaTakesTheMatrixStockFlag) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  pick_from_reference("Tüy Unu");
  ASSERT_TRUE(w->own_menu()->trigger(30648));
  const std::uint32_t feather = record_of(w, "Tüy Unu");
  ASSERT_GT(feather, 0u);
  EXPECT_FALSE(formula::mbset().set_rows[feather - 1].valid);
  for (const auto& o : formula::mbset().members) {
    const long i = o.object->find_ingredient("Tüy Unu");
    ASSERT_GE(i, 0) << o.object->SFKOD;
    EXPECT_FALSE(o.object->ingredients[std::size_t(i)].in_stock) << o.object->SFKOD;
  }
}

// The reference list's ingredients go into every formula from the tables the
// list showed: another program's save of the matrix while the list is open,
// which takes out its first row and so gives every later code (a row's place)
// to the ingredient after it, never puts another ingredient in their place.
TEST_F(SetCommands, AnIngredientPickedFromTheListIsTheOneAddedThoughTheMatrixChangedMeanwhile) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  const std::size_t rows = w->sheet().rows();
  // The other program's save, as the matrix editor writes a row taken out.
  const auto first_row_taken_out = [] {
    const fs::path matrix = folder_set().FARMFOLDER / kMatrixTable;
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(folder_set().FARMFOLDER, &why)) << why;
    DbfTable old;
    ASSERT_TRUE(old.open(matrix, OpenOptions{true, true}));
    std::vector<std::vector<std::string>> records;
    old.set_deleted_hidden(true);
    for (old.go_top(); !old.eof(); old.skip()) {
      records.emplace_back();
      for (int f = 1; f <= old.field_count(); ++f) records.back().push_back(old.get_raw(f));
    }
    const TableStructure structure = old.structure();
    old.close();
    const auto fill = [&](DBSERVERR& out, std::string*) {
      for (std::size_t r = 1; r < records.size(); ++r) {
        if (!out.APPEND()) return false;
        for (int f = 1; f <= int(records[r].size()); ++f) out.put_raw(f, records[r][std::size_t(f - 1)]);
        out.put_number("KOD", double(r));
      }
      return true;
    };
    ASSERT_TRUE(rewrite_table_whole<DBSERVERR>(matrix, structure, fill, &why)) << why;
  };
  when_shown<ui::DATADLGSENSITIVESEARCH>([&](ui::DATADLGSENSITIVESEARCH& d) {
    d.CBGROUPS->setCurrentIndex(1);  // every group
    QApplication::processEvents();
    int row = 0;
    for (int r = 1; r <= d.BROWSER->row_count(); ++r)
      if (d.BROWSER->cell_text(r, 3).trimmed() == "Arpa") row = r;
    ASSERT_GT(row, 0);
    d.BROWSER->scrollTo(d.BROWSER->model()->index(row - 1, 2));
    QApplication::processEvents();
    test::click_cell(d.BROWSER, row, 3);
    first_row_taken_out();
    click(d.PBEKLE_BUTTON);
  });
  ASSERT_TRUE(w->own_menu()->trigger(30648));
  ASSERT_EQ(w->sheet().rows(), rows + 1);
  EXPECT_EQ(w->sheet().name(std::uint32_t(rows + 1)), "Arpa");
}

TEST_F(SetCommands, ReportDataDialogsAnswerAndCancelKeepsEarlierEdits) {
  formula::mbset().merged.MB_ADEFPARMS = {"", "", "TL", "Ton"};
  formula::Formula f = *formula::mbset().members[0].object;
  reports::RAPORVERI proposed;
  proposed.CMCAPAX = "    2000.00";
  proposed.CSKADIX = "Örnek Yem";

  // A summary as PDF, with a comma in the company and the capacity typed with a comma.
  f.clear_changed(formula::Formula::kParameters);
  ui::KYPARMGIR_WIN one(nullptr, f, proposed);
  EXPECT_EQ(test::run_modal<ui::KYPARMGIR_WIN>(one,
                                              [](ui::KYPARMGIR_WIN& d) {
                                                EXPECT_TRUE(d.RB_DETAY->isChecked());
                                                EXPECT_FALSE(d.RB_PDF->isEnabled());
                                                retype(d.MIXCAPA, "2500,5");
                                                QTest::keyClick(d.MIXCAPA, Qt::Key_Return);
                                                EXPECT_EQ(d.MIXCAPA->text(), "    2500.50");
                                                retype(d.SLE_SKADI, "Örnek, Yem");
                                                QTest::mouseClick(d.RB_OZET, Qt::LeftButton);
                                                QTest::mouseClick(d.RB_PDF, Qt::LeftButton);
                                                click(d.PB_TAMAM);
                                              }),
            1);
  EXPECT_EQ(one.NRTIPI, ReportType::Summary);
  EXPECT_EQ(one.NFORMAT, ReportFormat::Pdf);
  EXPECT_EQ(one.CSKADIX, "Örnek  Yem");
  EXPECT_EQ(one.CPBIRIX, "TL");
  EXPECT_EQ(one.CABIRIX, "Ton");
  EXPECT_EQ(f.AFDEFPARMS[formula::PRM_COMPANY], "Örnek  Yem");
  EXPECT_EQ(f.AFDEFPARMS[formula::PRM_MIXER], "2500.50");

  // Cancel drops only its own entries: a change made before stays to be saved.
  for (bool before : {false, true}) {
    if (before) f.mark_changed(formula::Formula::kParameters);
    else f.clear_changed(formula::Formula::kParameters);
    ui::KYPARMGIR_WIN again(nullptr, f, proposed);
    EXPECT_EQ(test::run_modal<ui::KYPARMGIR_WIN>(again,
                                                [](ui::KYPARMGIR_WIN& d) {
                                                  retype(d.SLE_HAZIR, "Başkası");
                                                  click(d.PB_IPTAL);
                                                }),
              0);
    EXPECT_EQ(f.LFPARMDEG(), before);
  }

  // The report of every formula: the company proposed, PDF chosen.
  ui::MB_RAPVERI_DLG all(nullptr, {1, "Örnek Yem", "Ali"});
  EXPECT_EQ(test::run_modal<ui::MB_RAPVERI_DLG>(all,
                                               [](ui::MB_RAPVERI_DLG& d) {
                                                 EXPECT_EQ(d.SLE_SKADI->text(), "Örnek Yem");
                                                 QTest::mouseClick(d.RB_PDF, Qt::LeftButton);
                                                 retype(d.SLE_HAZIRLAYAN, "  Veli  ");
                                                 click(d.PB_TAMAM_BUTTON);
                                               }),
            1);
  EXPECT_EQ(all.IFORMAT, 2);
  EXPECT_EQ(all.SHAZIR, "Veli");
}

// Opening the set that is open already (from the Open dialog) keeps it and its
// window: the window comes forward, nothing is closed or read again.
TEST_F(SetCommands, OpeningTheOpenSetBringsItsWindowForward) {
  ui::Menu* m = shell.menu();
  mm().hooks.choose_save_as = [this](const std::string&) { return (data_folder() / "ACIK").string(); };
  script->clear();
  script->answer(MsgAnswer::No);
  ASSERT_TRUE(m->trigger(mb_id::kSaveAs));
  ASSERT_TRUE(mm().set_file_open());
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  w->BROWSER->go_to_row(3);
  test::click_tool(w->own_menu(), 30651);  // solved: a reopen would lose it
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  const int solves = formula::mbset().NMBCOZSAY();
  mm().hooks.choose_open = [this] { return (data_folder() / "ACIK.QEN").string(); };
  script->clear();
  m->trigger(mb_id::kOpen);
  QApplication::processEvents();
  EXPECT_EQ(window(), w) << "the set's window vanished";
  ASSERT_NE(window(), nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(shell.active_child(), w);
  EXPECT_TRUE(mm().loaded());
  EXPECT_EQ(formula::mbset().NMBCOZSAY(), solves);
  EXPECT_EQ(codes(), (std::vector<std::string>{"BR-1=10", "BR-2=20", "BR-3=5"}));
}

// A set-wide limit's shadow price is in the prices' unit, which its column
// says: one more ton of the limit changes the set's cost by the figure times a
// ton in that unit.
TEST_F(SetCommands, ASetWideShadowPriceIsInThePricesUnit) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  const formula::CostUnits units = formula::set_cost_units(formula::mbset().merged);
  ui::GridColumn* shadow = w->BROWSER->GETOPENCOLUMN("YMGFIAT");
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->caption, QString::fromStdString("Gölge Fiyat,\r\n" + units.price_unit));
  const std::uint32_t wheat = record_of(w, "Buğday");
  const int row = w->BROWSER->row_of_recno(wheat);
  auto cost_with_limit = [&](const char* tons) {
    test::edit_cell(w->BROWSER, row, 6, tons);
    test::click_tool(w->own_menu(), 30651);
    QApplication::processEvents();
    EXPECT_EQ(formula::mbset().CMBOPTI(), "E");
    return formula::mbset().NMBMALIYETI;
  };
  const double at_10 = cost_with_limit("10");
  const std::string figure = formula::trim(formula::mbset().set_rows[wheat - 1].cells[formula::YMAZFIAT]);
  ASSERT_FALSE(figure.empty());
  ASSERT_NE(figure.find_first_of("123456789"), std::string::npos) << "the limit binds: " << figure;
  const double at_11 = cost_with_limit("11");
  // Per ton in the prices' unit: tons x price x factor is money in the cost unit.
  EXPECT_NEAR(std::fabs(at_11 - at_10), std::fabs(text_to_number(figure)) * units.factor,
              0.02 * std::fabs(text_to_number(figure)) * units.factor)
      << figure << " " << units.price_unit;
  test::save_screenshot(&shell, "set_all_ingredients_shadow_unit");
}

// The dialogs' file types carry one name, in Open and Save As of both modes,
// and the set window's menus speak Turkish in the status bar.
TEST_F(SetCommands, FileTypesAndStatusTextsAreTheProgramsOwn) {
  ui::ScopedScriptedFileDialogs dialogs;
  mm().hooks.choose_open();
  mm().hooks.choose_save_as((data_folder() / "A.QEN").string());
  auto* single = shell.findChild<ui::SingleMixCommands*>();
  ASSERT_NE(single, nullptr);
  single->choose_open(&shell);
  single->choose_save_as(&shell, QString::fromStdString((data_folder() / "A.QXD").string()));
  ASSERT_EQ(dialogs->asked().size(), 4u);
  const char* types[] = {"ZEVA_Tuvo Veri Dosyası (*.QEN)", "ZEVA_Tuvo Veri Dosyası (*.QEN)",
                         "ZEVA_Tuvo Veri Dosyası (*.QXD)", "ZEVA_Tuvo Veri Dosyası (*.QXD)"};
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(dialogs->asked()[i].filters.size(), 1u);
    EXPECT_EQ(dialogs->asked()[i].filters[0].first, types[i]) << i;
  }
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->own_menu()->action(30638)->statusTip(), "Alt pencereleri düzenle");
  EXPECT_EQ(w->own_menu()->action(30643)->statusTip(), "Yazım işlemleri");
  EXPECT_EQ(w->context_menu()->action(9747)->statusTip(), "Yazım işlemleri");
}

// A desktop with a larger face, everywhere or in title bars only: the
// distribution dialog still shows its whole caption.
TEST_F(SetCommands, DistributionDialogShowsItsCaptionInALargerTitleFont) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  const QFont app = QApplication::font();
  const QFont title = QApplication::font("QMdiSubWindowTitleBar");
  struct Restore {
    QFont app, title;
    ~Restore() {
      QApplication::setFont(app);
      QApplication::setFont(title, "QMdiSubWindowTitleBar");
    }
  } restore{app, title};
  for (const bool everywhere : {true, false}) {
    SCOPED_TRACE(everywhere ? "application font" : "title-bar font");
    QFont larger = title;
    larger.setPointSizeF(title.pointSizeF() * 1.5);
    if (everywhere) {
      QFont a = app;
      a.setPointSizeF(app.pointSizeF() * 1.5);
      QApplication::setFont(a);
      QApplication::setFont(a, "QMdiSubWindowTitleBar");
    } else {
      QApplication::setFont(app);
      QApplication::setFont(larger, "QMdiSubWindowTitleBar");
    }
    w->BROWSER->go_to_row(w->BROWSER->row_of_recno(record_of(w, "Buğday")));
    bool shown = false;
    when_shown<ui::MB_SYM_FMIKT_DLG>([&shown, everywhere](ui::MB_SYM_FMIKT_DLG& d) {
      shown = true;
      std::ostringstream cut;
      EXPECT_EQ(fit::check_caption(&d, cut), 0) << cut.str();
      // The list and the button stay inside the wider dialog.
      EXPECT_TRUE(d.rect().contains(d.BROWSER->geometry()));
      EXPECT_TRUE(d.rect().contains(d.PBTAMAM_BUTTON->geometry()));
      test::save_screenshot(&d, everywhere ? "set_distribution_large_font" : "set_distribution_large_title");
      click(d.PBTAMAM_BUTTON);
    });
    ASSERT_TRUE(w->own_menu()->trigger(30657));
    EXPECT_TRUE(shown);
  }
}

// The distribution of a solution the set was changed after shows its split, as
// the window's grid still shows the solution, and says that it is out of date,
// as the reports do; the split of the current solution says nothing of the kind.
TEST_F(SetCommands, TheDistributionOfAnOutOfDateSolutionSaysSo) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  const std::uint32_t wheat = record_of(w, "Buğday");
  struct Shown {
    bool seen = false;
    int lines = 0;
    QString note;  // "-" without one
  };
  auto distribution = [&](const char* picture) {
    Shown shown;
    w->BROWSER->go_to_row(w->BROWSER->row_of_recno(wheat));
    when_shown<ui::MB_SYM_FMIKT_DLG>([&shown, picture](ui::MB_SYM_FMIKT_DLG& d) {
      shown.seen = true;
      shown.lines = d.BROWSER->row_count();
      shown.note = d.NOTE ? d.NOTE->text() : "-";
      if (d.NOTE) {
        EXPECT_TRUE(d.NOTE->isVisible());
        EXPECT_TRUE(d.rect().contains(d.NOTE->geometry()));
        EXPECT_GE(d.PBTAMAM_BUTTON->y(), d.NOTE->geometry().bottom());
      }
      std::ostringstream faults;
      EXPECT_EQ(fit::check_fields_and_overlaps(&d, faults), 0) << faults.str();
      test::save_screenshot(&d, picture);
      click(d.PBTAMAM_BUTTON);
    });
    EXPECT_TRUE(w->own_menu()->trigger(30657));
    return shown;
  };
  const Shown current = distribution("set_distribution");
  ASSERT_TRUE(current.seen);
  EXPECT_GT(current.lines, 0);
  EXPECT_EQ(current.note, "-");

  // A price changed after the solve: the status says "Çözüm yapılmadı".
  test::edit_cell(w->BROWSER, w->BROWSER->row_of_recno(wheat), 3, "99");
  ASSERT_TRUE(formula::mbset().set_solve().outdated());
  EXPECT_EQ(w->PBDURUM->toolTip(), "Çözüm yapılmadı");
  const Shown outdated = distribution("set_distribution_out_of_date");
  ASSERT_TRUE(outdated.seen);
  EXPECT_EQ(outdated.lines, current.lines);
  EXPECT_EQ(outdated.note.toStdString(), reports::kOutdatedSolution);
}

// Enter in the sweep's progress dialog stops the sweep as its button does.
TEST_F(SetCommands, EnterStopsASweep) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(record_of(w, "Buğday")));
  test::hold_sweeps_after(10);
  when_shown<ui::HMFIYAT_ARALIGI_WIN>([](ui::HMFIYAT_ARALIGI_WIN& d) {
    retype(d.SLE_SFIYAT, "900");
    retype(d.SLE_AARALIGI, "1");
    click(d.findChild<QPushButton*>("PB_TAMAM"));
    when_shown<ui::ALERT>([](ui::ALERT& a) { QTest::keyClick(&a, Qt::Key_Return); }, true);
  });
  ASSERT_TRUE(w->own_menu()->trigger(30653));
  editors::state().sweep_pace = {};
  QApplication::processEvents();
  EXPECT_EQ(w->sweep_progress(), nullptr);
  EXPECT_EQ(shell.GETDWINDOW("MEKO_ANAL_WIND"), nullptr);
  EXPECT_TRUE(optimizer::state().AMEKOANAL.empty());
}

// A set whose limits cannot all be met: the window says there is no solution
// and which limit is broken, and shows no cost, saving or difference.
TEST_F(SetCommands, AnInfeasibleSetIsShownAsNoSolution) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  // 100 t of wheat fixed for a set of 35 t.
  const std::uint32_t wheat = record_of(w, "Buğday");
  test::edit_cell(w->BROWSER, w->BROWSER->row_of_recno(wheat), 4, "100");
  script->clear();
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "H");
  EXPECT_EQ(w->PBDURUM->toolTip(), "Çözüm Yok");
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts()[0].rfind("Çözüm Yok", 0), 0u) << box_texts()[0];
  EXPECT_NE(box_texts()[0].find("Set geneli - Buğday (Sabit)"), std::string::npos) << box_texts()[0];
  // It says where each broken limit is: only the set-wide rows are marked in this window.
  EXPECT_EQ(box_texts()[0].find("(Çözüm sütununda * ile)"), std::string::npos) << box_texts()[0];
  EXPECT_NE(box_texts()[0].find("Set geneli sınırlar: bu penceredeki Çözüm sütununda * ile işaretlidir."),
            std::string::npos)
      << box_texts()[0];
  if (box_texts()[0].find(" formülü - ") != std::string::npos) {
    EXPECT_NE(box_texts()[0].find("Formül sınırları: formülün kendi sınırlığıdır; pencerelerde işaretlenmez"),
              std::string::npos)
        << box_texts()[0];
  }
  for (QLineEdit* box : {w->SLE_COZUM_MAL, w->SLE_COZUM_FARKI, w->SLE_KCOZUM_FARKI})
    EXPECT_TRUE(box->text().trimmed().isEmpty()) << box->objectName().toStdString();
  EXPECT_FALSE(w->SLE_KCOZUM_MAL->text().trimmed().isEmpty()) << "the saved cost is a result";
  for (std::uint32_t r = 1; r <= w->sheet().rows(); ++r)
    for (std::uint32_t f : {editors::SF_SHADOW, editors::SF_DIFF2, editors::SF_COST, editors::SF_DIFF3})
      EXPECT_TRUE(formula::is_blank(w->sheet().text(r, f))) << w->sheet().name(r) << " " << f;
  EXPECT_NE(w->sheet().text(wheat, editors::SF_SOLUTION).find('*'), std::string::npos);
  const std::vector<std::string> footers = editors::set_footers(formula::mbset());
  EXPECT_EQ(footers[editors::SF_COST - 1], "");
  EXPECT_EQ(footers[editors::SF_DIFF3 - 1], "#");
  test::save_screenshot(&shell, "set_all_ingredients_no_solution");

  // Nor does the distribution share those amounts out over the formulas.
  bool shown = false;
  when_shown<ui::MB_SYM_FMIKT_DLG>([&shown](ui::MB_SYM_FMIKT_DLG& d) {
    shown = true;
    click(d.PBTAMAM_BUTTON);
  });
  script->clear();
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(wheat));
  ASSERT_TRUE(w->own_menu()->trigger(30657));
  EXPECT_FALSE(shown);
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts()[0].rfind("Çözüm Yok", 0), 0u) << box_texts()[0];
}

// Every way out of a set with unsaved changes asks before anything is lost,
// with Evet, Hayır and İptal; İptal, Escape and the box's close button on any
// of its questions end the close there, and the quit with it: the set stays
// loaded in its mode with the shared price just typed in every formula (or its
// new amounts), the shell stays, no exit question comes, and no file on disk
// changes until the user saves.
TEST_F(SetCommands, CancellingASetsCloseQuestionKeepsTheSetAndItsChanges) {
  const fs::path other = data_folder() / "DIGER.QEN";
  ASSERT_TRUE(formula::CREATE_MB_DATAFILE(other));
  mm().hooks.choose_open = [other] { return other.string(); };
  std::vector<test::WayOut> ways{
      {"Kapat", [&] { ASSERT_TRUE(shell.menu()->trigger(mb_id::kClose)); }},
      {"Çıkış", [&] { ASSERT_TRUE(shell.menu()->trigger(28378)); }},
      {"Yeni", [&] { ASSERT_TRUE(shell.menu()->trigger(mb_id::kNew)); }},
      {"Aç, another set", [&] { ASSERT_TRUE(shell.menu()->trigger(mb_id::kOpen)); }},
  };
  for (const test::WayOut& w : test::ways_out_of(shell)) ways.push_back(w);
  std::vector<fs::path> files{data_folder() / "BR1.QXD", data_folder() / "BR2.QXD", data_folder() / "BR3.QXD", other};
  auto contents = [&files] {
    std::vector<std::string> out;
    for (const fs::path& f : files) out.push_back(test::read_file(f));
    return out;
  };
  // The set's windows are closed before the questions: each round types into a fresh one.
  auto all_ingredients = [this]() -> ui::OALL_ING_WIN* {
    if (!window()) shell.menu()->trigger(mb_id::kAllIngredients);
    return window();
  };
  // One round: a change, the way out, the questions answered Hayır up to the
  // one turned down.
  auto round = [&](const test::WayOut& way, const test::Dismissal& no, const std::vector<QString>& questions,
                   const std::function<void()>& change, const std::function<void()>& kept) {
    const std::vector<std::string> before = contents();
    change();
    {
      std::size_t asked = 0;
      test::RealBoxes boxes([&](QMessageBox* mb) {
        test::save_screenshot(mb, "set_close_question_" + std::to_string(asked + 1));
        if (++asked < questions.size()) mb->button(QMessageBox::No)->click();
        else no.act(mb);
      });
      way.take();
      ASSERT_EQ(boxes.texts.size(), questions.size()) << "the questions up to the one turned down, no more";
      for (std::size_t i = 0; i < questions.size(); ++i) {
        EXPECT_TRUE(boxes.texts[i].startsWith(questions[i])) << boxes.texts[i].toStdString();
        EXPECT_EQ(boxes.buttons[i], (QStringList{"Evet", "Hayır", "İptal"}));
      }
    }
    EXPECT_TRUE(mm().loaded());
    EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::MultiMix);
    EXPECT_TRUE(shell.isVisible());
    kept();
    EXPECT_EQ(contents(), before);
  };

  // A new set whose shared price of wheat was changed.
  double price = 12;
  auto type_price = [&] {
    ui::OALL_ING_WIN* w = all_ingredients();
    ASSERT_NE(w, nullptr);
    price += 0.25;
    test::edit_cell(w->BROWSER, w->BROWSER->row_of_recno(record_of(w, "Buğday")), 3, QString::number(price, 'f', 2));
  };
  auto price_kept = [&] {
    EXPECT_TRUE(formula::mbset().LSETDEG());
    for (const auto& m : formula::mbset().members) EXPECT_EQ(price_in(*m.object, "Buğday"), format_number(price, 11, 3));
  };
  const std::vector<QString> new_set{"Aktif seti kaydetmek istiyor musunuz?"};
  const std::vector<QString> then_formulas{"Aktif seti kaydetmek istiyor musunuz?", "Açık set formülleri değişti!"};
  for (const auto& questions : {new_set, then_formulas})
    for (const test::WayOut& way : ways)
      for (const test::Dismissal& no : test::dismissals()) {
        SCOPED_TRACE(std::string(way.how) + ", " + no.how + " on question " + std::to_string(questions.size()));
        round(way, no, questions, type_price, price_kept);
      }

  // A saved set whose production amounts were changed.
  std::string why;
  mm().prompts.new_set_name = [](WindowHandle) { return std::optional<std::string>("KASIM"); };
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas too
  ASSERT_TRUE(mm().FILESAVE());
  ASSERT_FALSE(formula::mbset().LSETDEG());
  files.push_back(mm().set_file());
  const std::vector<std::string> saved = contents();
  int tons = 10;
  auto new_amounts = [&] {
    ++tons;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", std::to_string(tons)}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) << why;
  };
  auto amounts_kept = [&] { EXPECT_EQ(formula::mbset().members[0].PAMOUNT, std::to_string(tons)); };
  for (const test::WayOut& way : ways)
    for (const test::Dismissal& no : test::dismissals()) {
      SCOPED_TRACE(std::string(way.how) + ", " + no.how + " on the set rows' question");
      round(way, no, {"Açık set (KASIM.QEN) dosyası verileri değişti!"}, new_amounts, amounts_kept);
    }
  EXPECT_EQ(contents(), saved);
}

// An infeasible solve first, then an optimum, then an infeasible one and the
// optimum again: every previous-solution figure of the window (the rows'
// "Ö. Çözüm" and Fark-I, their footers, the previous cost and its difference)
// is blank before there was an optimum, and afterwards the last optimum's,
// never the point an infeasible solve ended on. The merged rows a set
// formula's windows show keep it too. The Fark III footer and the "current
// minus saved cost" box are one figure.
TEST_F(SetCommands, AfterASolveWithoutOptimumThePreviousSolutionIsTheLastOptimum) {
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  const std::uint32_t wheat = record_of(w, "Buğday");
  const int row = w->BROWSER->row_of_recno(wheat);
  const std::uint32_t rows = w->sheet().rows();
  auto solve = [&](const char* wheat_fixed) {
    if (*wheat_fixed) {
      test::edit_cell(w->BROWSER, row, 4, wheat_fixed);  // more wheat than the set makes
    } else {
      w->BROWSER->setFocus();
      w->BROWSER->set_CURRENTCOLUMN(4);
      w->BROWSER->go_to_row(row);
      QTest::keyClick(w->BROWSER, Qt::Key_Delete);
    }
    script->clear();
    test::click_tool(w->own_menu(), 30651);
    QApplication::processEvents();
    return formula::mbset().CMBOPTI();
  };
  auto column = [&](std::uint32_t field) {
    std::vector<std::string> out;
    for (std::uint32_t r = 1; r <= rows; ++r) out.push_back(w->sheet().text(r, field));
    return out;
  };
  auto merged = [](std::size_t cell) {
    std::vector<std::string> out;
    for (const auto& m : formula::mbset().merged.ingredients) out.push_back(m.cells[cell]);
    return out;
  };
  auto footer = [&](std::uint32_t field) { return w->FOOTERS->texts()[field - 1].toStdString(); };
  auto number = [](std::string t) {
    t.erase(0, t.find_first_not_of("# "));
    return text_to_number(t);
  };

  ASSERT_EQ(solve("100"), "H");
  ASSERT_EQ(solve(""), "E");
  // No optimum came before: nothing is the previous solution.
  for (std::uint32_t f : {editors::SF_PREVIOUS, editors::SF_DIFF1})
    for (const std::string& t : column(f)) EXPECT_TRUE(formula::is_blank(t)) << f << ": " << t;
  for (const std::string& t : merged(formula::YMOCOZUM)) EXPECT_TRUE(formula::is_blank(t)) << t;
  for (const std::string& t : merged(formula::YMCFARKI)) EXPECT_TRUE(formula::is_blank(t)) << t;
  EXPECT_EQ(footer(editors::SF_PREVIOUS), "");
  EXPECT_EQ(footer(editors::SF_DIFF1), "");
  EXPECT_TRUE(w->SLE_OCOZUM_MAL->text().trimmed().isEmpty());
  EXPECT_TRUE(w->SLE_COZUM_FARKI->text().trimmed().isEmpty());
  // The cost difference to the saved solutions: one figure under the column and in the box.
  ASSERT_FALSE(w->SLE_KCOZUM_FARKI->text().trimmed().isEmpty());
  EXPECT_EQ(number(footer(editors::SF_DIFF3)), w->SLE_KCOZUM_FARKI->text().trimmed().toDouble());
  EXPECT_DOUBLE_EQ(number(footer(editors::SF_DIFF3)),
                   MROUND(number(footer(editors::SF_COST)) - number(footer(editors::SF_SAVED_COST)), 2));

  const std::vector<std::string> optimum = column(editors::SF_SOLUTION), optimum_merged = merged(formula::YMACOZUM);
  const std::string tons = footer(editors::SF_SOLUTION);
  const QString cost = w->SLE_COZUM_MAL->text();
  ASSERT_EQ(solve("100"), "H");
  ASSERT_NE(column(editors::SF_SOLUTION), optimum);
  EXPECT_EQ(column(editors::SF_PREVIOUS), optimum);
  ASSERT_EQ(solve(""), "E");
  // The infeasible solve between is nobody's previous solution.
  EXPECT_EQ(column(editors::SF_PREVIOUS), optimum);
  EXPECT_EQ(merged(formula::YMOCOZUM), optimum_merged);
  EXPECT_EQ(footer(editors::SF_PREVIOUS), tons);
  EXPECT_EQ(number(footer(editors::SF_DIFF1)), 0.0);
  EXPECT_EQ(w->SLE_OCOZUM_MAL->text(), cost);
  EXPECT_EQ(w->SLE_COZUM_FARKI->text().trimmed(), "0.00");
  for (const std::string& t : column(editors::SF_PREVIOUS)) EXPECT_EQ(t.find('*'), std::string::npos) << t;
  for (const std::string& t : column(editors::SF_DIFF1)) EXPECT_EQ(text_to_number(formula::trim(t)), 0.0) << t;
  test::save_screenshot(&shell, "set_all_ingredients_previous_after_no_solution");
}

// A mill's set at the largest production amounts the set takes, every price at
// the largest a price cell takes, solved twice: every footer and cost box of
// the all-ingredient window shows its total whole, in the window's default
// size and in a larger font.
TEST_F(SetCommands, EveryTotalOfTheWidestSetIsShownWhole) {
  // Three formulas sharing the largest total a set takes.
  const std::string third = "3333333.333";
  std::string why;
  ASSERT_TRUE(mm().set_amounts({{"BR-1", third}, {"BR-2", third}, {"BR-3", third}}, &why)) << why;
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  type_largest_prices(w);
  for (int solve = 0; solve < 2; ++solve) {
    script->clear();
    test::click_tool(w->own_menu(), 30651);
    QApplication::processEvents();
    ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  }
  expect_totals_whole(w, "default font");
  test::save_screenshot(&shell, "set_all_ingredients_widest_totals");
  // The cost columns' totals, the grid scrolled to its end.
  w->BROWSER->horizontalScrollBar()->setValue(w->BROWSER->horizontalScrollBar()->maximum());
  QApplication::processEvents();
  expect_totals_whole(w, "scrolled to the end");
  test::save_screenshot(&shell, "set_all_ingredients_widest_totals_costs");

  QFont larger = w->font();
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  w->setFont(larger);
  QApplication::processEvents();
  expect_totals_whole(w, "larger font");
  test::save_screenshot(&shell, "set_all_ingredients_widest_totals_large_font");
}

TEST_F(SetCommands, EveryMoneyFigureOfTheLargestSetIsWhole) {
  ZEVA_NEEDS(test::have_program("pdftotext"), "pdftotext");
  // The reports: the choice and the report data answered here, the PDF kept.
  unsigned chosen = 0;
  ReportType type = ReportType::Detailed;
  int format = 1;
  fs::path pdf;
  mm().prompts.choose = [&](WindowHandle, const std::string&, const std::vector<std::string>&) { return chosen; };
  mm().prompts.all_formula_data = [&](WindowHandle, mixes::AllFormulaReportData& d) {
    d.format = format;
    return true;
  };
  mm().prompts.one_formula_data = [&](WindowHandle, formula::Formula&, reports::RAPORVERI& p) {
    p.NRTIPI = type;
    p.NFORMAT = type == ReportType::Summary ? ReportFormat(format) : ReportFormat::None;
    return true;
  };
  mm().hooks.open_pdf = [&](const fs::path& p, std::string*) {
    pdf = p;
    return true;
  };
  // A report's text: the text report, or what pdftotext reads from the PDF.
  auto report = [&](bool current, unsigned choice, ReportType report_type, int report_format) {
    chosen = choice;
    type = report_type;
    format = report_format;
    pdf.clear();
    EXPECT_TRUE(current ? mm().RAPORAL() : mm().KRAPORAL());
    QApplication::processEvents();
    if (report_format == 1) return test::read_file(last_report().CLASTREPFILE);
    EXPECT_FALSE(pdf.empty());
    return test::pdf::pdftotext(pdf);
  };

  // Every priced ingredient at the largest price, then the largest total of
  // amounts: the set is read again with them, so the saved solutions cost as
  // much as the current one.
  ui::OALL_ING_WIN* w = window();
  ASSERT_NE(w, nullptr);
  type_largest_prices(w);
  const std::string third = "3333333.333";
  std::string why;
  ASSERT_TRUE(mm().set_amounts({{"BR-1", third}, {"BR-2", third}, {"BR-3", third}}, &why)) << why;
  w = window();
  ASSERT_NE(w, nullptr);
  for (int solve = 0; solve < 2; ++solve) {
    script->clear();
    test::click_tool(w->own_menu(), 30651);
    QApplication::processEvents();
    ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  }
  const formula::SetDocument& G = formula::mbset();
  ASSERT_GT(G.NMBMALIYETI, 1e14);
  ASSERT_GT(G.NMBKMALIYETI, 1e14);

  // The window: each cost cell is its row's figure to the cent, whole in its column.
  {
    SCOPED_TRACE("all-ingredient window");
    const QFontMetrics cells(w->BROWSER->font());
    int shown = 0;
    for (std::uint32_t r = 1; r <= w->sheet().rows(); ++r) {
      const formula::SetWideRow& row = G.set_rows[r - 1];
      const std::pair<editors::SetField, double> money[] = {{editors::SF_COST, row.cost},
                                                             {editors::SF_SAVED_COST, row.saved_cost},
                                                             {editors::SF_DIFF3, row.cost - row.saved_cost}};
      for (const auto& [field, value] : money) {
        const QString text = w->BROWSER->cell_text(w->BROWSER->row_of_recno(r), int(field)).trimmed();
        if (text.isEmpty()) continue;
        ++shown;
        EXPECT_FALSE(text.contains('*')) << r << "/" << field << ": " << text.toStdString();
        EXPECT_DOUBLE_EQ(text.toDouble(), MROUND(value, 2)) << r << "/" << field << ": " << text.toStdString();
        EXPECT_LE(cells.horizontalAdvance(text) + 8, w->BROWSER->GETCOLUMN(int(field))->width)
            << r << "/" << field << ": " << text.toStdString();
      }
    }
    EXPECT_GT(shown, 8);
    // Nor does any other figure of a row (tons differences of millions).
    for (std::uint32_t r = 1; r <= w->sheet().rows(); ++r)
      for (int c = 1; c <= w->BROWSER->column_count(); ++c)
        EXPECT_FALSE(w->BROWSER->cell_text(w->BROWSER->row_of_recno(r), c).contains("**")) << r << "/" << c;
    w->BROWSER->horizontalScrollBar()->setValue(w->BROWSER->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    test::save_screenshot(&shell, "set_all_ingredients_largest_costs");
  }

  // The reports (they close the set's windows): of every formula, current and
  // saved, as text and PDF; of one formula, detailed and summary.
  expect_all_formula_money(report(true, 1, ReportType::Detailed, 1), false, "every formula, current");
  expect_all_formula_money(report(false, 1, ReportType::Detailed, 1), true, "every formula, saved");
  expect_all_formula_money(report(true, 1, ReportType::Detailed, 2), false, "every formula, current, PDF");
  expect_all_formula_money(report(false, 1, ReportType::Detailed, 2), true, "every formula, saved, PDF");
  for (std::size_t f = 0; f < G.members.size(); ++f) {
    const unsigned choice = unsigned(f) + 2;
    const std::string name = G.members[f].KNAME;
    expect_formula_money(report(true, choice, ReportType::Detailed, 1), f, name + " detailed");
    expect_formula_money(report(false, choice, ReportType::Detailed, 1), f, name + " detailed, saved");
    expect_formula_money(report(true, choice, ReportType::Summary, 1), f, name + " summary");
    expect_formula_money(report(true, choice, ReportType::Summary, 2), f, name + " summary, PDF");
    expect_formula_money(report(false, choice, ReportType::Summary, 2), f, name + " summary, saved, PDF");
  }
  test::pdf::save_page_png(pdf, "set_formula_summary_largest_costs_pdf");

  // The sweep of the first priced ingredient's price over its two largest steps.
  shell.RETURNTOMAIN();
  QApplication::processEvents();
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kAllIngredients));
  w = window();
  ASSERT_NE(w, nullptr);
  std::uint32_t swept = 0;
  for (std::uint32_t r = 1; r <= w->sheet().rows() && swept == 0; ++r)
    if (w->sheet().valid(r) && !formula::is_blank(w->sheet().text(r, editors::SF_PRICE))) swept = r;
  ASSERT_GT(swept, 0u);
  w->BROWSER->go_to_row(w->BROWSER->row_of_recno(swept));
  when_shown<ui::HMFIYAT_ARALIGI_WIN>([](ui::HMFIYAT_ARALIGI_WIN& d) {
    test::type_sweep_prices(d, "9999998.99", "9999999.99", "1");
    click(d.findChild<QPushButton*>("PB_TAMAM"));
  });
  test::click_tool(w->own_menu(), 30653);
  QApplication::processEvents();
  auto* result = qobject_cast<ui::MEKO_ANAL_WIND*>(shell.GETDWINDOW("MEKO_ANAL_WIND"));
  ASSERT_NE(result, nullptr);
  const auto& S = optimizer::state();
  ASSERT_EQ(S.AMEKOANAL.size(), 2u);
  const QFontMetrics cells(result->BROWSER()->font());
  for (int r = 1; r <= result->BROWSER()->row_count(); ++r) {
    const QString price = result->BROWSER()->cell_text(r, 3).trimmed();
    EXPECT_LE(cells.horizontalAdvance(price) + 8, result->BROWSER()->GETCOLUMN(3)->width) << price.toStdString();
  }
  const double factor = formula::set_cost_units(G.merged).factor;
  QFont bold("Arial", 8);  // the step columns' caption face
  bold.setBold(true);
  const QFontMetrics captions(bold);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1));
    const int column = 4 + int(k);
    const std::vector<std::string>& step = S.AMEKOANAL[k];
    const QStringList lines = result->BROWSER()->GETCOLUMN(column)->caption.split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(lines[i].toStdString(), step[std::size_t(i)]);
      EXPECT_LE(captions.horizontalAdvance(lines[i].trimmed()) + 8, result->BROWSER()->GETCOLUMN(column)->width)
          << lines[i].toStdString();
    }
    // The step's money from the amounts its column shows (3 decimals of tons).
    const double price = 9999998.99 + double(k);
    expect_figure(formula::trim(step[0]), price, "price");
    double ingredient = 0, set_cost = 0;
    for (const std::vector<std::string>& row : S.AMEKOYMLIST) {
      const double tons = text_to_number(row[3 + k]);
      const bool is_swept = formula::trim(row[0]) == formula::trim(G.set_rows[swept - 1].cells[formula::YMKOD]);
      const double cost = tons * (is_swept ? price : text_to_number(row[2])) * factor;
      set_cost += cost;
      if (is_swept) ingredient = cost;
    }
    // Tons to 3 decimals: the money to half a kilogram of each ingredient at its price.
    const double slack = 0.0005 * editors::kLargestPrice * factor * double(S.AMEKOYMLIST.size());
    EXPECT_EQ(step[1].find('*'), std::string::npos);
    EXPECT_EQ(step[2].find('*'), std::string::npos);
    EXPECT_NEAR(text_to_number(step[1]), ingredient, slack) << step[1];
    EXPECT_NEAR(text_to_number(step[2]), set_cost, slack) << step[2];
    EXPECT_GT(text_to_number(step[2]), 1e14) << step[2];
  }
  test::save_screenshot(&shell, "set_sweep_largest_costs");
}

} // namespace
