/*
 * Dialogs that collect the choices for making and changing a multi-mix set: a formula check list
 * shared by three of them, a file-name prompt, and a grid of production amounts per formula.
 * FormulaCheckList shows code and data file per row, with a check mark that only the list itself
 * flips. Each dialog reads the list or grid back on OK into a public field (AFSELECTED, CDOSYA or
 * AKPQUANT) and clears that field on Cancel. The amount dialog checks each typed amount against
 * the other rows' total when the cell is taken, and checks every row again on OK. The add-remove
 * dialog opens the add dialog as a nested modal, offering only the formulas it does not already
 * list.
 */
#include "editors/ui/set_dialogs.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

#include "common/ui/messages.h"
#include "common/ui/typed_numbers.h"
#include "common/text_numbers.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "dialogs/ui/list_grid.h"
#include "formula/production_amount.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "shared_tables/feed_code_table.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {


// Both the main Return key and the keypad Enter count.
bool is_enter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

// The trimmed text is padded to `width`, with any odd space going on the right: "12.5" (4
// characters) in 11 gets 3 spaces on the left and 4 on the right. A blank text becomes all spaces,
// and a text as wide as `width` or wider comes back trimmed and unpadded.
std::string centred(const std::string& text, std::size_t width = 11) {
  const std::string t = formula::trim(text);
  if (t.empty()) return std::string(width, ' ');
  if (t.size() >= width) return t;
  const std::size_t left = (width - t.size()) / 2;
  return std::string(left, ' ') + t + std::string(width - t.size() - left, ' ');
}

// The width (pixels) of a grid column that shows every text of `length`
// characters whole: that many of the widest character a code is made of, in
// the grid's font, with the cell's text margins and its grid line.
int whole_code_width(const Grid* grid, int length) {
  const QFontMetrics fm(grid->font());
  int widest = 0;
  // Each candidate character is measured as one run of `length` copies, for example eight of it
  // for a code length of 8, and the largest advance is kept.
  for (QChar c : QStringLiteral("ABCÇDEFGĞHIİJKLMNOÖPQRSŞTUÜVWXYZabcçdefgğhıijklmnoöpqrsştuüvwxyz0123456789-_./%+&#@"))
    widest = std::max(widest, fm.horizontalAdvance(QString(length, c)));
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  return widest + 2 * margin + 1;
}

} // namespace

// ---- the formula list ------------------------------------------------------------------------

FormulaCheckList::FormulaCheckList(QWidget* owner) : LSTVIEW_(owner) {
  setObjectName("FormulaCheckList");
  setColumnCount(3);
  setHeaderLabels({"Seç", "Kod", "Veri Dosyası"});
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  // Headers neither sort nor react to clicks, so the row order stays the order fill() was given,
  // which is what the indices from checked() rely on.
  header()->setSectionsClickable(false);
  header()->setSortIndicatorShown(false);
  setSortingEnabled(false);
}

void FormulaCheckList::fill(const std::vector<mixes::ListRow>& rows) {
  // Repaints are held back while the list is rebuilt and turned on again at the end.
  setUpdatesEnabled(false);
  clear();
  for (const mixes::ListRow& r : rows) {
    // Column 0 carries only the check mark; code and file go into columns 1 and 2, which rows()
    // reads back.
    auto* item = new QTreeWidgetItem(this, QStringList{QString(), q(r.code), q(r.file)});
    // Not user-checkable: the list decides alone when a mark flips.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(0, Qt::Unchecked);
  }
  AUTOSIZE(this);
  // The first row is made current, so Enter or Space can act on it straight away.
  if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
  setUpdatesEnabled(true);
}

// Rebuilt from the text of columns 1 and 2, so it reflects the list as it stands after any refill.
std::vector<mixes::ListRow> FormulaCheckList::rows() const {
  std::vector<mixes::ListRow> out;
  for (int i = 0; i < topLevelItemCount(); ++i)
    out.push_back({s(topLevelItem(i)->text(1)), s(topLevelItem(i)->text(2))});
  return out;
}

std::vector<std::size_t> FormulaCheckList::checked() const {
  std::vector<std::size_t> out;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->checkState(0) == Qt::Checked) out.push_back(std::size_t(i));
  return out;
}

