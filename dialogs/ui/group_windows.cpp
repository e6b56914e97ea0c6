/*
 * GRP_KMB_WIND shows every ingredient of the formula with its factor text in an editable grid,
 * which is seeded from the stored matrix row when a row is changed. The fill button opens
 * GRUP_BELIR_DLG or KOMB_BELIR_DLG on target_row_, turns their accepted result into factor texts
 * through the dialogs helpers, and writes those texts into the grid. OK then copies the grid into
 * ADATA, IGOK and SGK_NAME. LGK_DEG, filled_as_ and group_ are the state shared by the fill, the
 * radio buttons and OK. Each fill dialog reports through RESULT, a change flag and a data vector,
 * and lets go of its grid's server when it saves or cancels.
 */
#include "dialogs/ui/group_windows.h"

#include <QFont>
#include <algorithm>

#include "common/ui/messages.h"
#include "common/ui/typed_numbers.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "dialogs/group_combination.h"
#include "dialogs/ui/list_grid.h"
#include "formula/text_util.h"
#include "platform/cp1254.h"

namespace zeva::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// `s` centred in `width` characters, the odd blank on the right.
std::string centred(const std::string& s, std::size_t width) {
  const std::size_t n = utf8_length(s);
  // A text as wide as the field or wider comes back unchanged, never cut.
  if (n >= width) return s;
  // The left pad takes the rounded-down half. Example: 29 '=' in a width of 60 leave 31 blanks, 15
  // on the left and 16 on the right.
  const std::size_t left = (width - n) / 2;
  return std::string(left, ' ') + s + std::string(width - n - left, ' ');
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  // Separators go only between lines, with none before the first or after the last, so a single
  // line comes back as it is.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return out;
}

// A fixed text on the cyan background of the help texts.
QLabel* cyan_text(Dialog* d, const std::string& text, int x, int y, int w, int h) {
  // QLabel breaks lines at "\n", so the "\r\n" separators of joined() are turned into plain
  // newlines.
  auto* l = new QLabel(q(text).replace("\r\n", "\n"), d);
  l->setObjectName("FT_ACIKLAMA");
  // With auto-fill on, the palette's Window colour set below paints the label's whole rectangle
  // cyan, not only the text.
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, QColor(0, 255, 255));
  l->setPalette(p);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  d->place_du(l, x, y, w, h);
  return l;
}

const formula::Row* matrix_row(const formula::Formula& f, int row) {
  // Rows are 1-based, and 0, negative and past-the-end numbers give nullptr. An adding window's
  // target row, one past the last, lands here, so fill dialogs opened for it start empty.
  if (row < 1 || std::size_t(row) > f.ACFMATRIX.size()) return nullptr;
  return &f.ACFMATRIX[std::size_t(row - 1)];
}

std::string cell_text(ARRAYSERVER& s, std::uint32_t recno, const char* field) {
  // Both recno and FIELDPOS are 1-based, hence the two -1. A value that is not text reads as an
  // empty string.
  const Usual v = s.DATA()[recno - 1][s.FIELDPOS(field) - 1];
  return is_text(v) ? std::get<std::string>(v) : std::string();
}

} // namespace

// --- group and combination window ----------------------------------------------

