#pragma once
// The updater's fixed values and its settings file ZVAFTP.INI in the program
// folder: one section [FTP] with USER, PASSWORD (ciphered), DIRECTORY, SERVER,
// PROXY and USEHTTP, read and written through the INI engine
// (common/ini_file.h), so Windows profile-file rules apply.
//
// The server's host, account and password and the password's cipher key are
// settings of the programs' settings key whose defaults are the maker's values;
// the settings file is readable by its owner only.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::updater {

inline constexpr const char* kServerSetting = "QENFtpServer";
inline constexpr const char* kUserSetting = "QENFtpUser";
inline constexpr const char* kPasswordSetting = "QENFtpPassword";
inline constexpr const char* kCipherKeySetting = "QENFtpCipherKey";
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
  std::filesystem::path local_folder;  // ~/ZVA-Setup, for "C:\ZVA-Setup"
  std::filesystem::path program_file;  // the installed formulation program
};

// The built-in values for a program folder. The formulation program is the one
// the install step put beside the program folder: <prefix>/bin/ZEVA_Tuvo12 for
// the program folder <prefix>/share/zeva.
BuiltIns built_in_values(const std::filesystem::path& program_folder);

// The settings list: user, password (ciphered), remote folder, server, proxy,
// HTTP flag ("1" or "0"), in this order.
using FtpSetup = std::vector<std::string>;

std::string GETINISTRING(std::string_view section, std::string_view key, const std::filesystem::path& file);
// The six values of the file; a missing one is "".
FtpSetup GETFTPSETUP(const std::filesystem::path& file);
bool SETINISTRING(std::string_view section, std::string_view key, const std::filesystem::path& file,
                  std::string_view value);
// Writes the six keys. False for a list of fewer than two values, and when a
// write fails. A new file is created readable by its owner only, and an
// existing one is made so.
bool SETFTPSETUP(const std::filesystem::path& file, const FtpSetup& setup);

// The password cipher: one call ciphers, the same call deciphers.
std::string cipher_password(std::string_view text, std::string_view key);

// What the window's fields hold: the fixed four, the proxy and the HTTP choice.
struct FtpFields {
  std::string user;
  std::string password;  // plain
  std::string folder;
  std::string server;
  std::string proxy;
  bool http = false;
};

// SAVESETUP: the settings list from the fields, written to the file.
bool save_setup(const std::filesystem::path& file, const FtpFields& fields, std::string_view key);
// READSETUP: when the file's user, password, folder or server differ from the
// fields, the file is first rewritten from the fields. The fields then take the
// file's proxy and HTTP flag; the fixed four always stay the built-in ones.
void read_setup(const std::filesystem::path& file, FtpFields* fields, std::string_view key);

// A text shown in a field of `limit` characters: unchanged when it fits, else
// "..." and its last limit + 1 characters (UTF-8 characters, not bytes).
std::string ADJUSTNAME_(std::string_view text, std::size_t limit);

} // namespace zeva::updater
