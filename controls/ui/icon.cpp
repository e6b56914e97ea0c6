/*
 * Draws every named program picture at run time from built-in vector scripts. A resource name is
 * looked up, ignoring case, in a table that gives its design size, colour depth, glyph, face and
 * background. The glyph's drawing script is then run by a small interpreter on a 32 x 32 design
 * square, which is scaled to the requested size. Up, Down and Disabled faces add a grey drop
 * shadow, and Disabled also turns the result grey. picture_info and draw_picture are the public
 * lookups, and Icon and Bitmap wrap draw_picture into pixmaps. An unknown name gives an empty
 * PictureInfo and a null pixmap.
 */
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
  Letters, MaintenanceApp, TrashCrossed
};
// Face of a three-face family, or a single picture.
enum class V { Plain, Up, Down, Disabled };

struct Entry {
  const char* resource;
  // Design size in pixels, used by draw_picture when the caller asks for no size.
  int size;
  // Only reported through picture_info; the drawing never reads it.
  int bits;
  G glyph;
  // Up, Down and Disabled get a drop shadow, and Disabled is also greyed; Plain is drawn alone.
  V face;
  // True paints the picture on white instead of a transparent background.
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
    {"COPKUTUX", 32, 4, G::TrashCrossed, V::Plain},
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

// The map is built once, on the first call, keyed by the upper-cased resource name. If two names
// differed only in case, the later entry would replace the earlier one.
const std::map<QString, const Entry*>& table() {
  static const std::map<QString, const Entry*> t = [] {
    std::map<QString, const Entry*> m;
    // Stores pointers into the static array, so they stay valid for the whole program.
    for (const Entry& e : kPictures) m[QString::fromLatin1(e.resource).toUpper()] = &e;
    return m;
  }();
  return t;
}

const Entry* find(const QString& resource) {
  // The name is upper-cased the same way as the keys, so "diskup" finds the "DiskUp" entry.
  auto it = table().find(resource.toUpper());
  return it == table().end() ? nullptr : it->second;
}

// Every glyph as a short drawing script in a 32 x 32 design square (the
// painter is scaled), commands separated by ";":
//   pen C W [round]          a pen of colour C and width W (round caps and joins); pen none
//   brush C                  the fill of the shapes that follow; brush none
//   line x1 y1 x2 y2         rect x y w h        rrect x y w h rx ry
//   ellipse x y w h          circle cx cy rx ry  poly x1 y1 x2 y2 ...
//   path M x y L x y C x1 y1 x2 y2 x y ...       (with the pen and the brush)
//   arc|chord|pie x y w h start span             (degrees)
//   fill x y w h C           gradient x y w h C1 C2 (top left to bottom right)
//   text x y w h px weight T   T centred in the box, in DejaVu Sans of px pixels
//   outline x y px weight T  the outline of T from its base line at (x, y),
//                            drawn with the pen and filled with the brush
// Colours are names (navy, green, red, cyan, yellow, white, black, blue,
// darkgray) or #rrggbb; weights bold or black.
const std::pair<G, const char*> kGlyphs[] = {
    {G::Check,
     "pen navy 7 round; path M 5 17 L 13 25 L 27 7; pen green 4.5 round; "
     "path M 5 17 L 13 25 L 27 7"},
    {G::Cross,
     "pen #780000 7 round; line 7 7 25 25; line 25 7 7 25; pen red 4.5 round; line 7 7 25 25; "
     "line 25 7 7 25"},
    {G::Question,
     "pen navy 2; brush cyan; outline 8 27 28 black ?"},
    {G::NoSign,
     "pen red 4 round; brush none; circle 16 16 11 11; line 8 24 24 8"},
    {G::Stop,
     "pen white 1.5; brush red; "
     "poly 28.0104 20.9749 20.9749 28.0104 11.0251 28.0104 3.9896 20.9749 "
     "3.9896 11.0251 11.0251 3.9896 20.9749 3.9896 28.0104 11.0251; "
     "pen white 3; line 10 16 22 16"},
    {G::Lib,
     "fill 0 0 8 8 green; fill 8 0 8 8 #c800c8; fill 16 0 8 8 green; fill 24 0 8 8 #c800c8; "
     "fill 0 8 8 8 #c800c8; fill 8 8 8 8 green; fill 16 8 8 8 #c800c8; fill 24 8 8 8 green; "
     "fill 0 16 8 8 green; fill 8 16 8 8 #c800c8; fill 16 16 8 8 green; "
     "fill 24 16 8 8 #c800c8; fill 0 24 8 8 #c800c8; fill 8 24 8 8 green; "
     "fill 16 24 8 8 #c800c8; fill 24 24 8 8 green; pen white 1; text 0 0 32 32 12 bold Lib"},
    {G::ArchWindow,
     "pen yellow 3; brush green; chord 4 4 24 24 0 180; rect 4 16 24 12; pen blue 1.5; "
     "line 16 16 27 16; line 16 16 23.7782 8.2218; line 16 16 16 5; "
     "line 16 16 8.2218 8.2218; line 16 16 5 16; pen red 2; brush none; "
     "circle 16 16 4 4"},
    {G::Plus,
     "pen #005a00 8 round; line 16 6 16 26; line 6 16 26 16; pen green 5 round; "
     "line 16 6 16 26; line 6 16 26 16"},
    {G::InsertRow,
     "pen navy 1; brush white; rect 3 4 18 7; rect 3 13 18 7; rect 3 22 18 7; "
     "pen #005a00 8 round; line 24 6 24 26; line 16 16 31 16; pen green 5 round; "
     "line 24 6 24 26; line 16 16 31 16"},
    {G::Flask,
     "pen navy 1.5; brush #dcf0ff; poly 12 3 20 3 20 12 28 28 4 28 12 12; brush #00aa50; "
     "poly 8 20 24 20 28 28 4 28"},
    {G::Document,
     "pen navy 1.5; brush white; rect 6 3 20 26; pen darkgray 1.5; line 10 9 22 9; "
     "line 10 13 22 13; line 10 17 22 17; line 10 21 22 21; line 10 25 22 25"},
    {G::Report,
     "pen navy 1.5; brush white; rect 6 3 20 26; pen darkgray 1.5; line 10 9 22 9; "
     "line 10 13 22 13; line 10 17 22 17; line 10 21 22 21; line 10 25 22 25; brush red; "
     "pen none; rect 18 20 8 9"},
    {G::Form,
     "pen navy 1.5; brush white; rect 6 3 20 26; pen red 1.5; line 10 9 22 9; "
     "line 10 13 22 13; line 10 17 22 17; line 10 21 22 21; line 10 25 22 25"},
    {G::Notepad,
     "pen navy 1.5; brush #aae696; rect 6 3 20 26; pen darkgray 1.5; line 10 9 22 9; "
     "line 10 13 22 13; line 10 17 22 17; line 10 21 22 21; line 10 25 22 25"},
    {G::Run,
     "pen #005a00 1.5; brush green; poly 8 4 28 16 8 28"},
    {G::Trash,
     "pen black 1.5; brush #9696a0; rect 8 9 16 20; rect 5 5 22 4; line 12 12 12 26; "
     "line 16 12 16 26; line 20 12 20 26"},
    {G::TrashCrossed,
     "pen black 1.5; brush #9696a0; rect 8 9 16 20; rect 5 5 22 4; line 12 12 12 26; "
     "line 16 12 16 26; line 20 12 20 26; pen red 2.5 round; line 4 4 28 28"},
    {G::Cow,
     "pen black 1.5; brush white; ellipse 6 6 20 22; brush black; ellipse 9 10 7 6; "
     "brush #f0aaaa; ellipse 10 20 12 8; line 6 8 2 3; line 26 8 30 3"},
    {G::Percent,
     "pen #a000a0 1; text 0 0 32 32 24 bold %"},
    {G::Boxes,
     "pen #5a3200 1.5; brush #d2a05a; rect 3 15 12 12; rect 17 15 12 12; rect 10 3 12 12"},
    {G::Animal,
     "pen black 1.5; brush #b4783c; ellipse 4 10 20 12; ellipse 21 6 9 8; line 7 21 7 28; "
     "line 11 21 11 28; line 17 21 17 28; line 21 21 21 28"},
    {G::Arith,
     "pen navy 1; text 0 0 16 16 14 bold +; text 16 0 16 16 14 bold −; "
     "text 0 16 16 16 14 bold ×; text 16 16 16 16 14 bold ÷"},
    {G::Curve,
     "pen blue 2.5; path M 3 27 C 10 2 20 30 29 5; brush red; pen none; circle 3 27 2.5 2.5; "
     "circle 16 16 2.5 2.5; circle 29 5 2.5 2.5"},
    {G::ArrowIn,
     "pen navy 1.5; brush blue; poly 3 12 18 12 18 5 29 16 18 27 18 20 3 20; brush none; "
     "rect 20 3 10 26"},
    {G::ArrowRight,
     "pen navy 1.5; brush blue; poly 3 12 18 12 18 5 29 16 18 27 18 20 3 20"},
    {G::ArrowLeft,
     "pen navy 1.5; brush blue; poly 29 12 14 12 14 5 3 16 14 27 14 20 29 20"},
    {G::Skip,
     "pen navy 1.5; brush yellow; poly 3 12 18 12 18 5 29 16 18 27 18 20 3 20; pen navy 3; "
     "line 30 4 30 28"},
    {G::DownArrow,
     "pen navy 1.5; brush red; poly 12 3 12 18 5 18 16 29 27 18 20 18 20 3"},
    {G::UpArrow,
     "pen navy 1.5; brush green; poly 12 29 12 14 5 14 16 3 27 14 20 14 20 29"},
    {G::Door,
     "pen #5a3200 1.5; brush #aa6e32; rect 8 3 16 26; brush yellow; circle 20 16 1.8 1.8"},
    {G::Printer,
     "pen black 1.5; brush white; rect 9 3 14 10; brush #a0a0aa; rect 3 12 26 12; "
     "brush white; rect 9 20 14 9"},
    {G::Calc,
     "pen black 1.5; brush #78788c; rrect 6 2 20 28 2 2; brush #c8e6c8; rect 9 5 14 6; "
     "brush white; rect 9 14 3 3; rect 14 14 3 3; rect 19 14 3 3; rect 9 19 3 3; "
     "rect 14 19 3 3; rect 19 19 3 3; rect 9 24 3 3; rect 14 24 3 3; rect 19 24 3 3"},
    {G::SelectAll,
     "pen navy 1.5; brush white; rect 4 3 7 7; line 14 6 28 6; rect 4 13 7 7; "
     "line 14 16 28 16; rect 4 23 7 7; line 14 26 28 26; pen green 2 round; line 5 6 7 9; "
     "line 7 9 12 2; line 5 16 7 19; line 7 19 12 12; line 5 26 7 29; line 7 29 12 22"},
    {G::ClearAll,
     "pen navy 1.5; brush white; rect 4 3 7 7; line 14 6 28 6; rect 4 13 7 7; "
     "line 14 16 28 16; rect 4 23 7 7; line 14 26 28 26; pen red 2 round; line 5 4 10 9; "
     "line 10 4 5 9; line 5 14 10 19; line 10 14 5 19; line 5 24 10 29; line 10 24 5 29"},
    {G::Magnifier,
     "pen #5a3c14 5 round; line 19 19 28 28; pen navy 2.5; brush #c8e6ff; circle 13 13 9 9"},
    {G::Chart,
     "pen black 1; line 3 29 29 29; line 3 3 3 29; brush red; rect 6 19 6 10; brush green; "
     "rect 13 11 6 18; brush blue; rect 20 5 6 24"},
    {G::Similar,
     "pen navy 1.5; brush #f0c878; ellipse 3 8 14 14; brush #f0aa50; ellipse 15 10 14 14"},
    {G::Recycle,
     "pen green 3 round; brush none; arc 5 5 22 22 30 270; brush green; "
     "poly 24 3 29 11 20 11"},
    {G::Disk,
     "pen black 1.5; brush #283ca0; rect 4 4 24 24; brush white; rect 9 4 14 9; "
     "brush #b4b4b4; rect 8 18 16 10"},
    {G::Ratio,
     "pen navy 1; text 0 0 32 14 13 bold a; line 6 16 26 16; text 0 18 32 14 13 bold b"},
    {G::Group,
     "pen navy 1.5; brush #fadc78; ellipse 3 3 26 26; brush #009600; circle 11 12 3.5 3.5; "
     "circle 21 12 3.5 3.5; circle 16 21 3.5 3.5"},
    {G::GroupDefine,
     "pen navy 1.5; brush #fadc78; ellipse 3 3 26 26; brush red; circle 11 12 3.5 3.5; "
     "circle 21 12 3.5 3.5; circle 16 21 3.5 3.5"},
    {G::Zero,
     "pen navy 1; text 0 0 32 32 12 bold <O.O>"},
    {G::App,
     "pen #005000 1.5; brush #e6c83c; ellipse 3 3 26 26; brush green; pie 3 3 26 26 90 140; "
     "pen black 1; text 0 0 32 32 13 bold Z"},
    {G::MaintenanceApp,
     "pen navy 1.5; brush #c8e1fa; rrect 3 3 26 26 4 4; pen #5a82be 1; line 3 9.5 29 9.5; "
     "line 9.5 3 9.5 29; line 3 16 29 16; line 16 3 16 29; line 3 22.5 29 22.5; "
     "line 22.5 3 22.5 29; pen #003c00 1; text 0 0 32 32 17 bold Z"},
    {G::Background,
     "gradient 0 0 32 32 #ebf5eb #cde1cd"},
    {G::Carrot,
     "pen #964600 1; brush #f58214; poly 7 9 15 7 27 29; pen green 2 round; line 10 8 5 2; "
     "line 11 8 11 1; line 12 8 17 2"},
    {G::Key,
     "pen #785a00 2; brush #e6be28; ellipse 3 3 12 12; line 13 13 28 28; line 23 23 27 19; "
     "line 26 26 29 23"},
    {G::Spread,
     "pen darkgray 1; brush white; rect 3 3 26 26; line 3 9 29 9; line 9 3 9 29; "
     "line 3 16 29 16; line 16 3 16 29; line 3 22 29 22; line 22 3 22 29; "
     "fill 3 3 26 6.5 #78a0dc"},
    {G::Carpet,
     "fill 4 4 6 6 #e6b43c; fill 10 4 6 6 #aa1e1e; fill 16 4 6 6 #e6b43c; "
     "fill 22 4 6 6 #aa1e1e; fill 4 10 6 6 #aa1e1e; fill 10 10 6 6 #e6b43c; "
     "fill 16 10 6 6 #aa1e1e; fill 22 10 6 6 #e6b43c; fill 4 16 6 6 #e6b43c; "
     "fill 10 16 6 6 #aa1e1e; fill 16 16 6 6 #e6b43c; fill 22 16 6 6 #aa1e1e; "
     "fill 4 22 6 6 #aa1e1e; fill 10 22 6 6 #e6b43c; fill 16 22 6 6 #aa1e1e; "
     "fill 22 22 6 6 #e6b43c; pen #5a1414 2; brush none; rect 4 4 24 24"},
    {G::Clock,
     "pen darkgray 2; brush #ebebeb; ellipse 3 3 26 26; pen black 2; line 16 16 16 8; "
     "line 16 16 22 18"},
    {G::OkCircle,
     "pen #005a00 1.5; brush green; ellipse 2 2 28 28; pen white 3.5 round; line 9 16 14 22; "
     "line 14 22 23 10"},
    {G::XCircle,
     "pen #780000 1.5; brush red; ellipse 2 2 28 28; pen white 3.5 round; line 10 10 22 22; "
     "line 22 10 10 22"},
    {G::Lightning,
     "pen #966400 1.5; brush yellow; poly 18 2 6 18 15 18 11 30 26 12 17 12"},
    {G::Letters,
     "pen navy 1; text 0 0 32 32 14 bold AA"},
};

// Script colour names map to this table's own shades (green here is 0,160,0). Any other word goes
// to QColor's parser, which accepts "#rrggbb"; a word it cannot read gives an invalid QColor.
QColor script_colour(const QString& c) {
  static const std::map<QString, QColor> named = {
      {"navy", QColor(0, 0, 128)},      {"green", QColor(0, 160, 0)},      {"red", QColor(210, 0, 0)},
      {"cyan", QColor(0, 190, 210)},    {"yellow", QColor(240, 210, 0)},   {"white", QColor(Qt::white)},
      {"black", QColor(Qt::black)},     {"blue", QColor(Qt::blue)},        {"darkgray", QColor(Qt::darkGray)}};
  const auto it = named.find(c);
  return it != named.end() ? it->second : QColor(c);
}

QFont script_font(int pixels, const QString& weight) {
  QFont f("DejaVu Sans");
  // Any weight word other than "black" draws bold.
  if (weight == "black") f.setWeight(QFont::Black);
  else f.setBold(true);
  // Pixel size is in design units and shrinks with the painter scale: 12 px in the 32 square is 6
  // real pixels at size 16.
  f.setPixelSize(pixels);
  return f;
}

// Runs one glyph's script. The scripts are ours: a malformed one draws what it can.
void draw_glyph(QPainter& p, G g) {
  const char* script = nullptr;
  // A linear scan where the last match wins; a glyph with no script leaves the image empty.
  for (const auto& [glyph, s] : kGlyphs)
    if (glyph == g) script = s;
  if (!script) return;
  // Skipping empty parts means a trailing ";" adds no command. A part holding only spaces splits
  // into no words and is passed over by the next check.
  for (const QString& command : QString::fromUtf8(script).split(';', Qt::SkipEmptyParts)) {
    const QStringList w = command.split(' ', Qt::SkipEmptyParts);
    if (w.isEmpty()) continue;
    // A missing or non-numeric word reads as 0, so a short command still draws, with zeros in
    // place of what is missing.
    auto n = [&](int i) { return i < w.size() ? w[i].toDouble() : 0.0; };
    auto box = [&](int i) { return QRectF(n(i), n(i + 1), n(i + 2), n(i + 3)); };
    const QString& op = w[0];
    if (op == "pen") {
      // Turns the outline off for all shapes until the next pen command.
      if (w.value(1) == "none") {
        p.setPen(Qt::NoPen);
        continue;
      }
      // The width is in design units: "pen green 4.5" at size 16 strokes about 2.25 pixels.
      QPen pen(script_colour(w.value(1)), n(2));
      // Round caps and joins only when the fourth word is "round"; otherwise the pen keeps QPen's
      // default cap and join.
      if (w.value(3) == "round") {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
      }
      p.setPen(pen);
    } else if (op == "brush") {
      if (w.value(1) == "none") p.setBrush(Qt::NoBrush);
      else p.setBrush(script_colour(w.value(1)));
    } else if (op == "line") {
      p.drawLine(QPointF(n(1), n(2)), QPointF(n(3), n(4)));
    } else if (op == "rect") {
      p.drawRect(box(1));
    } else if (op == "rrect") {
      p.drawRoundedRect(box(1), n(5), n(6));
    } else if (op == "ellipse") {
      p.drawEllipse(box(1));
    } else if (op == "circle") {
      p.drawEllipse(QPointF(n(1), n(2)), n(3), n(4));
    } else if (op == "poly") {
      QPolygonF poly;
      // Reads the numbers in x y pairs and drops an odd one at the end; "poly 8 4 28 16 8 28"
      // makes the three corners of the Run triangle.
      for (int i = 1; i + 1 < w.size(); i += 2) poly << QPointF(n(i), n(i + 1));
      p.drawPolygon(poly);
    } else if (op == "path") {
      QPainterPath path;
      // M and L each take two numbers and C takes six. Any other word is skipped on its own, so
      // the reader can resync on the next letter.
      for (int i = 1; i < w.size();) {
        if (w[i] == "M") path.moveTo(n(i + 1), n(i + 2)), i += 3;
        else if (w[i] == "L") path.lineTo(n(i + 1), n(i + 2)), i += 3;
        else if (w[i] == "C") path.cubicTo(n(i + 1), n(i + 2), n(i + 3), n(i + 4), n(i + 5), n(i + 6)), i += 7;
        else ++i;
      }
      p.drawPath(path);
    } else if (op == "arc" || op == "chord" || op == "pie") {
      // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. The App
      // glyph's "pie … 90 140" becomes start 1440 and span 2240, a wedge from twelve o'clock
      // swinging left.
      const int start = int(n(5) * 16), span = int(n(6) * 16);
      if (op == "arc") p.drawArc(box(1), start, span);
      else if (op == "chord") p.drawChord(box(1), start, span);
      else p.drawPie(box(1), start, span);
    } else if (op == "fill") {
      // fillRect paints a solid box without the current pen or brush, which is how the Lib and
      // Carpet checkerboards get edge-free squares.
      p.fillRect(box(1), script_colour(w.value(5)));
    } else if (op == "gradient") {
      // The gradient runs from the box's top left corner to its bottom right, so the Background
      // glyph shades diagonally across the whole square.
      QLinearGradient grad(n(1), n(2), n(1) + n(3), n(2) + n(4));
      grad.setColorAt(0, script_colour(w.value(5)));
      grad.setColorAt(1, script_colour(w.value(6)));
      p.fillRect(box(1), grad);
    } else if (op == "text") {
      p.setFont(script_font(int(n(5)), w.value(6)));
      // Every word after the weight is joined with single spaces, so text such as "<O.O>" or a
      // phrase is kept whole. toRect drops any fractions of the box.
      p.drawText(box(1).toRect(), Qt::AlignCenter, w.mid(7).join(' '));
    } else if (op == "outline") {
      QPainterPath path;
      // addText places the text's base line at (x, y), not its top. drawPath then fills the
      // letters with the brush and strokes them with the pen, giving the outlined question mark.
      path.addText(n(1), n(2), script_font(int(n(3)), w.value(4)), w.mid(5).join(' '));
      p.drawPath(path);
    }
  }
}

// Converted to non-premultiplied ARGB32 first, so the colour can be replaced without touching the
// alpha.
QImage to_grey(const QImage& src) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Grey levels 0..255 fall into 96..223, since 96 + 255 / 2 = 223: black becomes 96, white
      // 223, and the shape stays visible but faded.
      const int g = 96 + qGray(line[x]) / 2;  // light shades of grey
      line[x] = qRgba(g, g, g, qAlpha(line[x]));
    }
  }
  return img;
}