GRP_KMB_WIND::GRP_KMB_WIND(QWidget* owner, const GroupWindowOpening& opening, const formula::Formula& formula)
    : Dialog(owner, "GRP_KMB_WIND"), formula_(formula) {
  setWindowTitle("Grup + Kombinasyon Penceresi");
  setWindowIcon(TUVOAPP().icon());
  resize_du(221, 267);
  GROUPBOX1 = new QGroupBox(this);
  place_du(GROUPBOX1, 4, 0, 112, 25);
  RBGRUP = new QRadioButton("Grup", this);
  RBGRUP->setObjectName("RBGRUP");
  place_du(RBGRUP, 16, 7, 32, 11);
  RBKOMB = new QRadioButton("Kombinasyon", this);
  RBKOMB->setObjectName("RBKOMB");
  place_du(RBKOMB, 52, 7, 60, 11);
  BROWSER = new GK_UYG_BBROWSER(this);
  place_du(BROWSER, 4, 29, 212, 196);
  FT_GKBASLIK = new QLabel("Grup/Kombinasyon Adı:", this);
  place_du(FT_GKBASLIK, 4, 228, 80, 15);
  SLE_GKADI = new QLineEdit(this);
  SLE_GKADI->setObjectName("SLE_GKADI");
  SLE_GKADI->setToolTip("Grup/kombinasyon adı giriniz...");
  place_du(SLE_GKADI, 4, 243, 128, 11);
  PBFILL0_BUTTON = picture_button(this, "PBFILL0", FILLZERO(), "Grup-Kombinasyon belirle...", 164, 3);
  PBINF_BUTTON = picture_button(this, "PBINF", ICOHELPUP(), "Uygulama yardımı", 192, 3, false, 25, 22);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 164, 236, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 192, 236);

  // Opening.
  SLE_GKADI->setMaxLength(21);
  // Group is the default kind; a changed row may switch it to combination just below.
  RBGRUP->setChecked(true);
  rows_ = opening.rows;
  // Only mode "D" is changing; any other mode, "E" included, is handled as adding.
  const bool changing = opening.mode == "D";
  if (changing) {
    target_row_ = opening.row;
    stored_suffix_ = opening.suffix;
    // Any suffix other than the combination suffix, an empty one included, counts as a group.
    group_ = stored_suffix_ != formula::kCombinationSuffix;
    (group_ ? RBGRUP : RBKOMB)->setChecked(true);
    SLE_GKADI->setText(q(opening.name));  // not a change by the user
  } else {
    // An added row goes after the last constraint row, where matrix_row finds nothing, so the grid
    // starts without factors.
    target_row_ = rows_ + 1;
  }
  Rows grid_rows;
  // Only a changed row has stored factors. Entry i of the matrix row is the factor of ingredient
  // i, and a matrix row shorter than the ingredient list leaves the remaining factors empty.
  const formula::Row* stored = changing ? matrix_row(formula_, target_row_) : nullptr;
  for (std::size_t i = 0; i < formula_.ingredients.size(); ++i) {
    const formula::Row& ing = formula_.ingredients[i].cells;
    grid_rows.push_back(Row{double(formula::row_code(ing)), ing[formula::YMNAME],
                            stored && i < stored->size() ? (*stored)[i] : std::string()});
  }
  // Record order is ingredient order, so record r holds ingredient r-1; factors(), set_factors()
  // and the fill helpers rely on this.
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"KOD", "N", 3, 0}, {"NAME", "C", 30, 0}, {"KOM1", "C", 11, 0}}, std::move(grid_rows)));
  // No alternating yellow here; the odd rows get grey just below instead.
  set_up_list_grid(BROWSER, false);
  BROWSER->ENABLESELECTOR(true);
  BROWSER->set_grid_colour(QColor(190, 190, 190));
  BROWSER->add_condition(odd_rows(QColor(128, 128, 128)));
  GridColumn* code = list_column(BROWSER, "KOD", "Kod", Qt::AlignHCenter);
  code->bold = true;
  list_column(BROWSER, "NAME", "Yem Maddesi Adı", Qt::AlignLeft);
  list_column(BROWSER, "KOM1", "Veriler", Qt::AlignRight, true);
  BROWSER->apply_columns();
  // Every typed factor passes through CELLEDIT, which can refuse it.
  BROWSER->on_cell_edit = [this](CellEditEvent& e) { return CELLEDIT(e); };
  // Column 3 is the factor column, the only editable one, so typing starts there.
  BROWSER->set_CURRENTCOLUMN(3);
  BROWSER->REFRESH();
  BROWSER->setFocus();

  // textEdited fires on typing only. A name typed on its own therefore lets OK return a changed
  // row whose stored factors still stand.
  connect(SLE_GKADI, &QLineEdit::textEdited, this, [this] { LGK_DEG = true; });
  // clicked is not emitted by setChecked, so the radio resets inside kind_clicked do not call it
  // again.
  connect(RBGRUP, &QRadioButton::clicked, this, [this] { kind_clicked(true); });
  connect(RBKOMB, &QRadioButton::clicked, this, [this] { kind_clicked(false); });
}

