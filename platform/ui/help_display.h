#pragma once
// The help display of both programs: the program's user guide, one HTML file in
// the program folder, shown in a window of its own beside the shell, with the
// guide's chapters at the side, back and forward, and a search in the page.
//
// The shell keeps one display (HELPOPEN). Every help command passes a topic
// name ("HelpIndex", "HelpContents", "Tekli Formül Verileri", a menu item's
// help context such as "File_Exit"); the guide marks the place of each topic
// with an anchor of that name (<a name="File_Exit"></a>), and the display
// opens there. A second help command moves the open display and raises it.
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <string>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;

namespace zeva::ui {

// The installed guide that stands for a help-file name of earlier versions:
// "<program folder>/ZEVA_Tuvo12.chm" is "<program folder>/ZEVA_Tuvo12.html".
std::filesystem::path help_guide_path(const std::filesystem::path& help_file);

class HelpDisplay : public QWidget {
  Q_OBJECT
public:
  // A display of the guide, owned by `owner` (the shell); nothing is read
  // before the first topic is shown.
  HelpDisplay(const std::filesystem::path& guide, QWidget* owner);
  ~HelpDisplay() override;

  const std::filesystem::path& guide() const { return guide_; }

  // Reads the guide once; false with the reason when it cannot be read.
  bool load(std::string* error);
  // The anchor names of the loaded guide.
  const QSet<QString>& anchors() const { return anchors_; }
  bool has_topic(const QString& topic) const { return anchors_.contains(topic); }

  // Shows the window at the topic, reading the guide first; an open display
  // moves to the topic and comes to the front. A topic the guide lacks opens
  // it at its beginning. False (nothing shown) when the guide cannot be read.
  bool show_topic(const QString& topic, std::string* error);

  // The topic or anchor shown last ("" at the guide's beginning).
  QString shown_anchor() const;
  // The chapter or section that holds the place shown: the anchor (id) of its
  // heading, which is also the current entry of the contents at the side.
  QString shown_section() const;

  // Finds the search text after (backward: before) the current find, or from
  // the top of the view for a new text, going round the page's end; false
  // when the page does not hold it.
  bool find(const QString& text, bool backward = false);

  QTextBrowser* browser() const { return browser_; }
  QTreeWidget* contents() const { return contents_; }
  QLineEdit* search_field() const { return search_; }
  QAction* back_action() const { return back_; }
  QAction* forward_action() const { return forward_; }
  QLabel* search_note() const { return note_; }

private:
  void build_contents();
  void go_to(const QString& anchor);
  // The heading entry at or before the block that holds the anchor.
  QTreeWidgetItem* section_item(const QString& anchor) const;
  void follow_source();
  void search_again(bool backward);

  std::filesystem::path guide_;
  bool loaded_ = false;
  QSet<QString> anchors_;
  QTextBrowser* browser_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* note_ = nullptr;
  QAction* back_ = nullptr;
  QAction* forward_ = nullptr;
  QString searched_;  // the text of the last search
};

// Shows a topic in the help display of the shell that `from` belongs to (a
// window, a dialog or a menu's owner); nothing when it belongs to no shell.
void show_help_topic(QWidget* from, const QString& topic);

} // namespace zeva::ui
