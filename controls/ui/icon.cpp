#include "controls/ui/icon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <map>

namespace zeva::ui {

namespace {

// What a picture shows.
enum class G {
  Check, Cross, Question, NoSign, Lib, ArchWindow, Plus, Flask, Document, Run, Trash, Cow, Percent, Boxes,
  Animal, Form, Arith, Curve, ArrowIn, Door, Printer, Notepad, Calc, SelectAll, ClearAll, Magnifier, Chart,
  Similar, Report, Recycle, Stop, Disk, Ratio, Group, GroupDefine, Zero, App, Background, Carrot, Key, Spread,
  Carpet, Clock, OkCircle, XCircle, Lightning, ArrowLeft, ArrowRight, Skip, DownArrow, UpArrow, InsertRow,
  Letters, MaintenanceApp
};
// Face of a three-face family, or a single picture.
enum class V { Plain, Up, Down, Disabled };

struct Entry {
  const char* resource;
  int size;
  int bits;
  G glyph;
  V face;
  bool bitmap = false;
};

// Every picture of both programs, by resource name.
const Entry kPictures[] = {
    // Faces of the predefined icon push buttons and the bitmap buttons.
    {"AMDonDown", 32, 4, G::Recycle, V::Down}, {"AMDonUp", 32, 4, G::Recycle, V::Up},
    {"ARGIRDOWN", 16, 8, G::ArrowIn, V::Down}, {"ARGIRUP", 16, 8, G::ArrowIn, V::Up},
    {"BENZHMODOWN", 32, 4, G::Similar, V::Down}, {"BENZHMOUP", 32, 4, G::Similar, V::Up},
    {"BmMuht", 16, 4, G::Flask, V::Up}, {"BmMuhtDown", 16, 4, G::Flask, V::Down},
    {"CKATILIM", 16, 4, G::Percent, V::Up}, {"CKATILIMDISABLE", 16, 4, G::Percent, V::Disabled},
    {"CKATILIMDOWN", 16, 4, G::Percent, V::Down},
    {"COARITMEDOWN", 16, 8, G::Arith, V::Down}, {"COARITMEUP", 16, 8, G::Arith, V::Up},
    {"COPKUTUBMP", 16, 4, G::Trash, V::Up}, {"COPKUTUDISABLE", 16, 4, G::Trash, V::Disabled},
    {"COPKUTUDOWN", 16, 4, G::Trash, V::Down}, {"COPKUTUUP", 16, 4, G::Trash, V::Up},
    {"COPKUTUX", 32, 4, G::Trash, V::Plain},
    {"COWCOW", 16, 4, G::Cow, V::Up}, {"COWCOWDISABLE", 16, 4, G::Cow, V::Disabled},
    {"COWCOWDOWN", 16, 4, G::Cow, V::Down},
    {"DiskDisabled", 32, 4, G::Disk, V::Disabled}, {"DiskDown", 32, 4, G::Disk, V::Down},
    {"DiskUp", 32, 4, G::Disk, V::Up},
    {"FORMDOWN", 16, 4, G::Form, V::Down}, {"FORMUP", 16, 4, G::Form, V::Up},
    {"greenNotepad", 32, 4, G::Notepad, V::Up}, {"greenNotepadDisable", 32, 4, G::Notepad, V::Disabled},
    {"greenNotepadDown", 32, 4, G::Notepad, V::Down},
    {"GRPDOWN", 16, 8, G::Group, V::Down}, {"GRPUP", 16, 8, G::Group, V::Up},
    {"GrupBelirDown", 32, 8, G::GroupDefine, V::Down}, {"GrupBelirUp", 32, 8, G::GroupDefine, V::Up},
    {"HepKalDisable", 32, 8, G::ClearAll, V::Disabled}, {"HepKalDown", 32, 8, G::ClearAll, V::Down},
    {"HepKalUp", 32, 8, G::ClearAll, V::Up},
    {"HepSecDisable", 32, 8, G::SelectAll, V::Disabled}, {"HepSecDown", 32, 8, G::SelectAll, V::Down},
    {"HepSecUp", 32, 8, G::SelectAll, V::Up},
    {"HESMAK", 16, 4, G::Calc, V::Up}, {"HESMAKDOWN", 16, 4, G::Calc, V::Down},
    {"HTANIDISABLE", 16, 4, G::Animal, V::Disabled}, {"HTANIDOWN", 16, 4, G::Animal, V::Down},
    {"HTANIUP", 16, 4, G::Animal, V::Up},
    {"INTERPOLDOWN", 16, 8, G::Curve, V::Down}, {"INTERPOLUP", 16, 8, G::Curve, V::Up},
    {"KAPIDOWN", 16, 8, G::Door, V::Down}, {"KAPIUP", 16, 8, G::Door, V::Up},
    {"MEkoAnal", 32, 4, G::Chart, V::Up}, {"MEkoAnalDown", 32, 4, G::Chart, V::Down},
    {"NODISABLED", 32, 4, G::Stop, V::Disabled}, {"NODOWN", 32, 4, G::Stop, V::Down}, {"NOUP", 32, 4, G::Stop, V::Up},
    {"PRINTERDISABLE", 16, 4, G::Printer, V::Disabled}, {"PRINTERDOWN", 16, 4, G::Printer, V::Down},
    {"PRINTERUP", 16, 4, G::Printer, V::Up},
    {"PYPYDDOWN", 16, 4, G::Ratio, V::Down}, {"PYPYDUP", 16, 4, G::Ratio, V::Up},
    {"RAPORALDOWN", 32, 4, G::Report, V::Down}, {"RAPORALUP", 32, 4, G::Report, V::Up},
    {"RunRun", 32, 4, G::Run, V::Up}, {"RunRunDisable", 32, 4, G::Run, V::Disabled},
    {"RunRunDown", 32, 4, G::Run, V::Down},
    {"Search", 16, 4, G::Magnifier, V::Up},
    {"STKDOWN", 16, 4, G::Boxes, V::Down}, {"STKUP", 16, 4, G::Boxes, V::Up},
    {"UrtDetay", 16, 4, G::Document, V::Up}, {"UrtDetayDown", 16, 4, G::Document, V::Down},
    {"YMEkle", 16, 4, G::Plus, V::Up}, {"YMEkleDown", 16, 4, G::Plus, V::Down},
    {"ICOOKUP", 32, 4, G::Check, V::Up}, {"ICOOKDOWN", 32, 4, G::Check, V::Down},
    {"ICOOKDISABLED", 32, 4, G::Check, V::Disabled},
    {"ICOCANCELUP", 32, 4, G::Cross, V::Up}, {"ICOCANCELDOWN", 32, 4, G::Cross, V::Down},
    {"ICOCANCELDISABLED", 32, 4, G::Cross, V::Disabled},
    {"ICOHELPUP", 32, 4, G::Question, V::Up}, {"ICOHELPDOWN", 32, 4, G::Question, V::Down},
    {"ICOHELPDISABLED", 32, 4, G::Question, V::Disabled},
    {"ICONOUP", 32, 4, G::NoSign, V::Up}, {"ICONODOWN", 32, 4, G::NoSign, V::Down},
    {"ICONODISABLED", 32, 4, G::NoSign, V::Disabled},
    {"A1_FORUMLIB", 32, 4, G::Lib, V::Plain}, {"ZVATOD", 32, 4, G::ArchWindow, V::Plain},
    // Window icons, button pictures and status pictures of the dialogs.
    {"FILLZERO", 32, 4, G::Zero, V::Plain}, {"TUVOAPP", 32, 4, G::App, V::Plain},
    {"ZVAICO", 48, 8, G::App, V::Plain}, {"BMPBACK", 74, 24, G::Background, V::Plain, true},
    {"HELPUP", 32, 4, G::Question, V::Up}, {"ICON_AA", 32, 8, G::Letters, V::Plain},
    {"ICON_COMPTES", 32, 8, G::Flask, V::Plain}, {"ICON_DEPENSE", 32, 8, G::Carrot, V::Plain},
    {"ICON_NEW", 16, 4, G::Document, V::Plain}, {"ICON_RECETTE", 32, 8, G::Form, V::Plain},
    {"HAVUCH", 32, 4, G::Carrot, V::Plain}, {"MAYMUNCUK", 32, 4, G::Key, V::Plain},
    {"SPREDIT", 32, 4, G::Spread, V::Plain}, {"HALICO", 32, 4, G::Carpet, V::Plain},
    {"SPOROLOG", 32, 4, G::Clock, V::Plain}, {"HEPSEC", 32, 8, G::SelectAll, V::Plain},
    {"HEPKAL", 32, 8, G::ClearAll, V::Plain}, {"OKCVAR", 32, 4, G::OkCircle, V::Plain},
    {"EXIS", 32, 4, G::XCircle, V::Plain}, {"RUNMODE", 32, 4, G::Lightning, V::Plain},
    {"PSWICO", 32, 4, G::Key, V::Plain}, {"ZVAIPTAL", 32, 4, G::Cross, V::Plain},
    {"ZVAYILDIRIM", 32, 4, G::Lightning, V::Plain}, {"ZVAYILDIRIM2", 32, 4, G::Lightning, V::Up},
    {"SOLAOK", 32, 4, G::ArrowLeft, V::Plain}, {"ZVAOK", 32, 4, G::Check, V::Plain},
    {"SAGAOK", 32, 4, G::ArrowRight, V::Plain}, {"ZVAIPTAL2", 32, 4, G::Cross, V::Up},
    {"ZVAOK2", 32, 4, G::Check, V::Up}, {"ZVAATLA", 32, 8, G::Skip, V::Plain},
    {"ZVAMAIN", 32, 4, G::App, V::Up}, {"ZVAICON", 48, 8, G::App, V::Plain},
    {"COPKUTU", 32, 4, G::Trash, V::Plain}, {"KAYEKLE", 32, 4, G::Plus, V::Plain},
    {"ARAYAGIR", 32, 4, G::InsertRow, V::Plain}, {"ASOK", 32, 4, G::DownArrow, V::Plain},
    {"YUKOK", 32, 4, G::UpArrow, V::Plain}, {"RSEARCH", 32, 4, G::Magnifier, V::Plain},
    // The maintenance program's main icon and its matrix editor's search button.
    {"QIV_Main", 32, 4, G::MaintenanceApp, V::Plain}, {"RSearchx", 32, 4, G::Magnifier, V::Up},
};

const std::map<QString, const Entry*>& table() {
  static const std::map<QString, const Entry*> t = [] {
    std::map<QString, const Entry*> m;
    for (const Entry& e : kPictures) m[QString::fromLatin1(e.resource).toUpper()] = &e;
    return m;
  }();
  return t;
}

const Entry* find(const QString& resource) {
  auto it = table().find(resource.toUpper());
  return it == table().end() ? nullptr : it->second;
}

// Draws a glyph into a 32 x 32 design square (the painter is scaled).
void draw_glyph(QPainter& p, G g, const QString& resource) {
  auto pen = [&](QColor c, double w) {
    QPen pn(c, w);
    pn.setCapStyle(Qt::RoundCap);
    pn.setJoinStyle(Qt::RoundJoin);
    p.setPen(pn);
  };
  const QColor navy(0, 0, 128), green(0, 160, 0), red(210, 0, 0), cyan(0, 190, 210), yellow(240, 210, 0);
  switch (g) {
    case G::Check: {
      QPainterPath path;
      path.moveTo(5, 17);
      path.lineTo(13, 25);
      path.lineTo(27, 7);
      pen(navy, 7);
      p.drawPath(path);
      pen(green, 4.5);
      p.drawPath(path);
      break;
    }
    case G::Cross:
      pen(QColor(120, 0, 0), 7);
      p.drawLine(7, 7, 25, 25);
      p.drawLine(25, 7, 7, 25);
      pen(red, 4.5);
      p.drawLine(7, 7, 25, 25);
      p.drawLine(25, 7, 7, 25);
      break;
    case G::Question: {
      QFont f("DejaVu Sans", 10, QFont::Black);
      f.setPixelSize(28);
      p.setFont(f);
      QPainterPath path;
      path.addText(8, 27, f, "?");
      p.setPen(QPen(navy, 2));
      p.setBrush(cyan);
      p.drawPath(path);
      break;
    }
    case G::NoSign:
    case G::Stop:
      if (g == G::Stop) {
        QPolygonF oct;
        for (int i = 0; i < 8; ++i) {
          const double a = (22.5 + 45 * i) * M_PI / 180;
          oct << QPointF(16 + 13 * std::cos(a), 16 + 13 * std::sin(a));
        }
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(red);
        p.drawPolygon(oct);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(10, 16, 22, 16);
      } else {
        pen(red, 4);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 11, 11);
        p.drawLine(8, 24, 24, 8);
      }
      break;
    case G::Lib:
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) p.fillRect(x * 8, y * 8, 8, 8, (x + y) % 2 ? QColor(200, 0, 200) : green);
      p.setPen(Qt::white);
      {
        QFont f("DejaVu Sans");
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "Lib");
      }
      break;
    case G::ArchWindow:
      p.setPen(QPen(yellow, 3));
      p.setBrush(green);
      p.drawChord(QRectF(4, 4, 24, 24), 0, 180 * 16);
      p.drawRect(QRectF(4, 16, 24, 12));
      p.setPen(QPen(Qt::blue, 1.5));
      for (int a = 0; a <= 180; a += 45)
        p.drawLine(QPointF(16, 16), QPointF(16 + 11 * std::cos(a * M_PI / 180), 16 - 11 * std::sin(a * M_PI / 180)));
      p.setPen(QPen(red, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(16, 16), 4, 4);
      break;
    case G::Plus:
    case G::InsertRow:
      if (g == G::InsertRow) {
        p.setPen(QPen(navy, 1));
        p.setBrush(Qt::white);
        for (int i = 0; i < 3; ++i) p.drawRect(3, 4 + i * 9, 18, 7);
      }
      pen(QColor(0, 90, 0), 8);
      p.drawLine(QPointF(g == G::Plus ? 16 : 24, 6), QPointF(g == G::Plus ? 16 : 24, 26));
      p.drawLine(QPointF(g == G::Plus ? 6 : 16, 16), QPointF(g == G::Plus ? 26 : 31, 16));
      pen(green, 5);
      p.drawLine(QPointF(g == G::Plus ? 16 : 24, 6), QPointF(g == G::Plus ? 16 : 24, 26));
      p.drawLine(QPointF(g == G::Plus ? 6 : 16, 16), QPointF(g == G::Plus ? 26 : 31, 16));
      break;
    case G::Flask: {
      QPolygonF f{{12, 3}, {20, 3}, {20, 12}, {28, 28}, {4, 28}, {12, 12}};
      p.setPen(QPen(navy, 1.5));
      p.setBrush(QColor(220, 240, 255));
      p.drawPolygon(f);
      p.setBrush(QColor(0, 170, 80));
      p.drawPolygon(QPolygonF{{8, 20}, {24, 20}, {28, 28}, {4, 28}});
      break;
    }
    case G::Document:
    case G::Report:
    case G::Form:
    case G::Notepad:
      p.setPen(QPen(navy, 1.5));
      p.setBrush(g == G::Notepad ? QColor(170, 230, 150) : Qt::white);
      p.drawRect(QRectF(6, 3, 20, 26));
      p.setPen(QPen(g == G::Form ? red : Qt::darkGray, 1.5));
      for (int y = 9; y < 27; y += 4) p.drawLine(10, y, 22, y);
      if (g == G::Report) {
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(18, 20, 8, 9));
      }
      break;
    case G::Run:
      p.setPen(QPen(QColor(0, 90, 0), 1.5));
      p.setBrush(green);
      p.drawPolygon(QPolygonF{{8, 4}, {28, 16}, {8, 28}});
      break;
    case G::Trash:
      p.setPen(QPen(Qt::black, 1.5));
      p.setBrush(QColor(150, 150, 160));
      p.drawRect(QRectF(8, 9, 16, 20));
      p.drawRect(QRectF(5, 5, 22, 4));
      for (int x = 12; x <= 20; x += 4) p.drawLine(x, 12, x, 26);
      if (resource.toUpper() == "COPKUTUX") {
        pen(red, 2.5);
        p.drawLine(4, 4, 28, 28);
      }
      break;
    case G::Cow:
      p.setPen(QPen(Qt::black, 1.5));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6, 6, 20, 22));
      p.setBrush(Qt::black);
      p.drawEllipse(QRectF(9, 10, 7, 6));
      p.setBrush(QColor(240, 170, 170));
      p.drawEllipse(QRectF(10, 20, 12, 8));
      p.drawLine(6, 8, 2, 3);
      p.drawLine(26, 8, 30, 3);
      break;
    case G::Percent: {
      QFont f("DejaVu Sans");
      f.setPixelSize(24);
      f.setBold(true);
      p.setFont(f);
      p.setPen(QColor(160, 0, 160));
      p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "%");
      break;
    }
    case G::Boxes:
      p.setPen(QPen(QColor(90, 50, 0), 1.5));
      p.setBrush(QColor(210, 160, 90));
      p.drawRect(QRectF(3, 15, 12, 12));
      p.drawRect(QRectF(17, 15, 12, 12));
      p.drawRect(QRectF(10, 3, 12, 12));
      break;
    case G::Animal:
      p.setPen(QPen(Qt::black, 1.5));
      p.setBrush(QColor(180, 120, 60));
      p.drawEllipse(QRectF(4, 10, 20, 12));
      p.drawEllipse(QRectF(21, 6, 9, 8));
      for (int x : {7, 11, 17, 21}) p.drawLine(x, 21, x, 28);
      break;
    case G::Arith: {
      QFont f("DejaVu Sans");
      f.setPixelSize(14);
      f.setBold(true);
      p.setFont(f);
      p.setPen(navy);
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "+");
      p.drawText(QRect(16, 0, 16, 16), Qt::AlignCenter, "−");
      p.drawText(QRect(0, 16, 16, 16), Qt::AlignCenter, "×");
      p.drawText(QRect(16, 16, 16, 16), Qt::AlignCenter, "÷");
      break;
    }
    case G::Curve: {
      QPainterPath path;
      path.moveTo(3, 27);
      path.cubicTo(10, 2, 20, 30, 29, 5);
      p.setPen(QPen(Qt::blue, 2.5));
      p.drawPath(path);
      p.setBrush(red);
      p.setPen(Qt::NoPen);
      for (QPointF pt : {QPointF(3, 27), QPointF(16, 16), QPointF(29, 5)}) p.drawEllipse(pt, 2.5, 2.5);
      break;
    }
    case G::ArrowIn:
    case G::ArrowRight:
    case G::ArrowLeft:
    case G::Skip:
    case G::DownArrow:
    case G::UpArrow: {
      QPolygonF arrow{{3, 12}, {18, 12}, {18, 5}, {29, 16}, {18, 27}, {18, 20}, {3, 20}};
      QTransform t;
      if (g == G::ArrowLeft) t = QTransform(-1, 0, 0, 1, 32, 0);
      if (g == G::DownArrow) t = QTransform(0, 1, 1, 0, 0, 0);
      if (g == G::UpArrow) t = QTransform(0, -1, 1, 0, 0, 32);
      p.setPen(QPen(navy, 1.5));
      p.setBrush(g == G::DownArrow ? red : g == G::UpArrow ? green : g == G::Skip ? yellow : Qt::blue);
      p.drawPolygon(t.map(arrow));
      if (g == G::ArrowIn) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(20, 3, 10, 26));
      }
      if (g == G::Skip) {
        p.setPen(QPen(navy, 3));
        p.drawLine(30, 4, 30, 28);
      }
      break;
    }
    case G::Door:
      p.setPen(QPen(QColor(90, 50, 0), 1.5));
      p.setBrush(QColor(170, 110, 50));
      p.drawRect(QRectF(8, 3, 16, 26));
      p.setBrush(yellow);
      p.drawEllipse(QPointF(20, 16), 1.8, 1.8);
      break;
    case G::Printer:
      p.setPen(QPen(Qt::black, 1.5));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9, 3, 14, 10));
      p.setBrush(QColor(160, 160, 170));
      p.drawRect(QRectF(3, 12, 26, 12));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9, 20, 14, 9));
      break;
    case G::Calc:
      p.setPen(QPen(Qt::black, 1.5));
      p.setBrush(QColor(120, 120, 140));
      p.drawRoundedRect(QRectF(6, 2, 20, 28), 2, 2);
      p.setBrush(QColor(200, 230, 200));
      p.drawRect(QRectF(9, 5, 14, 6));
      p.setBrush(Qt::white);
      for (int y = 14; y < 28; y += 5)
        for (int x = 9; x < 23; x += 5) p.drawRect(QRectF(x, y, 3, 3));
      break;
    case G::SelectAll:
    case G::ClearAll:
      p.setPen(QPen(navy, 1.5));
      p.setBrush(Qt::white);
      for (int i = 0; i < 3; ++i) {
        p.drawRect(QRectF(4, 3 + i * 10, 7, 7));
        p.drawLine(14, 6.5 + i * 10, 28, 6.5 + i * 10);
      }
      pen(g == G::SelectAll ? green : red, 2);
      for (int i = 0; i < 3; ++i) {
        if (g == G::SelectAll) {
          p.drawLine(QPointF(5, 6 + i * 10), QPointF(7, 9 + i * 10));
          p.drawLine(QPointF(7, 9 + i * 10), QPointF(12, 2 + i * 10));
        } else {
          p.drawLine(QPointF(5, 4 + i * 10), QPointF(10, 9 + i * 10));
          p.drawLine(QPointF(10, 4 + i * 10), QPointF(5, 9 + i * 10));
        }
      }
      break;
    case G::Magnifier:
      pen(QColor(90, 60, 20), 5);
      p.drawLine(19, 19, 28, 28);
      p.setPen(QPen(navy, 2.5));
      p.setBrush(QColor(200, 230, 255));
      p.drawEllipse(QPointF(13, 13), 9, 9);
      break;
    case G::Chart:
      p.setPen(QPen(Qt::black, 1));
      p.drawLine(3, 29, 29, 29);
      p.drawLine(3, 3, 3, 29);
      for (auto [x, h, c] : {std::tuple{6, 10, red}, std::tuple{13, 18, green}, std::tuple{20, 24, QColor(Qt::blue)}}) {
        p.setBrush(QColor(c));
        p.drawRect(QRectF(x, 29 - h, 6, h));
      }
      break;
    case G::Similar:
      p.setPen(QPen(navy, 1.5));
      p.setBrush(QColor(240, 200, 120));
      p.drawEllipse(QRectF(3, 8, 14, 14));
      p.setBrush(QColor(240, 170, 80));
      p.drawEllipse(QRectF(15, 10, 14, 14));
      break;
    case G::Recycle:
      pen(green, 3);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 270 * 16);
      p.setBrush(green);
      p.drawPolygon(QPolygonF{{24, 3}, {29, 11}, {20, 11}});
      break;
    case G::Disk:
      p.setPen(QPen(Qt::black, 1.5));
      p.setBrush(QColor(40, 60, 160));
      p.drawRect(QRectF(4, 4, 24, 24));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9, 4, 14, 9));
      p.setBrush(QColor(180, 180, 180));
      p.drawRect(QRectF(8, 18, 16, 10));
      break;
    case G::Ratio: {
      QFont f("DejaVu Sans");
      f.setPixelSize(13);
      f.setBold(true);
      p.setFont(f);
      p.setPen(navy);
      p.drawText(QRect(0, 0, 32, 14), Qt::AlignCenter, "a");
      p.drawLine(6, 16, 26, 16);
      p.drawText(QRect(0, 18, 32, 14), Qt::AlignCenter, "b");
      break;
    }
    case G::Group:
    case G::GroupDefine:
      p.setPen(QPen(navy, 1.5));
      p.setBrush(QColor(250, 220, 120));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      p.setBrush(g == G::Group ? QColor(0, 150, 0) : red);
      for (QPointF pt : {QPointF(11, 12), QPointF(21, 12), QPointF(16, 21)}) p.drawEllipse(pt, 3.5, 3.5);
      break;
    case G::Zero: {
      QFont f("DejaVu Sans");
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
      p.setPen(navy);
      p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "<O.O>");
      break;
    }
    case G::App:
      p.setPen(QPen(QColor(0, 80, 0), 1.5));
      p.setBrush(QColor(230, 200, 60));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      p.setBrush(green);
      p.drawPie(QRectF(3, 3, 26, 26), 90 * 16, 140 * 16);
      p.setPen(Qt::black);
      {
        QFont f("DejaVu Sans");
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "Z");
      }
      break;
    case G::MaintenanceApp:
      // A reference matrix under the programs' "Z".
      p.setPen(QPen(navy, 1.5));
      p.setBrush(QColor(200, 225, 250));
      p.drawRoundedRect(QRectF(3, 3, 26, 26), 4, 4);
      p.setPen(QPen(QColor(90, 130, 190), 1));
      for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(3, 3 + 6.5 * i), QPointF(29, 3 + 6.5 * i));
        p.drawLine(QPointF(3 + 6.5 * i, 3), QPointF(3 + 6.5 * i, 29));
      }
      p.setPen(QColor(0, 60, 0));
      {
        QFont f("DejaVu Sans");
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "Z");
      }
      break;
    case G::Background: {
      QLinearGradient grad(0, 0, 32, 32);
      grad.setColorAt(0, QColor(235, 245, 235));
      grad.setColorAt(1, QColor(205, 225, 205));
      p.fillRect(QRectF(0, 0, 32, 32), grad);
      break;
    }
    case G::Carrot:
      p.setPen(QPen(QColor(150, 70, 0), 1));
      p.setBrush(QColor(245, 130, 20));
      p.drawPolygon(QPolygonF{{7, 9}, {15, 7}, {27, 29}});
      pen(green, 2);
      p.drawLine(10, 8, 5, 2);
      p.drawLine(11, 8, 11, 1);
      p.drawLine(12, 8, 17, 2);
      break;
    case G::Key:
      p.setPen(QPen(QColor(120, 90, 0), 2));
      p.setBrush(QColor(230, 190, 40));
      p.drawEllipse(QRectF(3, 3, 12, 12));
      p.drawLine(13, 13, 28, 28);
      p.drawLine(23, 23, 27, 19);
      p.drawLine(26, 26, 29, 23);
      break;
    case G::Spread:
      p.setPen(QPen(Qt::darkGray, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3, 3, 26, 26));
      for (int i = 1; i < 4; ++i) {
        p.drawLine(3, 3 + i * 6.5, 29, 3 + i * 6.5);
        p.drawLine(3 + i * 6.5, 3, 3 + i * 6.5, 29);
      }
      p.fillRect(QRectF(3, 3, 26, 6.5), QColor(120, 160, 220));
      break;
    case G::Carpet:
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          p.fillRect(QRectF(4 + x * 6, 4 + y * 6, 6, 6), (x + y) % 2 ? QColor(170, 30, 30) : QColor(230, 180, 60));
      p.setPen(QPen(QColor(90, 20, 20), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(4, 4, 24, 24));
      break;
    case G::Clock:
      p.setPen(QPen(Qt::darkGray, 2));
      p.setBrush(QColor(235, 235, 235));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(16, 16, 16, 8);
      p.drawLine(16, 16, 22, 18);
      break;
    case G::OkCircle:
    case G::XCircle:
      p.setPen(QPen(g == G::OkCircle ? QColor(0, 90, 0) : QColor(120, 0, 0), 1.5));
      p.setBrush(g == G::OkCircle ? green : red);
      p.drawEllipse(QRectF(2, 2, 28, 28));
      pen(Qt::white, 3.5);
      if (g == G::OkCircle) {
        p.drawLine(QPointF(9, 16), QPointF(14, 22));
        p.drawLine(QPointF(14, 22), QPointF(23, 10));
      } else {
        p.drawLine(10, 10, 22, 22);
        p.drawLine(22, 10, 10, 22);
      }
      break;
    case G::Lightning:
      p.setPen(QPen(QColor(150, 100, 0), 1.5));
      p.setBrush(yellow);
      p.drawPolygon(QPolygonF{{18, 2}, {6, 18}, {15, 18}, {11, 30}, {26, 12}, {17, 12}});
      break;
    case G::Letters: {
      QFont f("DejaVu Sans");
      f.setPixelSize(14);
      f.setBold(true);
      p.setFont(f);
      p.setPen(navy);
      p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "AA");
      break;
    }
  }
}

