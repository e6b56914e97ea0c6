#include "reports/ui/pad_window.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/atomic_file.h"
#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "common/report_file.h"
#include "common/text_numbers.h"
#include "common/work_folder.h"
#include "common/ui/controls.h"
#include "formula/set_file.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/later.h"
#include "platform/ui/message_box.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_menus.h"

namespace fs = std::filesystem;

namespace zeva::ui {

namespace {
constexpr int kRulerHeight = 25;
constexpr int kLineWidthTwips = 14400; // 10 inches

double dpi(const QWidget* w) { return w ? w->logicalDpiX() : 96.0; }
int twips_to_px(int twips, const QWidget* w) { return int(twips * dpi(w) / 1440.0 + 0.5); }
int px_to_twips(double px, const QWidget* w) { return int(px * 1440.0 / dpi(w) + 0.5); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool ends_with_ci(const QString& name, const QString& ext) { return name.endsWith(ext, Qt::CaseInsensitive); }
} // namespace

QFont CREATEFONT(int /*width*/, int height) {
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPixelSize(height);
  f.setWeight(QFont::Normal);
  return f;
}

// --- the ruler band -----------------------------------------------------------

class PadRuler : public QWidget {
public:
  explicit PadRuler(PADWIN* pad) : QWidget(pad), pad_(pad) {}

protected:
  void paintEvent(QPaintEvent*) override {
    // Positions are (x, h): h upwards from the lower edge of the band.
    QPainter p(this);
    const int W = width();
    const int n = pad_->NWIDTH;
    auto y = [](int h) { return kRulerHeight - h; };
    p.fillRect(rect(), palette().window());
    p.setPen(Qt::white);
    p.drawLine(1, y(1), W - 13, y(1));
    p.setPen(QColor(127, 127, 127));
    p.setBrush(Qt::white);
    p.drawRect(QRect(1, y(2) - 20, W, 20));
    p.setPen(Qt::black);
    p.drawLine(2, y(21), n, y(21));
    p.setPen(QColor(191, 191, 191));
    p.setBrush(QColor(191, 191, 191));
    p.drawRect(QRect(n + 1, y(3) - 18, W - n - 2, 18));
    p.setPen(Qt::white);
    p.drawLine(n + 1, y(21), W, y(21));
    p.setPen(QColor(127, 127, 127));
    p.drawLine(n + 1, y(20), n + 1, y(2));
    p.setPen(Qt::black);
    for (int x = 96; x - 48 < W; x += 96) {
      p.drawText(QPoint(x, y(4)), QString::number(x / 96));
      p.drawText(QPoint(x - 48, y(5)), QStringLiteral("|"));
    }
  }

private:
  PADWIN* pad_;
};

// --- the text control ---------------------------------------------------------

XQRICHEDIT::XQRICHEDIT(PADWIN* pad) : QTextEdit(pad), pad_(pad) {
  setObjectName(QStringLiteral("RICHEDIT"));
  setAcceptRichText(false); // pasted text comes as plain text
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

XQRICHEDIT* XQRICHEDIT::SETBOLD() {
  SETEFFECT(1);
  return this;
}
XQRICHEDIT* XQRICHEDIT::SETITALIC() {
  SETEFFECT(2);
  return this;
}
XQRICHEDIT* XQRICHEDIT::SETUNDERLINE() {
  SETEFFECT(4);
  return this;
}

void XQRICHEDIT::SETEFFECT(int bit) {
  QTextCursor c = textCursor();
  if (!c.hasSelection()) c.select(QTextCursor::WordUnderCursor);
  const QTextCharFormat now = c.charFormat();
  QTextCharFormat f;
  if (bit & 1) f.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
  if (bit & 2) f.setFontItalic(!now.fontItalic());
  if (bit & 4) f.setFontUnderline(!now.fontUnderline());
  c.mergeCharFormat(f);
}

void XQRICHEDIT::RTFCHANGEFONT() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, currentFont(), pad_, QString(),
                                            QFontDialog::MonospacedFonts);
  if (!ok) return;
  QTextCursor c = textCursor();
  if (!c.hasSelection()) c.select(QTextCursor::Document);
  QTextCharFormat f;
  f.setFont(chosen);
  c.mergeCharFormat(f);
}

void XQRICHEDIT::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    pad_->CLOSE();
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void XQRICHEDIT::dragEnterEvent(QDragEnterEvent* event) {
  if (PadHost::dropped_files(event->mimeData()).empty()) return QTextEdit::dragEnterEvent(event);
  event->acceptProposedAction();
}

void XQRICHEDIT::dragMoveEvent(QDragMoveEvent* event) {
  if (PadHost::dropped_files(event->mimeData()).empty()) return QTextEdit::dragMoveEvent(event);
  event->acceptProposedAction();
}

void XQRICHEDIT::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> files = PadHost::dropped_files(event->mimeData());
  if (files.empty()) return QTextEdit::dropEvent(event);
  event->acceptProposedAction();
  // Opened after the drop has ended: opening may ask questions.
  if (QPointer<PadHost> host = pad_->host())
    ui::later(host, [host, files = std::move(files)] { host->DROP(files); });
}

