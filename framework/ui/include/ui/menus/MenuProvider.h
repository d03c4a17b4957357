// Something that contributes an entry to its form's menu.
#pragma once

#include <cstdint>
#include <string>

class MenuItem;

// Tags that place an entry on the soft keys (the result of get_text); any other tag puts the
// entry whole at the top of the right soft-key menu.
inline constexpr char16_t kTagSmartphoneOk[] = u"#smartphone_ok#";      // the left soft key
inline constexpr char16_t kTagSmartphoneMenu[] = u"#smartphone_menu#";  // merged into the right menu
inline constexpr char16_t kTagSmartphoneTab[] = u"#smartphone_tab#";    // merged, between separators

// A second base of menu controls and of soft-key button behaviours. A provider registers with
// its form's MenuRegistry itself and must leave it before it is destroyed.
class MenuProvider {
 public:
  explicit MenuProvider(bool popup = false) : popup(popup) {}
  virtual ~MenuProvider() = default;

  // Fills the entry that the provider contributes.
  virtual void describe(MenuItem& item) const = 0;
  // True when the entry is a submenu whose owner fills it in on_menu_popup.
  virtual bool has_children() const { return false; }
  // The placement tag.
  virtual std::u16string get_text() const = 0;
  // The sort key in the registry.
  virtual int32_t get_order() const = 0;

  bool popup;
};
