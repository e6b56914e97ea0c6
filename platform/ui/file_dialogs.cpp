#include "platform/ui/file_dialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/session.h"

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

std::optional<std::filesystem::path> QtFileDialogs::ask(const FileDialogRequest& r) {
  QStringList filters;
  for (const auto& [desc, pattern] : r.filters)
    filters << QString::fromStdString(desc) + " (" + QString::fromStdString(pattern).replace(';', ' ') + ")";
  const QString title = QString::fromStdString(r.title);
  QString start = QString::fromStdString(r.folder.string());
  QString chosen;
  QString selected;
  switch (r.kind) {
    case FileDialogKind::Open:
      chosen = QFileDialog::getOpenFileName(r.owner, title, start, filters.join(";;"), &selected);
      break;
    case FileDialogKind::SaveAs:
      if (!r.file_name.empty()) start = QString::fromStdString((r.folder / r.file_name).string());
      chosen = QFileDialog::getSaveFileName(r.owner, title, start, filters.join(";;"), &selected);
      break;
    case FileDialogKind::Folder:
      chosen = QFileDialog::getExistingDirectory(r.owner, title, start);
      break;
  }
  if (r.selected_filter) *r.selected_filter = int(filters.indexOf(selected)) + 1;
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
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
