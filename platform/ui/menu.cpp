/*
 * Turns a flat MenuTable into Qt menus and an optional toolbar, and answers queries by item id.
 * Popup entries open a menu and EndPopup closes it, so a stack of open popups gives the nesting.
 * Each item's QAction is kept by id and by command name. Triggering it passes the command name to
 * the handler. Toolbar buttons reuse the items' actions, so enabling or checking an item changes
 * its button as well. An event filter on every popup turns F1 into a help request for the
 * highlighted item's help context.
 */
#include "platform/ui/menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <functional>

#include "platform/ui/command.h"
#include "platform/ui/help_display.h"

namespace zeva::ui {

// The popup's name is stored as its command and becomes the QMenu's object name.
MenuEntry popup(int id, const QString& caption, const QString& name, const QString& status, const QString& help) {
  MenuEntry e;
  e.kind = MenuKind::Popup;
  e.id = id;
  e.caption = caption;
  e.command = name;
  e.status = status;
  e.help = help;
  return e;
}

MenuEntry end_popup() {
  MenuEntry e;
  e.kind = MenuKind::EndPopup;
  return e;
}

MenuEntry item(int id, const QString& caption, const QString& command, const QString& status, const QString& key,
               bool enabled, const QString& help) {
  MenuEntry e;
  e.id = id;
  e.caption = caption;
  e.command = command;
  e.status = status;
  e.key = key;
  e.enabled = enabled;
  e.help = help;
  return e;
}

// Built on item, so key, enabled state and help keep item's defaults.
MenuEntry check_item(int id, const QString& caption, const QString& command, const QString& status, bool checked) {
  MenuEntry e = item(id, caption, command, status);
  e.checkable = true;
  e.checked = checked;
  return e;
}

MenuEntry separator() {
  MenuEntry e;
  e.kind = MenuKind::Separator;
  return e;
}

namespace {
// A 16×16 rounded square in `colour` with a darker outline and white bold text. Text of more than
// one character is drawn at 8 px instead of 11 so that "YM" or "Y+B" fits.
QIcon letter_icon(const QString& text, QColor colour) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  QFont f = p.font();
  f.setPixelSize(text.size() > 1 ? 8 : 11);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
  return QIcon(pm);
}

// A picture on white with a green "+" in its corner: a row command that adds
// what the picture shows (not the coloured letter buttons that open windows).
QIcon add_row_icon(const std::function<void(QPainter&)>& draw) {
  // A 13×13 white frame at the top-left, then the picture, then the plus drawn last so it lies on
  // top: bars spanning x 11–13, y 8–16 and x 8–16, y 11–13, crossing around (12, 12).
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(120, 120, 120));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.5, 0.5, 12, 12));
  draw(p);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 140, 0));
  p.drawRect(QRectF(11, 8, 2, 8));
  p.drawRect(QRectF(8, 11, 8, 2));
  return QIcon(pm);
}

// Two dots above and below a bar, inside the add-row frame.
QIcon ratio_icon() {
  return add_row_icon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(6.5, 3.5), 1.4, 1.4);
    p.drawRect(QRectF(2.5, 6, 8, 1.3));
    p.drawEllipse(QPointF(6.5, 9.7), 1.4, 1.4);
  });
}

// A bracket on the left and three small squares beside it, inside the add-row frame.
QIcon group_icon() {
  return add_row_icon([](QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 30), 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(2.5, 2.5), QPointF(2.5, 10.5));  // the bracket that holds them
    p.drawLine(QPointF(2.5, 2.5), QPointF(4, 2.5));
    p.drawLine(QPointF(2.5, 10.5), QPointF(4, 10.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 110, 40));
    p.drawRect(QRectF(5, 3, 3, 3));
    p.drawRect(QRectF(5, 7.5, 3, 3));
    p.drawRect(QRectF(8.8, 5.2, 2.5, 3));
  });
}
} // namespace

