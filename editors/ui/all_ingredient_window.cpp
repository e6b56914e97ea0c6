#include "editors/ui/all_ingredient_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "common/ui/messages.h"
#include "common/text_numbers.h"
#include "common/ui/controls.h"
#include "controls/ui/icons.h"
#include "dialogs/ui/add_ingredient_dialog.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "editors/set_edits.h"
#include "editors/set_sweep.h"
#include "editors/ui/set_window_dialogs.h"
#include "formula/reference_data.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/ui/progress_dialogs.h"
#include "optimizer/ui/sweep_window.h"
#include "platform/ui/command.h"
#include "mixes/multi_mix.h"
#include "editors/ui/solve_outcome.h"
#include "platform/ui/later.h"
#include "platform/ui/qt_text.h"
#include "reports/mb_reports.h"

namespace zeva::ui {

namespace fm = zeva::formula;
namespace op = zeva::optimizer;
using editors::CellResult;
using editors::SetSheet;

namespace {

const RegisterWindow<OALL_ING_WIN> registered_all_ingredient_window("OALL_ING_WIN");

// Runs `then` once, after the first paint of a widget.
class OnFirstPaint : public QObject {
public:
  OnFirstPaint(QWidget* w, std::function<void()> then) : then_(std::move(then)) { w->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && then_) {
      o->removeEventFilter(this);
      std::exchange(then_, {})();
    }
    return false;
  }

private:
  std::function<void()> then_;
};

constexpr int kDistributionItem = 30657;
constexpr int kDistributionContextItem = 9759;
const QColor kOddRows(224, 224, 224);
const QColor kInvalid(0, 139, 139);  // cyan text, dark enough to read on the light rows
const QColor kNegative(220, 0, 0);
const QColor kBoxes(0, 255, 255);


MenuTable MB_YM_WMENU() {
  return MenuTable{
      "MB_YM_WMENU",
      {
          popup(30638, "&Pencere", "WINDOW", "Alt pencereleri düzenle"),
          item(30639, "&Küçült", "WINDOWCASCADE", "Alt pencereyi küçültülmüş olarak düzenle", {}, true, "WindowCascade"),
          item(30640, "&Diz...", "WINDOWTILE", "Alt pencere/leri dizili düzenle", {}, true, "WindowTile"),
          separator(),
          item(30642, "Ka&pat...", "CLOSE", "Tüm formüller fenceresini kapat"),
          end_popup(),
          popup(30643, "Ya&zım", "EDIT", "Yazım işlemleri", "Edit"),
          item(30644, "&Kes...\tCtrl+K", "CUT", "Panoya kopyala ve sil", "Ctrl+K", true, "Cut"),
          item(30645, "Ko&pyala\tCtrl+C", "COPY", "Panoya kopyala", "Ctrl+C", true, "Copy"),
          item(30646, "&Yapıştır\tCtrl+V", "PASTE", "Panodan yapıştır", "Ctrl+V", true, "Paste"),
          separator(),
          item(30648, "Yem Maddesi &Ekle", "YEMMADEKLE", "Yeni yem maddesi ekle", {}, true, "Append"),
          item(30649, "YM &Geçerli/Geçersiz Say", "YMSTOKKONT", "Seçili yem maddesini geçerli/geçersiz say"),
          end_popup(),
          popup(30650, "&Araçlar", "_ARAÇLAR"),
          item(30651, "&Çözüm", "PBCOZUM_MB", "Çoklu karma çözüm iterasyonlarını başlat"),
          separator(),
          item(30653, "Marjinal &Eko. Analiz", "MARJ_EKO_ANALIZ_SB",
               "Seçili yem maddesi için marjinal ekonomik analiz uygula"),
          separator(),
          item(30655, "Benzer Yem Mad. &Oluştur", "BENZER_HM_OLUSTUR", "Benzer yem maddesi oluştur"),
          separator(),
          item(kDistributionItem, "Formüllere &Dağılım", "CMFRMLREDGLM",
               "Seçili yem maddesi çözüm miktarının formüllere dağılımını gör", {}, false),
          separator(),
          item(30659, "Hesap &Makinesi", "WIN_HESMAK"),
          end_popup(),
          popup(30660, "&Yardım", "HELP"),
          item(30661, "&İndeks\tF1", "HELPINDEX", "Yardım indeksi", "F1"),
          item(30662, "İçin&dekiler", "HELPCONTENTS", "İçindekiler listesini çağır"),
          item(30663, "İl&gili Yardım", "CONTEXTHELP", "İlgili yardımı çağır"),
          separator(),
          item(30665, "&Hakkında...", "QENHAKKINDA", "ZEVA_Vesk 1.0 hakkında..."),
          end_popup(),
      },
      {{30642, ToolImage::Close, "Çoklu çözüm penceresini kapat"},
       tool_separator(),
       {30644, ToolImage::Cut, "Kes"},
       {30645, ToolImage::Copy, "Kopyala"},
       {30646, ToolImage::Paste, "Yapıştır"},
       tool_separator(),
       {30648, ToolImage::Add, "Yem maddesi ekle"},
       {30649, ToolImage::Editor, "Yem maddesini geçerli/geçersiz say"},
       tool_separator(),
       {30651, ToolImage::Solve, "Çözüm"},
       {30653, ToolImage::Report, "Marjinal ekonomik analiz"},
       {30655, ToolImage::New, "Benzer yem maddesi oluştur"},
       {30659, ToolImage::Calculator, "Hesap makinesi"},
       tool_separator(),
       {30661, ToolImage::Help, "Yardım indeksi"}}};
}

// The context menu only pops up; its shortcuts are the window menu's.
MenuTable MB_CONT_MENU() {
  return MenuTable{
      "MB_CONT_MENU",
      {
          popup(9747, "Ya&zım", "EDIT", "Yazım işlemleri", "Edit"),
          item(9748, "&Kes...\tCtrl+X", "CUT", "Panoya kopyala ve sil", {}, true, "Cut"),
          item(9749, "Ko&pyala\tCtrl+C", "COPY", "Panoya kopyala", {}, true, "Copy"),
          item(9750, "&Yapıştır\tCtrl+V", "PASTE", "Panodan yapıştır", {}, true, "Paste"),
          separator(),
          item(9752, "Yem Maddesi &Ekle", "YEMMADEKLE"),
          item(9753, "YM &Geçerli/Geçersiz Say", "YMSTOKKONT"),
          separator(),
          item(9755, "&Çözüm", "PBCOZUM_MB", "Çoklu karma çözüm iterasyonlarını başlat"),
          item(9756, "&Marjinal Eko. Analiz", "MARJ_EKO_ANALIZ_SB",
               "Seçili yem maddesi için marjinal ekonomik analiz uygula"),
          item(9757, "Benzer Yem Mad. &Oluştur", "BENZER_HM_OLUSTUR", "Benzer yem maddesi oluştur"),
          separator(),
          item(kDistributionContextItem, "Formüllere &Dağılım", "CMFRMLREDGLM",
               "Seçili yem maddesi çözüm miktarının formüllere dağılımını göster", {}, false),
          end_popup(),
      },
      {}};
}

QLineEdit* set_cost_box(QWidget* parent, const char* name, const char* tip, bool read_only = true) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setToolTip(QString::fromUtf8(tip));
  e->setReadOnly(read_only);
  e->setAlignment(Qt::AlignRight);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, kBoxes);
  e->setPalette(p);
  return e;
}

