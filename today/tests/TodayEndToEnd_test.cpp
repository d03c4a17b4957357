// The main road in real processes, from a fresh device: the staged package installed with
// `device install`, a launch.ini in the installation folder, `device today` started; then shots,
// keys, a rewrite of launch.ini by another program, and `device uninstall`. A broken skin or
// launch.ini must leave the Today screen running.
#include <base/core/Point.h>
#include <base/io/Registry.h>
#include <platform/gdi.h>
#include <platform/kernel.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using halvane_testing::ScreenShot;
using halvane_testing::TempDevice;

constexpr char kLaunchIni[] = "\\Program Files\\Halvane\\launch.ini";

bool device_tool(const std::vector<std::string>& arguments) {
  return halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, arguments);
}

// `device today` in the background, its messages written to a file.
struct TodayScreen : halvane_testing::BackgroundProgram {
  explicit TodayScreen(const TempDevice& device)
      : BackgroundProgram(HALVANE_DEVICE_TOOL, {"today"}, device.root() + "/temp/screen.log") {}
};

ScreenShot shot(const TempDevice& device) {
  ScreenShot picture = halvane_testing::device_shot(HALVANE_DEVICE_TOOL, device);
  EXPECT_GT(picture.width, 0) << "no shot of the screen";
  return picture;
}

// The task bar's clock and the Today screen's date line change with the time; at the start the
// date line is marked in the highlight colour. Every comparison leaves their band out.
using halvane_testing::date_band;
using halvane_testing::wait_until;

// Differing pixels below `band`; a size mismatch counts every pixel.
long differences(const ScreenShot& a, const ScreenShot& b, int band) {
  if (a.width != b.width || a.height != b.height) return static_cast<long>(a.width) * a.height + 1;
  long count = 0;
  for (int y = band; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) count += (a.at(x, y) & 0xFFFFFF) != (b.at(x, y) & 0xFFFFFF);
  return count;
}

std::string journal(const TempDevice& device) { return halvane_testing::launch_journal(device); }

std::string launch_ini(const std::string& items, const std::string& background = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Launch><Items>" + items +
         "</Items><Properties largeicon=\"false\" background=\"" + background + "\"/></Launch>\n";
}

// A program that does not exist on the device (its start is journalled all the same), a
// document, and the four gauges of scripts/run's sample, each showing a value: device.conf fixes
// the measurements, the device's first installation brings the storage card and the
// backlight's levels.
const std::string kItems =
    "<Item type=\"app_pgm\" path=\"\\Program Files\\Tools\\notes.exe\"/>"
    "<Item type=\"app_doc\" path=\"\\My Documents\\plan.txt\"/>"
    "<Item type=\"apl_ind\" id=\"RAM\"/><Item type=\"apl_ind\" id=\"Storage\"/>"
    "<Item type=\"apl_ind\" id=\"Battery\"/><Item type=\"apl_ind\" id=\"Backlight\"/>";

const std::string kMeasurements =
    "memory_total=104857600\nmemory_free=41943040\nstore_size=33554432\nstore_free=25165824\nbattery_percent=70\n"
    "card_total=134217728\ncard_free=50331648\n";

struct Screen {
  const char* name;
  const char* conf;
};

class TodayEndToEnd : public ::testing::TestWithParam<Screen> {
 protected:
  TodayEndToEnd() : device_(std::string(GetParam().conf) + kMeasurements) {}

  void install() {
    ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
    ASSERT_TRUE(device_.exists("\\Windows\\OmbrixHalvane.dll"));
    ASSERT_TRUE(device_.exists("\\Windows\\OmbrixHalvane.skin"));
    device_.write_file("\\My Documents\\plan.txt", "plan");
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\Ombrix", u"Log", 1);
  }

