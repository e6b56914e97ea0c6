#pragma once
// The ready-made image buttons: push buttons that show one fixed 16 x 16 image
// with the caption to the right of it. IMAGEBUTTON is the base image button;
// each class sets the caption position and its one image, nothing else.
#include <QPushButton>
#include <memory>

#include "controls/ui/icons.h"

namespace zeva::ui {

class IMAGEBUTTON : public QPushButton {
  Q_OBJECT
public:
  enum class CaptionPosition { Default, Right };

  IMAGEBUTTON(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize(),
              const QString& caption = QString());
  int control_id() const { return id_; }

  void set_caption_position(CaptionPosition p);
  CaptionPosition caption_position() const { return position_; }
  // The image list: the button draws its first image at 16 x 16.
  void set_image_list(std::vector<std::shared_ptr<const Icon>> images);
  const std::vector<std::shared_ptr<const Icon>>& image_list() const { return images_; }

private:
  int id_;
  CaptionPosition position_ = CaptionPosition::Default;
  std::vector<std::shared_ptr<const Icon>> images_;
};

#define ZEVA_BMP_BUTTON(CLS, ICONCLS)                                                                   \
  class CLS : public IMAGEBUTTON {                                                                      \
  public:                                                                                               \
    explicit CLS(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize(),            \
                 const QString& caption = QString())                                                    \
        : IMAGEBUTTON(owner, id, origin, size, caption) {                                               \
      set_caption_position(CaptionPosition::Right);                                                    \
      set_image_list({std::make_shared<ICONCLS>()});                                                    \
    }                                                                                                   \
  };

ZEVA_BMP_BUTTON(OKBMPBUTTON, ICOOKUP)
ZEVA_BMP_BUTTON(CANCELBMPBUTTON, ICOCANCELUP)
ZEVA_BMP_BUTTON(EKLEBMPBUTTON, YMEKLE)
ZEVA_BMP_BUTTON(NOBMPBUTTON, ICONOUP)
ZEVA_BMP_BUTTON(HELPBMPBUTTON, ICOHELPUP)
ZEVA_BMP_BUTTON(RUNBMPBUTTON, RUNRUN)
ZEVA_BMP_BUTTON(NRCBMPBUTTON, COWCOW)
ZEVA_BMP_BUTTON(CKTLBMPBUTTON, CKATILIM)
ZEVA_BMP_BUTTON(STKBMPBUTTON, STKUP)
ZEVA_BMP_BUTTON(HTANIBMPBUTTON, HTANIUP)
ZEVA_BMP_BUTTON(COPKUTBMPBUTTON, COPKUTUUP)
ZEVA_BMP_BUTTON(NOTEPADBMPBUTTON, GREENNOTEPAD)
ZEVA_BMP_BUTTON(HMAKBMPBUTTON, HESMAK)
ZEVA_BMP_BUTTON(HSECBMPBUTTON, HEPSECUP)
ZEVA_BMP_BUTTON(HKALBMPBUTTON, HEPKALUP)
ZEVA_BMP_BUTTON(SEARCHBMPBUTTON, SEARCH)
ZEVA_BMP_BUTTON(BMCBMPBUTTON, BMMUHT)
ZEVA_BMP_BUTTON(COARITBMPBUTTON, COARITMEUP)
ZEVA_BMP_BUTTON(FORMBMPBUTTON, FORMUP)
ZEVA_BMP_BUTTON(INTERPOLBMPBUTTON, INTERPOLUP)
ZEVA_BMP_BUTTON(KAPIBMPBUTTON, KAPIUP)
ZEVA_BMP_BUTTON(PRINTBMPBUTTON, PRINTERUP)
ZEVA_BMP_BUTTON(UDETAYBMPBUTTON, URTDETAY)
ZEVA_BMP_BUTTON(AGBMPBUTTON, ARGIRUP)

#undef ZEVA_BMP_BUTTON

// The base image button unchanged.
class SILBMPBUTTON : public IMAGEBUTTON {
public:
  using IMAGEBUTTON::IMAGEBUTTON;
};

} // namespace zeva::ui