void FormulaCheckList::check_all(bool on) {
  for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// An out-of-range row yields no item and changes nothing.
void FormulaCheckList::toggle(int row) {
  if (QTreeWidgetItem* item = topLevelItem(row))
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void FormulaCheckList::mousePressEvent(QMouseEvent* e) {
  // Selection as usual; the check box does not toggle by itself (LSTVIEW_'s own
  // toggling is passed over), so the press flips the mark once wherever it falls.
  QTreeWidget::mousePressEvent(e);
  // A press below the last row finds no item and flips nothing.
  if (QTreeWidgetItem* item = itemAt(e->position().toPoint())) toggle(indexOfTopLevelItem(item));
}

void FormulaCheckList::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click.
  QTreeWidget::mouseDoubleClickEvent(e);
  // Qt delivers the second press of a double click here rather than to mousePressEvent, so
  // flipping here too keeps one flip per press: a double click flips twice and leaves the mark as
  // it was.
  if (QTreeWidgetItem* item = itemAt(e->position().toPoint())) toggle(indexOfTopLevelItem(item));
}

void FormulaCheckList::keyPressEvent(QKeyEvent* e) {
  if (is_enter(e) || e->key() == Qt::Key_Space) {
    if (currentItem() && currentItem()->isSelected()) toggle(indexOfTopLevelItem(currentItem()));
    // The key is accepted even when nothing flips, so neither the tree's own handling nor the
    // dialog sees Enter or Space from the list.
    e->accept();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

// ---- KYF_KOD_SECIM ---------------------------------------------------------------------------

KYF_KOD_SECIM::KYF_KOD_SECIM(QWidget* owner, const std::vector<mixes::ListRow>& feed_codes)
    : Dialog(owner, "KYF_KOD_SECIM"), input_(feed_codes) {
  setWindowTitle("Yeni Çoklu Karma Seti Seç...");
  setWindowIcon(TUVOAPP().icon());
  resize_du(262, 186);
  LV_KOD_FADI = new FormulaCheckList(this);
  LV_KOD_FADI->setObjectName("LV_KOD_FADI");
  show_grid_lines(LV_KOD_FADI);
  place_du(LV_KOD_FADI, 4, 4, 254, 118);
  FT_ACIKLAMA = new QLabel("Bu set için bir tanım giriniz:", this);
  FT_ACIKLAMA->setObjectName("FT_ACIKLAMA");
  place_du(FT_ACIKLAMA, 4, 126, 254, 10);
  SLE_TANIM = new QLineEdit(this);
  SLE_TANIM->setObjectName("SLE_TANIM");
  SLE_TANIM->setToolTip("Set için bir tanım, tercihen bir tarih aralığı, giriniz!");
  place_du(SLE_TANIM, 4, 138, 254, 12);
  // The description is a form field; in the list Enter and the arrows act on the list.
  form_field(SLE_TANIM, true);
  PB_HSEC_BUTTON = picture_button(this, "PB_HSEC", HEPSEC(), "Hepsini seç", 4, 158);
  PB_HKALDIR_BUTTON = picture_button(this, "PB_HKALDIR", HEPKAL(), "Hepsini kaldır", 32, 158);
  PB_TAMAM_BUTTON = picture_button(this, "PB_TAMAM", ZVAOK2(), "Tamam", 206, 158, true);
  PB_IPTAL_BUTTON = picture_button(this, "PB_IPTAL", ZVAIPTAL2(), "İptal", 234, 158);
  // The list shows input_ in order, so a checked index maps straight to an entry of input_.
  LV_KOD_FADI->fill(input_);
  LV_KOD_FADI->setFocus();
}

void KYF_KOD_SECIM::PB_HSEC() { LV_KOD_FADI->check_all(true); }
void KYF_KOD_SECIM::PB_HKALDIR() { LV_KOD_FADI->check_all(false); }

void KYF_KOD_SECIM::PB_TAMAM() {
  // Cleared first so that a refused OK leaves no selection behind from an earlier attempt.
  AFSELECTED.clear();
  // A list with fewer than two formulas can never make a set, whatever is ticked.
  if (LV_KOD_FADI->topLevelItemCount() < 2) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", "Yeterli veri dosyası yok...");
    LV_KOD_FADI->setFocus();
    return;
  }
  // A refused OK says what is missing and leaves the ticks and the description
  // as they are, to be completed.
  CMBSETTANIM = formula::trim(s(SLE_TANIM->text()));
  if (CMBSETTANIM.empty()) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", "Set için bir tanım, tercihen bir tarih aralığı, giriniz!");
    SLE_TANIM->setFocus();
    return;
  }
  // The set file holds it as it is typed, or not at all.
  if (const std::string why = formula::description_refusal(CMBSETTANIM); !why.empty()) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", why);
    SLE_TANIM->setFocus();
    return;
  }
  // With no formula ticked OK closes and no set is made; with one it says so
  // and stays.
  const std::vector<std::size_t> checked = LV_KOD_FADI->checked();
  // Only exactly one tick is refused; two or more go on, and so do zero, with AFSELECTED left
  // empty.
  if (checked.size() == 1) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", "En az iki formül seçilmesi gerekir...");
    LV_KOD_FADI->setFocus();
    return;
  }
  for (std::size_t i : checked)
    if (i < input_.size()) AFSELECTED.push_back({i + 1, input_[i].code, input_[i].file});
  end_dialog(1);
}