// A name matcher that cancels every match: the adds then change nothing.
struct CancelEveryMatch : fm::NameMatcher {
  int match(WindowHandle, const std::string&, const std::string&, const fm::Texts&, std::size_t*) override { return 0; }
};

// What an ingredient added from the reference tables is read from: the farm's
// reference matrix, the nutrient definitions and the name matcher (none: every
// match is cancelled).
struct ReferenceSources {
  fm::ReferenceMatrix matrix;
  fm::NutrientDefinitions definitions;
  CancelEveryMatch cancel;

  // False, after its box, when the matrix cannot be read; without the
  // definitions, matched rows keep their codes.
  bool load() {
    Notice failure;
    if (!fm::load_reference_matrix(matrix, &failure)) {
      show_notice(nullptr, failure);
      return false;
    }
    if (!fm::load_nutrient_definitions(definitions, &failure)) show_notice(nullptr, failure);
    return true;
  }
  fm::NameMatcher& matcher() { return fm::name_matcher() ? *fm::name_matcher() : cancel; }
};

} // namespace

OALL_ING_WIN::OALL_ING_WIN(ShellWindow* shell) : ChildWindow(shell, "OALL_ING_WIN") {
  setWindowIcon(TUVOAPP().icon());
  setWindowTitle(QString());
  set_menu(MB_YM_WMENU());
  set_context_menu(MB_CONT_MENU());
  resize_du(885, 369);

  CB_FORMUL_LIST = new QComboBox(this);
  CB_FORMUL_LIST->setObjectName("CB_FORMUL_LIST");
  place_du(CB_FORMUL_LIST, 4, 3, 104, 12);
  MBS_ACIKLAMA = set_cost_box(this, "MBS_ACIKLAMA", "Set tanımı");
  MBS_ACIKLAMA->setAlignment(Qt::AlignLeft);
  place_du(MBS_ACIKLAMA, 116, 3, 84, 11);
  FT_YEMMADDELERI = new QLabel("Tüm Formül Yem Maddeleri", this);
  FT_YEMMADDELERI->setObjectName("FT_YEMMADDELERI");
  QFont bold = FT_YEMMADDELERI->font();
  bold.setBold(true);
  FT_YEMMADDELERI->setFont(bold);
  place_du(FT_YEMMADDELERI, 208, 4, 110, 10);
  FT_SAKLANMAZ = new QLabel("Sabit, alt ve üst sınır miktarları set dosyasına kaydedilmez; set kapanınca kaybolur.", this);
  FT_SAKLANMAZ->setObjectName("FT_SAKLANMAZ");
  place_du(FT_SAKLANMAZ, 326, 4, 330, 10);
  note_line_ = FT_SAKLANMAZ->geometry();

  BROWSER = new YM_MB_BBROWSER(this);
  BROWSER->setObjectName("YM_MB_BBROWSER");
  place_du(BROWSER, 4, 19, 876, 302);
  // The grid reads the flags as a list: the rows' valid flags, copied at each read.
  BROWSER->stock_flags = [flags = std::vector<bool>()]() mutable -> const std::vector<bool>* {
    flags.clear();
    for (const fm::SetWideRow& r : fm::mbset().set_rows) flags.push_back(r.valid);
    return &flags;
  };
  FOOTERS = new GridFooter(BROWSER, this);

  SLE_COZUM_MAL = set_cost_box(this, "SLE_COZUM_MAL", "Çözüm maliyeti");
  SLE_OCOZUM_MAL = set_cost_box(this, "SLE_OCOZUM_MAL", "Önceki çözüm maliyeti");
  SLE_COZUM_FARKI = set_cost_box(this, "SLE_COZUM_FARKI", "Çözüm-önceki çözüm maliyetleri farkı");
  SLE_KCOZUM_MAL = set_cost_box(this, "SLE_KCOZUM_MAL", "Kayıtlı çözüm maliyeti");
  SLE_KCOZUM_FARKI = set_cost_box(this, "SLE_KCOZUM_FARKI", "Çözüm-kayıtlı çözüm maliyetleri farkı", false);
  PBDURUM = new QPushButton(this);
  PBDURUM->setObjectName("PBDURUM");
  PBDURUM->setFlat(true);
  PBDURUM->setFocusPolicy(Qt::NoFocus);
  PBDURUM->setAutoFillBackground(true);
  QPalette grey = PBDURUM->palette();
  grey.setColor(QPalette::Button, QColor(192, 192, 192));
  PBDURUM->setPalette(grey);
  PBDURUM->resize(units().x(31), units().y(26));
  PBDURUM->setIconSize(QSize(32, 32));
  BASDURUM();

  connect(CB_FORMUL_LIST, &QComboBox::activated, this, [this](int i) { ITEMSELECT(i + 1); });
  // Looked at after the command that opened or closed a window: a formula
  // chosen closes the windows of the one before and opens its own.
  if (shell)
    connect(shell, &ShellWindow::children_changed, this,
            [this] { ui::later(this, [this] { chooser_follows_windows(); }); });
  POSTINIT();
  mixes::formula_editors().attach(this, mixes::ShownFormula::whole_set());
}

