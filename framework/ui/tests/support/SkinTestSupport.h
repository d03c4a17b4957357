// A device with the compiled test skins, the log switched on and helpers to read both.
#pragma once

#include <base/io/Log.h>
#include <base/io/Registry.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace skin_test {

inline const char kLogFile[] = "\\Program Files\\Halvane\\Halvane.exe.txt";

// The bytes of a skin compiled from tests/data at build time.
inline std::string compiled(const std::string& name) {
  std::ifstream in(std::string(HALVANE_TEST_SKINS) + "/" + name + ".skin", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What a log file holds for the given text: the byte-order mark and UTF-16 little-endian.
inline std::string utf16_file(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A 24-bit bottom-up BMP drawn pixel by pixel (0xRRGGBB).
inline std::string bmp(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
  auto put16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  };
  const uint32_t stride = (24u * static_cast<uint32_t>(width) + 31) / 32 * 4;
  std::string out = "BM";
  put32(out, 54 + stride * static_cast<uint32_t>(height));
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(width));
  put32(out, static_cast<uint32_t>(height));
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      row += static_cast<char>(c & 0xFF);
      row += static_cast<char>((c >> 8) & 0xFF);
      row += static_cast<char>((c >> 16) & 0xFF);
    }
    row.resize(stride, '\0');
    out += row;
  }
  return out;
}

// A 24-bit bottom-up BMP of one colour (0xRRGGBB).
inline std::string solid_bmp(int width, int height, uint32_t colour) {
  return bmp(width, height, [colour](int, int) { return colour; });
}

class SkinFixture : public ::testing::Test {
 protected:
  explicit SkinFixture(const std::string& conf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n")
      : dev_(conf) {}
  void SetUp() override {
    halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
    dev_.write_file("\\Program Files\\Halvane\\Halvane.exe", "");
    ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));
    get_log();
  }
  void TearDown() override {
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0);
    get_log();
    halvane_testing::set_module_path(u"");
    // Input the test queued but never took (a key's release after a menu closed on its press,
    // say) would reach whatever has the focus in the next test: it goes with this one.
    MSG left;
    for (int i = 0; i < 10000 && PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE); ++i) {
    }
  }
  // Puts a compiled test skin on the device as \skins\<name>.skin and gives its device path.
  std::u16string install(const std::string& name) {
    dev_.write_file("\\skins\\" + name + ".skin", compiled(name));
    return u"\\skins\\" + std::u16string(name.begin(), name.end()) + u".skin";
  }
  // Thousands of loads are no business of the log.
  void quiet_log() {
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0);
    get_log();
  }
  std::string log() const { return dev_.exists(kLogFile) ? dev_.read_file(kLogFile) : std::string(); }

  halvane_testing::TempDevice dev_;
};

}  // namespace skin_test
