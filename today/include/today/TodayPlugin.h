// The Today item object: what one call of the library's entry point builds for the Today
// screen (the skin and language, the application object, the window class, the item window, its
// window object and the Today form), and the entry's own steps around it.
#pragma once

#include <platform/today.h>
#include <platform/user.h>
#include <ui/forms/Application.h>
#include <ui/skin/Properties.h>

#include <memory>
#include <string>

namespace today {

class FormTodayMain;

inline constexpr const char16_t* kTodayItemKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\";
inline constexpr const char16_t* kWindowClassPrefix = u"OMBRIXTodayClass";

class TodayPluginBase {
 public:
  TodayPluginBase(HINSTANCE instance, HWND parent, const std::u16string& application_name,
                  const std::u16string& skin_path, const std::u16string& language_path);
  virtual ~TodayPluginBase();
  TodayPluginBase(const TodayPluginBase&) = delete;
  TodayPluginBase& operator=(const TodayPluginBase&) = delete;

  Properties& properties() { return properties_; }
  const std::u16string& class_name() const { return class_name_; }
  bool class_registered() const { return class_registered_; }

 private:
  Properties properties_;
  std::u16string application_name_;
  std::u16string class_name_;
  Application application_;
  bool class_registered_ = false;
};

class TodayPlugin : public TodayPluginBase {
 public:
  // Builds the window and the form only on a registered class and a skin that has them; the
  // window stays null otherwise.
  TodayPlugin(HINSTANCE instance, HWND parent, const std::u16string& application_name, const std::u16string& skin_path,
              const std::u16string& language_path);
  ~TodayPlugin() override;

  // The item window the Today screen gets, or null when the item could not be built.
  HWND get_window() const;
  FormTodayMain* form() const { return form_.get(); }

 private:
  std::unique_ptr<FormTodayMain> form_;
};

// The current item object, or null.
TodayPlugin* today_owner();

// Replaces the current item object by one for `item` and answers its window; null, with
// "Enabled" left at 0 under the item's key, when it cannot be built; null and nothing changed
// for a disabled record.
HWND create_today_item(TODAYLISTITEM* item, HWND parent, const std::u16string& application_name,
                       const std::u16string& skin_path, const std::u16string& language_path,
                       const std::u16string& today_item_name);

// Deletes the current item object, if any.
void delete_today_item();

// The entry point at ordinal 240.
HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent);

}  // namespace today
