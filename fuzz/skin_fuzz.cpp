// Arbitrary bytes as a skin file, which the loader reads as a ZIP archive when it is one and
// whole otherwise; the skin is loaded at two screen sizes and every lookup that does not end
// the process runs on it.
#include <ui/skin/PropertiesImpl.h>

#include <platform/testing.h>

#include <string>
#include <vector>

namespace {

const char16_t* const kForms[] = {u"FormMain", u"FormTwin", u"FormFull", u"FormSmart", u"F", u""};
const char16_t* const kNames[] = {u"btnOk",  u"frmTop", u"pic",  u"Button", u"Empty", u"Caption", u"Width",
                                  u"Offset", u"Ink",    u"Face", u"Font",   u"Back",  u"Image",   u"Size"};

void exercise(PropertiesImpl& skin) {
  std::vector<uint32_t> records;
  for (const char16_t* form : kForms) {
    if (!skin.find_variant(form)) continue;
    const uint32_t variant = skin.cached_variant();
    records.push_back(variant);
    const uint32_t count = skin.control_count(variant);
    for (uint32_t i = 0; i <= count && i < 16; ++i) skin.control_at(variant, i);
    for (const char16_t* name : kNames)
      if (skin.find_control(form, name)) records.push_back(skin.cached_control());
  }
  for (const char16_t* name : kNames)
    if (skin.find_kind(name)) records.push_back(skin.cached_kind());
  for (uint32_t record : records) {
    for (const char16_t* name : kNames) {
      int32_t i;
      Point p;
      Color c;
      std::u16string s;
      PictureHandle picture;
      FontHandle font;
      skin.get_integer(record, name, i);
      skin.get_point(record, name, p);
      skin.get_color(record, name, c);
      skin.get_string(record, name, s);
      skin.get_picture(record, name, picture);
      skin.get_font(record, name, font);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static halvane_testing::TempDevice device;
  device.write_file("\\skins\\fuzz.zip", std::string(reinterpret_cast<const char*>(data), size));
  for (Point screen : {Point{240, 320}, Point{480, 640}}) {
    PropertiesImpl loaded(u"\\skins\\fuzz.zip", screen, {screen.x, screen.y - 26});
    exercise(loaded);
  }
  return 0;
}
