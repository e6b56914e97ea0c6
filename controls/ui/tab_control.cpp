/*
 * Tab widget that filters its own tab bar's events. A left click or double click on a tab marked
 * unselectable in allow_ is consumed before the bar sees it, and key and wheel events on the bar
 * are dropped. The widget's own key handler consumes the Control-key tab switches. APPENDTAB keeps
 * allow_ parallel to the tabs it appends, and tabs added any other way have no entry and count as
 * selectable.
 */
#include "controls/ui/tab_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

namespace zeva::ui {

XTABCONTROL::XTABCONTROL(QWidget* owner, int id, QPoint origin, QSize size) : QTabWidget(owner), id_(id) {
  if (size.isValid()) setGeometry(QRect(origin, size));
  // The filter sits on the bar itself because clicks, keys and wheel turns over the strip reach
  // the bar, not the tab widget.
  tabBar()->installEventFilter(this);
}

int XTABCONTROL::APPENDTAB(const QString& symbol, const QString& caption, QWidget* page, int /*image*/) {
  // One entry per call lines up with the index addTab returns only while every tab is appended
  // through this method.
  allow_.push_back(true);
  if (!page) page = new QWidget;
  page->setObjectName(symbol);
  return addTab(page, caption);
}

XTABCONTROL& XTABCONTROL::PREVENTSELECTION(int index) {
  // An index without an entry is ignored, so a tab added outside APPENDTAB cannot be forbidden.
  if (index >= 0 && index < static_cast<int>(allow_.size())) allow_[index] = false;
  return *this;
}

XTABCONTROL& XTABCONTROL::ALLOWSELECTION(int index) {
  if (index >= 0 && index < static_cast<int>(allow_.size())) allow_[index] = true;
  return *this;
}

bool XTABCONTROL::selectable(int index) const {
  return index < 0 || index >= static_cast<int>(allow_.size()) || allow_[index];
}

bool XTABCONTROL::eventFilter(QObject* watched, QEvent* e) {
  if (watched == tabBar()) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
          // A click outside every tab gives -1 and passes through.
          const int hit = tabBar()->tabAt(me->position().toPoint());
          if (hit >= 0 && !selectable(hit)) return true;  // swallowed: the selection stays
        }
        break;
      }
      case QEvent::KeyPress:
      case QEvent::Wheel:
        return true;  // no keyboard (or wheel) navigation of the strip
      default: break;
    }
  }
  return QTabWidget::eventFilter(watched, e);
}

void XTABCONTROL::keyPressEvent(QKeyEvent* e) {
  // Ctrl+Tab and Ctrl+PageUp/PageDown would move the selection; other keys go
  // on to the owner as usual.
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // Backtab is consumed with or without Control, since Shift+Tab arrives as Key_Backtab.
  if ((ctrl && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_PageUp ||
                e->key() == Qt::Key_PageDown)) ||
      e->key() == Qt::Key_Backtab) {
    e->accept();
    return;
  }
  e->ignore();
}

} // namespace zeva::ui

#include "moc_tab_control.cpp"
