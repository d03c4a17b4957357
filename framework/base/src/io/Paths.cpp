/*
 * Expands path macros, takes paths apart and joins them, compares them, and starts files through
 * the shell. Most of it is plain text work that accepts both slashes and doesn't look at the disk.
 * Expansion draws on shell folders looked up once and on the running module's name, and turns
 * slashes into backslashes. Comparison builds on it: paths are expanded, stripped of one trailing
 * separator and lowercased before they are matched.
 */
#include <base/io/Paths.h>

#include <base/io/Log.h>

#include <platform/kernel.h>
#include <platform/shell.h>

#include <algorithm>

namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

size_t last_separator(const std::u16string& path) { return path.find_last_of(u"\\/"); }

struct ShellFolders {
  std::u16string my_documents;
  std::u16string windows;
  std::u16string startup;
  std::u16string programs;
  std::u16string start_menu;
  std::u16string program_files;
};

// Looked up once per process. Reached through a function so that other static initialisers
// that expand paths see the folders whatever the order of initialisation.
const ShellFolders& shell_folders() {
  // The initialisers follow the order of the struct's members; reordering one side alone would
  // swap folders without a compile error.
  static const ShellFolders kFolders{
      special_folder_path(CSIDL_PERSONAL),  special_folder_path(CSIDL_WINDOWS),
      special_folder_path(CSIDL_STARTUP),   special_folder_path(CSIDL_PROGRAMS),
      special_folder_path(CSIDL_STARTMENU), special_folder_path(CSIDL_PROGRAM_FILES),
  };
  return kFolders;
}

// The folders are taken when the program starts, as the shell names them then.
[[maybe_unused]] const ShellFolders& startup_lookup = shell_folders();

// One write, so that the line stays whole beside other threads' lines.
void log_execute(const std::u16string& file, const std::u16string& parameters) {
  get_log().write_string(u"execute_file(" + file + u", " + parameters + u")\n");
}

}  // namespace

