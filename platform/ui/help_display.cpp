/*
 * Builds and runs the help window: a toolbar with back, forward and a page search, and a contents
 * tree of the guide's headings beside a QTextBrowser that shows the guide. The guide is read
 * lazily by load, only once it succeeds; it collects every anchor name and builds the tree from
 * anchored headings of levels 1 to 3. show_topic loads, then go_to points the browser at the guide
 * with the topic as URL fragment. After each move, and on every sourceChanged (links, back,
 * forward), follow_source maps the shown anchor to its heading entry through section_item and
 * selects it in the tree.
 */
#include "platform/ui/help_display.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/message_service.h"
#include "platform/ui/shell_window.h"

namespace zeva::ui {

namespace fs = std::filesystem;

// Only the extension changes, so folder and stem stay: "x/Guide.chm" gives "x/Guide.html", and a
// name with no extension gets ".html" added.
fs::path help_guide_path(const fs::path& help_file) {
  fs::path p = help_file;
  return p.replace_extension(".html");
}

namespace {

// A block can carry several anchors; they come in fragment order, so callers take front() as the
// block's id.
QStringList anchor_names(const QTextBlock& block) {
  QStringList names;
  for (auto it = block.begin(); !it.atEnd(); ++it) names << it.fragment().charFormat().anchorNames();
  return names;
}

// Each contents entry keeps its heading's anchor under this role; go_to, section_item and
// shown_section all read it back.
constexpr int kAnchorRole = Qt::UserRole;

} // namespace

// Qt::Window makes the display a top-level window of its own while the owner still holds it as a
// Qt child.
HelpDisplay::HelpDisplay(const fs::path& guide, QWidget* owner) : QWidget(owner, Qt::Window), guide_(guide) {
  setObjectName("HELPDISPLAY");
  setWindowTitle("Yardım");
  if (owner) setWindowIcon(owner->windowIcon());

  auto* bar = new QToolBar(this);
  bar->setObjectName("HELPTOOLBAR");
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), "Geri");
  back_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  back_->setToolTip("Geri (Alt+Sol ok)");
  forward_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), "İleri");
  forward_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  forward_->setToolTip("İleri (Alt+Sağ ok)");
  // Both start disabled; the browser's backwardAvailable and forwardAvailable signals switch them
  // on as history grows.
  back_->setEnabled(false);
  forward_->setEnabled(false);
  bar->addSeparator();
  bar->addWidget(new QLabel("Sayfada ara: ", bar));
  search_ = new QLineEdit(bar);
  search_->setObjectName("HELPSEARCH");
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(180);
  search_->setToolTip("Aranacak metni yazıp Enter'a basın (sonraki: F3, önceki: Shift+F3)");
  bar->addWidget(search_);
  QAction* previous = bar->addAction("Önceki");
  QAction* next = bar->addAction("Sonraki");
  note_ = new QLabel(bar);
  note_->setObjectName("HELPSEARCHNOTE");
  note_->setContentsMargins(8, 0, 0, 0);
  bar->addWidget(note_);

  contents_ = new QTreeWidget(this);
  contents_->setObjectName("HELPCONTENTS");
  contents_->setHeaderLabel("İçindekiler");
  contents_->header()->setStretchLastSection(true);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("HELPBROWSER");
  // Links are followed inside the browser, so a click on an anchor link changes the source and
  // raises sourceChanged.
  browser_->setOpenExternalLinks(false);
  browser_->setOpenLinks(true);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(contents_);
  split->addWidget(browser_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({250, 750});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(split, 1);
  resize(1000, 700);

  connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
  // This catches navigation that does not pass through go_to, such as links and back or forward,
  // so the tree stays in step.
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] { follow_source(); });
  // Activation (Enter, double-click) and a single click both move the page to the entry's anchor.
  connect(contents_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    if (item) go_to(item->data(0, kAnchorRole).toString());
  });
  connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (item) go_to(item->data(0, kAnchorRole).toString());
  });
  connect(search_, &QLineEdit::returnPressed, this, [this] { search_again(false); });
  // A stale "not found" note goes as soon as the search text is edited.
  connect(search_, &QLineEdit::textChanged, this, [this] { note_->clear(); });
  connect(next, &QAction::triggered, this, [this] { search_again(false); });
  connect(previous, &QAction::triggered, this, [this] { search_again(true); });
  auto* find_key = new QAction(this);
  find_key->setShortcut(QKeySequence::Find);
  connect(find_key, &QAction::triggered, this, [this] {
    search_->setFocus();
    search_->selectAll();
  });
  auto* next_key = new QAction(this);
  next_key->setShortcut(QKeySequence(Qt::Key_F3));
  connect(next_key, &QAction::triggered, this, [this] { search_again(false); });
  auto* previous_key = new QAction(this);
  previous_key->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  connect(previous_key, &QAction::triggered, this, [this] { search_again(true); });
  // The three key-only actions have no button, so adding them to the window is what gives their
  // shortcuts a widget.
  addActions({back_, forward_, find_key, next_key, previous_key});
}

