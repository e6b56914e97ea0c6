/*
 * Shows the open formula's constraint rows in a grid over an editors::ConstraintSheet and runs the
 * commands that change them. The edit stages, the column set-up and the command runner come from
 * the EditorPane base. Each row command runs inside command(...), so every window writes back
 * before the work runs. All but the add dialog pass self_updated true, because they redraw this
 * grid themselves; BESMADEKLE goes through add_rows, so every pane retakes.
 */
#include "editors/ui/constraint_pane.h"

#include "common/ui/messages.h"
#include "dialogs/ui/add_nutrient_dialog.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/group_windows.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "editors/ui/editor_menus.h"
#include "editors/ui/editor_window.h"
#include "editors/ui/view_dialogs.h"
#include "formula/text_util.h"

namespace zeva::ui {

namespace {

// One text per ADATA row, in order, taken from its KOM1: this is the factor list that add_group
// and change_group receive.
formula::Texts factors_of(const GRP_KMB_WIND& w) {
  formula::Texts out;
  for (const auto& r : w.ADATA) out.push_back(r.KOM1);
  return out;
}

} // namespace

// The split-screen pane gets SUB_BM_BBROWSER and the nutrient window gets BM_BBROWSER. build must
// run first, because set_up_grid works on the grid that build stores.
ConstraintPane::ConstraintPane(EditorWindow* host, const QString& name, bool split) : EditorPane(host, name) {
  BROWSER = split ? static_cast<ChangeReportGrid*>(new SUB_BM_BBROWSER(this)) : new BM_BBROWSER(this);
  build(BROWSER, &rows_, BM_CON_MENU());
  set_up_grid(QColor(128, 128, 128));
  // The split screen's pane scrolls sideways: code and name stay in view.
  if (split) BROWSER->set_frozen_columns(2);
}

// Only the fixed value and the two limits are editable. Name and unit sit on the left, and the
// three solution columns turn red for a starred value.
void ConstraintPane::add_columns() {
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

// The constraint descriptions are loaded into the shared editor state first. A failure is only
// shown, and the rows are taken anyway.
void ConstraintPane::take_new() {
  Notice failure;
  editors::GETBMDESC(editors::state(), &failure);
  show_notice(nullptr, failure);
  rows_.take();
}

// Only a ReservedWeight answer stops an edit from starting. The later stages apply to fields 4 to
// 6 only, where rows_.typed gives either the text to store or the refusal.
bool ConstraintPane::CELLEDIT(CellEditEvent& e) {
  if (e.mode == EditMode::Begin) {
    const editors::CellResult may = rows_.may_change(e.recno, field_of(e.column));
    if (may == editors::CellResult::ReservedWeight) {
      refused(may);
      return false;
    }
    return true;
  }
  return number_cell(e, 4, 6, [this](std::uint32_t r, const std::string& t, std::string* error) {
    return rows_.typed(r, t, error);
  });
}

// Only in set mode, and only for a sheet over formula::sb(), does the write-back get the merged
// view of mb and mbset; in every other case it gets null.
void ConstraintPane::write_back(editors::WriteBack how) {
  formula::MergedSet open_set{formula::mb(), formula::mbset()};
  rows_.write_back(how, EditorWindow::set_mode() && &rows_.formula() == &formula::sb() ? &open_set : nullptr);
}

void ConstraintPane::take_solution() {
  retake();
  // The dry-matter column needs the solution's dry matter.
  const formula::OpenFormula& f = formula::sb();
  // A missing dry-matter row (index below 0) and a zero dry-matter solution both lead to the same
  // status message.
  const long km = f.find_constraint(formula::kDryMatterRow);
  if (km < 0 || editors::cell_number(f.constraints[std::size_t(km)].cells[formula::BMACOZUM]) == 0)
    STATUSMESSAGE("BM girişinde KM yok, 'KM deki miktarlar' hesaplanamaz!");
}

void ConstraintPane::BESMADEKLE() {
  add_rows([this] {
    BBESMADEKLE_DLG dlg(this);
    dlg.show_modal();
    return dlg.NRESULT;
  });
}

// The weight and dry-matter rows are refused before the question is asked. delete_rows then stays
// on the same record number, so deleting row 10 of 10 leaves the cursor on the new last row, 9.
void ConstraintPane::PBSIL() {
  if (rows_.rows() == 0) return;
  TRICKSERVER();
  const std::uint32_t r = current_record();
  const int column = BROWSER->CURRENTCOLUMN();
  if (r == 0) return;
  const std::string name = rows_.name(r);
  if (name == formula::kWeightRow || name == formula::kDryMatterRow) {
    UYARI(this, "Uyarı...", name + " rezerve değişken. Silmeye çalışmayınız!");
    return;
  }
  if (!SORU(this, "Uyarı...", "Seçili besin maddesi siliniyor!")) return;
  command(
      [this, r, column] {
        delete_rows(r, column, [this, r] { rows_.remove(r); });
        return mixes::WorkOutcome::Changed;
      },
      true);
}

// names is built after every window has written back, so limits typed elsewhere are counted. The
// lambda's reference to it holds because delete_rows runs remove before it returns.
void ConstraintPane::SINBMSIL() {
  if (rows_.rows() == 0) return;
  command(
      [this] {
        const std::vector<std::string> names = rows_.unlimited_nutrients();
        if (names.empty()) {
          INFOBOX(this, "Uyarı...", "Geçerli, sınır verilmemiş besin maddesi bulunmuyor!");
          return mixes::WorkOutcome::Refused;
        }
        if (!SORU(this, "Uyarı...", "Sınır verilmemiş besin maddeleri silinsin mi?"))
          return mixes::WorkOutcome::Refused;
        delete_rows(current_record(), BROWSER->CURRENTCOLUMN(), [this, &names] { rows_.remove_unlimited(names); });
        return mixes::WorkOutcome::Changed;
      },
      true);
}

// NSELECTED is 1-based, and 0 means cancelled. The numerator leaves the list before the second
// choice, so a row can't divide itself: from {A, B, C}, choosing 2 and then 2 gives B over C. The
// focus returns only on Changed.
void ConstraintPane::BMOEKLE() {
  if (rows_.rows() == 0) return;
  const bool added = command(
      [this] {
        std::vector<std::string> list = rows_.ratio_candidates();
        BCHOICE first(this, "Bölünen Seçimi", list);
        first.show_modal();
        if (first.NSELECTED == 0 || first.NSELECTED > list.size()) return mixes::WorkOutcome::Refused;
        const std::string numerator = list[first.NSELECTED - 1];
        list.erase(list.begin() + long(first.NSELECTED - 1));
        BCHOICE second(this, "Bölen Seçimi", list);
        second.show_modal();
        if (second.NSELECTED == 0 || second.NSELECTED > list.size()) return mixes::WorkOutcome::Refused;
        const std::string denominator = list[second.NSELECTED - 1];
        TRICKSERVER();
        if (rows_.add_ratio(numerator, denominator) == editors::ConstraintSheet::Derived::Exists) {
          UYARI(this, "Uyarı...", "Oran mevcut..!");
          return mixes::WorkOutcome::Refused;
        }
        show_sheet(rows_.rows(), 3);
        return mixes::WorkOutcome::Changed;
      },
      true) == mixes::WorkOutcome::Changed;
  if (added) BROWSER->setFocus();
}

// A RESULT other than 1 is a cancel. LGK_DEG false means the accepted window changed nothing, so
// Unchanged spares the other panes a retake.
void ConstraintPane::GRPKOMEKLE() {
  const bool added = command(
      [this] {
        GRP_KMB_WIND w(this, GroupWindowOpening::adding(int(current_record()), int(rows_.rows())));
        w.show_modal();
        if (w.RESULT != 1) return mixes::WorkOutcome::Refused;
        if (!w.LGK_DEG) return mixes::WorkOutcome::Unchanged;
        if (rows_.add_group(w.SGK_NAME, factors_of(w)) == editors::ConstraintSheet::Derived::Exists) {
          UYARI(this, "Uyarı...", "Grup/kombinasyon adı mevcut..!");
          return mixes::WorkOutcome::Refused;
        }
        show_sheet(rows_.rows(), 3);
        return mixes::WorkOutcome::Changed;
      },
      true) == mixes::WorkOutcome::Changed;
  if (added) BROWSER->setFocus();
}

// The window opens on the row's position in formula::sb() plus one. The suffix is chosen by the
// row's kind, and the name is passed without its last four characters. A change is shown with
// REFRESH, so the cursor stays where it is.
void ConstraintPane::GRPKOMDEG() {
  const bool changed = command(
      [this] {
        const std::uint32_t r = current_record();
        if (r == 0) return mixes::WorkOutcome::Refused;
        if (!rows_.is_group_row(r)) {
          UYARI(this, "Uyarı...", "Seçilen kayıt grup/kombinasyon değil!");
          return mixes::WorkOutcome::Refused;
        }
        const std::string name = rows_.name(r);
        const long p = formula::sb().find_constraint(name);
        const bool combination = rows_.kind(r) == formula::RowKind::Combination;
        GRP_KMB_WIND w(this, GroupWindowOpening::changing(int(p + 1), int(rows_.rows()),
                                                          combination ? formula::kCombinationSuffix : formula::kGroupSuffix,
                                                          name.substr(0, name.size() - 4)));
        w.show_modal();
        if (w.RESULT != 1) return mixes::WorkOutcome::Refused;
        if (!w.LGK_DEG) return mixes::WorkOutcome::Unchanged;
        if (rows_.change_group(r, w.SGK_NAME, factors_of(w)) == editors::ConstraintSheet::Derived::Exists) {
          UYARI(this, "Uyarı...", "Grup/kombinasyon adı mevcut..!");
          return mixes::WorkOutcome::Refused;
        }
        BROWSER->REFRESH();
        return mixes::WorkOutcome::Changed;
      },
      true) == mixes::WorkOutcome::Changed;
  if (changed) BROWSER->setFocus();
}

// Refused before any solve, and on ratio, group or combination rows. The view only reads, so the
// command returns Unchanged.
void ConstraintPane::HYMADKATILIYOR() {
  const std::uint32_t r = current_record();
  if (rows_.rows() == 0 || r == 0) return;
  command(
      [this, r] {
        switch (rows_.contribution(r)) {
          case editors::ConstraintSheet::Contribution::NotSolved:
            UYARI(this, "Uyarı...", "Henüz çözüm yapılmadı!");
            return mixes::WorkOutcome::Refused;
          case editors::ConstraintSheet::Contribution::Derived:
            UYARI(this, "Uyarı...",
                  "Oran, Grup veya Kombinasyon'u seçtiniz!\r\n\r\nBu kontrolü gerçek besin maddeleri ile yapınız...");
            return mixes::WorkOutcome::Refused;
          case editors::ConstraintSheet::Contribution::Ok:
            break;
        }
        HYM_KATILIYOR_WIN view(this, rows_.name(r), rows_.text(r, formula::BMACOZUM + 1));
        view.show_modal();
        return mixes::WorkOutcome::Unchanged;
      },
      true);
}

} // namespace zeva::ui

#include "moc_constraint_pane.cpp"
