#include "dialogs/ui/add_ingredient_dialog.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "common/ui/messages.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "dialogs/add_to_formula.h"
#include "dialogs/ui/list_grid.h"
#include "dialogs/ui/name_match_dialog.h"
#include "platform/ui/later.h"

namespace zeva::ui {

namespace {

const char* kPrompt = " < Bir YM grubu seçiniz > ";
const char* kAll = "HEPSİ";

// The Turkish upper case of a name without its trailing blanks: what the list is
// ordered by and the letter search compares.
std::string search_key(const std::string& s) { return TRUPPERXQ(trim_right(s)); }

} // namespace

DATADLGSENSITIVESEARCH::DATADLGSENSITIVESEARCH(QWidget* owner, bool codes_only, formula::Formula& target)
    : PickDialog(owner, "DATADLGSENSITIVESEARCH", "CHCK",
                 "Seçilenler yem maddeleri var!\r\n\r\nAktif matrise ekleyecek misiniz?"),
      target_(target) {
  setWindowTitle("Yem Maddesi Ekle");
  setWindowIcon(HAVUCH().icon());
  resize_du(297, 222);
  CBGROUPS = new QComboBox(this);
  CBGROUPS->setObjectName("CBGROUPS");
  CBGROUPS->setToolTip("Yem maddesi grubu seçimi");
  place_du(CBGROUPS, 8, 7, 96, 13);
  BROWSER = new SSEARCH_BBROWSER(this);
  place_du(BROWSER, 8, 22, 212, 181);
  SEARCHFIELD = new QLineEdit(this);
  SEARCHFIELD->setObjectName("SEARCHFIELD");
  SEARCHFIELD->setToolTip("Arama harfi girişi");
  place_du(SEARCHFIELD, 112, 7, 76, 11);
  SEARCH_BUTTON = add_button("SEARCH", QString(), 196, 3, 24, 18);
  SEARCH_BUTTON->setIcon(RSEARCH().icon());
  SEARCH_BUTTON->setToolTip("Ara");
  SEARCH_BUTTON->setAutoDefault(false);
  place_buttons(228, {29, 19}, {55, 18}, {81, 18}, {103, 18}, "Ekle");
  FT_ACIKLAMA = centred_text(this, "Tek tıklama ile seçim, harf + buton/enter tuşu ile Yem Mad. arama.", 224, 155, 68, 48);
  FT_ACIKLAMA->setWordWrap(true);
  FT_ACIKLAMA->setFont(layout_font("Microsoft Sans Serif", 9));

  // Opening: the reference tables, read once and closed again.
  Notice failure;
  if (!formula::load_reference_matrix(matrix_, &failure) || !formula::load_nutrient_definitions(definitions_, &failure)) {
    show_notice(nullptr, failure);
    NRESULT = 0;
    end_dialog(0);
    return;
  }
  LKODONLY = codes_only;
  CBGROUPS->addItem(kPrompt);
  CBGROUPS->addItem(kAll);
  std::vector<std::string> groups;
  for (const auto& r : matrix_.records)
    if (!trim(r.GRUBU).empty() && std::find(groups.begin(), groups.end(), r.GRUBU) == groups.end()) {
      groups.push_back(r.GRUBU);
      CBGROUPS->addItem(QString::fromStdString(trim_right(r.GRUBU)), QString::fromStdString(r.GRUBU));
    }
  CBGROUPS->setCurrentIndex(0);
  SEARCHCLOSE();
  FILLGYEMMAD();
  // A new group is listed once the combo box has finished with its choice.
  connect(CBGROUPS, &QComboBox::currentIndexChanged, this,
          [this](int) { ui::later(this, [this] { FILLGYEMMAD(); }); });
  BROWSER->on_cell_edit = [this](CellEditEvent& e) { return CELLEDIT(e); };
  BROWSER->on_char = [this](QChar c) {
    if (!BROWSER->SERVER() || BROWSER->row_count() == 0 || BROWSER->CURRENTCOLUMN() < 1) return false;
    SEARCHOPEN(BROWSER->CURRENTCOLUMN());
    SEARCHFIELD->insert(QString(c));
    LYENIARAMA = true;
    return true;
  };
  SEARCHFIELD->installEventFilter(this);
  SEARCH_BUTTON->installEventFilter(this);
}

void DATADLGSENSITIVESEARCH::FILLGYEMMAD() {
  if (is_ended()) return;
  const int choice = CBGROUPS->currentIndex();
  Rows rows;
  if (choice > 0) {
    const std::string group = CBGROUPS->currentData().toString().toStdString();
    std::vector<const formula::ReferenceIngredient*> taken;
    for (const auto& r : matrix_.records)
      if (!r.YM_ADI.empty() && (choice == 1 || r.GRUBU == group)) taken.push_back(&r);
    std::stable_sort(taken.begin(), taken.end(), [](const auto* a, const auto* b) {
      return TURKCE(search_key(a->YM_ADI)) < TURKCE(search_key(b->YM_ADI));
    });
    for (const auto* r : taken) rows.push_back(Row{false, row_number(std::size_t(r->KOD)), r->YM_ADI, r->FIATI});
  }
  BROWSER->remove_columns();
  BROWSER->clear_conditions();
  BROWSER->USE(std::make_shared<ARRAYSERVER>(
      std::vector<FieldDesc>{{"CHCK", "L", 1, 0}, {"KODU", "C", 3, 0}, {"YMNAME", "C", 30, 0}, {"YMFIAT", "C", 11, 0}},
      std::move(rows)));
  set_up_list_grid(BROWSER);
  list_column(BROWSER, "CHCK", "Çek", Qt::AlignHCenter, true);
  list_column(BROWSER, "KODU", "Kod", Qt::AlignHCenter);
  list_column(BROWSER, "YMNAME", "Yem Maddesi Adı", Qt::AlignLeft);
  list_column(BROWSER, "YMFIAT", "Fiyatı", Qt::AlignRight);
  BROWSER->apply_columns();
  BROWSER->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // nor resized by the user
  BROWSER->SERVER()->GOTOP();
  BROWSER->set_CURRENTCOLUMN(3);
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

bool DATADLGSENSITIVESEARCH::CELLEDIT(CellEditEvent& e) {
  if (e.mode == EditMode::Written) {
    set_CHKDEG(true);
    if (BROWSER->SERVER()) BROWSER->SERVER()->COMMIT();
  }
  return true;
}

// --- letter search -------------------------------------------------------------

bool DATADLGSENSITIVESEARCH::search_open() const { return SEARCHFIELD->isVisible(); }

void DATADLGSENSITIVESEARCH::SEARCHOPEN(int column) {
  LYENIARAMA = true;
  GridColumn* c = BROWSER->GETCOLUMN(column);
  ARRAYSERVER* s = BROWSER->SERVER();
  int width = 30;
  if (c && s && c->field) width = int(s->DBSTRUCT()[c->field - 1].length);
  SEARCHFIELD->setMaxLength(std::max(1, width));
  SEARCHFIELD->clear();
  SEARCHFIELD->show();
  SEARCH_BUTTON->show();
  SEARCHFIELD->setFocus();
}

void DATADLGSENSITIVESEARCH::SEARCHCLOSE() {
  SEARCHFIELD->hide();
  SEARCH_BUTTON->hide();
}

// Searches from the first row; true when a row matched (and is now current).
bool DATADLGSENSITIVESEARCH::search_rows() {
  ARRAYSERVER* s = BROWSER->SERVER();
  GridColumn* column = BROWSER->GETCOLUMN(BROWSER->CURRENTCOLUMN());
  if (!s || s->RECCOUNT() == 0 || !column) return false;
  const std::string text = SEARCHFIELD->text().toStdString();
  const bool tick_column = column->field == 1;
  const std::string t = trim(text);
  const bool wanted_tick = t == "J" || t == "Y" || t == "T";
  const std::string prefix = search_key(text);
  for (int row = 1; row <= BROWSER->row_count(); ++row) {
    const Row& r = s->DATA()[BROWSER->recno_at(row) - 1];
    const bool match = tick_column ? (is_logic(r[0]) && std::get<bool>(r[0])) == wanted_tick
                                   : search_key(std::get<std::string>(r[2])).starts_with(prefix);
    if (match) {
      BROWSER->go_to_row(row);
      return true;
    }
  }
  return false;
}

void DATADLGSENSITIVESEARCH::SEARCH() {
  // Nothing typed since the last hit: the search stands where it is.
  const bool found = LYENIARAMA ? search_rows() : BROWSER->SERVER() && BROWSER->row_count() > 0;
  if (found) {
    LYENIARAMA = false;
  } else {
    WARNBEEP();
    LYENIARAMA = true;
  }
  SEARCHFIELD->setFocus();
}

bool DATADLGSENSITIVESEARCH::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SEARCHFIELD && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        SEARCH();
        return true;
      case Qt::Key_Escape:
        SEARCHCLOSE();
        BROWSER->setFocus();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        // The grid moves; the typing goes on in the field.
        QApplication::sendEvent(BROWSER, k);
        SEARCHFIELD->setFocus();
        return true;
      default:
        if (!k->text().isEmpty() && k->text()[0].unicode() >= 32) LYENIARAMA = true;
        break;
    }
  } else if ((watched == SEARCHFIELD || watched == SEARCH_BUTTON) && event->type() == QEvent::FocusOut) {
    // Leaving to another control of this dialog closes the search; to the other
    // search control or to another window it stays.
    QWidget* to = QApplication::focusWidget();
    if (to && to != SEARCHFIELD && to != SEARCH_BUTTON && to->window() == this) SEARCHCLOSE();
  }
  return Dialog::eventFilter(watched, event);
}

