/*
 * Checks ICONPUSHBUTTON and its predefined subclasses: where the icon and the caption are placed,
 * which face (up, down or disabled) is shown in each state, how assigning one face fills the
 * missing ones, and when a change counts as a repaint request. Painted puts a button at 100 x 24
 * in a shown owner of 200 x 60 and paints it once into an off-screen pixmap through DRAWTHEBUTTON.
 * Several checks depend on that first paint having happened. Presses and releases are simulated by
 * emitting the button's signals directly, not by sending mouse events, and screenshots record the
 * full set of predefined buttons.
 */
#include <QApplication>
#include <QGridLayout>
#include <QFocusEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include "controls/ui/icon_push_button.h"
#include "support/screenshot.h"

namespace zeva::test {
namespace {
using namespace ui;

// A shown button of 100 x 24 that has been painted once.
struct Painted {
  QWidget owner;
  ICONPUSHBUTTON* b;
  // A button passed in is reparented to owner, so buttons built with a null parent are freed with
  // the fixture; with no argument, a plain ICONPUSHBUTTON is made.
  explicit Painted(ICONPUSHBUTTON* button = nullptr) {
    b = button ? button : new ICONPUSHBUTTON(&owner, "Tamam");
    b->setParent(&owner);
    b->setGeometry(10, 10, 100, 24);
    owner.resize(200, 60);
    owner.show();
    paint();
  }
  // Paints onto a pixmap of the button's size instead of the screen; only the effect of
  // DRAWTHEBUTTON on the button's own state matters here.
  void paint() {
    QPixmap pm(b->size());
    QPainter p(&pm);
    b->DRAWTHEBUTTON(p);
  }
  // The cast makes the emit name the pressed signal of the QAbstractButton base.
  void press() { emit static_cast<QAbstractButton*>(b)->pressed(); }
  void release() { emit b->released(); }
};

TEST(IconPushButton, CaptionAndIconPlaces) {
  Painted w;
  // No icons: no icon, caption in (4, 2, W - 3, H - 2).
  EXPECT_EQ(w.b->shown_icon(), nullptr);
  EXPECT_EQ(w.b->icon_size(), 0);
  // QRect built from two points is inclusive: the right edge 96 is W - 3 - 1 = 100 - 4, and the
  // bottom edge 21 is H - 2 - 1 = 24 - 3.
  EXPECT_EQ(w.b->text_rect(), QRect(QPoint(4, 2), QPoint(96, 21)));
  w.b->ICONUP(std::make_shared<ICOOKUP>());
  // The 20-pixel icon fills the height between the 2-pixel top and bottom margins, and the caption
  // starts right after it at 4 + 20 = 24.
  EXPECT_EQ(w.b->icon_size(), 20);
  EXPECT_EQ(w.b->icon_rect(), QRect(4, 2, 20, 20));
  EXPECT_EQ(w.b->text_rect().left(), 24);
  // The icon border moves the icon only.
  w.b->LEFTICONBORDER(10);
  EXPECT_EQ(w.b->icon_rect(), QRect(10, 2, 20, 20));
  EXPECT_EQ(w.b->text_rect().left(), 24);
  // Focused or pressed: the frame's outline takes a pixel at the left and top.
  w.press();
  // Pressed, the left and top move in by one to 25 and 3, and the right and bottom move in by one
  // to 95 and 20.
  EXPECT_EQ(w.b->text_rect(), QRect(QPoint(25, 3), QPoint(95, 20)));
  w.release();
  // Text colour 0 is the system's button-text colour; others are 0x00BBGGRR.
  EXPECT_EQ(w.b->caption_colour(), w.b->palette().color(QPalette::ButtonText));
  // 0x000000FF sets only the low byte, which is red in 0x00BBGGRR order, so the result is pure
  // red.
  w.b->BUTTONTEXTCOLOR(0x000000FF);
  EXPECT_EQ(w.b->caption_colour(), QColor(255, 0, 0));
}

TEST(IconPushButton, FacesFillEachOther) {
  Painted w;
  auto up = std::make_shared<ICOOKUP>();
  w.b->ICONUP(up);
  // Assigning only the up face makes it the down face as well.
  EXPECT_EQ(w.b->icon_down(), up.get());  // an up icon alone also shows while pressed
  w.press();
  EXPECT_EQ(w.b->shown_icon(), up.get());
  w.release();

  // This button has no parent and is never shown or painted; only its face pointers are checked.
  ICONPUSHBUTTON b2;
  auto down = std::make_shared<ICOOKDOWN>();
  b2.ICONDOWN(down);
  EXPECT_EQ(b2.icon_up(), down.get());  // a down icon first is the up icon too
  auto up2 = std::make_shared<ICOOKUP>();
  // Once a down face exists, a later up assignment no longer overwrites it.
  b2.ICONUP(up2);
  EXPECT_EQ(b2.icon_up(), up2.get());
  EXPECT_EQ(b2.icon_down(), down.get());  // only the up icon was replaced
}

TEST(IconPushButton, RepaintRequests) {
  // Before the first paint no assignment asks for a repaint.
  {
    ICONPUSHBUTTON fresh;
    fresh.ICONUP(std::make_shared<ICOOKUP>());
    fresh.ICONDISABLED(std::make_shared<ICOOKDISABLED>());
    EXPECT_EQ(fresh.repaint_requests(), 0);
    // The button is still waiting for its first paint.
    EXPECT_TRUE(fresh.paint_pending());
  }
  struct Case {
    const char* what;
    bool pressed, disabled;
    int up, down, dis;  // repaints caused by assigning each face
  };
  // Each case puts the button in one state and expects a repaint only when the face assigned is
  // the one on show: up when released, down when pressed, disabled when disabled.
  for (const Case& c : {Case{"released", false, false, 1, 0, 0}, Case{"pressed", true, false, 0, 1, 0},
                        Case{"disabled", false, true, 0, 0, 1}}) {
    SCOPED_TRACE(c.what);
    Painted w;
    // The press is never released, so the button stays pressed through all three assignments.
    if (c.pressed) w.press();
    // DISABLE itself requests a repaint, so before is sampled only after it.
    if (c.disabled) w.b->DISABLE();
    int before = w.b->repaint_requests();
    w.b->ICONUP(std::make_shared<ICOOKUP>());
    EXPECT_EQ(w.b->repaint_requests() - before, c.up);
    before = w.b->repaint_requests();
    w.b->ICONDOWN(std::make_shared<ICOOKDOWN>());
    EXPECT_EQ(w.b->repaint_requests() - before, c.down);
    before = w.b->repaint_requests();
    w.b->ICONDISABLED(std::make_shared<ICOOKDISABLED>());
    EXPECT_EQ(w.b->repaint_requests() - before, c.dis);
  }
  Painted w;
  int before = w.b->repaint_requests();
  w.b->ENABLE();  // already enabled: no repaint, still enabled
  EXPECT_EQ(w.b->repaint_requests(), before);
  w.b->DISABLE();
  EXPECT_EQ(w.b->repaint_requests(), before + 1);
  EXPECT_FALSE(w.b->isEnabled());
  // A second DISABLE changes no state, so it adds no request.
  w.b->DISABLE();
  EXPECT_EQ(w.b->repaint_requests(), before + 1);
  w.b->ENABLE();
  EXPECT_TRUE(w.b->isEnabled());
  EXPECT_EQ(w.b->repaint_requests(), before + 2);
  // Every focus change asks for one.
  before = w.b->repaint_requests();
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(w.b, &in);
  // The same FocusIn sent twice gives two requests, one for each event.
  QApplication::sendEvent(w.b, &in);
  EXPECT_EQ(w.b->repaint_requests(), before + 2);
  EXPECT_TRUE(w.b->focused());
}

TEST(IconPushButton, DisabledFacesAndButtonsCreatedDisabled) {
  Painted cancel(new CANCELPUSHBUTTON(nullptr, "İptal"));
  cancel.b->DISABLE();
  // No disabled icon is assigned: the coloured cross shows.
  EXPECT_EQ(cancel.b->shown_icon()->resource_name(), "ICOCANCELUP");
  // OKPUSHBUTTON has a disabled face of its own, which replaces the up icon once disabled.
  Painted ok(new OKPUSHBUTTON(nullptr, "Tamam"));
  ok.b->DISABLE();
  EXPECT_EQ(ok.b->shown_icon()->resource_name(), "ICOOKDISABLED");
  // A button disabled before it is shown is drawn disabled.
  QWidget owner;
  // The button is created inside a disabled owner that is never shown, so it is disabled from the
  // start without any DISABLE call.
  owner.setEnabled(false);
  auto* b = new OKPUSHBUTTON(&owner, "Tamam");
  EXPECT_TRUE(b->disabled_look());
  auto* b2 = new ICONPUSHBUTTON(nullptr, "x");
  // setEnabled called directly, without DISABLE, is also reflected in disabled_look.
  b2->setEnabled(false);
  EXPECT_TRUE(b2->disabled_look());
  // b2 has no parent, so it is deleted by hand; b is freed with owner.
  delete b2;
}

TEST(IconPushButton, PredefinedButtonsCarryTheirFaces) {
  struct Case {
    ICONPUSHBUTTON* b;
    const char *up, *down, *dis;
  };
  QWidget owner;
  // nullptr in the last column means the class assigns no disabled face; a class may also use the
  // same resource for its up and down faces.
  const std::vector<Case> cases{
      {new OKPUSHBUTTON(&owner), "ICOOKUP", "ICOOKDOWN", "ICOOKDISABLED"},
      {new CANCELPUSHBUTTON(&owner), "ICOCANCELUP", "ICOCANCELDOWN", nullptr},
      {new HSECPUSHBUTTON(&owner), "HepSecUp", "HepSecDown", "HepSecDisable"},
      {new HKALPUSHBUTTON(&owner), "HepKalUp", "HepKalDown", "HepKalDisable"},
      {new SEARCHPBUTTON(&owner), "Search", "Search", nullptr},
      {new COLORPBUTTON(&owner), "YMEkle", "YMEkleDown", nullptr},
      {new EKLEPBUTTON(&owner), "YMEkle", "YMEkleDown", nullptr},
      {new SILPUSHBUTTON(&owner), "COPKUTUBMP", "COPKUTUDOWN", "COPKUTUDISABLE"},
      {new COPKUTPUSHBUTTON(&owner), "COPKUTUUP", "COPKUTUDOWN", "COPKUTUDISABLE"},
      {new NONOPUSHBUTTON(&owner), "NOUP", "NODOWN", "NODISABLED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.up);
    EXPECT_EQ(c.b->icon_up()->resource_name(), c.up);
    EXPECT_EQ(c.b->icon_down()->resource_name(), c.down);
    if (c.dis)
      EXPECT_EQ(c.b->icon_disabled()->resource_name(), c.dis);
    else
      EXPECT_EQ(c.b->icon_disabled(), nullptr);
    // Every predefined button starts with a left icon border of 4, and with no caption when none
    // is passed.
    EXPECT_EQ(c.b->left_icon_border(), 4u);
    EXPECT_TRUE(c.b->text().isEmpty());
    // Construction alone, before any paint, must request no repaint.
    EXPECT_EQ(c.b->repaint_requests(), 0);
  }
  // Each button has icon objects of its own.
  OKPUSHBUTTON a(&owner), b(&owner);
  // Two buttons of one class must hold distinct icon objects, so their up pointers differ.
  EXPECT_NE(a.icon_up(), b.icon_up());
}

// Every predefined button shows an icon beside its caption, its down face while
// pressed and its disabled look when disabled.
TEST(IconPushButton, EveryPredefinedButtonShowsItsFaces) {
  // Lays out all predefined buttons five to a row: positions 1 and 22 are disabled, 0 is focused
  // and 2 is pressed, and the loop checks each button's faces against those states.
  QWidget panel;
  auto* grid = new QGridLayout(&panel);
  std::vector<ICONPUSHBUTTON*> all{
      new OKPUSHBUTTON(&panel, "Tamam"), new CANCELPUSHBUTTON(&panel, "İptal"), new NOPUSHBUTTON(&panel, "Hayır"),
      new HELPPUSHBUTTON(&panel, "Yardım"), new COLORPBUTTON(&panel, "Renk"), new BMCPBUTTON(&panel, "BM"),
      new URTDETAYPBUTTON(&panel, "Detay"), new RUNPUSHBUTTON(&panel, "Çöz"), new SILPUSHBUTTON(&panel, "Sil"),
      new NRCPUSHBUTTON(&panel, "NRC"), new CKTLPUSHBUTTON(&panel, "Katkı"), new STKPUSHBUTTON(&panel, "Stok"),
      new HTANIPUSHBUTTON(&panel, "Hay.Tür"), new FORMPBUTTON(&panel, "Form"), new COARITMEPBUTTON(&panel, "Aritm."),
      new INTERPOLPBUTTON(&panel, "İnterp."), new ARGIRPBUTTON(&panel, "Ara gir"), new KAPIPBUTTON(&panel, "Kapı"),
      new COPKUTPUSHBUTTON(&panel, "Çöp"), new PRINTERPBUTTON(&panel, "Yazdır"), new NOTEPADPUSHBUTTON(&panel, "Not"),
      new HMAKPUSHBUTTON(&panel, "Hesap"), new HSECPUSHBUTTON(&panel, "Hep. Seç"), new HKALPUSHBUTTON(&panel, "Hep. Kaldır"),
      new SEARCHPBUTTON(&panel, "Ara"), new EKLEPBUTTON(&panel, "Ekle"), new MEKOANALPBUTTON(&panel, "Analiz"),
      new BHAMMADPBUTTON(&panel, "Benzer"), new RAPORALPBUTTON(&panel, "Rapor"), new AMDONPBUTTON(&panel, "Dön"),
      new NONOPUSHBUTTON(&panel, "Durdur"), new KAYDETPBUTTON(&panel, "Kaydet"), new ORANPUSHBUTTON(&panel, "Oran"),
      new GRPPUSHBUTTON(&panel, "Grup"), new GBELIRPUSHBUTTON(&panel, "Grup Belirle")};
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i]->setMinimumSize(120, 30);
    // Row i / 5 and column i % 5, so the 35 buttons fill seven rows.
    grid->addWidget(all[i], int(i / 5), int(i % 5));
  }
  panel.show();
  all[1]->DISABLE();
  all[22]->DISABLE();
  all[0]->setFocus();
  // pressed is emitted without a release, so all[2] stays pressed through the checks below.
  emit static_cast<QAbstractButton*>(all[2])->pressed();
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i]->text().toStdString());
    ASSERT_NE(all[i]->shown_icon(), nullptr);
    EXPECT_GT(all[i]->icon_size(), 0);
    EXPECT_FALSE(all[i]->text().isEmpty());
    EXPECT_GE(all[i]->text_rect().left(), all[i]->icon_rect().right());  // the caption never under the icon
    // Only the two disabled buttons look disabled; focus and being pressed do not change that
    // look.
    EXPECT_EQ(all[i]->disabled_look(), i == 1 || i == 22);
  }
  // The pressed button shows its down face.
  EXPECT_EQ(all[2]->shown_icon(), all[2]->icon_down());
  save_screenshot(&panel, "controls_ui_icon_buttons");
}

} // namespace
} // namespace zeva::test
