#include "controls/ui/bitmap_button_classes.h"

namespace zeva::ui {

IMAGEBUTTON::IMAGEBUTTON(QWidget* owner, int id, QPoint origin, QSize size, const QString& caption)
    : QPushButton(caption, owner), id_(id) {
  if (size.isValid()) setGeometry(QRect(origin, size));
  setIconSize(QSize(16, 16));
}

void IMAGEBUTTON::set_caption_position(CaptionPosition p) {
  position_ = p;
  // Right: the image at the left side, the caption to its right (the push
  // button's own layout).
  setLayoutDirection(Qt::LeftToRight);
}

void IMAGEBUTTON::set_image_list(std::vector<std::shared_ptr<const Icon>> images) {
  images_ = std::move(images);
  if (images_.empty() || !images_.front()) {
    setIcon(QIcon());
    return;
  }
  // Pictures stored at 32 x 32 go into the 16 x 16 list scaled down.
  setIcon(QIcon(images_.front()->pixmap().scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace zeva::ui

#include "moc_bitmap_button_classes.cpp"
