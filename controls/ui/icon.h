#pragma once
// Icons and bitmaps of the programs. Every picture has a resource name; a class
// named like the picture creates it (ICOOKUP, HEPSECUP, TUVOAPP, ...). The
// pictures are drawn in code at their stored size, so the programs carry no
// image files. Resource names are matched without regard to case.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zeva::ui {

struct PictureInfo {
  QString resource;  // as the resource table spells it, e.g. "HepSecUp"
  int size = 32;     // stored width and height in pixels
  int bits = 4;      // colour depth of the stored picture
  bool bitmap = false;
};

// The stored picture of a resource name (any case); an empty info when unknown.
PictureInfo picture_info(const QString& resource);
// Draws the picture of a resource at a size (0: its stored size). A null pixmap
// for an unknown name.
QPixmap draw_picture(const QString& resource, int size = 0);

// The icon class of the platform. The optional arguments are the load option and
// the size (0: the stored size), as the icon classes pass them on.
class Icon {
public:
  explicit Icon(const QString& resource, int load_option = 0, int width = 0, int height = 0);
  virtual ~Icon() = default;
  const QString& resource_name() const { return resource_; }
  const QIcon& icon() const { return icon_; }
  QPixmap pixmap() const { return pixmap_; }
  QSize size() const { return pixmap_.size(); }
  bool isNull() const { return pixmap_.isNull(); }

private:
  QString resource_;
  QPixmap pixmap_;
  QIcon icon_;
};

// The bitmap class of the platform (pictures that are no icons).
class Bitmap {
public:
  explicit Bitmap(const QString& resource);
  virtual ~Bitmap() = default;
  const QString& resource_name() const { return resource_; }
  const QPixmap& pixmap() const { return pixmap_; }

private:
  QString resource_;
  QPixmap pixmap_;
};

} // namespace zeva::ui