  // Rewrites launch.ini as the Halvane program does: under its named mutex.
  void rewrite_launch_ini(const std::string& bytes) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Halvane");
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), 0u);
    device_.write_file(kLaunchIni, bytes);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }

  // Compares with the golden image beside the tests; HALVANE_UPDATE_GOLDEN=1 writes it instead,
  // for a person to look at before it is committed.
  void expect_golden(const ScreenShot& picture, const std::string& name, int band) {
    const std::string golden = std::string(HALVANE_TODAY_TEST_DATA) + "/" + name;
    const std::string taken = device_.root() + "/temp/shot.png";
    if (const char* update = std::getenv("HALVANE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
      std::filesystem::copy_file(taken, golden, std::filesystem::copy_options::overwrite_existing);
      return;
    }
    ScreenShot expected;
    ASSERT_TRUE(halvane_testing::load_png(golden, &expected)) << golden;
    EXPECT_EQ(date_band(expected), band);
    EXPECT_EQ(differences(picture, expected, band), 0) << "compare " << taken << " with " << golden;
  }

  // The plug-in's own log (UTF-16 on the device), as narrow text.
  std::string plug_in_log() const {
    if (!device_.exists("\\temp\\today.txt")) return "";
    std::string bytes = device_.read_file("\\temp\\today.txt"), text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
    return text;
  }

  TempDevice device_;
};

TEST_P(TodayEndToEnd, InstalledPlugInShowsTheItemsStartsTheChosenOneFollowsLaunchIniAndGoesOnUninstall) {
  install();
  device_.write_file(kLaunchIni, launch_ini(kItems));

  TodayScreen today(device_);
  ASSERT_TRUE(today.wait_for_output("first frame after")) << today.output();
  const std::string said = today.output();
  ASSERT_NE(said.find("OMBRIX Halvane loaded"), std::string::npos) << said;
  const auto at = said.find("first frame after");
  std::cout << "[ " << GetParam().name << " ] device today: " << said.substr(at, said.find('\n', at) - at) << "\n";

  // The item's height comes with the first refresh; the shot waits for the screen to settle.
  ScreenShot first;
  ASSERT_TRUE(wait_until(
      [&] {
        ScreenShot a = shot(device_);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        first = shot(device_);
        return differences(a, first, 0) == 0;
      },
      10000));
  const int band = date_band(first);
  ASSERT_GT(band, 0);
  ASSERT_LT(band, first.height / 4);
  expect_golden(first, std::string("today_") + GetParam().name + ".png", band);

  // Down selects the item (its first icon), the action key starts that icon's program: the start
  // is journalled by the time the key has been handled.
  ASSERT_TRUE(device_tool({"key", "down"}));
  ASSERT_TRUE(device_tool({"key", "action"}));
  ASSERT_NE(journal(device_).find("notes.exe"), std::string::npos) << journal(device_);
  ASSERT_TRUE(device_tool({"key", "right"}));
  ASSERT_TRUE(device_tool({"key", "action"}));
  ASSERT_NE(journal(device_).find("plan.txt"), std::string::npos) << journal(device_);
  // The document opens in front of the Today screen, in the device's viewer; back closes it.
  ASSERT_TRUE(wait_until([] { return FindWindowW(u"DocumentView", u"plan.txt") != nullptr; }, 5000));
  ASSERT_TRUE(device_tool({"key", "back"}));
  ASSERT_TRUE(wait_until([] { return FindWindowW(u"DocumentView", u"plan.txt") == nullptr; }, 5000));

  // Another program rewrites launch.ini: within one refresh (two seconds) the screen shows it.
  const ScreenShot before = shot(device_);
  const auto written = Clock::now();
  rewrite_launch_ini(launch_ini("<Item type=\"apl_ind\" id=\"Battery\"/>"));
  ScreenShot after;
  // A loaded machine slows the shots, not the refresh: the bound allows for the slowest shot seen.
  long long slowest_shot = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        const auto asked = Clock::now();
        after = shot(device_);
        slowest_shot = std::max<long long>(
            slowest_shot, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count());
        return differences(before, after, band) != 0;
      },
      8000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - written).count();
  EXPECT_LT(took, 2000 + 2 * slowest_shot + 500) << "one refresh, plus the shots taken meanwhile";
  std::cout << "[ " << GetParam().name << " ] launch.ini rewrite shown after " << took << " ms\n";

  // Uninstalled: the item leaves the screen, the Today screen goes on.
  ASSERT_TRUE(device_tool({"uninstall"}));
  ASSERT_TRUE(today.wait_for_output("OMBRIX Halvane was removed", 10000)) << today.output();
  EXPECT_FALSE(device_.exists("\\Windows\\OmbrixHalvane.dll"));
  EXPECT_TRUE(today.running());
  long ink = -1;
  EXPECT_TRUE(wait_until(
      [&] {
        const ScreenShot gone = shot(device_);
        const uint32_t paper = gone.at(gone.width - 1, gone.height - 1) & 0xFFFFFF;
        ink = 0;
        for (int y = band; y < gone.height; ++y)
          for (int x = 0; x < gone.width; ++x) ink += (gone.at(x, y) & 0xFFFFFF) != paper;
        return ink == 0;
      },
      3000))
      << ink << " pixels of the item stay on the screen";
  ASSERT_TRUE(device_tool({"key", "down"}));
  EXPECT_TRUE(today.running());
}

