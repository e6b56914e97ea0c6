#pragma once
// Group and combination rows of a formula: the window "Grup + Kombinasyon
// Penceresi" that defines one such row (its kind, its name and every
// ingredient's factor), its help dialog, and the two fill dialogs it opens: the
// group members dialog and the combination dialog. None of them changes the
// formula; the caller builds or rewrites the row from what the window returns.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <optional>
#include <string>
#include <vector>

#include "common/ui/editor_grids.h"
#include "formula/formula_model.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

// The opening values of the group and combination window, as the nutrient
// window passes them.
struct GroupWindowOpening {
  std::string mode;    // "E" adding, "D" changing
  int row = 0;         // adding: the caller's current grid row; changing: the row changed (1-based)
  int rows = 0;        // the number of constraint rows of the formula
  std::string suffix;  // changing: "_Grp" or "_Kmb"
  std::string name;    // changing: the row's name without its suffix

  static GroupWindowOpening adding(int current_row, int rows) { return {"E", current_row, rows, {}, {}}; }
  static GroupWindowOpening changing(int row, int rows, std::string suffix, std::string name) {
    return {"D", row, rows, std::move(suffix), std::move(name)};
  }
};

class GRP_KMB_WIND : public Dialog {
  Q_OBJECT
  Q_PROPERTY(bool GIRDEG READ GIRDEG WRITE set_GIRDEG)
public:
  GRP_KMB_WIND(QWidget* owner, const GroupWindowOpening& opening, const formula::Formula& formula = formula::sb());

  // One ingredient of the formula with its factor in the row.
  struct FactorRow {
    int KOD = 0;
    std::string NAME;
    std::string KOM1;  // 11 characters with 4 decimals, or empty
  };

  int IGOK = 0;                  // 0 group, 1 combination
  int RESULT = 0;                // 1 after "Tamam" with a change
  std::vector<FactorRow> ADATA;  // one row per ingredient, in formula order
  std::string SGK_NAME;          // the row name, with "_Grp" or "_Kmb"
  bool LGK_DEG = false;          // something was changed

  bool GIRDEG() const { return LGK_DEG; }
  void set_GIRDEG(bool on) { LGK_DEG = on; }

  QGroupBox* GROUPBOX1 = nullptr;
  QRadioButton* RBGRUP = nullptr;
  QRadioButton* RBKOMB = nullptr;
  GK_UYG_BBROWSER* BROWSER = nullptr;
  QLabel* FT_GKBASLIK = nullptr;
  QLineEdit* SLE_GKADI = nullptr;
  QPushButton* PBFILL0_BUTTON = nullptr;
  QPushButton* PBINF_BUTTON = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;

  // The factor column as it stands.
  formula::Texts factors() const;
  bool CELLEDIT(CellEditEvent& e);

public slots:
  void PBFILL0();
  void PBINF();
  void PBTAMAM();
  void PBIPTAL();

private:
  void kind_clicked(bool group);
  void set_factors(const formula::Texts& f);

  const formula::Formula& formula_;
  int target_row_ = 0;
  int rows_ = 0;
  std::string stored_suffix_;  // of the row being changed
  std::string filled_as_;      // "_Grp" or "_Kmb" after a fill
  bool group_ = true;          // the kind the radio buttons stand on
};

// The help of the group and combination window: the steps of the procedure.
class GRUP_KOMB_UYG_DLG : public Dialog {
  Q_OBJECT
public:
  explicit GRUP_KOMB_UYG_DLG(QWidget* owner);
  QLabel* FT_ACIKLAMA = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  // The help text, lines joined by "\r\n".
  static std::string text();

public slots:
  void PBTAMAM() { end_dialog(1); }
};

// "Grup Yem Maddeleri Seçimi": the members of a group, at least two. Opened on
// a row, it starts with that row's members ticked.
class GRUP_BELIR_DLG : public Dialog {
  Q_OBJECT
  Q_PROPERTY(bool CHKDEG READ chkdeg WRITE set_CHKDEG)
public:
  GRUP_BELIR_DLG(QWidget* owner, int row, const formula::Formula& formula = formula::sb());

  int RESULT = 0;
  bool LGRPBDEG = false;            // the ticks were changed
  std::vector<unsigned> ANSELECTED;  // ticked rows (ingredient positions, 1-based)

  bool chkdeg() const { return LGRPBDEG; }
  void set_CHKDEG(bool on) { LGRPBDEG = on; }

  GRPBELIRLE_BBROWSER* BROWSER = nullptr;
  QPushButton* PBKAYDET_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QLabel* FT_ACIKLAMA = nullptr;

  std::size_t GETTOTSELNO();

public slots:
  void PBKAYDET();
  void PBIPTAL();
  void CHKSELECT();

private:
  void GSELECTED(int row);
  void SONKONT();
  void DOKAYDET();
  void DOIPTAL();
};

// "Kombinasyon Belirleme Diyalogu": the two ingredients of a combination and
// the multiple ("Kat") of each. Opened on a row, it starts with that row's
// ingredients and multiples.
class KOMB_BELIR_DLG : public Dialog {
  Q_OBJECT
  Q_PROPERTY(bool GIRDEG READ girdeg WRITE set_GIRDEG)
public:
  KOMB_BELIR_DLG(QWidget* owner, int row, const formula::Formula& formula = formula::sb());

  struct CombinationRow {
    int YMKOD = 0;
    std::string INGNAME;
    std::string AGRKAT;
  };

  int RESULT = 0;
  bool LDLGDEG = false;
  std::vector<CombinationRow> AKMBDATA;  // the two rows after acceptance

  bool girdeg() const { return LDLGDEG; }
  void set_GIRDEG(bool on) { LDLGDEG = on; }

  YK_DLG_BBROWSER* BROWSER = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QLabel* FT_ACIKLAMA = nullptr;
  QLabel* FT_ACIKBASLIK = nullptr;
  QLabel* FIXEDTEXT2 = nullptr;

  static std::string instructions();
  bool CELLEDIT(CellEditEvent& e);

public slots:
  void PBTAMAM();
  void PBIPTAL();

private:
  // The first empty cell in the order OK tests them: {row, column}, or {0, 0}.
  std::pair<int, int> first_missing() const;
  void SONKONT();
  void DOKAYDET();
  bool DOIPTAL();

  const formula::Formula& formula_;
  std::optional<int> chosen_code_;  // of the name being written into a row
};

} // namespace zeva::ui
