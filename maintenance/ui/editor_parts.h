#pragma once
// What the maintenance editors share (the matrix editor, the nutrient and
// animal-type editors): the grid that tells its window about changed rows, the
// editors' grid look, the wait notice for the length of a step, context menus
// for dialog-style editors and the backup question after a save. See docs/maintenance.md ("Editor parts").
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui/messages.h"
#include "common/ui/grid.h"
#include "maintenance/editor_claims.h"
#include "maintenance/group_save.h"
#include "maintenance/ui/dialogs.h"
#include "platform/ui/menu.h"

namespace zeva::maint_ui {

// A grid of a maintenance editor. On each notification kind of `kinds` from
// its server it sets the owner's logical property `flag` (RMCHANGE,
// BMCHANGE, ...: a Q_PROPERTY of the owner, see ui::set_owner_flag), then does
// the grid's own work. A null flag reports nothing.
class EditorGrid : public ui::Grid {
  Q_OBJECT
public:
  EditorGrid(QWidget* owner, const char* flag, std::initializer_list<Notify> kinds);
  std::optional<bool> NOTIFY(ARRAYSERVER& server, Notify kind, const std::string& description) override;

  // Called after the grid's own work for every notification of its server.
  std::function<void(Notify kind)> after_notify;

protected:
  const char* flag_;
  std::vector<Notify> kinds_;
};

// The four change kinds most editors count: deleted, appended, whole data,
// field value (6, 7, 10, -1).
inline constexpr std::initializer_list<Notify> kAllChanges = {Notify::Delete, Notify::Append, Notify::FileChange,
                                                              Notify::FieldChange};

// The editors' grid look: a row selector, the first `frozen` columns fixed when
// scrolling sideways, captions two lines high (32 pixels) in bold 8-point
// Arial, centred, light grey cell lines (190, 190, 190), and rows with an odd
// record number on the `odd_rows` background.
void style_editor_grid(ui::Grid* grid, int frozen, const QColor& odd_rows);

// Opens a column over a field: caption ("\r\n" between its two lines),
// alignment, in-place editing; width in pixels (-1: from the field).
ui::GridColumn* editor_column(ui::Grid* grid, const QString& field, const QString& caption, Qt::Alignment align,
                              bool editable, int width = -1);
// The code column of the editors: centred, 40 pixels wide, bold 8-point Arial.
ui::GridColumn* code_column(ui::Grid* grid, const QString& field, const QString& caption);

// The wait notice for the length of a step: the ALERT (with `text` when given)
// shown centred over `owner` and painted before the step starts, taken down
// (destroyed) by close() or when the scope ends.
class WaitNotice {
public:
  explicit WaitNotice(QWidget* owner, const QString& text = {});
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;
  void close();
  ALERT* alert() const { return alert_; }

private:
  QPointer<ALERT> alert_;
};

// A context menu for a window that is no ChildWindow (the dialog-style
// editors): the right button pops up its first popup; its commands call the
// window's methods by name. The menu belongs to the window.
ui::Menu* attach_context_menu(QWidget* window, const ui::MenuTable& table);

// The editors that hold their rows in a list of their own show them in a grid
// built afresh after each command: the cursor on row `place` (0-based, kept
// inside the list) in column `column`. current_row is the cursor's row
// (0-based), or `count` when there is none.
void show_list(ui::Grid* grid, std::vector<FieldDesc> fields, Rows rows, std::size_t place, int column);
std::size_t current_row(const ui::Grid* grid, std::size_t count);

// Opens an editor window W that claims `tables` while it is open: refused with
// a box naming the window that holds one of them, and null when the window's
// loading (W::POSTINIT, which reports its failures) fails. `show` puts it on
// the screen.
template <class W, class Show>
W* open_claimed(QWidget* shell, const char* caption, std::vector<std::string> tables, W* (*make)(QWidget*),
                Show show) {
  auto claim = std::make_unique<maint::TableClaim>(caption, std::move(tables));
  if (!claim->granted()) {
    INFOBOX(shell, "Uyarı...", claim->refusal_text());
    return nullptr;
  }
  W* w = make(shell);
  w->claim_ = std::move(claim);
  if (!w->POSTINIT()) {
    delete w;
    return nullptr;
  }
  show(w);
  w->BROWSER->setFocus();
  return w;
}

// After an editor saved: "Değişen veritabanı kütükleri yedeklensin mi?"; Yes
// copies the farm's four reference tables into its backup folder as one set
// (maint::backup_reference_tables); a failure is one box with its reason.
void YEDEKLENSINMI(QWidget* owner);

// The save question of a closing editor over its edits: Evet runs `save`
// (false, a save that failed, keeps the editor open), Hayır (and no change at
// all) `drop` when given; false, for İptal, Escape or the box's close button,
// keeps the editor open with its edits.
bool settle_on_close(QWidget* owner, bool changed, std::string_view question, const std::function<bool()>& save,
                     const std::function<void()>& drop = {});

// A farm command or an editor's save begins: what a program that died saving
// left in the open farm's folders is settled and told over `owner`
// (maint::settle_open_farm), before any table is checked, so that a save
// checks the tables against what that settling left. False, told, when it
// could not be settled.
bool farm_settled_first(QWidget* owner);

// The question before a save over tables another program changed since the
// editor read them (maint::save_over_read, which holds nothing while it is
// asked), asked over `owner`; `notice`, when given, is taken down first.
maint::OverwriteTables ask_overwrite(QWidget* owner, WaitNotice* notice = nullptr);

} // namespace zeva::maint_ui
