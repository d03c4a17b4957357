/*
 * Translates Windows virtual keys into the framework's key codes and answers, from the system's
 * key state, whether a modifier is held; nothing is kept between calls.
 */
#include <base/KeyCodes.h>

#include <platform/user.h>

KeyCode vk_to_key(unsigned vk) {
  // Letters and digits map by offset, so their key codes must stay consecutive: 'C' is two past
  // 'A' and gives KEY_A + 2.
  if (vk >= 'A' && vk <= 'Z') return static_cast<KeyCode>(KEY_A + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<KeyCode>(KEY_0 + (vk - '0'));
  switch (vk) {
    case VK_BACK: return KEY_BACKSPACE;
    case VK_TAB: return KEY_TAB;
    case VK_RETURN: return KEY_ENTER;
    case VK_SHIFT: return KEY_SHIFT;
    case VK_CONTROL: return KEY_CTRL;
    case VK_MENU: return KEY_ALT;
    case VK_ESCAPE: return KEY_ESC;
    case VK_SPACE: return KEY_SPACE;
    case VK_PRIOR: return KEY_PAGEUP;
    case VK_NEXT: return KEY_PAGEDOWN;
    case VK_END: return KEY_END;
    case VK_HOME: return KEY_HOME;
    case VK_LEFT: return KEY_LEFT;
    case VK_UP: return KEY_UP;
    case VK_RIGHT: return KEY_RIGHT;
    case VK_DOWN: return KEY_DOWN;
    case VK_INSERT: return KEY_INSERT;
    case VK_DELETE: return KEY_DEL;
    case VK_APPS: return KEY_CONTEXTMENU;
    case VK_F3: return KEY_CALL_MAKE;  // the phone's call key
    case VK_F4: return KEY_CALL_END;   // and its end key
  }
  return KEY_NONE;
}

KeyCode action_key() { return KEY_ENTER; }

bool is_modifier_down(KeyCode code) {
  int vk;
  switch (code) {
    case KEY_SHIFT: vk = VK_SHIFT; break;
    case KEY_CTRL: vk = VK_CONTROL; break;
    case KEY_ALT: vk = VK_MENU; break;
    default: return false;
  }
  // GetKeyState reports a held key in the top bit; the low bit is the toggle state and must not
  // count as held.
  return (static_cast<uint16_t>(GetKeyState(vk)) & 0x8000) != 0;
}
