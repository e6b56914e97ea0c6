#pragma once
// The fixed pieces of the report pad: the pad menu with its toolbar and keys,
// the context menu of the text control, the pad icon and the margin dialog.
#include <QIcon>
#include <QLineEdit>

#include "common/ui/typed_numbers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"

namespace zeva::ui {

inline constexpr int kPadSaveItem = 29866; // "&Kaydet": disabled until the text changes

// The menu the shell shows while report pads are open.
MenuTable STANDARDPADMENU();
// Builds the pad menu on the shell: the table, the pictures the standard set
// lacks, and "&Kaydet" disabled.
class Menu* install_pad_menu(class ShellWindow* shell);
// The context menu of a pad's text control.
MenuTable ED_CONT_MENU();
// The pad icon (a small green notepad), for pads and the margin dialog.
QIcon IDI_COCPADICON();

class PADWIN;

// "Sayfa Marjı": left margin and right margin position, in inches.
class MARGINDIALOG : public Dialog {
  Q_OBJECT
public:
  explicit MARGINDIALOG(PADWIN* owner);

  QLineEdit* DCSLELM() const { return slelm_; }
  QLineEdit* DCSLERM() const { return slerm_; }

public slots:
  void PBOK();
  void PBCANCEL();
  void POSTINIT();

private:
  PADWIN* owner_;
  QLineEdit* slelm_ = nullptr;
  QLineEdit* slerm_ = nullptr;
  NumberField* left_ = nullptr;   // inches, no minus sign
  NumberField* right_ = nullptr;
};

} // namespace zeva::ui
