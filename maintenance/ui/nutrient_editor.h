#pragma once
// The nutrient-definitions editor: the open farm's nutrients in a grid, each
// row defined in the definition dialog, rows appended, inserted, deleted and
// moved with the buttons and the context menu; the save writes the nutrient
// and flag tables and rebuilds the matrix when its columns change. A window of
// its own beside the shell's other windows (not in the shell's child list).
#include <QPushButton>
#include <memory>

#include "maintenance/editor_claims.h"
#include "maintenance/nutrient_definitions.h"
#include "maintenance/ui/editor_parts.h"
#include "platform/ui/dialog.h"

namespace zeva::maint_ui {

inline constexpr int kMoveItem = 17594;  // "&Kaydır", enabled by a choice

ui::MenuTable BM_ED_CONT_MENU();

class BM2_BBROWSER : public EditorGrid {
  Q_OBJECT
public:
  explicit BM2_BBROWSER(QWidget* owner);
};

class BM_EDIT_WIN : public ui::Dialog {
  Q_OBJECT
public:
  // Opens the editor over the open farm's tables, shown and modeless. Null,
  // after a box that says why, when another editor holds its tables or a table
  // cannot be read.
  static BM_EDIT_WIN* open(QWidget* shell);

  BM2_BBROWSER* BROWSER = nullptr;
  QPushButton* PBKAYDET_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QPushButton* PBSIL_BUTTON = nullptr;
  QPushButton* PBEKLE_BUTTON = nullptr;
  QPushButton* PBGIR_BUTTON = nullptr;
  ui::Menu* context_menu() const { return menu_; }

  const maint::NutrientList& list() const { return list_; }
  bool BMCHANGE() const { return list_.rows_changed(); }
  bool ALAN3DEG() const { return list_.structure_changed(); }

public slots:
  void BMEDIT();
  void PBEKLE();
  void PBGIR();
  void PBSIL();
  void BMSSEC();
  void BMSKAYDIR();
  void PBKAYDET();
  void PBIPTAL();

protected:
  void on_close() override { claim_.reset(); }

private:
  template <class W, class Show>
  friend W* open_claimed(QWidget*, const char*, std::vector<std::string>, W* (*)(QWidget*), Show);
  explicit BM_EDIT_WIN(QWidget* shell);
  bool POSTINIT();
  // The row of the cell cursor (0-based); the list's size when there is none.
  std::size_t current() const;
  // Shows the rows again, the cursor on `place` in the column it was in.
  void show_rows(std::size_t place);
  // The save question of a closing editor; false (İptal, a failed save) keeps it open.
  bool SONKONT();
  bool save();

  maint::NutrientList list_;
  std::unique_ptr<maint::TableClaim> claim_;
  ui::Menu* menu_ = nullptr;
};

} // namespace zeva::maint_ui
