#include <launcher/IconRef.h>

#include <base/core/Text.h>
#include <base/io/FileStream.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>
#include <base/io/Stream.h>

#include <platform/shellapi.h>
#include <platform/user.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

// A key held in the table with its hash, hashed once when it is made: a list's paths are long,
// and the last reference finds its entry again without hashing the path.
struct IconRef::Key {
  IconKey key;
  size_t hash;
};

struct IconRef::Entry {
  int uses = 0;
  // In the entry itself: a list holds two entries for each of its files.
  std::optional<ShellIcon> icon;
};

namespace {

using HeldKey = IconRef::Key;

size_t hash_of(const std::u16string& path, bool large) { return std::hash<std::u16string>{}(path) ^ (large ? 1u : 0u); }

// A key looked for: by value, or by the address of the key held.
struct KeyProbe {
  const std::u16string* path;
  bool large;
  size_t hash;
};
struct HeldProbe {
  const IconKey* key;
  size_t hash;
};

// Hashed: a list's documents each have a path of their own, mostly alike in their first
// characters, and an ordered search would compare those characters again at every level.
struct IconKeyHash {
  using is_transparent = void;
  size_t operator()(const HeldKey& held) const { return held.hash; }
  size_t operator()(const KeyProbe& probe) const { return probe.hash; }
  size_t operator()(const HeldProbe& probe) const { return probe.hash; }
};

struct IconKeyEqual {
  using is_transparent = void;
  bool operator()(const HeldKey& a, const HeldKey& b) const { return a.key == b.key; }
  bool operator()(const KeyProbe& a, const HeldKey& b) const { return a.large == b.key.large && *a.path == b.key.path; }
  bool operator()(const HeldKey& a, const KeyProbe& b) const { return (*this)(b, a); }
  bool operator()(const HeldProbe& a, const HeldKey& b) const { return a.key == &b.key; }
  bool operator()(const HeldKey& a, const HeldProbe& b) const { return &a.key == b.key; }
};

// The entries stay in place while the table grows, so a ShellIcon may hold its key.
using IconCache = std::unordered_map<HeldKey, IconRef::Entry, IconKeyHash, IconKeyEqual>;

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

// Where an icon comes from, found without asking the shell: the icon of a program file, of a
// document type, or a resource of a library. Items of many paths share a few of these.
struct IconSource {
  enum class Kind { kFile, kType, kResource } kind = Kind::kFile;
  std::u16string path;  // file: the program, type: the document, resource: the library
  int resource = 0;

  // Equal for two sources exactly when they give the same icon in the same size.
  std::u16string shared_name(bool large) const {
    std::u16string name(1, large ? u'L' : u'S');
    switch (kind) {
      case Kind::kFile:
        return name + u"F" + expand_path_macros(path);
      case Kind::kType:
        return name + u"T" + to_lower(extension_part(path));
      case Kind::kResource:
        return name + u"R" + decimal_text(resource) + u"," + path;
    }
    return name;
  }
};

bool fetch_icon(HICON& icon, const IconSource& source, bool large) {
  switch (source.kind) {
    case IconSource::Kind::kFile:
      return shell_file_icon(icon, source.path, large, 0);
    case IconSource::Kind::kType:
      return shell_file_icon(icon, source.path, large, SHGFI_USEFILEATTRIBUTES);
    case IconSource::Kind::kResource: {
      HMODULE library = LoadLibraryExW(source.path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      if (!library) return false;
      const int size = get_icon_size(large);
      icon = static_cast<HICON>(
          LoadImageW(library, MAKEINTRESOURCEW(static_cast<WORD>(source.resource)), IMAGE_ICON, size, size, 0));
      FreeLibrary(library);
      return true;
    }
  }
  return false;
}

// The source of a shortcut's icon, read from the shortcut; false when it names none.
bool link_icon_source(const std::u16string& path, IconSource& source) {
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
      source = IconSource{IconSource::Kind::kResource, in_windows_unless_rooted(module),
                          resource < 0 ? -resource : resource};
      return true;
    }
    if (question != std::u16string::npos) name.resize(question);
    std::u16string program;
    registry_read_string(kRaiKey + name, u"1", program);
    size_t space = program.find(u' ');
    if (space != std::u16string::npos) program.resize(space);
    if (program.empty()) return false;
    source = IconSource{IconSource::Kind::kFile, in_windows_unless_rooted(program), 0};
    return true;
  }

  std::u16string target = command;
  if (!target.empty() && target[0] == u'"') target = target.size() >= 2 ? target.substr(1, target.size() - 2) : u"";
  size_t exe = target.find(u".exe");
  if (exe != std::u16string::npos) target.resize(exe + 4);
  size_t question = target.find(u'?');
  if (question != std::u16string::npos) target.resize(question);
  if (directory_part(target).empty()) target = expand_path_macros(join_path(u"%windows%", target));
  if (to_lower(extension_part(target)) != u"exe") return false;
  source = IconSource{IconSource::Kind::kFile, target, 0};
  return true;
}

