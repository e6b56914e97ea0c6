#pragma once
// A push button that paints itself: a raised frame, an icon at its left edge and
// its caption centred in the space right of the icon; a dark outline and a focus
// rectangle when focused, a sunken frame when pressed, an embossed caption when
// disabled. It carries an up, a down and a disabled icon. A click reaches the
// owner like any push button's (connect it to a command by name).
#include <QPushButton>
#include <cstdint>
#include <memory>

#include "controls/ui/icons.h"

namespace zeva::ui {

class ICONPUSHBUTTON : public QPushButton {
  Q_OBJECT
public:
  explicit ICONPUSHBUTTON(QWidget* owner = nullptr, const QString& caption = {});
  ICONPUSHBUTTON(QWidget* owner, const QPoint& origin, const QSize& size, const QString& caption = {});

  // The faces. Assigning the up icon also fills an empty down icon, and the
  // other way round. Once the button has been painted, assigning the face that
  // is showing asks for a repaint.
  void ICONUP(std::shared_ptr<const Icon> icon);
  void ICONDOWN(std::shared_ptr<const Icon> icon);
  void ICONDISABLED(std::shared_ptr<const Icon> icon);
  const Icon* icon_up() const { return up_.get(); }
  const Icon* icon_down() const { return down_.get(); }
  const Icon* icon_disabled() const { return disabled_icon_.get(); }

  void LEFTICONBORDER(std::uint32_t pixels) { left_border_ = pixels; }
  std::uint32_t left_icon_border() const { return left_border_; }
  // A Windows colour value 0x00BBGGRR; 0 means the system's button-text colour.
  void BUTTONTEXTCOLOR(std::uint32_t colorref) { text_colour_ = colorref; }

  void ENABLE();
  void DISABLE();

  // State, as the painting sees it.
  bool is_pressed() const { return pressed_; }
  bool focused() const { return focus_; }
  bool disabled_look() const { return disabled_; }
  bool paint_pending() const { return paint_pending_; }
  int repaint_requests() const { return repaints_; }
  // The icon drawn now (null when none), its size, the caption's rectangle and colour.
  const Icon* shown_icon() const;
  int icon_size() const;
  QRect icon_rect() const;
  QRect text_rect() const;
  QColor caption_colour() const;

  void DRAWTHEBUTTON(QPainter& p);

protected:
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  void init();
  void request_repaint();
  void FOCUSCHANGE(bool got_focus);

