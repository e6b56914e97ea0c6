/*
 * Builds the reference matrix editor: a child window with a name search field, a grid of
 * ingredient rows and their nutrient columns, the main and context menus, and a small quick-help
 * dialog. POSTINIT claims the matrix table, creates it if it is absent, loads it with the nutrient
 * list and keeps the read state that the save checks later. The rows are then held in a shared
 * ARRAYSERVER that the grid shows. Every command first stores any open cell edit, and row-wide
 * changes run inside bulk so the grid redraws once. changed_ records unsaved edits, and saved_
 * records a save made in this window, which leads to the backup question on close.
 */
#include "maintenance/ui/matrix_editor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <filesystem>

#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "common/ui/typed_numbers.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "common/ui/controls.h"
#include "controls/ui/icons.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/macro_value_dialog.h"
#include "maintenance/column_math.h"
#include "maintenance/editor_rows.h"
#include "maintenance/state.h"
#include "maintenance/ui/column_math_dialog.h"
#include "maintenance/ui/ingredient_form.h"
#include "maintenance/ui/price_stock_dialog.h"
#include "platform/folders.h"
#include "shared_tables/reference_tables.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/qt_text.h"

namespace zeva::maint_ui {

namespace fs = std::filesystem;
using namespace ui;

namespace {


// Gives the text stored in a field of the current record, or an empty string when that field does
// not hold text.
std::string cell_text(const ARRAYSERVER& s, std::uint32_t field) {
  const Usual v = s.FIELDGET(field);
  const auto* t = std::get_if<std::string>(&v);
  return t ? *t : std::string();
}

// The value written by Cut and Delete: a cell filled with spaces to the full text-number width, so
// a cleared cell keeps its width instead of becoming empty.
const std::string kBlankCell(kTextNumberWidth, ' ');

} // namespace

// Builds the main menu and the toolbar. Each toolbar entry repeats the id of a menu item and so
// runs the same command. Kaydır is created with a false flag, and enable_move switches it on only
// after Seç has picked a row.
ui::MenuTable STANDARDSHELLMENU() {
  using T = ToolImage;
  return {"STANDARDSHELLMENU",
          {
              popup(17248, "&Dosya", "FILE"),
              item(17249, "&Kaydet", "KAYDET", "Değişiklikleri kaydet"),
              separator(),
              item(17251, "&Çıkış...\tAlt+F4", "CLOSE", "Çıkış", "Alt+F4"),
              end_popup(),
              popup(17252, "Ya&zım", "YAZIM", "Yazım işlemleri"),
              item(17253, "&Kes...", "CUT", "Secilen hücreyi panoya kopyala ve sil"),
              item(17254, "Ko&pyala", "COPY", "Seçilen hücreyi panoya kopyala"),
              item(17255, "&Yapıştır", "PASTE", "Seçilen hücreye panodan yapıştır"),
              separator(),
              item(17257, "Fiyat-Stok &Durumu", "FISTOEDIT", "Fiyat ve stok durumunu formda yaz"),
              item(17258, "Yem Mad. &Formda Yaz", "RMEDIT", "Seçilen yem maddesini formda yaz"),
              separator(),
              item(17260, "Yeni Mad. &Ekle...", "YM_EKLE", "Yeni bir yem maddesi ekle"),
              item(17261, "&Araya Yem Mad. Gir", "INSBLNKYM", "Araya yem maddesi gir"),
              item(17262, "Yem Mad. &Sil...", "YMDELETE", "Seçili yem maddesiini sil"),
              separator(),
              item(17264, "Se&ç...", "YMSEC", "Kaydırılacak yem madesini seç"),
              item(17265, "Kayd&ır", "YMKAYDIR", "Seçilmiş yem maddesini kaydır", {}, false),
              separator(),
              item(17267, "&Başa Git\tCtrl+Home", "GOTOP", "İlk kayda git", "Ctrl+Home"),
              item(17268, "&Önceki", "GOPREVIOUS", "Önceki kayda git"),
              item(17269, "Son&raki", "GONEXT", "Sonraki kayda git"),
              item(17270, "Sona &Git\tCtrl+End", "GOBOTTOM", "Son kayda git", "Ctrl+End"),
              end_popup(),
              popup(17271, "&Araçlar", "ARACLAR"),
              item(17272, "&Hesap Makinesi", "WIN_HESMAK", "Window hesap makinesini çağır"),
              item(17273, "&Kolon Aritmetiği", "COLMATHBM", "Seçili BM kolonuna istenen hesaplamayı uygulama "),
              separator(),
              item(17275, "&Bes Mad. Bağlama", "BMBAGLA", "Bir besin maddesine bağlı olarak diğerlerini değiştir."),
              separator(),
              item(17277, "&Anyon-Katyon Farkı Hesapla", "DCAD_CALC", "Anyon-katyon farkı verilerini hesapla"),
              item(17278, "&Elektrolit Dengesi Hesapla", "ED_CALC", "Elektrolit dengesi verilerini hesapla"),
              end_popup(),
              popup(17279, "&Pencere", "PENCERE", "Alt pencereleri düzenle"),
              item(17280, "&Küçült", "WINDOWCASCADE", "Alt pencereyi küçük olarak düzenle"),
              separator(),
              item(17282, "&Diz...", "WINDOWTILE", "Alt pencereyi dizili düzenle"),
              end_popup(),
              popup(17283, "&Yardım", "YARDIM"),
              item(17284, "&İndeks", "HELPINDEX", "Yardım indeksi"),
              item(17285, "İçin&dekiler\tCtrl+F1", "HELPCONTENTS", "İçindekiler listesi", "Ctrl+F1"),
              item(17286, "İlgili &Yardım", "CONTEXTHELP", "İlgili yardım"),
              separator(),
              item(32031, "&Hakkında...", "HAKKINDA", "ZEVA_Dav 1.1 hakkında"),
              end_popup(),
          },
          {
              {17251, T::Exit, "Çıkış..."},
              tool_separator(),
              {17249, T::Save, "Kaydet"},
              tool_separator(),
              {17267, T::Top, "Başa git"},
              {17268, T::Up, "Önceki kayıt"},
              {17269, T::Down, "Sonraki kayıt"},
              {17270, T::Bottom, "Son kayıt"},
              tool_separator(),
              {17253, T::Cut, "Kes"},
              {17254, T::Copy, "Kopyala"},
              {17255, T::Paste, "Yapıştır"},
              tool_separator(),
              {17257, T::Editor, "Fiyat-Stok durumunu yaz"},
              {17258, T::Ingredients, "Yem maddesini formda yaz"},
              tool_separator(),
              {17260, T::Add, "Yem maddesi ekle"},
              {17261, T::New, "Araya yem maddesi gir"},
              {17262, T::Delete, "Seçili yem maddesini sil"},
              tool_separator(),
              {17272, T::Calculator, "Hesap makinesi"},
              {17273, T::Table, "Kolon aritmetiği"},
              {17275, T::Nutrients, "Besin maddesi bağlama"},
              tool_separator(),
              {17284, T::Help, "Yardım"},
          }};
}

// Builds the grid's context menu from the editing commands of the main menu, with its own ids and
// no toolbar entries.
ui::MenuTable DW_CONT_MENU() {
  return {"DW_CONT_MENU",
          {
              popup(17604, "&Yazım", "YAZIM", "Yem maddelerinin besin maddesi muhtevaları yazımı"),
              item(17605, "&Kes...", "CUT", "Seçili hücreeyi panoya kopyala ve sil"),
              item(17606, "Ko&pyala", "COPY", "Seçili hücreyi panoya kopyala"),
              item(17607, "&Yapıştır", "PASTE", "Secili hücreye panodan yapıştır"),
              separator(),
              item(17609, "Fiyat-Stok &Durumu", "FISTOEDIT"),
              item(17610, "Yem Mad. &Formda Yaz", "RMEDIT", "Seçili yem maddesinin besin maddesi muhtevasını formda yaz"),
              separator(),
              item(17612, "Yeni Mad. &Ekle...", "YM_EKLE", "Yeni bir yem maddesi ekle "),
              item(17613, "Araya Yem Mad. &Gir", "INSBLNKYM", "Araya boş yem maddesi gir"),
              item(17614, "Yem Mad. &Sil...", "YMDELETE", "Seçili yem maddesini sil"),
              separator(),
              item(17616, "Se&ç...", "YMSEC", "Kaydırılacak yem maddesi seç"),
              item(17617, "Kayd&ır", "YMKAYDIR", "Seçilen yem maddesini kaydır", {}, false),
              separator(),
              item(17619, "Kolon &Aritmetiği", "COLMATHBM", "Seçili kolona dörtişlem uygula"),
              item(17620, "&Besin Mad. Bağlama", "BMBAGLA", "Bir besin maddesine bağlı olarak dieğlerini değiştir"),
              end_popup(),
          },
          {}};
}

// ---- grid ---------------------------------------------------------------------------------------

RMAT_BBROWSER::RMAT_BBROWSER(QWidget* owner)
    : EditorGrid(owner, "RMCHANGE", {Notify::Delete, Notify::FieldChange, Notify::FileChange}) {
  // The grid is an EditorGrid that listens for record deletes, field changes and file changes
  // under the "RMCHANGE" name.
  setObjectName("RMAT_BBROWSER");
}

void RMAT_BBROWSER::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  EditorGrid::closeEditor(editor, hint);
  // Enter stores the cell and moves down, so a column is typed row after row.
  if (hint == QAbstractItemDelegate::SubmitModelCache && GETROWNO() > 0 && GETROWNO() < row_count())
    go_to_row(GETROWNO() + 1);
}