OALL_ING_WIN::~OALL_ING_WIN() { mixes::formula_editors().forget(this); }

void OALL_ING_WIN::POSTINIT() {
  const fm::SetDocument& G = fm::mbset();
  if (G.NMBCOZSAY() >= 1) COZDURUM();
  CB_FORMUL_LIST->clear();
  for (const std::string& i : fm::GETCBARRAY(fm::mbset())) CB_FORMUL_LIST->addItem(q(i));
  SETCBITEM();
  const std::string description = fm::trim(fm::mbset().CMBSETTANIM);
  MBS_ACIKLAMA->setText(q(description.empty() ? std::string("Belirsiz") : description));
  MBS_ACIKLAMA->setCursorPosition(0);
  sheet_.take();
  size_cost_boxes();
  MALIYETVEFARKLARI();
  set_up_grid();
  if (G.NMBCOZSAY() >= 1) enable_distribution();
  BROWSER->set_CURRENTCOLUMN(editors::SF_PRICE);
  BROWSER->setFocus();
}

void OALL_ING_WIN::set_up_grid() {
  const editors::SetCaptions units = editors::set_captions(formula::mbset().merged);
  BROWSER->USE(sheet_.shared_server());
  BROWSER->set_columns_movable(false);
  BROWSER->ENABLESELECTOR(true);
  BROWSER->set_grid_colour(QColor(190, 190, 190));
  BROWSER->set_frozen_columns(2);  // code and name stay when the grid scrolls
  QFont bold("Arial", 8);
  bold.setBold(true);
  BROWSER->set_caption_font(bold);
  BROWSER->horizontalHeader()->setFixedHeight(32);
  BROWSER->add_condition(row_flag([](std::uint32_t recno) {
    const auto& rows = fm::mbset().set_rows;
    return recno < 1 || recno > rows.size() || rows[recno - 1].valid;
  }, kInvalid));
  BROWSER->add_condition(odd_rows(kOddRows));

  struct Column {
    const char* field;
    std::string caption;
    bool editable;
    Qt::Alignment align;
  };
  const Column columns[] = {
      {"YMKOD", "\r\nKod", false, Qt::AlignHCenter},
      {"YMNAME", "Yem Maddesi\r\nAdı", false, Qt::AlignLeft},
      {"YMPRICE", "Fiyatı,\r\n" + units.price_unit, true, Qt::AlignRight},
      {"YMFIX", "Sabit,\r\n Ton", true, Qt::AlignRight},
      {"YMLLIMIT", "Alt Sınır,\r\n Ton", true, Qt::AlignRight},
      {"YMULIMIT", "Üst Sınır,\r\n Ton", true, Qt::AlignRight},
      {"YMACOZUM", "Çözüm,\r\n Ton", false, Qt::AlignRight},
      // In the prices' unit: per kilogram of the amount's ton when prices are Krş/Kg.
      {"YMGFIAT", "Gölge Fiyat,\r\n" + units.price_unit, false, Qt::AlignRight},
      {"YMOCOZUM", "Ö. Çözüm,\r\n Ton", false, Qt::AlignRight},
      {"YMCFARKI", "Fark-I,\r\n Ton", false, Qt::AlignRight},
      {"YMKCOZUM", "K. Çözüm,\r\n Ton", false, Qt::AlignRight},
      {"YMKCFARKI", "Fark-II,\r\n Ton", false, Qt::AlignRight},
      {"YMTONMAL", "Maliyet,\r\n" + units.cost_unit, false, Qt::AlignRight},
      {"YMKTONMAL", "K. Maliyet,\r\n" + units.cost_unit, false, Qt::AlignRight},
      {"YMCKCMFARKI", "Fark III\r\n" + units.cost_unit, false, Qt::AlignRight},
  };
  const QFontMetrics caption_metrics(bold);
  const QFontMetrics cell_metrics(BROWSER->font());
  for (const Column& c : columns) {
    GridColumn* g = BROWSER->add_column(c.field);
    g->caption = q(c.caption);
    g->editable = c.editable;
    g->alignment = c.align | Qt::AlignVCenter;
    g->caption_alignment = Qt::AlignCenter;
    // Wide enough for its widest caption line and an 11-character number.
    int w = cell_metrics.horizontalAdvance(QString(12, '0'));
    for (const QString& line : g->caption.split("\r\n")) w = std::max(w, caption_metrics.horizontalAdvance(line) + 10);
    g->width = w;
    if (std::string(c.field) == "YMCFARKI" || std::string(c.field) == "YMKCFARKI") {
      const std::string field = c.field;
      g->conditions.push_back({[field](const GridRow& r) { return text_to_number(fm::trim(r.text(FieldRef(field)))) < 0; },
                               kNegative,
                               {}});
    }
  }
  // A column with a total under it is as wide as the widest total the set can reach.
  const int total = caption_metrics.horizontalAdvance(q(editors::widest_total_text(total_digits()))) + 10;
  for (std::uint32_t f : {editors::SF_SOLUTION, editors::SF_PREVIOUS, editors::SF_DIFF1, editors::SF_SAVED,
                          editors::SF_DIFF2, editors::SF_COST, editors::SF_SAVED_COST, editors::SF_DIFF3})
    BROWSER->GETCOLUMN(int(f))->width = std::max(BROWSER->GETCOLUMN(int(f))->width, total);
  BROWSER->GETCOLUMN(1)->width = 40;
  BROWSER->GETCOLUMN(2)->width = cell_metrics.horizontalAdvance(QString(25, 'x')) + 12;
  BROWSER->apply_columns();
  BROWSER->bind_key(Qt::Key_Delete, this, "FDELETE");
  BROWSER->on_cell_edit = [this](CellEditEvent& e) { return CELLEDIT(e); };
  BROWSER->on_edit_change = [this](QLineEdit* ed) { EDITCHANGE(ed); };
  show_footers();
  BROWSER->REFRESH();
}

