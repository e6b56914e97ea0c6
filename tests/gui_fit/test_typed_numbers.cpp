// Every number field of both programs, in their grids and dialogs, takes what
// is typed through the one rule: the number meant, or a refusal that names the
// typing, with the field keeping what it held. One table of typings is typed
// with QTest into each field of the list below; after the refused ones each
// window is closed with Escape and with its title bar's close button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "common/ui/grid.h"
#include "dialogs/ui/group_windows.h"
#include "dialogs/ui/macro_value_dialog.h"
#include "dialogs_ui/driver.h"
#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/matrix_window.h"
#include "editors/ui/nutrient_window.h"
#include "editors/ui/set_dialogs.h"
#include "editors/ui/set_report_dialogs.h"
#include "editors/ui/set_window_dialogs.h"
#include "editors/ui/split_screen_window.h"
#include "fit_layout.h"
#include "fit_registry.h"
#include "fit_shell_test.h"
#include "maintenance/ui/column_math_dialog.h"
#include "maintenance/ui/ingredient_form.h"
#include "maintenance/ui/matrix_editor.h"
#include "maintenance/ui/nutrient_dialog.h"
#include "maintenance/ui/price_stock_dialog.h"
#include "reports/ui/pad_menus.h"
#include "reports/ui/report_data_dialog.h"
#include "support/screenshot.h"
#include "support/window_keys.h"

