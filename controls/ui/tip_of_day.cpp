/*
 * Builds the tip-of-the-day dialog and steps through its tip source. TIP holds either a vector of
 * Tip or a shared ARRAYSERVER, and LASTTIP is 1-based, with 0 meaning no tip shown yet. NEXTTIP
 * and PREVIOUSTIP move LASTTIP; on a table they move the server's record pointer and read RECNO
 * back. Both then call LOADTIP, which fills the heading, the text and the more button and enables
 * the stepping buttons by where LASTTIP stands. SHOW steps once before the modal run, so each run
 * shows the tip after the one shown last.
 */
#include "controls/ui/tip_of_day.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/ui/icons.h"

namespace zeva::ui {

QPixmap lightbulb_picture() {
  QPixmap pm(48, 48);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Grey shadow and cyan diamond under the bulb.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(128, 128, 128));
  p.drawPolygon(QPolygon({QPoint(26, 36), QPoint(40, 41), QPoint(26, 47), QPoint(12, 41)}));
  p.setBrush(QColor(0, 255, 255));
  p.drawPolygon(QPolygon({QPoint(24, 34), QPoint(38, 39), QPoint(24, 45), QPoint(10, 39)}));
  // Bulb and its base.
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(255, 255, 0));
  p.drawEllipse(QRectF(14, 6, 20, 20));
  p.setBrush(QColor(192, 192, 192));
  p.drawRect(QRectF(19, 25, 10, 8));
  // Exclamation mark.
  p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 10), QPointF(24, 18));
  p.drawPoint(QPointF(24, 22));
  // Rays.
  p.setPen(QPen(QColor(255, 255, 0).darker(120), 1.5));
  p.drawLine(QPointF(8, 16), QPointF(12, 16));
  p.drawLine(QPointF(36, 16), QPointF(40, 16));
  p.drawLine(QPointF(24, 1), QPointF(24, 4));
  p.drawLine(QPointF(12, 5), QPointF(15, 8));
  p.drawLine(QPointF(36, 5), QPointF(33, 8));
  return pm;
}

namespace {
// Reads the server's current record; SHOWMORE counts only when it holds a logical true, and any
// other type gives false.
Tip tip_from_row(ARRAYSERVER& s) {
  Tip t;
  t.heading = QString::fromStdString(AsString(s.FIELDGET("HEADING")));
  t.text = QString::fromStdString(AsString(s.FIELDGET("TIPTEXT")));
  const Usual more = s.FIELDGET("SHOWMORE");
  t.show_more = is_logic(more) && std::get<bool>(more);
  return t;
}
} // namespace

