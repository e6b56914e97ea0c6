#pragma once
// The formulation shell's side of the report pads: the list of open pads, the
// untitled-pad counter, opening reports and files, closing every pad and the
// swap between the pad menu and the menu of the shell's mode.
//
// The shell window owns one PadHost and forwards its commands of these names
// (RE_FILENEW, RE_FILEOPEN, FILEPRINTERSETUP, RE_CONTEXTHELP, REPORTPAD ...) to
// it; the parts that belong to the shell itself come in as hooks.
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/shell_window.h"

class QMimeData;
class QPrinter;

namespace zeva::ui {

class PADWIN;

struct PadHostHooks {
  // The shell is in multi-mix mode (MBMODEFLAG).
  std::function<bool()> multi_mix_mode;
  // Closes the open editor windows (the first half of CLOSEWINDOWSEXIST).
  std::function<void()> close_editors;
  // Puts the mode's menu back: EMPTYSHELLMENU (multi-mix) or EMPTYSHELLMENU_SB
  // with its formula list box showing the remembered position (1 when none).
  std::function<void(bool multi_mix, int formula_list_position)> mode_menu;
  // The formula list box's current item number in single-formula mode.
  std::function<int()> formula_list_position;
  // Shows a help topic ("Rapor Editörü").
  std::function<void(const QString& topic)> help_topic;
  // The printer set-up dialog of a new printing device; false when cancelled.
  std::function<bool(QPrinter* printer)> printer_setup;
};

class PadHost : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxPads = 10;

  PadHost(ShellWindow* shell, PadHostHooks hooks);
  ~PadHost() override;

  ShellWindow* shell() const { return shell_; }
  // The open pads in opening order.
  std::vector<PADWIN*> pads() const;
  int untitled_counter() const { return counter_; }
  int remembered_position() const { return remembered_; }
  bool in_pad_state() const { return pad_state_; }
  // The shell's printing device (replaced by FILEPRINTERSETUP).
  QPrinter* PRINTER();

  // Opens a new untitled pad ("Adsız<n>"); files open through RE_DOOPENFILE.
  // False when refused.
  bool RE_NEWEDITWINDOW(const QString& name, bool read_only = false);
  bool RE_DOOPENFILE(const std::filesystem::path& path, bool read_only = false);
  void RE_ADDCHILD(PADWIN* pad);
  void RE_REMOVECHILD(PADWIN* pad);
  // Files dropped on the shell or on a pad, in order, each in a pad of its
  // own; a missing file (or a link to none) is told, naming the file.
  void DROP(const std::vector<std::filesystem::path>& files);
  // The local files a drop carries, each path as the bytes its URL names.
  static std::vector<std::filesystem::path> dropped_files(const QMimeData* data);
  // Closes every pad (each changed one asks first); true when all closed.
  bool CLOSINGCHILD2();

public slots:
  bool RE_FILEOPEN();
  void RE_FILENEW();
  void RETURNTOMAIN();
  void FILEPRINTERSETUP();
  void RE_CONTEXTHELP();
  void CLOSINGCHILD();
  // Shows the last report in a pad (closing the editors and the other pads).
  void REPORTPAD();

private:
  bool too_many_pads();
  // A pad on a file, opened from the path's own bytes.
  bool open_file_pad(const std::filesystem::path& path, bool read_only);
  // A new pad shown as `shown_path` ("Adsız<n>" for an untitled one), filled
  // from `file` when given.
  bool new_pad(const QString& shown_path, const std::filesystem::path* file, bool read_only);

  QPointer<ShellWindow> shell_;
  PadHostHooks hooks_;
  std::vector<QPointer<PADWIN>> pads_;
  int counter_ = 0;
  int remembered_ = 0;
  bool pad_state_ = false;
  std::unique_ptr<QPrinter> printer_;
};

// The text of a report file, read in UTF-8 or Windows-1254, as UTF-8 with LF
// line ends.
std::string report_text_from_bytes(const std::string& bytes);

} // namespace zeva::ui