// ---- window -------------------------------------------------------------------------------------

RM_EDIT_WINDOW::RM_EDIT_WINDOW(ui::ShellWindow* shell) : ui::ChildWindow(shell, "RM_EDIT_WINDOW") {
  setWindowTitle("Referans Matris Yazımı");
  setWindowIcon(QIV_MAIN().icon());
  resize_du(900, 392);
  // The search field and its two buttons sit above the grid. Positions are given in dialog units.
  SLE_ARA = new QLineEdit(this);
  SLE_ARA->setObjectName("SLE_ARA");
  SLE_ARA->setToolTip("Aranacak yem maddesi adı girişi");
  place_du(SLE_ARA, 4, 3, 120, 13);
  PBARA_BUTTON = new QPushButton(this);
  PBARA_BUTTON->setObjectName("PBARA");
  PBARA_BUTTON->setIcon(RSEARCHX().icon());
  PBARA_BUTTON->setToolTip("Yem maddesi ara");
  place_du(PBARA_BUTTON, 128, 0, 20, 18);
  PBAHELP_BUTTON = new QPushButton(this);
  PBAHELP_BUTTON->setObjectName("PBAHELP");
  PBAHELP_BUTTON->setIcon(ICOHELPUP().icon());
  PBAHELP_BUTTON->setToolTip("Acil yardım");
  place_du(PBAHELP_BUTTON, 152, 0, 20, 18);
  // Without focus on the buttons, a click leaves the keyboard on the search field or the grid.
  for (QPushButton* b : {PBARA_BUTTON, PBAHELP_BUTTON}) b->setFocusPolicy(Qt::NoFocus);
  BROWSER = new RMAT_BBROWSER(this);
  place_du(BROWSER, 4, 18, 892, 369);
  connect(PBARA_BUTTON, &QPushButton::clicked, this, [this] { PBARA(); });
  connect(PBAHELP_BUTTON, &QPushButton::clicked, this, [this] { PBAHELP(); });
  // Each typed character starts a quiet search, which reports a miss only on the status line.
  connect(SLE_ARA, &QLineEdit::textChanged, this, [this] { search(false); });
  set_menu(STANDARDSHELLMENU());
  set_context_menu(DW_CONT_MENU());
}

