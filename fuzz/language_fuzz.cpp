// Arbitrary bytes as a language file, loaded into the table that translates every text of the
// skins. What the table holds must keep the format's shape: keys without blanks or a comment
// mark, values within one line; each key then translates to its value.
#include <base/core/Text.h>
#include <ui/skin/Properties.h>

#include <platform/testing.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static halvane_testing::TempDevice device;
  device.write_file("\\lang\\fuzz.lng", std::string(reinterpret_cast<const char*>(data), size));
  Properties properties;
  if (!properties.load_language(u"\\lang\\fuzz.lng")) __builtin_trap();
  for (const auto& [key, value] : properties.language().entries()) {
    if (key.empty() || key.compare(0, 2, u"//") == 0) __builtin_trap();
    for (char16_t c : key)
      if (is_space(c)) __builtin_trap();
    if (value.find_first_of(u"\r\n") != std::u16string::npos) __builtin_trap();
    if (properties.translate(key) != value) __builtin_trap();
  }
  return 0;
}
