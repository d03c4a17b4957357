// Indicator gauges from the device's measurements, the plug-in's picture store and its applet
// drawing.
#include "TodayFixture.h"

#include <base/gfx/Canvas.h>
#include <base/gfx/FontDescription.h>
#include <launcher/IconCatalogue.h>
#include <launcher/IconRef.h>
#include <today/Gauges.h>
#include <today/TodayRegistry.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>

using namespace today_test;

namespace {

TEST(GaugeLabels, FormatSize) {
  const uint64_t mb = 1048576;
  const struct {
    uint64_t bytes;
    const char16_t* text;
  } cases[] = {
      {0, u"0Mb"},
      {mb - 1, u"0Mb"},
      {999 * mb, u"999Mb"},
      {1000 * mb, u"0.9Gb"},
      {1536 * mb, u"1.5Gb"},
      {2048 * mb, u"2.0Gb"},
      // Beyond 32 bits: the whole count is formatted, not its low part.
      {6144 * mb, u"6.0Gb"},
      {uint64_t{5000} * 1024 * mb, u"5000.0Gb"},
  };
  for (const auto& c : cases) EXPECT_EQ(today::format_size(c.bytes), c.text) << c.bytes;
}

// One device per case: device.conf sets what the stand-in measures.
struct MeasureCase {
  const char* name;
  std::string conf;
  const char16_t* key;
  double ratio;
  const char16_t* label;
};

const std::string kCard = "storage_cards=Storage Card\n";

const MeasureCase kMeasureCases[] = {
    // The used share: the RAM gauge grows with use, labelled with what is free.
    {"RAM", "memory_total=104857600\nmemory_free=66060288\n", u"RAM", 0.37, u"63Mb"},
    {"ROM", "store_size=33554432\nstore_free=8388608\n", u"ROM", 0.25, u"8Mb"},
    {"ROM of size 0", "store_size=0\nstore_free=0\n", u"ROM", 0.0, u"0Mb"},
    {"ROM with more free than size", "store_size=1048576\nstore_free=9999999\n", u"ROM", 1.0, u"1Mb"},
    {"Storage, whole percent", kCard + "card_total=3000000000\ncard_free=1000000000\n", u"Storage", 0.33, u"953Mb"},
    {"Storage beyond 32 bits", kCard + "card_total=17179869184\ncard_free=6442450944\n", u"Storage", 0.37, u"6.0Gb"},
    {"Storage of size 0", kCard + "card_total=0\ncard_free=0\n", u"Storage", 0.0, u"0Mb"},
    {"Battery", "battery_percent=42\n", u"Battery", 0.42, u"42%"},
    {"Battery unknown", "battery_percent=255\n", u"Battery", 1.0, u"100%"},
    {"Battery empty", "battery_percent=0\n", u"Battery", 0.0, u"0%"},
    {"Other key", "", u"Clock", 1.0, u""},
};

TEST(GaugeMeasurements, FromDeviceConf) {
  for (const auto& c : kMeasureCases) {
    SCOPED_TRACE(c.name);
    halvane_testing::TempDevice dev(conf_with(c.conf));
    if (c.conf.find("storage_cards") != std::string::npos) dev.write_file("\\Storage Card\\readme.txt", "x");
    const today::Measurement m = today::measure_indicator(c.key);
    EXPECT_NEAR(m.ratio, c.ratio, 1e-9);
    EXPECT_EQ(m.label, c.label);
  }
}

TEST(GaugeMeasurements, StorageWithoutCard) {
  halvane_testing::TempDevice dev(conf_with("storage_cards=Storage Card\ncard_total=100\ncard_free=50\n"));
  std::filesystem::remove_all(dev.host_path("\\Storage Card"));
  const today::Measurement m = today::measure_indicator(u"Storage");
  EXPECT_EQ(m.ratio, 0.0);
  EXPECT_EQ(m.label, u"");
}

TEST(GaugeMeasurements, Backlight) {
  const struct {
    const char* name;
    int brightness;  // -1: no value
    int default_ac;  // -1: no value
    double ratio;
  } cases[] = {
      {"no values", -1, -1, 0.0},
      {"half", 4, -1, 0.5},
      {"default 0 counts as 4", 2, 0, 0.25},
      {"default 5", 5, 5, 0.5},
      {"above the maximum", 20, 2, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    halvane_testing::TempDevice dev(conf_with(""));
    if (c.brightness >= 0) registry_write_dword(today::kBacklightKey, u"BrightNess", c.brightness);
    if (c.default_ac >= 0) registry_write_dword(today::kBacklightKey, u"DefaultACBrightness", c.default_ac);
    const today::Measurement m = today::measure_indicator(u"Backlight");
    EXPECT_DOUBLE_EQ(m.ratio, c.ratio);
    EXPECT_EQ(m.label, u"");
  }
  halvane_testing::TempDevice dev(conf_with(""));
  EXPECT_EQ(today::get_max_brightness(), 8);
  EXPECT_EQ(today::get_brightness(true), 0);
  registry_write_dword(today::kBacklightKey, u"ACBrightNess", 6);
  EXPECT_EQ(today::get_brightness(true), 6);
  registry_write_dword(today::kBacklightKey, u"DefaultACBrightness", 0xFFFFFFFFu);
  EXPECT_GT(today::get_max_brightness(), 0);
}

TEST(GaugeFonts, BySize) {
  FontDescription small_description(1);
  small_description.size = 7;
  FontDescription middle_description(1);
  middle_description.size = 8;
  FontDescription large_description(1);
  large_description.size = 10;
  const FontHandle small(small_description), middle(middle_description), large(large_description);
  today::set_gauge_fonts(small, middle, large);
  EXPECT_EQ(today::get_gauge_font(16).rep(), small.rep());
  EXPECT_EQ(today::get_gauge_font(31).rep(), small.rep());
  EXPECT_EQ(today::get_gauge_font(32).rep(), middle.rep());
  EXPECT_EQ(today::get_gauge_font(63).rep(), middle.rep());
  EXPECT_EQ(today::get_gauge_font(64).rep(), large.rep());
  EXPECT_EQ(today::get_gauge_colour(), (Color{0, 0, 0, 0}));
  today::set_gauge_fonts(FontHandle(), FontHandle(), FontHandle());
}

// A full picture 30 wide: borders of 3, a middle of 24 (A.x = 0, B.x = 3, C.x = 27).
constexpr uint32_t kEmptyColour = 0x0000FF;
constexpr uint32_t kFullColour = 0xFF0000;

class GaugeDrawing : public TodayFixture {
 protected:
  explicit GaugeDrawing(const std::string& conf) : TodayFixture(conf) {}

  void SetUp() override {
    TodayFixture::SetUp();
    dev_.write_file("\\Windows\\empty.bmp", solid_bmp(30, 12, kEmptyColour));
    dev_.write_file("\\Windows\\full.bmp", solid_bmp(30, 12, kFullColour));
    store_ = std::make_unique<::IconCatalogue>(::IconCatalogue::Table::kTodayItem, today::get_install_dir);
    for (const char16_t* key : {u"RAM", u"ROM", u"Storage", u"Battery", u"Backlight"}) {
      const std::u16string name = std::u16string(key) + u"_" + size_name();
      store_->add(name + u"_empty", PictureHandle(u"\\Windows\\empty.bmp", false, 1));
      PictureHandle full(u"\\Windows\\full.bmp", false, 1);
      full.set_inner_start({3, 0});
      full.set_inner_end({27, 12});
      store_->add(name + u"_full", full);
    }
  }
  void TearDown() override { store_.reset(); }

  static std::u16string size_name() {
    std::u16string s;
    for (char c : std::to_string(get_icon_size(false))) s += static_cast<char16_t>(c);
    return s;
  }

  // Draws the gauge at (10, 10) of a white target; the red run along its middle row is the
  // full picture's width.
  int drawn_width(const std::u16string& key, halvane_testing::DibTarget& target) {
    today::ItemAplInd item(key);
    CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{target.width(), target.height()});
    EXPECT_TRUE(item.draw_icon(canvas, {10, 10}, false));
    int width = 0;
    while (target.at(10 + width, 16) == kFullColour) ++width;
    return width;
  }

  std::unique_ptr<::IconCatalogue> store_;
};

class RamGauge : public GaugeDrawing {
 protected:
  RamGauge() : GaugeDrawing("memory_total=104857600\nmemory_free=66060288\nbattery_percent=255\n") {}
};

TEST_F(RamGauge, WidthAndLabelFromTheMeasurement) {
  EXPECT_EQ(today::ItemAplInd(u"RAM").get_icon_size(false), (Point{30, 12}));
  EXPECT_EQ(today::ItemAplInd(u"Clock").get_icon_size(false), (Point{0, 0}));

  // No gauge font yet: the pictures only. 3 + 0.37 * 24 = 11.88, truncated.
  halvane_testing::DibTarget plain(60, 40);
  EXPECT_EQ(drawn_width(u"RAM", plain), 11);
  EXPECT_EQ(plain.at(10 + 11, 16), kEmptyColour);
  EXPECT_EQ(plain.at(39, 16), kEmptyColour);
  EXPECT_EQ(plain.at(40, 16), 0xFFFFFFu);

  // With a font the label lands on the gauge, centred both ways, never above or below it.
  FontDescription description(1);
  description.size = 8;
  today::set_gauge_fonts(FontHandle(description), FontHandle(description), FontHandle(description));
  halvane_testing::DibTarget labelled(60, 40);
  drawn_width(u"RAM", labelled);
  // The text is smoothed: every pixel that is neither picture nor paper is the label's.
  int black = 0, left = 60, right = 0, top = 40, bottom = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if (const uint32_t c = labelled.at(x, y); c != kFullColour && c != kEmptyColour && c != 0xFFFFFFu) {
        ++black;
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
  ASSERT_GT(black, 0);
  EXPECT_GE(left, 10);
  EXPECT_LE(right, 40);
  EXPECT_GE(top, 10);
  EXPECT_LE(bottom, 22);
  EXPECT_LE(std::abs((left + right) - 2 * 25), 3) << left << ".." << right;
  EXPECT_LE(std::abs((top + bottom) - 2 * 16), 4) << top << ".." << bottom;
  today::set_gauge_fonts(FontHandle(), FontHandle(), FontHandle());

  // The unknown battery level is a full gauge.
  halvane_testing::DibTarget battery(60, 40);
  EXPECT_EQ(drawn_width(u"Battery", battery), 27);
}

// A gauge kept across a change of the screen's density measures and draws from the pictures of
// its new icon size, not from those it first looked up.
TEST_F(RamGauge, FollowsAChangeOfTheIconSize) {
  dev_.write_file("\\Windows\\wide.bmp", solid_bmp(40, 14, kFullColour));
  for (const char16_t* state : {u"_empty", u"_full"})
    store_->add(std::u16string(u"RAM_32") + state, PictureHandle(u"\\Windows\\wide.bmp", false, 1));
  const today::ItemAplInd gauge(u"RAM");
  ASSERT_EQ(get_icon_size(false), 16);
  EXPECT_EQ(gauge.get_icon_size(false), (Point{30, 12}));
  EXPECT_EQ(gauge.get_drawn_size(false), (Point{30, 12}));
  dev_.write_file("\\device.conf", "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=16\nos_major=4\n");
  HalvaneResetDevice();
  ASSERT_EQ(get_icon_size(false), 32);
  EXPECT_EQ(gauge.get_icon_size(false), (Point{40, 14}));
  EXPECT_EQ(gauge.get_drawn_size(false), (Point{40, 14}));
  halvane_testing::DibTarget target(60, 40);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{60, 40});
  EXPECT_TRUE(gauge.draw_icon(canvas, {10, 10}, false));
  EXPECT_EQ(target.ink().right, 10 + 40);
}

class EmptyGauges : public GaugeDrawing {
 protected:
  EmptyGauges() : GaugeDrawing("storage_cards=\nstore_size=0\nstore_free=0\n") {}
};

TEST_F(EmptyGauges, RatioZeroDrawsOnlyTheLeftBorder) {
  std::filesystem::remove_all(dev_.host_path("\\Storage Card"));
  registry_write_dword(today::kBacklightKey, u"BrightNess", 4);
  for (const char16_t* key : {u"Storage", u"ROM"}) {
    halvane_testing::DibTarget target(60, 40);
    EXPECT_EQ(drawn_width(key, target), 3);
  }
  halvane_testing::DibTarget backlight(60, 40);
  EXPECT_EQ(drawn_width(u"Backlight", backlight), 15);
}

TEST(GaugeWidth, BordersAndRatio) {
  PictureHandle full;
  full.set_outer_start({0, 0});
  full.set_inner_start({3, 0});
  full.set_inner_end({27, 0});
  full.set_outer_end({30, 0});
  EXPECT_EQ(today::gauge_width(full, 0.5), 15);
  EXPECT_EQ(today::gauge_width(full, 0.0), 3);
  EXPECT_EQ(today::gauge_width(full, 1.0), 27);
  EXPECT_EQ(today::gauge_width(full, 7.0), 27);
  EXPECT_EQ(today::gauge_width(full, -1.0), 3);
}

class PictureStore : public TodayFixture {
 protected:
  explicit PictureStore(const std::string& conf = "") : TodayFixture(conf) {}
  void copy_sheets(const std::string& folder) {
    for (const char* name :
         {"icons_16.gif", "icons_16_1.gif", "icons_32.gif", "icons_32_1.gif", "icons_64.png", "icons_64_8.png"}) {
      const std::string target = dev_.host_path(folder + "\\" + name);
      std::filesystem::create_directories(std::filesystem::path(target).parent_path());
      std::filesystem::copy_file(std::string(HALVANE_ICON_DIR) + "/" + name, target);
    }
  }
};

TEST_F(PictureStore, CutsTheSettingsAppletsFromTheSheetsOfTheInstallationFolder) {
  copy_sheets(kFolder);
  // The process's own folder is elsewhere: the store must not look there.
  halvane_testing::set_module_path(u"\\Windows\\today.exe");
  const std::span<const ::IconCatalogue::Entry> rows = ::IconCatalogue::entries(::IconCatalogue::Table::kTodayItem);
  // The twelve settings applets in each size, the sheets by their bare names.
  ASSERT_EQ(rows.size(), 36u);
  const char16_t* const applets[] = {u"Today", u"Sound",      u"Menus",           u"Buttons",
                                     u"Input", u"Owner Info", u"Bluetooth",       u"Connection",
                                     u"Clock", u"About",      u"Remove Programs", u"Running Programs"};
  const struct {
    const char16_t* size;
    const char16_t* file;
  } sheets[] = {{u"16", u"icons_16.gif"}, {u"32", u"icons_32.gif"}, {u"64", u"icons_64.png"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, std::u16string(applets[i % 12]) + u"_" + sheets[i / 12].size) << i;
    EXPECT_EQ(rows[i].file, sheets[i / 12].file) << i;
  }
  {
    ::IconCatalogue store(::IconCatalogue::Table::kTodayItem, today::get_install_dir);
    EXPECT_EQ(::IconCatalogue::instance(), &store);
    // A row of the table is the sheet's even before its sheet is read, which only a look-up does.
    EXPECT_FALSE(store.add(u"Clock_16", PictureHandle()));
    EXPECT_EQ(store.get(u"Clock_16").size(), (Point{16, 16}));
    for (const ::IconCatalogue::Entry& row : rows) EXPECT_EQ(store.get(row.name).size(), row.size);
    // The indicators' cells are the program's: here their names hold nothing, so an applet item
    // that names an indicator draws no icon.
    for (const char16_t* name : {u"RAM_16", u"ROM_32", u"Storage_64", u"Backlight_16", u"Battery_32"}) {
      EXPECT_EQ(store.get(name).size(), (Point{0, 0}));
      EXPECT_EQ(store.get(name).rep(), nullptr);
    }
    halvane_testing::DibTarget target(40, 40);
    CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{40, 40});
    const today::ItemApl apl(u"RAM");
    const today::ItemAplSet apl_set(u"Battery");
    for (const Item* item : {static_cast<const Item*>(&apl), static_cast<const Item*>(&apl_set)}) {
      EXPECT_EQ(item->get_icon_size(false), (Point{0, 0}));
      EXPECT_TRUE(item->draw_icon(canvas, {4, 4}, false));
    }
    EXPECT_EQ(target.ink().right, 0);

    // The first picture under a name stays.
    PictureHandle first(store.get(u"Clock_32")), second(store.get(u"Sound_32"));
    EXPECT_TRUE(store.add(u"RAM_16_full", first));
    EXPECT_FALSE(store.add(u"RAM_16_full", second));
    EXPECT_EQ(store.get(u"RAM_16_full").rep(), first.rep());
    EXPECT_EQ(store.get(u"RAM_16_full").outer_start(), first.outer_start());
    EXPECT_FALSE(store.add(u"Clock_32", second));
  }
  EXPECT_EQ(::IconCatalogue::instance(), nullptr);
  halvane_testing::set_module_path(u"");
}