std::u16string module_file_name() {
  std::u16string buffer(1024, u'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result that fills the buffer means the name was cut, so the buffer doubles and the call is
    // repeated. A failed call returns 0 and ends as an empty string.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Returns an empty string when the shell can't name the folder, so a macro for it expands to
// nothing.
std::u16string special_folder_path(int csidl) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list) return std::u16string();
  WCHAR path[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDListW(list, path);
  // The shell allocated the list and the caller must free it, whether or not the conversion
  // worked.
  CoTaskMemFree(list);
  return ok ? std::u16string(path) : std::u16string();
}

// Expands one macro, and only at the very start of the path. For a module C:\App\run.exe,
// %app_path%/data/x.txt becomes C:\App\data\x.txt. An unknown macro stays as it is. get_log calls
// this while holding its lock, so logging from here or from the helpers it uses would deadlock.
std::u16string expand_path_macros(const std::u16string& path) {
  std::u16string result;
  size_t position = 0;
  if (!path.empty() && path[0] == u'%') {
    auto starts_with = [&](std::u16string_view macro) { return path.compare(0, macro.size(), macro) == 0; };
    const ShellFolders& folders = shell_folders();
    struct Folder {
      std::u16string_view macro;
      const std::u16string* value;
    } const folder_macros[] = {
        {u"%my_documents%", &folders.my_documents}, {u"%windows%", &folders.windows},
        {u"%startup%", &folders.startup},           {u"%programs%", &folders.programs},
        {u"%start_menu%", &folders.start_menu},     {u"%program_files%", &folders.program_files},
    };
    constexpr std::u16string_view full_name = u"%app_full_name%";
    constexpr std::u16string_view app_path = u"%app_path%";
    constexpr std::u16string_view app_name = u"%app_name%";
    if (starts_with(full_name)) {
      result = module_file_name();
      position = full_name.size();
    } else if (starts_with(app_path)) {
      // The separator is dropped because the text after the macro normally brings its own.
      result = strip_trailing_separator(directory_part(module_file_name()));
      position = app_path.size();
    } else if (starts_with(app_name)) {
      result = file_name_part(module_file_name());
      position = app_name.size();
    } else {
      for (const Folder& folder : folder_macros) {
        if (starts_with(folder.macro)) {
          result = *folder.value;
          position = folder.macro.size();
          break;
        }
      }
    }
  }
  // Copied whole, then the separators turned: every file the program opens comes through here.
  const size_t start = result.size();
  result.append(path, position);
  std::replace(result.begin() + static_cast<std::ptrdiff_t>(start), result.end(), u'/', u'\\');
  return result;
}

std::u16string expand_path(const std::u16string& path) { return expand_path_macros(path); }

std::u16string to_lower(const std::u16string& text) {
  std::u16string copy = text;
  if (!copy.empty()) CharLowerBuffW(copy.data(), static_cast<DWORD>(copy.size()));
  return copy;
}

std::u16string to_forward_slashes(const std::u16string& path) {
  std::u16string copy = path;
  for (char16_t& c : copy)
    if (c == u'\\') c = u'/';
  return copy;
}

// Removes a single separator, so a path that is just one becomes empty.
std::u16string strip_trailing_separator(const std::u16string& path) {
  if (!path.empty() && is_separator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

// Keeps the last separator, so this and file_name_part put together give the path back. Without a
// separator the directory is empty.
std::u16string directory_part(const std::u16string& path) {
  size_t last = last_separator(path);
  return last == std::u16string::npos ? std::u16string() : path.substr(0, last + 1);
}

std::u16string file_name_part(const std::u16string& path) {
  size_t last = last_separator(path);
  return last == std::u16string::npos ? path : path.substr(last + 1);
}

namespace {

// Position of the extension dot, or npos.
size_t extension_dot(const std::u16string& path) {
  size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos) return dot;
  size_t last = last_separator(path);
  // A dot before the last separator belongs to a folder name: a.b/c has no extension.
  if (last != std::u16string::npos && dot < last) return std::u16string::npos;
  return dot;
}

}  // namespace

std::u16string extension_part(const std::u16string& path) {
  size_t dot = extension_dot(path);
  return dot == std::u16string::npos ? std::u16string() : path.substr(dot + 1);
}

std::u16string strip_extension(const std::u16string& path) {
  size_t dot = extension_dot(path);
  return dot == std::u16string::npos ? path : path.substr(0, dot);
}

std::u16string parent_directory(const std::u16string& path) { return directory_part(strip_trailing_separator(path)); }

std::u16string base_name(const std::u16string& path) {
  const size_t last = last_separator(path);
  const size_t start = last == std::u16string::npos ? 0 : last + 1;
  size_t dot = path.find_last_of(u'.');
  // A dot in a folder name, or none, leaves the file name whole. With several dots the last one
  // counts: a.b.txt gives a.b.
  if (dot == std::u16string::npos || dot < start) dot = path.size();
  return path.substr(start, dot - start);
}

std::u16string join_path(const std::u16string& directory, const std::u16string& name) {
  // An empty directory adds no separator, which would turn a relative name into a rooted one.
  if (directory.empty()) return name;
  return strip_trailing_separator(directory) + u'\\' + name;
}

// Gives a form for comparing, not for display, since the case is lost. It doesn't resolve . or ..
// components.
std::u16string normalize_path(const std::u16string& path) {
  std::u16string result = expand_path_macros(path);
  if (!result.empty() && is_separator(result.back())) result.pop_back();
  if (!result.empty()) CharLowerBuffW(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

bool paths_equal(const std::u16string& a, const std::u16string& b) { return normalize_path(a) == normalize_path(b); }

// The prefix comes first. \a\b is a prefix of \a\b\c and of itself but not of \a\bc; an empty
// prefix matches every path.
bool path_has_prefix(const std::u16string& prefix, const std::u16string& path) {
  size_t n = prefix.size();
  if (path.size() < n) return false;
  if (!paths_equal(path.substr(0, n), prefix)) return false;
  // A folder is a prefix of what it holds, not of a sibling whose name merely begins alike.
  return n == 0 || n == path.size() || is_separator(path[n]) || is_separator(path[n - 1]);
}

// Splits the folders only and drops what follows the last separator: C:\a\b\f.txt gives C:\, a and
// b. The first component keeps its separator, and a leading double separator stands as a component
// of its own. A path without separators gives an empty list.
std::vector<std::u16string> split_path(const std::u16string& path) {
  std::vector<std::u16string> components;
  size_t last = last_separator(path);
  if (last == std::u16string::npos) return components;
  size_t first_end;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]))
    first_end = 2;
  else
    first_end = path.find_first_of(u"\\/") + 1;
  components.push_back(path.substr(0, first_end));
  size_t position = first_end;
  // A separator exists at or after position as long as position is not past last, so the search
  // can't return npos.
  while (position <= last) {
    size_t next = path.find_first_of(u"\\/", position);
    components.push_back(path.substr(position, next - position));
    position = next + 1;
  }
  return components;
}

std::u16string relative_path(const std::u16string& base, const std::u16string& target) {
  std::vector<std::u16string> from = split_path(to_forward_slashes(to_lower(expand_path_macros(base))));
  std::vector<std::u16string> to = split_path(to_forward_slashes(to_lower(expand_path_macros(target))));
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  // Nothing shared, as with different drives, means there is no relative path, and the result is
  // empty.
  if (common == 0) return std::u16string();
  std::u16string result;
  for (size_t i = common; i < from.size(); ++i) result = join_path(result, u"..");
  for (size_t i = common; i < to.size(); ++i) result = join_path(result, to[i]);
  // The file name comes from the original target and keeps its case, while the folders were
  // lowercased for comparison.
  return join_path(result, file_name_part(target));
}

// Opens a file or program through the shell and doesn't wait for it. True means the shell accepted
// the request; it says nothing of how the started program ends.
bool execute_file(const std::u16string& file, const std::u16string& parameters) {
  std::u16string expanded_file = expand_path_macros(file);
  std::u16string expanded_parameters = expand_path_macros(parameters);
  log_execute(expanded_file, expanded_parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = 60;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = u"open";
  // info holds bare pointers into the expanded strings, so these must outlive the ShellExecuteExW
  // call.
  info.lpFile = expanded_file.c_str();
  info.lpParameters = expanded_parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  BOOL ok = ShellExecuteExW(&info);
  // The mask asks for the process handle, which the caller then owns. It can be null even on
  // success, for example when a running program takes the file.
  if (info.hProcess) CloseHandle(info.hProcess);
  return ok != FALSE;
}
