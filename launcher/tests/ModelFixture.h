// A device with the program installed in \Program Files\Halvane, for the tests of the
// launcher model and its two files.
#pragma once

#include <base/io/Registry.h>
#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <string>

namespace model_test {

constexpr char kFolder[] = "\\Program Files\\Halvane\\";
constexpr char kLaunchIni[] = "\\Program Files\\Halvane\\launch.ini";
constexpr char kLaunchBad[] = "\\Program Files\\Halvane\\launch.ini.bad";
constexpr char kSettingsIni[] = "\\Program Files\\Halvane\\settings.ini";
constexpr char kLogFile[] = "\\Program Files\\Halvane\\Halvane.exe.txt";

class ModelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
    dev_.write_file("\\Program Files\\Halvane\\Halvane.exe", "");
  }
  void TearDown() override { halvane_testing::set_module_path(u""); }

  std::string read(const char* device_path) const {
    return dev_.exists(device_path) ? dev_.read_file(device_path) : "";
  }
  void write(const std::string& device_path, const std::string& bytes) const { dev_.write_file(device_path, bytes); }
  // A file of the program folder.
  void put(const std::string& name, const std::string& bytes = "") const { dev_.write_file(kFolder + name, bytes); }

  static std::u16string registry_language() {
    std::u16string value = u"<none>";
    registry_read_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane", u"Language", value);
    return value;
  }

  halvane_testing::TempDevice dev_;
};

// UTF-8 of a UTF-16 text, for comparing with file bytes.
inline std::string utf8(const std::u16string& text) {
  std::string out(text.size() * 3, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace model_test
