#include "platform/ui/file_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

#include "platform/session.h"
#include "platform/ui/later.h"

namespace zeva::ui {

namespace {
struct InstalledFileDialogs {
  std::shared_ptr<FileDialogs> dialogs = std::make_shared<QtFileDialogs>();
};
std::shared_ptr<FileDialogs>& current() { return session().part<InstalledFileDialogs>().dialogs; }

std::optional<std::filesystem::path> ask_kind(FileDialogRequest r, FileDialogKind k) {
  r.kind = k;
  return file_dialogs().ask(r);
}
} // namespace

FileDialogs& file_dialogs() { return *current(); }

std::shared_ptr<FileDialogs> set_file_dialogs(std::shared_ptr<FileDialogs> dialogs) {
  auto previous = current();
  current() = dialogs ? std::move(dialogs) : std::make_shared<QtFileDialogs>();
  return previous;
}

std::optional<std::filesystem::path> ask_open_file(const FileDialogRequest& r) { return ask_kind(r, FileDialogKind::Open); }
std::optional<std::filesystem::path> ask_save_file(const FileDialogRequest& r) { return ask_kind(r, FileDialogKind::SaveAs); }
std::optional<std::filesystem::path> ask_folder(const FileDialogRequest& r) { return ask_kind(r, FileDialogKind::Folder); }

std::string ask_file(FileDialogKind kind, QWidget* owner, const std::string& title, const std::filesystem::path& start,
                     const std::string& filter, const std::string& pattern) {
  FileDialogRequest req;
  req.owner = owner;
  req.title = title;
  req.folder = start;
  if (kind == FileDialogKind::SaveAs) {
    req.folder = start.parent_path();
    req.file_name = start.filename().string();
    req.confirm_overwrite = false;  // the file commands ask once, themselves
  }
  req.filters = {{filter, pattern}};
  const auto chosen = ask_kind(req, kind);
  return chosen ? chosen->string() : std::string();
}

namespace {

// The file list as Qt's own dialog shows it, with sizes and dates written in
// the program's locale (the file model writes them in the system's, whatever
// the program speaks).
class ProgramLocaleFigures : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (files && role == Qt::DisplayRole) {
      const QModelIndex source = mapToSource(index);
      if (index.column() == 1 && !files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
      if (index.column() == 3) {
        const QDateTime when = files->lastModified(source);
        return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString();
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

void give_columns_room(QFileDialog& dialog) {
  // Only Qt's own dialog has columns to size; a desktop's dialog sizes its own.
  auto* list = dialog.findChild<QTreeView*>("treeView");
  if (!list || !list->model()) return;
  dialog.setProxyModel(new ProgramLocaleFigures(&dialog));
  QAbstractItemModel* model = list->model();
  // Each column as wide as its caption and its widest entry, the name column
  // too; the dialog grows to hold them, within the screen.
  auto fit = [&dialog, list, model] {
    int wanted = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
      list->resizeColumnToContents(c);  // the caption counts as an entry
      wanted += list->columnWidth(c);
    }
    const int missing = wanted + list->verticalScrollBar()->sizeHint().width() + 2 * list->frameWidth() -
                        list->viewport()->width();
    if (missing <= 0) return;
    const QRect screen = dialog.screen() ? dialog.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog.resize(std::min(dialog.width() + missing, screen.width() * 9 / 10), dialog.height());
  };
  auto* proxy = qobject_cast<QAbstractProxyModel*>(model);
  if (auto* files = qobject_cast<QFileSystemModel*>(proxy ? proxy->sourceModel() : model))
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog,
                     [&dialog, fit] { later(&dialog, fit); });
  if (auto* places = dialog.findChild<QListView*>("sidebar")) {
    // The places list wide enough for its names.
    int w = 0;
    for (int i = 0; i < places->model()->rowCount(); ++i)
      w = std::max(w, places->sizeHintForIndex(places->model()->index(i, 0)).width());
    if (auto* split = dialog.findChild<QSplitter*>("splitter"); split && split->count() == 2) {
      const int side = std::max(split->sizes().value(0), w + 2 * places->frameWidth() + 8);
      split->setSizes({side, std::max(split->sizes().value(1), 560)});
    }
  }
  dialog.resize(std::max(dialog.width(), 780), std::max(dialog.height(), 460));
  fit();
}

} // namespace

std::optional<std::filesystem::path> QtFileDialogs::ask(const FileDialogRequest& r) {
  QStringList filters;
  for (const auto& [desc, pattern] : r.filters) {
    // A description that names its pattern already ("Metin Dosyası(*.TXT)") is shown as it is.
    const QString d = QString::fromStdString(desc);
    filters << (d.endsWith(')') ? d : d + " (" + QString::fromStdString(pattern).replace(';', ' ') + ")");
  }
  QFileDialog dialog(r.owner, QString::fromStdString(r.title), QString::fromStdString(r.folder.string()),
                     filters.join(";;"));
  switch (r.kind) {
    case FileDialogKind::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case FileDialogKind::SaveAs:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      if (!r.file_name.empty()) dialog.selectFile(QString::fromStdString(r.file_name));
      dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.confirm_overwrite);
      break;
    case FileDialogKind::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  give_columns_room(dialog);
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (r.selected_filter) *r.selected_filter = accepted ? int(filters.indexOf(dialog.selectedNameFilter())) + 1 : 0;
  if (!accepted) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<std::filesystem::path> ScriptedFileDialogs::ask(const FileDialogRequest& r) {
  asked_.push_back(r);
  if (r.selected_filter) *r.selected_filter = 0;
  if (answers_.empty()) return std::nullopt;
  auto [a, filter] = answers_.front();
  answers_.pop_front();
  if (r.selected_filter && a) *r.selected_filter = filter;
  return a;
}

ScopedScriptedFileDialogs::ScopedScriptedFileDialogs()
    : script_(std::make_shared<ScriptedFileDialogs>()), previous_(set_file_dialogs(script_)) {}

ScopedScriptedFileDialogs::~ScopedScriptedFileDialogs() { set_file_dialogs(previous_); }

} // namespace zeva::ui
