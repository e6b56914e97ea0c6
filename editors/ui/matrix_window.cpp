#include "editors/ui/matrix_window.h"

#include "common/ui/messages.h"
#include "controls/ui/icons.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/list_grid.h"
#include "dialogs/ui/macro_value_dialog.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "editors/ui/editor_menus.h"
#include "formula/text_util.h"
#include "platform/ui/command.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {

const RegisterWindow<BAMAT_GIR_WIN> registered_matrix_window("BAMAT_GIR_WIN");


} // namespace

MatrixPane::MatrixPane(EditorWindow* host) : EditorPane(host, "AMAT_PANE") {
  BROWSER = new AMAT_BBROWSER(this);
  build(BROWSER, &cells_, AM_CONT_MENU());
  set_up_grid(list_yellow());
}

void MatrixPane::POSTINIT() {
  Notice failure;
  editors::GETBMDESC(editors::state(), &failure);
  show_notice(nullptr, failure);
  take_new();
  BROWSER->remove_columns();
  BROWSER->USE(cells_.shared_server());
  add_columns();
  show_sheet(1, 3);
}

void MatrixPane::add_columns() {
  Grid* g = BROWSER;
  GridColumn* code = g->add_column("MATFNAMEKOD");
  code->caption = "\r\nKod";
  code->editable = false;
  code->alignment = Qt::AlignCenter;
  code->bold = true;
  GridColumn* name = g->add_column("MATFNAMEUNIT");
  name->caption = "\r\nBesin Maddesi";
  name->editable = false;
  name->alignment = Qt::AlignLeft | Qt::AlignVCenter;
  const formula::Texts& ingredients = cells_.column_names();
  for (std::size_t k = 0; k < ingredients.size(); ++k) {
    GridColumn* c = g->add_column(q("MATYMNAME" + std::to_string(k + 1)));
    c->caption = q(editors::matrix_caption(ingredients[k]));
    c->editable = true;
    c->alignment = Qt::AlignRight | Qt::AlignVCenter;
  }
}

bool MatrixPane::CELLEDIT(CellEditEvent& e) {
  return number_cell(e, 3, cells_.server().FCOUNT(),
                     [this](std::uint32_t r, const std::string& t, std::string* error) {
                       return cells_.typed(r, t, error);
                     });
}

void MatrixPane::write_back(editors::WriteBack how) { cells_.write_back(how); }

void MatrixPane::place_grid() {
  if (EditorWindow::set_mode()) EditorPane::place_grid();
  else BROWSER->AUTORESIZE();
}

BAMAT_GIR_WIN::BAMAT_GIR_WIN(ShellWindow* shell)
    : EditorWindow(shell, "BAMAT_GIR_WIN", "Yem Maddesi & Besin Maddesi Matrisi Yazımı") {
  setWindowIcon(HALICO().icon());
  build_frame(false);
  pane_ = new MatrixPane(this);
  BROWSER = pane_->BROWSER;
  add_pane(pane_);
  set_menu(AMAT_GIRMENU());
  resize_du(484, 238);
  pane_->POSTINIT();
  BROWSER->setFocus();
}

void BAMAT_GIR_WIN::on_close() {
  EditorWindow::on_close();
  menu_state_changed();
}

void BAMAT_GIR_WIN::go_to(int row) {
  if (!BROWSER->SERVER() || BROWSER->row_count() == 0) return;
  BROWSER->go_to_row(std::clamp(row, 1, BROWSER->row_count()));
}

void BAMAT_GIR_WIN::GOTOP() { go_to(1); }
void BAMAT_GIR_WIN::GOPREVIOUS() { go_to(BROWSER->GETROWNO() - 1); }
void BAMAT_GIR_WIN::GONEXT() { go_to(BROWSER->GETROWNO() + 1); }
void BAMAT_GIR_WIN::GOBOTTOM() { go_to(BROWSER->row_count()); }

void BAMAT_GIR_WIN::BMBAGLA() {
  pane_->TRICKSERVER();
  if (pane_->current_field() < 3) {
    UYARI(this, "Uyarı...", "Önce bir yem maddesinin sütununu seçiniz!");
    return;
  }
  // The link changes the formula's matrix and the working copy together.
  run(
      mixes::Occasion::Command,
      [this] { return link_macro() ? mixes::WorkOutcome::Changed : mixes::WorkOutcome::Refused; }, pane_);
}

bool BAMAT_GIR_WIN::link_macro() {
  const std::uint32_t field = pane_->current_field();
  std::vector<std::string> list = cells().macro_choices();
  BCHOICE choice(this, "Makro BM Seçimi", list);
  choice.show_modal();
  if (choice.NSELECTED == 0 || choice.NSELECTED > list.size()) return false;
  const std::string macro = list[choice.NSELECTED - 1];
  const std::string old_text = cells().cell(field, macro);
  MBM_WIND value(this, cells().ingredient(field) + "->" + macro + " Değerini Giriniz:", old_text);
  value.show_modal();
  const std::string new_text = value.CTXTVAL;
  if (formula::trim(new_text).empty() || new_text == old_text) return false;
  list.erase(list.begin() + long(choice.NSELECTED - 1));
  BMARKTOPBOT marks(this, "Bağlı BM'lerin Seçimi", list);
  marks.show_modal();
  if (marks.ANSELECTED.empty()) return false;
  std::vector<std::string> dependents;
  for (unsigned p : marks.ANSELECTED)
    if (p >= 1 && p <= list.size()) dependents.push_back(list[p - 1]);
  const auto old_value = editors::macro_number(old_text);
  if ((!old_value || *old_value == 0) &&
      !SORU(this, "Uyarı...",
            macro + " için eski değer 0: bağlı besin maddelerinin değerleri 0 olacak. Devam edilsin mi?"))
    return false;
  const int column = BROWSER->CURRENTCOLUMN();
  BROWSER->SUSPENDUPDATE();
  const auto result = cells().link_macro(field, macro, new_text, dependents);
  BROWSER->set_CURRENTCOLUMN(column);
  BROWSER->RESTOREUPDATE();
  BROWSER->REFRESH();
  if (result == editors::MatrixSheet::Link::NotANumber)
    UYARI(this, "Uyarı...", "Girilen değer bir sayı değil, değişiklik yapılmadı!");
  else if (result == editors::MatrixSheet::Link::TooWide)
    UYARI(this, "Uyarı...", "Yeni değerler 11 karakterlik hücreye sığmıyor, değişiklik yapılmadı!");
  return result == editors::MatrixSheet::Link::Linked;
}

void BAMAT_GIR_WIN::lay_out() {
  if (!pane_) return;
  if (set_mode()) {
    const DialogUnits u = units();
    if (CB_FORMUL_LIST) CB_FORMUL_LIST->setGeometry(u.x(4), u.y(3), u.x(92), CB_FORMUL_LIST->sizeHint().height());
    pane_->setGeometry(u.x(4), u.y(18), std::max(100, width() - u.x(4) - 2), std::max(60, height() - 104));
  } else {
    pane_->setGeometry(rect());
  }
}

} // namespace zeva::ui

#include "moc_matrix_window.cpp"
