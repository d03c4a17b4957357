#include <launcher/IconRef.h>

#include <base/core/Text.h>
#include <base/io/FileStream.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>
#include <base/io/Stream.h>

#include <platform/shellapi.h>
#include <platform/user.h>

#include <cstdlib>

struct IconRef::Entry {
  int uses = 0;
  std::unique_ptr<ShellIcon> icon;
};

namespace {

using IconCache = std::map<IconKey, IconRef::Entry>;

// Exists while some IconRef does; user-interface thread only, so not locked.
IconCache* g_cache = nullptr;
long g_live_refs = 0;

void count_reference() {
  if (g_live_refs++ == 0) g_cache = new IconCache;
}

void uncount_reference() {
  if (--g_live_refs == 0) {
    delete g_cache;
    g_cache = nullptr;
  }
}

// A shortcut is a few hundred bytes at most; only its first line counts.
constexpr int32_t kMaxShortcutBytes = 4096;

constexpr char16_t kRaiKey[] = u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Rai\\";

// A module or program named without a folder lives in the Windows folder; a full path stays.
std::u16string in_windows_unless_rooted(const std::u16string& name) {
  if (!name.empty() && (name[0] == u'\\' || name[0] == u'/' || name[0] == u'%')) return expand_path_macros(name);
  return expand_path_macros(join_path(u"%windows%", name));
}

bool shell_file_icon(HICON& icon, const std::u16string& path, bool large, UINT extra) {
  // Keys from the group sources begin with their folder's macro, which the shell does not know.
  std::u16string expanded = expand_path_macros(path);
  SHFILEINFOW info{};
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_ICON | extra | (large ? 0u : static_cast<UINT>(SHGFI_SMALLICON));
  SHGetFileInfoW(expanded.c_str(), 0, &info, sizeof info, flags);
  icon = info.hIcon;
  return true;
}

}  // namespace

bool operator<(const IconKey& a, const IconKey& b) {
  if (a.path != b.path) return a.path < b.path;
  return !a.large && b.large;
}

bool operator==(const IconKey& a, const IconKey& b) { return a.path == b.path && a.large == b.large; }

ShellIcon::ShellIcon(const IconKey& key) {
  static bool image_list_requested = false;
  if (!image_list_requested) {
    image_list_requested = true;
    get_system_image_list();
  }
  get_shell_icon(icon_, key.path, key.large);
}

ShellIcon::~ShellIcon() {
  if (icon_) DestroyIcon(icon_);
}

void ShellIcon::draw(CanvasHolder& canvas, Point position) const {
  if (!canvas) return;
  DrawIconEx(canvas->dc(), position.x, position.y, icon_, 0, 0, 0, nullptr, DI_NORMAL);
}

IconRef::IconRef() { count_reference(); }

IconRef::IconRef(const std::u16string& path, bool large) {
  count_reference();
  IconKey key{path, large};
  auto it = g_cache->find(key);
  if (it == g_cache->end()) {
    // The icon is fetched before the entry exists, once per key while some reference lives.
    Entry entry;
    entry.icon = std::make_unique<ShellIcon>(key);
    it = g_cache->emplace(std::move(key), std::move(entry)).first;
  }
  entry_ = &it->second;
  key_ = &it->first;
  ++entry_->uses;
}

IconRef::IconRef(const IconRef& other) : entry_(other.entry_), key_(other.key_) {
  count_reference();
  if (entry_) ++entry_->uses;
}

IconRef::~IconRef() {
  release();
  uncount_reference();
}

void IconRef::assign(const IconRef& other) {
  if (entry_ == other.entry_) return;
  release();
  entry_ = other.entry_;
  key_ = other.key_;
  if (entry_) ++entry_->uses;
}

void IconRef::release() {
  if (!entry_) return;
  if (--entry_->uses == 0) g_cache->erase(*key_);
  entry_ = nullptr;
  key_ = nullptr;
}

ShellIcon* IconRef::get_icon() const { return entry_ ? entry_->icon.get() : nullptr; }

bool IconRef::is_valid() const { return entry_ && entry_->icon && entry_->icon->is_valid(); }

