#pragma once
// The two read-only lists into the open formula's matrix (editors/matrix_views.h):
// "Seçili YM'nin BM Muhtevası", the nutrient content of one ingredient, opened
// from the ingredient rows; "Seçili BM'ye YM Katkıları", each ingredient's
// share of one nutrient in the current solution, opened from the constraint
// rows. Both build their list once, when they open, and change nothing.
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <string>

#include "platform/ui/dialog.h"

namespace zeva::ui {

class BM_MUHT_GOR_WIN : public Dialog {
  Q_OBJECT
public:
  BM_MUHT_GOR_WIN(QWidget* owner, const std::string& ingredient);

  QTreeWidget* LV_BMVALUES = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;

public slots:
  void PBTAMAM();
};

class HYM_KATILIYOR_WIN : public Dialog {
  Q_OBJECT
public:
  // `solution`: the nutrient row's current-solution text.
  HYM_KATILIYOR_WIN(QWidget* owner, const std::string& nutrient, const std::string& solution);

  QTreeWidget* LV_HYEMKATILIYOR = nullptr;
  // Says why there is nothing to list (no solution to take the shares from);
  // hidden while the list shows shares.
  QLabel* FT_COZUMYOK = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;

public slots:
  void PBTAMAM();
};

} // namespace zeva::ui
