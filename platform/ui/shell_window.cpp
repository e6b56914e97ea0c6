#include "platform/ui/shell_window.h"
#include "platform/ui/later.h"
#include "platform/ui/message_box.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSessionManager>
#include <QStyle>
#include <QStatusBar>
#include <QTime>
#include <QToolBar>
#include <algorithm>
#include <cstdio>

#include "platform/message_service.h"
#include "platform/ui/command.h"
#include "platform/ui/help_display.h"

namespace zeva::ui {

ShellWindow::ShellWindow(QWidget* parent) : QMainWindow(parent) {
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("MDIAREA");
  setCentralWidget(mdi_);
  clock_ = new QLabel(this);
  clock_->setObjectName("CLOCK");
  clock_->setMinimumWidth(70);
  clock_->setAlignment(Qt::AlignCenter);
  statusBar()->addPermanentWidget(clock_);
  tick_clock();
  connect(&clock_timer_, &QTimer::timeout, this, &ShellWindow::tick_clock);
  clock_timer_.start(1000);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { update_menu(); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
      const bool may_ask = manager.allowsInteraction();
      const bool may_end = session_may_end(may_ask);
      if (may_ask) manager.release();
      if (!may_end) manager.cancel();
    }, Qt::DirectConnection);
}

ShellWindow::~ShellWindow() {
  // Children unregister from the shell as they go, so they go while it is whole.
  show_menu(nullptr);
  QMdiArea* area = mdi_;
  mdi_ = nullptr;
  delete area;
  children_.clear();
}

void ShellWindow::forget_menu(Menu* m) {
  if (m && shown_ == m) show_menu(nullptr);
}

void ShellWindow::open_help(const std::filesystem::path& help_file) {
  delete help_.data();
  help_ = new HelpDisplay(help_guide_path(help_file), this);
}

void ShellWindow::show_help(const QString& topic) {
  if (!help_) open_help({});
  std::string error;
  if (!help_->show_topic(topic, &error)) message_box(this, "Hata...", error, MsgIcon::Stop);
}

void ShellWindow::tick_clock() { clock_->setText(QTime::currentTime().toString("HH:mm:ss")); }

Menu* ShellWindow::set_menu(const MenuTable& table) {
  auto fresh = std::make_unique<Menu>(table, this, [this](const QString& cmd) { dispatch(cmd); });
  connect(fresh.get(), &Menu::highlighted, this, &ShellWindow::STATUSMESSAGE);
  forget_menu(menu_.get());
  // The old menu may be running the very command that replaces it: it goes
  // when control is back in the event loop.
  if (menu_) {
    Menu* old = menu_.release();
    old->setParent(this);  // gone with the shell at the latest
    old->deleteLater();
  }
  menu_ = std::move(fresh);
  update_menu();
  // A child's menu on screen takes the new menu's popups beside its own.
  if (shown_ && shown_ != menu_.get()) show_menu(shown_);
  return menu_.get();
}

void ShellWindow::update_menu() {
  if (!mdi_) return;
  Menu* want = menu_.get();
  if (auto* child = qobject_cast<ChildWindow*>(active_child()); child && child->own_menu() && !child->is_closed())
    want = child->own_menu();
  if (want != shown_) show_menu(want);
}

void ShellWindow::show_menu(Menu* m) {
  if (shown_) {
    for (QAction* a : shown_->actions()) removeAction(a);
    if (QToolBar* tb = shown_->toolbar()) {
      removeToolBar(tb);
      tb->hide();
    }
  }
  menuBar()->clear();
  shown_ = m;
  if (!m) return;
  for (QMenu* p : m->popups()) menuBar()->addMenu(p);
  if (m != menu_.get()) {
    const QList<QAction*> own = menuBar()->actions();
    QAction* help = own.isEmpty() ? nullptr : own.back();
    for (QMenu* p : popups_beside_child_menu()) menuBar()->insertMenu(help, p);
  }
  // The actions also sit on the shell so that their accelerators work while no
  // menu is open.
  addActions(m->actions());
  if (QToolBar* tb = m->toolbar()) {
    addToolBar(Qt::TopToolBarArea, tb);
    tb->show();
  }
}

QWidget* ShellWindow::active_child() const {
  if (!mdi_) return nullptr;
  QMdiSubWindow* sub = mdi_->currentSubWindow();
  if (!sub) sub = mdi_->activeSubWindow();
  return sub ? sub->widget() : nullptr;
}

Dispatched ShellWindow::dispatch(const QString& command) {
  if (QWidget* child = active_child()) {
    if (has_command(child, command)) {
      call_by_name(child, command);
      return Dispatched::Child;
    }
    if (auto* cw = qobject_cast<ChildWindow*>(child); cw && !cw->is_closed() && cw->MENUCOMMAND(command))
      return Dispatched::Child;
  }
  if (has_command(this, command)) {
    call_by_name(this, command);
    return Dispatched::Shell;
  }
  if (MENUCOMMAND(command)) return Dispatched::Shell;
  if (WindowRegistry::instance().contains(command)) return open_window_class(command);
  std::fprintf(stderr, "zeva: no window answers the command %s\n", command.toUtf8().constData());
  return Dispatched::Unknown;
}

