#include <base/io/Registry.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

struct RootName {
  std::u16string_view name;
  HKEY key;
};

// Tested in this order; "HKEY_CURRENT_CONFIG" is deliberately absent.
const RootName kRootNames[] = {
    {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {u"HKEY_USERS", HKEY_USERS},
    {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
};

bool open_for_write(const std::u16string& key_path, RegistryKeyHolder& holder) {
  std::u16string subkey;
  HKEY root;
  split_registry_path(key_path, subkey, root);
  if (!root) return false;
  return RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &holder.key, nullptr) ==
         ERROR_SUCCESS;
}

// The root a key path begins with, and where its subkey starts (past the separator); null
// when it begins with none.
HKEY root_of(const std::u16string& key_path, size_t& subkey_start) {
  const std::u16string_view path(key_path);
  for (const RootName& r : kRootNames) {
    if (path.starts_with(r.name)) {
      subkey_start = std::min(path.size(), r.name.size() + 1);
      return r.key;
    }
  }
  return nullptr;
}

// Reading never creates: the key paths of readers are sometimes built from outside input. The
// subkey is passed where it lies in the path: the log reads its switch at every line.
bool open_for_read(const std::u16string& key_path, RegistryKeyHolder& holder) {
  size_t subkey = 0;
  HKEY root = root_of(key_path, subkey);
  if (!root) return false;
  return RegOpenKeyExW(root, key_path.c_str() + subkey, 0, KEY_READ, &holder.key) == ERROR_SUCCESS;
}

}  // namespace

bool starts_with(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void split_registry_path(const std::u16string& key_path, std::u16string& subkey, HKEY& root) {
  size_t start = 0;
  root = root_of(key_path, start);
  if (root)
    subkey.assign(key_path, start);
  else
    subkey.clear();
}

bool registry_write_string(const std::u16string& key_path, const std::u16string& value_name,
                           const std::u16string& text) {
  if (text.size() >= std::numeric_limits<DWORD>::max() / sizeof(char16_t)) return false;
  RegistryKeyHolder holder;
  if (!open_for_write(key_path, holder)) return false;
  DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  return RegSetValueExW(holder.key, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size) ==
         ERROR_SUCCESS;
}

bool registry_write_dword(const std::u16string& key_path, const std::u16string& value_name, DWORD number) {
  RegistryKeyHolder holder;
  if (!open_for_write(key_path, holder)) return false;
  return RegSetValueExW(holder.key, value_name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                        sizeof number) == ERROR_SUCCESS;
}

bool registry_read_string(const std::u16string& key_path, const std::u16string& value_name, std::u16string& target) {
  RegistryKeyHolder holder;
  if (!open_for_read(key_path, holder)) return false;
  DWORD type = REG_NONE;
  BYTE probe = 0;
  DWORD size = 1;
  LONG status = RegQueryValueExW(holder.key, value_name.c_str(), nullptr, &type, &probe, &size);
  if (status == ERROR_SUCCESS && type == REG_SZ) {
    target.clear();
    return true;
  }
  if (status != ERROR_MORE_DATA || type != REG_SZ) return false;
  // One spare zero unit past the data, so that text without a terminator still ends.
  std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
  status =
      RegQueryValueExW(holder.key, value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  buffer.resize(size / sizeof(char16_t));
  target = buffer.substr(0, buffer.find(u'\0'));
  return true;
}

bool registry_read_dword(const std::u16string& key_path, const std::u16string& value_name, DWORD& target) {
  RegistryKeyHolder holder;
  if (!open_for_read(key_path, holder)) return false;
  registry_read_dword(holder.key, value_name, target);
  return true;
}

void registry_read_dword(HKEY key, const std::u16string& value_name, DWORD& target) {
  // One query into a DWORD's room: a longer value answers ERROR_MORE_DATA, a shorter one a
  // smaller size, and either leaves the target as it was.
  DWORD type = REG_NONE;
  DWORD number = 0;
  DWORD size = sizeof number;
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof number)
    target = number;
}

bool open_registry_key_for_read(const std::u16string& key_path, RegistryKeyHolder& holder) {
  close_registry_key(holder);
  return open_for_read(key_path, holder);
}

RegistryKeyHolder::~RegistryKeyHolder() { close_registry_key(*this); }

void close_registry_key(RegistryKeyHolder& holder) {
  if (holder.key) RegCloseKey(holder.key);
  holder.key = nullptr;
}