  std::shared_ptr<const Icon> up_, down_, disabled_icon_;
  bool pressed_ = false;
  std::uint32_t left_border_ = 4;
  bool focus_ = false;
  std::uint32_t text_colour_ = 0;
  bool disabled_ = false;
  bool paint_pending_ = true;
  int repaints_ = 0;
};

// The ready-made buttons: each gives itself its faces at creation.
#define ZEVA_ICON_BUTTON(CLS, UP, DOWN, DISABLED)                                                    \
  class CLS : public ::zeva::ui::ICONPUSHBUTTON {                                                    \
   public:                                                                                           \
    explicit CLS(QWidget* owner = nullptr, const QString& caption = {}) : ICONPUSHBUTTON(owner, caption) { \
      faces();                                                                                       \
    }                                                                                                \
    CLS(QWidget* owner, const QPoint& origin, const QSize& size, const QString& caption = {})        \
        : ICONPUSHBUTTON(owner, origin, size, caption) {                                             \
      faces();                                                                                       \
    }                                                                                                \
                                                                                                     \
   private:                                                                                          \
    void faces() {                                                                                   \
      ICONUP(std::make_shared<UP>());                                                                \
      DOWN;                                                                                          \
      DISABLED;                                                                                      \
    }                                                                                                \
  };
#define ZEVA_DOWN(C) ICONDOWN(std::make_shared<C>())
#define ZEVA_DISABLED(C) ICONDISABLED(std::make_shared<C>())
#define ZEVA_NONE (void)0

ZEVA_ICON_BUTTON(OKPUSHBUTTON, ICOOKUP, ZEVA_DOWN(ICOOKDOWN), ZEVA_DISABLED(ICOOKDISABLED))
ZEVA_ICON_BUTTON(CANCELPUSHBUTTON, ICOCANCELUP, ZEVA_DOWN(ICOCANCELDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(NOPUSHBUTTON, ICONOUP, ZEVA_DOWN(ICONODOWN), ZEVA_DISABLED(ICONODISABLED))
ZEVA_ICON_BUTTON(HELPPUSHBUTTON, ICOHELPUP, ZEVA_DOWN(ICOHELPDOWN), ZEVA_DISABLED(ICOHELPDISABLED))
ZEVA_ICON_BUTTON(COLORPBUTTON, YMEKLE, ZEVA_DOWN(YMEKLEDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(BMCPBUTTON, BMMUHT, ZEVA_DOWN(BMMUHTDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(URTDETAYPBUTTON, URTDETAY, ZEVA_DOWN(URTDETAYDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(RUNPUSHBUTTON, RUNRUN, ZEVA_DOWN(RUNRUNDOWN), ZEVA_DISABLED(RUNRUNDISABLE))
ZEVA_ICON_BUTTON(SILPUSHBUTTON, COPKUTUBMP, ZEVA_DOWN(COPKUTUDOWN), ZEVA_DISABLED(COPKUTUDISABLE))
ZEVA_ICON_BUTTON(NRCPUSHBUTTON, COWCOW, ZEVA_DOWN(COWCOWDOWN), ZEVA_DISABLED(COWCOWDISABLE))
ZEVA_ICON_BUTTON(CKTLPUSHBUTTON, CKATILIM, ZEVA_DOWN(CKATILIMDOWN), ZEVA_DISABLED(CKATILIMDISABLE))
ZEVA_ICON_BUTTON(STKPUSHBUTTON, STKUP, ZEVA_DOWN(STKDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(HTANIPUSHBUTTON, HTANIUP, ZEVA_DOWN(HTANIDOWN), ZEVA_DISABLED(HTANIDISABLE))
ZEVA_ICON_BUTTON(FORMPBUTTON, FORMUP, ZEVA_DOWN(FORMDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(COARITMEPBUTTON, COARITMEUP, ZEVA_DOWN(COARITMEDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(INTERPOLPBUTTON, INTERPOLUP, ZEVA_DOWN(INTERPOLDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(ARGIRPBUTTON, ARGIRUP, ZEVA_DOWN(ARGIRDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(KAPIPBUTTON, KAPIUP, ZEVA_DOWN(KAPIDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(COPKUTPUSHBUTTON, COPKUTUUP, ZEVA_DOWN(COPKUTUDOWN), ZEVA_DISABLED(COPKUTUDISABLE))
ZEVA_ICON_BUTTON(PRINTERPBUTTON, PRINTERUP, ZEVA_DOWN(PRINTERDOWN), ZEVA_DISABLED(PRINTERDISABLE))
ZEVA_ICON_BUTTON(NOTEPADPUSHBUTTON, GREENNOTEPAD, ZEVA_DOWN(GREENNOTEPADDOWN), ZEVA_DISABLED(GREENNOTEPADDISABLE))
ZEVA_ICON_BUTTON(HMAKPUSHBUTTON, HESMAK, ZEVA_DOWN(HESMAKDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(HSECPUSHBUTTON, HEPSECUP, ZEVA_DOWN(HEPSECDOWN), ZEVA_DISABLED(HEPSECDISABLE))
ZEVA_ICON_BUTTON(HKALPUSHBUTTON, HEPKALUP, ZEVA_DOWN(HEPKALDOWN), ZEVA_DISABLED(HEPKALDISABLE))
ZEVA_ICON_BUTTON(SEARCHPBUTTON, SEARCH, ZEVA_NONE, ZEVA_NONE)
ZEVA_ICON_BUTTON(EKLEPBUTTON, YMEKLE, ZEVA_DOWN(YMEKLEDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(MEKOANALPBUTTON, MEKOANAL, ZEVA_DOWN(MEKOANALDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(BHAMMADPBUTTON, BENZHMOUP, ZEVA_DOWN(BENZHMODOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(RAPORALPBUTTON, RAPORALUP, ZEVA_DOWN(RAPORALDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(AMDONPBUTTON, AMDONUP, ZEVA_DOWN(AMDONDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(NONOPUSHBUTTON, NOUP, ZEVA_DOWN(NODOWN), ZEVA_DISABLED(NODISABLED))
ZEVA_ICON_BUTTON(KAYDETPBUTTON, DISKUP, ZEVA_DOWN(DISKDOWN), ZEVA_DISABLED(DISKDISABLED))
ZEVA_ICON_BUTTON(ORANPUSHBUTTON, PYPYDUP, ZEVA_DOWN(PYPYDDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(GRPPUSHBUTTON, GRPUP, ZEVA_DOWN(GRPDOWN), ZEVA_NONE)
ZEVA_ICON_BUTTON(GBELIRPUSHBUTTON, GRUPBELIRUP, ZEVA_DOWN(GRUPBELIRDOWN), ZEVA_NONE)

} // namespace zeva::ui
