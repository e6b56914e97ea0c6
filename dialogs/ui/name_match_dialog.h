#pragma once
// The name-matching dialog "Eşleştirme Diyaloğu": which of the candidates stands
// for a name that is missing where it was looked up. OK ends with 1 and the
// chosen candidate's position, "Altla" (skip) with 2, cancel and the window's
// close with 0. What a match or a skip means is the caller's business.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "formula/reference_data.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

class CB_HSEC : public Dialog {
  Q_OBJECT
public:
  // The name to match and the candidates, in the caller's order.
  CB_HSEC(QWidget* owner, const std::string& name, const std::vector<std::string>& candidates);

  // Position (1-based, in the caller's list) of the candidate chosen with OK; 0
  // after a skip or a cancel.
  unsigned NSELECTED = 0;
  // Removes the cancel button: the user can only match or skip.
  void IPTAL(bool remove);

  QComboBox* CB_HSECBOX = nullptr;  // the control CB_HSEC
  QPushButton* PBTAMAM_BUTTON = nullptr;
  QPushButton* PBIPTAL_BUTTON = nullptr;
  QPushButton* PB_ATLA_BUTTON = nullptr;
  QLabel* FT_BM_UN = nullptr;
  // The candidates in the order shown: caller's position (1-based) and text.
  std::vector<std::pair<unsigned, std::string>> AADAYLAR;

public slots:
  void PBTAMAM();
  void PBIPTAL();
  void PB_ATLA();
};

// Makes the dialog the prompt of every name match (the data-file readers, the
// add dialogs).
void install_name_matching_dialog();

// The installed prompt; without one, a prompt that answers every match with
// "cancelled".
formula::NameMatcher& name_prompt();

} // namespace zeva::ui
