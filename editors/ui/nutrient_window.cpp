#include "editors/ui/nutrient_window.h"

#include "common/messages.h"
#include "controls/ui/icons.h"
#include "dialogs/ui/add_nutrient_dialog.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/group_windows.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "editors/ui/editor_menus.h"
#include "formula/text_util.h"
#include "platform/ui/command.h"

namespace zeva::ui {

namespace {

const RegisterWindow<BBM_GIR_WIN> registered("BBM_GIR_WIN");

formula::Texts factors_of(const GRP_KMB_WIND& w) {
  formula::Texts out;
  for (const auto& r : w.ADATA) out.push_back(r.KOM1);
  return out;
}

} // namespace

BBM_GIR_WIN::BBM_GIR_WIN(ShellWindow* shell) : EditorWindow(shell, "BBM_GIR_WIN", "Besin Maddesi Verileri Giriş") {
  setWindowIcon(ICON_COMPTES().icon());
  BROWSER = new BM_BBROWSER(this);
  build_frame(BROWSER, &rows_, true);
  put_menus(BM_GIRMENU(), BM_CON_MENU());
  set_up_grid(QColor(128, 128, 128));
  resize_du(484, 233);
  POSTINIT();
}

void BBM_GIR_WIN::add_columns() {
  add_limit_columns({{"BMKOD", "\r\nKod", false},          {"BMNAME", "Besin Maddesi\r\nAdı", false},
                     {"BMUNIT", " \r\nBirim", false},       {"BMFIX", " \r\nSabit", true},
                     {"BMLLIMIT", "Alt\r\nSınır", true},    {"BMULIMIT", "Üst\r\nSınır", true},
                     {"BMACOZUM", " \r\nÇözüm", false},     {"BMSPRICE", "Gölge\r\nFiyat", false},
                     {"BMKMYYUZ", "% 100\r\nKM de", false}, {"BMOCOZUM", " \r\nÖ. Çözüm", false},
                     {"BMCFARKI", " \r\nFark-I", false},    {"BMKCOZUM", " \r\nK. Çözüm", false},
                     {"BMKCFARKI", " \r\nFark-II", false}},
                    {"BMNAME", "BMUNIT"}, {"BMACOZUM", "BMOCOZUM", "BMKCOZUM"}, "BMICON",
                    [this](std::uint32_t recno) { return rows_.picture(recno); });
}

void BBM_GIR_WIN::POSTINIT() {
  editors::GETBMDESC();
  rows_.take();
  if (BROWSER->column_count() == 0) {
    BROWSER->USE(rows_.shared_server());
    add_columns();
  }
  show_sheet(1, 3);
  COZDURUM();
  solve_item();
  MALIYETVEFARKLARI();
  BROWSER->setFocus();
}

void BBM_GIR_WIN::solve_item() {
  if (Menu* m = own_menu()) m->enable(editor_id::kNutrientSolve, set_mode() || formula::sb().LFRENABLED);
}

bool BBM_GIR_WIN::CELLEDIT(CellEditEvent& e) {
  if (e.mode == EditMode::Begin) {
    const editors::CellResult may = rows_.may_change(e.recno, field_of(e.column));
    if (may == editors::CellResult::ReservedWeight) {
      refused(may);
      return false;
    }
    return true;
  }
  return number_cell(e, 4, 6, [this](std::uint32_t r, const std::string& t) { return rows_.typed(r, t); });
}

void BBM_GIR_WIN::write_back(editors::WriteBack how) { rows_.write_back(how, set_mode()); }

void BBM_GIR_WIN::BESMADEKLE() {
  // The dialog adds to the formula: the working copy goes there first.
  SONKONT2();
  BBESMADEKLE_DLG dlg(this);
  dlg.show_modal();
  if (dlg.NRESULT != 1) return;
  const std::uint32_t here = current_record();
  rows_.take();
  show_sheet(here == 0 ? 1 : here, BROWSER->CURRENTCOLUMN());
  menu_state_changed();
  solve_item();
  BROWSER->setFocus();
}

void BBM_GIR_WIN::PBSIL() {
  if (rows_.rows() == 0) return;
  commit_cell();
  const std::uint32_t r = current_record();
  const int column = BROWSER->CURRENTCOLUMN();
  if (r == 0) return;
  const std::string name = rows_.name(r);
  if (name == formula::kWeightRow || name == formula::kDryMatterRow) {
    UYARI(this, "Uyarı...", name + " rezerve değişken. Silmeye çalışmayınız!");
    return;
  }
  if (!SORU(this, "Uyarı...", "Seçili besin maddesi siliniyor!")) return;
  BROWSER->SUSPENDUPDATE();
  rows_.remove(r);
  show_sheet(std::min<std::uint32_t>(r, rows_.rows()), column);
  BROWSER->RESTOREUPDATE();
  menu_state_changed();
  solve_item();
  BASDURUM();
  BROWSER->setFocus();
}

void BBM_GIR_WIN::BMOEKLE() {
  if (rows_.rows() == 0) return;
  std::vector<std::string> list = rows_.ratio_candidates();
  BCHOICE first(this, "Bölünen Seçimi", list);
  first.show_modal();
  if (first.NSELECTED == 0 || first.NSELECTED > list.size()) return;
  const std::string numerator = list[first.NSELECTED - 1];
  list.erase(list.begin() + long(first.NSELECTED - 1));
  BCHOICE second(this, "Bölen Seçimi", list);
  second.show_modal();
  if (second.NSELECTED == 0 || second.NSELECTED > list.size()) return;
  const std::string denominator = list[second.NSELECTED - 1];
  commit_cell();
  if (rows_.add_ratio(numerator, denominator) == editors::ConstraintSheet::Derived::Exists) {
    UYARI(this, "Uyarı...", "Oran mevcut..!");
    return;
  }
  show_sheet(rows_.rows(), 3);
  BROWSER->setFocus();
}

void BBM_GIR_WIN::GRPKOMEKLE() {
  commit_cell();
  GRP_KMB_WIND w(this, GroupWindowOpening::adding(int(current_record()), int(rows_.rows())));
  w.show_modal();
  if (w.RESULT != 1 || !w.LGK_DEG) return;
  if (rows_.add_group(w.SGK_NAME, factors_of(w)) == editors::ConstraintSheet::Derived::Exists) {
    UYARI(this, "Uyarı...", "Grup/kombinasyon adı mevcut..!");
    return;
  }
  show_sheet(rows_.rows(), 3);
  BASDURUM();
  BROWSER->setFocus();
}

void BBM_GIR_WIN::GRPKOMDEG() {
  commit_cell();
  const std::uint32_t r = current_record();
  if (r == 0) return;
  if (!rows_.is_group_row(r)) {
    UYARI(this, "Uyarı...", "Seçilen kayıt grup/kombinasyon değil!");
    return;
  }
  const std::string name = rows_.name(r);
  const long p = formula::sb().find_constraint(name);
  GRP_KMB_WIND w(this, GroupWindowOpening::changing(int(p + 1), int(rows_.rows()), name.substr(name.size() - 4),
                                                    name.substr(0, name.size() - 4)));
  w.show_modal();
  if (w.RESULT != 1 || !w.LGK_DEG) return;
  if (rows_.change_group(r, w.SGK_NAME, factors_of(w)) == editors::ConstraintSheet::Derived::Exists) {
    UYARI(this, "Uyarı...", "Grup/kombinasyon adı mevcut..!");
    return;
  }
  BROWSER->REFRESH();
  BASDURUM();
  BROWSER->setFocus();
}

void BBM_GIR_WIN::PBCOZUM() {
  if (!solve()) return;
  rows_.take();
  show_sheet(1, 3);
  // The dry-matter column needs the solution's dry matter.
  const formula::OpenFormula& f = formula::sb();
  const long km = f.find_constraint(formula::kDryMatterRow);
  if (km < 0 || editors::cell_number(f.ACFBMGIR[std::size_t(km)][formula::BMACOZUM]) == 0)
    STATUSMESSAGE("BM girişinde KM yok, 'KM deki miktarlar' hesaplanamaz!");
  BROWSER->setFocus();
}

} // namespace zeva::ui