RM_EDIT_WINDOW::~RM_EDIT_WINDOW() {
  // Detaches the rows from the grid so the grid is not left pointing at rows that are being
  // destroyed.
  if (BROWSER) BROWSER->USE(nullptr);
}

bool RM_EDIT_WINDOW::POSTINIT() {
  // The claim must be granted before anything is read. When it is refused, the window does not
  // open and the refusal text is shown.
  claim_ = std::make_unique<maint::TableClaim>("Referans Matris Yazımı", std::vector<std::string>{kMatrixTable});
  if (!claim_->granted()) {
    UYARI(shell(), "Uyarı...", claim_->refusal_text());
    return false;
  }
  const fs::path matrix = folder_set().FARMFOLDER / kMatrixTable;
  std::error_code ec;
  // A missing matrix file is created empty first. If that fails, the window does not open.
  if (!fs::exists(find_existing_path(matrix), ec)) {
    Notice failure;
    if (!maint::create_matrix_table(&failure)) {
      show_notice(nullptr, failure);
      return false;
    }
  }
  // Every path that shows a message resets the wait notice first, so the notice never stays on
  // screen over a message box.
  std::unique_ptr<WaitNotice> notice;
  maint::MatrixData data;
  Notice failure;
  // The nutrient list and the matrix of one version, remembered as read: the
  // save checks that no other program has saved the farm's tables since. The
  // notice goes up once the table is open, so an opener's box is not covered.
  if (!maint::load_matrix_editor(&nutrients_, &data, &read_, &failure, [&] {
        notice = std::make_unique<WaitNotice>(shell(), "Veriler okunuyor... Lütfen bekleyiniz!");
      })) {
    notice.reset();
    show_notice(nullptr, failure);
    return false;
  }
  // Loading can leave a notice to show after it succeeds. It is shown, and opening continues.
  if (const std::optional<Notice> settled = read_.take_settled()) {
    notice.reset();
    show_notice(nullptr, *settled);
  }
  // The per-ingredient form finds an animal type's columns by nutrient code.
  if (const std::string fault = maint::repeated_nutrient_codes(nutrients_); !fault.empty()) {
    notice.reset();
    ERRMESS(shell(), fault);
    return false;
  }
  fields_ = std::move(data.fields);
  // From here on, the grid and every command work on this shared copy of the rows. Nothing reaches
  // the disk until RMATRIXKAYDI runs.
  rows_ = std::make_shared<ARRAYSERVER>(fields_, std::move(data.rows));
  set_up_grid();
  notice.reset();
  return true;
}

