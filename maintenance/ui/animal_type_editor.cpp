#include "maintenance/ui/animal_type_editor.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolTip>

#include "common/ui/messages.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "maintenance/ui/dialogs.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/qt_text.h"

namespace zeva::maint_ui {

using ui::item;
using ui::popup;
using ui::separator;

namespace {

const char* const kTypesCaption = "Hayvan Türleri Kod ve Ad Girişi";
const char* const kFlagsCaption = "Hayvan Türü Besin Maddesi Özellikleri";
constexpr int kNameLength = 40;  // HTNAME


std::string text_of(const Usual& u) { return is_text(u) ? std::get<std::string>(u) : std::string(); }

// A grid caption one line high, as these two editors draw it.
void one_line_captions(ui::Grid* grid) { grid->horizontalHeader()->setFixedHeight(20); }

} // namespace

// ---- codes editor -------------------------------------------------------------------------------

ui::MenuTable HT_KODAD_MENU() {
  return ui::MenuTable{"HT_KODAD_MENU",
                       {
                           popup(29355, "&Yazım", "_YAZIM", {}, "File"),
                           item(29356, "&Ekle", "PBYENI", "Yeni bir hayvan türü gir", {}, true, "Append"),
                           item(29357, "&Gir...", "PBINS", "Araya boş hayvan türü kaydı gir"),
                           item(29358, "&Sil...", "PBSIL", "Seçili hayvan türünü sil", {}, true, "Delete"),
                           ui::end_popup(),
                       },
                       {}};
}

// Every change goes through the editor's list, so the grid reports nothing itself.
HTK_BBROWSER::HTK_BBROWSER(QWidget* owner) : EditorGrid(owner, nullptr, {}) { setObjectName("HTK_BBROWSER"); }

HAY_TUR_KOD_WIND::HAY_TUR_KOD_WIND(QWidget* shell) : ui::Dialog(shell, "HAY_TUR_KOD_WIND") {
  setWindowTitle(kTypesCaption);
  setWindowIcon(QIV_MAIN().icon());
  setModal(false);
  resize_du(205, 278);
  BROWSER = new HTK_BBROWSER(this);
  place_du(BROWSER, 4, 3, 196, 240);
  PBKAYDET_BUTTON = ui::picture_button(this, "PBKAYDET", ui::ZVAOK2(), "Değişiklikleri kaydet ve çık", 148, 247,
                                       false, 25, 22);
  PBCIKIS_BUTTON =
      ui::picture_button(this, "PBCIKIS", ui::ZVAIPTAL2(), "Varsa değişiklikleri iptal et ve çık", 176, 247);
  PBYENI_BUTTON = ui::picture_button(this, "PBYENI", ui::KAYEKLE(), "Yeni hayvan türü ekle", 4, 247);
  PBSIL_BUTTON = ui::picture_button(this, "PBSIL", ui::COPKUTU(), "Seçili hayvan türünü sil", 60, 247);
  PBINS_BUTTON = ui::picture_button(this, "PBINS", ui::ARAYAGIR(), "Araya yeni hayvan türü gir", 32, 247);
  menu_ = attach_context_menu(this, HT_KODAD_MENU());
}

HAY_TUR_KOD_WIND* HAY_TUR_KOD_WIND::open(QWidget* shell) {
  return open_claimed<HAY_TUR_KOD_WIND>(
      shell, kTypesCaption, {kAnimalTypeTable, kFlagTable},
      [](QWidget* owner) { return new HAY_TUR_KOD_WIND(owner); }, [](HAY_TUR_KOD_WIND* w) { w->show_modeless(); });
}

bool HAY_TUR_KOD_WIND::POSTINIT() {
  Notice failure;
  if (!list_.load(&failure)) {
    show_notice(nullptr, failure);
    return false;
  }
  if (const std::optional<Notice> settled = list_.settled()) show_notice(nullptr, *settled);
  style_editor_grid(BROWSER, 0, QColor(128, 128, 128));
  one_line_captions(BROWSER);
  code_column(BROWSER, "KOD", "Kod");
  editor_column(BROWSER, "HTNAME", "Hayvan Türü", Qt::AlignLeft, true, 215);
  BROWSER->on_cell_edit = [this](ui::CellEditEvent& e) { return CELLEDIT(e); };
  BROWSER->set_CURRENTCOLUMN(2);
  show_rows(0);
  return true;
}

bool HAY_TUR_KOD_WIND::CELLEDIT(ui::CellEditEvent& e) {
  if (e.mode == ui::EditMode::Taking && e.text().size() > kNameLength) e.set_text(e.text().left(kNameLength));
  if (e.mode == ui::EditMode::Written && BROWSER->SERVER()) {
    ARRAYSERVER& s = *BROWSER->SERVER();
    s.COMMIT();
    list_.rename(e.recno - 1, text_of(s.FIELDGET("HTNAME")));
  }
  return true;
}

std::size_t HAY_TUR_KOD_WIND::current() const { return current_row(BROWSER, list_.rows().size()); }

void HAY_TUR_KOD_WIND::show_rows(std::size_t place) {
  Rows rows;
  for (const maint::AnimalTypeRow& r : list_.rows()) rows.push_back(Row{double(r.KOD), r.HTNAME});
  show_list(BROWSER, {{"KOD", "N", 3, 0}, {"HTNAME", "C", 40, 0}}, std::move(rows), place, 2);
}

void HAY_TUR_KOD_WIND::PBYENI() {
  BROWSER->commit_edit();
  const auto a = list_.append();
  if (a.fault == maint::AnimalTypeList::Fault::Limit) INFOBOX(this, "Uyarı...", maint::kTypeLimitText);
  show_rows(a.fault == maint::AnimalTypeList::Fault::None ? a.place : current());
}

void HAY_TUR_KOD_WIND::PBINS() {
  BROWSER->commit_edit();
  const std::size_t at = current();
  const auto fault = list_.insert_blank(at);
  if (fault == maint::AnimalTypeList::Fault::Limit) INFOBOX(this, "Uyarı...", maint::kTypeLimitText);
  if (fault == maint::AnimalTypeList::Fault::FlagsFailed) show_notice(nullptr, list_.flags_failure());
  show_rows(at);
}

void HAY_TUR_KOD_WIND::PBSIL() {
  BROWSER->commit_edit();
  const std::size_t at = current();
  if (at >= list_.rows().size()) return;
  if (!SORU(this, "Uyarı...", "Seçili hayvan türü siliniyor!")) return;
  if (list_.remove(at) == maint::AnimalTypeList::Fault::FlagsFailed) show_notice(nullptr, list_.flags_failure());
  show_rows(at);
}

bool HAY_TUR_KOD_WIND::KAYDET() {
  if (!farm_settled_first(this)) return false;
  std::string error;
  if (!list_.save(&error, ask_overwrite(this), notices_in(this))) {
    if (!error.empty()) ERRMESS(this, error);
    return false;
  }
  INFOBOX(this, "Bilgi...", "Değişikliklerin kaydı yapıldı...");
  return true;
}

void HAY_TUR_KOD_WIND::PBKAYDET() {
  BROWSER->commit_edit();
  if (!list_.changed()) {
    INFOBOX(this, "Bilgi...", "Henüz bir değişiklik yapılmadı...");
    BROWSER->setFocus();
    return;
  }
  // A failed save keeps the editor open with its rows.
  if (KAYDET()) end_dialog(1);
}

bool HAY_TUR_KOD_WIND::SONKONT() {
  BROWSER->commit_edit();
  if (list_.has_blank_rows()) {
    list_.drop_blank_rows();
    show_rows(current());
  }
  return settle_on_close(this, list_.changed(), "Hayvan Türü - Kod tanımları değişti.\r\n\r\nKaydetmek istiyor musunuz?",
                         [this] { return KAYDET(); });
}

void HAY_TUR_KOD_WIND::PBCIKIS() {
  if (SONKONT()) end_dialog(0);
}

// ---- flags editor ---------------------------------------------------------------------------------

ui::MenuTable HT_BMS_MENU() {
  using T = ui::ToolImage;
  return ui::MenuTable{"HT_BMS_MENU",
                       {
                           popup(26578, "&Dosya", "_DOSYA"),
                           item(26579, "&Kaydet", "KAYDET", "Değişiklikleri kaydet"),
                           separator(),
                           item(26581, "&Çıkış...", "CIKIS", "Pencereyi kapat ve ana menüye dön"),
                           ui::end_popup(),
                           popup(26582, "Ya&zım", "_YAZIM", "Yazım işlemleri", "Edit"),
                           item(26583, "&Başa Git\tCtrl+Home", "GOTOP", "Başa git", "Ctrl+Home", true, "GoTop"),
                           item(26584, "&Önceki", "GOPREVIOUS", "Önceki kayda git", {}, true, "SkipPrevious"),
                           item(26585, "&Sonraki", "GONEXT", "Bir sonraki kayda git", {}, true, "SkipNext"),
                           item(26586, "Sona &Git\tCtrl+End", "GOBOTTOM", "Son kayda git", "Ctrl+End", true, "GoBottom"),
                           ui::end_popup(),
                           popup(26587, "&Pencere", "_PENCERE", "Alt pencereleri düzenle"),
                           item(26588, "&Küçült", "WINDOWCASCADE", "Alt pencereyi küçült", {}, true, "WindowCascade"),
                           item(26589, "&Diz...", "WINDOWTILE", "Alt pencereleri dizili düzenle", {}, true, "WindowTile"),
                           ui::end_popup(),
                           popup(26590, "&Yardım", "_YARDIM"),
                           item(26591, "&İndeks\tF1", "HELPINDEX", "Yardım indeksi", "F1"),
                           item(26592, "İçin&dekiler", "HELPCONTENTS", "İçindekiler listesi"),
                           item(26593, "İlgili &Yardım", "CONTEXTHELP", "İlgili yardım"),
                           separator(),
                           item(26595, "&Hakkında...", "HAKKINDA", "About application"),
                           ui::end_popup(),
                       },
                       {
                           {26581, T::Exit, "Çıkış..."},
                           ui::tool_separator(),
                           {26579, T::Save, "Kaydet"},
                           ui::tool_separator(),
                           {26583, T::Top, "Başa git"},
                           {26584, T::Up, "Önceki kayda git"},
                           {26585, T::Down, "Sonraki kayda git"},
                           {26586, T::Bottom, "Son kayda git"},
                           ui::tool_separator(),
                           {26591, T::Help, "Yardım indeksi"},
                       }};
}

HTBM_BBROWSER::HTBM_BBROWSER(QWidget* owner) : EditorGrid(owner, "HTBMCHANGE", kAllChanges) {
  setObjectName("HTBM_BBROWSER");
}

void HTBM_BBROWSER::toggle(std::uint32_t recno, int column) {
  ui::GridColumn* c = GETCOLUMN(column);
  ARRAYSERVER* s = SERVER();
  if (!s || !c || !c->field || recno == 0 || !s->GOTO(recno)) return;
  const Usual v = s->FIELDGET(c->field);
  s->FIELDPUT(c->field, !(is_logic(v) && std::get<bool>(v)));
  s->COMMIT();
}

void HTBM_BBROWSER::MOUSEBUTTONDOWN(ui::GridMouseEvent& e) {
  EditorGrid::MOUSEBUTTONDOWN(e);
  if (!e.ISLEFTBUTTON()) return;
  const ui::GridCell cell = GETCELLTOPOINT(e.pos);
  // Flag cells of data rows only; captions and the first three columns never toggle.
  if (cell.column <= 3 || cell.row <= 0) return;
  toggle(recno_at(cell.row), cell.column);
  if (auto* w = qobject_cast<BM_HAYTUR_WIND*>(owner())) w->HTGOSTER(cell.column);
}

void HTBM_BBROWSER::keyPressEvent(QKeyEvent* e) {
  const bool toggles = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
  if (toggles && CURRENTCOLUMN() > 3 && GETROWNO() > 0) {
    toggle(recno_at(GETROWNO()), CURRENTCOLUMN());
    e->accept();
    return;
  }
  EditorGrid::keyPressEvent(e);
}

BM_HAYTUR_WIND::BM_HAYTUR_WIND(ui::ShellWindow* shell) : ui::ChildWindow(shell, "BM_HAYTUR_WIND") {
  setWindowTitle(kFlagsCaption);
  setWindowIcon(QIV_MAIN().icon());
  BROWSER = new HTBM_BBROWSER(this);
  FIXEDTEXT1 = new QLabel("Hayvan Türü:", this);
  FIXEDTEXT1->setObjectName("FIXEDTEXT1");
  FIXEDTEXT1->setFont(ui::layout_font("Microsoft Sans Serif", 9));
  SLE_HAYTUR = new QLineEdit(this);
  SLE_HAYTUR->setObjectName("SLE_HAYTUR");
  SLE_HAYTUR->setReadOnly(true);
  SLE_HAYTUR->setFocusPolicy(Qt::NoFocus);
  SLE_HAYTUR->setFont(ui::layout_font("Microsoft Sans Serif", 10));
  SLE_HAYTUR->setStyleSheet("background: #ffffc0;");
  FIXEDTEXT2 = new QLabel("HT: Hayvan türü", this);
  FIXEDTEXT2->setObjectName("FIXEDTEXT2");
  set_menu(HT_BMS_MENU());
  resize_du(895, 387);
}

// The window takes the shell's canvas: the grid fills it above the line of the
// animal-type field.
void BM_HAYTUR_WIND::resizeEvent(QResizeEvent* e) {
  ui::ChildWindow::resizeEvent(e);
  place_controls();
}

void BM_HAYTUR_WIND::place_controls() {
  const QFontMetrics fm(SLE_HAYTUR->font());
  int longest = 0;
  for (std::size_t n = 0; n < data_.type_names.size(); ++n)
    longest = std::max(longest, fm.horizontalAdvance(QString::number(n + 1) + ".- " + ui::q(data_.type_names[n])));
  // The frame and the margins the field keeps free around its text.
  const int frame = 2 * SLE_HAYTUR->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
  const int high = std::max(units().y(12), SLE_HAYTUR->sizeHint().height());
  const int line = height() - std::max(units().y(15), high + units().y(3));
  BROWSER->setGeometry(0, 0, width(), std::max(0, line - units().y(3)));
  QRect field = units().rect(60, 0, 100, high);
  field.setHeight(high);
  field.setWidth(std::max(field.width(), longest + frame));
  FIXEDTEXT1->setGeometry(QRect(units().rect(4, 0, 52, 12).topLeft(), QSize(units().x(52), high)).translated(0, line));
  SLE_HAYTUR->setGeometry(field.translated(0, line));
  FIXEDTEXT2->setGeometry(
      QRect(QPoint(field.right() + 1 + units().x(8), 0), QSize(units().x(124), high)).translated(0, line));
}

BM_HAYTUR_WIND* BM_HAYTUR_WIND::open(ui::ShellWindow* shell) {
  return open_claimed<BM_HAYTUR_WIND>(
      shell, kFlagsCaption, {kFlagTable},
      [](QWidget* owner) { return new BM_HAYTUR_WIND(static_cast<ui::ShellWindow*>(owner)); },
      [shell](BM_HAYTUR_WIND* w) { shell->open_child(w); });
}

bool BM_HAYTUR_WIND::POSTINIT() {
  Notice failure;
  if (!maint::load_flag_editor(&data_, &failure)) {
    show_notice(nullptr, failure);
    return false;
  }
  if (const std::optional<Notice> settled = data_.read.take_settled()) show_notice(nullptr, *settled);
  std::vector<FieldDesc> fields = {{"KOD", "N", 3, 0}, {"BMNAME", "C", 30, 0}, {"ABRRE", "C", 15, 0}};
  for (int n = 1; n <= kMaxAnimalTypes; ++n) fields.push_back({std::to_string(n), "L", 1, 0});
  Rows rows;
  for (const maint::FlagRow& f : data_.rows) {
    Row r{double(f.KOD), f.BMNAME, f.ABRRE};
    for (bool b : f.flags) r.emplace_back(b);
    rows.push_back(std::move(r));
  }
  style_editor_grid(BROWSER, 0, QColor(224, 224, 240));
  one_line_captions(BROWSER);
  code_column(BROWSER, "KOD", "Kod");
  editor_column(BROWSER, "BMNAME", "Besin Maddesi Adı", Qt::AlignLeft, false, 170);
  editor_column(BROWSER, "ABRRE", "Kısaltma", Qt::AlignLeft, false, 80);
  for (int n = 1; n <= kMaxAnimalTypes; ++n)
    editor_column(BROWSER, ui::q(std::to_string(n)), QString("HT > %1").arg(n, 2, 10, QChar('0')), Qt::AlignHCenter,
                  true, 52);
  auto server = std::make_shared<ARRAYSERVER>(fields, std::move(rows));
  server->GOTOP();
  BROWSER->USE(server);
  BROWSER->set_CURRENTCOLUMN(4);
  connect(BROWSER->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    HTGOSTER(section + 1);  // CAPTIONCLICK
  });
  BROWSER->horizontalHeader()->viewport()->installEventFilter(this);
  place_controls();  // the field takes the width of the names just read
  return true;
}