void OALL_ING_WIN::show_table(std::uint32_t recno, int column) {
  sheet_.take();
  BROWSER->USE(sheet_.shared_server());
  BROWSER->REFRESH();
  if (recno >= 1 && recno <= sheet_.rows()) BROWSER->go_to_row(BROWSER->row_of_recno(recno));
  BROWSER->set_CURRENTCOLUMN(column >= 1 ? column : int(editors::SF_PRICE));
  show_footers();
}

void OALL_ING_WIN::show_footers() {
  std::vector<QString> texts;
  for (const std::string& t : editors::set_footers(fm::mbset())) texts.push_back(q(t));
  FOOTERS->set_texts(texts, Qt::AlignRight);
}

std::uint32_t OALL_ING_WIN::current_record() const {
  const int row = BROWSER->GETROWNO();
  return row > 0 ? BROWSER->recno_at(row) : 0;
}

std::uint32_t OALL_ING_WIN::current_field() const {
  const int c = BROWSER->CURRENTCOLUMN();
  return c > 0 ? std::uint32_t(c) : 0;
}

// ---- editing ------------------------------------------------------------------------------------

bool OALL_ING_WIN::CELLEDIT(CellEditEvent& e) {
  const std::uint32_t field = std::uint32_t(e.column);
  switch (e.mode) {
  case EditMode::Begin:
    return sheet_.may_type(e.recno, field) == CellResult::Changed;
  case EditMode::Taking: {
    if (!e.modified()) return true;
    std::string refusal;
    const std::optional<std::string> t = SetSheet::typed(s(e.text()), &refusal);
    if (!t) {
      WARNBEEP();
      STATUSMESSAGE(q(refusal));
      return false;
    }
    e.set_text(q(*t));
    return true;
  }
  case EditMode::Written: {
    STATUSMESSAGE(QString());  // an earlier refusal no longer holds
    if (BROWSER->SERVER()) BROWSER->SERVER()->COMMIT();
    // A price reaches every formula: no formula window may still hold an older
    // one. The grid, being typed in, keeps its rows.
    if (field == editors::SF_PRICE) {
      CellResult r = CellResult::Unchanged;
      mixes::multi_mix().set_command(this, [&] {
        r = sheet_.written(e.recno, field);
        return mixes::WorkOutcome::Unchanged;  // the grid shows it already
      }, &sheet_);
      after_cell_command(r, field);
      return true;
    }
    after_cell_command(sheet_.written(e.recno, field), field);
    return true;
  }
  }
  return true;
}

