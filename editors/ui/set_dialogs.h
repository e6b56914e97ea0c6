#pragma once
// The dialogs that build and change a multi-mix set: the formulas of a new set
// (KYF_KOD_SECIM), the name of its file (YENIDOSYAWINDOW), production amounts
// (FPROD_IMP_WIND), and formulas added to and taken from a set
// (FEKLE_CIKAR_DWIN with FEKLE_DWIND). They only collect what the user chose;
// the shell (mixes::MultiMix) makes the set from it.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ui/controls.h"
#include "common/ui/editor_grids.h"
#include "editors/ui/form_fields.h"
#include "platform/ui/dialog.h"
#include "mixes/multi_mix.h"

namespace zeva::ui {

// The formula list of the set dialogs: columns "Seç", "Kod" and "Veri Dosyası",
// one row per formula. A press anywhere on a row, and Enter or Space on the
// selected row, flips its check mark, each exactly once.
class FormulaCheckList : public LSTVIEW_ {
  Q_OBJECT
public:
  explicit FormulaCheckList(QWidget* owner);
  // Fills the list afresh, every row unchecked, the first selected.
  void fill(const std::vector<mixes::ListRow>& rows);
  std::vector<mixes::ListRow> rows() const;
  std::vector<std::size_t> checked() const;  // 0-based, in list order
  void check_all(bool on);
  void toggle(int row);

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

// "Yeni Çoklu Karma Seti Seç...": the formulas of a new set and its description.
class KYF_KOD_SECIM : public Dialog {
  Q_OBJECT
public:
  KYF_KOD_SECIM(QWidget* owner, const std::vector<mixes::ListRow>& feed_codes);

  // After OK: the checked rows {1-based position in the list, code, data file}.
  struct Selected {
    std::size_t position;
    std::string code, file;
  };
  std::vector<Selected> AFSELECTED;
  std::string CMBSETTANIM;  // the description, trimmed

  FormulaCheckList* LV_KOD_FADI = nullptr;
  QLabel* FT_ACIKLAMA = nullptr;
  QLineEdit* SLE_TANIM = nullptr;
  QPushButton* PB_HSEC_BUTTON = nullptr;
  QPushButton* PB_HKALDIR_BUTTON = nullptr;
  QPushButton* PB_TAMAM_BUTTON = nullptr;
  QPushButton* PB_IPTAL_BUTTON = nullptr;

public slots:
  void PB_HSEC();
  void PB_HKALDIR();
  void PB_TAMAM();
  void PB_IPTAL();

private:
  std::vector<mixes::ListRow> input_;
};

// "Yeni...": the name of a new set file.
class YENIDOSYAWINDOW : public Dialog {
  Q_OBJECT
public:
  explicit YENIDOSYAWINDOW(QWidget* owner);
  std::string CDOSYA;  // the name as typed; empty until OK

  XQSLE* DOSYAADILINE = nullptr;
  QLabel* FIXEDTEXT1 = nullptr;
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;

public slots:
  void PBTAMAM();
  void PBIPTAL();
};

// "Formül Üretim Miktarları Girişi": one production amount per formula.
class FPROD_IMP_WIND : public Dialog {
  Q_OBJECT
  Q_PROPERTY(bool PRDCHANGE READ PRDCHANGE WRITE set_PRDCHANGE)
public:
  // One row per proposed formula, the amount as given (centred in its cell).
  FPROD_IMP_WIND(QWidget* owner, const std::vector<mixes::AmountRow>& proposed);

  bool PRDCHANGE() const { return changed_; }
  void set_PRDCHANGE(bool on) { changed_ = changed_ || on; }
  // After OK: {code, amount} per row, both trimmed.
  std::vector<mixes::AmountRow> AKPQUANT;

  PRD_BBROWSER* BROWSER = nullptr;
  QPushButton* PB_TAMAM_BUTTON = nullptr;
  QPushButton* PB_IPTAL_BUTTON = nullptr;


public slots:
  void PB_TAMAM();
  void PB_IPTAL();

private:
  bool CELLEDIT(CellEditEvent& e);
  // An amount typed into row `recno` as the grid stores it: 3 decimals,
  // centred in 11 characters; an empty text stays empty (OK asks for it).
  // Nothing, with the reason in *why, for what is no number of tons (a minus
  // sign included) or an amount the set cannot show beside the other rows'.
  std::optional<std::string> typed_amount(std::uint32_t recno, const std::string& typed, std::string* why) const;
  bool changed_ = false;
  bool filling_ = true;
};

// "Eklenecek Formül Seçimi": formulas to add to a set.
class FEKLE_DWIND : public Dialog {
  Q_OBJECT
public:
  FEKLE_DWIND(QWidget* owner, const std::vector<mixes::ListRow>& candidates);
  std::vector<mixes::ListRow> AFSELECTED;  // the checked rows, after OK

  FormulaCheckList* LV_FEKLE = nullptr;
  QPushButton* PB_TAMAM_BUTTON = nullptr;
  QPushButton* PB_IPTAL_BUTTON = nullptr;

public slots:
  void PB_TAMAM();
  void PB_IPTAL();
};

// "Formül Ekle-Çıkar": the set's formulas, with formulas added and taken out.
class FEKLE_CIKAR_DWIN : public Dialog {
  Q_OBJECT
public:
  FEKLE_CIKAR_DWIN(QWidget* owner, const std::vector<mixes::ListRow>& set_rows);

  bool EKLENDI() const { return added_; }
  bool CIKARILDI() const { return removed_; }
  std::vector<mixes::ListRow> AFSELECTED;  // every row of the list, after OK

  FormulaCheckList* DLV_EKLE_CIKAR = nullptr;
  QPushButton* PB_EKLE_BUTTON = nullptr;
  QPushButton* PB_CIKAR_BUTTON = nullptr;
  QPushButton* PB_TAMAM_BUTTON = nullptr;
  QPushButton* PB_IPTAL_BUTTON = nullptr;

  // The registered formulas the add offers: those the list does not hold, so
  // that no formula comes into a set twice.
  std::vector<mixes::ListRow> candidates() const;

public slots:
  void PB_EKLE();
  void PB_CIKAR();
  void PB_TAMAM();
  void PB_IPTAL();

private:
  void REFILLFORMULS(const std::vector<mixes::ListRow>& rows);
  bool added_ = false;
  bool removed_ = false;
};

} // namespace zeva::ui
