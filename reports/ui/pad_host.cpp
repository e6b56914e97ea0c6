/*
 * Keeps the shell's report pads: a list of pad windows held as QPointers, an untitled-pad counter,
 * the remembered formula list position and whether the shell is in pad state. REPORTPAD enters
 * that state by closing editors and pads, installing the pad menu and showing the last report or a
 * new untitled pad. Files from the dialog or a drop go through RE_DOOPENFILE to new_pad, which
 * loads RTF or TXT text off the UI thread, then lists and shows the pad. When the last listed pad
 * is removed, RETURNTOMAIN restores the mode's menu and resets the counter and state.
 */
#include "reports/ui/pad_host.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QUrl>
#include <chrono>
#include <future>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "common/report_file.h"
#include "formula/set_file.h"
#include "platform/cp1254.h"
#include "reports/report_text.h"
#include "platform/ui/file_dialogs.h"
#include "reports/ui/pad_menus.h"
#include "reports/ui/pad_window.h"
#include "reports/ui/rtf_text.h"

namespace fs = std::filesystem;

namespace zeva::ui {

namespace {

// Reads a report file on a worker thread; the window keeps painting while it
// waits, so a slow disk never freezes it (what the reader accepts is bounded).
bool load_off_thread(const fs::path& path, reports::ReportKind kind, std::string* bytes, std::string* reason) {
  // The worker captures path and kind by value and hands back (ok, (bytes, reason)), so it shares
  // nothing with the caller's locals.
  auto job = std::async(std::launch::async, [path, kind] {
    std::pair<bool, std::pair<std::string, std::string>> r;
    r.first = reports::load_report_file(path, kind, &r.second.first, &r.second.second);
    return r;
  });
  // Polls every 20 ms; user input is held back meanwhile, so no command can run re-entrantly while
  // a file is loading.
  while (job.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  auto r = job.get();
  *bytes = std::move(r.second.first);
  *reason = std::move(r.second.second);
  return r.first;
}

// The text after the last "/".
QString file_name_of(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  // Only '/' is looked for; with none, the whole path is the name.
  return slash < 0 ? path : path.mid(slash + 1);
}

void info_box(QWidget* owner, const char* text) {
  message_box(owner, "Uyarı...", text, MsgIcon::Information);
}

} // namespace

std::string report_text_from_bytes(const std::string& bytes) {
  return reports::decode_report_bytes(bytes);
}

// Parented to the shell, so it is deleted with it; shell_ being a QPointer reads null once the
// shell is gone.
PadHost::PadHost(ShellWindow* shell, PadHostHooks hooks) : QObject(shell), shell_(shell), hooks_(std::move(hooks)) {}

PadHost::~PadHost() = default;

std::vector<PADWIN*> PadHost::pads() const {
  std::vector<PADWIN*> out;
  // A pad deleted elsewhere reads as null here and is skipped.
  for (const auto& p : pads_)
    if (p) out.push_back(p);
  return out;
}

QPrinter* PadHost::PRINTER() {
  // Created on first use and kept until FILEPRINTERSETUP replaces it.
  if (!printer_) printer_ = std::make_unique<QPrinter>();
  return printer_.get();
}

bool PadHost::too_many_pads() {
  // With kMaxPads (10) already open, the eleventh is refused with a box.
  if (int(pads().size()) < kMaxPads) return false;
  info_box(shell_, "Dinamik hafızayı zorluyorsunuz...");
  return true;
}

void PadHost::REPORTPAD() {
  if (hooks_.close_editors) hooks_.close_editors();
  CLOSINGCHILD2();
  const bool multi = hooks_.multi_mix_mode && hooks_.multi_mix_mode();
  // In multi-mix mode no position is kept, since RETURNTOMAIN passes 0 there.
  if (!multi && hooks_.formula_list_position) remembered_ = hooks_.formula_list_position();
  if (shell_) install_pad_menu(shell_);
  pad_state_ = true;
  const std::string& last = last_report().CLASTREPFILE;
  std::error_code ec;
  if (!last.empty() && fs::exists(last, ec)) open_file_pad(last, false);
  else RE_FILENEW();
}

void PadHost::RE_FILENEW() {
  // Counted before the limit check, so a refused pad still uses up a number; the 100th untitled
  // pad is "Adsız**".
  ++counter_;
  // The counter in a field of two characters: above 99 it overflows to "**".
  const QString number = counter_ > 99 ? QStringLiteral("**") : QString::number(counter_);
  const QString name = QStringLiteral("Adsız") + number;
  if (too_many_pads()) return;
  RE_NEWEDITWINDOW(name);
}

bool PadHost::RE_FILEOPEN() {
  const fs::path folder = folder_set().DATAFOLDER;
  FileDialogRequest req;
  req.kind = FileDialogKind::Open;
  req.owner = shell_;
  req.title = "Aç...";
  req.folder = folder;
  req.file_name = (folder / "*.TXT").string();
  req.filters = {{"Metin Dosyası(*.TXT)", "*.TXT"},
                 {"Zengin Metin Dosyası(*.RTF)", "*.RTF"},
                 {"Tüm Dosyalar(*.*)", "*.*"}};
  const std::optional<fs::path> chosen = ask_open_file(req);
  // Runs on a cancelled dialog too.
  formula::QENDEFAULTS();
  if (!chosen || chosen->empty()) return false;
  const QString name = QString::fromStdString(chosen->filename().string());
  // Only the file name is compared with the titles, so a same-named file from another folder is
  // refused as well.
  for (PADWIN* p : pads())
    if (p->windowTitle() == name) {
      info_box(shell_, "Bu dosya şu anda açık...");
      return false;
    }
  return RE_DOOPENFILE(*chosen, false);
}

bool PadHost::RE_DOOPENFILE(const fs::path& path, bool read_only) {
  const QString p = QString::fromStdString(path.string());
  const QString ext = p.right(4).toUpper();
  // The last four characters, upper-cased: "a.txt" and "B.Rtf" pass, anything else gets the error
  // box.
  if (p.size() > 3 && (ext == QStringLiteral(".RTF") || ext == QStringLiteral(".TXT"))) {
    if (too_many_pads()) return false;
    return open_file_pad(path, read_only);
  }
  ERRMESS(shell_.data(), GETFILENAME(path.string()) + " bir ZEVA_Tuvo 1.2 rapor dosyası değil...");
  return false;
}

bool PadHost::RE_NEWEDITWINDOW(const QString& name, bool read_only) { return new_pad(name, nullptr, read_only); }

bool PadHost::open_file_pad(const fs::path& path, bool read_only) {
  // The path itself goes on as its bytes (a name that is not UTF-8 stays the
  // file's name); the window shows it as well as it can.
  return new_pad(QString::fromStdString(path.string()), &path, read_only);
}

bool PadHost::new_pad(const QString& shown_path, const fs::path* file, bool read_only) {
  if (!shell_) return false;
  auto* pad = new PADWIN(shell_, this, shown_path, read_only);
  pad->CFNAME = file_name_of(shown_path);
  pad->setWindowTitle(pad->CFNAME);
  if (file) {
    const fs::path& path = *file;
    pad->file_path = path;
    // Chosen by the last three characters; any other ending leaves the pad without text but still
    // tied to the file.
    const QString kind = shown_path.right(3).toUpper();
    std::string bytes, reason;
    // The pad is deleted before it is listed, so a refused file leaves no trace in pads_.
    auto refused = [&] {
      ERRMESS(shell_.data(), reason);
      delete pad; // never listed nor shown
      return false;
    };
    if (kind == QStringLiteral("RTF")) {
      if (!load_off_thread(path, reports::ReportKind::Rtf, &bytes, &reason)) return refused();
      rtf::Document doc;
      // A cut-short or damaged text would open as an empty or partial pad,
      // which a save would then write over the file.
      if (!rtf::read(bytes, &doc)) {
        reason = pad->CFNAME.toStdString() + " dosyası okunamıyor: RTF metni eksik ya da bozuk...";
        return refused();
      }
      pad->set_rich_text(doc);
    } else if (kind == QStringLiteral("TXT")) {
      std::string text;
      // The last report is taken from its text held in memory rather than read from disk.
      if (path.string() == last_report().CLASTREPFILE) {
        text = report_text_from_bytes(last_report().CLASTREPTEXT);
      } else {
        if (!load_off_thread(path, reports::ReportKind::Text, &bytes, &reason)) return refused();
        text = report_text_from_bytes(bytes);
      }
      // A file that decodes to no text is refused, as is any read error.
      if (text.empty()) {
        ERRMESS(shell_.data(), pad->CFNAME.toStdString() + " dosyası okunamıyor...");
        delete pad; // never listed nor shown
        return false;
      }
      pad->set_plain_text(text);
    }
  }
  RE_ADDCHILD(pad);
  shell_->open_child(pad);
  pad->showNormal();
  // Cleared after filling so the load itself does not count as an edit, and Save starts disabled.
  pad->set_LCHANGE(false);
  if (Menu* m = shell_->menu()) m->disable(kPadSaveItem);
  return true;
}

void PadHost::RE_ADDCHILD(PADWIN* pad) {
  // A pad already listed is not added twice.
  for (const auto& p : pads_)
    if (p == pad) return;
  pads_.emplace_back(pad);
}

void PadHost::RE_REMOVECHILD(PADWIN* pad) {
  bool found = false;
  for (auto it = pads_.begin(); it != pads_.end();) {
    // Null entries of pads deleted elsewhere are pruned in the same pass.
    if (*it == pad || !*it) {
      found = found || *it == pad;
      it = pads_.erase(it);
    } else {
      ++it;
    }
  }
  // Only the removal of a listed pad that leaves none open returns to the main menu.
  if (found && pads().empty()) RETURNTOMAIN();
}

void PadHost::RETURNTOMAIN() {
  const bool multi = hooks_.multi_mix_mode && hooks_.multi_mix_mode();
  // Multi-mix gets 0; single-formula gets the remembered position, or 1 when none was kept.
  if (hooks_.mode_menu) hooks_.mode_menu(multi, multi ? 0 : (remembered_ ? remembered_ : 1));
  counter_ = 0;
  pads_.clear();
  pad_state_ = false;
}

bool PadHost::CLOSINGCHILD2() {
  const std::vector<PADWIN*> open = pads();
  if (open.empty()) return true;
  for (PADWIN* p : open) p->hide();
  for (PADWIN* p : open) {
    // end_window may delete the pad, so the guard is checked again before showing a pad that chose
    // to stay open.
    QPointer<PADWIN> guard(p);
    if (guard && !guard->end_window() && guard) guard->show(); // kept open: its edits stay
  }
  // True only if every pad was closed; hiding them first keeps refused ones out of sight until
  // each is asked.
  return pads().empty();
}

void PadHost::CLOSINGCHILD() {
  CLOSINGCHILD2();
  // Returns to the main menu only from pad state, and only when no pad stayed open.
  if (pads().empty() && pad_state_) RETURNTOMAIN();
}

std::vector<fs::path> PadHost::dropped_files(const QMimeData* data) {
  std::vector<fs::path> files;
  if (!data) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    // The name's bytes as the URL carries them: a name that is not UTF-8 comes
    // as "%FF%FE" and would not survive a QString on its way to the file.
    const QString host = url.host();
    // For a local host the percent-decoded path bytes are kept as they are; a named remote host
    // goes through toLocalFile.
    if (host.isEmpty() || host == QStringLiteral("localhost"))
      files.emplace_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    else
      files.emplace_back(url.toLocalFile().toStdString());
  }
  return files;
}

void PadHost::DROP(const std::vector<fs::path>& files) {
  for (const fs::path& f : files) {
    std::string why;
    // A missing file is told and skipped; the remaining files are still opened.
    if (reports::dropped_file_missing(f, &why)) ERRMESS(shell_.data(), why);
    else RE_DOOPENFILE(f, false);
  }
}

void PadHost::FILEPRINTERSETUP() {
  // Each set-up starts from a new device, dropping the earlier settings.
  printer_ = std::make_unique<QPrinter>();
  if (hooks_.printer_setup) {
    // The hook's result is not used: a cancel still leaves the new device in place.
    hooks_.printer_setup(printer_.get());
    return;
  }
  QPageSetupDialog dialog(printer_.get(), shell_);
  dialog.exec();
}

void PadHost::RE_CONTEXTHELP() {
  if (hooks_.help_topic) hooks_.help_topic(QStringLiteral("Rapor Editörü"));
}

} // namespace zeva::ui

#include "moc_pad_host.cpp"