// Every character typed stays in the cell: taking the value reads or refuses it.
void OALL_ING_WIN::EDITCHANGE(QLineEdit* editor) {
  if (editor->isModified()) set_GIRDEG(true);
}

void OALL_ING_WIN::after_cell_command(CellResult r, std::uint32_t field) {
  if (r == CellResult::OutOfStock) STATUSMESSAGE("Yem maddesi stokda yok!");
  if (r != CellResult::Changed) return;
  BROWSER->REFRESH();
  if (SetSheet::editable_field(field)) set_changed();
}

void OALL_ING_WIN::set_changed() {
  fm::mbset().outdate_set_solve();
  BASDURUM();
}

mixes::WorkOutcome OALL_ING_WIN::set_command(const std::function<mixes::WorkOutcome()>& work) {
  BROWSER->commit_edit();
  const mixes::WorkOutcome done = mixes::multi_mix().set_command(this, work);
  if (done == mixes::WorkOutcome::Changed) BROWSER->setFocus();
  return done;
}

// The clipboard commands and the Delete key change the cell of the set-wide row
// alone: a price changed this way reaches no formula.
void OALL_ING_WIN::CUT() {
  BROWSER->commit_edit();
  const std::uint32_t r = current_record(), f = current_field();
  after_cell_command(sheet_.cut(r, f, editors::state().UCELLCLIP), f);
}

void OALL_ING_WIN::COPY() { sheet_.copy(current_record(), current_field(), editors::state().UCELLCLIP); }

void OALL_ING_WIN::PASTE() {
  BROWSER->commit_edit();
  const std::uint32_t r = current_record(), f = current_field();
  after_cell_command(sheet_.paste(r, f, editors::state().UCELLCLIP), f);
}

void OALL_ING_WIN::CLEAR() {
  BROWSER->commit_edit();
  const std::uint32_t r = current_record(), f = current_field();
  after_cell_command(sheet_.clear(r, f), f);
}

void OALL_ING_WIN::FDELETE() { CLEAR(); }

// ---- set-wide commands ----------------------------------------------------------------------------

void OALL_ING_WIN::YMSTOKKONT() {
  const std::uint32_t r = current_record();
  if (r == 0 || sheet_.rows() == 0) return;
  set_command([this, r] {
    editors::set_validity(fm::mbset(), r - 1, !sheet_.valid(r));
    fm::mbset().outdate_set_solve();
    return mixes::WorkOutcome::Changed;
  });
}

void OALL_ING_WIN::PBCOZUM_MB() {
  mixes::SetSolve outcome = mixes::SetSolve::NotRun;
  // A stopped or refused solve changes nothing here.
  if (set_command([&outcome] {
        outcome = mixes::multi_mix().solve_set();
        const bool ran = outcome != mixes::SetSolve::NotRun && outcome != mixes::SetSolve::Stopped;
        return ran ? mixes::WorkOutcome::Changed : mixes::WorkOutcome::Refused;
      }) != mixes::WorkOutcome::Changed)
    return;
  enable_distribution();
  // Without an optimum the window says so, and which limits are broken.
  if (outcome == mixes::SetSolve::NotOptimal)
    UYARI(static_cast<QWidget*>(this), "Uyarı...", mixes::multi_mix().unmet_limits_text());
}

void OALL_ING_WIN::enable_distribution() {
  if (own_menu()) own_menu()->enable(kDistributionItem);
  if (context_menu()) context_menu()->enable(kDistributionContextItem);
}

void OALL_ING_WIN::CMFRMLREDGLM() {
  const std::uint32_t r = current_record();
  if (r == 0) return;
  // The amounts a solve without optimum stopped at are no one's share.
  if (fm::mbset().CMBOPTI() == "H") {
    UYARI(static_cast<QWidget*>(this), "Uyarı...", "Çözüm Yok: formüllere dağılım gösterilemez...");
    return;
  }
  // An out-of-date solution is still shown here, in the grid, under the status
  // "Çözüm yapılmadı", as the reports show it: its split is shown too, and
  // says what it is.
  const std::string note = fm::mbset().set_solve().outdated() ? reports::kOutdatedSolution : "";
  MB_SYM_FMIKT_DLG dlg(this, editors::distribution(formula::mbset().merged, sheet_.code(r)), note);
  dlg.show_modal();
}

