/*
 * Finds a system cursor by its exact, case-sensitive name and shows it. parse_cursor stores the
 * result in the handle, and apply shows what is stored, or the standard arrow when that is null.
 */
#include <base/os/CursorHandle.h>

namespace {

HCURSOR standard_arrow() {
  static const HCURSOR kArrow = LoadCursorW(nullptr, IDC_ARROW);
  return kArrow;
}

struct NamedCursor {
  std::u16string_view name;
  WORD id;
};

constexpr NamedCursor kCursors[] = {
    {u"ARROW", 32512},   {u"HAND", 32649},     {u"IBEAM", 32513},  {u"SIZENESW", 32643},
    {u"SIZENS", 32645},  {u"SIZENWSE", 32642}, {u"SIZEWE", 32644}, {u"WAIT", 32514},
    {u"SIZEALL", 32646}, {u"NO", 32648},       {u"HELP", 32651},   {u"APPSTARTING", 32650},
};

}  // namespace

void CursorHandle::apply() const { SetCursor(cursor_ ? cursor_ : standard_arrow()); }

HCURSOR cursor_from_name(std::u16string_view name) {
  for (const auto& c : kCursors)
    if (c.name == name) return LoadCursorW(nullptr, MAKEINTRESOURCEW(c.id));
  return nullptr;
}

// Null or reversed bounds count as an unknown name: the target is then set to null, not left as it
// was, and null is returned.
const char16_t* parse_cursor(CursorHandle& target, const char16_t* first, const char16_t* last) {
  HCURSOR cursor = first && last >= first ? cursor_from_name(std::u16string_view(first, last - first)) : nullptr;
  target.set(cursor);
  return cursor ? last : nullptr;
}