formula::Texts GRP_KMB_WIND::factors() const {
  formula::Texts out;
  ARRAYSERVER* s = BROWSER->SERVER();
  if (!s) return out;
  // COMMIT comes first so that a value still in the record buffer is read. With no server the list
  // is empty.
  s->COMMIT();
  for (std::uint32_t r = 1; r <= s->RECCOUNT(); ++r) out.push_back(cell_text(*s, r, "KOM1"));
  return out;
}

void GRP_KMB_WIND::set_factors(const formula::Texts& f) {
  ARRAYSERVER* s = BROWSER->SERVER();
  const std::uint32_t here = s->RECNO();
  // Writes min(RECCOUNT, f.size()) rows: extra texts are dropped, and extra rows keep their
  // factors.
  for (std::uint32_t r = 1; r <= s->RECCOUNT() && r <= f.size(); ++r) {
    s->GOTO(r);
    s->FIELDPUT("KOM1", f[r - 1]);
    s->COMMIT();
  }
  // Returns to the record that was current, so the grid cursor does not jump.
  s->GOTO(here);
}

bool GRP_KMB_WIND::CELLEDIT(CellEditEvent& e) {
  // Only a modified cell of column 3 is checked when its text is taken; an untouched cell passes
  // as it is.
  if (e.mode == EditMode::Taking && e.column == 3 && e.modified()) {
    std::string why;
    const std::optional<std::string> factor =
        dialogs::typed_factor(e.text().toStdString(), !group_, &why);
    if (!factor) {
      refuse_typed_number(this, why);
      // false refuses the edit after the message has been shown.
      return false;
    }
    // The accepted text replaces the typed one, in the form typed_factor returns.
    e.set_text(q(*factor));
  } else if (e.mode == EditMode::Written && BROWSER->SERVER()) {
    // Once written, the edit is committed so that factors() and OK see it.
    BROWSER->SERVER()->COMMIT();
  }
  return true;
}