void OALL_ING_WIN::YEMMADEKLE() {
  std::vector<int> codes;
  // Added from the tables the list showed: the codes are places in that
  // matrix, not in one another program saved since.
  ReferenceSources from;
  {
    DATADLGSENSITIVESEARCH dlg(this, true);
    dlg.show_modal();
    if (dlg.NRESULT != 1) return;
    codes = dlg.ASECYMKOD;
    from.matrix = std::move(dlg.listed_matrix);
    from.definitions = std::move(dlg.listed_definitions);
  }
  if (codes.empty()) return;
  editors::SetAddition a;
  if (set_command([&] {
        a = editors::add_to_every_formula(fm::mbset(), codes, from.matrix, from.definitions, {from.matcher(), this});
        if (a.result != dialogs::AddResult::Added) return mixes::WorkOutcome::Refused;
        BROWSER->set_CURRENTCOLUMN(int(editors::SF_PRICE));
        fm::mbset().outdate_set_solve();
        return mixes::WorkOutcome::Changed;
      }) != mixes::WorkOutcome::Changed)
    return;
  if (a.new_rows > 0) {
    BROWSER->go_to_row(BROWSER->row_count());
    set_GIRDEG(true);
  }
}

void OALL_ING_WIN::BENZER_HM_OLUSTUR() {
  const std::uint32_t r = current_record();
  if (r == 0) return;
  const int source = sheet_.code(r);
  std::string name, price;
  {
    BEN_HM_DLG dlg(this, source, sheet_.name(r));
    if (dlg.show_modal() == 0) return;
    name = dlg.SBENYMADI;
    price = dlg.SBYMFIYATI;
  }
  ReferenceSources from;
  if (!from.load()) return;
  std::string why;
  editors::SetAddition a;
  const bool added = set_command([&] {
    a = editors::add_similar_ingredient(fm::mbset(), {source, name, price}, from.matrix,
                                        from.definitions, {from.matcher(), this}, &why);
    if (a.code == 0 || a.result != dialogs::AddResult::Added) return mixes::WorkOutcome::Refused;
    BROWSER->set_CURRENTCOLUMN(int(editors::SF_PRICE));
    if (a.new_rows > 0) fm::mbset().outdate_set_solve();
    return mixes::WorkOutcome::Changed;
  }) == mixes::WorkOutcome::Changed;
  if (a.code == 0) {
    if (!why.empty()) UYARI(static_cast<QWidget*>(this), "Uyarı...", why);
    return;
  }
  if (added && a.new_rows > 0) {
    BROWSER->go_to_row(BROWSER->row_count());
    set_GIRDEG(true);
  }
}