void RM_EDIT_WINDOW::set_up_grid() {
  // Columns 1 to 5 are the fixed fields. Any field after the fixed ones gets a right-aligned
  // 84-wide nutrient column captioned with its name and unit.
  style_editor_grid(BROWSER, 2, QColor(232, 238, 247));
  BROWSER->USE(rows_);
  code_column(BROWSER, "KOD", "\r\nKod");
  editor_column(BROWSER, "YM_ADI", "\r\nYem Maddesi Adı", Qt::AlignLeft, false, 190);
  editor_column(BROWSER, "FIATI", "\r\nFiyatı", Qt::AlignRight, false);
  editor_column(BROWSER, "STOKDA", "Stokda\r\nVar/Yok", Qt::AlignHCenter, false, 56);
  editor_column(BROWSER, "GRUBU", "\r\nGrubu", Qt::AlignHCenter, false);
  for (std::size_t f = kMatrixFixedFields; f < fields_.size(); ++f) {
    const std::size_t i = f - kMatrixFixedFields;
    // The nutrient for field f is nutrients_[f - kMatrixFixedFields]. A field with no matching
    // nutrient gets an empty unit instead of an out-of-range read.
    const QString unit = i < nutrients_.size() ? ui::q(nutrients_[i].UNIT) : QString();
    editor_column(BROWSER, ui::q(fields_[f].name), ui::q(fields_[f].name) + ",\r\n" + unit, Qt::AlignRight, true, 84);
  }
  // Delete on the grid runs FDELETE, which blanks a nutrient cell.
  BROWSER->bind_key(Qt::Key_Delete, this, "FDELETE");
  BROWSER->on_cell_edit = [this](ui::CellEditEvent& e) { return CELLEDIT(e); };
  // Enter and double clicks open the dialogs of the fixed columns.
  BROWSER->installEventFilter(this);
  // Double clicks arrive at the viewports, not at the grid, so each viewport is filtered,
  // including the frozen view's viewport. The tooltip events are taken from the header viewports.
  BROWSER->viewport()->installEventFilter(this);
  if (QTableView* frozen = BROWSER->frozen_view()) frozen->viewport()->installEventFilter(this);
  for (QHeaderView* h : {BROWSER->horizontalHeader(),
                         BROWSER->frozen_view() ? BROWSER->frozen_view()->horizontalHeader() : nullptr})
    if (h) h->viewport()->installEventFilter(this);
  rows_->GOTOP();
  // The cursor starts on the first record in column 2, the ingredient name.
  BROWSER->set_CURRENTCOLUMN(2);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

void RM_EDIT_WINDOW::resizeEvent(QResizeEvent* event) {
  ui::ChildWindow::resizeEvent(event);
  if (!BROWSER) return;
  const int x = BROWSER->x();
  // Keeps the grid's left margin on the right and at the bottom as well, and never lets either
  // size drop below 10 pixels.
  BROWSER->setGeometry(x, BROWSER->y(), std::max(10, width() - 2 * x), std::max(10, height() - BROWSER->y() - x));
}

// Caption tooltips: the fixed columns show their caption on one line, a
// nutrient column its nutrient's full name.
bool RM_EDIT_WINDOW::eventFilter(QObject* watched, QEvent* event) {
  // Enter is taken over only while no cell is being edited, so Enter inside an editor still stores
  // the cell through closeEditor.
  if (event->type() == QEvent::KeyPress && watched == BROWSER && !BROWSER->is_editing()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int column = BROWSER->CURRENTCOLUMN();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && column >= 2 && column <= 5) {
      CELLDOUBLECLICK(column);
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    // The filtered object is a viewport, so its parent is the view that maps the click to a cell.
    // The model column starts at 0, so 1 is added to get the grid's column number.
    auto* view = qobject_cast<QTableView*>(static_cast<QWidget*>(watched)->parentWidget());
    const QModelIndex i = view ? view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()) : QModelIndex();
    if (i.isValid() && i.column() + 1 >= 2 && i.column() + 1 <= 5) {
      // The cursor moves to the clicked cell first, so the dialog opens on the clicked record and
      // returns to that column.
      BROWSER->go_to_row(i.row() + 1);
      BROWSER->set_CURRENTCOLUMN(i.column() + 1);
      CELLDOUBLECLICK(i.column() + 1);
      return true;
    }
    return false;
  }
  if (event->type() != QEvent::ToolTip) return ui::ChildWindow::eventFilter(watched, event);
  auto* help = static_cast<QHelpEvent*>(event);
  auto* header = qobject_cast<QHeaderView*>(static_cast<QWidget*>(watched)->parentWidget());
  if (!header) return false;
  // logicalIndexAt gives -1 off any section. That makes column 0, which matches no branch, so the
  // tip stays empty and the event passes on.
  const int column = header->logicalIndexAt(help->pos()) + 1;
  QString tip;
  if (column >= 1 && column <= int(kMatrixFixedFields)) {
    if (GridColumn* c = BROWSER->GETCOLUMN(column)) tip = QString(c->caption).remove("\r\n");
  } else if (column > int(kMatrixFixedFields)) {
    // Example: the first column after the fixed ones gives i = 0 and shows nutrients_[0].NAME. A
    // blank name shows a notice that the nutrient names have not been written.
    const std::size_t i = std::size_t(column) - kMatrixFixedFields - 1;
    const std::string name = i < nutrients_.size() ? trim(nutrients_[i].NAME) : std::string();
    tip = name.empty() ? QString("BM isimleri yazılmamış...") : ui::q(name);
  }
  if (tip.isEmpty()) return false;
  QToolTip::showText(help->globalPos(), tip, static_cast<QWidget*>(watched));
  return true;
}

// True only when there is a current record and the cursor is on a nutrient column. Every cell
// clipboard command checks this, so none of them writes into a fixed field.
bool RM_EDIT_WINDOW::nutrient_cell() const {
  return rows_ && !rows_->Eof() && BROWSER->CURRENTCOLUMN() > int(kMatrixFixedFields) &&
         BROWSER->CURRENTCOLUMN() <= int(fields_.size());
}

void RM_EDIT_WINDOW::store_edit() {
  // Commits an open editor into the record and then commits the record, so a command never works
  // on rows that lack the value still being typed.
  if (BROWSER && BROWSER->is_editing()) BROWSER->commit_edit();
  if (rows_) rows_->COMMIT();
}

template <class Fn>
void RM_EDIT_WINDOW::bulk(Fn&& fn) {
  // Pending edits are stored before updates are held back. Updates and notifications are then
  // restored in the reverse order, and one refresh shows the result.
  store_edit();
  BROWSER->SUSPENDUPDATE();
  rows_->SUSPENDNOTIFICATION();
  fn();
  rows_->RESETNOTIFICATION();
  BROWSER->RESTOREUPDATE();
  BROWSER->REFRESH();
}

bool RM_EDIT_WINDOW::CELLEDIT(ui::CellEditEvent& e) {
  switch (e.mode) {
    case EditMode::Begin:
      // Only nutrient columns edit in place. The fixed columns are changed through the price-stock
      // dialog and the ingredient form.
      return e.column > int(kMatrixFixedFields);
    case EditMode::Taking:
      if (e.modified()) {
        const std::string t = trim(ui::s(e.text()));
        // The decimals come from the nutrient's DECIM, with a negative value raised to 0. A column
        // without a matching nutrient uses 4 decimals.
        const std::size_t i = std::size_t(e.column) - kMatrixFixedFields - 1;
        const unsigned decimals = i < nutrients_.size() ? unsigned(std::max(0, nutrients_[i].DECIM)) : 4u;
        // Clearing a cell is accepted as typed. Any other text must pass take_typed_number, which
        // formats it with SDAYA3 to those decimals.
        if (!t.empty()) {
          const std::optional<std::string> value =
              ui::take_typed_number(this, t, true, [&](const std::string& n, std::string*) -> std::optional<std::string> {
                return SDAYA3(n, decimals);
              });
          if (!value) return false;  // the old value stays
          e.set_text(ui::q(*value));
        }
        changed_ = true;
      }
      return true;
    case EditMode::Written:
      // Each written cell is committed at once, so the record matches the grid before the next
      // key.
      rows_->COMMIT();
      return true;
  }
  return true;
}

