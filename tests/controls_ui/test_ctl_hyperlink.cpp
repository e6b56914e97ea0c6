/*
 * Tests the hyperlink controls and dialog mouse tracking: which links hyperlink_allowed accepts,
 * that FIXEDTEXTHYPERLINK hands its LINK to a replaceable opener on a left press, and that a
 * dialog's tracker calls MOUSEENTER and MOUSEEXIT as the checked point moves between controls.
 * Events are built and sent straight to the widgets, so no real pointer is needed.
 */
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "controls/ui/hyperlink_text.h"
#include "support/screenshot.h"
#include "tests/controls_ui/test_ctl_print.h"

namespace zeva::test {
namespace {
using namespace ui;

// Sends a left-button event at local point (3, 3); a release carries no held buttons while a press
// holds the left one, as real Qt events do.
void link_mouse(QWidget* w, QEvent::Type type) {
  const QPointF p(3, 3);
  QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(Hyperlink, OnlyWebAndMailLinksAreOpened) {
  struct Case {
    const char* link;
    bool allowed;
  } cases[] = {{"http://example.org", true},      {"HTTPS://example.org/a?b=c", true},
               {"mailto:destek@example.org", true}, {"file:///etc/passwd", false},
               {"/usr/bin/xterm", false},          {"--help", false},
               {"javascript:alert(1)", false},     {"", false}};
  // Only http, https in any letter case and mailto pass; file URLs, plain paths, option-like text,
  // script schemes and the empty string are refused.
  for (const Case& c : cases) EXPECT_EQ(hyperlink_allowed(QString::fromLatin1(c.link)), c.allowed) << c.link;
  EXPECT_FALSE(open_hyperlink(QStringLiteral("/bin/sh")));
}

TEST(Hyperlink, OpensOnPressWithLinkOrCaption) {
  QWidget owner;
  owner.resize(240, 60);
  auto* link = new FIXEDTEXTHYPERLINK(&owner, 1, QPoint(10, 10), QSize(200, 20), QStringLiteral("https://example.org"));
  QStringList opened;
  // The opener is replaced by a recorder, so the test launches nothing and can count each call.
  link->opener = [&](const QString& l) {
    opened << l;
    return true;
  };
  owner.show();
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  link_mouse(link, QEvent::MouseButtonPress);
  EXPECT_EQ(opened, QStringList({"https://example.org"}));  // on the press
  // The release must not open the link a second time.
  link_mouse(link, QEvent::MouseButtonRelease);
  EXPECT_EQ(opened.size(), 1);
  // A change to LINK takes effect on the next press.
  link->LINK = QStringLiteral("mailto:destek@example.org");
  link_mouse(link, QEvent::MouseButtonPress);
  EXPECT_EQ(opened.last(), QStringLiteral("mailto:destek@example.org"));
  // Outside a tracking window the cursor stays the normal one.
  EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));
  save_screenshot(&owner, "ctl_hyperlink");
}

// A control that records its enter and leave calls.
class Spot : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  // Must be set before any tracking check, since both methods write through it.
  QStringList* log = nullptr;
  Q_INVOKABLE void MOUSEENTER() { *log << objectName() + "+"; }
  Q_INVOKABLE void MOUSEEXIT() { *log << objectName() + "-"; }
};

TEST(MouseTracking, EnterAndExitInOrder) {
  NEWDIALOGWINDOW dlg(nullptr, QStringLiteral("TEST_DLG"));
  dlg.resize(300, 100);
  QStringList log;
  auto* a = new Spot(&dlg);
  a->setObjectName("A");
  a->log = &log;
  a->setGeometry(10, 10, 50, 50);
  auto* b = new Spot(&dlg);
  b->setObjectName("B");
  b->log = &log;
  b->setGeometry(70, 10, 50, 50);
  auto* plain = new QWidget(&dlg);  // no such methods: still the last object
  plain->setGeometry(130, 10, 50, 50);
  auto* link = new FIXEDTEXTHYPERLINK(&dlg, 1, QPoint(190, 10), QSize(100, 20), "https://example.org");
  dlg.show();
  // Hands the tracker w's local point mapped to global coordinates, as if the mouse stood there.
  auto at = [&](QWidget* w, QPoint p) { dlg.tracker()->check(w->mapToGlobal(p)); };
  at(a, QPoint(5, 5));
  at(a, QPoint(20, 20));  // inside the same control: nothing again
  at(b, QPoint(5, 5));
  EXPECT_EQ(log, QStringList({"A+", "A-", "B+"}));
  at(plain, QPoint(5, 5));
  EXPECT_EQ(dlg.tracker()->last_object(), plain);
  // Moving from plain to A logs only "A+": plain has no MOUSEEXIT to call, and B's exit was
  // already logged when the point reached plain.
  at(a, QPoint(5, 5));
  EXPECT_EQ(log, QStringList({"A+", "A-", "B+", "B-", "A+"}));
  // The hyperlink gets its hand cursor inside the tracking window.
  at(link, QPoint(5, 5));
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  at(a, QPoint(5, 5));
  // Leaving the link for another control takes the hand cursor away again.
  EXPECT_NE(link->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
} // namespace zeva::test

#include "test_ctl_hyperlink.moc"