HelpDisplay::~HelpDisplay() = default;

// Idempotent once it succeeds: a failure leaves loaded_ false, so the next show_topic tries again.
// `error` may be null; it is then left unset.
bool HelpDisplay::load(std::string* error) {
  if (loaded_) return true;
  const QFileInfo info(QString::fromStdString(guide_.string()));
  if (!info.isFile() || !info.isReadable()) {
    if (error) *error = "Yardım dosyası bulunamadı:\r\n" + guide_.string();
    return false;
  }
  // The document is checked right after: an empty one counts as unreadable.
  browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
  if (browser_->document()->isEmpty()) {
    if (error) *error = "Yardım dosyası okunamadı:\r\n" + guide_.string();
    return false;
  }
  // has_topic answers from this set, so only names the guide carries are passed to go_to.
  anchors_.clear();
  for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next())
    for (const QString& name : anchor_names(b)) anchors_.insert(name);
  if (!browser_->documentTitle().isEmpty()) setWindowTitle(browser_->documentTitle());
  build_contents();
  loaded_ = true;
  return true;
}

// parents[l] holds the last entry of heading level l (index 0 unused). A heading hangs under the
// nearest shallower level still set, and deeper levels are reset after it. Example: h1 A, h3 B, h2
// C: B finds no level-2 parent and goes under A; C also goes under A and clears level 3, so a
// later h3 hangs under C.
void HelpDisplay::build_contents() {
  contents_->clear();
  QTreeWidgetItem* parents[4] = {nullptr, nullptr, nullptr, nullptr};
  for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level < 1 || level > 3) continue;
    const QStringList names = anchor_names(b);
    if (names.isEmpty()) continue;  // a heading without an anchor cannot be reached
    QTreeWidgetItem* parent = nullptr;
    for (int l = level - 1; l >= 1 && !parent; --l) parent = parents[l];
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
    item->setText(0, b.text().simplified());
    item->setToolTip(0, item->text(0));
    item->setData(0, kAnchorRole, names.front());
    parents[level] = item;
    for (int l = level + 1; l <= 3; ++l) parents[l] = nullptr;
  }
}

// `first` is taken before load sets loaded_, so the history is cleared only after the first topic
// shown.
bool HelpDisplay::show_topic(const QString& topic, std::string* error) {
  const bool first = !loaded_;
  if (!load(error)) return false;
  // A topic the guide lacks becomes the empty anchor, which opens the guide at its top.
  go_to(has_topic(topic) ? topic : QString());
  // The history starts at the first place shown.
  if (first) browser_->clearHistory();
  // A minimized window is restored first, so raise and activate bring a second help request to the
  // front.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  return true;
}