void XQRICHEDIT::contextMenuEvent(QContextMenuEvent* event) {
  if (pad_->context_menu()) {
    pad_->popup_context_menu(event->globalPos());
    event->accept();
    return;
  }
  QTextEdit::contextMenuEvent(event);
}

// --- the pad --------------------------------------------------------------------

PADWIN::PADWIN(ShellWindow* shell, PadHost* host, const QString& /*file_name*/, bool /*read_only*/)
    : ChildWindow(shell, QStringLiteral("PADWIN")), host_(host) {
  setWindowIcon(IDI_COCPADICON());
  ruler_ = new PadRuler(this);
  ODCRICHEDIT = new XQRICHEDIT(this);
  ODCRICHEDIT->setGeometry(10, 10, 2, 2);
  ODCRICHEDIT->show();
  set_context_menu(ED_CONT_MENU());
  setWindowTitle(QStringLiteral("DataWindow Caption"));
  setFocusPolicy(Qt::StrongFocus);
  connect(ODCRICHEDIT, &QTextEdit::textChanged, this, &PADWIN::EDITCHANGE);
  POSTINIT();
}

PADWIN::~PADWIN() = default;

void PADWIN::POSTINIT() {
  NLEFTMARGIN = 0;
  NRIGHTMARGIN = kLineWidthTwips;
  ODCRICHEDIT->document()->setModified(false);
  // No text limit: a long report is never cut.
  INITAPPEARANCE();
  NWIDTH = int(twips_to_px(NWIDTH, this) * 1.181019332162);
  ODCRICHEDIT->setFont(CREATEFONT(14, 14));
  ODCRICHEDIT->document()->setDefaultFont(CREATEFONT(14, 14));
}

void PADWIN::INITAPPEARANCE() {
  NWIDTH = kLineWidthTwips;
  // The text wraps at 10 inches.
  ODCRICHEDIT->setLineWrapMode(QTextEdit::FixedPixelWidth);
  ODCRICHEDIT->setLineWrapColumnOrWidth(twips_to_px(NWIDTH, this));
  QTextCharFormat f;
  f.setFontFamilies({QStringLiteral("Arial")});
  f.setFontPointSize(10);
  f.setFontWeight(QFont::Normal);
  f.setFontItalic(false);
  f.setFontUnderline(false);
  f.setFontStrikeOut(false);
  ODCRICHEDIT->setCurrentCharFormat(f);
}

void PADWIN::set_plain_text(const std::string& utf8) {
  filling_ = true;
  ODCRICHEDIT->setPlainText(qs(utf8));
  ODCRICHEDIT->moveCursor(QTextCursor::Start);
  filling_ = false;
  LCHANGED = false;
}

void PADWIN::set_rich_text(const rtf::Document& doc) {
  filling_ = true;
  QTextDocument* d = ODCRICHEDIT->document();
  d->clear();
  QTextCursor c(d);
  bool first = true;
  for (const rtf::Paragraph& p : doc.paragraphs) {
    QTextBlockFormat bf;
    switch (p.align) {
      case rtf::Align::Left: bf.setAlignment(Qt::AlignLeft); break;
      case rtf::Align::Right: bf.setAlignment(Qt::AlignRight); break;
      case rtf::Align::Center: bf.setAlignment(Qt::AlignHCenter); break;
      case rtf::Align::Justify: bf.setAlignment(Qt::AlignJustify); break;
    }
    bf.setLeftMargin(twips_to_px(p.left_indent, this));
    bf.setRightMargin(twips_to_px(p.right_indent, this));
    bf.setTextIndent(twips_to_px(p.first_indent, this));
    if (first) c.setBlockFormat(bf);
    else c.insertBlock(bf);
    first = false;
    for (const rtf::Run& r : p.runs) {
      QTextCharFormat f;
      f.setFontFamilies({qs(r.font)});
      f.setFontPointSize(r.half_points / 2.0);
      f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
      f.setFontItalic(r.italic);
      f.setFontUnderline(r.underline);
      QString text = qs(r.text);
      text.replace(QChar('\n'), QChar::LineSeparator);
      c.insertText(text, f);
    }
  }
  ODCRICHEDIT->moveCursor(QTextCursor::Start);
  filling_ = false;
  LCHANGED = false;
}