// The 35-byte GIF of one pixel on a 4096 x 4096 screen (header, screen of 0x1000 by 0x1000 with
// two global colours, the colours, a 1 x 1 image, LZW codes clear, 0, end in three bits each,
// trailer), as the installation's 16-pixel sheet: refused at its header like the program's, so
// the Today screen neither decodes its 64 MB nor shows its cells; the other sheets still serve.
TEST_F(PictureStore, ASheetDeclaredLargerThanItsGridIsNotDecoded) {
  copy_sheets(kFolder);
  const unsigned char gif[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x00, 0x10, 0x00, 0x10, 0x80, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
                               0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  dev_.write_file(std::string(kFolder) + "\\icons_16.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
  ::IconCatalogue store(::IconCatalogue::Table::kTodayItem, today::get_install_dir);
  const halvane_testing::MemoryPeak memory;
  EXPECT_EQ(store.get(u"Clock_16").size(), (Point{0, 0}));
  EXPECT_EQ(store.get(u"Running Programs_16").size(), (Point{0, 0}));
  if (memory.rise() >= 0) {
    EXPECT_LT(memory.rise(), 16 << 20);
  }
  EXPECT_EQ(store.get(u"Clock_32").size(), (Point{32, 32}));
  halvane_testing::DibTarget target(40, 40);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{40, 40});
  EXPECT_TRUE(today::ItemAplSet(u"Clock").draw_icon(canvas, {0, 0}, false));
  EXPECT_EQ(target.ink().right, 0);
}

TEST_F(PictureStore, WithoutSheetsTheAppletsDrawNothingButCountAsDrawn) {
  ::IconCatalogue store(::IconCatalogue::Table::kTodayItem, today::get_install_dir);
  EXPECT_EQ(store.get(u"Clock_16").size(), (Point{0, 0}));
  halvane_testing::DibTarget target(40, 40);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{40, 40});
  EXPECT_TRUE(today::ItemAplSet(u"Clock").draw_icon(canvas, {0, 0}, false));
  EXPECT_TRUE(today::ItemApl(u"Nothing").draw_icon(canvas, {0, 0}, true));
  EXPECT_EQ(target.ink().right, 0);
  EXPECT_EQ(today::ItemAplSet(u"Clock").get_icon_size(false), (Point{0, 0}));
}