WINTIPOFDAY::WINTIPOFDAY(QWidget* owner) : Dialog(owner, QStringLiteral("WINTIPOFDAY")) {
  const QFont small = layout_font(QStringLiteral("MS Sans Serif"), 8);
  setFont(small);
  setWindowTitle(QStringLiteral("Günün Tüyosu"));
  setWindowIcon(ZVATOD().icon());
  resize_du(240, 172);
  const QColor white(255, 255, 255);
  // The Window and Base colours fill the widget only with autofill on, so both are set together.
  auto white_back = [&](QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, white);
    pal.setColor(QPalette::Base, white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
  };
  // Created first so that the widgets created later stack above this white panel.
  ODCBACKDROP = new QLabel(this);
  ODCBACKDROP->setObjectName(QStringLiteral("BACKDROP"));
  white_back(ODCBACKDROP);
  place_du(ODCBACKDROP, 7, 8, 226, 128);

  OCCPBPREVIOUS = add_button(QStringLiteral("PBPREVIOUS"), QStringLiteral("< &Önceki"), 73, 153, 48, 13);
  OCCPBPREVIOUS->setToolTip(QStringLiteral("Önceki tüyoyu gör"));
  OCCPBNEXT = add_button(QStringLiteral("PBNEXT"), QStringLiteral("&Sonraki >"), 122, 153, 46, 13);
  OCCPBNEXT->setToolTip(QStringLiteral("Sonraki tüyoyu gör"));
  OCCPBCLOSE = add_button(QStringLiteral("PBCLOSE"), QStringLiteral("&Kapat"), 186, 153, 47, 13, true);
  OCCPBCLOSE->setToolTip(QStringLiteral("Günün tüyosunu kapat"));
  // Placed inside the backdrop under the text; LOADTIP shows it only for tips whose show_more is
  // set.
  OCCPBMORE = add_button(QStringLiteral("PBMORE"), QStringLiteral("&Daha fazla bilgi"), 90, 119, 60, 12);
  OCCPBMORE->setToolTip(QStringLiteral("Bu tüyo hakkında daha fazla bilgi"));

  ODCSHOWONSTARTUP = new QCheckBox(QStringLiteral("Başlarken göster"), this);
  ODCSHOWONSTARTUP->setObjectName(QStringLiteral("SHOWONSTARTUP"));
  ODCSHOWONSTARTUP->setToolTip(QStringLiteral("Program başladığında günün tüyosunu göster"));
  place_du(ODCSHOWONSTARTUP, 6, 141, 67, 11);

  ODCTIPHEADING = new QLabel(QStringLiteral("Biliyor muydunuz?"), this);
  ODCTIPHEADING->setObjectName(QStringLiteral("TIPHEADING"));
  ODCTIPHEADING->setFont(layout_font(QStringLiteral("Arial"), 12, true));
  white_back(ODCTIPHEADING);
  {
    QPalette pal = ODCTIPHEADING->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
    ODCTIPHEADING->setPalette(pal);
  }
  place_du(ODCTIPHEADING, 46, 18, 186, 12);

  lightbulb = new QLabel(this);
  lightbulb->setPixmap(lightbulb_picture());
  lightbulb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  white_back(lightbulb);
  place_du(lightbulb, 13, 12, 32, 29);

  ODCTIPTEXT = new QTextEdit(this);
  ODCTIPTEXT->setObjectName(QStringLiteral("TIPTEXT"));
  ODCTIPTEXT->setReadOnly(true);
  ODCTIPTEXT->setFrameShape(QFrame::NoFrame);
  ODCTIPTEXT->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ODCTIPTEXT->setFont(layout_font(QStringLiteral("MS Sans Serif"), 10));
  white_back(ODCTIPTEXT);
  {
    QPalette pal = ODCTIPTEXT->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    ODCTIPTEXT->setPalette(pal);
  }
  place_du(ODCTIPTEXT, 13, 43, 217, 74);
}

unsigned WINTIPOFDAY::tip_count() const {
  if (const auto* a = std::get_if<std::vector<Tip>>(&TIP)) return static_cast<unsigned>(a->size());
  // A null server counts as no tips.
  if (const auto* t = std::get_if<std::shared_ptr<ARRAYSERVER>>(&TIP)) return *t ? (*t)->RECCOUNT() : 0;
  return 0;
}

void WINTIPOFDAY::NEXTTIP() {
  if (const auto* a = std::get_if<std::vector<Tip>>(&TIP)) {
    // Wraps around. With three tips, 3 becomes 1 and 0 becomes 1; any value past the end also
    // becomes 1.
    if (!a->empty()) LASTTIP = LASTTIP + 1 > a->size() ? 1 : LASTTIP + 1;
  } else if (const auto* t = std::get_if<std::shared_ptr<ARRAYSERVER>>(&TIP)) {
    ARRAYSERVER* s = t->get();
    if (s && s->RECCOUNT() > 0) {
      // The pointer is put back on LASTTIP before skipping. Skipping past the last record wraps to
      // the top.
      if (LASTTIP != 0) {
        s->GOTO(LASTTIP);
        s->SKIP(1);
        if (s->Eof()) s->GOTOP();
      } else {
        s->GOTOP();
      }
      // LASTTIP becomes the server's record number, which LOADTIP compares with RECCOUNT.
      LASTTIP = s->RECNO();
    }
  }
  LOADTIP();
}