namespace zeva::fit {
namespace {

using namespace zeva::ui;

const std::array<QString, 9> kTypings{"1.250,50", "-5", "1,2,3", "7,,5", "1e999", "nan", "abc", "12abc", "  12 "};

// What a field makes of each typing of kTypings: the number it then holds, or
// nothing: refused.
using Outcomes = std::array<std::optional<double>, kTypings.size()>;
const std::optional<double> kRefused;
// Prices, amounts, limits, capacities: no minus sign.
const Outcomes kUnsigned{1250.5, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 12};
// Nutrient values, factors of a combination, operands.
const Outcomes kSigned{1250.5, -5, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 12};
// A combination's multiple: what its five characters show.
const Outcomes kMultiple{1251, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 12};
// Places on the 10-inch line of the report pad, and a nutrient's decimals (0 to 9).
const Outcomes kUpToTen{kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused};

// Where a field says a refusal: the formula editors in the status bar, all
// others in a box.
enum class Said { StatusBar, Box };

// The widget typed into: a grid cell, or a line.
struct Place {
  Grid* grid = nullptr;
  int row = 0, column = 0;
  QLineEdit* line = nullptr;
};

struct Field {
  const char* name;
  const Outcomes* outcomes;
  std::function<Place(QWidget*)> place;
};

struct Window {
  const char* registered;  // its factory in fit_registry.h
  Said said;
  std::vector<Field> fields;
};

int column_of(Grid* g, const char* field) { return g->column_position(g->GETOPENCOLUMN(field)); }

Place cell(Grid* g, int row, const char* field) { return {g, row, column_of(g, field), nullptr}; }

// The row whose cell in `field` reads `text`, trimmed.
int row_with(Grid* g, const char* field, const QString& text) {
  const int c = column_of(g, field);
  for (int r = 1; r <= g->row_count(); ++r)
    if (g->cell_text(r, c).trimmed() == text) return r;
  return 0;
}

template <class W>
W* as(QWidget* w) {
  return qobject_cast<W*>(w);
}

// The number columns of an ingredient or constraint pane, each on a row of its
// own, so that a fixed value and a limit never meet in a row.
std::vector<Field> pane_fields(Grid* (*grid)(QWidget*), bool ingredients) {
  const std::vector<const char*> fields =
      ingredients ? std::vector<const char*>{"YMPRICE", "YMFIX", "YMLLIMIT", "YMULIMIT"}
                  : std::vector<const char*>{"BMFIX", "BMLLIMIT", "BMULIMIT"};
  std::vector<Field> out;
  int row = 2;
  for (const char* f : fields) {
    out.push_back({f, &kUnsigned, [grid, f, row](QWidget* w) { return cell(grid(w), row, f); }});
    ++row;
  }
  return out;
}

const std::vector<Window>& number_fields() {
  static const std::vector<Window> list{
      // The formulation program.
      {"BYM_GIR_WIN", Said::StatusBar,
       pane_fields([](QWidget* w) -> Grid* { return as<BYM_GIR_WIN>(w)->BROWSER; }, true)},
      {"BBM_GIR_WIN", Said::StatusBar,
       pane_fields([](QWidget* w) -> Grid* { return as<BBM_GIR_WIN>(w)->BROWSER; }, false)},
      {"BAMAT_GIR_WIN", Said::StatusBar,
       {{"matris", &kSigned, [](QWidget* w) { return Place{as<BAMAT_GIR_WIN>(w)->BROWSER, 3, 4, nullptr}; }}}},
      {"SPLIT_SCREEN_WIND", Said::StatusBar,
       pane_fields([](QWidget* w) -> Grid* { return as<SPLIT_SCREEN_WIND>(w)->SUB_FORM1->grid(); }, true)},
      {"SPLIT_SCREEN_WIND", Said::StatusBar,
       pane_fields([](QWidget* w) -> Grid* { return as<SPLIT_SCREEN_WIND>(w)->SUB_FORM2->grid(); }, false)},
      {"OALL_ING_WIN", Said::StatusBar,
       {{"YMPRICE", &kUnsigned, [](QWidget* w) { return cell(as<OALL_ING_WIN>(w)->BROWSER, 1, "YMPRICE"); }},
        {"YMFIX", &kUnsigned, [](QWidget* w) { return cell(as<OALL_ING_WIN>(w)->BROWSER, 2, "YMFIX"); }},
        {"YMLLIMIT", &kUnsigned, [](QWidget* w) { return cell(as<OALL_ING_WIN>(w)->BROWSER, 3, "YMLLIMIT"); }},
        {"YMULIMIT", &kUnsigned, [](QWidget* w) { return cell(as<OALL_ING_WIN>(w)->BROWSER, 1, "YMULIMIT"); }}}},
      {"GRP_KMB_WIND", Said::Box,
       {{"KOM1 (grup)", &kUnsigned, [](QWidget* w) { return cell(as<GRP_KMB_WIND>(w)->BROWSER, 2, "KOM1"); }}}},
      {"GRP_KMB_WIND", Said::Box,
       {{"KOM1 (kombinasyon)", &kSigned, [](QWidget* w) {
          auto* d = as<GRP_KMB_WIND>(w);
          test::click(d->RBKOMB);  // before any factor: no fill dialog
          return cell(d->BROWSER, 3, "KOM1");
        }}}},
      {"KOMB_BELIR_DLG", Said::Box,
       {{"AGRKAT", &kMultiple, [](QWidget* w) { return cell(as<KOMB_BELIR_DLG>(w)->BROWSER, 1, "AGRKAT"); }}}},
      {"MBM_WIND", Said::Box,
       {{"MBM_EDIT", &kSigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<MBM_WIND>(w)->MBM_EDIT}; }}}},
      {"FPROD_IMP_WIND", Said::Box,
       {{"IVALUE", &kUnsigned, [](QWidget* w) { return cell(as<FPROD_IMP_WIND>(w)->BROWSER, 1, "IVALUE"); }}}},
      {"HMFIYAT_ARALIGI_WIN", Said::Box,
       {{"SLE_BFIYATI", &kUnsigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<HMFIYAT_ARALIGI_WIN>(w)->SLE_BFIYATI}; }},
        {"SLE_SFIYAT", &kUnsigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<HMFIYAT_ARALIGI_WIN>(w)->SLE_SFIYAT}; }},
        {"SLE_AARALIGI", &kUnsigned,
         [](QWidget* w) { return Place{nullptr, 0, 0, as<HMFIYAT_ARALIGI_WIN>(w)->SLE_AARALIGI}; }}}},
      {"BEN_HM_DLG", Said::Box,
       {{"SLE_BYMFIATI", &kUnsigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<BEN_HM_DLG>(w)->SLE_BYMFIATI}; }}}},
      {"KYPARMGIR_WIN_SB", Said::Box,
       {{"MIXCAPA", &kUnsigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<KYPARMGIR_WIN_SB>(w)->MIXCAPA}; }}}},
      {"KYPARMGIR_WIN", Said::Box,
       {{"MIXCAPA", &kUnsigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<KYPARMGIR_WIN>(w)->MIXCAPA}; }}}},
      {"MARGINDIALOG", Said::Box,
       {{"SLELM", &kUpToTen, [](QWidget* w) { return Place{nullptr, 0, 0, as<MARGINDIALOG>(w)->DCSLELM()}; }},
        {"SLERM", &kUpToTen, [](QWidget* w) { return Place{nullptr, 0, 0, as<MARGINDIALOG>(w)->DCSLERM()}; }}}},
      // The maintenance program.
      {"maint_RM_EDIT_WINDOW", Said::Box,
       {{"HP", &kSigned, [](QWidget* w) { return cell(as<maint_ui::RM_EDIT_WINDOW>(w)->BROWSER, 1, "HP"); }}}},
      {"maint_FIAT_STOK_YAZ_WIN", Said::Box,
       {{"FIATI", &kUnsigned, [](QWidget* w) { return cell(as<maint_ui::FIAT_STOK_YAZ_WIN>(w)->BROWSER, 2, "FIATI"); }}}},
      {"maint_YM_YAZ_WIND", Said::Box,
       {{"FIATI", &kUnsigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<maint_ui::YM_YAZ_WIND>(w)->FIATI}; }},
        {"AVALUE (HP)", &kSigned, [](QWidget* w) {
           Grid* g = as<maint_ui::YM_YAZ_WIND>(w)->BROWSER;
           return cell(g, row_with(g, "ABRRE", "HP"), "AVALUE");
         }}}},
      {"maint_COLONMATHS", Said::Box,
       {{"CBVALAP", &kSigned, [](QWidget* w) { return Place{nullptr, 0, 0, as<maint_ui::COLONMATHS>(w)->CBVALAP->lineEdit()}; }}}},
      {"maint_BM_EKLE_DLG", Said::Box,
       {{"SLE_DESIM", &kUpToTen, [](QWidget* w) { return Place{nullptr, 0, 0, as<maint_ui::BM_EKLE_DLG>(w)->SLE_DESIM}; }}}},
  };
  return list;
}