// Standard icons come from the application style, or are empty when there is none; the others are
// drawn letters. None, and any value the switch misses, give an empty icon.
QIcon tool_icon(ToolImage image) {
  QStyle* s = QApplication::style();
  auto std_icon = [s](QStyle::StandardPixmap sp) { return s ? s->standardIcon(sp) : QIcon(); };
  switch (image) {
    case ToolImage::None: return {};
    case ToolImage::New: return std_icon(QStyle::SP_FileIcon);
    case ToolImage::Open: return std_icon(QStyle::SP_DialogOpenButton);
    case ToolImage::Close: return std_icon(QStyle::SP_DialogCloseButton);
    case ToolImage::Save: return std_icon(QStyle::SP_DialogSaveButton);
    case ToolImage::Exit: return std_icon(QStyle::SP_BrowserStop);
    case ToolImage::Help: return std_icon(QStyle::SP_DialogHelpButton);
    case ToolImage::Delete: return std_icon(QStyle::SP_TrashIcon);
    case ToolImage::Up: return std_icon(QStyle::SP_ArrowUp);
    case ToolImage::Down: return std_icon(QStyle::SP_ArrowDown);
    case ToolImage::Top: return std_icon(QStyle::SP_MediaSkipBackward);
    case ToolImage::Bottom: return std_icon(QStyle::SP_MediaSkipForward);
    case ToolImage::Cut: return letter_icon("X", QColor(120, 120, 120));
    case ToolImage::Copy: return letter_icon("C", QColor(120, 120, 120));
    case ToolImage::Paste: return letter_icon("V", QColor(120, 120, 120));
    case ToolImage::Add: return letter_icon("+", QColor(0, 140, 0));
    case ToolImage::Solve: return letter_icon("Σ", QColor(0, 90, 170));
    case ToolImage::Report: return letter_icon("R", QColor(150, 80, 0));
    case ToolImage::Editor: return letter_icon("E", QColor(150, 80, 0));
    case ToolImage::Calculator: return letter_icon("=", QColor(80, 80, 160));
    case ToolImage::Ingredients: return letter_icon("YM", QColor(0, 120, 60));
    case ToolImage::Nutrients: return letter_icon("BM", QColor(160, 40, 40));
    case ToolImage::Matrix: return letter_icon("#", QColor(90, 60, 140));
    case ToolImage::Both: return letter_icon("Y+B", QColor(60, 100, 120));
    case ToolImage::AllFormulas: return letter_icon("Σ", QColor(0, 120, 60));
    case ToolImage::Saved: return letter_icon("K", QColor(150, 80, 0));
    case ToolImage::Print: return letter_icon("P", QColor(80, 80, 80));
    case ToolImage::Sort: return letter_icon("↕", QColor(80, 80, 80));
    case ToolImage::Find: return letter_icon("?", QColor(80, 80, 80));
    case ToolImage::Table: return letter_icon("T", QColor(80, 80, 80));
    case ToolImage::AddRatio: return ratio_icon();
    case ToolImage::AddGroup: return group_icon();
  }
  return {};
}

