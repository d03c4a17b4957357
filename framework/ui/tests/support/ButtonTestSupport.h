// The buttons skin on a device, its pictures drawn here, and painting a control into a DIB.
#pragma once

#include "support/FormTestSupport.h"

#include <base/gfx/Canvas.h>

#include <ui/core/Control.h>
#include <ui/skin/Properties.h>

#include <platform/testing.h>

#include <memory>
#include <string>

namespace button_test {

// The colour of each button look in the skin's pictures.
constexpr uint32_t kNormal = 0x4060A0;
constexpr uint32_t kFocused = 0x40A060;
constexpr uint32_t kPressed = 0xA04040;
constexpr uint32_t kHover = 0xC0C040;
constexpr uint32_t kHoverFocus = 0x40C0C0;
constexpr uint32_t kDisabled = 0x808080;
constexpr uint32_t kRound = 0x2040C0;
constexpr uint32_t kRoundPressed = 0xC02040;

// Inside the disc of a 20 x 20 picture.
inline bool in_disc(int x, int y) { return (2 * x - 19) * (2 * x - 19) + (2 * y - 19) * (2 * y - 19) <= 400; }

// Puts the pictures of controls_buttons.skinsrc on the device beside the skin.
inline void draw_pictures(const halvane_testing::TempDevice& dev) {
  using skin_test::bmp;
  using skin_test::solid_bmp;
  const struct {
    const char* name;
    uint32_t colour;
  } solids[] = {{"normal", kNormal}, {"focused", kFocused},       {"pressed", kPressed},
                {"hover", kHover},   {"hoverfocus", kHoverFocus}, {"disabled", kDisabled}};
  for (const auto& s : solids) dev.write_file(std::string("\\skins\\") + s.name + ".bmp", solid_bmp(4, 4, s.colour));
  dev.write_file("\\skins\\roundpressed.bmp", solid_bmp(20, 20, kRoundPressed));
  dev.write_file("\\skins\\round.bmp", solid_bmp(20, 20, kRound));
  // The black-and-white mask: black is transparent.
  dev.write_file("\\skins\\round_1.bmp", bmp(20, 20, [](int x, int y) { return in_disc(x, y) ? 0xFFFFFFu : 0u; }));
  // 100 x 50: a red left half and a green right half, so that a squeeze shows.
  dev.write_file("\\skins\\photo.bmp", bmp(100, 50, [](int x, int) { return x < 50 ? 0xE02020u : 0x20E020u; }));
  dev.write_file("\\skins\\stamp.bmp", solid_bmp(20, 20, 0x8020C0));
  dev.write_file("\\skins\\paper.bmp", solid_bmp(4, 4, 0xF0ECE0));
}

// The control painted alone on white, in form coordinates.
inline void paint(Control& control, halvane_testing::DibTarget& target) {
  target.fill(0xFFFFFF);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{target.width(), target.height()});
  control.paint(canvas, {0, 0}, {target.width(), target.height()});
}

// The buttons skin loaded on a 32-bit screen of the given device.
class ButtonsFixture : public skin_test::SkinFixture {
 protected:
  explicit ButtonsFixture(const std::string& conf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n")
      : SkinFixture(conf) {}
  void SetUp() override {
    SkinFixture::SetUp();
    draw_pictures(dev_);
    ASSERT_TRUE(properties_.load(install("controls_buttons"), u"", {240, 320}, {240, 294}));
  }
  Properties properties_;
  form_test::Journal journal_;
};

}  // namespace button_test