TEST_F(PictureStore, AppletsDrawTheirCell) {
  copy_sheets(kFolder);
  ::IconCatalogue store(::IconCatalogue::Table::kTodayItem, today::get_install_dir);
  halvane_testing::DibTarget target(40, 40);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{40, 40});
  const int size = get_icon_size(false);
  EXPECT_EQ(today::ItemAplSet(u"Clock").get_icon_size(false), (Point{size, size}));
  EXPECT_TRUE(today::ItemAplSet(u"Clock").draw_icon(canvas, {4, 4}, false));
  const RECT ink = target.ink();
  EXPECT_GE(ink.left, 4);
  EXPECT_LE(ink.right, 4 + size);
  EXPECT_GT(ink.right, ink.left);
}

// The applet and indicator items on each screen the plug-in runs on: applets take the row's icon
// size, also at a density between the sheets' (131 dpi: icons of 22 and 44, averaged down from
// the 32 and 64 sheets), and the gauges the skin's bars, scaled there with the row (by 22 / 16
// and 44 / 32), so no item measures 0 and drops out of the list, and no gauge is left smaller
// than the icons beside it; the label on the bar grows with it, or its digits stay those of 96
// dots per inch on a larger bar.
struct Screen {
  const char* name;
  const char* conf;
  int small_icon;
  int large_icon;
  Point gauge;
  LONG label_height;  // of the label's font, from a 7-point gauge font
};

