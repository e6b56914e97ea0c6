#include "maintenance/ui/ingredient_form.h"

#include <QKeyEvent>

#include "common/ui/messages.h"
#include "common/ui/typed_numbers.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "maintenance/column_math.h"
#include "maintenance/ui/dialogs.h"
#include "platform/ui/later.h"
#include "common/folder_read.h"
#include "common/folder_set.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "platform/ui/qt_text.h"

namespace zeva::maint_ui {

using maint::kFormAbbr;
using maint::kFormOld;
using maint::kFormValue;

namespace {


QLabel* text_label(ui::Dialog* d, const QString& text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, d);
  d->place_du(l, x, y, w, h);
  return l;
}

std::string form_text_of(const Usual& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

const std::vector<FieldDesc>& form_fields() {
  static const std::vector<FieldDesc> f{{"KOD", "N", 3, 0},  {"NAME", "C", 30, 0},   {"ABRRE", "C", 12, 0},
                                        {"UNIT", "C", 11, 0}, {"OVALUE", "C", 11, 0}, {"AVALUE", "C", 11, 0}};
  return f;
}

} // namespace

YM_YAZ_WIND::YM_YAZ_WIND(QWidget* owner, ARRAYSERVER& matrix, const std::vector<maint::MatrixNutrient>& nutrients,
                         maint::MatrixHandBack& result)
    : ui::Dialog(owner, "YM_YAZ_WIND"), matrix_(matrix), nutrients_(nutrients), result_(result) {
  setWindowTitle("Seçili Yem Maddesini Formda Yaz");
  setWindowIcon(QIV_MAIN().icon());
  resize_du(365, 392);
  text_label(this, "Kod:", 16, 7, 16, 11);
  KOD = new QLineEdit(this);
  KOD->setObjectName("KOD");
  KOD->setReadOnly(true);
  place_du(KOD, 36, 7, 44, 11);
  text_label(this, "Adı:", 88, 7, 16, 11);
  YM_ADI = new QLineEdit(this);
  YM_ADI->setObjectName("YM_ADI");
  YM_ADI->setMaxLength(int(maint::kMatNameWidth));
  place_du(YM_ADI, 108, 7, 139, 11);
  text_label(this, "Fiatı:", 256, 7, 20, 11);
  FIATI = new QLineEdit(this);
  FIATI->setObjectName("FIATI");
  place_du(FIATI, 276, 7, 59, 11);
  text_label(this, "Grubu:", 56, 25, 28, 11);
  BROWSER = new XQY_BBROWSER(this);
  place_du(BROWSER, 4, 44, 357, 310);
  CB_GRUB = new ui::XQCOMBOBOX(this);
  CB_GRUB->setObjectName("CB_GRUB");
  CB_GRUB->setEditable(true);
  CB_GRUB->setInsertPolicy(QComboBox::NoInsert);
  CB_GRUB->lineEdit()->setMaxLength(kTextNumberWidth);
  place_du(CB_GRUB, 88, 25, 68, 13);
  text_label(this, "Hayvan türü:", 164, 25, 44, 11);
  CB_HAYTUR = new ui::COMBOBOXEX(this);
  CB_HAYTUR->setObjectName("CB_HAYTUR");
  place_du(CB_HAYTUR, 212, 25, 124, 13);
  PBKAYDET_BUTTON = ui::picture_button(this, "PBKAYDET", ui::ZVAOK2(), "Kaydet", 308, 358);
  PBIPTAL_BUTTON = ui::picture_button(this, "PBIPTAL", ui::ZVAIPTAL2(), "İptal", 336, 358);
  FORMUL_ON = new QCheckBox("Genel fromüller devrede", this);
  FORMUL_ON->setObjectName("FORMUL_ON");
  place_du(FORMUL_ON, 4, 361, 96, 11);
  PBFKAYDET_BUTTON =
      ui::picture_button(this, "PBFKAYDET", ui::ZVAATLA(), "Yem maddesini farklı kaydet", 276, 358, false, 28, 22);
  QWidget* order[] = {KOD, YM_ADI, FIATI, BROWSER, CB_GRUB, CB_HAYTUR, PBKAYDET_BUTTON, PBIPTAL_BUTTON, FORMUL_ON,
                      PBFKAYDET_BUTTON};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The nutrient grid: only the actual value is typed; a value that differs
  // from the one the form opened with stands out.
  style_editor_grid(BROWSER, 2, QColor(128, 128, 128));
  code_column(BROWSER, "KOD", "\r\nKod");
  editor_column(BROWSER, "NAME", "\r\nBesin Maddesi Adı", Qt::AlignLeft, false, 170);
  editor_column(BROWSER, "ABRRE", "\r\nKısaltma", Qt::AlignLeft, false, 70);
  editor_column(BROWSER, "UNIT", "\r\nBirim", Qt::AlignLeft, false, 60);
  editor_column(BROWSER, "OVALUE", "Orjinal\r\nDeğer", Qt::AlignLeft, false, 80);
  ui::GridColumn* actual = editor_column(BROWSER, "AVALUE", "Aktüel\r\nDeğer", Qt::AlignLeft, true, 80);
  actual->conditions.push_back({[](const ui::GridRow& r) {
                                  const std::string o = r.text("OVALUE");
                                  return !trim(o).empty() && o != r.text("AVALUE");
                                },
                                QColor(0, 0, 192), std::nullopt});
  BROWSER->on_cell_edit = [this](ui::CellEditEvent& e) { return CELLEDIT(e); };

  // A price typed is taken when the field is left: 3 decimals, no minus sign;
  // what is no price is refused and the price before the typing comes back.
  // Only a price taken that differs from the one opened is a change
  // (take_header_changes): a refused typing leaves nothing to save.
  price_ = new ui::NumberField(FIATI, false, ui::with_decimals(3));
  connect(CB_GRUB, qOverload<int>(&QComboBox::activated), this, [this] { changed_ = true; });
  connect(CB_HAYTUR, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    const int type = CB_HAYTUR->itemData(index).toInt();
    if (type == 0) {
      POSTINIT();
      return;
    }
    changed_ = true;
    HAYTURBMFILTRELE({type, trim(ui::s(CB_HAYTUR->itemText(index)))});
  });
  connect(FORMUL_ON, &QCheckBox::clicked, this, [this] {
    if (BROWSER->isVisible()) BROWSER->setFocus();
    else if (last_left_) last_left_->setFocus();
  });
  for (QWidget* w : {static_cast<QWidget*>(KOD), static_cast<QWidget*>(YM_ADI), static_cast<QWidget*>(FIATI),
                     static_cast<QWidget*>(CB_GRUB->lineEdit()), static_cast<QWidget*>(CB_HAYTUR)})
    w->installEventFilter(this);