void BM_HAYTUR_WIND::HTGOSTER(int column) {
  const int n = column - 3;
  if (n <= 0) return;
  if (n > int(data_.type_names.size())) {
    SLE_HAYTUR->setText(QString(20, ' '));
    return;
  }
  SLE_HAYTUR->setText(QString::number(n) + ".- " + ui::q(data_.type_names[std::size_t(n - 1)]));
  SLE_HAYTUR->setCursorPosition(0);  // the start of the name, should it not fit
}

// CELLTOOLTIP: over a caption, the column's caption or the animal type of a flag column.
bool BM_HAYTUR_WIND::eventFilter(QObject* watched, QEvent* event) {
  QHeaderView* header = BROWSER->horizontalHeader();
  if (watched == header->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int column = header->logicalIndexAt(help->pos()) + 1;
    QString tip;
    if (column >= 1 && column <= 3) tip = BROWSER->GETCOLUMN(column)->caption;
    else if (column > 3 && column - 3 <= int(data_.type_names.size()))
      tip = ui::q(data_.type_names[std::size_t(column - 4)]);
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, header);
    return true;
  }
  return ui::ChildWindow::eventFilter(watched, event);
}

void BM_HAYTUR_WIND::KAYDET() {
  BROWSER->commit_edit();
  ARRAYSERVER* s = BROWSER->SERVER();
  if (!s) return;
  s->COMMIT();
  std::vector<maint::FlagRow> rows;
  for (const Row& r : s->DATA()) {
    maint::FlagRow f;
    f.KOD = is_number(r[0]) ? int(std::get<double>(r[0])) : 0;
    f.BMNAME = text_of(r[1]);
    f.ABRRE = text_of(r[2]);
    for (std::size_t i = 0; i < f.flags.size(); ++i) f.flags[i] = is_logic(r[i + 3]) && std::get<bool>(r[i + 3]);
    rows.push_back(std::move(f));
  }
  if (!farm_settled_first(this)) return;
  std::string error;
  if (!maint::save_flag_rows(data_.folder, rows, &error, &data_.read, ask_overwrite(this), notices_in(this))) {
    if (!error.empty()) ERRMESS(this, error);
    return;
  }
  changed_ = false;
}