void RM_EDIT_WINDOW::CELLDOUBLECLICK(int column) {
  // Columns 3 and 4 (price and stock) open the price-stock dialog. Columns 2 and 5 (name and
  // group) open the ingredient form.
  if (column == 3 || column == 4) FISTOEDIT();
  else if (column == 2 || column == 5) RMEDIT();
}

void RM_EDIT_WINDOW::enable_move(bool on) {
  // The main menu and the context menu each have their own Kaydır item, and both are switched
  // together.
  if (own_menu()) own_menu()->enable(rm_id::kMove, on);
  if (context_menu()) context_menu()->enable(rm_id::kCtxMove, on);
}

// ---- save and close -----------------------------------------------------------------------------

void RM_EDIT_WINDOW::KAYDET() {
  store_edit();
  // A Kaydet with nothing changed writes nothing.
  if (changed_) RMATRIXKAYDI();
}

bool RM_EDIT_WINDOW::RMATRIXKAYDI() {
  if (!rows_) return false;
  store_edit();
  // The save does not start until farm_settled_first agrees. save_matrix gets read_ so it can tell
  // whether the farm's tables were saved elsewhere since this window read them, and can ask before
  // overwriting.
  if (!farm_settled_first(this)) return false;
  std::string error;
  Notice failure;
  if (!maint::save_matrix(fields_, rows_->DATA(), &error, &failure, &read_, ask_overwrite(this), notices_in(this))) {
    show_notice(nullptr, failure);
    if (!error.empty()) report_save_failure(error);
    return false;
  }
  // Only a save that succeeds clears changed_. saved_ then stays true for the backup question in
  // QUERYCLOSE.
  changed_ = false;
  saved_ = true;
  return true;
}

void RM_EDIT_WINDOW::report_save_failure(const std::string& error) {
  ERRMESS(this, "Referans matris kaydedilemedi!\r\n\r\n" + error +
                    "\r\n\r\nDosya değiştirilmedi; değişiklikler pencerede duruyor.");
}

void RM_EDIT_WINDOW::CLOSE() { end_window(); }

bool RM_EDIT_WINDOW::QUERYCLOSE() {
  store_edit();
  // İptal, and a save that failed, keep the window open with its rows, and the program with it.
  if (!settle_on_close(this, changed_ && rows_,
                       "Referans matris dosyası (ZVAREFMAT.DBF) değişmiş.\r\n\r\nDeğişiklikleri kaydetmek istiyor musunuz?",
                       [this] {
                         bulk([&] {
                           maint::remove_unnamed_rows(*rows_, maint::kMatName,
                                                      [this](std::uint32_t r) { chosen_.removed(r); });
                         });
                         if (!chosen_) enable_move(false);
                         // changed_ is set again because removing rows changes the table. If the
                         // save then fails, the flag stays set and the rows are still counted as
                         // unsaved.
                         changed_ = true;
                         // Not known to be on disk, the window stays open with
                         // its rows: once closed, a Kaydet writes nothing unchanged.
                         return RMATRIXKAYDI() && !changed_;
                       }))
    return false;
  // A backup is offered only when this window saved at least once.
  if (saved_) YEDEKLENSINMI(this);
  return true;
}

void RM_EDIT_WINDOW::on_close() {
  // Detaches the grid, drops the rows and releases the table claim taken in POSTINIT, in that
  // order.
  if (BROWSER) BROWSER->USE(nullptr);
  rows_.reset();
  claim_.reset();
}

// ---- cell clipboard -----------------------------------------------------------------------------

void RM_EDIT_WINDOW::COPY() {
  store_edit();
  // The cell clipboard is held in maint::state(), not on the system clipboard, and only nutrient
  // cells are copied.
  if (nutrient_cell()) maint::state().UCELLCLIP = cell_text(*rows_, std::uint32_t(BROWSER->CURRENTCOLUMN()));
}

void RM_EDIT_WINDOW::CUT() {
  store_edit();
  if (!nutrient_cell()) return;
  const auto field = std::uint32_t(BROWSER->CURRENTCOLUMN());
  maint::state().UCELLCLIP = cell_text(*rows_, field);
  // Cut blanks the cell with the full-width space value, not an empty string.
  rows_->FIELDPUT(field, kBlankCell);
  rows_->COMMIT();
  changed_ = true;
  BROWSER->REFRESH();
}

void RM_EDIT_WINDOW::PASTE() {
  store_edit();
  // An empty clipboard pastes nothing, so a paste cannot clear a cell.
  if (!nutrient_cell() || maint::state().UCELLCLIP.empty()) return;
  rows_->FIELDPUT(std::uint32_t(BROWSER->CURRENTCOLUMN()), maint::state().UCELLCLIP);
  rows_->COMMIT();
  changed_ = true;
  BROWSER->REFRESH();
}

void RM_EDIT_WINDOW::FDELETE() {
  store_edit();
  if (!nutrient_cell()) return;
  rows_->FIELDPUT(std::uint32_t(BROWSER->CURRENTCOLUMN()), kBlankCell);
  rows_->COMMIT();
  changed_ = true;
  BROWSER->REFRESH();
}

// ---- the two dialogs ----------------------------------------------------------------------------