// The URL is the guide's absolute file path plus the anchor as fragment, so it compares equal to
// the browser's source when the same place is asked again.
void HelpDisplay::go_to(const QString& anchor) {
  QUrl url = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(guide_.string())).absoluteFilePath());
  if (!anchor.isEmpty()) url.setFragment(anchor);
  if (browser_->source() == url) {
    // The same place again (a second help command): the view may have moved.
    if (anchor.isEmpty())
      browser_->verticalScrollBar()->setValue(0);
    else
      browser_->scrollToAnchor(anchor);
    // In this branch setSource is not called, so no sourceChanged arrives; the tree is updated
    // here instead.
    follow_source();
    return;
  }
  browser_->setSource(url);
  if (anchor.isEmpty()) browser_->verticalScrollBar()->setValue(0);
  follow_source();
}

// Decoded, so an anchor with spaces or accented letters compares equal to the names in anchors_.
QString HelpDisplay::shown_anchor() const { return browser_->source().fragment(QUrl::FullyDecoded); }

// The heading is set before the anchor test, so an anchor on a heading block maps to that heading.
// An anchor in no block runs the loop to the end and takes the last heading. No matching entry
// (heading still empty) gives the first top-level entry; an empty tree gives null.
QTreeWidgetItem* HelpDisplay::section_item(const QString& anchor) const {
  if (contents_->topLevelItemCount() == 0) return nullptr;
  if (anchor.isEmpty()) return contents_->topLevelItem(0);
  // The heading anchors in document order, up to the block of the anchor.
  QString heading;
  for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next()) {
    const QStringList names = anchor_names(b);
    const int level = b.blockFormat().headingLevel();
    if (level >= 1 && level <= 3 && !names.isEmpty()) heading = names.front();
    if (names.contains(anchor)) break;
  }
  for (QTreeWidgetItemIterator it(contents_); *it; ++it)
    if ((*it)->data(0, kAnchorRole).toString() == heading) return *it;
  return contents_->topLevelItem(0);
}

QString HelpDisplay::shown_section() const {
  QTreeWidgetItem* item = contents_->currentItem();
  return item ? item->data(0, kAnchorRole).toString() : QString();
}

// The tree is collapsed and only the path down to the shown section opened, with its signals
// blocked during the change.
void HelpDisplay::follow_source() {
  QTreeWidgetItem* item = section_item(shown_anchor());
  if (!item) return;
  const QSignalBlocker block(contents_);
  contents_->collapseAll();
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
  item->setExpanded(true);
  contents_->setCurrentItem(item);
  contents_->scrollToItem(item);
}

// An empty text returns false without a note. The same text continues from the browser's cursor,
// which holds the last match. A new text starts at the first position visible in the view.
bool HelpDisplay::find(const QString& text, bool backward) {
  note_->clear();
  if (text.isEmpty()) return false;
  if (text != searched_) {
    // A new text is looked for from the top of what the page shows.
    searched_ = text;
    browser_->setTextCursor(browser_->cursorForPosition(QPoint(0, 0)));
  }
  const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  if (browser_->find(text, flags)) return true;
  // Round the page's end.
  QTextCursor from(browser_->document());
  from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
  browser_->setTextCursor(from);
  if (browser_->find(text, flags)) return true;
  note_->setText("Bulunamadı.");
  return false;
}

void HelpDisplay::search_again(bool backward) { find(search_->text(), backward); }

// Walks up from `from`: a ChildWindow answers with its shell, otherwise the widget itself may be
// the shell; the first shell found is used.
void show_help_topic(QWidget* from, const QString& topic) {
  ShellWindow* shell = nullptr;
  for (QWidget* w = from; w && !shell; w = w->parentWidget()) {
    if (auto* child = qobject_cast<ChildWindow*>(w)) shell = child->shell();
    if (!shell) shell = qobject_cast<ShellWindow*>(w);
  }
  if (shell) shell->show_help(topic);
}

} // namespace zeva::ui

#include "moc_help_display.cpp"