rtf::Document PADWIN::rich_text() const {
  rtf::Document doc;
  const QTextDocument* d = ODCRICHEDIT->document();
  const QFont base = d->defaultFont();
  for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
    rtf::Paragraph p;
    const QTextBlockFormat bf = b.blockFormat();
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    p.align = a & Qt::AlignRight       ? rtf::Align::Right
              : a & Qt::AlignHCenter   ? rtf::Align::Center
              : a & Qt::AlignJustify   ? rtf::Align::Justify
                                       : rtf::Align::Left;
    p.left_indent = px_to_twips(bf.leftMargin(), this);
    p.right_indent = px_to_twips(bf.rightMargin(), this);
    p.first_indent = px_to_twips(bf.textIndent(), this);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      const QTextCharFormat f = frag.charFormat();
      const QFont font = f.font().resolve(base);
      rtf::Run r;
      QString text = frag.text();
      text.replace(QChar::LineSeparator, QChar('\n'));
      r.text = text.toStdString();
      r.font = font.families().isEmpty() ? font.family().toStdString() : font.families().front().toStdString();
      double pt = font.pointSizeF();
      if (pt <= 0) pt = font.pixelSize() * 72.0 / dpi(this);
      r.half_points = int(pt * 2 + 0.5);
      r.bold = font.weight() > QFont::Normal;
      r.italic = font.italic();
      r.underline = font.underline();
      p.runs.push_back(std::move(r));
    }
    doc.paragraphs.push_back(std::move(p));
  }
  return doc;
}

std::string PADWIN::plain_text() const { return ODCRICHEDIT->toPlainText().toStdString(); }

void PADWIN::EDITCHANGE() {
  if (filling_) return;
  LCHANGED = true;
  if (shell() && shell()->menu()) shell()->menu()->enable(kPadSaveItem);
}

void PADWIN::RTFALIGN(int alignment) {
  switch (alignment) {
    case 1: ODCRICHEDIT->setAlignment(Qt::AlignLeft); break;
    case 2: ODCRICHEDIT->setAlignment(Qt::AlignRight); break;
    case 3: ODCRICHEDIT->setAlignment(Qt::AlignHCenter); break;
    default: break;
  }
}

namespace {
// The alignment commands, whose names are no C++ identifiers: 1 left, 2 right, 3 centred.
int pad_alignment_of(const QString& command) {
  if (command == QStringLiteral("YAZıM_DÜZENLE_SOL")) return 1;
  if (command == QStringLiteral("YAZıM_DÜZENLE_SAĞ")) return 2;
  if (command == QStringLiteral("YAZıM_DÜZENLE_ORTA")) return 3;
  return 0;
}
} // namespace

bool PADWIN::MENUCOMMAND(const QString& command) {
  const int alignment = pad_alignment_of(command);
  if (alignment) RTFALIGN(alignment);
  return alignment != 0;
}

bool PADWIN::answers(const QString& command) const {
  return ChildWindow::answers(command) || pad_alignment_of(command) != 0;
}

void PADWIN::COPY() { ODCRICHEDIT->copy(); }
void PADWIN::PASTE() { ODCRICHEDIT->paste(); }
void PADWIN::CUT() { ODCRICHEDIT->cut(); }

namespace {

constexpr double kMinPrintPoints = 6.0;
constexpr double kMaxPrintPoints = 10.0;
// Paper margin kept on each side, whatever smaller margin the printer allows.
constexpr double kPaperMarginPoints = 10.0 / 25.4 * 72.0;

// The margins (points) the document keeps inside the printer's printable area
// so that each side has at least the paper margin.
QMarginsF inner_margins(const QPageLayout& page) {
  const QMarginsF m = page.margins(QPageLayout::Point);
  auto extra = [](double have) { return std::max(0.0, kPaperMarginPoints - have); };
  return {extra(m.left()), extra(m.top()), extra(m.right()), extra(m.bottom())};
}

// The width a text line may take on the page, in points.
double line_width_points(const QPageLayout& page) {
  const QMarginsF in = inner_margins(page);
  return page.paintRect(QPageLayout::Point).width() - in.left() - in.right();
}

// The width of the widest line, in characters (a report line is 100).
int widest_line(const QTextDocument& doc) {
  int widest = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (const QString& line : b.text().split(QChar::LineSeparator)) widest = std::max(widest, int(line.size()));
  return widest;
}

// The largest size, in half points, at which `columns` characters of the
// fixed-pitch face fit `width_points` as the document lays them out.
double fitting_points(QFont face, int columns, double width_points) {
  const QString line(columns, QLatin1Char('M'));
  double size = kMaxPrintPoints;
  for (; size > 1; size -= 0.5) {
    face.setPointSizeF(size);
    const QFontMetricsF fm(face);
    if (fm.horizontalAdvance(line) * 72.0 / fm.fontDpi() <= width_points) break;
  }
  return size;
}

} // namespace