void KYF_KOD_SECIM::PB_IPTAL() {
  // Cancel leaves no selection, whatever was ticked.
  AFSELECTED.clear();
  end_dialog(0);
}

// ---- YENIDOSYAWINDOW -------------------------------------------------------------------------

YENIDOSYAWINDOW::YENIDOSYAWINDOW(QWidget* owner) : Dialog(owner, "YENIDOSYAWINDOW") {
  setWindowTitle("Yeni...");
  setWindowIcon(TUVOAPP().icon());
  resize_du(210, 62);
  FIXEDTEXT1 = new QLabel("Yeni bir Çoklu Karma veri dosyası adı giriniz:", this);
  FIXEDTEXT1->setObjectName("FIXEDTEXT1");
  FIXEDTEXT1->setFont(layout_font("Microsoft Sans Serif", 9));
  place_du(FIXEDTEXT1, 6, 6, 198, 12);
  DOSYAADILINE = new XQSLE(this);
  DOSYAADILINE->setObjectName("DOSYAADILINE");
  // The name typed can be at most 65 characters long.
  DOSYAADILINE->setMaxLength(65);
  // Input methods are allowed, so composed characters can be typed into the name.
  DOSYAADILINE->setAttribute(Qt::WA_InputMethodEnabled, true);
  place_du(DOSYAADILINE, 6, 20, 198, 12);
  form_field(DOSYAADILINE, true);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 152, 36, true);
  PBIPTAL_BUTTON = picture_button(this, "PBIPTAL", ZVAIPTAL2(), "İptal", 180, 36);
  DOSYAADILINE->setFocus();
}

void YENIDOSYAWINDOW::PBTAMAM() {
  // The name is taken as typed, with no trim or check here; an empty field still closes with
  // result 1.
  CDOSYA = s(DOSYAADILINE->text());
  end_dialog(1);
}

void YENIDOSYAWINDOW::PBIPTAL() {
  CDOSYA.clear();
  end_dialog(0);
}

// ---- FPROD_IMP_WIND --------------------------------------------------------------------------

std::optional<std::string> FPROD_IMP_WIND::typed_amount(std::uint32_t recno, const std::string& typed,
                                                        std::string* why) const {
  // The plain number first: an amount too large for its cell is named as one.
  const std::optional<std::string> amount = typed_number_text(
      typed, false, [](const std::string& plain, std::string*) -> std::optional<std::string> { return plain; }, why);
  // Text that is no number is refused, with typed_number_text's reason left in *why.
  if (!amount) return std::nullopt;
  // Eleven spaces, the width of the amount column.
  if (amount->empty()) return std::string(11, ' ');
  // The set's total is shown too: the other rows' amounts count.
  const Rows& rows = BROWSER->SERVER()->DATA();
  double others = 0;
  // Sums every other row whose text reads as a production amount; row recno is skipped because its
  // new value is the one under test. With amounts 5, 7 and 3 and recno 3, others is 12.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string a = formula::trim(std::get<std::string>(rows[i][1]));
    if (i + 1 != recno && formula::is_production_amount(a)) others += text_to_number(a);
  }
  // An out-of-range recno gives an empty code to the check.
  const std::string code = recno >= 1 && recno <= rows.size() ? std::get<std::string>(rows[recno - 1][0]) : std::string();
  // A non-empty answer from amount_too_large is the refusal text itself.
  if (std::string too_large = formula::amount_too_large(code, *amount, others); !too_large.empty()) {
    if (why) *why = std::move(too_large);
    return std::nullopt;
  }
  return centred(SDAYA(*amount, 3));
}

