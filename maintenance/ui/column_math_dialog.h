#pragma once
// "Kolon Aritmetiği": the operand (a number typed, or a column picked from the
// list) and the operation of the matrix editor's column arithmetic. The
// command reads CVTYPE, COPERAT and CVALUEX after the dialog has closed.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "common/ui/controls.h"
#include "common/ui/typed_numbers.h"
#include "common/usual.h"
#include "platform/ui/dialog.h"

namespace zeva::maint_ui {

class COLONMATHS : public ui::Dialog {
  Q_OBJECT
public:
  // `fields`: the matrix's fields; every one but KOD, YM_ADI, STOKDA and GRUBU
  // is offered as operand column.
  COLONMATHS(QWidget* owner, const std::vector<FieldDesc>& fields);

  std::string CVTYPE = "N";  // "N" a number, "A" a column, "U" cancelled
  std::string COPERAT;       // "+", "-", "*", "/", "K"; empty: no operation
  std::string CVALUEX;       // the trimmed operand text

  QLabel* FIXEDTEXT1 = nullptr;
  ui::XQCOMBOBOX* CBVALAP = nullptr;
  QPushButton* PBARTI_BUTTON = nullptr;
  QPushButton* PBEKSI_BUTTON = nullptr;
  QPushButton* PBCARPI_BUTTON = nullptr;
  QPushButton* PBBOLU_BUTTON = nullptr;
  QPushButton* PBKOP_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;

  // True (and CVTYPE "A") when the text is a column name picked from the list.
  bool ISFLDNAME(const std::string& text);
  // Takes the operand: a typed number becomes an 11-character number with 4
  // decimals (what is no number is refused, the field keeps what it held); a
  // picked column name stays. False after a refusal.
  bool EDITFOCUSCHANGE();

public slots:
  void PBARTI() { operation("+"); }
  void PBEKSI() { operation("-"); }
  void PBCARPI() { operation("*"); }
  void PBBOLU() { operation("/"); }
  void PBKOP() { operation("K"); }
  void PBIPTAL();
  void LISTBOXSELECT() { picked_ = true; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void operation(const char* op);
  std::vector<std::string> names_;
  bool picked_ = false;
  ui::NumberField* operand_ = nullptr;
};

} // namespace zeva::maint_ui
