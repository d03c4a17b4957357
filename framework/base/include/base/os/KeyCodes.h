// The framework's own key codes, which controls see instead of virtual-key codes.
#pragma once

#include <cstdint>

enum KeyCode : int32_t {
  KEY_NONE = 0,
  KEY_SHIFT = 1,
  KEY_CTRL = 2,
  KEY_ALT = 3,
  KEY_LEFT = 4,
  KEY_RIGHT = 5,
  KEY_UP = 6,
  KEY_DOWN = 7,
  KEY_ESC = 8,
  KEY_ENTER = 9,
  KEY_SPACE = 10,
  KEY_BACKSPACE = 11,
  KEY_DEL = 12,
  KEY_INSERT = 13,
  KEY_HOME = 14,
  KEY_END = 15,
  KEY_PAGEDOWN = 16,
  KEY_PAGEUP = 17,
  KEY_TAB = 18,
  KEY_CONTEXTMENU = 19,
  KEY_A = 20,  // to KEY_Z = 45 in order
  KEY_Z = 45,
  KEY_0 = 46,  // to KEY_9 = 55 in order
  KEY_9 = 55,
  KEY_STAR = 56,
  KEY_POUND = 57,
  KEY_CALL_MAKE = 58,
  KEY_CALL_END = 59,
  KEY_SLIDE = 60,
  KEY_SOFT_LEFT = 61,
  KEY_SOFT_RIGHT = 62,
  KEY_VOLUME_UP = 63,
  KEY_VOLUME_DOWN = 64,
};

// The key's name as the logs show it ("Enter", "A", "SOFT_LEFT"); null for a code outside the set.
const char* key_name(KeyCode code);
// The key code of a virtual key; KEY_NONE for keys the framework does not know.
KeyCode vk_to_key(unsigned virtual_key);
// The key that presses buttons and activates cells.
KeyCode action_key();
// For Shift, Ctrl and Alt: whether the key is held as of the message being handled.
bool is_modifier_down(KeyCode code);
