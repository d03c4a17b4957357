// Icons that the device's shell gives files: fetched once per path and size, shared by every
// item that shows that file.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>

#include <platform/gdi.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

struct IconKey {
  std::u16string path;  // as the item stores it
  bool large = false;
};
// By path (plain, case-sensitive), then small before large.
bool operator<(const IconKey& a, const IconKey& b);
bool operator==(const IconKey& a, const IconKey& b);

// One icon of the shell, fetched when it is first asked for; the handle is null when the shell
// gave none. Paths that lead to the same icon (documents of one type, shortcuts to one program)
// share its handle.
class ShellIcon {
 public:
  // The key must outlive the icon: the cache entry's own key.
  explicit ShellIcon(const IconKey& key);
  ~ShellIcon();
  ShellIcon(const ShellIcon&) = delete;
  ShellIcon& operator=(const ShellIcon&) = delete;

  bool is_valid() const { return handle() != nullptr; }
  HICON handle() const {
    resolve();
    return icon_;
  }
  void draw(CanvasHolder& canvas, Point position) const;

  // For tests: how many distinct handles the shell icons of the process hold.
  static size_t shared_count();

  struct Shared;  // one shared handle and its uses

 private:
  void resolve() const;

  mutable const IconKey* key_;  // until fetched
  mutable HICON icon_ = nullptr;
  mutable std::pair<const std::u16string, Shared>* shared_ = nullptr;
};

// A counted reference into the process-wide cache of shell icons, keyed by path and size.
class IconRef {
 public:
  IconRef();  // empty
  IconRef(const std::u16string& path, bool large);
  IconRef(const IconRef& other);
  IconRef& operator=(const IconRef& other) {
    assign(other);
    return *this;
  }
  ~IconRef();

  void assign(const IconRef& other);
  void release();
  ShellIcon* get_icon() const;
  bool is_valid() const;
  void draw(CanvasHolder& canvas, Point position) const;

  // For tests: the number of cache entries, and the uses of one (0 when it has none); whether
  // the cache exists at all.
  static size_t cache_size();
  static int cache_uses(const IconKey& key);
  static bool cache_exists();

  struct Entry;  // the cache's entry: its uses and its icon
  struct Key;    // the cache's key: the icon's key and its hash

 private:
  Entry* entry_ = nullptr;
  const Key* key_ = nullptr;
};

// Icon fetching. Each answers true when it produced a handle or asked the shell, false when it
// gave up (the handle stays null then).
int get_icon_size(bool large);
bool get_shell_icon(HICON& icon, const std::u16string& path, bool large);
bool get_file_icon(HICON& icon, const std::u16string& path, bool large);
bool get_type_icon(HICON& icon, const std::u16string& path, bool large);
bool get_link_icon(HICON& icon, const std::u16string& path, bool large);
void get_system_image_list();
