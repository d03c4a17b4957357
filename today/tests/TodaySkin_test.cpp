// The shipped skin holds everything the plug-in looks up, on every screen the system supports:
// a missing form or control would end the Today screen's process, and a missing gauge picture
// or font would leave a gauge blank.
#include <base/os/DeviceCaps.h>
#include <launcher/IconRef.h>
#include <platform/testing.h>
#include <today/FormToday.h>
#include <today/FormTodayMain.h>
#include <ui/skin/Properties.h>
#include <ui/skin/SkinFault.h>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// The skin as the package stages it for \Windows.
std::string staged_skin() {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string
  // here, not an error.
  std::ifstream in(HALVANE_TODAY_SKIN, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Keeps one byte per UTF-16 unit, which is right for ASCII only; it serves for names and failure
// messages.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// One run of the suite: the suffix of the test's name, the settings the device is made from, and
// the skin variant expected to be chosen for them.
struct Screen {
  const char* name;
  const char* conf;
  const char* variant;
};

// GoogleTest finds this by argument-dependent look-up and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class TodaySkinTest : public ::testing::TestWithParam<Screen> {
 protected:
  // The device exists before the test body starts, and the body then asks for the screen size and
  // work area without naming a device.
  TodaySkinTest() : dev_(GetParam().conf) {}
  halvane_testing::TempDevice dev_;
};

TEST_P(TodaySkinTest, EveryFormControlPictureAndFontThePlugInReadsIsThere) {
  dev_.write_file("\\Windows\\OmbrixHalvane.skin", staged_skin());
  Point bar, work;
  get_work_area(bar, work, true);
  Properties properties;
  ASSERT_TRUE(properties.load(u"\\Windows\\OmbrixHalvane.skin", u"", screen_size(), work));
  // The same skin is opened a second time at the lower level, which gives access to the chosen
  // variant, the list of forms and the scale.
  PropertiesImpl skin(u"\\Windows\\OmbrixHalvane.skin", screen_size(), work);
  ASSERT_TRUE(skin.is_valid());
  ASSERT_TRUE(skin.find_variant(u"Main")) << GetParam().conf;
  std::u16string chosen;
  for (const char* c = GetParam().variant; *c; ++c) chosen += static_cast<char16_t>(*c);
  // The plus sign must stand right before the name and a space right after it, so a longer variant
  // name with the same beginning does not match.
  EXPECT_NE(skin.forms_list().find(u"+" + chosen + u" "), std::u16string::npos);
  const Point size = properties.get_form_point(u"Main", u"Size", Point{});
  EXPECT_EQ(size.x, screen_size().x) << "the Today item spans the screen";

  // The item's form, built as the plug-in builds it, finds every record it looks up.
  WNDCLASSW item_class{};
  item_class.lpfnWndProc = DefWindowProcW;
  item_class.lpszClassName = u"TodaySkinTestItem";
  RegisterClassW(&item_class);
  HWND item = CreateWindowExW(0, u"TodaySkinTestItem", u"", WS_VISIBLE, 0, 0, screen_size().x, 0, nullptr, nullptr,
                              nullptr, nullptr);
  // A failed class registration shows up here too, since the window cannot be created without its
  // class.
  ASSERT_NE(item, nullptr);
  // The fault's text is compared, not just its presence, so a failure prints what the skin lacks.
  EXPECT_EQ(narrow(catch_skin_fault([&] { today::FormTodayMain form(new today::FormTodayImpl(item), properties); })),
            "");
  // Empty handles are passed as the defaults, so an entry that falls back to its default fails the
  // rep() checks.
  auto font = [&](const char16_t* name) { return properties.get_font(u"Main", u"listIcons", name, FontHandle()); };
  auto picture = [&](const std::u16string& name) {
    return properties.get_picture(u"Main", u"listIcons", name, PictureHandle());
  };
  for (const char16_t* name : {u"font_16", u"font_32", u"font_64"}) EXPECT_TRUE(font(name).rep() != nullptr);

  // Each gauge of the icon sizes this screen uses fits the row of that size.
  for (bool large : {false, true}) {
    const int icon = get_icon_size(large);
    for (const char16_t* family : {u"Battery", u"ROM", u"RAM", u"Storage", u"Highlight"}) {
      for (const char16_t* state : {u"_empty", u"_full"}) {
        // Builds names such as Battery_16_empty. With five families, two states and two icon
        // sizes, that makes 20 look-ups on one screen. A size other than 16 or 32 takes the 64
        // pictures.
        std::u16string name = std::u16string(family) + u"_" +
                              std::u16string(icon == 16   ? u"16"
                                             : icon == 32 ? u"32"
                                                          : u"64") +
                              state;
        const PictureHandle p = picture(name);
        ASSERT_TRUE(p.rep() != nullptr) << narrow(name);
        // The height equals the icon size with one exception: at scale 1 the pictures for 32-pixel
        // icons are 16 high.
        EXPECT_EQ(p.size().y, icon == 32 && skin.scale() == 1 ? 16 : icon) << narrow(name);
        // The picture must be wider than the offset from its outer to its inner start: with an
        // offset of 3, at least 4 pixels.
        EXPECT_GT(p.size().x, p.inner_start().x - p.outer_start().x);
      }
    }
  }
  EXPECT_TRUE(picture(u"icon0").rep() != nullptr);
  EXPECT_TRUE(picture(u"icon1").rep() != nullptr);
  EXPECT_TRUE(properties.get_picture(u"Main", u"btnIcon", u"Normal", PictureHandle()).rep() != nullptr);
  EXPECT_TRUE(properties.get_font(u"Main", u"frmStatus", u"Normal", FontHandle()).rep() != nullptr);
}

// The 480x640 screen at 192 dpi shares a variant with 240x320 at 96 dpi; only the 176x220 one
// expects Main.sp. The names become parts of test names, so they must be unique and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, TodaySkinTest,
    ::testing::Values(
        Screen{"PocketPC_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n", "Main.qvga"},
        Screen{"PocketPC_480x640", "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=16\nos_major=4\n", "Main.qvga"},
        Screen{"SmartPhone_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n", "Main.sp"},
        Screen{"SmartPhone_240x320", "platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n", "Main.qvga"}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