  // The animal types, the groups of the matrix in order of first appearance.
  fill_animal_types();
  matrix_.COMMIT();
  std::vector<std::string> groups;
  for (const Row& r : matrix_.DATA()) {
    const std::string g = r.size() >= maint::kMatGroup ? trim_right(form_text_of(r[maint::kMatGroup - 1])) : std::string();
    if (!trim(g).empty() && std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  for (const std::string& g : groups) CB_GRUB->addItem(ui::q(g));
  POSTINIT();
  YM_ADI->setFocus();
}

void YM_YAZ_WIND::fill_animal_types() {
  CB_HAYTUR->clear();
  Notice failure;
  const bool types_open = HTKDATAFOPEN(&failure);
  show_notice(nullptr, failure);
  if (!types_open) return;
  CB_HAYTUR->add_item("Tüm Besin Maddeleri", 0);
  DBSERVERR& t = *servers().HTKSERVER;
  t.set_deleted_hidden(true);
  for (t.go_top(); !t.eof(); t.skip()) {
    const std::string name = trim_right(t.get_text("HTNAME"));
    // A code out of range (a damaged or foreign table) reads as none: all nutrients.
    if (!trim(name).empty())
      CB_HAYTUR->add_item(ui::q(name), whole_number_in(t.get_number("KOD"), -999, 999).value_or(0));
  }
  servers().HTKSERVER.reset();
}

YM_YAZ_WIND::~YM_YAZ_WIND() {
  if (BROWSER) BROWSER->USE(nullptr);
}

std::string YM_YAZ_WIND::matrix_text(std::uint32_t field) const {
  const Rows& data = matrix_.DATA();
  if (row_ < 1 || row_ > data.size() || field < 1 || field > data[row_ - 1].size()) return {};
  return form_text_of(data[row_ - 1][field - 1]);
}

void YM_YAZ_WIND::POSTINIT() {
  loading_ = true;
  matrix_.COMMIT();
  row_ = matrix_.RECNO();
  CB_HAYTUR->setCurrentIndex(CB_HAYTUR->count() > 0 ? 0 : -1);
  const Rows& data = matrix_.DATA();
  const bool on_row = row_ >= 1 && row_ <= data.size();
  const auto* code = on_row ? std::get_if<double>(&data[row_ - 1][maint::kMatKod - 1]) : nullptr;
  const std::optional<int> kod = code ? whole_number_in(*code, -999, 999) : std::nullopt;
  KOD->setText(kod ? QString("%1").arg(*kod, 3) : QString());
  opened_name_ = ui::q(trim_right(matrix_text(maint::kMatName)));
  opened_price_ = ui::q(trim(matrix_text(maint::kMatPrice)));
  opened_group_ = ui::q(trim(matrix_text(maint::kMatGroup)));
  YM_ADI->setText(opened_name_);
  FIATI->setText(opened_price_);
  CB_GRUB->setCurrentIndex(-1);
  CB_GRUB->setEditText(opened_group_);

  show_all_nutrients(true);
  // A blank ingredient can neither be saved as a new one nor rescaled.
  const bool blank = std::size_t(rows_->RECCOUNT()) == empty_values_;
  PBFKAYDET_BUTTON->setVisible(!blank);
  FORMUL_ON->setVisible(!blank);
  FORMUL_ON->setEnabled(!blank);
  changed_ = false;
  loading_ = false;
}

void YM_YAZ_WIND::show_all_nutrients(bool hide) {
  result_.ARMBMPOS.clear();
  Rows rows;
  decimals_.clear();
  fields_.clear();
  empty_values_ = 0;
  for (std::size_t i = 0; i < nutrients_.size(); ++i) {
    const maint::MatrixNutrient& n = nutrients_[i];
    const auto field = std::uint32_t(kMatrixFixedFields + i + 1);
    const std::string v = matrix_text(field);
    rows.push_back({double(n.KOD), n.NAME, n.ABRRE, n.UNIT, v, v});
    if (trim(v).empty()) ++empty_values_;
    decimals_.push_back(n.DECIM);
    fields_.push_back(field);
  }
  set_rows(std::move(rows), hide);
}

void YM_YAZ_WIND::set_rows(Rows rows, bool hide) {
  rows_ = std::make_shared<ARRAYSERVER>(form_fields(), std::move(rows));
  BROWSER->USE(rows_);
  rows_->GOTOP();
  BROWSER->set_CURRENTCOLUMN(int(kFormValue));
  BROWSER->REFRESH();
  BROWSER->setVisible(!hide);
}

void YM_YAZ_WIND::show_grid() {
  BROWSER->show();
  BROWSER->set_CURRENTCOLUMN(int(kFormValue));
  BROWSER->REFRESH();
  BROWSER->setFocus();
}

void YM_YAZ_WIND::HAYTURBMFILTRELE(const ShownAnimalType& type) {
  // The type as the list showed it is looked up again, with its flags, in one
  // read of the farm's folder: another program may have renumbered the types
  // since the form read them.
  Notice failure;
  bool types_changed = false;
  bool flags_read = false;
  std::vector<FlaggedNutrient> flagged;
  std::optional<Notice> settled;
  {
    FolderRead reading;
    std::string why;
    if (!reading.begin({{folder_set().FARMFOLDER}}, &why)) {
      failure = error_notice("Veritabanı dosyaları okunamadı!\r\n\r\n" + why);
    } else if (const std::optional<AnimalTypeFlags> flags = resolve_animal_type(
                   type, "Besin maddeleri bu türe göre süzülmedi; tüm besin maddeleri gösteriliyor.", &failure,
                   &types_changed)) {
      flags_read = flagged_nutrients(*flags, &flagged, &failure);
    }
    settled = reading.settled();
  }
  if (settled) show_notice(this, *settled);
  if (types_changed) {
    // Nothing of another type is shown: all nutrients, the list read anew.
    show_all_nutrients(false);
    fill_animal_types();
    CB_HAYTUR->setCurrentIndex(CB_HAYTUR->count() > 0 ? 0 : -1);
    show_notice(this, failure);
    return;
  }
  show_notice(nullptr, failure);
  if (flags_read) {
    result_.ARMBMPOS.clear();
    for (const FlaggedNutrient& n : flagged)
      if (!n.BMNAME.empty()) result_.ARMBMPOS.push_back(n.KOD);
  }
  Rows rows;
  decimals_.clear();
  fields_.clear();
  std::vector<int> kept;
  for (int c : result_.ARMBMPOS) {
    const std::uint32_t f = maint::nutrient_field(nutrients_, c);
    if (!f) continue;  // a definition without a column gets no row
    const maint::MatrixNutrient& n = nutrients_[f - kMatrixFixedFields - 1];
    const std::string v = matrix_text(f);
    rows.push_back({double(c), n.NAME, n.ABRRE, n.UNIT, v, v});
    decimals_.push_back(n.DECIM);
    fields_.push_back(f);
    kept.push_back(c);
  }
  result_.ARMBMPOS = kept;
  set_rows(std::move(rows), false);
}

int YM_YAZ_WIND::decimals_of_row(std::uint32_t recno) const {
  return recno >= 1 && recno <= decimals_.size() ? std::max(0, decimals_[recno - 1]) : 4;
}

bool YM_YAZ_WIND::CELLEDIT(ui::CellEditEvent& e) {
  switch (e.mode) {
    case ui::EditMode::Begin:
      old_cell_ = ui::s(e.original);
      return e.column == int(kFormValue);
    case ui::EditMode::Taking:
      if (e.modified()) {
        const std::string t = trim(ui::s(e.text()));
        if (!t.empty()) {
          const unsigned decimals = unsigned(decimals_of_row(e.recno));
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
    case ui::EditMode::Written: {
      rows_->COMMIT();
      GLOBEQUATIONS();
      // The weight row always holds one.
      const Row& r = rows_->DATA()[e.recno - 1];
      if (trim(form_text_of(r[kFormAbbr - 1])) == "AGIRLIK" && trim(form_text_of(r[kFormValue - 1])) != "1.0000") {
        rows_->GOTO(e.recno);
        rows_->FIELDPUT(kFormValue, maint::math_result_text(1));
        rows_->COMMIT();
      }
      return true;
    }
  }
  return true;
}

void YM_YAZ_WIND::GLOBEQUATIONS() {
  if (!FORMUL_ON->isVisible() || !FORMUL_ON->isChecked() || trim(old_cell_).empty() || rows_->Eof()) return;
  const std::uint32_t recno = rows_->RECNO();
  const std::string abbr = trim(form_text_of(rows_->FIELDGET(kFormAbbr)));
  if (abbr != "KM" && abbr != "HP") return;
  if (!SORU(this, "Uyarı...",
            std::string(abbr == "KM" ? "Kuru Madde değişti!" : "Ham Protein değişti!") +
                "\r\n\r\nİlgili genel formüller uygulansın mı?"))
    return;
  // Which nutrients follow crude protein is not settled; with none, a
  // confirmed HP change only rounds the HP value itself.
  static const std::vector<std::string> hp_dependent;
  const double old_value = text_to_number(trim(old_cell_));
  const double new_value =
      MROUND(text_to_number(trim(form_text_of(rows_->FIELDGET(kFormValue)))), decimals_of_row(recno));
  BROWSER->SUSPENDUPDATE();
  rows_->SUSPENDNOTIFICATION();
  Rows& data = rows_->DATA();
  data[recno - 1][kFormValue - 1] = maint::math_result_text(new_value);
  bool refused = false;
  for (std::uint32_t r = 1; r <= data.size(); ++r) {
    Row& row = data[r - 1];
    const std::string a = trim(form_text_of(row[kFormAbbr - 1]));
    const std::string v = form_text_of(row[kFormValue - 1]);
    if (trim(v).empty() || a == "KM" || a == "AGIRLIK") continue;
    if (abbr == "HP" && (a == "HP" || std::find(hp_dependent.begin(), hp_dependent.end(), a) == hp_dependent.end()))
      continue;
    const auto scaled = maint::rescaled_value(v, old_value, new_value, decimals_of_row(r));
    if (!scaled) {
      refused = true;
      continue;
    }
    row[kFormValue - 1] = *scaled;
  }
  rows_->GOBOTTOM();
  rows_->RESETNOTIFICATION();
  BROWSER->RESTOREUPDATE();
  BROWSER->REFRESH();
  BROWSER->setFocus();
  changed_ = true;
  if (refused)
    UYARI(this, "Uyarı...",
          "Önceki değer sıfır olduğundan diğer besin maddeleri yeniden hesaplanamadı; yalnız " + abbr +
              " değeri değişti.");
}

bool YM_YAZ_WIND::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::FocusIn:
      // The code is read only: its focus goes on to the name.
      if (watched == KOD) ui::later(YM_ADI, [this] { YM_ADI->setFocus(); });
      break;
    case QEvent::FocusOut:
      last_left_ = w == CB_GRUB->lineEdit() ? static_cast<QWidget*>(CB_GRUB) : w;
      if (watched == YM_ADI && YM_ADI->text() != opened_name_) changed_ = true;
      // Leaving the animal-type list shows the grid.
      if (watched == CB_HAYTUR && !loading_ && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        ui::later(this, [this] {
          if (!is_ended()) show_grid();
        });
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
      // Tab or Enter leaves the animal-type list (also where the focus does not follow).
      if (watched == CB_HAYTUR && (enter || key == Qt::Key_Tab || key == Qt::Key_Backtab))
        ui::later(this, [this] {
          if (!is_ended()) show_grid();
        });
      // Enter moves on to the next field of the header.
      if (enter && w) {
        focusNextChild();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return ui::Dialog::eventFilter(watched, event);
}

bool YM_YAZ_WIND::take_header_changes() {
  if (trim(ui::s(YM_ADI->text())) != trim(ui::s(opened_name_))) changed_ = true;
  if (!price_->take()) return false;
  if (FIATI->text() != opened_price_) changed_ = true;
  // A group typed without any other change is a change too.
  if (trim(ui::s(CB_GRUB->currentText())) != trim(ui::s(opened_group_))) changed_ = true;
  return true;
}

void YM_YAZ_WIND::DOKAYDET() {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  rows_->COMMIT();
  result_.CRMGRUBU = trim(ui::s(CB_GRUB->currentText()));
  result_.CRMYMADI = trim(ui::s(YM_ADI->text()));
  result_.CRMFIATI = trim(ui::s(FIATI->text()));
  result_.ARMSONUC = rows_->DATA();
  result_.source_fields = fields_;
  result_.decimals = decimals_;
  RESULT = true;
  changed_ = false;
}

void YM_YAZ_WIND::DOIPTAL() {
  result_.clear();
  RESULT = false;
  changed_ = false;
}

bool YM_YAZ_WIND::SONKONT() {
  return settle_on_close(this, changed_, "Seçili Yem Maddesinin içeriği değişti!\r\n\r\nKaydetmek istiyor musunuz?",
                         [this] {
                           DOKAYDET();
                           return true;
                         }, [this] { DOIPTAL(); });
}

void YM_YAZ_WIND::PBKAYDET() {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  if (!take_header_changes()) return;
  if (changed_) DOKAYDET();
  else DOIPTAL();
  end_dialog(RESULT ? 1 : 0);
}

void YM_YAZ_WIND::PBFKAYDET() {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  if (!take_header_changes()) return;
  if (!SORU(this, "Uyarı...", "Yem maddesi içeriği farklı kaydedilecek...\r\n\r\nOnaylıyor musunuz...")) return;
  DOKAYDET();
  save_as_ = true;
  end_dialog(1);
}

void YM_YAZ_WIND::PBIPTAL() {
  if (BROWSER->is_editing()) BROWSER->commit_edit();
  take_header_changes();
  if (!SONKONT()) return;
  end_dialog(RESULT ? 1 : 0);
}

void YM_YAZ_WIND::WIN_HESMAK() { ui::start_calculator(this); }

} // namespace zeva::maint_ui

#include "moc_ingredient_form.cpp"