void GRP_KMB_WIND::PBFILL0() {
  ARRAYSERVER* s = BROWSER->SERVER();
  if (!s) return;
  const std::uint32_t here = s->RECNO();
  // Painting and notifications stay off while set_factors walks the records; they are restored
  // below in reverse order.
  BROWSER->SUSPENDUPDATE();
  s->SUSPENDNOTIFICATION();
  bool filled = false;
  if (RBGRUP->isChecked()) {
    // A combination turned into a group starts with nothing ticked.
    if (stored_suffix_ == formula::kCombinationSuffix) target_row_ = rows_ + 1;
    // From here on target_row_ stays past the last row, so every later fill, of either kind, opens
    // empty as well.
    GRUP_BELIR_DLG members(this, target_row_, formula_);
    members.show_modal();
    // A fill is taken only when the dialog saved, more than one row is ticked and the ticks
    // changed. Otherwise the grid keeps its factors and filled_as_ stays as it was.
    if (members.RESULT != 0 && members.ANSELECTED.size() > 1 && members.LGRPBDEG) {
      std::vector<std::size_t> positions;
      // ANSELECTED holds 1-based records, while group_factors takes 0-based positions. Example:
      // ticks on records 2 and 5 give positions 1 and 4.
      for (unsigned r : members.ANSELECTED) positions.push_back(r - 1);
      set_factors(dialogs::group_factors(s->RECCOUNT(), positions));
      filled_as_ = formula::kGroupSuffix;
      filled = true;
    }
  } else {
    // The mirror of the group case: a stored group filled as a combination starts empty.
    if (stored_suffix_ == formula::kGroupSuffix) target_row_ = rows_ + 1;
    KOMB_BELIR_DLG combination(this, target_row_, formula_);
    combination.show_modal();
    // Exactly two rows, saved and changed, are needed; anything else leaves the factors as they
    // are.
    if (combination.RESULT != 0 && combination.AKMBDATA.size() == 2 && combination.LDLGDEG) {
      // The dialog takes only names of the formula's ingredients.
      auto position = [&](const KOMB_BELIR_DLG::CombinationRow& r) {
        // The name is trimmed of its padding, and a negative result of find_ingredient is clamped
        // to position 0.
        return std::size_t(std::max(0L, formula_.find_ingredient(trim(r.INGNAME))));
      };
      const auto& a = combination.AKMBDATA[0];
      const auto& b = combination.AKMBDATA[1];
      // Each AGRKAT text becomes a number, and combination_factors gets the row count with both
      // positions and their multiples.
      set_factors(dialogs::combination_factors(s->RECCOUNT(), position(a), text_to_number(a.AGRKAT), position(b),
                                               text_to_number(b.AGRKAT)));
      filled_as_ = formula::kCombinationSuffix;
      filled = true;
    }
  }
  // Only a taken fill marks the window changed; a cancelled dialog leaves LGK_DEG as it was.
  if (filled) LGK_DEG = true;
  // The cursor, notifications and painting are restored in the reverse order of stopping, and then
  // the grid is redrawn once.
  s->GOTO(here);
  s->RESETNOTIFICATION();
  BROWSER->RESTOREUPDATE();
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

void GRP_KMB_WIND::kind_clicked(bool group) {
  // After a fill the kind is fixed.
  if (filled_as_ == formula::kCombinationSuffix && group) {
    // The radio has already moved when clicked fires, so it is put back by hand.
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", "Kombinasyon olarak hazırlandı. Grup olarak kaydetmeyiniz!");
    RBKOMB->setChecked(true);
    return;
  }
  if (filled_as_ == formula::kGroupSuffix && !group) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", "Grup olarak hazırlandı. Kombinasyon olarak kaydetmeyiniz!");
    RBGRUP->setChecked(true);
    return;
  }
  // Clicking the kind already in use does nothing.
  if (group == group_) return;
  // Factors of the other kind are never kept: they are filled again for this
  // kind, or the kind goes back.
  if (dialogs::has_factors(factors())) {
    // PBFILL0 reads the radio buttons, which already show the clicked kind, so it opens that
    // kind's dialog.
    PBFILL0();
    // If no fill has been taken, the radio goes back to the kind in use and the old factors stay.
    if (filled_as_.empty()) {
      (group_ ? RBGRUP : RBKOMB)->setChecked(true);
      return;
    }
  }
  // group_ follows the radio only once the switch holds, that is, with no factors yet or after a
  // fill that was taken.
  group_ = group;
}

void GRP_KMB_WIND::PBTAMAM() {
  const std::string name = trim(SLE_GKADI->text().toStdString());
  // A blank or all-space name keeps the window open with the cursor in the name box.
  if (name.empty()) {
    SLE_GKADI->setFocus();
    return;
  }
  // With no change, OK closes with RESULT 0, the same as cancel.
  if (LGK_DEG) {
    // A change is taken only when has_factors finds factors in the grid; otherwise the fill button
    // gets the focus and the window stays open.
    if (!dialogs::has_factors(factors())) {
      UYARI(static_cast<QWidget*>(this), "Uyarı...",
            "Grup/Kombinasyon belirlenmedi!\r\n\r\n<O.O> butonunu tıklayıp yem maddelerini belirleyiniz...");
      PBFILL0_BUTTON->setFocus();
      return;
    }
    // The kind comes from the radio buttons at the time of OK, not from filled_as_.
    IGOK = RBGRUP->isChecked() ? 0 : 1;
    SGK_NAME = dialogs::derived_row_name(name, IGOK == 0);
    ADATA.clear();
    ARRAYSERVER* s = BROWSER->SERVER();
    // COMMIT so that a factor still being written is in DATA.
    s->COMMIT();
    for (const Row& r : s->DATA())
      ADATA.push_back({int(std::get<double>(r[0])), std::get<std::string>(r[1]), std::get<std::string>(r[2])});
    RESULT = 1;
  } else {
    RESULT = 0;
  }
  end_dialog(RESULT);
}