class ItemsOnScreens : public PictureStore, public ::testing::WithParamInterface<Screen> {
 protected:
  ItemsOnScreens() : PictureStore(GetParam().conf) {}
};

TEST_P(ItemsOnScreens, AppletsHaveTheRowsIconSizeAndGaugesTheirBars) {
  copy_sheets(kFolder);
  dev_.write_file("\\Windows\\bar.bmp", solid_bmp(30, 12, kFullColour));
  ::IconCatalogue store(::IconCatalogue::Table::kTodayItem, today::get_install_dir);
  // The skin's bars, under the names the icon list stores them by.
  for (const char16_t* size : {u"16", u"32", u"64"})
    for (const char16_t* state : {u"_empty", u"_full"})
      store.add(std::u16string(u"RAM_") + size + state, PictureHandle(u"\\Windows\\bar.bmp", false, 1));
  for (bool large : {false, true}) {
    const int sheet = large ? GetParam().large_icon : GetParam().small_icon;
    SCOPED_TRACE(sheet);
    for (const char16_t* id : {u"Clock", u"About"}) {
      const today::ItemAplSet item(id);
      ASSERT_EQ(item.get_icon_size(large), (Point{sheet, sheet}));
      halvane_testing::DibTarget target(80, 80);
      CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{80, 80});
      EXPECT_TRUE(item.draw_icon(canvas, {4, 4}, large));
      const RECT ink = target.ink();
      EXPECT_GE(ink.left, 4);
      EXPECT_LE(ink.right, 4 + sheet);
      EXPECT_GT(ink.right - ink.left, sheet / 2);
    }
    const today::ItemAplInd gauge(u"RAM");
    const Point bar = GetParam().gauge;
    ASSERT_EQ(gauge.get_icon_size(large), bar);
    EXPECT_EQ(gauge.get_drawn_size(large), bar);
    // Drawn as it measures: the whole bar, nothing beyond it.
    halvane_testing::DibTarget target(80, 80);
    CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{80, 80});
    EXPECT_TRUE(gauge.draw_icon(canvas, {4, 4}, large));
    const RECT ink = target.ink();
    EXPECT_EQ(ink.left, 4);
    EXPECT_EQ(ink.top, 4);
    EXPECT_EQ(ink.right, 4 + bar.x);
    EXPECT_EQ(ink.bottom, 4 + bar.y);
    // What was drawn is what it would show: a refresh does not repaint it again and again.
    EXPECT_FALSE(gauge.moved(large));

    // The label, in a font scaled as the bar is: its digits (dark on the red bar) stand as tall
    // as the font's capitals, about two thirds of its height.
    FontDescription seven(1);
    seven.size = 7;
    today::set_gauge_fonts(FontHandle(seven), FontHandle(seven), FontHandle(seven));
    const FontHandle label = today::gauge_label_font(large);
    ASSERT_NE(label.rep(), nullptr);
    LOGFONTW font{};
    ASSERT_EQ(GetObjectW(label.rep()->font(), sizeof font, &font), static_cast<int>(sizeof font));
    EXPECT_EQ(font.lfHeight, -GetParam().label_height);
    halvane_testing::DibTarget labelled(80, 80);
    CanvasHolder labelled_canvas =
        std::make_unique<Canvas>(labelled.dc(), Point{0, 0}, Point{labelled.width(), labelled.height()});
    gauge.draw_icon(labelled_canvas, {4, 4}, large);
    int top = 80, bottom = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x)
        if ((labelled.at(x, y) >> 16) < 0x80) top = std::min(top, y), bottom = std::max(bottom, y + 1);
    today::set_gauge_fonts(FontHandle(), FontHandle(), FontHandle());
    EXPECT_GE(top, 4);
    EXPECT_LE(bottom, 4 + bar.y);
    EXPECT_GE(3 * (bottom - top), 2 * GetParam().label_height) << top << ".." << bottom;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ItemsOnScreens,
    ::testing::Values(
        Screen{"PocketPC_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\n", 16, 32, {30, 12}, 9},
        Screen{"PocketPC_480x640", "platform=PocketPC\nscreen=480x640\ndpi=192\n", 32, 64, {30, 12}, 9},
        Screen{"SmartPhone_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\n", 16, 32, {30, 12}, 9},
        Screen{"SmartPhone_240x320_131", "platform=SmartPhone\nscreen=240x320\ndpi=131\n", 22, 44, {41, 17}, 12}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
