// The framework's own key codes, which controls see instead of virtual-key codes.
#pragma once

#include <cstdint>

enum KeyCode : int32_t {
  kKeyNone = 0,
  kKeyShift = 1,
  kKeyCtrl = 2,
  kKeyAlt = 3,
  kKeyLeft = 4,
  kKeyRight = 5,
  kKeyUp = 6,
  kKeyDown = 7,
  kKeyEsc = 8,
  kKeyEnter = 9,
  kKeySpace = 10,
  kKeyBackspace = 11,
  kKeyDel = 12,
  kKeyInsert = 13,
  kKeyHome = 14,
  kKeyEnd = 15,
  kKeyPagedown = 16,
  kKeyPageup = 17,
  kKeyTab = 18,
  kKeyContextmenu = 19,
  kKeyA = 20,  // to kKeyZ = 45 in order
  kKeyZ = 45,
  kKey0 = 46,  // to kKey9 = 55 in order
  kKey9 = 55,
  kKeyStar = 56,
  kKeyPound = 57,
  kKeyCallMake = 58,
  kKeyCallEnd = 59,
  kKeySlide = 60,
  kKeySoftLeft = 61,
  kKeySoftRight = 62,
  kKeyVolumeUp = 63,
  kKeyVolumeDown = 64,
};

// The key's name as the logs show it ("Enter", "A", "SOFT_LEFT"); null for a code outside the set.
const char* key_name(KeyCode code);
// The key code of a virtual key; kKeyNone for keys the framework does not know.
KeyCode vk_to_key(unsigned virtual_key);
// The key that presses buttons and activates cells.
KeyCode action_key();
// For Shift, Ctrl and Alt: whether the key is held as of the message being handled.
bool is_modifier_down(KeyCode code);
