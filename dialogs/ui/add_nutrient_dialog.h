#pragma once
// "Besin Maddesi Ekleme Diyaloğu": the farm's nutrient definitions, ticked by a
// click or the space key; "Ekle" appends each ticked nutrient to the formula as
// a constraint row whose values come from the reference matrix.
#include <QLabel>
#include <vector>

#include "common/ui/editor_grids.h"
#include "dialogs/add_to_formula.h"
#include "dialogs/ui/pick_dialog.h"
#include "formula/formula_model.h"
#include "formula/reference_data.h"

namespace zeva::ui {

class BBESMADEKLE_DLG : public PickDialog {
  Q_OBJECT
public:
  // The tables are read when the dialog is built; when either cannot be opened
  // the opener has said so and the dialog ends at once. "Ekle" changes `target`.
  explicit BBESMADEKLE_DLG(QWidget* owner, formula::Formula& target = formula::sb());

  BMEKLE_BBROWSER* BROWSER = nullptr;
  QLabel* FT_ACIKLAMA = nullptr;

  bool ANYCHCKED() { return any_ticked(); }

public slots:
  void CHKSELECT();
  void CLOSESERVER() { close_tables(); }

protected:
  Grid* list() const override { return BROWSER; }
  void add_ticked() override;
  void close_tables() override;

private:
  formula::Formula& target_;
  formula::ReferenceMatrix matrix_;
  std::vector<dialogs::NutrientEntry> nutrients_;
};

} // namespace zeva::ui
