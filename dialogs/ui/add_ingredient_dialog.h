#pragma once
// "Yem Maddesi Ekle": the farm's reference ingredients, one group at a time or
// all of them, ticked by a click and found by typing the first letters of a
// name. "Ekle" appends the ticked ingredients to the formula (adding mode) or
// only hands their codes back in ASECYMKOD, with the tables it listed them
// from (codes-only mode, for the multi-mix window, which adds them to every
// formula of its set itself).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "common/ui/editor_grids.h"
#include "dialogs/ui/pick_dialog.h"
#include "formula/formula_model.h"
#include "formula/reference_data.h"

namespace zeva::ui {

class DATADLGSENSITIVESEARCH : public PickDialog {
  Q_OBJECT
public:
  // The reference tables are read when the dialog is built; when either cannot
  // be opened the opener has said so and the dialog ends at once (show_modal()
  // returns without showing it). In adding mode "Ekle" changes `target`.
  DATADLGSENSITIVESEARCH(QWidget* owner, bool codes_only, formula::Formula& target = formula::sb());

  std::vector<int> ASECYMKOD;     // codes-only mode: the ticked codes, in list order
  // Codes-only mode: the reference tables the codes were listed from, which
  // the caller adds them from. A code is its record's place in the matrix,
  // and another program's save of the matrix while the list was open may
  // have given it to another ingredient: tables read again would add that one.
  formula::ReferenceMatrix listed_matrix;
  formula::NutrientDefinitions listed_definitions;

  bool LKODONLY = false;
  bool LYENIARAMA = false;        // the search text changed since the last search
  std::vector<int> ASECKOD;       // the ticked codes collected by "Ekle"

  QComboBox* CBGROUPS = nullptr;
  SSEARCH_BBROWSER* BROWSER = nullptr;
  QLineEdit* SEARCHFIELD = nullptr;
  QPushButton* SEARCH_BUTTON = nullptr;
  QLabel* FT_ACIKLAMA = nullptr;

  bool CHKSTATUS() { return any_ticked(); }
  // Opens the letter search for a grid column (1-based).
  void SEARCHOPEN(int column);
  bool search_open() const;
  bool CELLEDIT(CellEditEvent& e);

public slots:
  void FILLGYEMMAD();
  void SEARCH();
  void SEARCHCLOSE();
  void SERVERCLOSE() { close_tables(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  Grid* list() const override { return BROWSER; }
  void add_ticked() override;
  void close_tables() override;

private:
  bool search_rows();

  formula::Formula& target_;
  formula::ReferenceMatrix matrix_;
  formula::NutrientDefinitions definitions_;
};

} // namespace zeva::ui
