#include <base/os/KeyCodes.h>

#include <platform/user.h>

const char* key_name(KeyCode code) {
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
  static_assert(sizeof kNames / sizeof kNames[0] == KEY_VOLUME_DOWN + 1);
  if (code < 0 || code > KEY_VOLUME_DOWN) return nullptr;
  return kNames[code];
}

KeyCode vk_to_key(unsigned vk) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<KeyCode>(KEY_A + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<KeyCode>(KEY_0 + (vk - '0'));
  switch (vk) {
    case VK_BACK:
      return KEY_BACKSPACE;
    case VK_TAB:
      return KEY_TAB;
    case VK_RETURN:
      return KEY_ENTER;
    case VK_SHIFT:
      return KEY_SHIFT;
    case VK_CONTROL:
      return KEY_CTRL;
    case VK_MENU:
      return KEY_ALT;
    case VK_ESCAPE:
      return KEY_ESC;
    case VK_SPACE:
      return KEY_SPACE;
    case VK_PRIOR:
      return KEY_PAGEUP;
    case VK_NEXT:
      return KEY_PAGEDOWN;
    case VK_END:
      return KEY_END;
    case VK_HOME:
      return KEY_HOME;
    case VK_LEFT:
      return KEY_LEFT;
    case VK_UP:
      return KEY_UP;
    case VK_RIGHT:
      return KEY_RIGHT;
    case VK_DOWN:
      return KEY_DOWN;
    case VK_INSERT:
      return KEY_INSERT;
    case VK_DELETE:
      return KEY_DEL;
    case VK_APPS:
      return KEY_CONTEXTMENU;
    case VK_F3:
      return KEY_CALL_MAKE;  // the phone's call key
    case VK_F4:
      return KEY_CALL_END;  // and its end key
  }
  return KEY_NONE;
}

KeyCode action_key() { return KEY_ENTER; }

bool is_modifier_down(KeyCode code) {
  int vk;
  switch (code) {
    case KEY_SHIFT:
      vk = VK_SHIFT;
      break;
    case KEY_CTRL:
      vk = VK_CONTROL;
      break;
    case KEY_ALT:
      vk = VK_MENU;
      break;
    default:
      return false;
  }
  return (static_cast<uint16_t>(GetKeyState(vk)) & 0x8000) != 0;
}