FPROD_IMP_WIND::FPROD_IMP_WIND(QWidget* owner, const std::vector<mixes::AmountRow>& proposed)
    : Dialog(owner, "FPROD_IMP_WIND") {
  setWindowTitle("Formül Üretim Miktarları Girişi");
  setWindowIcon(TUVOAPP().icon());
  // Wide enough for the caption in a window manager's title bar.
  resize_du(210, 160);
  BROWSER = new PRD_BBROWSER(this);
  BROWSER->setObjectName("BROWSER");
  place_du(BROWSER, 4, 4, 202, 126);
  PB_TAMAM_BUTTON = picture_button(this, "PB_TAMAM", ZVAOK2(), "Tamam", 77, 134);
  PB_IPTAL_BUTTON = picture_button(this, "PB_IPTAL", ZVAIPTAL2(), "İptal", 109, 134);

  Rows rows;
  // Proposed amounts are only re-centred here, not checked; OK checks them with the rest.
  for (const mixes::AmountRow& r : proposed) rows.push_back({r.code, centred(r.amount)});
  // A formula's code is as long as the set file's code field (KNAME) lets it be.
  const int code_length = formula::MB_DFILESTRUCT().front().length;
  // Two text columns: the code at the set file's code length, and the amount at 11 characters, the
  // width centred() pads to.
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"KNAME", "C", std::uint32_t(code_length), 0}, {"IVALUE", "C", 11, 0}}, std::move(rows)));
  set_up_list_grid(BROWSER, false);
  BROWSER->set_grid_colour(QColor(190, 190, 190));
  // Tall enough for the two-line captions.
  BROWSER->horizontalHeader()->setFixedHeight(32);
  // The leading line break puts the code caption on the second line, level with the second line of
  // the amount caption.
  GridColumn* code = list_column(BROWSER, "KNAME", "\r\nFormül Kodu", Qt::AlignLeft);
  code->width = whole_code_width(BROWSER, code_length);
  // The condition always holds, so every code cell takes the grey QColor(192, 192, 192).
  code->conditions.push_back({[](const GridRow&) { return true; }, std::nullopt, QColor(192, 192, 192)});
  GridColumn* amount = list_column(BROWSER, "IVALUE", "Üretim Miktarı,\r\nTon", Qt::AlignHCenter, true);
  // At least as wide as the longer first line of its caption.
  amount->width = std::max(amount->width, caption_width("Üretim Miktarı,"));
  BROWSER->apply_columns();
  BROWSER->on_cell_edit = [this](CellEditEvent& e) { return CELLEDIT(e); };
  // A modified text in column 2 marks the amounts as changed; set_PRDCHANGE only ever turns the
  // flag on, never off.
  BROWSER->on_edit_change = [this](QLineEdit* ed) {
    if (ed->isModified() && BROWSER->CURRENTCOLUMN() == 2) set_PRDCHANGE(true);
  };
  // Editing starts in the amount column.
  BROWSER->set_CURRENTCOLUMN(2);
  BROWSER->REFRESH();
  BROWSER->setFocus();
  filling_ = false;
  changed_ = false;  // building the rows is no change
}

bool FPROD_IMP_WIND::CELLEDIT(CellEditEvent& e) {
  // Only column 2, the amount, can be opened for editing.
  if (e.mode == EditMode::Begin) return e.column == 2;
  // An unmodified cell is taken without a check, so an untouched amount is never re-formatted.
  if (e.mode == EditMode::Taking && e.modified()) {
    std::string why;
    const std::optional<std::string> amount = typed_amount(e.recno, s(e.text()), &why);
    if (!amount) {
      refuse_typed_number(this, why);
      return false;  // the cell keeps its amount
    }
    // The cell stores the normalised text rather than what was typed.
    e.set_text(q(*amount));
  }
  // Once a cell is written the server commits it, so the DATA() that typed_amount and PB_TAMAM
  // read holds the new amount.
  if (e.mode == EditMode::Written && BROWSER->SERVER()) BROWSER->SERVER()->COMMIT();
  return true;
}