TEST_P(TodayEndToEnd, AMissingOrDamagedSkinOrADamagedLaunchIniLeavesTheTodayScreenRunning) {
  struct Case {
    const char* what;
    const char* skin;  // null: delete it; empty: keep the package's
    const char* ini;
    bool item_shown;
  };
  const Case cases[] = {
      {"damaged launch.ini", "", "<Launch><Items><Item type=", true},
      {"missing skin", nullptr, nullptr, false},
      {"damaged skin", "PK\x03\x04 this is not a skin archive", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh device for each case, so that no case sees what an earlier one left.
    TempDevice device(std::string(GetParam().conf) + kMeasurements);
    ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
    if (!c.skin)
      std::filesystem::remove(device.host_path("\\Windows\\OmbrixHalvane.skin"));
    else if (*c.skin)
      device.write_file("\\Windows\\OmbrixHalvane.skin", c.skin);
    ASSERT_EQ(device.exists("\\Windows\\OmbrixHalvane.skin"), c.skin != nullptr);
    device.write_file(kLaunchIni, c.ini ? c.ini : launch_ini(kItems));

    TodayScreen today(device);
    ASSERT_TRUE(today.wait_for_output("first frame after")) << today.output();
    const std::string said = today.output();
    EXPECT_EQ(said.find("OMBRIX Halvane loaded") != std::string::npos, c.item_shown) << said;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past one refresh
    ASSERT_TRUE(device_tool({"key", "down"}));
    ASSERT_TRUE(device_tool({"key", "action"}));
    EXPECT_TRUE(today.running()) << today.output();
    if (!c.item_shown) {
      DWORD enabled = 99;
      registry_read_dword(u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Today\\Items\\OMBRIX Halvane", u"Enabled",
                          enabled);
      EXPECT_EQ(enabled, 0u) << "the item stays off until its skin is mended";
    }
  }
}

// A 24-bit bottom-up BMP of diagonal stripes, 8 pixels wide, in two colours (0xRRGGBB).
std::string striped_bmp(int width, int height, uint32_t a, uint32_t b) {
  const int stride = (width * 3 + 3) & ~3;
  std::string bytes(54, '\0');
  auto put = [&bytes](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put(2, static_cast<uint32_t>(54 + stride * height), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = height - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
      const uint32_t c = (x + y) / 8 % 2 ? a : b;
      for (int i = 0; i < 3; ++i) row[static_cast<size_t>(x * 3 + i)] = static_cast<char>(c >> (8 * i) & 0xFF);
    }
    bytes += row;
  }
  return bytes;
}

// The item over a background picture, its first icon selected, then its icon button focused:
// what the pictures leave clear (around the bars, the logo, the selection's rounded corners)
// shows the picture, and the gauges' labels sit on their bars.
TEST_P(TodayEndToEnd, OverABackgroundPictureOnlyTheBarsLogoAndSelectionCoverIt) {
  install();
  constexpr uint32_t kStripeA = 0xB8D8B0, kStripeB = 0xE8D0A0;
  device_.write_file("\\My Documents\\stripes.bmp", striped_bmp(480, 200, kStripeA, kStripeB));
  device_.write_file(kLaunchIni, launch_ini(kItems, "\\My Documents\\stripes.bmp"));
  TodayScreen today(device_);
  ASSERT_TRUE(today.wait_for_output("first frame after")) << today.output();
  ASSERT_TRUE(device_tool({"key", "down"}));
  ScreenShot picture;
  ASSERT_TRUE(wait_until(
      [&] {
        ScreenShot a = shot(device_);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        picture = shot(device_);
        return differences(a, picture, 0) == 0;
      },
      10000));
  const int band = date_band(picture);
  ASSERT_GT(band, 0);
  // The left column of the item (one row of icons, the form's own 28 pixels high) shows only
  // the stripes, as the screen has them.
  const int scale = picture.width >= 480 ? 2 : 1;
  std::set<uint32_t> stripes;
  for (int y = band; y < band + 28 * scale; ++y) stripes.insert(picture.at(0, y) & 0xFFFFFF);
  EXPECT_EQ(stripes.size(), 2u);
  // The gauges' top line is clear: right of the icons the row holds only gauges, whose pictures
  // leave their first line clear, so the stripes show all along it.
  int covered = 0;
  for (int x = picture.width * 45 / 100; x < picture.width; ++x)
    covered += !stripes.count(picture.at(x, band + 2 * scale) & 0xFFFFFF);
  EXPECT_EQ(covered, 0) << "at y " << band + 2 * scale;
  expect_golden(picture, std::string("today_") + GetParam().name + "_background.png", band);

  // Left from the first icon: the icon button takes the focus and wears the ring.
  ASSERT_TRUE(device_tool({"key", "left"}));
  const ScreenShot button = shot(device_);
  ASSERT_NE(differences(picture, button, band), 0);
  expect_golden(button, std::string("today_") + GetParam().name + "_button.png", band);
}

// Twelve programs with 16-pixel icons and a gap of 4 on the 240 x 320 Pocket PC: the list, 214
// wide at x 24 and 2 below the item's top, holds ten cells of 20 a row. Down from the first icon
// goes to the one below it, and a tap starts an item only strictly inside its cell.
TEST(TodayCells, RowsOfTenCellsOfTwentyTakeDownAndTapsByTheCells) {
  TempDevice device(std::string("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n") + kMeasurements);
  ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
  std::string items;
  for (int i = 0; i < 12; ++i)
    items += "<Item type=\"app_pgm\" path=\"\\Program Files\\Tools\\p" + std::to_string(i) + ".exe\"/>";
  device.write_file(kLaunchIni, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Launch><Items>" + items +
                                    "</Items><Properties largeicon=\"false\" indent=\"4\"/></Launch>\n");
  TodayScreen today(device);
  ASSERT_TRUE(today.wait_for_output("first frame after")) << today.output();
  ScreenShot settled;
  ASSERT_TRUE(wait_until(
      [&] {
        ScreenShot a = shot(device);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        settled = shot(device);
        return differences(a, settled, 0) == 0;
      },
      10000));
  // The item begins below the date line; its list's first row 2 pixels lower.
  const int top = date_band(settled) + 2;
  ASSERT_GT(top, 2);

  // The programs started so far, in order.
  auto started = [&] {
    std::vector<std::string> names;
    std::istringstream in(journal(device));
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find("\\Tools\\");
      if (at != std::string::npos) names.push_back(line.substr(at + 7, line.find('\t', at) - at - 7));
    }
    return names;
  };
  std::vector<std::string> expected;
  auto expect_start = [&](const std::string& name) {
    expected.push_back(name);
    EXPECT_TRUE(wait_until([&] { return started().size() >= expected.size(); }, 5000));
    EXPECT_EQ(started(), expected);
  };

  // Down selects the first icon, Down again the one below it: the eleventh.
  ASSERT_TRUE(device_tool({"key", "down"}));
  ASSERT_TRUE(device_tool({"key", "down"}));
  ASSERT_TRUE(device_tool({"key", "action"}));
  expect_start("p10.exe");

  // Taps that start nothing, each followed by one that starts an item: the input is handled in
  // order, so once that item shows in the journal, the tap before it was handled too.
  struct Tap {
    int x, y;  // y from the first row's top
    const char* started;
  } taps[] = {
      {44, 10, nullptr},    // the left border of cell 1
      {45, 10, "p1.exe"},   // just inside it
      {24, 10, nullptr},    // the left border of cell 0
      {63, 10, "p1.exe"},   // cell 1's last column
      {64, 10, nullptr},    // the left border of cell 2
      {30, 1, "p0.exe"},    // just below the top border of the first row
      {30, 0, nullptr},     // the top border of the first row
      {223, 10, "p9.exe"},  // the tenth cell of the row, its last column
      {30, 20, nullptr},    // the top border of the second row
      {45, 21, "p11.exe"},  // the twelfth item, in the second row
      {237, 10, nullptr},   // right of the row's last cell
      {205, 19, "p9.exe"},  // the tenth cell's bottom-left corner inside
  };
  for (const Tap& t : taps) {
    SCOPED_TRACE(std::to_string(t.x) + "," + std::to_string(top + t.y));
    ASSERT_TRUE(device_tool({"tap", std::to_string(t.x), std::to_string(top + t.y)}));
    if (t.started) expect_start(t.started);
  }
  EXPECT_TRUE(today.running());
}

