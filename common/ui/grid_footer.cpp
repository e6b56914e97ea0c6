#include "common/ui/grid_footer.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

namespace zeva::ui {

GridFooter::GridFooter(Grid* grid, QWidget* parent, int height)
    : QWidget(parent), grid_(grid), viewport_(grid->viewport()), height_(height) {
  setObjectName("FOOTERS");
  connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { place(); });
  connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  // The grid lays its viewport out after the window's resize: follow it.
  viewport_->installEventFilter(this);
}

bool GridFooter::eventFilter(QObject* o, QEvent* e) {
  if (o == viewport_ && e->type() == QEvent::Resize) place();
  return QWidget::eventFilter(o, e);
}

void GridFooter::set_texts(const std::vector<QString>& texts, Qt::Alignment alignment) {
  QFont bold("Arial", 8);
  bold.setBold(true);
  while (labels_.size() < texts.size()) {
    auto* l = new QLabel(this);
    l->setFont(bold);
    l->setObjectName(QString("FOOTER%1").arg(labels_.size() + 1));
    l->show();
    labels_.push_back(l);
  }
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    labels_[i]->setText(i < texts.size() ? texts[i] : QString());
    labels_[i]->setAlignment(alignment | Qt::AlignVCenter);
  }
  place();
}

std::vector<QString> GridFooter::texts() const {
  std::vector<QString> t;
  for (const QLabel* l : labels_) t.push_back(l->text());
  return t;
}

QLabel* GridFooter::label(int column) const {
  return column >= 1 && std::size_t(column) <= labels_.size() ? labels_[std::size_t(column - 1)] : nullptr;
}

void GridFooter::place() {
  const QHeaderView* h = grid_->horizontalHeader();
  const int left = grid_->geometry().x() + grid_->frameWidth() +
                   (grid_->verticalHeader()->isVisible() ? grid_->verticalHeader()->width() : 0);
  setGeometry(0, grid_->geometry().bottom() + 1, parentWidget() ? parentWidget()->width() : width(), height_);
  // Frozen columns stay where they are; the others scroll and hide under them.
  int frozen_right = left;
  for (int i = 0; i < grid_->frozen_columns(); ++i) frozen_right += h->sectionSize(h->logicalIndex(i));
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const int section = h->logicalIndex(int(i));
    const bool frozen = int(i) < grid_->frozen_columns();
    const int x = left + (frozen ? h->sectionPosition(section) : h->sectionViewportPosition(section));
    // A column cut by the grid's right edge shows its footer once it is whole.
    const int right = std::min(left + grid_->viewport()->width(), width());
    labels_[i]->setGeometry(x, 0, h->sectionSize(section), height_);
    labels_[i]->setVisible(frozen || (x >= frozen_right && x + h->sectionSize(section) <= right));
  }
}

} // namespace zeva::ui

#include "moc_grid_footer.cpp"
