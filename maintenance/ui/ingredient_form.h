#pragma once
// "Seçili Yem Maddesini Formda Yaz": one ingredient of the matrix as a form,
// its name, price and group above and its nutrient values in a grid below,
// all nutrients or those of one animal type. A save hands the result back
// through the editor's MatrixHandBack; the editor writes it into its rows.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/controls.h"
#include "common/ui/typed_numbers.h"
#include "maintenance/matrix_rules.h"
#include "maintenance/matrix_table.h"
#include "maintenance/ui/editor_parts.h"
#include "platform/ui/dialog.h"
#include "shared_tables/reference_tables.h"

namespace zeva::maint_ui {

// The form's nutrient grid: every change of its rows marks the form changed
// (YYCHANGE).
class XQY_BBROWSER : public EditorGrid {
  Q_OBJECT
public:
  explicit XQY_BBROWSER(QWidget* owner) : EditorGrid(owner, "YYCHANGE", kAllChanges) { setObjectName("XQY_BBROWSER"); }
};

class YM_YAZ_WIND : public ui::Dialog {
  Q_OBJECT
  Q_PROPERTY(bool YYCHANGE READ YYCHANGE WRITE set_YYCHANGE)
public:
  // The matrix rows standing on the ingredient, the editor's nutrient columns
  // (the one mapping of nutrient codes to matrix fields) and the editor's
  // hand-back values.
  YM_YAZ_WIND(QWidget* owner, ARRAYSERVER& matrix, const std::vector<maint::MatrixNutrient>& nutrients,
              maint::MatrixHandBack& result);
  ~YM_YAZ_WIND() override;

  bool RESULT = false;
  bool ISFKAYDET() const { return save_as_; }
  bool YYCHANGE() const { return changed_; }
  void set_YYCHANGE(bool on) { changed_ = on; }

  QLineEdit* KOD = nullptr;
  QLineEdit* YM_ADI = nullptr;
  QLineEdit* FIATI = nullptr;
  ui::XQCOMBOBOX* CB_GRUB = nullptr;
  ui::COMBOBOXEX* CB_HAYTUR = nullptr;
  XQY_BBROWSER* BROWSER = nullptr;
  QPushButton* PBKAYDET_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QPushButton* PBFKAYDET_BUTTON = nullptr;
  QCheckBox* FORMUL_ON = nullptr;
  ARRAYSERVER* rows() const { return rows_.get(); }

  // Loads header, lists and all-nutrient rows from the matrix row; the grid
  // stays hidden until the animal-type list is left.
  void POSTINIT();
  // Narrows the grid to the nutrients of animal type `type`, as the list
  // showed it. A type no longer so in the farm's type table (another program
  // changed the types since the list was read) is refused with a box: the
  // grid shows all nutrients and the list is read anew.
  void HAYTURBMFILTRELE(const ShownAnimalType& type);
  // The general formulas after a KM or HP value was stored.
  void GLOBEQUATIONS();

public slots:
  void PBKAYDET();
  void PBIPTAL();
  void PBFKAYDET();
  void WIN_HESMAK();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool CELLEDIT(ui::CellEditEvent& e);
  void show_grid();
  // The animal-type list read from the type table, "Tüm Besin Maddeleri" first.
  void fill_animal_types();
  // Every nutrient's row (the grid hidden or shown), no type's filter.
  void show_all_nutrients(bool hide);
  void set_rows(Rows rows, bool hide);
  std::string matrix_text(std::uint32_t field) const;
  int decimals_of_row(std::uint32_t recno) const;
  // Name, price and group as typed against the texts they opened with; false
  // when the price typed was refused (the form then stays open).
  bool take_header_changes();
  // The save question of the closing form; false (İptal) keeps it open.
  bool SONKONT();
  void DOKAYDET();
  void DOIPTAL();

  ARRAYSERVER& matrix_;
  const std::vector<maint::MatrixNutrient>& nutrients_;
  maint::MatrixHandBack& result_;
  std::uint32_t row_ = 0;
  std::shared_ptr<ARRAYSERVER> rows_;
  std::vector<int> decimals_;
  // The matrix field each grid row was read from (its value goes back there).
  std::vector<std::uint32_t> fields_;
  std::size_t empty_values_ = 0;
  std::string old_cell_;
  QString opened_name_, opened_price_, opened_group_;
  ui::NumberField* price_ = nullptr;
  QPointer<QWidget> last_left_;
  bool changed_ = false;
  bool save_as_ = false;
  bool loading_ = false;
};

} // namespace zeva::maint_ui
