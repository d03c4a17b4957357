// Registry values named by one text path, "ROOT\sub\key": the root is one of
// "HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_USER" (exact case).
#pragma once

#include <platform/registry.h>

#include <string>

bool starts_with(const std::u16string& text, const std::u16string& prefix);

// The root key and the subkey after the root's name and one separator; for an
// unrecognised root, a null root and the empty subkey.
void split_registry_path(const std::u16string& key_path, std::u16string& subkey, HKEY& root);

// Open or create the key and set a REG_SZ (with its terminator) or a REG_DWORD.
bool registry_write_string(const std::u16string& key_path, const std::u16string& value_name,
                           const std::u16string& text);
bool registry_write_dword(const std::u16string& key_path, const std::u16string& value_name, DWORD number);

// Readers open the key read-only and never create it. The string reader answers true
// and replaces the target only when a REG_SZ was read. The DWORD reader overwrites the
// target only with a 4-byte REG_DWORD, and answers true whenever the key could be opened,
// so callers preset the target to their default.
bool registry_read_string(const std::u16string& key_path, const std::u16string& value_name, std::u16string& target);
bool registry_read_dword(const std::u16string& key_path, const std::u16string& value_name, DWORD& target);

// Holds an open key and closes it when it goes.
struct RegistryKeyHolder {
  HKEY key = nullptr;

  RegistryKeyHolder() = default;
  ~RegistryKeyHolder();
  RegistryKeyHolder(const RegistryKeyHolder&) = delete;
  RegistryKeyHolder& operator=(const RegistryKeyHolder&) = delete;
};

// Closes the held key, if any; the holder is empty afterwards.
void close_registry_key(RegistryKeyHolder& holder);

// For several values of one key: the key opened read-only once (false when it cannot be), and
// the DWORD reader above on it.
bool open_registry_key_for_read(const std::u16string& key_path, RegistryKeyHolder& holder);
void registry_read_dword(HKEY key, const std::u16string& value_name, DWORD& target);