void GRP_KMB_WIND::PBIPTAL() {
  RESULT = 0;
  end_dialog(0);
}

void GRP_KMB_WIND::PBINF() {
  // It is opened without an owner and closes through its own OK.
  GRUP_KOMB_UYG_DLG help(nullptr);
  help.show_modal();
}

// --- help ----------------------------------------------------------------------

std::string GRUP_KOMB_UYG_DLG::text() {
  // The heading is centred in 66 characters and its underline of 29 '=' in 60; the step lines
  // carry their own two-blank indent.
  return joined({centred("Grup-Kombinasyon Uygulama Sırası:", 66), centred(std::string(29, '='), 60),
                 "  1.- Önce, grup/kombinasyon radyo butonlarından birini seçiniz.",
                 "  2.- <O.O> butonunu tıklayıp belirleme diyaloğuna geçiniz.",
                 "  3.- Grup seçidiyese bu gruba giren Yem Maddelerini işaretleyiniz.",
                 "  4.- Kombinasyon seçildiyse çağrılan diyalogdaki açıklamayı okuyunuz.",
                 "  5.- Grup/Kombbinasyon ismini girerek <Tamam> butonunu tıklayınız.",
                 "  6.- Çözüm sonuçlarını aktif pencere veya detay raporda gözleyiniz."});
}

GRUP_KOMB_UYG_DLG::GRUP_KOMB_UYG_DLG(QWidget* owner) : Dialog(owner, "GRUP_KOMB_UYG_DLG") {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);  // a popup: no caption
  resize_du(263, 81);
  FT_ACIKLAMA = cyan_text(this, text(), 4, 3, 228, 74);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 236, 29, true);
}

// --- group members -------------------------------------------------------------

GRUP_BELIR_DLG::GRUP_BELIR_DLG(QWidget* owner, int row, const formula::Formula& formula)
    : Dialog(owner, "GRUP_BELIR_DLG") {
  setWindowTitle("Grup Yem Maddeleri Seçimi");
  setWindowIcon(HAVUCH().icon());
  resize_du(204, 193);
  BROWSER = new GRPBELIRLE_BBROWSER(this);
  place_du(BROWSER, 4, 3, 168, 163);
  PBKAYDET_BUTTON = picture_button(this, "PBKAYDET", ZVAOK2(), "Kaydet", 176, 72, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 176, 97, false, 24, 23);
  FT_ACIKLAMA = centred_text(this, "Tek tıklama ve boşluk tuşu ile seçim", 4, 169, 168, 11);

  Rows rows;
  for (const auto& g : formula.ingredients)
    rows.push_back(Row{false, row_number(std::size_t(formula::row_code(g.cells))), g.name});
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"CHK", "L", 1, 0}, {"NUM", "C", 3, 0}, {"AYMNAME", "C", 28, 0}}, std::move(rows)));
  set_up_list_grid(BROWSER);
  list_column(BROWSER, "CHK", "Seç", Qt::AlignHCenter, true);
  list_column(BROWSER, "NUM", "Kod", Qt::AlignHCenter);
  list_column(BROWSER, "AYMNAME", "Yem Maddesi Adı", Qt::AlignLeft);
  BROWSER->apply_columns();
  // Space calls CHKSELECT, the keyboard way of ticking a row.
  BROWSER->bind_key(Qt::Key_Space, this, "CHKSELECT");
  // Only an existing matrix row pre-ticks; a row past the last opens with nothing ticked.
  if (const formula::Row* m = matrix_row(formula, row)) {
    ARRAYSERVER* s = BROWSER->SERVER();
    s->SUSPENDNOTIFICATION();
    // group_members gives 0-based positions, which become 1-based records. A position with no
    // record is skipped when GOTO fails.
    for (std::size_t i : dialogs::group_members(*m))
      if (s->GOTO(std::uint32_t(i + 1))) {
        s->FIELDPUT("CHK", true);
        s->COMMIT();
      }
    // Back to the first row while notifications are still suspended, so the grid does not follow
    // each jump.
    s->GOTOP();
    s->RESETNOTIFICATION();
  }
  // Reset after the pre-ticking, so that only the user's own ticks count as a change.
  LGRPBDEG = false;
  BROWSER->set_CURRENTCOLUMN(3);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

