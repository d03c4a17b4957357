#include <today/TodayPlugin.h>

#include <today/FormToday.h>
#include <today/FormTodayMain.h>
#include <today/TodayRegistry.h>

#include <base/io/Paths.h>
#include <base/io/Registry.h>
#include <base/os/DeviceCaps.h>
#include <ui/skin/SkinFault.h>

#include <cstdlib>

namespace today {

namespace {

TodayPlugin*& owner() {
  static TodayPlugin* current = nullptr;
  return current;
}

// The item object goes with the library, so that its window and class do not outlive the code
// behind them. The handler is registered once the first item stands: exit handlers run in reverse
// order, so the caches and tables that building the item brought to life are still there when the
// item is taken down.
void delete_at_exit() {
  static const bool kRegistered = (std::atexit([] { delete_today_item(); }), true);
  (void)kRegistered;
}

void log_line(const char16_t* text) { get_log().write_text(text).flush(); }

}  // namespace

TodayPlugin* today_owner() { return owner(); }

void delete_today_item() {
  TodayPlugin* current = owner();
  owner() = nullptr;
  delete current;
}

TodayPluginBase::TodayPluginBase(HINSTANCE instance, HWND, const std::u16string& application_name,
                                 const std::u16string& skin_path, const std::u16string& language_path)
    : application_name_(application_name),
      class_name_(std::u16string(kWindowClassPrefix) + application_name),
      application_(instance) {
  log_line(u"TodayPlugin 1\n");
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name_.c_str();
  class_registered_ = RegisterClassW(&window_class) != 0;
  if (!class_registered_) get_log().write_text(u"TodayPlugin: RegisterClass failed\n");
  log_line(u"TodayPlugin 2\n");
  properties_.load(skin_path, language_path, screen_size(), Point{0, 0});
}

TodayPluginBase::~TodayPluginBase() {
  log_line(u"~TodayPlugin 2\n");
  if (class_registered_) UnregisterClassW(class_name_.c_str(), application_.get_instance_handle());
}

TodayPlugin::TodayPlugin(HINSTANCE instance, HWND parent, const std::u16string& application_name,
                         const std::u16string& skin_path, const std::u16string& language_path)
    : TodayPluginBase(instance, parent, application_name, skin_path, language_path) {
  if (!class_registered()) return;
  if (!properties().skin_valid()) {
    get_log().write_text(u"TodayPlugin: the skin is missing or not valid\n").flush();
    return;
  }
  HWND window = CreateWindowExW(0, class_name().c_str(), class_name().c_str(), WS_CHILD | WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, GetSystemMetrics(SM_CXSCREEN), 0, parent, nullptr, instance, nullptr);
  log_line(u"TodayPlugin 3\n");
  log_line(u"TodayPlugin 4\n");
  if (window == nullptr) {
    get_log().write_text(u"TodayPlugin: CreateWindowEx failed\n").flush();
    return;
  }
  auto* window_object = new FormTodayImpl(window);
  log_line(u"TodayPlugin 5\n");
  // The form on screen, built once: a skin fault it meets takes it down, with its window, and
  // leaves the item unbuilt instead of ending the Today screen's process.
  const std::u16string fault =
      catch_skin_fault([&] { form_ = std::make_unique<FormTodayMain>(window_object, properties()); });
  if (!fault.empty()) {
    get_log().write_text(u"TodayPlugin: ").write_string(fault).write_text(u"\n").flush();
    return;
  }
  log_line(u"TodayPlugin 6\n");
}

TodayPlugin::~TodayPlugin() {
  get_log().write_text(u"~TodayPlugin\n");
  form_.reset();
}

HWND TodayPlugin::get_window() const { return form_ ? form_->get_window() : nullptr; }

HWND create_today_item(TODAYLISTITEM* item, HWND parent, const std::u16string& application_name,
                       const std::u16string& skin_path, const std::u16string& language_path,
                       const std::u16string& today_item_name) {
  if (item == nullptr || !item->fEnabled) return nullptr;
  const std::u16string key = std::u16string(kTodayItemKey) + today_item_name;
  registry_write_dword(key, u"Enabled", 0);
  delete_today_item();
  owner() = new TodayPlugin(item->hinstDLL, parent, application_name, skin_path, language_path);
  HWND window = owner()->get_window();
  if (window == nullptr) {
    // A partial item is taken down whole; "Enabled" stays 0 so the Today screen skips it next time.
    delete_today_item();
    return nullptr;
  }
  registry_write_dword(key, u"Enabled", 1);
  delete_at_exit();
  return window;
}

HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent) {
  return create_today_item(item, parent, u"Halvane", expand_path_macros(u"%windows%\\OmbrixHalvane.skin"), u"",
                           u"OMBRIX Halvane");
}

}  // namespace today