void WINTIPOFDAY::PREVIOUSTIP() {
  if (const auto* a = std::get_if<std::vector<Tip>>(&TIP)) {
    // Does not wrap: 1 stays 1, and 0 also becomes 1.
    if (!a->empty()) LASTTIP = LASTTIP <= 1 ? 1 : LASTTIP - 1;
  } else if (const auto* t = std::get_if<std::shared_ptr<ARRAYSERVER>>(&TIP)) {
    ARRAYSERVER* s = t->get();
    if (s && s->RECCOUNT() > 0) {
      // Steps back from wherever the server's pointer stands, without first going to LASTTIP as
      // NEXTTIP does.
      s->SKIP(-1);
      LASTTIP = s->RECNO();
    }
  }
  LOADTIP();
}

void WINTIPOFDAY::show_no_tips() {
  // An empty source says so instead of asking for a tip that does not exist.
  ODCTIPTEXT->setPlainText(kNoTips);
  OCCPBMORE->hide();
  OCCPBNEXT->setEnabled(false);
  OCCPBPREVIOUS->setEnabled(false);
}

void WINTIPOFDAY::LOADTIP() {
  Tip tip;
  const bool array = std::holds_alternative<std::vector<Tip>>(TIP);
  // Only a non-null server counts as a table source.
  const bool table = std::holds_alternative<std::shared_ptr<ARRAYSERVER>>(TIP) &&
                     std::get<std::shared_ptr<ARRAYSERVER>>(TIP);
  if (!array && !table) return;  // any other source loads nothing
  const unsigned count = tip_count();
  // A LASTTIP of 0 or past the count shows the no-tips text with both stepping buttons disabled.
  if (count == 0 || LASTTIP == 0 || LASTTIP > count) {
    show_no_tips();
    return;
  }
  if (array) {
    // LASTTIP is 1-based, so tip 1 is element 0.
    tip = std::get<std::vector<Tip>>(TIP)[LASTTIP - 1];
  } else {
    ARRAYSERVER& s = *std::get<std::shared_ptr<ARRAYSERVER>>(TIP);
    if (s.RECNO() != LASTTIP) s.GOTO(LASTTIP);
    tip = tip_from_row(s);
  }
  ODCTIPHEADING->setText(tip.heading);
  ODCTIPTEXT->setPlainText(tip.text);
  OCCPBMORE->setVisible(tip.show_more);
  // With a single tip, both branches below disable their button, so neither step is possible.
  if (LASTTIP == count) {
    OCCPBNEXT->setEnabled(false);
    OCCPBPREVIOUS->setFocus();
  } else {
    OCCPBNEXT->setEnabled(true);
  }
  if (LASTTIP == 1) {
    OCCPBPREVIOUS->setEnabled(false);
    OCCPBNEXT->setFocus();
  } else {
    OCCPBPREVIOUS->setEnabled(true);
  }
}

int WINTIPOFDAY::SHOW() {
  // From a fresh dialog, with LASTTIP 0, this shows the first tip.
  NEXTTIP();
  // Set after NEXTTIP so that it overrides the focus LOADTIP gave a stepping button.
  OCCPBCLOSE->setFocus();
  return show_modal();
}

void WINTIPOFDAY::PBCLOSE() { end_dialog(1); }

void WINTIPOFDAY::on_close() {
  // With CLOSESERVER false the table is left open; an array source has nothing to close.
  if (!CLOSESERVER) return;
  if (auto* t = std::get_if<std::shared_ptr<ARRAYSERVER>>(&TIP); t && *t) (*t)->CLOSE();
}

} // namespace zeva::ui

#include "moc_tip_of_day.cpp"