QString shown_text(const Place& p) { return p.grid ? p.grid->cell_text(p.row, p.column) : p.line->text(); }

std::optional<double> shown_number(const Place& p) {
  const std::string t = trim(shown_text(p).toStdString());
  if (t.empty()) return std::nullopt;
  return text_to_number(t);
}

// Typed as a user types: a cell is opened by its first character and taken
// with Enter; a line is typed over and left with Tab. Without `take` the typing
// stays where it was typed: the cell's editor open, the line keeping the focus.
void type_into(const Place& p, const QString& typed, bool take = true) {
  if (p.grid) {
    Grid* g = p.grid;
    g->setFocus();
    g->go_to_row(p.row);
    g->set_CURRENTCOLUMN(p.column);
    g->scrollTo(g->model()->index(p.row - 1, p.column - 1));
    test::type_char(g, typed[0]);
    QApplication::processEvents();
    QWidget* editor = g->open_editor();
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) line = combo->lineEdit();
    ASSERT_NE(line, nullptr) << "no editor";
    test::type(line, typed.mid(1));
    if (take) QTest::keyClick(line, Qt::Key_Return);
  } else {
    p.line->setFocus();
    p.line->selectAll();
    test::type(p.line, typed);
    if (take) QTest::keyClick(p.line, Qt::Key_Tab);
  }
  // A refusal's box comes from the queue.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class TypedNumbers : public EveryWindowTest {
protected:
  QWidget* open(const char* registered) {
    for (const fit::Window& entry : windows())
      if (entry.name == registered) {
        Context context{shell_.get()};
        QWidget* w = nullptr;
        in_message_loop([&] { w = entry.open(context); });
        if (!w) return nullptr;
        w->show();
        w->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w->window())) << registered;
        return w;
      }
    ADD_FAILURE() << registered << " is not registered";
    return nullptr;
  }

  // Closes a window opened by open(): a child window by its own close.
  static void dispose(QWidget* w) {
    if (auto* child = qobject_cast<ChildWindow*>(w)) child->end_window();
    else delete w;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  // What the field said about the typing just taken, "" for nothing.
  std::string said(Said where, std::size_t boxes_before) {
    if (where == Said::StatusBar) return shell_->statusBar()->currentMessage().toStdString();
    return script->shown().size() > boxes_before ? script->shown().back().text : std::string();
  }
};

// Every file below `root` with its bytes.
std::map<std::filesystem::path, std::string> files_below(const std::filesystem::path& root) {
  std::map<std::filesystem::path, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  return files;
}

// The ways out of a window that say "no" to what it holds.
enum class WayOut { Escape, TitleBarClose };

class ClosingAfterRefusals : public TypedNumbers {
protected:
  // Opens `window` afresh for the value behind a field. The all-ingredient
  // window over the set in memory (its factory would build the set anew).
  QWidget* reopen(const Window& window) {
    if (std::string(window.registered) != "OALL_ING_WIN") return open(window.registered);
    auto* w = new OALL_ING_WIN(shell_.get());
    shell_->open_child(w);
    return w;
  }