void RM_EDIT_WINDOW::FISTOEDIT() {
  if (!rows_) return;
  store_edit();
  // The column and record are kept so the cursor returns where it was once the dialog closes.
  const int column = BROWSER->CURRENTCOLUMN();
  const std::uint32_t p = rows_->RECNO();
  FIAT_STOK_YAZ_WIN dialog(this, *rows_, p, handback_);
  dialog.show_modal();
  // The dialog hands its result back through handback_. It is applied only when the dialog was
  // accepted and produced a result, and handback_ is cleared in every case so a later dialog
  // starts empty.
  if (dialog.RESULT && !handback_.ARMSONUC.empty()) {
    bulk([&] { maint::apply_price_stock(*rows_, handback_); });
    changed_ = true;
  }
  handback_.clear();
  // The record is restored only if it still exists.
  if (rows_->RECCOUNT() >= p) rows_->GOTO(p);
  BROWSER->set_CURRENTCOLUMN(column);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

void RM_EDIT_WINDOW::RMEDIT() {
  if (!rows_ || rows_->Eof()) return;
  store_edit();
  const int column = BROWSER->CURRENTCOLUMN();
  const std::uint32_t p = rows_->RECNO();
  bool save_as = false;
  bool result = false;
  {
    // The form is closed inside this block, before its result is applied to the rows.
    YM_YAZ_WIND form(this, *rows_, nutrients_, handback_);
    form.show_modal();
    result = form.RESULT;
    save_as = form.ISFKAYDET();
  }
  if (result && !handback_.ARMSONUC.empty()) {
    bool applied = false;
    // With save_as, apply_form_result writes the form's data as a new row instead of over record
    // p. chosen_.inserted(p) then moves the chosen record down one if it stood at or below p.
    bulk([&] { applied = maint::apply_form_result(*rows_, p, handback_, save_as); });
    // The copy stands above the ingredient it was made from.
    if (applied && save_as) chosen_.inserted(p);
    // A form that was accepted but changed nothing leaves changed_ as it was.
    changed_ = changed_ || applied;
  }
  handback_.clear();
  rows_->GOTO(p);
  BROWSER->set_CURRENTCOLUMN(column);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

// ---- rows ---------------------------------------------------------------------------------------

bool RM_EDIT_WINDOW::YM_EKLE() {
  if (!rows_) return false;
  maint::NamedRowSlot slot;
  bulk([&] {
    // A row with an empty name is reused when there is one. Renumbering runs only when a row was
    // really appended.
    slot = maint::find_or_append_unnamed(*rows_, maint::kMatName);
    if (slot.appended) maint::renumber_rows(*rows_);
  });
  BROWSER->set_CURRENTCOLUMN(2);
  BROWSER->setFocus();
  return slot.appended;
}

void RM_EDIT_WINDOW::INSBLNKYM() {
  if (!rows_) return;
  // At end of file the blank row goes in at the last record, or at 1 when the table is empty.
  const std::uint32_t p = rows_->Eof() ? std::max<std::uint32_t>(rows_->RECCOUNT(), 1) : rows_->RECNO();
  insert_row(p);
  BROWSER->setFocus();
}

void RM_EDIT_WINDOW::YMDELETE() {
  if (!rows_ || rows_->Eof()) return;
  store_edit();
  // The user must confirm before the current ingredient is deleted.
  if (!SORU(this, "Uyarı...", "Seçili yem maddesi siliniyor!")) return;
  const bool deleted = delete_row(rows_->RECNO());
  changed_ = changed_ || deleted;
  BROWSER->setFocus();
}

// Deletes the current row without asking, and reports whether a row was removed.
bool RM_EDIT_WINDOW::DODELETE() {
  if (!rows_ || rows_->Eof()) return false;
  return delete_row(rows_->RECNO());
}

bool RM_EDIT_WINDOW::insert_row(std::uint32_t p) {
  bool inserted = false;
  bulk([&] { inserted = maint::insert_empty_row(*rows_, p); });
  // A row inserted at or above the chosen record shifts it, so chosen_ is updated to keep pointing
  // at the same ingredient.
  if (inserted) chosen_.inserted(p);
  return inserted;
}

bool RM_EDIT_WINDOW::delete_row(std::uint32_t p) {
  bool deleted = false;
  bulk([&] { deleted = maint::delete_row(*rows_, p); });
  if (!deleted) return false;
  // Deleting the chosen row itself makes chosen_ false, and Kaydır is then switched off.
  chosen_.removed(p);
  if (!chosen_) enable_move(false);
  return true;
}

void RM_EDIT_WINDOW::YMSEC() {
  if (!rows_ || rows_->Eof()) return;
  // Marks the current record as the row to move, and allows Kaydır.
  chosen_.choose(rows_->RECNO());
  enable_move(true);
}

void RM_EDIT_WINDOW::YMKAYDIR() {
  if (!rows_ || rows_->Eof() || !chosen_) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  std::uint32_t place = 0;
  // Moves the chosen row to the current record. A returned place of 0 means nothing moved, so
  // changed_ is left alone. The choice is dropped either way.
  bulk([&] { place = maint::move_row(*rows_, chosen_.recno(), rows_->RECNO()); });
  if (place) changed_ = true;
  chosen_.forget();
  enable_move(false);
  BROWSER->setFocus();
  QGuiApplication::restoreOverrideCursor();
}

void RM_EDIT_WINDOW::GOTOP() {
  if (rows_) rows_->GOTOP();
}
void RM_EDIT_WINDOW::GOBOTTOM() {
  if (rows_) rows_->GOBOTTOM();
}
void RM_EDIT_WINDOW::GONEXT() {
  // Stops at the last record instead of skipping onto end of file.
  if (rows_ && !rows_->Eof() && rows_->RECNO() < rows_->RECCOUNT()) rows_->SKIP(1);
}
void RM_EDIT_WINDOW::GOPREVIOUS() {
  if (rows_ && !rows_->Eof()) rows_->SKIP(-1);
}

// ---- tools --------------------------------------------------------------------------------------

void RM_EDIT_WINDOW::WIN_HESMAK() { ui::start_calculator(this); }

void RM_EDIT_WINDOW::COLMATHBM() {
  if (!rows_) return;
  store_edit();
  const auto target = std::uint32_t(BROWSER->CURRENTCOLUMN());
  // The target is the current column, which must be a numeric column.
  if (!maint::is_math_column(fields_, target)) {
    UYARI(this, "Uyarı...", "Aritmetik için önce sayısal bir kolon seçiniz!");
    return;
  }
  COLONMATHS dialog(this, fields_);
  dialog.show_modal();
  // An empty operator or an operand type other than "N" (a number) or "A" (another column) means
  // the dialog was cancelled.
  if (dialog.COPERAT.empty() || (dialog.CVTYPE != "N" && dialog.CVTYPE != "A")) return;
  maint::ColumnMath m;
  m.target = target;
  m.op = dialog.COPERAT[0];
  m.kind = dialog.CVTYPE == "A" ? maint::OperandKind::Column : maint::OperandKind::Number;
  const std::string v = trim(dialog.CVALUEX);
  // Field numbers start at 1 and fields_ starts at 0, so the target's name is fields_[target - 1].
  const std::string& t = fields_[target - 1].name;
  if (m.kind == maint::OperandKind::Column) {
    m.operand = rows_->FIELDPOS(v);
    // A column combined with itself is refused before any plan is made.
    if (m.operand == target) {
      INFOBOX(this, "Uyarı...", "Farklı bir besin maddesi seçilmedi...");
      return;
    }
  } else {
    m.value = v;
  }
  // The plan is worked out on the data before the user is asked, so a refusal stops the action
  // before any row changes. plan.kept counts rows left as they were because their divisor was
  // zero.
  const maint::ColumnMathPlan plan = maint::plan_column_math(rows_->DATA(), m);
  if (!plan.refusal.empty()) {
    UYARI(this, "Uyarı...", plan.refusal);
    return;
  }
  if (!SORU(this, "Uyarı...", maint::column_math_question(m, t, v))) return;
  bulk([&] { maint::apply_column_math(*rows_, m, plan); });
  changed_ = true;
  BROWSER->setFocus();
  if (plan.kept > 0)
    UYARI(this, "Uyarı...",
          std::to_string(plan.kept) + " yem maddesinde bölen sıfır olduğundan değer değiştirilmedi.");
}

void RM_EDIT_WINDOW::BMBAGLA() {
  if (!rows_ || rows_->Eof()) return;
  store_edit();
  std::vector<std::string> candidates;
  // Only nutrient columns can be linked. The fixed fields and AGIRLIK are left out.
  for (const FieldDesc& f : fields_)
    if (f.name != "KOD" && f.name != "YM_ADI" && f.name != "FIATI" && f.name != "GRUBU" && f.name != "STOKDA" &&
        f.name != "AGIRLIK")
      candidates.push_back(f.name);
  if (candidates.empty()) return;
  unsigned chosen = 0;
  {
    BCHOICE choice(this, "Makro BM Seçimi", candidates);
    choice.show_modal();
    chosen = choice.NSELECTED;
  }
  // NSELECTED starts at 1, and 0 means nothing was chosen. Example: 3 picks candidates[2].
  if (chosen == 0 || chosen > candidates.size()) return;
  const std::string macro = candidates[chosen - 1];
  const std::string old_text = cell_text(*rows_, rows_->FIELDPOS(macro));
  if (trim(old_text).empty()) {
    UYARI(this, "Uyarı...", "Seçilen makro besin maddesi boş!");
    return;
  }
  std::string new_text;
  {
    MBM_WIND value(this, trim(cell_text(*rows_, maint::kMatName)) + "->" + macro + " Değerini Giriniz:", old_text);
    value.show_modal();
    new_text = value.CTXTVAL;
  }
  // An empty answer, or one equal to the old text, leaves the row as it is.
  if (new_text.empty() || new_text == old_text) return;
  // The macro nutrient is taken out of the list, so the marks chosen next number the remaining
  // candidates and the macro cannot link to itself.
  candidates.erase(candidates.begin() + (chosen - 1));
  std::vector<unsigned> linked;
  {
    BMARKTOPBOT marks(this, "Bağlı BM'lerin Seçimi", candidates);
    marks.show_modal();
    linked = marks.ANSELECTED;
  }
  if (linked.empty()) return;
  if (!SORU(this, "Uyarı...",
            "Referans Matrisi bir satır boyunca değiştirmek üzeresiniz...\r\n\r\nYaptığınız işlemden emin misiniz?"))
    return;
  std::vector<std::uint32_t> fields;
  std::vector<std::string> cells;
  for (unsigned n : linked) {
    // Marks outside the reduced list are skipped, so fields and cells stay the same length.
    if (n < 1 || n > candidates.size()) continue;
    fields.push_back(rows_->FIELDPOS(candidates[n - 1]));
    cells.push_back(cell_text(*rows_, fields.back()));
  }
  // plan_link gets the new text, the old value as a number and the current linked cells. It
  // refuses text that is not a number, and new values that would not fit the 11-character cells.
  const maint::LinkPlan plan = maint::plan_link(new_text, text_to_number(trim(old_text)), cells);
  if (plan.result == maint::LinkPlan::NotANumber) {
    UYARI(this, "Uyarı...", "Girilen değer bir sayı değil, değişiklik yapılmadı!");
    return;
  }
  if (plan.result == maint::LinkPlan::TooWide) {
    UYARI(this, "Uyarı...", "Yeni değerler 11 karakterlik hücreye sığmıyor, değişiklik yapılmadı!");
    return;
  }
  bulk([&] {
    // The linked cells and the macro are written in one bulk step and committed together, so the
    // row is never left half changed.
    for (std::size_t i = 0; i < fields.size(); ++i) rows_->FIELDPUT(fields[i], plan.cells[i]);
    rows_->FIELDPUT(rows_->FIELDPOS(macro), plan.macro);
    rows_->COMMIT();
  });
  changed_ = true;
  BROWSER->setFocus();
}

void RM_EDIT_WINDOW::ion_balance(maint::IonBalance kind, const char* question) {
  if (!rows_) return;
  store_edit();
  if (!SORU(this, "Uyarı...", question)) return;
  maint::IonBalanceRun run;
  // fill_ion_balance reports the nutrient columns it needs but cannot find in missing, and counts
  // in refused the rows it skipped because their dry matter is zero.
  bulk([&] { run = maint::fill_ion_balance(*rows_, nutrients_, kind); });
  BROWSER->setFocus();
  // When columns are missing, the run is reported and changed_ is left alone.
  if (!run.missing.empty()) {
    std::string names;
    for (const std::string& n : run.missing) names += (names.empty() ? "" : ", ") + n;
    UYARI(this, "Uyarı...", "Hesap için gerekli besin maddesi kolonları matriste yok: " + names);
    return;
  }
  changed_ = true;
  if (run.refused > 0)
    UYARI(this, "Uyarı...",
          std::to_string(run.refused) + " yem maddesinde kuru madde sıfır olduğundan hesap yapılmadı.");
}

void RM_EDIT_WINDOW::ED_CALC() { ion_balance(maint::IonBalance::ED, "Elektrolit Dengesi (ED) verileri hesaplanacak!"); }

void RM_EDIT_WINDOW::DCAD_CALC() {
  ion_balance(maint::IonBalance::DCAD, "Anyon-Katyon Farkı (DCAD) verileri hesaplanacak!");
}

// ---- search, help, about ------------------------------------------------------------------------

void RM_EDIT_WINDOW::PBARA() { search(true); }

void RM_EDIT_WINDOW::search(bool asked) {
  if (!rows_) return;
  // An empty search text only clears the status line and leaves the cursor where it is.
  const std::string text = trim(ui::s(SLE_ARA->text()));
  if (text.empty()) {
    STATUSMESSAGE(QString());
    return;
  }
  store_edit();
  const std::uint32_t kept = rows_->RECNO();
  // Finds the first ingredient whose name starts with the text. On a miss, the record that was
  // current before the search is restored.
  if (const std::uint32_t r = maint::find_name_prefix(*rows_, maint::kMatName, text)) {
    rows_->GOTO(r);
    STATUSMESSAGE(QString());
  } else {
    // While the name is typed the status line says so: a box would take the
    // next keys away from the search field.
    if (asked) INFOBOX(this, "Duyuru...", "Yem maddesi bulunamadı...");
    else STATUSMESSAGE("Yem maddesi bulunamadı...");
    rows_->GOTO(kept);
  }
  // Every search ends on the name column with focus back in the search field, so typing continues.
  BROWSER->set_CURRENTCOLUMN(2);
  BROWSER->REFRESH();
  SLE_ARA->setFocus();
}

void RM_EDIT_WINDOW::PBAHELP() {
  AYARDIM_DLG help(this);
  help.show_modal();
}

void RM_EDIT_WINDOW::HELPINDEX() { ui::show_help_topic(this, "HelpIndex"); }
void RM_EDIT_WINDOW::HELPCONTENTS() { ui::show_help_topic(this, "HelpContents"); }
void RM_EDIT_WINDOW::CONTEXTHELP() { ui::show_help_topic(this, "Referans Matris Yazımı"); }

void RM_EDIT_WINDOW::HAKKINDA() {
  HELPABOUT about(this);
  about.show_modal();
}

// ---- quick help ---------------------------------------------------------------------------------

AYARDIM_DLG::AYARDIM_DLG(QWidget* owner) : ui::Dialog(owner, "AYARDIM_DLG") {
  setWindowTitle("Acil Yardım");
  setWindowIcon(QIV_MAIN().icon());
  resize_du(200, 192);
  FT_ACIKLA = new QLabel(this);
  FT_ACIKLA->setObjectName("FT_ACIKLA");
  FT_ACIKLA->setAutoFillBackground(true);
  FT_ACIKLA->setStyleSheet("background: rgb(255, 255, 225);");
  FT_ACIKLA->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place_du(FT_ACIKLA, 4, 0, 192, 158);
  // The help text is a fixed list of lines joined with line breaks, shown top-left on a pale
  // yellow background.
  FT_ACIKLA->setText(QStringList{"  Bu matriste;", "", "  -Fiyat ve Stok V/Y verileri ilgili kolona ",
                                 "   tıklandığında gelen formda yazılabilir.", "",
                                 "  -Fiyat/Stok dışındaki rakamsal veriler ana ekranda",
                                 "   dikey olarak da yazılabilir", "",
                                 "  -Bir yem madesine ait tüm veriler, Fiyat/Stok hariç,",
                                 "   ismine tıklandığında gelen formda yazılabilir.", "",
                                 "   Not: Bu pencerenin diğer yeteneklerini Menü",
                                 "   ve ToolBar ikonu seçenekleri ile deneyiniz"}
                         .join("\n"));
  // The single button closes the dialog.
  PBOK_BUTTON = add_button("PBOK", QString(), 87, 162, 24, 22, true);
  PBOK_BUTTON->setIcon(ZVAIPTAL2().icon());
}

} // namespace zeva::maint_ui

#include "moc_matrix_editor.cpp"