void PADWIN::print_document(QPagedPaintDevice* device) const {
  std::unique_ptr<QTextDocument> doc(ODCRICHEDIT->document()->clone());
  const QPageLayout::Orientation before = device->pageLayout().orientation();
  // A text report is printed in a fixed-pitch face small enough that its
  // widest line (100 characters at least) fits the printable width, turned to
  // landscape when portrait would need less than 6 points. Rich text keeps its
  // own fonts.
  const QFont face = CREATEFONT(0, 14);
  if (!ends_with_ci(CFNAME, QStringLiteral(".RTF"))) {
    const int columns = std::max(100, widest_line(*doc));
    double points = fitting_points(face, columns, line_width_points(device->pageLayout()));
    if (points < kMinPrintPoints && before == QPageLayout::Portrait) {
      device->setPageOrientation(QPageLayout::Landscape);
      points = fitting_points(face, columns, line_width_points(device->pageLayout()));
    }
    QTextCharFormat f;
    f.setFontFamilies(face.families().isEmpty() ? QStringList{face.family()} : face.families());
    f.setFontFixedPitch(true);
    f.setFontPointSize(points);
    QTextCursor all(doc.get());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(f);
    QFont base = face;
    base.setPointSizeF(points);
    doc->setDefaultFont(base);
  }
  // Pages of the printable area, laid out at the screen's resolution as print()
  // maps them, so print() adds no 2 cm margins of its own to the printer's and
  // the widths measured above hold on paper.
  const double px = QFontMetricsF(face).fontDpi() / 72.0;
  const QRectF area = device->pageLayout().paintRect(QPageLayout::Point);
  const QMarginsF in = inner_margins(device->pageLayout());
  QTextFrameFormat frame = doc->rootFrame()->frameFormat();
  frame.setLeftMargin(in.left() * px);
  frame.setTopMargin(in.top() * px);
  frame.setRightMargin(in.right() * px);
  frame.setBottomMargin(in.bottom() * px);
  doc->rootFrame()->setFrameFormat(frame);
  doc->setPageSize(QSizeF(area.width() * px, area.height() * px));
  doc->print(device);
  if (device->pageLayout().orientation() != before) device->setPageOrientation(before);
}

void PADWIN::FILEPRINT() {
  // The shell's printing device, as the printer set-up left it.
  QPrinter own;
  QPrinter* printer = host_ ? host_->PRINTER() : &own;
  QPrintDialog dialog(printer, this);
  if (dialog.exec() == QDialog::Accepted) print_document(printer);
}

bool PADWIN::write_whole(const fs::path& path, const std::string& bytes) {
  // Reports lie in the data folder, whose files change together: a report is
  // written in a change of its folder. What that change settled is told once
  // it is over.
  FolderChange change(notices_in(this));
  std::string why;
  return begin_change_of(change, path.parent_path(), &why) && write_file_atomically(path, bytes);
}

bool PADWIN::write_plain(const fs::path& path) {
  const std::string text = plain_text();
  if (!write_whole(path, text)) return false;
  if (path.string() == last_report().CLASTREPFILE) last_report().CLASTREPTEXT = text;
  return true;
}

bool PADWIN::write_rich(const fs::path& path) { return write_whole(path, rtf::write(rich_text())); }

void PADWIN::saved_as(const fs::path& path) {
  file_path = path;
  CFNAME = QString::fromStdString(path.filename().string());
  setWindowTitle(CFNAME);
}

void PADWIN::RTFSAVE() {
  // Untitled pads, and pads of files that are neither text nor rich text (a
  // PDF named as the last report), are saved through Save As: nothing is ever
  // written over a file of another kind.
  const bool rich = ends_with_ci(CFNAME, QStringLiteral(".RTF"));
  const bool text = ends_with_ci(CFNAME, QStringLiteral(".TXT"));
  if (CFNAME.startsWith(QStringLiteral("Adsız")) || file_path.empty() || (!rich && !text)) {
    RTFSAVEAS();
    return;
  }
  const bool ok = rich ? write_rich(file_path) : write_plain(file_path);
  if (!ok) {
    ERRMESS(this, GETFILENAME(file_path.string()) + " dosyası kaydedilemedi!");
    return;
  }
  LCHANGED = false;
  if (shell()) shell()->STATUSMESSAGE(QStringLiteral("Dosya başarıyla kaydedildi!"));
}