QImage to_grey(const QImage& src) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int g = 96 + qGray(line[x]) / 2;  // light shades of grey
      line[x] = qRgba(g, g, g, qAlpha(line[x]));
    }
  }
  return img;
}

QImage render(const Entry& e, int size) {
  auto glyph = [&](QColor tint, QPointF offset) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.translate(offset);
    draw_glyph(p, e.glyph, QString::fromLatin1(e.resource));
    p.end();
    if (tint.isValid()) {
      QPainter t(&img);
      t.setCompositionMode(QPainter::CompositionMode_SourceIn);
      t.fillRect(img.rect(), tint);
    }
    return img;
  };
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(e.bitmap ? Qt::white : Qt::transparent);
  QPainter p(&out);
  if (e.face == V::Up || e.face == V::Down || e.face == V::Disabled) {
    // The grey drop shadow to the lower right: longer on the pressed face.
    const double shadow = e.face == V::Down ? 3 : 1.5;
    p.drawImage(0, 0, glyph(QColor(128, 128, 128, 160), QPointF(shadow, shadow)));
  }
  p.drawImage(0, 0, glyph(QColor(), QPointF(0, 0)));
  p.end();
  if (e.face == V::Disabled) out = to_grey(out);
  return out;
}

} // namespace

PictureInfo picture_info(const QString& resource) {
  const Entry* e = find(resource);
  if (!e) return {};
  return PictureInfo{QString::fromLatin1(e->resource), e->size, e->bits, e->bitmap};
}

QPixmap draw_picture(const QString& resource, int size) {
  const Entry* e = find(resource);
  if (!e) return {};
  return QPixmap::fromImage(render(*e, size > 0 ? size : e->size));
}

Icon::Icon(const QString& resource, int, int width, int height) : resource_(resource) {
  const int size = std::max(width, height);
  pixmap_ = draw_picture(resource, size);
  if (!pixmap_.isNull() && width > 0 && height > 0 && width != height)
    pixmap_ = pixmap_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  icon_ = QIcon(pixmap_);
}

Bitmap::Bitmap(const QString& resource) : resource_(resource), pixmap_(draw_picture(resource)) {}

} // namespace zeva::ui
