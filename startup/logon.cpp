#include "startup/logon.h"

#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "shared_tables/table_rewrite.h"

namespace zeva::startup {

namespace {

// The dialogs only look at the table: what they change goes through
// change_user_table (a password's re-hash, through the server's checks).
std::unique_ptr<KSERVER> open_users() {
  auto server = std::make_unique<KSERVER>(folder_set().PROGFOLDER, true);
  if (!server->is_open()) return nullptr;
  return server;
}

bool blank(std::string_view s) { return trim(s).empty(); }

void refused(Notice* failure, const char* text) {
  if (failure) *failure = {"Hata...", text, MsgIcon::Stop};
}

} // namespace

// ---- start dialog ------------------------------------------------------------

StartLogon::StartLogon(bool open) {
  if (!open) return;
  server_ = open_users();
  if (!server_) return;
  for (server_->go_top(); !server_->eof(); server_->skip()) names_.push_back(trim(server_->KULL_ID()));
  if (!names_.empty()) select_user(names_.front());
}

bool StartLogon::select_user(std::string_view name) { return server_ && server_->find_user(name); }

bool StartLogon::password_matches(std::string_view typed) {
  const std::optional<std::string> stored = stored_password();
  return stored && !blank(typed) && check_password(*stored, typed) != PasswordCheck::Wrong;
}

std::optional<std::string> StartLogon::stored_password() const {
  if (!server_ || server_->eof()) return std::nullopt;
  return server_->PASSWORD();
}

StartLogon::Verdict StartLogon::PBTAMAM(Notice* failure, std::string_view user, std::string_view password,
                                        const std::optional<Checked>& checked) {
  if (blank(password)) return Verdict::Empty;
  // The record of the chosen name decides, whatever record the server stood on.
  LOGONOK = server_ && server_->find_user(user) &&
            (checked ? server_->verify_checked_password(password, checked->stored, checked->verdict)
                     : server_->verify_password(password));
  if (!LOGONOK) {
    if (NTRIES < 3) {
      refused(failure, "Geçersiz parola!");
      ++NTRIES;
      return Verdict::Rejected;
    }
    close();
    return Verdict::Abandoned;
  }
  LOGONID = server_->KULL_ID();
  close();
  return Verdict::Accepted;
}

// ---- logon dialog --------------------------------------------------------------

LogonAttempts::LogonAttempts(unsigned& run_attempts) : server_(open_users()), run_attempts_(run_attempts) {}

bool LogonAttempts::password_matches(std::string_view name, std::string_view typed) {
  if (blank(typed)) return false;
  const std::optional<std::string> stored = stored_password(name);
  return stored && check_password(*stored, typed) != PasswordCheck::Wrong;
}

std::optional<std::string> LogonAttempts::stored_password(std::string_view name) {
  if (!server_ || !server_->find_user(name)) return std::nullopt;
  return server_->PASSWORD();
}

LogonAttempts::Verdict LogonAttempts::PBTAMAM(Notice* failure, std::string_view name,
                                              std::string_view password) {
  const bool found = server_ && server_->find_user(name);
  LOGONOK = found && server_->verify_password(password);
  if (found) LOGONID = server_->KULL_ID();
  if (LOGONOK) {
    close();
    return Verdict::Accepted;
  }
  if (run_attempts_ >= 3) {
    close();
    return Verdict::Failed;
  }
  if (!blank(name)) refused(failure, "Geçersiz giriş teşebbüsü!");
  ++run_attempts_;
  return Verdict::Retry;
}

// ---- add user / change password ---------------------------------------------------

PasswordChange::PasswordChange(bool add_mode, std::string& current_user)
    : server_(open_users()), current_user_(current_user), add_mode_(add_mode) {
  reposition();
}

bool PasswordChange::reposition() {
  found_ = server_ && !blank(current_user_) && server_->find_user(current_user_);
  return found_;
}

bool PasswordChange::current_password_matches(std::string_view typed) {
  if (blank(typed)) return false;
  const std::optional<std::string> stored = current_stored_password();
  return stored && check_password(*stored, typed) != PasswordCheck::Wrong;
}

std::optional<std::string> PasswordChange::current_stored_password() {
  if (!reposition()) return std::nullopt;
  return server_->PASSWORD();
}

namespace {

// Whether `name` (normalised) is another user's than `own` (normalised; empty
// when adding), as `users` stand now.
bool name_taken_by_another(KSERVER& users, const std::string& name, const std::string& own) {
  return !name.empty() && name != own && users.find_user(name);
}

bool duplicate_user(Notice* failure) {
  return failed(failure, {"Uyarı...", "Aynı isimde bir kullanıcı var!", MsgIcon::Information});
}

} // namespace

PasswordChange::Fault PasswordChange::PBTAMAM(Notice* failure, std::string_view current,
                                              std::string_view new_password, std::string_view retyped,
                                              std::string_view new_user) {
  // Checked first against the table as the dialog read it, so that the dialog
  // can point at the field; then again inside the change, against the table as
  // it stands while no other program can change it.
  if (!reposition()) return Fault::NoCurrentUser;
  const std::string checked = server_->PASSWORD();
  if (check_password(checked, current) == PasswordCheck::Wrong) return Fault::CurrentPassword;
  if (blank(new_password)) return Fault::NewPassword;
  if (normalise_credential(new_password) != normalise_credential(retyped)) return Fault::NewPassword;

  const std::string name = normalise_credential(new_user);
  const std::string current_name = normalise_credential(server_->KULL_ID());
  const std::string own = add_mode_ ? std::string() : current_name;
  if (add_mode_ && name.empty()) return Fault::UserName;
  // A name that another user already carries would make one of them unreachable.
  if (name_taken_by_another(*server_, name, own)) {
    duplicate_user(failure);
    return Fault::DuplicateUser;
  }
  // An empty name in change mode keeps the user's name: a nameless user could
  // never log on again.
  const std::string stored_name = name.empty() ? current_name : name;
  // The slow hash is made before the program folder is held.
  const std::string hash = hash_password(new_password);
  const std::string write_failed =
      add_mode_ ? "Koruma dosyasına kayıt ekleme başarısız..." : "Koruma dosyasına kayıt yazma başarısız...";
  if (hash.empty()) {
    failed(failure, error_notice(write_failed + "\r\n\r\nParolanın özeti hesaplanamadı."));
    return Fault::WriteFailed;
  }
  Fault fault = Fault::WriteFailed;
  const bool written = change_user_table(
      [&](KSERVER& users, Notice* said) {
        if (!users.find_user(current_name)) {
          fault = Fault::NoCurrentUser;
          return failed(said, error_notice("\"" + current_name + "\" kullanıcısının kaydı bu arada başka bir "
                                           "programda değiştirildi: kullanıcı eklenemez, parola değiştirilemez! "
                                           "Programdan çıkıp yeniden oturum açınız."));
        }
        if (users.PASSWORD() != checked && check_password(users.PASSWORD(), current) == PasswordCheck::Wrong) {
          fault = Fault::CurrentPassword;
          return failed(said, error_notice("Parola bu arada başka bir programda değiştirildi; mevcut parolayı "
                                           "yeniden giriniz."));
        }
        if (name_taken_by_another(users, name, own)) {
          fault = Fault::DuplicateUser;
          return duplicate_user(said);
        }
        // Onto the record to write: a new one, or the user's own again (the
        // look for the name moved off it).
        if (add_mode_ ? !users.APPEND() : !users.find_user(current_name))
          return failed(said, error_notice(write_failed + "\r\n\r\n" + server_error(users)));
        if (!users.KULL_ID(stored_name) || !users.store_password_hash(hash) || !users.commit())
          return failed(said, error_notice(write_failed + "\r\n\r\n" + server_error(users)));
        return true;
      },
      write_failed, failure);
  if (!written) return fault;
  if (!add_mode_) current_user_ = stored_name;
  close();
  return Fault::None;
}

} // namespace zeva::startup