// The Today screen of a high-resolution device looks for this marker among the library's
// resources: the 16-bit value 1 of type "CEUX" under the name "HI_RES_AWARE".
TEST(PlugInResources, TheLibraryCarriesTheHighResolutionMarker) {
  TempDevice device;
  std::filesystem::copy_file(std::string(HALVANE_PACKAGE_DIR) + "/Windows/OmbrixHalvane.dll",
                             device.host_path("\\Windows\\OmbrixHalvane.dll"));
  HMODULE module = LoadLibraryExW(u"\\Windows\\OmbrixHalvane.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  std::string marker;
  EXPECT_TRUE(halvane_testing::module_typed_resource(module, u"CEUX", u"HI_RES_AWARE", &marker));
  EXPECT_EQ(marker, std::string("\x01\x00", 2));
  EXPECT_TRUE(FreeLibrary(module));
}

// One product logo: the plug-in's icon and the program's are the same 32-pixel drawing, the
// Today item button's logo at scale 2, with clear corners.
TEST(ProductLogo, ThePlugInAndTheProgramCarryTheSameLogoDrawnFor32Pixels) {
  TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n");
  ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
  constexpr uint32_t kPaper = 0xFF00FF;
  std::vector<std::vector<uint32_t>> drawn;
  const std::pair<const char16_t*, int> icons[] = {{u"\\Windows\\OmbrixHalvane.dll", 101},
                                                   {u"\\Program Files\\Halvane\\Halvane.exe", 116}};
  for (const auto& [path, id] : icons) {
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << id;
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(id));
    ASSERT_NE(icon, nullptr) << id;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP shape{};
    GetObjectW(info.hbmColor, sizeof shape, &shape);
    EXPECT_EQ(shape.bmWidth, 32) << id;
    EXPECT_EQ(shape.bmHeight, 32) << id;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    halvane_testing::DibTarget target(32, 32, kPaper);
    ASSERT_TRUE(DrawIconEx(target.dc(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) pixels.push_back(target.at(x, y));
    drawn.push_back(pixels);
    DestroyIcon(icon);
    FreeLibrary(module);
  }
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], drawn[1]);
  auto at = [&](int x, int y) { return drawn[0][static_cast<size_t>(y * 32 + x)]; };
  // Corners rounded over two rows, the tile blue, the four squares white with a gap between.
  EXPECT_EQ(at(0, 0), kPaper);
  EXPECT_EQ(at(1, 0), kPaper);
  EXPECT_EQ(at(0, 1), kPaper);
  EXPECT_EQ(at(2, 0), 0x2C6CD8u);
  EXPECT_EQ(at(16, 16), 0x2C6CD8u);
  for (const Point square : {Point{9, 9}, Point{22, 9}, Point{9, 22}, Point{22, 22}})
    EXPECT_EQ(at(square.x, square.y), 0xFFFFFFu) << square.x << "," << square.y;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TodayEndToEnd,
    ::testing::Values(Screen{"pocketpc", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n"},
                      Screen{"pocketpc_480x640", "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=16\nos_major=4\n"},
                      Screen{"smartphone", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n"},
                      Screen{"smartphone_240x320",
                             "platform=SmartPhone\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