bool ShellWindow::answers(const QString& command) const { return has_command(this, command); }

bool ShellWindow::resolves(const QString& command) const {
  return answers(command) || WindowRegistry::instance().contains(command);
}

Dispatched ShellWindow::open_window_class(const QString& class_name) {
  if (QWidget* open = GETDWINDOW(class_name)) {
    bring_forward(open);
    return Dispatched::Raised;
  }
  QWidget* w = WindowRegistry::instance().create(class_name, this);
  if (!w) return Dispatched::Unknown;
  if (w->objectName().isEmpty()) w->setObjectName(class_name);
  if (auto* dlg = qobject_cast<QDialog*>(w)) {
    if (dlg->isModal() || !dlg->testAttribute(Qt::WA_DeleteOnClose)) {
      QPointer<QDialog> guard(dlg);
      dlg->exec();
      delete guard.data();
    } else {
      dlg->show();
    }
    return Dispatched::Opened;
  }
  open_child(w);
  return Dispatched::Opened;
}

void ShellWindow::ADDCHILD(QWidget* window) {
  if (!window) return;
  for (const auto& c : children_)
    if (c == window) return;
  children_.emplace_back(window);
  emit children_changed();
}

void ShellWindow::DELETECHILD(QWidget* window) {
  const bool listed =
      std::any_of(children_.begin(), children_.end(), [window](const QPointer<QWidget>& c) { return c == window; });
  std::erase_if(children_, [window](const QPointer<QWidget>& c) { return c.isNull() || c == window; });
  if (listed) emit children_changed();
}

std::vector<QWidget*> ShellWindow::children_list() const {
  std::vector<QWidget*> out;
  for (const auto& c : children_)
    if (c) out.push_back(c);
  return out;
}

QWidget* ShellWindow::GETDWINDOW(const QString& class_name) const {
  for (const auto& c : children_) {
    if (!c || c->objectName() != class_name) continue;
    if (auto* cw = qobject_cast<ChildWindow*>(c.data()); cw && cw->is_closed()) continue;
    return c;
  }
  return nullptr;
}

QMdiSubWindow* ShellWindow::open_child(QWidget* window, bool keep_size) {
  QMdiSubWindow* sub = mdi_->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  if (!window->windowIcon().isNull()) sub->setWindowIcon(window->windowIcon());
  if (!keep_size) {
    sub->resize(mdi_->viewport()->size());
  }
  sub->move(0, 0);
  ADDCHILD(window);
  sub->show();
  mdi_->setActiveSubWindow(sub);
  update_menu();
  return sub;
}

void ShellWindow::bring_forward(QWidget* window) {
  if (!window) return;
  auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
  if (sub) {
    if (sub->isMinimized()) sub->showNormal();
    sub->show();
    window->show();
    mdi_->setActiveSubWindow(sub);
  } else {
    window->show();
    window->raise();
    window->activateWindow();
  }
  update_menu();
}

void ShellWindow::CLOSECHILDREN() {
  if (children_.empty()) return;
  std::vector<QPointer<QWidget>> walk = children_;
  for (auto& c : walk)
    if (c) c->hide();
  for (auto& c : walk) {
    if (!c) continue;
    if (auto* cw = qobject_cast<ChildWindow*>(c.data()))
      cw->end_window();
    else if (auto* sub = qobject_cast<QMdiSubWindow*>(c->parentWidget()))
      sub->close();
    else
      c->close();
  }
  // A child that refused its close query stays listed (and is shown again).
  std::erase_if(children_, [](const QPointer<QWidget>& c) {
    if (c.isNull()) return true;
    if (auto* cw = qobject_cast<ChildWindow*>(c.data())) return cw->is_closed();
    return !c->isVisible() && !c->parentWidget();
  });
  for (auto& c : children_)
    if (c) c->show();
  update_menu();
}

void ShellWindow::CLOSECHILDREN2(const QString& keep_class) {
  std::vector<QPointer<QWidget>> walk = children_;
  for (auto& c : walk)
    if (c) c->hide();
  for (auto& c : walk) {
    if (!c || c->objectName() == keep_class) continue;
    if (auto* cw = qobject_cast<ChildWindow*>(c.data()))
      cw->end_window();
    else
      c->close();
    DELETECHILD(c);
  }
  std::erase_if(children_, [](const QPointer<QWidget>& c) { return c.isNull(); });
  // The window kept is shown again: hidden inside its frame it would stay an
  // empty frame once the windows in front of it are gone.
  for (auto& c : children_)
    if (c) c->show();
  update_menu();
}

