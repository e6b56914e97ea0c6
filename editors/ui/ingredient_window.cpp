#include "editors/ui/ingredient_window.h"

#include "common/messages.h"
#include "controls/ui/icons.h"
#include "dialogs/ui/add_ingredient_dialog.h"
#include "editors/ui/editor_menus.h"
#include "formula/text_util.h"
#include "platform/ui/command.h"

namespace zeva::ui {

namespace {

const RegisterWindow<BYM_GIR_WIN> registered("BYM_GIR_WIN");

QString q(const std::string& s) { return QString::fromStdString(s); }

// "Krş/Kg": the formula's currency and weight unit.
QString price_unit() {
  const formula::Texts& p = formula::sb().AFDEFPARMS;
  const formula::Texts d = formula::default_parameters();
  const std::string cur = formula::trim(p.size() > formula::PRM_CURRENCY ? p[formula::PRM_CURRENCY] : d[formula::PRM_CURRENCY]);
  const std::string wt = formula::trim(p.size() > formula::PRM_WEIGHT ? p[formula::PRM_WEIGHT] : d[formula::PRM_WEIGHT]);
  return q(cur + "/" + wt);
}

} // namespace

BYM_GIR_WIN::BYM_GIR_WIN(ShellWindow* shell) : EditorWindow(shell, "BYM_GIR_WIN", "Yem Maddesi Verileri Giriş") {
  setWindowIcon(ICON_DEPENSE().icon());
  BROWSER = new YM_BBROWSER(this);
  BROWSER->stock_flags = [this] { return &rows_.stock(); };
  build_frame(BROWSER, &rows_, true);
  put_menus(YM_GIRMENU(), YM_CON_MENU());
  set_up_grid(QColor(128, 128, 128));
  resize_du(466, 226);
  POSTINIT();
}

void BYM_GIR_WIN::add_columns() {
  const QString unit = price_unit();
  add_limit_columns({{"YMKOD", "\r\nKod", false},
                     {"YMNAME", "Yem Maddesi\r\nAdı", false},
                     {"YMPRICE", "Fiyatı,\r\n" + unit, true},
                     {"YMFIX", "Sabit,\r\n %", true},
                     {"YMLLIMIT", "Alt Sınır,\r\n %", true},
                     {"YMULIMIT", "Üst Sınır,\r\n %", true},
                     {"YMACOZUM", "Çözüm,\r\n %", false},
                     {"YMAZFIAT", "Azami Fiyat,\r\n" + unit, false},
                     {"YMOCOZUM", "Ö. Çözüm,\r\n %", false},
                     {"YMCFARKI", "Fark-I,\r\n %", false},
                     {"YMKCOZUM", "K. Çözüm,\r\n %", false},
                     {"YMKCFARKI", "Fark-II,\r\n %", false}},
                    {"YMNAME"}, {"YMACOZUM", "YMOCOZUM", "YMKCOZUM"}, "YMICON",
                    [this](std::uint32_t recno) { return rows_.picture(recno); });
  // Out-of-stock rows in cyan, before the grey of the odd rows.
  BROWSER->clear_conditions();
  BROWSER->add_condition(row_flag([this](std::uint32_t recno) { return rows_.in_stock(recno); }, QColor(0, 160, 160)));
  BROWSER->add_condition(odd_rows(QColor(128, 128, 128)));
}

void BYM_GIR_WIN::POSTINIT() {
  rows_.take();
  if (BROWSER->column_count() == 0) {
    BROWSER->USE(rows_.shared_server());
    add_columns();
  }
  show_sheet(1, 3);
  COZDURUM();
  MALIYETVEFARKLARI();
  BROWSER->setFocus();
}

bool BYM_GIR_WIN::CELLEDIT(CellEditEvent& e) {
  if (e.mode == EditMode::Begin && !rows_.in_stock(e.recno)) {
    refused(editors::CellResult::OutOfStock);
    return false;
  }
  return number_cell(e, 3, 6, [](std::uint32_t, const std::string& t) { return editors::IngredientSheet::typed(t); });
}

void BYM_GIR_WIN::write_back(editors::WriteBack how) { rows_.write_back(how, set_mode()); }

void BYM_GIR_WIN::YEMMADEKLE() {
  // The dialog adds to the formula: the working copy goes there first.
  SONKONT2();
  DATADLGSENSITIVESEARCH dlg(this, false);
  dlg.show_modal();
  if (dlg.NRESULT != 1) return;
  const std::uint32_t here = current_record();
  const std::size_t added = rows_.take_added();
  show_sheet(here == 0 ? 1 : here, BROWSER->CURRENTCOLUMN());
  if (added > 0) {
    menu_state_changed();
    BASDURUM();
  }
  BROWSER->setFocus();
}

void BYM_GIR_WIN::PBSIL() {
  if (rows_.rows() == 0) return;
  if (!SORU(this, "Uyarı...", "Seçili Yem Maddesi Siliniyor!")) return;
  commit_cell();
  const std::uint32_t r = current_record();
  const int column = BROWSER->CURRENTCOLUMN();
  if (r == 0) return;
  BROWSER->SUSPENDUPDATE();
  rows_.remove(r);
  show_sheet(std::min<std::uint32_t>(r, rows_.rows()), column);
  BROWSER->RESTOREUPDATE();
  menu_state_changed();
  BASDURUM();
  BROWSER->setFocus();
}

void BYM_GIR_WIN::YMSTOKKONT() {
  const std::uint32_t r = current_record();
  if (r == 0 || !rows_.toggle_stock(r)) return;
  BROWSER->REFRESH();
  BASDURUM();
}

void BYM_GIR_WIN::ISLKYEMDETAY() {
  if (shell()) shell()->open_window_class("ISLETME_KYEM_DETAY");
}

void BYM_GIR_WIN::PBCOZUM() {
  if (!solve()) return;
  rows_.take();
  show_sheet(1, 3);
  BROWSER->setFocus();
}

} // namespace zeva::ui
