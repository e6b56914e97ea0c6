#pragma once
// The updater's built-in values and its settings file ZVAFTP.INI in the
// program folder: one section [FTP] with USER, PASSWORD (ciphered), DIRECTORY,
// SERVER, PROXY and USEHTTP, read and written through the INI engine
// (common/ini_file.h), so Windows profile-file rules apply.
//
// The built-in values are settings of the programs' settings key whose
// defaults are the maker's values: the server's host, account and password
// (what the window starts with until the user keeps others in ZVAFTP.INI), the
// password's cipher key, the setup file's name, the download's limits and the
// servers that may be reached without encryption. The settings file is
// readable by its owner only.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/session.h"

namespace zeva::updater {

inline constexpr const char* kServerSetting = "QENFtpServer";
inline constexpr const char* kUserSetting = "QENFtpUser";
inline constexpr const char* kPasswordSetting = "QENFtpPassword";
inline constexpr const char* kCipherKeySetting = "QENFtpCipherKey";
inline constexpr const char* kSetupFileSetting = "QENFtpSetupFile";
// The largest download in bytes, the time limit of a request (a download's
// whole transfer) in seconds, and the minimum rate in bytes per second over a
// minute; a value that is no positive whole number leaves the default.
inline constexpr const char* kMaxSizeSetting = "QENFtpMaxSize";
inline constexpr const char* kTimeLimitSetting = "QENFtpTimeLimit";
inline constexpr const char* kMinRateSetting = "QENFtpMinRate";
// Servers that may be reached without encryption, as the server field names
// them, separated by blanks, commas or semicolons. Empty: none.
inline constexpr const char* kPlainServersSetting = "QENFtpPlainServers";
// The maker's update server is not known here; a reserved name that never
// resolves keeps the password from going to a stranger until it is set.
inline constexpr const char* kDefaultServer = "ftp.korvane.example";
inline constexpr const char* kDefaultUser = "zevaguncel";
inline constexpr const char* kDefaultPassword = "KoTeLiM#5270%";
inline constexpr const char* kDefaultCipherKey = "qhv";

inline constexpr const char* kSettingsFileName = "ZVAFTP.INI";
inline constexpr const char* kSetupFileName = "ZVA_Tuvo12-setup.exe";
inline constexpr const char* kProgramFileName = "ZEVA_Tuvo12";
inline constexpr const char* kRemoteFolder = "public_html";

// The window's built-in values.
struct BuiltIns {
  std::string server;
  std::string user;
  std::string password;
  std::string remote_folder = kRemoteFolder;
  std::string cipher_key;
  std::string setup_file = kSetupFileName;
  net::Limits limits;
  std::string plain_servers;
  std::filesystem::path local_folder;  // ~/ZVA-Setup, for "C:\ZVA-Setup"
  std::filesystem::path program_file;  // the installed formulation program
};

// The built-in values for a program folder. The formulation program is the one
// the install step put beside the program folder: <prefix>/bin/ZEVA_Tuvo12 for
// the program folder <prefix>/share/zeva.
BuiltIns built_in_values(const std::filesystem::path& program_folder);

// True when the built-in plain servers name `server`: an entry matches when
// both, without a leading "scheme://" and a trailing "/", are the same text
// with letters in any case.
bool plain_allowed(const BuiltIns& built_ins, std::string_view server);

// The settings list: user, password (ciphered), remote folder, server, proxy,
// HTTP flag ("1" or "0"), in this order.
using FtpSetup = std::vector<std::string>;

std::string GETINISTRING(std::string_view section, std::string_view key, const std::filesystem::path& file);
// The six values of the file; a missing one is "".
FtpSetup GETFTPSETUP(const std::filesystem::path& file);
bool SETINISTRING(std::string_view section, std::string_view key, const std::filesystem::path& file,
                  std::string_view value);
// Writes the six keys. False for a list of fewer than two values, and when a
// write fails (with the reason in *error). A new file is created readable by
// its owner only, and an existing one is made so.
bool SETFTPSETUP(const std::filesystem::path& file, const FtpSetup& setup, std::string* error = nullptr);

// The password cipher: one call ciphers, the same call deciphers.
std::string cipher_password(std::string_view text, std::string_view key);

// What the window's fields hold: server, account, the fixed remote folder, the
// proxy and the HTTP choice.
struct FtpFields {
  std::string user;
  std::string password;  // plain
  std::string folder;
  std::string server;
  std::string proxy;
  bool http = false;
};

// The longest server, proxy, user or password value kept, in characters.
inline constexpr std::size_t kMaxSetupValueChars = 32767;

// SAVESETUP: the settings list from the fields, written to the file; false
// with the reason in *error when that fails. A value longer than
// kMaxSetupValueChars is refused, never written cut short.
bool save_setup(const std::filesystem::path& file, const FtpFields& fields, std::string_view key,
                std::string* error = nullptr);
// READSETUP, with the fields holding the built-in values: the fields take the
// file's server, user, password, proxy and HTTP choice. A file whose remote
// folder differs from the fields' (the one value the window keeps fixed), or
// that names no server or user, is first rewritten from the fields; when that
// rewrite fails, nothing of the file is taken (the fields stay as they are).
// A FIFO, a device or a socket in the file's place is neither read nor
// rewritten: false with "<file>: <what it is>" in *error.
bool read_setup(const std::filesystem::path& file, FtpFields* fields, std::string_view key,
                std::string* error = nullptr);

// A text shown in a field of `limit` characters: unchanged when it fits, else
// "..." and its last limit + 1 characters (UTF-8 characters, not bytes).
std::string ADJUSTNAME_(std::string_view text, std::size_t limit);

} // namespace zeva::updater
