#pragma once
// A footer line under a grid: one text under each column, following the
// columns as they are resized and scrolled. The grid component of the Windows platform
// drew footers itself; the grid here leaves them to this row of labels, which
// the window places under the grid.
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <vector>

#include "common/ui/grid.h"

namespace zeva::ui {

class GridFooter : public QWidget {
  Q_OBJECT
public:
  // A child of `parent` (the grid's window); `height` in pixels.
  GridFooter(Grid* grid, QWidget* parent, int height = 18);

  // The texts, one per open column in display order ("" for none).
  void set_texts(const std::vector<QString>& texts, Qt::Alignment alignment = Qt::AlignCenter);
  std::vector<QString> texts() const { return texts_; }
  // The label under a column (1-based; "FOOTERn"); null when out of range or
  // when the column has not been in view yet in a grid of many columns (one of
  // a thousand gets labels only for those it shows).
  QLabel* label(int column) const;
  // Under the grid, each label under its column (called on every resize of the window).
  void place();

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  Grid* grid_;
  QWidget* viewport_;  // the grid's, known without asking a grid that may be going
  int height_;
  QFont font_;  // of the labels
  std::vector<QString> texts_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  std::vector<QLabel*> labels_;  // one per text; beyond kAllLabels null until its column is in view
  static constexpr std::size_t kAllLabels = 64;
};

} // namespace zeva::ui