void OALL_ING_WIN::MARJ_EKO_ANALIZ_SB() {
  const std::uint32_t r = current_record();
  if (r == 0 || alert_) return;
  set_command();
  double start = 0, end = 0, step = 0;
  {
    HMFIYAT_ARALIGI_WIN dlg(this, sheet_.name(r), fm::trim(sheet_.text(r, editors::SF_PRICE)));
    if (dlg.show_modal() == 0) return;
    start = dlg.NBASLA;
    end = dlg.NSON;
    step = dlg.NAARA;
  }
  std::string why;
  const std::vector<double> prices = editors::sweep_steps(start, end, step, &why);
  if (prices.empty()) {
    INFOBOX(static_cast<QWidget*>(this), "Uyarı...", why);
    return;
  }
  editors::SweepPlan plan;
  op::SolveOutcome refusal;
  if (!editors::plan_sweep(fm::mbset(), r - 1, prices, &plan, &refusal)) {
    shell::show_solve_outcome(static_cast<QWidget*>(this), refusal);
    return;
  }
  // The formulas are solved, and their results collected and formatted, on
  // worker threads while this thread waits in an event loop of its own, free to
  // draw the progress dialog and to take its stop button (or Enter); a stopped
  // sweep ends without a result. The workers start once the dialog has been
  // drawn: on a busy machine the dialog would otherwise wait behind them for its
  // first turn. The result window is built while the dialog is still up, and
  // opens only when no stop came meanwhile.
  alert_ = new ALERT(this);
  MEKO_ANAL_WIND* result = nullptr;
  {
    QEventLoop loop;
    QTimer counter;
    Rows grid;  // the result window's rows, made on the worker thread too (outlives it)
    std::optional<editors::SweepJob> job;
    auto start = [&] {
      if (job) return;
      if (alert_->LCANCEL) {
        loop.quit();
        return;
      }
      editors::SweepJob::Hooks hooks;
      hooks.pace = editors::state().sweep_pace;
      hooks.phase = editors::state().sweep_phase;
      hooks.formatted = [&grid](const editors::SweepTables& t) {
        grid = MEKO_ANAL_WIND::grid_rows(t.AMEKOYMLIST, t.AMEKOANAL.size());
      };
      hooks.ended = [&loop] { ui::later(&loop, [&loop] { loop.quit(); }); };
      job.emplace(std::move(plan), 0, std::move(hooks));
      counter.start(50);
    };
    OnFirstPaint drawn(alert_, [&] { ui::later(&loop, start); });
    QTimer::singleShot(500, &loop, start);  // a dialog the window system never shows
    connect(alert_->OCCPBDURDUR, &QPushButton::clicked, &loop, [&] {
      if (job) job->stop();
      else loop.quit();
    });
    connect(&counter, &QTimer::timeout, &loop, [this, &job] {
      alert_->NCOUNTER = unsigned(job->solved());
      alert_->ODCFT_COUNTER->setText("iterasyon: " + QString::number(alert_->NCOUNTER));
    });
    alert_->show_centred();
    loop.exec();
    if (job) {
      // Only the sweep's end ends the loop, unless the program is quitting.
      if (!job->wait_for(std::chrono::milliseconds(0))) job->stop();
      while (!job->wait_for(std::chrono::seconds(1))) {
      }
    }
    if (!alert_->LCANCEL && job && !job->stopped()) {
      editors::SweepTables previous = editors::publish_sweep(op::state(), std::move(job->tables()));
      if (editors::state().sweep_phase) editors::state().sweep_phase(editors::SweepPhase::Showing, job->control());
      // Built in stages, each followed by a turn of the event loop: the
      // progress dialog stays alive, and a stop clicked meanwhile is taken.
      auto turn = [this] {
        QCoreApplication::processEvents();
        return !alert_->LCANCEL;
      };
      if (shell()) result = new MEKO_ANAL_WIND(shell(), op::state().AMEKOANAL, std::move(grid), turn);
      turn();
      if (alert_->LCANCEL) {
        delete result;
        result = nullptr;
        editors::publish_sweep(op::state(), std::move(previous));
      }
    }
  }
  alert_->hide();
  delete alert_;
  alert_ = nullptr;
  if (result) shell()->open_child(result);
  if (close_after_sweep_) {
    close_after_sweep_ = false;
    CLOSE();
  }
}

// ---- formula chooser, status, costs -------------------------------------------------------------

void OALL_ING_WIN::ITEMSELECT(int n) {
  // The choice of the item chosen last is the shell's to judge: its windows may
  // have been closed since.
  if (n < 1) return;
  // The choice may close windows: it runs once the combo box is done with its
  // click. The set's windows write back in it (the coordinator).
  ui::later(qApp, [n] { mixes::multi_mix().choose_set_formula(std::size_t(n)); });
}

void OALL_ING_WIN::chooser_follows_windows() {
  // The formula of the set formula windows open (one formula's at a time), item 1 without one.
  int item = 1;
  mixes::FormulaEditors& editors = mixes::formula_editors();
  for (mixes::FormulaWindow* w : editors.windows())
    if (const auto shown = editors.formula_of(w); shown && shown->kind == mixes::ShownFormula::Kind::SetFormula)
      item = int(shown->formula) + 1;
  if (item <= CB_FORMUL_LIST->count() && CB_FORMUL_LIST->currentIndex() != item - 1)
    CB_FORMUL_LIST->setCurrentIndex(item - 1);
}

void OALL_ING_WIN::SETCBITEM() {
  if (CB_FORMUL_LIST->count() > 0) CB_FORMUL_LIST->setCurrentIndex(0);
  CB_FORMUL_LIST->update();
  // Back from a formula's windows: a formula changed there outdates the set's
  // solution. (The rows it gained or lost the grid took when the formula went
  // back into the set.)
  if (fm::mbset().NMBCOZSAY() >= 1) COZDURUM();
}

void OALL_ING_WIN::write_copies(bool) { sheet_.write_back(); }

void OALL_ING_WIN::take_rows(Copy except) {
  if (except != &sheet_) show_table(current_record(), BROWSER->CURRENTCOLUMN());
}

void OALL_ING_WIN::show_state() {
  COZDURUM();
  MALIYETVEFARKLARI();
}

void OALL_ING_WIN::BASDURUM() {
  PBDURUM->setIcon(SPOROLOG().icon());
  PBDURUM->setToolTip("Çözüm yapılmadı");
  PBDURUM->update();
}

void OALL_ING_WIN::COZDURUM() {
  if (fm::mbset().set_solve().outdated()) {
    BASDURUM();
    return;
  }
  const std::string& status = fm::mbset().CMBOPTI();
  if (status == "E") {
    PBDURUM->setIcon(OKCVAR().icon());
    PBDURUM->setToolTip("Çözüm optimum");
  } else if (status == "H") {
    PBDURUM->setIcon(EXIS().icon());
    PBDURUM->setToolTip("Çözüm Yok");
  }
  PBDURUM->update();
}

