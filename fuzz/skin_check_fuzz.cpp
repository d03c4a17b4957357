// Arbitrary bytes as a skin, checked as the program checks its skins and as the Today item is
// built: the program's four forms (with the pop-ups their controls open later) and the Today form,
// each under a skin check. Whatever the skin holds, the check answers: nothing ends the process.
#include <program/ProgramSkin.h>
#include <today/FormToday.h>
#include <today/FormTodayMain.h>

#include <platform/testing.h>

#include <memory>
#include <string>

namespace {

halvane_testing::TempDevice* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static halvane_testing::TempDevice device;
  g_device = &device;
  halvane_testing::use_manual_clock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_device->write_file("\\skins\\fuzz.skin", std::string(reinterpret_cast<const char*>(data), size));
  Properties properties;
  auto skin = std::make_unique<PropertiesImpl>(u"\\skins\\fuzz.skin", Point{240, 320}, Point{240, 294});
  program_skin_fault(properties, skin);
  properties.check(skin, [](Properties& check) {
    // The Today screen's item window, here a hidden one of the fuzzer's own.
    const HWND item = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 240, 0, nullptr, nullptr, nullptr, nullptr);
    today::FormTodayMain form(new today::FormTodayImpl(item), check);
  });
  return 0;
}