// Popups at the outermost level get the owner as parent and go to top_; nested ones are added to
// the popup on top of the stack. EndPopup on an empty stack is ignored, and separators or items
// outside any popup are dropped.
Menu::Menu(const MenuTable& table, QWidget* owner, Handler handler)
    : QObject(nullptr), owner_(owner), name_(table.name), handler_(std::move(handler)) {
  std::vector<QMenu*> stack;
  for (const MenuEntry& e : table.entries) {
    switch (e.kind) {
      case MenuKind::Popup: {
        auto* m = new QMenu(e.caption, stack.empty() ? owner : stack.back());
        m->setObjectName(e.command);
        m->menuAction()->setStatusTip(e.status);
        m->menuAction()->setWhatsThis(e.help);
        // Every popup is filtered so F1 can be caught while it is open.
        m->installEventFilter(this);
        // A popup's menuAction is also reachable by id (for enable or check), but trigger refuses
        // it because it has a menu.
        if (e.id) by_id_[e.id] = m->menuAction();
        if (stack.empty())
          top_.push_back(m);
        else
          stack.back()->addMenu(m);
        stack.push_back(m);
        break;
      }
      case MenuKind::EndPopup:
        if (!stack.empty()) stack.pop_back();
        break;
      case MenuKind::Separator:
        if (!stack.empty()) stack.back()->addSeparator();
        break;
      case MenuKind::Item: {
        if (stack.empty()) break;  // items live in popups
        QString text = e.caption;
        QAction* a = stack.back()->addAction(text);
        a->setObjectName(e.command);
        a->setStatusTip(e.status);
        a->setWhatsThis(e.help);
        a->setEnabled(e.enabled);
        if (e.checkable) {
          a->setCheckable(true);
          a->setChecked(e.checked);
        }
        // PortableText reads key names such as "Ctrl+S" in English, whatever the locale.
        if (!e.key.isEmpty()) a->setShortcut(QKeySequence(e.key, QKeySequence::PortableText));
        a->setShortcutContext(Qt::WindowShortcut);
        // Each item is registered under its id; a repeated id keeps the later action.
        by_id_[e.id] = a;
        commands_[a] = e.command;
        const QString cmd = e.command;
        connect(a, &QAction::triggered, this, [this, cmd] {
          if (handler_) handler_(cmd);
        });
        // Hovering an item emits its status text, for a status bar to show.
        connect(a, &QAction::hovered, this, [this, a] { emit highlighted(a->statusTip()); });
        break;
      }
    }
  }
  if (!table.toolbar.empty()) {
    toolbar_ = new QToolBar(table.name, owner);
    toolbar_->setObjectName(table.name + "_TOOLBAR");
    toolbar_->setMovable(table.toolbar_bands);
    toolbar_->setIconSize(QSize(16, 16));
    for (const ToolButton& b : table.toolbar) {
      // A button with id 0 stands for a separator; an id with no action is skipped.
      if (b.id == 0) {
        toolbar_->addSeparator();
        continue;
      }
      QAction* target = action(b.id);
      if (!target) continue;
      // The button is the menu item itself, so its enabled state follows the item.
      if (b.image != ToolImage::None) target->setIcon(tool_icon(b.image));
      // Without a tooltip of its own, the button shows the item's text.
      target->setToolTip(b.tooltip.isEmpty() ? target->text() : b.tooltip);
      toolbar_->addAction(target);
    }
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
}

// Top popups and the toolbar are held through QPointer, so those already destroyed with the owner
// are skipped; nested popups are children of top ones and go with them.
Menu::~Menu() {
  delete toolbar_.data();
  for (auto& m : top_) delete m.data();
}

// Top popups already destroyed are left out.
std::vector<QMenu*> Menu::popups() const {
  std::vector<QMenu*> out;
  for (const auto& m : top_)
    if (m) out.push_back(m);
  return out;
}

// Only item actions are listed; popups' menuActions are not in commands_.
QList<QAction*> Menu::actions() const {
  QList<QAction*> out;
  for (const auto& [a, cmd] : commands_) {
    (void)cmd;
    out.push_back(a);
  }
  return out;
}

QAction* Menu::action(int id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

QString Menu::command(int id) const {
  QAction* a = action(id);
  if (!a) return {};
  auto it = commands_.find(a);
  return it == commands_.end() ? QString() : it->second;
}

std::vector<std::pair<int, QString>> Menu::items() const {
  std::vector<std::pair<int, QString>> out;
  for (const auto& [id, a] : by_id_)
    if (auto it = commands_.find(a); it != commands_.end()) out.emplace_back(id, it->second);
  return out;
}

// Linear search; 0 when no item carries the command.
int Menu::id_of_command(const QString& cmd) const {
  for (const auto& [id, a] : by_id_) {
    auto it = commands_.find(a);
    if (it != commands_.end() && it->second == cmd) return id;
  }
  return 0;
}

QString Menu::status_text(int id) const {
  QAction* a = action(id);
  return a ? a->statusTip() : QString();
}

void Menu::enable(int id, bool on) {
  if (QAction* a = action(id)) a->setEnabled(on);
}

bool Menu::is_enabled(int id) const {
  QAction* a = action(id);
  return a && a->isEnabled();
}

// An item not declared checkable becomes checkable here.
void Menu::check(int id, bool on) {
  if (QAction* a = action(id)) {
    a->setCheckable(true);
    a->setChecked(on);
  }
}

// An unknown id, or an action that is not checkable, reads as unchecked.
bool Menu::ISCHECKED(int id) const {
  QAction* a = action(id);
  return a && a->isCheckable() && a->isChecked();
}

// Actions without a shortcut are skipped, so an empty key sequence never matches an item.
int Menu::id_for_key(const QKeySequence& key) const {
  for (const auto& [id, a] : by_id_)
    if (!a->shortcut().isEmpty() && a->shortcut() == key) return id;
  return 0;
}

QString Menu::help_context(int id) const {
  QAction* a = action(id);
  return a ? a->whatsThis().trimmed() : QString();
}

// Only plain F1 is handled. ShortcutOverride is accepted so the key comes to the menu as a
// KeyPress instead of firing a window shortcut. On the KeyPress the topic is taken from the
// highlighted item, else from the nearest popup up the chain that has one; the outermost popup
// reached is closed, which closes the whole cascade. No topic at all falls back to "HelpIndex".
bool Menu::eventFilter(QObject* watched, QEvent* event) {
  auto* m = qobject_cast<QMenu*>(watched);
  if (!m || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // F1 is the menu's key while it is open, not the window's F1 accelerator.
    event->accept();
    return true;
  }
  // The highlighted item's context, else that of its popup or of a popup above.
  QString topic = m->activeAction() ? m->activeAction()->whatsThis().trimmed() : QString();
  QMenu* root = m;
  for (QMenu* p = m; p; p = qobject_cast<QMenu*>(p->parentWidget())) {
    if (topic.isEmpty()) topic = p->menuAction()->whatsThis().trimmed();
    root = p;
  }
  root->close();
  show_help_topic(owner_, topic.isEmpty() ? QStringLiteral("HelpIndex") : topic);
  return true;
}

// False for an unknown id, a disabled action or a popup; otherwise the action is triggered, and
// its triggered connection passes the command to the handler.
bool Menu::trigger(int id) {
  QAction* a = action(id);
  if (!a || !a->isEnabled() || a->menu()) return false;
  a->trigger();
  return true;
}

} // namespace zeva::ui

#include "moc_menu.cpp"