void FPROD_IMP_WIND::PB_TAMAM() {
  // An edit still open is finished first, so its amount is in the data read below.
  BROWSER->commit_edit();
  // Puts the cursor on the amount cell of the refused row, given as a 1-based recno.
  auto refuse = [this](std::uint32_t recno) {
    BROWSER->go_to_row(BROWSER->row_of_recno(recno));
    BROWSER->set_CURRENTCOLUMN(2);
    BROWSER->setFocus();
  };
  // Without any amount typed, the proposed amounts alone are not accepted.
  if (!PRDCHANGE()) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", "Formül üretim miktarlarını giriniz");
    refuse(1);
    return;
  }
  std::vector<mixes::AmountRow> out;
  const Rows& rows = BROWSER->SERVER()->DATA();
  double tons = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string code = formula::trim(std::get<std::string>(rows[i][0]));
    const std::string amount = formula::trim(std::get<std::string>(rows[i][1]));
    // Rows are checked top to bottom against the running total of the rows above them only: with
    // amounts 5, 7 and 3, the third is checked against 12 and the first against 0. The first row
    // that fails stops OK.
    std::string why = formula::is_production_amount(amount)
                          ? formula::amount_too_large(code, amount, tons)
                          : code + " formülünün üretim miktarı sıfırdan büyük bir sayı olmalıdır...";
    if (!why.empty()) {
      INFOBOX(static_cast<QWidget*>(this), "Uyarı...", why);
      refuse(std::uint32_t(i + 1));
      return;
    }
    // The row's amount counts towards the total only after it has passed.
    tons += text_to_number(amount);
    out.push_back({code, amount});
  }
  // Set only when every row passes.
  AKPQUANT = std::move(out);
  end_dialog(1);
}

void FPROD_IMP_WIND::PB_IPTAL() {
  AKPQUANT.clear();
  end_dialog(0);
}

// ---- FEKLE_DWIND -----------------------------------------------------------------------------

FEKLE_DWIND::FEKLE_DWIND(QWidget* owner, const std::vector<mixes::ListRow>& candidates)
    : Dialog(owner, "FEKLE_DWIND") {
  setWindowTitle("Eklenecek Formül Seçimi");
  setWindowIcon(TUVOAPP().icon());
  resize_du(230, 160);
  LV_FEKLE = new FormulaCheckList(this);
  LV_FEKLE->setObjectName("LV_FEKLE");
  place_du(LV_FEKLE, 4, 4, 222, 124);
  PB_TAMAM_BUTTON = picture_button(this, "PB_TAMAM", ZVAOK2(), QString(), 174, 132, true);
  PB_IPTAL_BUTTON = picture_button(this, "PB_IPTAL", ZVAIPTAL2(), QString(), 202, 132);
  LV_FEKLE->fill(candidates);
  LV_FEKLE->setFocus();
}

void FEKLE_DWIND::PB_TAMAM() {
  AFSELECTED.clear();
  const std::vector<mixes::ListRow> rows = LV_FEKLE->rows();
  // Indices from checked() match rows() because both read the same list; with nothing ticked OK
  // still closes with 1 and an empty AFSELECTED.
  for (std::size_t i : LV_FEKLE->checked()) AFSELECTED.push_back(rows[i]);
  end_dialog(1);
}

void FEKLE_DWIND::PB_IPTAL() {
  AFSELECTED.clear();
  end_dialog(0);
}

// ---- FEKLE_CIKAR_DWIN ------------------------------------------------------------------------

