#include "files/device_path.h"

#include <platform/kernel.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "files/host_name.h"
#include "kernel/device.h"

namespace device {
namespace {

bool valid_name_char(char16_t c) {
  if (c < 0x20) return false;
  switch (c) {
    case u'"':
    case u'*':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'|':
      return false;
    default:
      return true;
  }
}

std::optional<std::string> real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

bool inside(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

bool is_ascii(std::string_view name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

// Two ASCII names as compare_names sees them, without decoding them.
bool same_ascii_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold_case(static_cast<unsigned char>(a[i])) != fold_case(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Appends to `path`, a folder, its entry whose name matches `wanted` (its host name `name`)
// without regard to case, the exact spelling first, and fills `st` with the entry's lstat.
// kMissing, with `path` as it was, when the folder holds no such entry; kUnreadable when the
// entry found cannot be looked at. Every name that is not there in its exact spelling costs a
// walk of the folder, so ASCII names, the usual ones, are compared as they are.
enum class Entry { kFound, kMissing, kUnreadable };
Entry append_entry(std::string& path, const std::string& name, std::u16string_view wanted, struct stat& st) {
  const size_t folder = path.size();
  path += '/';
  path += name;
  if (::lstat(path.c_str(), &st) == 0) return Entry::kFound;
  path.resize(folder);
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return Entry::kMissing;
  const bool wanted_ascii = is_ascii(name);
  std::optional<std::string> best;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (wanted_ascii && is_ascii(candidate)) {
      if (!same_ascii_name(candidate, name)) continue;
    } else if (compare_names(device_text(candidate), wanted) != 0) {
      continue;
    }
    // Two host names differing only in case: pick one the same way every time.
    if (!best || candidate < *best) best = std::string(candidate);
  }
  ::closedir(dir);
  if (!best) return Entry::kMissing;
  path += '/';
  path += *best;
  return ::lstat(path.c_str(), &st) == 0 ? Entry::kFound : Entry::kUnreadable;
}

// The stand-in keeps its own state in the device root. To the device it is not there: the root's
// listing leaves it out, and no device path reaches it.
bool reserved_in_root(std::u16string_view name) {
  return compare_names(name, u".platform") == 0 || compare_names(name, u"device.conf") == 0;
}

bool reserved_host(const std::string& path, const std::string& real_root) {
  return inside(path, real_root + "/.platform") || path == real_root + "/device.conf";
}

std::optional<ResolvedPath> fail(DWORD error) {
  SetLastError(error);
  return std::nullopt;
}

}  // namespace

bool is_device_name(std::string_view host_name) { return device_name(host_name).has_value(); }

std::optional<std::u16string> device_name(std::string_view host_name) {
  if (host_name.empty()) return std::nullopt;
  std::u16string wide = device_text(host_name);
  for (char16_t c : wide)
    if (!valid_name_char(c)) return std::nullopt;
  return wide;
}

char16_t fold_case(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return u'I';
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
    bool odd_lower = (c < 0x138) || (c >= 0x14A && c < 0x178);
    if (odd_lower) return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    return (c & 1) ? c : static_cast<char16_t>(c - 1);
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

int compare_names(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = fold_case(a[i]), y = fold_case(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::optional<ResolvedPath> resolve_path(std::u16string_view device_path) {
  if (device_path.empty()) return fail(ERROR_PATH_NOT_FOUND);

  // Lexical pass first, as the device does: "\a\missing\..\b" names "\a\b". Every file the
  // device opens comes through here: room for the components is made once.
  const size_t separators = static_cast<size_t>(
      std::count_if(device_path.begin(), device_path.end(), [](char16_t c) { return c == u'\\' || c == u'/'; }));
  std::vector<std::u16string_view> parts;
  std::vector<std::string> host_names;  // of `parts`
  parts.reserve(separators + 1);
  host_names.reserve(separators + 1);
  size_t start = 0;
  while (start <= device_path.size()) {
    size_t end = start;
    while (end < device_path.size() && device_path[end] != u'\\' && device_path[end] != u'/') ++end;
    std::u16string_view part = device_path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (parts.empty()) return fail(ERROR_ACCESS_DENIED);
      parts.pop_back();
      host_names.pop_back();
      continue;
    }
    for (char16_t c : part)
      if (!valid_name_char(c)) return fail(ERROR_INVALID_NAME);
    std::optional<std::string> host = host_name(part);
    if (!host) return fail(ERROR_INVALID_NAME);
    parts.push_back(part);
    host_names.push_back(std::move(*host));
  }

  // The host path grows from the root in place, with room for every component made at once.
  ResolvedPath result;
  result.host = device::root();
  if (parts.empty()) {
    result.parent_host = result.host;
    result.exists = true;
    result.is_root = true;
    result.target = result.host;
    return result;
  }
  const size_t root_size = result.host.size();
  size_t room = root_size;
  for (const std::string& name : host_names) room += 1 + name.size();
  result.host.reserve(room);

  // Asked of the host only when a link is met.
  std::optional<std::string> real_root;
  bool in_root = true;  // the folder being searched is the root (a link may lead back to it)
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (in_root && reserved_in_root(parts[i])) return fail(last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    in_root = false;
    const std::string& name = host_names[i];
    if (last) {
      result.parent_host = result.host;
      result.given_name = name;
    }
    struct stat st;
    const Entry found = append_entry(result.host, name, parts[i], st);
    if (found == Entry::kMissing) {
      if (!last) return fail(ERROR_PATH_NOT_FOUND);
      result.host += '/';
      result.host += name;
      result.target = result.host;
      result.exists = false;
      return result;
    }
    if (found == Entry::kUnreadable) return fail(ERROR_PATH_NOT_FOUND);
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only while it stays inside the device; a dangling one is refused too,
      // since creating through it would write wherever it points.
      if (!real_root) {
        const std::string root = result.host.substr(0, root_size);
        real_root = real_path(root).value_or(root);
      }
      std::optional<std::string> target = real_path(result.host);
      if (!target || !inside(*target, *real_root) || reserved_host(*target, *real_root))
        return fail(ERROR_ACCESS_DENIED);
      if (::stat(result.host.c_str(), &st) != 0) return fail(ERROR_ACCESS_DENIED);
      in_root = *target == *real_root;
      if (last) result.target = std::move(*target);
    }
    if (!last && !S_ISDIR(st.st_mode)) return fail(ERROR_PATH_NOT_FOUND);
  }
  // Only a link as the last component leads elsewhere.
  if (result.target.empty()) result.target = result.host;
  result.exists = true;
  return result;
}

std::optional<std::string> host_path(std::u16string_view device_path) {
  std::optional<ResolvedPath> resolved = resolve_path(device_path);
  if (!resolved) return std::nullopt;
  return resolved->host;
}

std::u16string device_path_from_host(const std::string& host) {
  auto relative = [](const std::string& path, const std::string& root) -> std::optional<std::u16string> {
    if (!inside(path, root)) return std::nullopt;
    std::u16string rest = device_text(std::string_view(path).substr(root.size()));
    for (char16_t& c : rest)
      if (c == u'/') c = u'\\';
    if (rest.empty() || rest[0] != u'\\') rest.insert(rest.begin(), u'\\');
    return rest;
  };
  const std::string root = device::root();
  if (auto r = relative(host, root)) return *r;
  std::optional<std::string> real_root = real_path(root);
  std::optional<std::string> real_host = real_path(host);
  if (real_root && real_host)
    if (auto r = relative(*real_host, *real_root)) return *r;
  return {};
}

}  // namespace device