int OALL_ING_WIN::total_digits() const { return editors::set_total_digits(fm::mbset()); }

void OALL_ING_WIN::size_cost_boxes() {
  // As wide as the widest total the set can reach, in the boxes' own font.
  const QString widest = q(editors::widest_total_text(total_digits()).substr(2));
  for (QLineEdit* e : {SLE_COZUM_MAL, SLE_OCOZUM_MAL, SLE_COZUM_FARKI, SLE_KCOZUM_MAL, SLE_KCOZUM_FARKI}) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const int frame = e->width() - e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width();
    const QMargins margins = e->textMargins();
    const int text = e->fontMetrics().horizontalAdvance(widest) + margins.left() + margins.right() + 4;
    e->resize(std::max(units().x(56), text + frame), std::max(units().y(11), e->fontMetrics().height() + 4));
  }
}

void OALL_ING_WIN::MALIYETVEFARKLARI() {
  const std::vector<std::string> boxes = editors::set_cost_boxes(fm::mbset());
  QLineEdit* edits[] = {SLE_COZUM_MAL, SLE_OCOZUM_MAL, SLE_COZUM_FARKI, SLE_KCOZUM_MAL, SLE_KCOZUM_FARKI};
  for (std::size_t i = 0; i < 5; ++i) edits[i]->setText(q(boxes[i]));
}

// ---- window ------------------------------------------------------------------------------------

void OALL_ING_WIN::CLOSE() {
  // Closed once the command that asked for it is over.
  ui::later(this, [this] { end_window(); });
}

void OALL_ING_WIN::WIN_HESMAK() { start_calculator(this); }

void OALL_ING_WIN::CONTEXTHELP() { show_help_topic(this, "Tüm Formül Yem Maddeleri"); }

bool OALL_ING_WIN::QUERYCLOSE() {
  if (!alert_) return ChildWindow::QUERYCLOSE();
  close_after_sweep_ = true;
  alert_->OCCPBDURDUR->click();
  return false;
}

void OALL_ING_WIN::on_close() {
  BROWSER->commit_edit();
  mixes::formula_editors().close(this);
}

void OALL_ING_WIN::resizeEvent(QResizeEvent* e) {
  ChildWindow::resizeEvent(e);
  lay_out();
}

void OALL_ING_WIN::changeEvent(QEvent* e) {
  ChildWindow::changeEvent(e);
  // A larger font: the cost boxes grow with their text, and make room.
  if (e->type() == QEvent::FontChange && BROWSER) {
    size_cost_boxes();
    lay_out();
  }
}

void OALL_ING_WIN::lay_out() {
  if (!BROWSER) return;
  const int w = width(), h = height();
  // Two rows of cost boxes 30 pixels apart, or a box and a gap in a larger font.
  const int line = std::max(30, SLE_COZUM_MAL->height() + 6);
  // The grid and its footer line take the height above the cost boxes.
  BROWSER->resize(std::max(0, w - BROWSER->x() - 4), std::max(0, h - 135 - 2 * (line - 30) - FOOTERS->height()));
  BROWSER->REFRESH();
  FOOTERS->place();
  // The cost boxes and the status button stand 300 pixels in, 90 pixels apart
  // or a box and a gap when the boxes are wider; a window too narrow for that
  // (the windows tiled) moves them left, so that they stay whole.
  const int step = std::max(90, SLE_COZUM_MAL->width() + 8);
  const int x = std::max(4, std::min(300, w - 4 - 3 * step - PBDURUM->width()));
  const int first = h - 30 - 2 * line, second = h - 30 - line;
  SLE_COZUM_MAL->move(x, first);
  SLE_OCOZUM_MAL->move(x + step, first);
  SLE_COZUM_FARKI->move(x + 2 * step, first);
  PBDURUM->move(x + 3 * step, first);
  SLE_KCOZUM_MAL->move(x + step, second);
  SLE_KCOZUM_FARKI->move(x + 2 * step, second);
  // The note keeps its line beside the grid's label while it fits there; a
  // narrower window (the windows tiled) wraps it under the cost boxes.
  const int note = FT_SAKLANMAZ->fontMetrics().horizontalAdvance(FT_SAKLANMAZ->text());
  const bool on_line = note <= std::min(note_line_.width(), w - 4 - note_line_.x());
  FT_SAKLANMAZ->setWordWrap(!on_line);
  if (on_line) {
    FT_SAKLANMAZ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FT_SAKLANMAZ->setGeometry(note_line_.x(), note_line_.y(), std::min(note_line_.width(), w - 4 - note_line_.x()),
                              note_line_.height());
  } else {
    const int top = SLE_KCOZUM_FARKI->geometry().bottom() + 4;
    FT_SAKLANMAZ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FT_SAKLANMAZ->setGeometry(4, top, std::max(0, w - 8), std::max(0, h - top - 2));
  }
}

} // namespace zeva::ui

#include "moc_all_ingredient_window.cpp"