FEKLE_CIKAR_DWIN::FEKLE_CIKAR_DWIN(QWidget* owner, const std::vector<mixes::ListRow>& set_rows)
    : Dialog(owner, "FEKLE_CIKAR_DWIN") {
  setWindowTitle("Formül Ekle-Çıkar");
  setWindowIcon(TUVOAPP().icon());
  resize_du(230, 160);
  DLV_EKLE_CIKAR = new FormulaCheckList(this);
  DLV_EKLE_CIKAR->setObjectName("DLV_EKLE_CIKAR");
  // Drawn by a delegate: a style sheet on the items would replace the style's
  // drawing of the selected row, whose text then stood white on white.
  show_grid_lines(DLV_EKLE_CIKAR);
  place_du(DLV_EKLE_CIKAR, 4, 4, 222, 124);
  PB_EKLE_BUTTON = picture_button(this, "PB_EKLE", KAYEKLE(), "Formül ekle", 4, 132);
  PB_CIKAR_BUTTON = picture_button(this, "PB_CIKAR", COPKUTU(), "Formül çıkar", 32, 132);
  PB_TAMAM_BUTTON = picture_button(this, "PB_TAMAM", ZVAOK2(), "Tamam", 174, 132, true);
  PB_IPTAL_BUTTON = picture_button(this, "PB_IPTAL", ZVAIPTAL2(), "İptal", 202, 132);
  // The rows passed in fill the list.
  REFILLFORMULS(set_rows);
}

// Every refill clears all ticks and puts focus back on the list.
void FEKLE_CIKAR_DWIN::REFILLFORMULS(const std::vector<mixes::ListRow>& rows) {
  DLV_EKLE_CIKAR->fill(rows);
  DLV_EKLE_CIKAR->setFocus();
}

std::vector<mixes::ListRow> FEKLE_CIKAR_DWIN::candidates() const {
  const std::vector<mixes::ListRow> present = DLV_EKLE_CIKAR->rows();
  std::vector<mixes::ListRow> out;
  // A failure while reading the registered codes goes to show_notice with no owner window, and the
  // loop then works on whatever list came back.
  Notice failure;
  const auto registered = ::zeva::GETFKODLIST(&failure);
  show_notice(nullptr, failure);
  for (const auto& [code, file] : registered) {
    const bool listed = std::any_of(present.begin(), present.end(), [&](const mixes::ListRow& r) { return r.code == code; });
    // A code registered twice is offered once, with the file of its first entry.
    const bool offered = std::any_of(out.begin(), out.end(), [&](const mixes::ListRow& r) { return r.code == code; });
    if (!listed && !offered) out.push_back({code, file});
  }
  return out;
}

void FEKLE_CIKAR_DWIN::PB_EKLE() {
  FEKLE_DWIND dlg(this, candidates());
  dlg.show_modal();
  // Cancel, or OK with nothing ticked, changes nothing.
  if (dlg.AFSELECTED.empty()) return;
  added_ = true;
  // The shared multi-mix is marked changed as soon as a formula is added.
  mixes::multi_mix().mark_rows_changed();
  std::vector<mixes::ListRow> rows = DLV_EKLE_CIKAR->rows();
  // Added formulas go after those already listed, and the refill clears every tick.
  rows.insert(rows.end(), dlg.AFSELECTED.begin(), dlg.AFSELECTED.end());
  REFILLFORMULS(rows);
}

void FEKLE_CIKAR_DWIN::PB_CIKAR() {
  // A row must be selected, but what is removed is the ticked rows, not the selection.
  if (DLV_EKLE_CIKAR->selectedItems().isEmpty()) return;
  // A set of exactly two formulas is refused outright, whatever is ticked.
  if (DLV_EKLE_CIKAR->topLevelItemCount() == 2) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", "Set iki formülden az olamaz!");
    return;
  }
  const std::vector<mixes::ListRow> rows = DLV_EKLE_CIKAR->rows();
  const std::vector<std::size_t> checked = DLV_EKLE_CIKAR->checked();
  std::vector<mixes::ListRow> kept;
  // Unticked rows are kept in their order; with nothing ticked the same rows are refilled.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (std::find(checked.begin(), checked.end(), i) == checked.end()) kept.push_back(rows[i]);
  removed_ = true;
  REFILLFORMULS(kept);
  mixes::multi_mix().mark_rows_changed();
}

void FEKLE_CIKAR_DWIN::PB_TAMAM() {
  // Until something has been added or removed, OK does nothing and the dialog stays open.
  if (!added_ && !removed_) return;
  AFSELECTED = DLV_EKLE_CIKAR->rows();
  end_dialog(1);
}

void FEKLE_CIKAR_DWIN::PB_IPTAL() {
  AFSELECTED.clear();
  end_dialog(0);
}

} // namespace zeva::ui

#include "moc_set_dialogs.cpp"
