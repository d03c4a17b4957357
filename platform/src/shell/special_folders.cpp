/*
 * Turns a few CSIDL folder numbers into fixed device paths, handed out as item lists by one call
 * and copied back out as text by the other.
 */
#include <platform/shell.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kernel/utf.h"

namespace {

std::u16string_view special_folder(int folder) {
  switch (folder) {
    case CSIDL_PERSONAL:
      return u"\\My Documents";
    case CSIDL_WINDOWS:
      return u"\\Windows";
    case CSIDL_STARTUP:
      return u"\\Windows\\StartUp";
    case CSIDL_PROGRAMS:
      return u"\\Windows\\Start Menu\\Programs";
    case CSIDL_STARTMENU:
      return u"\\Windows\\Start Menu";
    case CSIDL_PROGRAM_FILES:
      return u"\\Program Files";
    default:
      return {};
  }
}

}  // namespace

// An item list here is a block from CoTaskMemAlloc holding the folder's zero-terminated device path.
HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
  if (!list) return E_INVALIDARG;
  *list = nullptr;
  std::u16string_view path = special_folder(folder);
  if (path.empty()) return E_INVALIDARG;
  // The extra unit is for the terminator: \Windows has 8 characters, so 9 units or 18 bytes. The
  // caller frees the block with CoTaskMemFree.
  auto* block = static_cast<char16_t*>(CoTaskMemAlloc((path.size() + 1) * sizeof(char16_t)));
  if (!block) return E_OUTOFMEMORY;
  std::copy(path.begin(), path.end(), block);
  block[path.size()] = 0;
  *list = reinterpret_cast<LPITEMIDLIST>(block);
  return S_OK;
}

// Reads the list as plain UTF-16 text, so only lists in the format made above will do.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
  if (!list || !path) return FALSE;
  const auto* text = reinterpret_cast<const char16_t*>(list);
  size_t length = utf::length(text);
  // The length leaves out the terminator, so MAX_PATH - 1 characters still fit.
  if (length >= MAX_PATH) return FALSE;
  std::copy_n(text, length + 1, path);
  return TRUE;
}