std::size_t GRUP_BELIR_DLG::GETTOTSELNO() { return ticked_records(BROWSER, "CHK").size(); }

void GRUP_BELIR_DLG::CHKSELECT() {
  // Space pressed while another control has the focus ticks nothing.
  if (!BROWSER->hasFocus()) return;
  flip_current_tick(BROWSER, "CHK");
  LGRPBDEG = true;
}

void GRUP_BELIR_DLG::PBKAYDET() {
  // Fewer than two ticks is not a group, so a warning is shown and the dialog stays open.
  if (GETTOTSELNO() < 2) {
    UYARI(static_cast<QWidget*>(this), "Uyarı...",
          "En az iki yem maddesi bir gurup olabilir!\r\n\r\nYada Çıkış için <İptal>'i tuşlayınız...");
    BROWSER->setFocus();
    return;
  }
  // Saving unchanged ticks ends like cancel, with RESULT 0 and no selection, so the calling window
  // keeps its factors.
  if (LGRPBDEG)
    DOKAYDET();
  else
    DOIPTAL();
  end_dialog(RESULT);
}

void GRUP_BELIR_DLG::SONKONT() {
  // The question is asked only when the ticks changed and still form a group; in any other case,
  // or on No, the dialog cancels.
  if (LGRPBDEG && GETTOTSELNO() >= 2 &&
      SORU(static_cast<QWidget*>(this), "Uyarı...", "Yeni seçim yapıldı, kaydedecek misiniz?"))
    DOKAYDET();
  else
    DOIPTAL();
}

void GRUP_BELIR_DLG::PBIPTAL() {
  SONKONT();
  end_dialog(RESULT);
}

void GRUP_BELIR_DLG::DOKAYDET() {
  ANSELECTED.clear();
  // The ticks are read as record numbers in record order, before the grid lets go of its server.
  for (std::uint32_t r : ticked_records(BROWSER, "CHK")) ANSELECTED.push_back(r);
  RESULT = 1;
  BROWSER->USE(nullptr);
}

void GRUP_BELIR_DLG::DOIPTAL() {
  RESULT = 0;
  ANSELECTED.clear();
  if (BROWSER->SERVER()) BROWSER->USE(nullptr);
}

// --- combination -----------------------------------------------------------------

std::string KOMB_BELIR_DLG::instructions() {
  return joined({"  1.- Kombine edilecek iki yem maddesi, ilgili satır tıklanıp, seçilir.",
                 "  2.- Her yem maddesine istenen kat verilir. 2 Arpa, 3 Mısır gibi.",
                 "  3.- Tamam butonu tıklanarak Uygulama penceresine geçilir.",
                 "  4.- Tamam tıklanarak Besin Maddesi Giriş penceresine dönülür.",
                 "  5.- ilk çözümde sonuçları (rapor veya pencerede) incelenir.",
                 "  6.- Çözümsüzlük varsa katlar değiştirilrek yeniden denenir."});
}

