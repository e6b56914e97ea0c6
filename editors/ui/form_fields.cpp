#include "editors/ui/form_fields.h"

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
    if (key == Qt::Key_Return || key == Qt::Key_Enter || (arrows_ && key == Qt::Key_Down)) return move(true);
    if (arrows_ && key == Qt::Key_Up) return move(false);
    return false;
  }

private:
  bool move(bool forward) {
    for (QWidget* w = edit_;;) {
      w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
      if (!w || w == edit_) return false;
      if (w->window() == edit_->window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
      }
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