QImage render(const Entry& e, int size) {
  // Draws the glyph alone into a transparent square, optionally moved by an offset and tinted to
  // one flat colour.
  auto glyph = [&](QColor tint, QPointF offset) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Scales the 32-unit design square to the target: at size 16 every coordinate is halved.
    p.scale(size / 32.0, size / 32.0);
    // The offset comes after the scale, so it is in design units: the pressed shadow of 3 moves
    // 1.5 pixels at size 16.
    p.translate(offset);
    draw_glyph(p, e.glyph);
    p.end();
    if (tint.isValid()) {
      QPainter t(&img);
      // SourceIn keeps the glyph's coverage but replaces its colours with the tint, turning it
      // into a silhouette whose alpha is the glyph's alpha times 160/255.
      t.setCompositionMode(QPainter::CompositionMode_SourceIn);
      t.fillRect(img.rect(), tint);
    }
    return img;
  };
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  // Bitmap entries get a white ground; all others stay transparent, so they sit on any button
  // colour.
  out.fill(e.bitmap ? Qt::white : Qt::transparent);
  QPainter p(&out);
  if (e.face == V::Up || e.face == V::Down || e.face == V::Disabled) {
    // The grey drop shadow to the lower right: longer on the pressed face.
    const double shadow = e.face == V::Down ? 3 : 1.5;
    p.drawImage(0, 0, glyph(QColor(128, 128, 128, 160), QPointF(shadow, shadow)));
  }
  // Painted after the shadow, so the glyph covers it except along the lower right edge.
  p.drawImage(0, 0, glyph(QColor(), QPointF(0, 0)));
  p.end();
  // Greying comes last, after the shadow and glyph are combined into one image.
  if (e.face == V::Disabled) out = to_grey(out);
  return out;
}

} // namespace