void ShellWindow::WINDOWTILE() { mdi_->tileSubWindows(); }
void ShellWindow::WINDOWCASCADE() {
  // Qt's own cascade sizes each child to its size hint, which leaves an editor
  // a bare title bar. Here every child keeps three quarters of the area (less
  // when many are open, never less than it needs), one title bar below and to
  // the right of the one under it; the active child ends on top.
  QList<QMdiSubWindow*> subs;
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::StackingOrder))
    if (sub->isVisible() && !sub->isMinimized()) subs << sub;
  if (subs.isEmpty()) return;
  QMdiSubWindow* active = mdi_->activeSubWindow();
  const QSize area = mdi_->viewport()->size();
  const int step = std::max(subs.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front()), 20);
  const int n = int(subs.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = subs[i];
    if (sub->isMaximized() || sub->isShaded()) sub->showNormal();
    const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
    const int w = std::max(std::min(area.width() * 3 / 4, area.width() - (n - 1) * step), least.width());
    const int h = std::max(std::min(area.height() * 3 / 4, area.height() - (n - 1) * step), least.height());
    sub->setGeometry(i * step, i * step, w, h);
    sub->raise();
  }
  if (active) mdi_->setActiveSubWindow(active);
}
void ShellWindow::WINDOWICON() {
  // Lines the minimised children up along the bottom of the area.
  int x = 0;
  for (QMdiSubWindow* sub : mdi_->subWindowList()) {
    if (!sub->isMinimized()) continue;
    sub->move(x, mdi_->viewport()->height() - sub->height());
    x += sub->width();
  }
}

void ShellWindow::STATUSMESSAGE(const QString& text) { statusBar()->showMessage(text); }

QString ShellWindow::status_text() const { return statusBar()->currentMessage(); }

bool ShellWindow::session_may_end(bool may_ask) {
  if (!may_ask) return true;
  if (!QUERYCLOSE()) return false;
  closing_agreed_ = true;
  return true;
}

void ShellWindow::closeEvent(QCloseEvent* event) {
  if (!closing_agreed_ && !QUERYCLOSE()) {
    event->ignore();
    return;
  }
  CLOSECHILDREN();
  event->accept();
}

// ---------------------------------------------------------------------------

ChildWindow::ChildWindow(ShellWindow* shell, const QString& class_name)
    : QWidget(nullptr), shell_(shell), class_name_(class_name) {
  setObjectName(class_name);
  setFont(dialog_font());
}

ChildWindow::~ChildWindow() {
  if (shell_) {
    shell_->DELETECHILD(this);
    shell_->forget_menu(menu_.get());
    shell_->forget_menu(context_.get());
    later(shell_.data(), [shell = shell_.data()] { shell->update_menu(); });
  }
}

Menu* ChildWindow::set_menu(const MenuTable& table) {
  QWidget* owner = shell_ ? static_cast<QWidget*>(shell_) : static_cast<QWidget*>(this);
  std::unique_ptr<Menu> old = std::move(menu_);
  menu_ = std::make_unique<Menu>(table, owner, [this](const QString& cmd) {
    if (!send(cmd) && shell_) shell_->dispatch(cmd);
  });
  if (shell_) {
    connect(menu_.get(), &Menu::highlighted, shell_.data(), &ShellWindow::STATUSMESSAGE);
    shell_->forget_menu(old.get());
    shell_->update_menu();
  }
  if (old) {  // it may be running this very command
    Menu* m = old.release();
    m->setParent(this);
    m->deleteLater();
  }
  return menu_.get();
}

Menu* ChildWindow::set_context_menu(const MenuTable& table) {
  context_ = std::make_unique<Menu>(table, this, [this](const QString& cmd) {
    if (!send(cmd) && shell_) shell_->dispatch(cmd);
  });
  return context_.get();
}

void ChildWindow::popup_context_menu(const QPoint& global_pos) {
  if (context_ && !context_->popups().empty()) context_->popups().front()->popup(global_pos);
}

void ChildWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (context_) {
    popup_context_menu(event->globalPos());
    event->accept();
    return;
  }
  QWidget::contextMenuEvent(event);
}

bool ChildWindow::send(const QString& command) { return call_by_name(this, command) || MENUCOMMAND(command); }

bool ChildWindow::answers(const QString& command) const { return has_command(this, command); }

bool ChildWindow::resolves(const QString& command) const {
  return answers(command) || (shell_ && shell_->resolves(command));
}

void ChildWindow::STATUSMESSAGE(const QString& text) {
  if (shell_) shell_->STATUSMESSAGE(text);
}

bool ChildWindow::end_window() {
  if (closed_) return true;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    sub->close();
    return closed_;
  }
  close();
  return closed_;
}

void ChildWindow::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  if (!QUERYCLOSE()) {
    event->ignore();
    return;
  }
  closed_ = true;
  on_close();
  event->accept();
  if (shell_) {
    shell_->DELETECHILD(this);
    shell_->update_menu();  // a closed child's menu is never shown
  }
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->isVisible()) {
    // Closed directly rather than through its frame: close the frame as well.
    later(sub, [sub] { sub->close(); });
  }
}

} // namespace zeva::ui

#include "moc_shell_window.cpp"