bool PADWIN::RTFSAVEAS() {
  const fs::path folder = folder_set().DATAFOLDER;
  FileDialogRequest req;
  req.kind = FileDialogKind::SaveAs;
  req.owner = this;
  req.title = "Farklı Kaydet";
  req.folder = folder;
  req.file_name = (folder / CFNAME.toStdString()).string();
  req.filters = {{"*.TXT", "*.TXT"}, {"*.RTF", "*.RTF"}};
  int filter = 1;
  req.selected_filter = &filter;
  std::optional<fs::path> chosen = ask_save_file(req);
  formula::QENDEFAULTS();
  if (!chosen || chosen->empty()) return true;
  std::string name = chosen->string();
  if (SFILEEXT(name).empty()) name += filter == 2 ? ".RTF" : ".TXT"; // the chosen filter's extension
  const fs::path path(name);
  std::error_code ec;
  if (fs::exists(path, ec) &&
      !SORU(this, "Uyarı...", GETFILENAME(name) + " Dosyası mevcut.\n\nÜzerine yazılmasını istiyor musunuz?"))
    return false;
  const bool ok = ends_with_ci(QString::fromStdString(name), QStringLiteral(".RTF")) ? write_rich(path)
                                                                                      : write_plain(path);
  if (!ok) {
    ERRMESS(this, GETFILENAME(name) + " dosyası kaydedilemedi!");
    return false;
  }
  saved_as(path);
  LCHANGED = false;
  if (shell()) shell()->STATUSMESSAGE(QStringLiteral("Dosya başarıyla kaydedildi!"));
  return true;
}

void PADWIN::SETFONT() { ODCRICHEDIT->RTFCHANGEFONT(); }

void PADWIN::SETMARGINS() {
  MARGINDIALOG dlg(this);
  if (dlg.show_modal() == 0) return;
  const int l = int(text_to_number(dlg.DCSLELM()->text().toStdString()));
  const int r = int(text_to_number(dlg.DCSLERM()->text().toStdString()));
  apply_margins(l * 1440, (10 - r) * 1440);
}

void PADWIN::apply_margins(int left_twips, int right_twips) {
  QTextCursor c(ODCRICHEDIT->document());
  c.select(QTextCursor::Document);
  QTextBlockFormat f;
  f.setLeftMargin(twips_to_px(left_twips, this));
  f.setRightMargin(twips_to_px(std::max(0, right_twips), this));
  f.setTextIndent(0);
  c.mergeBlockFormat(f);
}

void PADWIN::CLOSEALL() {
  if (host_) host_->CLOSINGCHILD();
}

void PADWIN::CLOSE() { end_window(); }

void PADWIN::SELECTALL() { ODCRICHEDIT->selectAll(); }

void PADWIN::WIN_HESMAK() { start_calculator(this); }

void PADWIN::RE_FILENEW() {
  if (host_) host_->RE_FILENEW();
}
void PADWIN::RE_FILEOPEN() {
  if (host_) host_->RE_FILEOPEN();
}
void PADWIN::FILEPRINTERSETUP() {
  if (host_) host_->FILEPRINTERSETUP();
}
void PADWIN::RE_CONTEXTHELP() {
  if (host_) host_->RE_CONTEXTHELP();
}

bool PADWIN::QUERYCLOSE() {
  if (!LCHANGED) return true;
  const MsgAnswer a = SORU3(this, "Uyarı...",
                            windowTitle().toStdString() + " Dosyasındaki metin değişti!\n\nKaydetmek istiyor musunuz?");
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) {
    RTFSAVE();
    return !LCHANGED; // a save that did not happen keeps the pad open
  }
  return true;
}

void PADWIN::on_close() {
  if (host_) host_->RE_REMOVECHILD(this);
}

void PADWIN::resizeEvent(QResizeEvent* event) {
  ChildWindow::resizeEvent(event);
  const QRect r = rect();
  if (ruler_) ruler_->setGeometry(0, 0, r.width(), kRulerHeight);
  if (ODCRICHEDIT) ODCRICHEDIT->setGeometry(r.left(), r.top() + kRulerHeight, r.width(), r.height() - kRulerHeight);
}

void PADWIN::focusInEvent(QFocusEvent* event) {
  ChildWindow::focusInEvent(event);
  if (ODCRICHEDIT) ODCRICHEDIT->setFocus();
}

} // namespace zeva::ui

#include "moc_pad_window.cpp"
