/*
 * Lays a row of labels under the grid, one under each column in display order, and keeps them
 * lined up. Every section resize, horizontal scroll or viewport resize ends in place(), which
 * sizes the footer and moves each label to its column. set_texts stores the texts and alignment,
 * updates the labels that exist, then places them. Labels are made in place() itself: with more
 * than kAllLabels texts, a label is made only once its column is shown.
 */
#include "common/ui/grid_footer.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

namespace zeva::ui {

GridFooter::GridFooter(Grid* grid, QWidget* parent, int height)
    : QWidget(parent), grid_(grid), viewport_(grid->viewport()), height_(height) {
  setObjectName("FOOTERS");
  font_ = QFont("Arial", 8);
  font_.setBold(true);
  // The lambdas take no arguments, so the signal's index and size values are dropped; place()
  // always recomputes every label.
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
  texts_ = texts;
  alignment_ = alignment;
  // Labels past the texts stay, empty, as they were.
  if (labels_.size() < texts_.size()) labels_.resize(texts_.size(), nullptr);
  for (std::size_t i = 0; i < labels_.size(); ++i)
    if (labels_[i]) {
      labels_[i]->setText(i < texts_.size() ? texts_[i] : QString());
      labels_[i]->setAlignment(alignment_ | Qt::AlignVCenter);
    }
  place();
}

QLabel* GridFooter::label(int column) const {
  // Column 0, a negative one or one past the labels gives null, as does a label whose column was
  // never placed in view.
  return column >= 1 && std::size_t(column) <= labels_.size() ? labels_[std::size_t(column - 1)] : nullptr;
}

void GridFooter::place() {
  const QHeaderView* h = grid_->horizontalHeader();
  // The grid's left edge in the parent's coordinates, plus its frame and any row selector, is
  // where column 1's footer starts.
  const int left = grid_->geometry().x() + grid_->frameWidth() +
                   (grid_->verticalHeader()->isVisible() ? grid_->verticalHeader()->width() : 0);
  setGeometry(0, grid_->geometry().bottom() + 1, parentWidget() ? parentWidget()->width() : width(), height_);
  // Frozen columns stay where they are; the others scroll and hide under them.
  int frozen_right = left;
  for (int i = 0; i < grid_->frozen_columns(); ++i) frozen_right += h->sectionSize(h->logicalIndex(i));
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const int section = h->logicalIndex(int(i));
    const bool frozen = int(i) < grid_->frozen_columns();
    // Fixed columns use their absolute position, because they do not scroll. Scrolling columns use
    // their position in the viewport.
    const int x = left + (frozen ? h->sectionPosition(section) : h->sectionViewportPosition(section));
    // A column cut by the grid's right edge shows its footer once it is whole.
    const int right = std::min(left + grid_->viewport()->width(), width());
    // Example: left 20 and fixed widths 50 and 60 give frozen_right 130, so a scrolled column at x
    // 120 is hidden, since it is partly under the fixed ones.
    const bool shown = frozen || (x >= frozen_right && x + h->sectionSize(section) <= right);
    QLabel*& l = labels_[i];
    if (!l && !shown && texts_.size() > kAllLabels) continue;
    if (!l) {
      l = new QLabel(i < texts_.size() ? texts_[i] : QString(), this);
      l->setFont(font_);
      l->setAlignment(alignment_ | Qt::AlignVCenter);
      l->setObjectName(QString("FOOTER%1").arg(i + 1));
    }
    l->setGeometry(x, 0, h->sectionSize(section), height_);
    l->setVisible(shown);
  }
}

} // namespace zeva::ui

#include "moc_grid_footer.cpp"