void IconRef::draw(CanvasHolder& canvas, Point position) const {
  if (ShellIcon* icon = get_icon()) icon->draw(canvas, position);
}

size_t IconRef::cache_size() { return g_cache ? g_cache->size() : 0; }

int IconRef::cache_uses(const IconKey& key) {
  if (!g_cache) return 0;
  auto it = g_cache->find(key);
  return it == g_cache->end() ? 0 : it->second.uses;
}

bool IconRef::cache_exists() { return g_cache != nullptr; }

int get_icon_size(bool large) {
  int size = GetSystemMetrics(SM_CXICON);
  return large ? size : size / 2;
}

bool get_shell_icon(HICON& icon, const std::u16string& path, bool large) {
  std::u16string extension = to_lower(extension_part(path));
  if (extension == u"lnk") return get_link_icon(icon, path, large);
  if (extension == u"exe") return get_file_icon(icon, path, large);
  return get_type_icon(icon, path, large);
}

bool get_file_icon(HICON& icon, const std::u16string& path, bool large) {
  return shell_file_icon(icon, path, large, 0);
}

bool get_type_icon(HICON& icon, const std::u16string& path, bool large) {
  return shell_file_icon(icon, path, large, SHGFI_USEFILEATTRIBUTES);
}

bool get_link_icon(HICON& icon, const std::u16string& path, bool large) {
  std::u16string text;
  {
    FileStream stream(path, 0);
    if (!stream.status().ok()) return false;
    text = read_wide_text(stream, kMaxShortcutBytes);
  }
  size_t cr = text.find(u'\r');
  if (cr != std::u16string::npos) text.resize(cr);

  int number = 0;
  const char16_t* first = text.data();
  const char16_t* last = first + text.size();
  const char16_t* after = parse_int(number, first, last);
  if (!after || after == last || *after != u'#') return false;
  std::u16string command(after + 1, last);

  if (!command.empty() && command[0] == u':') {
    std::u16string name = command;
    size_t question = name.find(u'?');
    if (question != std::u16string::npos && number != 0) {
      // An icon location: "module,number", the number taken as positive.
      std::u16string location = name.substr(question + 1);
      size_t comma = location.find(u',');
      std::u16string module = location.substr(0, comma);
      int resource = 0;
      if (comma != std::u16string::npos) string_to_int(location.substr(comma + 1), resource);
      // A resource id is 1..65535 with either sign; anything else is refused before the sign
      // is dropped, since the lowest int has no positive counterpart.
      if (resource == 0 || resource < -0xFFFF || resource > 0xFFFF) return false;
      if (resource < 0) resource = -resource;
      HMODULE library = LoadLibraryExW(in_windows_unless_rooted(module).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      if (!library) return false;
      int size = get_icon_size(large);
      icon = static_cast<HICON>(
          LoadImageW(library, MAKEINTRESOURCEW(static_cast<WORD>(resource)), IMAGE_ICON, size, size, 0));
      FreeLibrary(library);
      return true;
    }
    if (question != std::u16string::npos) name.resize(question);
    std::u16string program;
    registry_read_string(kRaiKey + name, u"1", program);
    size_t space = program.find(u' ');
    if (space != std::u16string::npos) program.resize(space);
    if (program.empty()) return false;
    return get_file_icon(icon, in_windows_unless_rooted(program), large);
  }

  std::u16string target = command;
  if (!target.empty() && target[0] == u'"') target = target.size() >= 2 ? target.substr(1, target.size() - 2) : u"";
  size_t exe = target.find(u".exe");
  if (exe != std::u16string::npos) target.resize(exe + 4);
  size_t question = target.find(u'?');
  if (question != std::u16string::npos) target.resize(question);
  if (directory_part(target).empty()) target = expand_path_macros(join_path(u"%windows%", target));
  if (to_lower(extension_part(target)) != u"exe") return false;
  return get_file_icon(icon, target, large);
}

void get_system_image_list() {
  // Held for the life of the process, as the shell expects of whoever asked for it.
  static DWORD_PTR image_list = 0;
  SHFILEINFOW info{};
  image_list = SHGetFileInfoW(u"\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  (void)image_list;
}