KOMB_BELIR_DLG::KOMB_BELIR_DLG(QWidget* owner, int row, const formula::Formula& formula)
    : Dialog(owner, "KOMB_BELIR_DLG"), formula_(formula) {
  setWindowTitle("Kombinasyon Belirleme Diyalogu");
  setWindowIcon(TUVOAPP().icon());
  resize_du(226, 174);
  BROWSER = new YK_DLG_BBROWSER(this);
  place_du(BROWSER, 8, 7, 208, 37);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 88, 144, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 116, 144);
  FT_ACIKLAMA = cyan_text(this, instructions(), 8, 66, 208, 59);
  FT_ACIKBASLIK = new QLabel("Uygulama:", this);
  FT_ACIKBASLIK->setFont(layout_font("Microsoft Sans Serif", 9));
  place_du(FT_ACIKBASLIK, 88, 48, 48, 14);
  FIXEDTEXT2 = centred_text(this, "Not: Unutulmamalıdır ki kombinasyon pahalı bir uygulamadır.", 8, 129, 208, 11);

  // Always two rows, blank until filled: code 0, a 30-blank name and a 5-blank multiple.
  Rows rows(2, Row{0.0, std::string(30, ' '), std::string(5, ' ')});
  if (const formula::Row* m = matrix_row(formula_, row))
    if (auto parts = dialogs::read_combination(*m)) {
      auto fill = [&](Row& r, std::size_t ingredient, double multiple) {
        const formula::Row& ing = formula_.ingredients[ingredient].cells;
        // Code and name come from the ingredient at the stored position, and the multiple is
        // turned back into text by multiple_text.
        r = Row{double(formula::row_code(ing)), ing[formula::YMNAME], dialogs::multiple_text(multiple)};
      };
      fill(rows[0], parts->first, parts->first_multiple);
      fill(rows[1], parts->second, parts->second_multiple);
    }
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"YMKOD", "N", 3, 0}, {"INGNAME", "C", 40, 0}, {"AGRKAT", "C", 5, 0}}, std::move(rows)));
  set_up_list_grid(BROWSER, false);
  list_column(BROWSER, "YMKOD", "Kod", Qt::AlignHCenter);
  list_column(BROWSER, "INGNAME", "Yem Maddesi Adı", Qt::AlignLeft, true);
  list_column(BROWSER, "AGRKAT", "Kat", Qt::AlignHCenter, true);
  BROWSER->apply_columns();
  BROWSER->on_cell_edit = [this](CellEditEvent& e) { return CELLEDIT(e); };
  // Apart from CELLEDIT, any modified text in an open editor marks the dialog changed, even before
  // the cell is taken.
  BROWSER->on_edit_change = [this](QLineEdit* ed) {
    if (BROWSER->is_editing() && ed && ed->isModified()) LDLGDEG = true;
  };
  BROWSER->set_CURRENTCOLUMN(2);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

bool KOMB_BELIR_DLG::CELLEDIT(CellEditEvent& e) {
  ARRAYSERVER* s = BROWSER->SERVER();
  // With the server detached after saving or cancelling, edits pass untouched.
  if (!s) return true;
  if (e.mode == EditMode::Begin && e.column == 2) {
    QStringList names;
    for (const auto& g : formula_.ingredients) names << q(g.name);
    // The name cell is edited with a combo of every ingredient name of the formula.
    e.use_combo(names);
  } else if (e.mode == EditMode::Taking && e.column == 2 && e.modified()) {
    const std::string name = trim(e.text().toStdString());
    // The other of the two rows: record 1 checks against 2, and any other record against 1.
    const std::uint32_t other = e.recno == 1 ? 2 : 1;
    // Both names are trimmed and passed through TRUPPERXQ. Two blank names also count as the same,
    // so a name cannot be cleared while the other row is blank.
    if (TRUPPERXQ(trim(cell_text(*s, other, "INGNAME"))) == TRUPPERXQ(name)) {
      BROWSER->setFocus();
      return false;  // the same ingredient twice: refused without a word
    }
    const long i = formula_.find_ingredient(name);
    // An empty name is let through and clears the row's name; a non-empty one must be found in the
    // formula.
    if (!name.empty() && i < 0) {
      // Not one of the formula's ingredients: not taken, as a duplicate is not;
      // OK then asks for the choice.
      BROWSER->setFocus();
      return false;
    }
    // Padded to the 40 characters of INGNAME.
    e.set_text(q(formula::pad_right(name, 40)));
    // The code follows once the name is in the row (a name not found keeps the old code).
    if (i >= 0) chosen_code_ = formula::row_code(formula_.ingredients[std::size_t(i)].cells);
    LDLGDEG = true;
  } else if (e.mode == EditMode::Taking && e.column == 3 && e.modified()) {
    std::string why;
    // read_multiple turns the text into a number or puts the reason in why.
    const std::optional<double> multiple = dialogs::read_multiple(e.text().toStdString(), &why);
    if (!multiple) {
      refuse_typed_number(this, why);
      return false;
    }
    // A multiple of 0 is no multiple: the cell stays empty and OK asks for it.
    e.set_text(*multiple != 0 ? q(dialogs::multiple_text(*multiple)) : QString());
    LDLGDEG = true;
  } else if (e.mode == EditMode::Written) {
    // The code is written once the name itself is stored. The server is moved to the edited record
    // first unless it is already there.
    if (chosen_code_ && (s->RECNO() == e.recno || s->GOTO(e.recno))) s->FIELDPUT("YMKOD", double(*chosen_code_));
    // Reset at every written cell, so that a code never carries over to another edit.
    chosen_code_.reset();
    s->COMMIT();
  }
  return true;
}

