#pragma once
// What the three user dialogs decide, without windows: the start dialog's
// password check with its try counter, the logon dialog's three attempts (one
// counter for the whole run) and the add-user / change-password rules. The
// dialogs in shell/ui show the fields and call these.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared_tables/user_table.h"
#include "platform/message_service.h"

namespace zeva::startup {

// The start dialog's side of the user table.
class StartLogon {
public:
  // open_users: false when the farm table could not be opened; the dialog then
  // lists nobody and rejects every password.
  explicit StartLogon(bool open_users = true);

  // User names, trimmed, in index order.
  const std::vector<std::string>& user_names() const { return names_; }
  // Stands on the named user (the padlock and OK compare with that record).
  bool select_user(std::string_view name);
  // The padlock: the typed password (not blank) is the current user's.
  bool password_matches(std::string_view typed);
  // The current user's stored password, for a check made elsewhere; nothing
  // when no user is current.
  std::optional<std::string> stored_password() const;

  enum class Verdict {
    Empty,      // no password typed: nothing counted
    Rejected,   // wrong: "Geçersiz parola!" in *failure, one try counted
    Accepted,   // LOGONOK, LOGONID set
    Abandoned,  // the fourth wrong password: the program ends
  };
  // `checked`: the padlock's verdict for this very text and the stored password
  // it was made against, reused instead of hashing again.
  struct Checked {
    std::string stored;
    PasswordCheck verdict = PasswordCheck::Wrong;
  };
  Verdict PBTAMAM(Notice* failure, std::string_view user, std::string_view password,
                  const std::optional<Checked>& checked = std::nullopt);

  unsigned NTRIES = 0;
  bool LOGONOK = false;
  std::string LOGONID;

  void close() { server_.reset(); }

private:
  std::unique_ptr<KSERVER> server_;
  std::vector<std::string> names_;
};

// The logon dialog's attempts. The counter belongs to the run
// (ShellState::logon_attempt), so closing and reopening the dialog does not
// give new attempts.
class LogonAttempts {
public:
  explicit LogonAttempts(unsigned& run_attempts);
  enum class Verdict { Accepted, Retry, Failed };
  // OK of the logon dialog: Accepted (LOGONOK), Retry (with a notice in
  // *failure when a name was typed) or Failed (the third failure: the dialog
  // ends without a logon).
  Verdict PBTAMAM(Notice* failure, std::string_view name, std::string_view password);
  // The lock picture: the typed password is that of the user of that name.
  bool password_matches(std::string_view name, std::string_view typed);
  // The stored password of the user of that name; nothing when there is none.
  std::optional<std::string> stored_password(std::string_view name);

  bool LOGONOK = false;
  std::string LOGONID;

  void close() { server_.reset(); }

  // The attempt the next OK makes (1 for the first of the run).
  unsigned attempt() const { return run_attempts_; }

private:
  std::unique_ptr<KSERVER> server_;
  unsigned& run_attempts_;
};

// The add-user and change-password rules.
class PasswordChange {
public:
  // Positions on the logged-on user `current_user` (ShellState::CURRENTUSER),
  // which a renaming in change mode renames.
  PasswordChange(bool add_mode, std::string& current_user);

  bool add_mode() const { return add_mode_; }
  // A user is logged on and found in the table.
  bool has_current_user() const { return found_; }
  // The live unlock: the typed text is the logged-on user's password.
  bool current_password_matches(std::string_view typed);
  // The logged-on user's stored password; nothing when nobody is logged on.
  std::optional<std::string> current_stored_password();

  enum class Fault {
    None,
    NoCurrentUser,    // nobody logged on: nothing can be changed or added
    CurrentPassword,  // focus to the current-password edit
    NewPassword,      // focus to the new-password edit
    UserName,         // focus to the name edit
    DuplicateUser,    // "Aynı isimde bir kullanıcı var!" in *failure; focus to the name edit
    WriteFailed,      // the table refused the write (its notice in *failure)
  };
  // OK: checks in order and writes the record. The user table stays open after
  // a fault so that OK can be pressed again.
  Fault PBTAMAM(Notice* failure, std::string_view current, std::string_view new_password,
                std::string_view retyped, std::string_view new_user);

  void close() { server_.reset(); }

private:
  bool reposition();
  std::unique_ptr<KSERVER> server_;
  std::string& current_user_;
  bool add_mode_ = false;
  bool found_ = false;
};

} // namespace zeva::startup
