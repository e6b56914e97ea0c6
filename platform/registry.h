#pragma once
// Registry access over settings files. A key path "Software\<vendor>\<key>\..."
// of the local-machine or current-user root lives in the INI-style file
// <config folder>/<vendor>/<key>.ini; the key itself is the section [<key>] and
// its subkeys are the sections [<key>\<sub>...]. Value names are the entry
// names (compared without case; the default value is "@"). Other roots hold no
// keys. Result codes are the Windows codes (0 success, 2 not found, 5 access
// denied, 87 invalid parameter, 112 disk full, 29 write fault).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

using RegistryRoot = uint32_t;
inline constexpr RegistryRoot HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr RegistryRoot HKEY_CURRENT_USER = 0x80000001u;
inline constexpr RegistryRoot HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr RegistryRoot HKEY_USERS = 0x80000003u;
inline constexpr RegistryRoot HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr RegistryRoot HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr RegistryRoot HKEY_DYN_DATA = 0x80000006u;

inline constexpr int32_t ERROR_SUCCESS_CODE = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND_CODE = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED_CODE = 5;
inline constexpr int32_t ERROR_WRITE_FAULT_CODE = 29;
inline constexpr int32_t ERROR_INVALID_PARAMETER_CODE = 87;
inline constexpr int32_t ERROR_DISK_FULL_CODE = 112;

class CLASS_REGISTRY_ {
public:
  CLASS_REGISTRY_();
  virtual ~CLASS_REGISTRY_() = default;

  const std::string& WORKING_SUBKEY() const { return working_subkey_; }
  // Stores the key path without surrounding blanks and backslashes.
  virtual const std::string& WORKING_SUBKEY(std::string_view subkey);
  RegistryRoot HKEY() const { return root_; }
  virtual RegistryRoot HKEY(RegistryRoot root);
  int32_t LASTERROR() const { return last_error_; }
  int32_t LASTERROR(int32_t code) { return last_error_ = code; }
  // Reason of the last failure in words ("" after a success).
  const std::string& LASTERRORTEXT() const { return last_error_text_; }

  std::string BUILD_FULL_SUBKEY(std::string_view subkey) const;
  // "" when the key or value is missing (last error 2) or the value is a number.
  std::string GETSTRING(std::string_view subkey, std::string_view value_name);
  // 0 when missing or the value is a text.
  int32_t GETINT(std::string_view subkey, std::string_view value_name);
  int32_t CREATEKEY(std::string_view subkey);
  int32_t CREATESUBKEY(std::string_view subkey) { return CREATEKEY(subkey); }
  // Texts longer than 2046 characters are cut; a text with a line break is refused (87).
  int32_t WRITESTRING(std::string_view subkey, std::string_view value_name, std::string_view value);
  int32_t WRITEINT(std::string_view subkey, std::string_view value_name, int32_t value);
  // The text value rewritten from what it holds now ("" when missing or a
  // number), read and written under the file's lock, so that two programs
  // changing it at once lose neither's change. As WRITESTRING for the text.
  int32_t UPDATESTRING(std::string_view subkey, std::string_view value_name,
                       const std::function<std::string(const std::string& now)>& edit);
  // Names of the subkeys of the key, sorted.
  std::vector<std::string> GET_SUBKEY_VALUENAMES(std::string_view subkey);
  int32_t DELETEVALUE(std::string_view subkey, std::string_view value_name);
  int32_t DELETEVALUENAME(std::string_view subkey, std::string_view value_name) {
    return DELETEVALUE(subkey, value_name);
  }
  // Deletes a key without subkeys (5 when it has some).
  int32_t DELETESUBKEY(std::string_view subkey);
  int32_t FLUSH();

protected:
  void set_root(RegistryRoot root) { root_ = root; }

private:
  int32_t finish(int32_t code, std::string text = {});
  // Stores a value's text (a string, or a number in its stored form).
  int32_t write_value(std::string_view subkey, std::string_view value_name, const std::string& text);
  // The value (its stored text, "" when missing) changed by `edit` under the
  // file's lock; a non-zero result of `edit` refuses the change (*why says why).
  int32_t change_value(std::string_view subkey, std::string_view value_name,
                       const std::function<int32_t(std::string& value, std::string* why)>& edit);

  std::string working_subkey_;
  std::string key_class_;
  int32_t last_error_ = 0;
  std::string last_error_text_;
  RegistryRoot root_ = HKEY_LOCAL_MACHINE;
};

// Fixed roots: assigning HKEY on these changes nothing.
class CLASS_HKLM : public CLASS_REGISTRY_ {
public:
  CLASS_HKLM() { CLASS_REGISTRY_::HKEY(HKEY_LOCAL_MACHINE); }
  using CLASS_REGISTRY_::HKEY;
  RegistryRoot HKEY(RegistryRoot) override { return CLASS_REGISTRY_::HKEY(); }
};
class CLASS_HKCU : public CLASS_REGISTRY_ {
public:
  CLASS_HKCU() { CLASS_REGISTRY_::HKEY(HKEY_CURRENT_USER); }
  using CLASS_REGISTRY_::HKEY;
  RegistryRoot HKEY(RegistryRoot) override { return CLASS_REGISTRY_::HKEY(); }
};
class CLASS_HKCR : public CLASS_REGISTRY_ {
public:
  CLASS_HKCR() { CLASS_REGISTRY_::HKEY(HKEY_CLASSES_ROOT); }
  using CLASS_REGISTRY_::HKEY;
  RegistryRoot HKEY(RegistryRoot) override { return CLASS_REGISTRY_::HKEY(); }
};

// The settings file of a key path under the local-machine root, or "" when the
// path names no file (fewer than two names after "Software").
std::filesystem::path registry_key_file(std::string_view full_key);

// Why a settings file's text is not one ("3. satır bir ayar satırı değil"), or
// "" when every line is blank, a comment, a [section] or a name=value entry in
// UTF-8 without control characters.
std::string settings_text_fault(std::string_view text);

} // namespace zeva
