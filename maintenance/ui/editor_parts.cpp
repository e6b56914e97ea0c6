#include "maintenance/ui/editor_parts.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <algorithm>

#include "common/ui/messages.h"
#include "maintenance/backup.h"
#include "maintenance/farms.h"
#include "shared_tables/reference_tables.h"
#include "platform/ui/command.h"
#include "platform/ui/dialog.h"
#include "startup/startup.h"

namespace zeva::maint_ui {

EditorGrid::EditorGrid(QWidget* owner, const char* flag, std::initializer_list<Notify> kinds)
    : ui::Grid(owner), flag_(flag), kinds_(kinds) {}

std::optional<bool> EditorGrid::NOTIFY(ARRAYSERVER& server, Notify kind, const std::string& description) {
  if (flag_ && &server == SERVER() && std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end())
    ui::set_owner_flag(owner(), flag_);
  auto answer = ui::Grid::NOTIFY(server, kind, description);
  if (after_notify && &server == SERVER()) after_notify(kind);
  return answer;
}

void style_editor_grid(ui::Grid* grid, int frozen, const QColor& odd_rows) {
  grid->ENABLESELECTOR(true);
  grid->set_grid_colour(QColor(190, 190, 190));
  grid->set_caption_font(ui::layout_font("Arial", 8, true));
  grid->horizontalHeader()->setFixedHeight(32);
  grid->add_condition(ui::odd_rows(odd_rows));
  grid->set_frozen_columns(frozen);
}

ui::GridColumn* editor_column(ui::Grid* grid, const QString& field, const QString& caption, Qt::Alignment align,
                              bool editable, int width) {
  ui::GridColumn* c = grid->add_column(field);
  if (!c) return nullptr;
  c->caption = caption;
  c->alignment = align | Qt::AlignVCenter;
  c->caption_alignment = Qt::AlignCenter;
  c->editable = editable;
  c->width = width;
  return c;
}

ui::GridColumn* code_column(ui::Grid* grid, const QString& field, const QString& caption) {
  ui::GridColumn* c = editor_column(grid, field, caption, Qt::AlignHCenter, false, 40);
  if (c) c->bold = true;
  return c;
}

WaitNotice::WaitNotice(QWidget* owner, const QString& text) : alert_(new ALERT(owner)) {
  if (!text.isNull()) alert_->AMESS(text);
  alert_->show_centred();
}

WaitNotice::~WaitNotice() { close(); }

void WaitNotice::close() {
  if (alert_) alert_->end_dialog(0);
  alert_ = nullptr;
}

namespace {

// Pops the window's context menu up on the right button.
class ContextMenuFilter : public QObject {
public:
  ContextMenuFilter(QWidget* window, ui::Menu* menu) : QObject(window), menu_(menu) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ContextMenu || !menu_ || menu_->popups().empty()) return false;
    menu_->popups().front()->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
    return true;
  }

private:
  QPointer<ui::Menu> menu_;
};

} // namespace

ui::Menu* attach_context_menu(QWidget* window, const ui::MenuTable& table) {
  QPointer<QWidget> target(window);
  auto* menu = new ui::Menu(table, window, [target](const QString& command) {
    if (target) ui::call_by_name(target, command);
  });
  menu->setParent(window);
  window->installEventFilter(new ContextMenuFilter(window, menu));
  return menu;
}

void show_list(ui::Grid* grid, std::vector<FieldDesc> fields, Rows rows, std::size_t place, int column) {
  const std::size_t count = rows.size();
  auto server = std::make_shared<ARRAYSERVER>(std::move(fields), std::move(rows));
  if (count > 0) server->GOTO(std::uint32_t(std::min(place, count - 1) + 1));
  grid->USE(server);
  grid->set_CURRENTCOLUMN(column);
  grid->setFocus();
}

std::size_t current_row(const ui::Grid* grid, std::size_t count) {
  const int row = grid->GETROWNO();
  return row > 0 ? std::size_t(row - 1) : count;
}

maint::OverwriteTables ask_overwrite(QWidget* owner, WaitNotice* notice) {
  return [owner, notice](const std::string& question) {
    if (notice) notice->close();
    return SORU(owner, "Uyarı...", question);
  };
}

bool farm_settled_first(QWidget* owner) {
  std::string why;
  Notice settled;
  const bool ok = maint::settle_open_farm(&why, &settled);
  show_notice(owner, settled);
  if (!ok) ERRMESS(owner, startup::unsettled_farm_text(why));
  return ok;
}

bool settle_on_close(QWidget* owner, bool changed, std::string_view question, const std::function<bool()>& save,
                     const std::function<void()>& drop) {
  const MsgAnswer a = changed ? SORU3(owner, "Uyarı...", question) : MsgAnswer::No;
  if (a == MsgAnswer::Yes) return save();
  if (a != MsgAnswer::No) return false;
  if (drop) drop();
  return true;
}

void YEDEKLENSINMI(QWidget* owner) {
  if (!SORU(owner, "Duyuru...", "Değişen veritabanı kütükleri yedeklensin mi?\r\n\r\nÖnerilir!")) return;
  std::string why;
  if (!maint::backup_reference_tables(&why)) INFOBOX(owner, "Uyarı...", "Veritabanı yedekleme işlemi başarısız...\r\n\r\n" + why);
}

} // namespace zeva::maint_ui

#include "moc_editor_parts.cpp"