PictureInfo picture_info(const QString& resource) {
  const Entry* e = find(resource);
  // An unknown name gives a default-constructed PictureInfo.
  if (!e) return {};
  return PictureInfo{QString::fromLatin1(e->resource), e->size, e->bits, e->bitmap};
}

QPixmap draw_picture(const QString& resource, int size) {
  const Entry* e = find(resource);
  if (!e) return {};
  // A size of zero or less means the entry's design size: draw_picture("AMDonDown") renders at 32.
  return QPixmap::fromImage(render(*e, size > 0 ? size : e->size));
}

// The unnamed int is not used. The picture is drawn square at the larger side and then stretched,
// so 32 x 16 is drawn at 32 and squashed to 32 x 16. With width 0 and height 16 it is drawn at 16
// and not stretched. With both 0 it falls back to the design size.
Icon::Icon(const QString& resource, int, int width, int height) : resource_(resource) {
  const int size = std::max(width, height);
  pixmap_ = draw_picture(resource, size);
  if (!pixmap_.isNull() && width > 0 && height > 0 && width != height)
    pixmap_ = pixmap_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Built even when the name was unknown, in which case the pixmap is null.
  icon_ = QIcon(pixmap_);
}

// Always drawn at the entry's design size.
Bitmap::Bitmap(const QString& resource) : resource_(resource), pixmap_(draw_picture(resource)) {}

} // namespace zeva::ui
