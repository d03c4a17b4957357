// System cursors by the names skins use.
#pragma once

#include <platform/user.h>

#include <string_view>

// One system cursor, or none for the standard arrow. System cursors are shared: copies
// just copy the handle and nothing is ever destroyed.
class CursorHandle {
 public:
  CursorHandle() = default;
  explicit CursorHandle(HCURSOR cursor) : cursor_(cursor) {}

  HCURSOR get() const { return cursor_; }
  void set(HCURSOR cursor) { cursor_ = cursor; }
  // Shows the cursor (the arrow when none is held).
  void apply() const;

 private:
  HCURSOR cursor_ = nullptr;
};

// The system cursor of a name such as "ARROW" or "WAIT" (exact case), or null.
HCURSOR cursor_from_name(std::u16string_view name);
// Sets `target` from the name in [first, last): returns last when the name is known,
// otherwise null with `target` holding none.
const char16_t* parse_cursor(CursorHandle& target, const char16_t* first, const char16_t* last);
