#pragma once
// The animal-type editors: the codes editor (types and their names, a window
// of its own beside the shell's other windows) and the flags editor (which
// nutrients apply to which type, a child window of the shell with its own
// menu). A type's code, place and flag field coincide, so inserting or
// deleting a type shifts the flag fields of every flag record.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "maintenance/animal_types.h"
#include "maintenance/editor_claims.h"
#include "maintenance/ui/editor_parts.h"
#include "platform/ui/dialog.h"
#include "platform/ui/shell_window.h"

namespace zeva::maint_ui {

ui::MenuTable HT_KODAD_MENU();
ui::MenuTable HT_BMS_MENU();

class HTK_BBROWSER : public EditorGrid {
  Q_OBJECT
public:
  explicit HTK_BBROWSER(QWidget* owner);
};

class HAY_TUR_KOD_WIND : public ui::Dialog {
  Q_OBJECT
public:
  // Opens the editor, shown and modeless; null after a box that says why.
  static HAY_TUR_KOD_WIND* open(QWidget* shell);

  HTK_BBROWSER* BROWSER = nullptr;
  QPushButton* PBKAYDET_BUTTON = nullptr;
  QPushButton* PBCIKIS_BUTTON = nullptr;
  QPushButton* PBYENI_BUTTON = nullptr;
  QPushButton* PBSIL_BUTTON = nullptr;
  QPushButton* PBINS_BUTTON = nullptr;
  ui::Menu* context_menu() const { return menu_; }

  const maint::AnimalTypeList& list() const { return list_; }
  bool HTKCHANGE() const { return list_.changed(); }

public slots:
  void PBYENI();
  void PBINS();
  void PBSIL();
  void PBKAYDET();
  void PBCIKIS();
  void PBIPTAL() { PBCIKIS(); }

protected:
  void on_close() override { claim_.reset(); }

private:
  template <class W, class Show>
  friend W* open_claimed(QWidget*, const char*, std::vector<std::string>, W* (*)(QWidget*), Show);
  explicit HAY_TUR_KOD_WIND(QWidget* shell);
  bool POSTINIT();
  bool CELLEDIT(ui::CellEditEvent& e);
  std::size_t current() const;
  void show_rows(std::size_t place);
  bool SONKONT();
  bool KAYDET();

  maint::AnimalTypeList list_;
  std::unique_ptr<maint::TableClaim> claim_;
  ui::Menu* menu_ = nullptr;
};

// The flag grid: a left click on a flag cell, or Enter or Space on one,
// toggles it; a click shows the column's animal type.
class HTBM_BBROWSER : public EditorGrid {
  Q_OBJECT
public:
  explicit HTBM_BBROWSER(QWidget* owner);
  void MOUSEBUTTONDOWN(ui::GridMouseEvent& e) override;

protected:
  void keyPressEvent(QKeyEvent* e) override;

private:
  void toggle(std::uint32_t recno, int column);
};

class BM_HAYTUR_WIND : public ui::ChildWindow {
  Q_OBJECT
  Q_PROPERTY(bool HTBMCHANGE READ HTBMCHANGE WRITE set_HTBMCHANGE)
public:
  // Opens the editor as a child of the shell; null after a box that says why.
  static BM_HAYTUR_WIND* open(ui::ShellWindow* shell);

  HTBM_BBROWSER* BROWSER = nullptr;
  QLineEdit* SLE_HAYTUR = nullptr;
  QLabel* FIXEDTEXT1 = nullptr;
  QLabel* FIXEDTEXT2 = nullptr;

  bool HTBMCHANGE() const { return changed_; }
  void set_HTBMCHANGE(bool on) { changed_ = on; }
  // Shows the animal type of a grid column (1-based) in SLE_HAYTUR.
  void HTGOSTER(int column);
  const std::vector<std::string>& type_names() const { return data_.type_names; }

public slots:
  void KAYDET();
  void CIKIS();
  void GOTOP();
  void GOBOTTOM();
  void GONEXT();
  void GOPREVIOUS();
  void HELPINDEX();
  void HELPCONTENTS();
  void CONTEXTHELP();
  void HTGOSTER() { HTGOSTER(BROWSER->CURRENTCOLUMN()); }

protected:
  bool QUERYCLOSE() override;
  void on_close() override { claim_.reset(); }
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  template <class W, class Show>
  friend W* open_claimed(QWidget*, const char*, std::vector<std::string>, W* (*)(QWidget*), Show);
  explicit BM_HAYTUR_WIND(ui::ShellWindow* shell);
  bool POSTINIT();
  bool SONKONT();
  // The grid above the line of the animal-type field, which is as wide as the
  // longest type it can show and as high as its face.
  void place_controls();

  maint::FlagEditorData data_;
  std::unique_ptr<maint::TableClaim> claim_;
  bool changed_ = false;
};

} // namespace zeva::maint_ui