// --- adding --------------------------------------------------------------------

void DATADLGSENSITIVESEARCH::add_ticked() {
  if (!CHKDEG()) return;
  ASECKOD.clear();
  ARRAYSERVER* s = BROWSER->SERVER();
  // Codes in the list's name order, whatever order they were ticked in.
  for (std::uint32_t r : ticked_records(BROWSER, "CHCK"))
    ASECKOD.push_back(std::stoi(trim(std::get<std::string>(s->DATA()[r - 1][1]))));
  if (!ASECKOD.empty()) {
    if (LKODONLY) {
      ASECYMKOD = ASECKOD;
      listed_matrix = matrix_;
      listed_definitions = definitions_;
      NRESULT = 1;
    } else {
      const dialogs::AddOutcome out = dialogs::add_reference_ingredients(
          target_, ASECKOD, matrix_, definitions_, dialogs::MatchPrompt{name_prompt(), static_cast<QWidget*>(this)});
      if (out.added_any()) NRESULT = 1;
    }
  }
}

void DATADLGSENSITIVESEARCH::close_tables() {
  matrix_ = {};
  definitions_.clear();
  if (BROWSER->SERVER()) BROWSER->USE(nullptr);
}

} // namespace zeva::ui

#include "moc_add_ingredient_dialog.cpp"