bool BM_HAYTUR_WIND::SONKONT() {
  // A failed save keeps the window open with its flags.
  return settle_on_close(this, changed_,
                         "Hayvan Türü - Besin Maddesi tanımları değişti.\r\n\r\nKaydetmek istiyor musunuz?", [this] {
                           KAYDET();
                           return !changed_;
                         });
}

bool BM_HAYTUR_WIND::QUERYCLOSE() { return SONKONT(); }

void BM_HAYTUR_WIND::CIKIS() { end_window(); }

void BM_HAYTUR_WIND::GOTOP() {
  if (BROWSER->SERVER()) BROWSER->SERVER()->GOTOP();
}
void BM_HAYTUR_WIND::GOBOTTOM() {
  if (BROWSER->SERVER()) BROWSER->SERVER()->GOBOTTOM();
}
void BM_HAYTUR_WIND::GONEXT() {
  if (BROWSER->SERVER()) BROWSER->SERVER()->SKIP(1);
}
void BM_HAYTUR_WIND::GOPREVIOUS() {
  if (BROWSER->SERVER()) BROWSER->SERVER()->SKIP(-1);
}
void BM_HAYTUR_WIND::HELPINDEX() { ui::show_help_topic(this, "HelpIndex"); }
void BM_HAYTUR_WIND::HELPCONTENTS() { ui::show_help_topic(this, "HelpContents"); }
void BM_HAYTUR_WIND::CONTEXTHELP() { ui::show_help_topic(this, "Hayvan Türü BM Özellikleri"); }

} // namespace zeva::maint_ui

#include "moc_animal_type_editor.cpp"
