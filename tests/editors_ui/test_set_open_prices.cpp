// A set of many formulas whose prices and stock flags disagree, opened through
// the program's Aç: the box that tells which formulas take the set's values
// shows the start of the list and the whole of it on request, in a field that
// scrolls, and stays on the screen.
#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <filesystem>

#include "common/text_numbers.h"
#include "mixes/multi_fixture.h"
#include "set_driver.h"
#include "shell/ui/shell_window.h"
#include "support/real_boxes.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
namespace mb_id = zeva::mixes::mb_id;

namespace {

class SetOpenPrices : public test::FourFeeds {};

} // namespace

TEST_F(SetOpenPrices, ALongListOfTakenPricesStaysReadable) {
  // BR-1 and thirty copies of BR-2, each with its own maize price, every other
  // one with salt out of stock: 45 rows take the set's values.
  constexpr int kCopies = 30;
  std::vector<formula::SetRow> rows{{"BR-1", "10", "BR1.QXD"}};
  for (int k = 1; k <= kCopies; ++k) {
    const std::string file = "P" + std::to_string(k) + ".QXD";
    fs::copy_file(data_folder() / "BR2.QXD", data_folder() / file, fs::copy_options::overwrite_existing);
    edit_formula_file(file, [k](formula::OpenFormula& f) {
      ingredient(f, "Mısır").cells[formula::YMPRICE] = format_number(12.0 + 0.1 * k, 11, 3);
      if (k % 2 == 0) ingredient(f, "Tuz").in_stock = false;
    });
    rows.push_back({"P-" + std::to_string(k), "5", file});
  }
  std::string why;
  ASSERT_TRUE(mm().new_set(rows, "Uzun", &why)) << why;
  mm().prompts.new_set_name = [](WindowHandle) { return std::optional<std::string>("UZUN"); };
  script->answer({MsgAnswer::No, MsgAnswer::No});  // the formulas keep their own values on disk
  ASSERT_TRUE(mm().FILESAVE());
  ASSERT_TRUE(mm().FILECLOSE());

  // Qt's own captions in Turkish, as the program has them.
  const test::ScopedQtTurkish turkish;
  ASSERT_TRUE(turkish.loaded());

  ui::SSHELLWINDOW shell;
  shell.resize(1100, 700);
  shell.show();
  shell.MB_SOLUTION();
  mm().hooks.choose_open = [this] { return (data_folder() / "UZUN.QEN").string(); };
  QString details, details_button;
  int field_lines = 0;
  bool scrolls = false, on_screen = false;
  {
    test::RealBoxes boxes([&](QMessageBox* mb) {
      details = mb->detailedText();
      // The whole list, as a user opens it.
      for (QAbstractButton* b : mb->buttons())
        if (mb->buttonRole(b) == QMessageBox::ActionRole) {
          details_button = b->text();
          b->click();
        }
      QApplication::processEvents();
      test::save_screenshot(mb, "set_open_taken_prices");
      if (auto* field = mb->findChild<QTextEdit*>(); field && field->isVisible()) {
        field_lines = field->viewport()->height() / field->fontMetrics().lineSpacing();
        scrolls = field->verticalScrollBar()->maximum() > 0;
      }
      const QRect screen = mb->screen()->availableGeometry();
      on_screen = mb->frameGeometry().height() <= screen.height() && mb->frameGeometry().width() <= screen.width();
      mb->button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(shell.menu()->trigger(mb_id::kOpen));
    ASSERT_EQ(boxes.texts.size(), 1u) << "one box, before anything is solved";
    EXPECT_TRUE(boxes.texts[0].startsWith("Sette her yem maddesinin tek bir fiyatı ve stok durumu vardır"))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains("P-1 - Mısır: fiyat 12.100 → ")) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(" satır daha")) << boxes.texts[0].toStdString();
    EXPECT_FALSE(boxes.texts[0].contains("P-30")) << "the text shows the start of the list only";
  }
  EXPECT_EQ(details_button, "Ayrıntıları Göster...") << "the button the text names";
  EXPECT_EQ(details.count('\n') + 1, kCopies + kCopies / 2);
  EXPECT_TRUE(details.contains("P-30 - Mısır: fiyat 15.000 → ")) << details.toStdString();
  EXPECT_TRUE(details.contains("P-30 - Tuz: stokta yok → stokta")) << details.toStdString();
  EXPECT_GE(field_lines, 10) << "the list's field shows too few lines to read";
  EXPECT_TRUE(scrolls) << "a list longer than its field scrolls";
  EXPECT_TRUE(on_screen) << "the box is larger than the screen";
  EXPECT_TRUE(mm().loaded());
  EXPECT_EQ(formula::mbset().members.size(), std::size_t(kCopies + 1));
  EXPECT_EQ(formula::mbset().NMBCOZSAY(), 0);
}