std::pair<int, int> KOMB_BELIR_DLG::first_missing() const {
  ARRAYSERVER* s = BROWSER->SERVER();
  // Without a server, row 1's name counts as missing.
  if (!s) return {1, 2};
  s->COMMIT();
  // Row 1 is checked before row 2, and the name before the multiple. Example: row 1 full and row 2
  // with a name but no multiple give {2, 3}.
  for (std::uint32_t r = 1; r <= 2; ++r) {
    if (trim(cell_text(*s, r, "INGNAME")).empty()) return {int(r), 2};
    if (trim(cell_text(*s, r, "AGRKAT")).empty()) return {int(r), 3};
  }
  return {0, 0};
}

void KOMB_BELIR_DLG::PBTAMAM() {
  const auto [row, column] = first_missing();
  if (row != 0) {
    const std::string which = std::to_string(row) + ". Yem maddesi ";
    UYARI(static_cast<QWidget*>(this), "Uyarı...",
          which + (column == 2 ? "seçimi Yapılmadı!" : "Kat'ı girilmedi!") +
              "\r\n\r\nYada Çıkış için <İptal>'i tuşlayınız...");
    // The cursor is put on the missing cell.
    BROWSER->set_CURRENTCOLUMN(column);
    BROWSER->go_to_row(row);
    BROWSER->setFocus();
    return;
  }
  // If nothing was changed, the dialog closes with RESULT 0, which PBFILL0 treats as no fill.
  if (LDLGDEG) DOKAYDET();
  end_dialog(RESULT);
}

void KOMB_BELIR_DLG::SONKONT() {
  // An incomplete pair is dropped without a question.
  if (first_missing().first != 0) {
    DOIPTAL();
  } else if (LDLGDEG) {
    if (SORU(static_cast<QWidget*>(this), "Uyarı...", "Yeni değişiklik yapıldı, kaydedecek misiniz?"))
      DOKAYDET();
    else
      DOIPTAL();
  }
}

void KOMB_BELIR_DLG::PBIPTAL() {
  SONKONT();
  end_dialog(RESULT);
}

void KOMB_BELIR_DLG::DOKAYDET() {
  ARRAYSERVER* s = BROWSER->SERVER();
  s->COMMIT();
  AKMBDATA.clear();
  for (const Row& r : s->DATA())
    AKMBDATA.push_back({int(std::get<double>(r[0])), std::get<std::string>(r[1]), std::get<std::string>(r[2])});
  RESULT = 1;
  BROWSER->USE(nullptr);
}

bool KOMB_BELIR_DLG::DOIPTAL() {
  RESULT = 0;
  AKMBDATA.clear();
  LDLGDEG = false;
  if (BROWSER->SERVER()) BROWSER->USE(nullptr);
  return false;
}

} // namespace zeva::ui

#include "moc_group_windows.cpp"