  // Those of "1.250,50", "-5", "nan" and "12abc" that the field refuses, typed
  // and taken one after the other; the last typed once more and left where it
  // was typed; then the window is closed by `way`. What the window held before must be what it holds: in
  // the field if the window stayed, behind it (its value when opened again)
  // otherwise, and in every file. Faults go to `faults`.
  void refuse_then_close(const Window& window, const Field& field, WayOut way, std::ostream& faults) {
    std::vector<QString> refused;
    for (const char* t : {"1.250,50", "-5", "nan", "12abc"}) {
      const auto at = std::find(kTypings.begin(), kTypings.end(), QString(t)) - kTypings.begin();
      if (!(*field.outcomes)[std::size_t(at)]) refused.emplace_back(t);
    }
    if (refused.empty()) return;
    const std::string where = std::string(window.registered) + " " + field.name +
                              (way == WayOut::Escape ? " (Escape)" : " (title bar close)");
    QPointer<QWidget> w = open(window.registered);
    if (!w) {
      faults << where << ": did not open\n";
      return;
    }
    const Place place = field.place(w);
    const QString before = shown_text(place);
    const auto files = files_below(home);
    for (const QString& typed : refused) type_into(place, typed);
    if (shown_text(place) != before)
      faults << where << ": holds \"" << shown_text(place).toStdString() << "\" after the refusals\n";

    const QString& pending = refused.back();
    type_into(place, pending, false);
    const std::size_t boxes = script->shown().size();
    if (way == WayOut::Escape) {
      // The first Escape may only end a cell's edit; the second then ends a dialog.
      for (int i = 0; i < 2 && w && w->isVisible(); ++i)
        test::press_in_window(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Escape);
    } else {
      test::close_by_title_bar(w);
    }
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    // Only the refusal of what was typed may be said: nothing was changed to be saved.
    for (std::size_t i = boxes; i < script->shown().size(); ++i)
      if (script->shown()[i].text.find(pending.toStdString()) == std::string::npos)
        faults << where << ": asked \"" << script->shown()[i].text << "\"\n";
    auto* child = qobject_cast<ChildWindow*>(w.data());
    const bool stayed = w && (child ? !child->is_closed() : w->isVisible());
    if (stayed) {
      const QString now = shown_text(place);
      if (now != before && !(place.line && now == pending))
        faults << where << ": stayed, holding \"" << now.toStdString() << "\"\n";
      dispose(w);
    } else {
      if (auto* d = qobject_cast<Dialog*>(w.data()); d && d->result_code() != 0)
        faults << where << ": ended with " << d->result_code() << " for the caller to take\n";
      if (w && !child) dispose(w);
    }
    for (const auto& [path, bytes] : files_below(home)) {
      const auto was = files.find(path);
      if (was == files.end() || was->second != bytes) faults << where << ": " << path.string() << " changed\n";
    }

    QPointer<QWidget> again = reopen(window);
    if (!again) {
      faults << where << ": did not open again\n";
      return;
    }
    const QString behind = shown_text(field.place(again));
    if (behind != before)
      faults << where << ": holds \"" << behind.toStdString() << "\" when opened again, not \"" << before.toStdString()
             << "\"\n";
    dispose(again);
  }
};

TEST_F(TypedNumbers, EveryNumberFieldTakesTheNumberMeantOrRefusesTheTyping) {
  std::ostringstream faults;
  for (const Window& window : number_fields()) {
    QWidget* w = open(window.registered);
    ASSERT_NE(w, nullptr) << window.registered;
    for (const Field& field : window.fields) {
      const Place place = field.place(w);
      ASSERT_TRUE(place.line || (place.grid && place.row > 0 && place.column > 0))
          << window.registered << " " << field.name;
      for (std::size_t i = 0; i < kTypings.size(); ++i) {
        const QString& typed = kTypings[i];
        const std::string where = std::string(window.registered) + " " + field.name + " \"" + typed.toStdString() + "\"";
        const QString before = shown_text(place);
        const std::size_t boxes = script->shown().size();
        shell_->statusBar()->clearMessage();
        type_into(place, typed);
        const std::string message = said(window.said, boxes);
        const std::optional<double>& meant = (*field.outcomes)[i];
        if (meant) {
          const std::optional<double> got = shown_number(place);
          if (!got || std::fabs(*got - *meant) > 1e-9 || !message.empty())
            faults << where << ": holds \"" << shown_text(place).toStdString() << "\", said \"" << message << "\"\n";
        } else if (shown_text(place) != before ||
                   message.find(typed.trimmed().toStdString()) == std::string::npos) {
          faults << where << ": holds \"" << shown_text(place).toStdString() << "\" (before \"" << before.toStdString()
                 << "\"), said \"" << message << "\"\n";
        }
      }
    }
    test::save_screenshot(w->window(), std::string("typed_numbers_") + window.registered);
    dispose(w);
  }
  EXPECT_EQ(faults.str(), "");
}

// After refused typings, and with one more left in the field, Escape and the
// title bar's close button leave what the window held before: nothing refused
// is stored on the way out, nothing held is lost, no file changes.
TEST_F(ClosingAfterRefusals, EscapeAndTheCloseButtonKeepWhatTheFieldHeld) {
  std::ostringstream faults;
  for (const Window& window : number_fields())
    for (const Field& field : window.fields)
      for (WayOut way : {WayOut::Escape, WayOut::TitleBarClose}) refuse_then_close(window, field, way, faults);
  EXPECT_EQ(faults.str(), "");
}

} // namespace
} // namespace zeva::fit
