// Reading back the Today item's registry values in the setup tests.
#pragma once

#include <platform/registry.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

struct RegistryValue {
  std::u16string name;
  DWORD type;
  std::string bytes;
  bool operator==(const RegistryValue&) const = default;
};

inline RegistryValue sz(const std::u16string& name, const std::u16string& text) {
  return {name, REG_SZ, std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2)};
}

inline RegistryValue dword(const std::u16string& name, DWORD number) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &number, 4);  // the device is little-endian, as is the host
  return {name, REG_DWORD, bytes};
}

// Every value of a key under HKEY_LOCAL_MACHINE in its order; nothing when the key is missing.
inline std::optional<std::vector<RegistryValue>> machine_values(const std::u16string& subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::vector<RegistryValue> out;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    BYTE data[1024];
    DWORD name_size = 256, data_size = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    out.push_back({std::u16string(name, name_size), type, std::string(reinterpret_cast<char*>(data), data_size)});
  }
  RegCloseKey(key);
  return out;
}

// The name is spelt as the plug-in spells it: key names compare without regard to case.
inline const std::u16string kTodayItem = u"SOFTWARE\\Microsoft\\Today\\Items\\OMBRIX Halvane";

inline const std::vector<RegistryValue> kTodayItemValues = {
    sz(u"DLL", u"\\Windows\\OmbrixHalvane.dll"),
    dword(u"Enabled", 1),
    dword(u"Selectability", 2),
    dword(u"Type", 4),
    dword(u"Options", 0),
    dword(u"Flags", 0),
    dword(u"Order", 33),
};
