#pragma once
// A formula of a multi-mix set (class SFD_MANUPLATION): the formula type of
// formula_model.h plus the set code, a result code, its own changed flag and the
// table of its data file while that is open.
//
// Data-file names are single file names inside DATAFOLDER (folder_set()); a name
// with a separator or a "." / ".." part is refused with a message and nothing is
// opened, written or deleted through it.
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "platform/file_guard.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zeva::formula {

class SFD_MANUPLATION : public Formula {
public:
  // An empty object (no file): all arrays empty, RESULT 0.
  explicit SFD_MANUPLATION(WindowHandle owner = nullptr) : owner_(owner) {}
  // Reads cFile (converting an older layout first) with every row it holds
  // (rows without limits too: only the solve leaves them out, so a save of the
  // set writes the formula back whole), checks that the formula has a saved
  // solution and enough data. RESULT 1 when accepted; otherwise `failure` holds
  // the failing step's box. An empty cFile gives an empty object.
  // A name that is no data-file name (".QXD") is refused before anything is
  // opened; a file of an older layout is converted only after `confirm` says yes
  // (conversion_question), and never without it.
  SFD_MANUPLATION(WindowHandle owner, const std::string& cFile, const std::string& cCode,
                  const ConfirmConversion& confirm = {});
  ~SFD_MANUPLATION();
  SFD_MANUPLATION(const SFD_MANUPLATION&) = delete;
  SFD_MANUPLATION& operator=(const SFD_MANUPLATION&) = delete;

  int RESULT = 0;      // 1 when the constructor read and accepted the file
  // Rebuilt from edited data: write it when the set is saved.
  bool LFDEG() const { return object_changed_; }
  void mark_object_changed() { object_changed_ = true; }
  void clear_object_changed() { object_changed_ = false; }
  // The box of the last step that failed (the constructor's read, SFDATAFOPEN,
  // the set's save...), for the window to show. Empty after a refusal that has
  // nothing to say (a save the user declined).
  Notice failure;
  std::unique_ptr<DbfTable> OFAKTPROBDBF;  // the open data file, or null

  WindowHandle owner() const { return owner_; }
  // Placeholder of a set row whose formula could not be read (its data file is
  // missing, or unreadable and the user went on): no rows, RESULT 0.
  bool placeholder() const { return placeholder_; }
  void set_placeholder(bool p) { placeholder_ = p; }

  // Opens the data file exclusively into OFAKTPROBDBF (closing one already open).
  // Missing file: "<name> dosyası bulunamıyor..!" ("Uyarı..."); failed open:
  // "<name> veri dosyası açılamadı! : <error>" ("Hata..."). A table that
  // another program is saving or reading waits for it (open_data_table); one
  // still saved is the error ("... kaydediyor; ...", and saving_elsewhere()
  // says so), as one open in a window of another program is ("... başka bir
  // programda açık; ...").
  bool SFDATAFOPEN(const std::string& cFile);
  void close_table();
  // The data file of cFile, where it stands (resolve_data_file); empty, with
  // SFDATAFOPEN's refusal in `failure`, when there is none.
  std::filesystem::path data_file(const std::string& cFile);
  // The last open of the data file failed because another program's save held
  // it: the formula is busy, not unreadable.
  bool saving_elsewhere() const { return saving_elsewhere_; }
  // Why the last SFDATAFOPEN could not open the table (the table's words, or
  // another program's); empty when it had no data file to open.
  const std::string& open_error() const { return open_error_; }

  // Reads the open table into the object (reference refresh when MATSOURCEFLAG).
  bool AKTPRODIZOLUSTUR();
  // Some row holds a current solution: a save writes it as the saved solution.
  bool has_solution() const;
  // After its file was written (`written`: the Part bits that were changed;
  // `solved` as has_solution() said before): the saved solution in memory is
  // the one the file now holds.
  void solution_saved(bool solved, unsigned written);
  // The data file as this object read it (or last wrote it); none for an
  // object not read from its file.
  const std::optional<FileIdentity>& read_identity() const { return read_; }
  void set_read_identity(const std::optional<FileIdentity>& id) { read_ = id; }
  // Converts the open older-layout file into the current layout beside it and
  // renames the converted copy over it when complete. The table is closed on
  // return; on failure the old file is left as it was.
  bool ESKIDDONUSTUR(const std::string& cFile, const ConfirmConversion& confirm);
  bool DATAFILECREATE(const std::filesystem::path& file);

  void LKAYCOZUM();                            // LFKCOZUM1 / LFKCOZUM2
  bool CHKTUVO(const std::string& cFile);      // accept for a set
  void MATRIXCONTROL();                        // matrix cut to the constraint rows

  // Copies the open formula into this object (arrays, flags, costs).
  void copy_from_model(const Formula& model);

private:
  WindowHandle owner_ = nullptr;
  bool placeholder_ = false;
  bool object_changed_ = false;  // LFDEG
  bool saving_elsewhere_ = false;
  std::string open_error_;
  std::filesystem::path file_;  // the file OFAKTPROBDBF was opened on
  std::optional<FileIdentity> read_;
};

// Where a data-file name of a set or feed-code table lives: DATAFOLDER/<name>,
// found case-insensitively when the exact name is missing. Empty for a name
// that is not a single file name, with the refusal in *failure.
std::filesystem::path resolve_data_file(const std::string& name, Notice* failure);

} // namespace zeva::formula
