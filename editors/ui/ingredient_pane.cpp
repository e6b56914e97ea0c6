#include "editors/ui/ingredient_pane.h"

#include "common/ui/messages.h"
#include "dialogs/ui/add_ingredient_dialog.h"
#include "editors/ui/editor_menus.h"
#include "editors/ui/editor_window.h"
#include "editors/ui/view_dialogs.h"
#include "formula/text_util.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {


// "Krş/Kg": the formula's currency and weight unit.
QString price_unit() {
  const formula::Texts& p = formula::sb().AFDEFPARMS;
  const formula::Texts d = formula::default_parameters();
  const std::string cur = formula::trim(p.size() > formula::PRM_CURRENCY ? p[formula::PRM_CURRENCY] : d[formula::PRM_CURRENCY]);
  const std::string wt = formula::trim(p.size() > formula::PRM_WEIGHT ? p[formula::PRM_WEIGHT] : d[formula::PRM_WEIGHT]);
  return q(cur + "/" + wt);
}

} // namespace

IngredientPane::IngredientPane(EditorWindow* host, const QString& name, bool split) : EditorPane(host, name) {
  BROWSER = split ? static_cast<StockHintGrid*>(new SUB_YM_BBROWSER(this)) : new YM_BBROWSER(this);
  BROWSER->stock_flags = [this] { return &rows_.stock(); };
  build(BROWSER, &rows_, YM_CON_MENU());
  set_up_grid(QColor(128, 128, 128));
  // The split screen's pane scrolls sideways: code and name stay in view.
  if (split) BROWSER->set_frozen_columns(2);
}

void IngredientPane::add_columns() {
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

void IngredientPane::take_new() {
  rows_.take();
}

bool IngredientPane::CELLEDIT(CellEditEvent& e) {
  if (e.mode == EditMode::Begin && !rows_.in_stock(e.recno)) {
    refused(editors::CellResult::OutOfStock);
    return false;
  }
  return number_cell(e, 3, 6, [](std::uint32_t, const std::string& t, std::string* error) {
    return editors::IngredientSheet::typed(t, error);
  });
}

void IngredientPane::write_back(editors::WriteBack how) {
  rows_.write_back(how, EditorWindow::set_mode() && &rows_.formula() == &formula::sb() ? &formula::mbset() : nullptr);
}

void IngredientPane::YEMMADEKLE() {
  add_rows([this] {
    DATADLGSENSITIVESEARCH dlg(this, false);
    dlg.show_modal();
    return dlg.NRESULT;
  });
}

void IngredientPane::PBSIL() {
  if (rows_.rows() == 0) return;
  if (!SORU(this, "Uyarı...", "Seçili Yem Maddesi Siliniyor!")) return;
  command(
      [this] {
        const std::uint32_t r = current_record();
        if (r == 0) return mixes::WorkOutcome::Refused;
        delete_rows(r, BROWSER->CURRENTCOLUMN(), [this, r] { rows_.remove(r); });
        return mixes::WorkOutcome::Changed;
      },
      true);
}

void IngredientPane::YMSTOKKONT() {
  const std::uint32_t r = current_record();
  if (r == 0 || !rows_.toggle_stock(r)) return;
  BROWSER->REFRESH();
  host()->COZDURUM();
}

void IngredientPane::YMBMMUHTGOR() {
  const std::uint32_t r = current_record();
  if (rows_.rows() == 0 || r == 0) return;
  command(
      [this, r] {
        BM_MUHT_GOR_WIN view(this, rows_.name(r));
        view.show_modal();
        return mixes::WorkOutcome::Unchanged;
      },
      true);
}

void IngredientPane::ISLKYEMDETAY() {
  if (host()->shell()) host()->shell()->open_window_class("ISLETME_KYEM_DETAY");
}

} // namespace zeva::ui

#include "moc_ingredient_pane.cpp"
