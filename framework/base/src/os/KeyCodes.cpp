/*
 * Turns Windows virtual-key codes into KeyCode values, gives those values printable names, and
 * tells whether a modifier is held. Keys with no counterpart become kKeyNone, while a code outside
 * the name table gets a null name.
 */
#include <base/os/KeyCodes.h>

#include <platform/user.h>

const char* key_name(KeyCode code) {
  // Indexed by KeyCode, so the names must stand in the order of the enumerators.
  static const char* const kNames[] = {
      "None",      "Shift",       "Ctrl",      "Alt", "Left",      "Right",    "Up",    "Down",      "Esc",
      "Enter",     "Space",       "Backspace", "Del", "Insert",    "Home",     "End",   "PageDown",  "PageUp",
      "Tab",       "ContextMenu", "A",         "B",   "C",         "D",        "E",     "F",         "G",
      "H",         "I",           "J",         "K",   "L",         "M",        "N",     "O",         "P",
      "Q",         "R",           "S",         "T",   "U",         "V",        "W",     "X",         "Y",
      "Z",         "0",           "1",         "2",   "3",         "4",        "5",     "6",         "7",
      "8",         "9",           "*",         "#",   "CALL_MAKE", "CALL_END", "SLIDE", "SOFT_LEFT", "SOFT_RIGHT",
      "VOLUME_UP", "VOLUME_DOWN",
  };
  // Catches a name or enumerator added on one side only; two swapped names would still compile.
  static_assert(sizeof kNames / sizeof kNames[0] == kKeyVolumeDown + 1);
  if (code < 0 || code > kKeyVolumeDown) return nullptr;
  return kNames[code];
}

KeyCode vk_to_key(unsigned vk) {
  // Relies on the letters, and below on the digits, having consecutive enumerators: 'C' gives
  // kKeyA + 2.
  if (vk >= 'A' && vk <= 'Z') return static_cast<KeyCode>(kKeyA + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<KeyCode>(kKey0 + (vk - '0'));
  switch (vk) {
    case VK_BACK:
      return kKeyBackspace;
    case VK_TAB:
      return kKeyTab;
    case VK_RETURN:
      return kKeyEnter;
    case VK_SHIFT:
      return kKeyShift;
    case VK_CONTROL:
      return kKeyCtrl;
    case VK_MENU:
      return kKeyAlt;
    case VK_ESCAPE:
      return kKeyEsc;
    case VK_SPACE:
      return kKeySpace;
    case VK_PRIOR:
      return kKeyPageup;
    case VK_NEXT:
      return kKeyPagedown;
    case VK_END:
      return kKeyEnd;
    case VK_HOME:
      return kKeyHome;
    case VK_LEFT:
      return kKeyLeft;
    case VK_UP:
      return kKeyUp;
    case VK_RIGHT:
      return kKeyRight;
    case VK_DOWN:
      return kKeyDown;
    case VK_INSERT:
      return kKeyInsert;
    case VK_DELETE:
      return kKeyDel;
    case VK_APPS:
      return kKeyContextmenu;
    case VK_F3:
      return kKeyCallMake;  // the phone's call key
    case VK_F4:
      return kKeyCallEnd;  // and its end key
  }
  return kKeyNone;
}

KeyCode action_key() { return kKeyEnter; }

// Knows only Shift, Ctrl and Alt; another key gives false even while it is held.
bool is_modifier_down(KeyCode code) {
  int vk;
  switch (code) {
    case kKeyShift:
      vk = VK_SHIFT;
      break;
    case kKeyCtrl:
      vk = VK_CONTROL;
      break;
    case kKeyAlt:
      vk = VK_MENU;
      break;
    default:
      return false;
  }
  // GetKeyState returns a signed short whose high bit means down; the low bit is the toggle state
  // and must not count. The cast keeps a negative value from being sign-extended before the mask.
  return (static_cast<uint16_t>(GetKeyState(vk)) & 0x8000) != 0;
}
