// A form of the menus skin with a German language table, and a reader of native menus.
#pragma once

#include "support/FormsTestSupport.h"

#include <ui/menus/MenuItem.h>

#include <fstream>
#include <sstream>
#include <string>

namespace menu_test {

using form_test::Journal;
using form_test::narrow;

// The language file's bytes from tests/data.
inline std::string data_file(const std::string& name) {
  std::ifstream in(std::string(HALVANE_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A native menu as one line: "text=command" for an entry, "text(...)" for a submenu, "-" for a
// separator; a greyed entry begins with "~", a checked one with "*".
inline std::string dump(HMENU menu) {
  std::string out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      out += '-';
      continue;
    }
    if (state & MF_GRAYED) out += '~';
    if (state & MF_CHECKED) out += '*';
    char16_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    out += utf8(text);
    if (state & MF_POPUP) {
      out += '(' + dump(GetSubMenu(menu, i)) + ')';
    } else {
      out += '=' + std::to_string(GetMenuItemID(menu, i));
    }
  }
  return out;
}

// The menus skin on a 240 x 320 Pocket PC, in German.
class MenuFixture : public forms_test::FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    if (IsSkipped()) return;
    dev_.write_file("\\lang\\de.lng", data_file("menus_de.lng"));
    dev_.write_file("\\lang\\fr.lng", data_file("menus_fr.lng"));
    ASSERT_TRUE(menus_.load(install("menus"), u"\\lang\\de.lng", {240, 320}, {240, 294}));
  }
  Properties menus_;
};

}  // namespace menu_test
