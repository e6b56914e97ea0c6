#pragma once
// The report pad: an MDI child of the formulation shell holding one document,
// a ".TXT" file as plain text, a ".RTF" file as rich text, or an untitled one.
// A 25-pixel ruler band sits above the rich-text control.
#include <QFont>
#include <QTextEdit>
#include <QWidget>
#include <filesystem>
#include <string>

#include "platform/ui/shell_window.h"
#include "reports/ui/rtf_text.h"

class QPagedPaintDevice;

namespace zeva::ui {

class PadHost;
class PADWIN;

// The pad font: Courier New (any fixed-pitch face when it is missing), with
// the character height in pixels.
QFont CREATEFONT(int width, int height);

// The pad's text control.
class XQRICHEDIT : public QTextEdit {
  Q_OBJECT
public:
  explicit XQRICHEDIT(PADWIN* pad);

  XQRICHEDIT* SETBOLD();
  XQRICHEDIT* SETITALIC();
  XQRICHEDIT* SETUNDERLINE();
  // Toggles a character effect of the selection: 1 bold, 2 italic, 4 underline.
  void SETEFFECT(int bit);
  // The font dialog (fixed-pitch fonts); the chosen font and colour apply to
  // the selection, or to the whole text when nothing is selected.
  void RTFCHANGEFONT();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Files dropped on the text open in pads of their own, as on the shell;
  // other drops (text) go into the report.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  PADWIN* pad_;
};

class PADWIN : public ChildWindow {
  Q_OBJECT
public:
  // The shell fills the pad after construction (PadHost::RE_NEWEDITWINDOW).
  PADWIN(ShellWindow* shell, PadHost* host, const QString& file_name = {}, bool read_only = false);
  ~PADWIN() override;

  int NWIDTH = 0;             // writing width: twips while set up, then ruler pixels
  bool LCHANGED = false;
  QString CFNAME;             // file name without folder, or "Adsız" + number
  int NLEFTMARGIN = 0;        // twips, as last confirmed in the margin dialog
  int NRIGHTMARGIN = 14400;
  XQRICHEDIT* ODCRICHEDIT = nullptr;
  // The document's own full path; empty for an untitled pad.
  std::filesystem::path file_path;

  bool LCHANGE() const { return LCHANGED; }
  void set_LCHANGE(bool changed) { LCHANGED = changed; }

  // Fills the control (the shell's loading step); the changed flag stays false.
  void set_plain_text(const std::string& utf8);
  void set_rich_text(const rtf::Document& doc);
  rtf::Document rich_text() const;
  std::string plain_text() const; // UTF-8, LF line ends

  void RTFALIGN(int alignment); // 1 left, 2 right, 3 centre
  // Commands no slot can carry (the alignment names); true when handled.
  bool MENUCOMMAND(const QString& command) override;
  bool answers(const QString& command) const override;
  void SAVEASASCII(int) {}
  // Applies paragraph margins to the whole document, in twips.
  void apply_margins(int left_twips, int right_twips);
  // Prints the document on a device (FILEPRINT after its dialog).
  void print_document(QPagedPaintDevice* device) const;
  PadHost* host() const { return host_; }

public slots:
  void EDITCHANGE();
  void INITAPPEARANCE();
  void COPY();
  void PASTE();
  void CUT();
  void FILEPRINT();
  void RTFSAVE();
  bool RTFSAVEAS();
  void SETFONT();
  void SETMARGINS();
  void CLOSEALL();
  void CLOSE();
  void SELECTALL();
  void WIN_HESMAK();
  // The pad menu's shell commands, so that they also reach the shell through
  // the active pad.
  void RE_FILENEW();
  void RE_FILEOPEN();
  void FILEPRINTERSETUP();
  void RE_CONTEXTHELP();

protected:
  bool QUERYCLOSE() override;
  void on_close() override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  friend class PadRuler;
  void POSTINIT();
  // `bytes` written whole into `path`, in a change of its folder.
  bool write_whole(const std::filesystem::path& path, const std::string& bytes);
  bool write_plain(const std::filesystem::path& path);
  bool write_rich(const std::filesystem::path& path);
  void saved_as(const std::filesystem::path& path);

  PadHost* host_;
  QWidget* ruler_ = nullptr;
  bool filling_ = false;
};

} // namespace zeva::ui