// By the extension, as get_shell_icon decides.
bool icon_source(const std::u16string& path, IconSource& source) {
  const std::u16string extension = to_lower(extension_part(path));
  if (extension == u"lnk") return link_icon_source(path, source);
  source = IconSource{extension == u"exe" ? IconSource::Kind::kFile : IconSource::Kind::kType, path, 0};
  return true;
}

}  // namespace

// The handles themselves, one per source and size, shared by the shell icons of every path that
// leads to them (all documents of a type, all shortcuts to a program); destroyed with the last.
struct ShellIcon::Shared {
  HICON icon = nullptr;
  int uses = 0;
};

namespace {

using SharedIcons = std::map<std::u16string, ShellIcon::Shared>;
SharedIcons* g_shared = nullptr;

}  // namespace

bool operator<(const IconKey& a, const IconKey& b) {
  const int order = a.path.compare(b.path);
  if (order != 0) return order < 0;
  return !a.large && b.large;
}

bool operator==(const IconKey& a, const IconKey& b) { return a.path == b.path && a.large == b.large; }

ShellIcon::ShellIcon(const IconKey& key) : key_(&key) {}

// The icon is fetched when it is first needed, so that a long list pays only for the icons it
// shows; every path that leads to an icon already fetched takes that one.
void ShellIcon::resolve() const {
  if (!key_) return;
  const IconKey& key = *key_;
  key_ = nullptr;
  static bool image_list_requested = false;
  if (!image_list_requested) {
    image_list_requested = true;
    get_system_image_list();
  }
  IconSource source;
  if (!icon_source(key.path, source)) return;
  if (!g_shared) g_shared = new SharedIcons;
  auto [it, added] = g_shared->try_emplace(source.shared_name(key.large));
  if (added) fetch_icon(it->second.icon, source, key.large);
  ++it->second.uses;
  shared_ = &*it;
  icon_ = it->second.icon;
}

ShellIcon::~ShellIcon() {
  if (!shared_) return;
  if (--shared_->second.uses > 0) return;
  if (shared_->second.icon) DestroyIcon(shared_->second.icon);
  g_shared->erase(g_shared->find(shared_->first));
  if (g_shared->empty()) {
    delete g_shared;
    g_shared = nullptr;
  }
}

size_t ShellIcon::shared_count() { return g_shared ? g_shared->size() : 0; }

void ShellIcon::draw(CanvasHolder& canvas, Point position) const {
  if (!canvas) return;
  resolve();
  DrawIconEx(canvas->dc(), position.x, position.y, icon_, 0, 0, 0, nullptr, DI_NORMAL);
}

IconRef::IconRef() { count_reference(); }

IconRef::IconRef(const std::u16string& path, bool large) {
  count_reference();
  const size_t hash = hash_of(path, large);
  auto it = g_cache->find(KeyProbe{&path, large, hash});
  // One icon per key while some reference lives; it holds the key it was made for, which the
  // map keeps in place.
  if (it == g_cache->end()) {
    it = g_cache
             ->emplace(std::piecewise_construct, std::forward_as_tuple(HeldKey{IconKey{path, large}, hash}),
                       std::forward_as_tuple())
             .first;
    it->second.icon.emplace(it->first.key);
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
  if (--entry_->uses == 0) g_cache->erase(g_cache->find(HeldProbe{&key_->key, key_->hash}));
  entry_ = nullptr;
  key_ = nullptr;
}

ShellIcon* IconRef::get_icon() const { return entry_ && entry_->icon ? &*entry_->icon : nullptr; }

bool IconRef::is_valid() const { return entry_ && entry_->icon && entry_->icon->is_valid(); }

void IconRef::draw(CanvasHolder& canvas, Point position) const {
  if (ShellIcon* icon = get_icon()) icon->draw(canvas, position);
}

size_t IconRef::cache_size() { return g_cache ? g_cache->size() : 0; }

int IconRef::cache_uses(const IconKey& key) {
  if (!g_cache) return 0;
  auto it = g_cache->find(KeyProbe{&key.path, key.large, hash_of(key.path, key.large)});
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
  IconSource source;
  return link_icon_source(path, source) && fetch_icon(icon, source, large);
}

void get_system_image_list() {
  // Held for the life of the process, as the shell expects of whoever asked for it.
  static DWORD_PTR image_list = 0;
  SHFILEINFOW info{};
  image_list = SHGetFileInfoW(u"\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  (void)image_list;
}
