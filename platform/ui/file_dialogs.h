#pragma once
// File open, save-as and folder dialogs behind an interface, so that tests can
// answer them by script. The programs install the Qt dialogs; every answer is
// an absolute path, or nothing when the user cancelled.
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace zeva::ui {

enum class FileDialogKind { Open, SaveAs, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  QWidget* owner = nullptr;
  std::string title;                 // UTF-8
  std::filesystem::path folder;      // initial folder
  std::string file_name;             // proposed name (save-as)
  // Filters as {description, pattern list}, e.g. {"Veri Dosyaları", "*.QXD"};
  // a description that ends in its pattern in brackets is shown as it is.
  std::vector<std::pair<std::string, std::string>> filters;
  // Out: the 1-based filter the user chose (0 when none), when not null.
  int* selected_filter = nullptr;
  // Save-as: the dialog asks before an existing file is chosen (false where
  // the command asks its own question).
  bool confirm_overwrite = true;
};

class FileDialogs {
public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::filesystem::path> ask(const FileDialogRequest& request) = 0;
};

// The dialogs in use (the Qt dialogs unless another service was installed).
FileDialogs& file_dialogs();
std::shared_ptr<FileDialogs> set_file_dialogs(std::shared_ptr<FileDialogs> dialogs);

std::optional<std::filesystem::path> ask_open_file(const FileDialogRequest& request);
// The open and save-as dialogs of the file commands: one filter (its text as
// shown, and its pattern); an open starts in `start`, a save-as proposes the
// file `start` (in its folder) and leaves the question whether an existing
// file is replaced to the command. The chosen path, or "" when cancelled.
std::string ask_file(FileDialogKind kind, QWidget* owner, const std::string& title, const std::filesystem::path& start,
                     const std::string& filter, const std::string& pattern);
std::optional<std::filesystem::path> ask_save_file(const FileDialogRequest& request);
std::optional<std::filesystem::path> ask_folder(const FileDialogRequest& request);

class QtFileDialogs : public FileDialogs {
public:
  std::optional<std::filesystem::path> ask(const FileDialogRequest& request) override;
};

// For tests: records every request and answers from a queue (nothing = cancel).
class ScriptedFileDialogs : public FileDialogs {
public:
  std::optional<std::filesystem::path> ask(const FileDialogRequest& request) override;
  // An answer, with the filter the user "chose" (1-based).
  void answer(std::optional<std::filesystem::path> a, int filter = 1) {
    answers_.push_back({std::move(a), filter});
  }
  const std::vector<FileDialogRequest>& asked() const { return asked_; }

private:
  std::deque<std::pair<std::optional<std::filesystem::path>, int>> answers_;
  std::vector<FileDialogRequest> asked_;
};

// Installs a ScriptedFileDialogs for the life of the guard.
class ScopedScriptedFileDialogs {
public:
  ScopedScriptedFileDialogs();
  ~ScopedScriptedFileDialogs();
  ScopedScriptedFileDialogs(const ScopedScriptedFileDialogs&) = delete;
  ScopedScriptedFileDialogs& operator=(const ScopedScriptedFileDialogs&) = delete;
  ScriptedFileDialogs* operator->() { return script_.get(); }

private:
  std::shared_ptr<ScriptedFileDialogs> script_;
  std::shared_ptr<FileDialogs> previous_;
};

} // namespace zeva::ui
