#include "editors/ui/form_fields.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace zeva::ui {

namespace {

// Moves the focus from the field along its window's focus chain.
class FormKeys : public QObject {
public:
  FormKeys(QLineEdit* edit, bool arrows) : QObject(edit), edit_(edit), arrows_(arrows) {}

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != edit_ || e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      QWidget* next = neighbour(true);
      if (!next || qobject_cast<QAbstractButton*>(next)) return false;  // the default button's
      next->setFocus(Qt::TabFocusReason);
      return true;
    }
    if (arrows_ && (key == Qt::Key_Down || key == Qt::Key_Up)) {
      const bool forward = key == Qt::Key_Down;
      QWidget* next = neighbour(forward);
      if (!next) return false;
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    return false;
  }

private:
  // The next (or previous) control of the window that takes the focus by Tab.
  QWidget* neighbour(bool forward) const {
    for (QWidget* w = edit_;;) {
      w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
      if (!w || w == edit_) return nullptr;
      if (w->window() == edit_->window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
        return w;
    }
  }
  QLineEdit* edit_;
  bool arrows_;
};

} // namespace

void form_field(QLineEdit* edit, bool arrows) { edit->installEventFilter(new FormKeys(edit, arrows)); }

QLineEdit* form_edit(Dialog* d, const char* name, int x, int y, int w, int h, bool read_only) {
  auto* e = new QLineEdit(d);
  e->setObjectName(name);
  e->setReadOnly(read_only);
  if (read_only) e->setFocusPolicy(Qt::NoFocus);
  d->place_du(e, x, y, w, h);
  form_field(e);
  return e;
}

QLabel* form_label(Dialog* d, const char* name, const char* caption, int x, int y, int w, int h) {
  auto* l = new QLabel(QString::fromUtf8(caption), d);
  l->setObjectName(name);
  l->setWordWrap(h > 14);
  d->place_du(l, x, y, w, h);
  return l;
}

} // namespace zeva::ui
