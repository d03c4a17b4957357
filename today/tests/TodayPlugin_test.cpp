// The plug-in entry, the item object and the window object's answers to the Today screen, in
// one process: a small stand-in Today window is the parent, the shipped skin is in \Windows.
#include "TodayFixture.h"
#include "support/SkinFaults.h"

#include <today/FormToday.h>
#include <today/FormTodayMain.h>
#include <today/TodayPlugin.h>
#include <today/TodayRegistry.h>

#include <base/gfx/Canvas.h>
#include <base/io/Registry.h>
#include <base/io/ZipReader.h>
#include <launcher/IconCatalogue.h>
#include <platform/kernel.h>
#include <platform/today.h>
#include <platform/user.h>

#include <SkinCompiler.h>
#include <ZipWriter.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace today_test;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string staged_skin() { return read_file(HALVANE_TODAY_SKIN); }

// The staged skin archive with the skin itself compiled from `source`, its pictures as staged.
// `dev` holds the staged archive meanwhile.
std::string staged_skin_of(halvane_testing::TempDevice& dev, const std::string& source,
                           const std::u16string& lengthened_variant = u"") {
  std::string skin = skinc::compile(skinc::parse_source(source));
  if (!lengthened_variant.empty()) skin_faults::lengthen_control_list(skin, lengthened_variant, u"Main.sp");
  dev.write_file("\\temp\\staged.zip", staged_skin());
  ZipReader archive(u"\\temp\\staged.zip");
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::u16string name = archive.next_entry(); !name.empty(); name = archive.next_entry()) {
    std::string bytes(static_cast<size_t>(archive.size()), '\0');
    archive.read(bytes.data(), archive.size());
    entries.emplace_back(std::string(name.begin(), name.end()), entries.empty() ? skin : bytes);
  }
  return skinc::build_stored_zip(entries);
}

// The Today screen's window as far as the item asks it: its text colour.
LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == TODAYM_GETCOLOR) return w == TODAYCOLOR_TEXT ? static_cast<LRESULT>(0x00563412) : 0;
  return DefWindowProcW(window, message, w, l);
}

constexpr const char16_t* kItemKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\OMBRIX Halvane";

// The log file read back as narrow text (UTF-16 with a byte-order mark on the device).
std::string log_text(const halvane_testing::TempDevice& dev) {
  today::get_log().flush();
  if (!dev.exists("\\temp\\today.txt")) return "";
  std::string bytes = dev.read_file("\\temp\\today.txt"), text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
  return text;
}

DWORD enabled_value() {
  DWORD value = 99;
  registry_read_dword(kItemKey, u"Enabled", value);
  return value;
}

class TodayPluginTest : public TodayFixture {
 protected:
  explicit TodayPluginTest(const std::string& extra_conf = "") : TodayFixture(extra_conf) {}
  void SetUp() override {
    TodayFixture::SetUp();
    // Off, then on: the log opens its file afresh in this test's device.
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\Ombrix", u"Log", 0);
    today::get_log();
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\Ombrix", u"Log", 1);
    WNDCLASSW host_class{};
    host_class.lpfnWndProc = host_procedure;
    host_class.lpszClassName = u"TodayPluginTestHost";
    RegisterClassW(&host_class);
    host_ = CreateWindowExW(0, u"TodayPluginTestHost", u"Today", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(host_, nullptr);
    record_.fEnabled = TRUE;
    record_.hinstDLL = GetModuleHandleW(nullptr);
  }
  void TearDown() override {
    today::delete_today_item();
    if (host_) DestroyWindow(host_);
  }
  void install_skin(const std::string& bytes) { dev_.write_file("\\Windows\\OmbrixHalvane.skin", bytes); }
  HWND start() { return today::InitializeCustomItem(&record_, host_); }
  LRESULT query() {
    return SendMessageW(record_.hwndCustom, WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WPARAM>(&record_), 0);
  }

  // Journal lines without their time stamps.
  std::vector<std::string> journal() const {
    std::istringstream in(dev_.exists("\\.platform\\launch.log") ? dev_.read_file("\\.platform\\launch.log") : "");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find('\t') + 1));
    return lines;
  }

  HWND host_ = nullptr;
  TODAYLISTITEM record_{};
};

TEST_F(TodayPluginTest, TheEntryGivesAVisibleChildAsWideAsTheScreenAndReplacesAnEarlierItem) {
  install_skin(staged_skin());
  registry_write_dword(kItemKey, u"Enabled", 7);
  HWND first = start();
  ASSERT_NE(first, nullptr) << log_text(dev_);
  EXPECT_EQ(enabled_value(), 1u);
  EXPECT_EQ(GetParent(first), host_);
  EXPECT_TRUE(IsWindowVisible(first));
  RECT r{};
  GetClientRect(first, &r);
  EXPECT_EQ(r.right - r.left, 240);
  WCHAR text[64] = {};
  GetClassNameW(first, text, 64);
  EXPECT_EQ(std::u16string(text), u"OMBRIXTodayClassHalvane");
  GetWindowTextW(first, text, 64);
  EXPECT_EQ(std::u16string(text), u"OMBRIXTodayClassHalvane");

  HWND second = start();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  const std::string log = log_text(dev_);
  EXPECT_NE(log.find("~TodayPlugin\n"), std::string::npos) << log;
  EXPECT_NE(log.find("TodayPlugin 6\n"), std::string::npos) << log;

  record_.fEnabled = FALSE;
  registry_write_dword(kItemKey, u"Enabled", 5);
  EXPECT_EQ(start(), nullptr);
  EXPECT_EQ(enabled_value(), 5u) << "a disabled record changes nothing";
  EXPECT_TRUE(IsWindow(second));
}

// The item's picture store is the plug-in's own: the settings applets' cells of the sheets in the
// installation folder, and nothing under an indicator's name (the gauges draw those), so an
// applet item that names an indicator shows no icon.
TEST_F(TodayPluginTest, TheItemsPictureStoreHoldsTheSettingsAppletsAlone) {
  install_skin(staged_skin());
  std::filesystem::create_directories(dev_.host_path(kFolder));
  for (const char* name :
       {"icons_16.gif", "icons_16_1.gif", "icons_32.gif", "icons_32_1.gif", "icons_64.png", "icons_64_8.png"}) {
    std::filesystem::copy_file(std::string(HALVANE_ICON_DIR) + "/" + name,
                               dev_.host_path(std::string(kFolder) + "\\" + name));
  }
  ASSERT_NE(start(), nullptr) << log_text(dev_);
  ::IconCatalogue* store = ::IconCatalogue::instance();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get(u"Clock_16").size(), (Point{16, 16}));
  EXPECT_EQ(store->get(u"Owner Info_32").size(), (Point{32, 32}));
  EXPECT_EQ(store->get(u"Running Programs_64").size(), (Point{64, 64}));
  EXPECT_EQ(store->get(u"RAM_16").rep(), nullptr);
  EXPECT_EQ(store->get(u"ROM_32").rep(), nullptr);
  EXPECT_EQ(store->get(u"Battery_64").rep(), nullptr);
}

// A skin the plug-in cannot use ends nothing: the entry answers no window and leaves the item
// off, whether the skin cannot be read or its form meets a skin fault as it is built; the log
// says why.
TEST_F(TodayPluginTest, AMissingOrBrokenSkinGivesNoWindowAndLeavesTheItemDisabled) {
  struct Case {
    const char* what;
    bool write;
    std::string bytes;
    const char* reason;
  };
  std::string cut = staged_skin();
  cut.resize(cut.size() / 3);
  // Faults that only building the form meets: the form's control list names a control its code
  // makes, or runs on into the small screen's list, which names the same automatic control.
  const std::string source = read_file(HALVANE_TODAY_SKIN_SOURCE);
  const std::string listed = skin_faults::with_line_after(
      skin_faults::with_line_after(source, "form Main.qvga {", "  auto btnIcon = Auto.Button"), "form Main.sp {",
      "  auto btnIcon = Auto.Button");
  const std::string framed = skin_faults::with_line_after(
      skin_faults::with_line_after(source, "form Main.qvga {",
                                   "  auto frmExtra = Auto.Frame\n  control frmExtra {\n  }"),
      "form Main.sp {", "  auto frmExtra = Auto.Frame\n  control frmExtra {\n  }");
  const Case cases[] = {
      {"missing", false, "", "not valid"},
      {"garbage", true, std::string(4096, 'x'), "not valid"},
      {"truncated", true, cut, "not valid"},
      {"a control the code makes listed", true, staged_skin_of(dev_, listed),
       "control with id {btnIcon} already exists in container"},
      {"a list run on", true, staged_skin_of(dev_, framed, u"Main.qvga"),
       "control with id {frmExtra} already exists in container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.write) install_skin(c.bytes);
    registry_write_dword(kItemKey, u"Enabled", 1);
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(enabled_value(), 0u);
    EXPECT_EQ(today::today_owner(), nullptr);
    EXPECT_NE(log_text(dev_).find(c.reason), std::string::npos) << log_text(dev_);
  }
  // The same library then builds an item from a good skin: nothing was left behind.
  install_skin(staged_skin());
  EXPECT_NE(start(), nullptr);
}

TEST_F(TodayPluginTest, TheRefreshQueryAnswersANewHeightOnceAndFollowsAGrowingList) {
  install_skin(staged_skin());
  write_launch(launch_ini(applet("apl_ind", "RAM")));
  ASSERT_NE(start(), nullptr);
  record_.hwndCustom = today::today_owner()->get_window();
  today::FormTodayMain& form = *today::today_owner()->form();

  EXPECT_EQ(query(), 1);
  const DWORD first = record_.cyp;
  EXPECT_EQ(static_cast<int32_t>(first), form.get_size().y);
  EXPECT_GT(first, 0u);
  EXPECT_EQ(query(), 0);
  EXPECT_NE(log_text(dev_).find("WM_TODAYCUSTOM_QUERYREFRESHCACHE 5\n"), std::string::npos);

  // Enough items for several rows: the form grows to the list's bottom plus the gap.
  std::string many;
  for (int i = 0; i < 40; ++i) many += applet("apl_ind", i % 2 ? "RAM" : "Battery");
  write_launch(launch_ini(many));
  EXPECT_EQ(query(), 1);
  EXPECT_GT(record_.cyp, first);
  EXPECT_EQ(static_cast<int32_t>(record_.cyp), form.list_icons().get_design_size().y + form.gap());
  EXPECT_EQ(query(), 0);

  // While the shell is not ready the item answers nothing new.
  write_launch(launch_ini(applet("apl_ind", "RAM")));
  HANDLE not_ready = CreateEventW(nullptr, TRUE, FALSE, u"SYSTEM/ShellAPIReady");
  EXPECT_EQ(query(), 0);
  SetEvent(not_ready);
  EXPECT_EQ(query(), 1);
  EXPECT_EQ(record_.cyp, first);
  CloseHandle(not_ready);

  // Without a record there is nothing to answer.
  EXPECT_EQ(SendMessageW(record_.hwndCustom, WM_TODAYCUSTOM_QUERYREFRESHCACHE, 0, 0), 0);
}

TEST_F(TodayPluginTest, SelectionKeysAndTheCornerTapReachTheForm) {
  install_skin(staged_skin());
  write_launch(
      launch_ini(file_item("app_pgm", "\\Windows\\pword.exe") + file_item("app_doc", "\\My Documents\\a.txt")));
  HWND window = start();
  ASSERT_NE(window, nullptr);
  record_.hwndCustom = window;
  query();
  today::FormTodayMain& form = *today::today_owner()->form();

  EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0), 1);
  EXPECT_TRUE(form.list_icons().is_focused());
  EXPECT_EQ(form.list_icons().selected(), 0);
  EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT, 0), 1);
  EXPECT_EQ(form.list_icons().selected(), 1);

  // Only the action key starts the item.
  SendMessageW(window, WM_TODAYCUSTOM_ACTION, VK_SPACE, 0);
  EXPECT_TRUE(journal().empty());
  SendMessageW(window, WM_TODAYCUSTOM_ACTION, VK_RETURN, 0);
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_NE(journal()[0].find("a.txt"), std::string::npos) << journal()[0];

  // The Today screen's tap at (1, 1) is the action key too.
  SendMessageW(window, WM_LBUTTONDOWN, 0, 0x00010001);
  SendMessageW(window, WM_LBUTTONUP, 0, 0x00010001);
  EXPECT_EQ(journal().size(), 2u);

  // Up from the first row leaves the list for the icon button: the form used the key.
  EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_USERNAVIGATION, VK_UP, 0), 1);
  EXPECT_TRUE(form.button_icon().is_focused());
  EXPECT_NE(log_text(dev_).find("WM_TODAYCUSTOM_USERNAVIGATION = 'Up'\n"), std::string::npos);
  EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0), 1);
  EXPECT_FALSE(form.list_icons().is_focused());
}

TEST_F(TodayPluginTest, AnEmptyListShowsTheStatusAndItsButtonsStartTheProgramFromTheInstallationFolder) {
  install_skin(staged_skin());
  write_launch(launch_ini(""));
  HWND window = start();
  ASSERT_NE(window, nullptr);
  record_.hwndCustom = window;
  query();
  today::FormTodayMain& form = *today::today_owner()->form();
  EXPECT_TRUE(form.frame_status().is_visible());
  EXPECT_TRUE(form.button_status().is_visible());
  EXPECT_FALSE(form.list_icons().is_visible());
  EXPECT_EQ(form.get_size().y, form.get_design_size().y);
  const PictureHandle& background = form.frame_background().get_picture_normal();
  EXPECT_TRUE(background.rep() == nullptr || background.size() == (Point{0, 0}));

  form.on_other_instance_started(u"Refresh");  // not the command: letter case counts
  SendMessageW(window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
  EXPECT_TRUE(form.button_icon().is_focused());
  EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT, 0), 1);
  EXPECT_TRUE(form.button_icon().is_focused());
  SendMessageW(window, WM_TODAYCUSTOM_ACTION, VK_RETURN, 0);
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_NE(journal()[0].find("\\Program Files\\Halvane\\Halvane.exe"), std::string::npos) << journal()[0];

  // Without an installation folder nothing is started under a bare name.
  registry_write_string(u"HKEY_LOCAL_MACHINE\\Security\\AppInstall\\OMBRIX Halvane", u"InstallDir", u"");
  SendMessageW(window, WM_TODAYCUSTOM_ACTION, VK_RETURN, 0);
  EXPECT_EQ(journal().size(), 1u);
}

// The registry names the language the program chose; the plug-in takes the file of that name from
// its own folder, and the status text follows it. Before the program has chosen, the plug-in
// takes the file the program would take by default, the first in name order, and never shows
// the bare key.
TEST_F(TodayPluginTest, TheStatusTextComesFromTheLanguageFileOfTheRegistryNameInTheInstallationFolder) {
  install_skin(staged_skin());
  write_launch(launch_ini(""));
  for (const auto& [file, words] :
       {std::pair{"german.lng", u"Keine Programme"}, std::pair{"English.lng", u"No items"}}) {
    const std::u16string text = u"\uFEFFno_application " + std::u16string(words) + u"\r\n";
    dev_.write_file(std::string(kFolder) + "\\" + file,
                    std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
  }
  ASSERT_NE(start(), nullptr);
  today::FormTodayMain& form = *today::today_owner()->form();
  EXPECT_EQ(form.frame_status().get_text(), u"No items");

  registry_write_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane", u"Language", u"\\Elsewhere\\german.lng");
  record_.hwndCustom = today::today_owner()->get_window();
  query();
  EXPECT_EQ(form.frame_status().get_text(), u"Keine Programme");
  // The status text takes the Today screen's text colour on every refresh (the refresh that
  // loaded the language rebuilt the controls from the skin after it).
  query();
  EXPECT_EQ(form.frame_status().get_colour(), (Color{0x12, 0x34, 0x56, 255}));
}

// The Today screen places its items below its date line: reloading the form, as a language
// change does, or a change of the screen leaves the item window where the Today screen put it.
TEST_F(TodayPluginTest, TheItemWindowStaysWhereTheTodayScreenPutItWhenTheFormReloads) {
  install_skin(staged_skin());
  write_launch(launch_ini(""));
  std::u16string text = u"\uFEFFno_application Keine Programme\r\n";
  dev_.write_file(std::string(kFolder) + "\\de.lng",
                  std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
  const HWND window = start();
  ASSERT_NE(window, nullptr);
  record_.hwndCustom = window;
  query();
  today::FormTodayMain& form = *today::today_owner()->form();
  const RECT placed{0, 60, 240, 60 + static_cast<LONG>(record_.cyp)};
  MoveWindow(window, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);

  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"language change",
       [&] {
         registry_write_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane", u"Language", u"\\Elsewhere\\de.lng");
         query();
         EXPECT_EQ(form.frame_status().get_text(), u"Keine Programme");
       }},
      {"screen change", [&] { SendMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    RECT now{};
    GetWindowRect(window, &now);
    MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&now), 2);
    EXPECT_EQ(now.left, placed.left);
    EXPECT_EQ(now.top, placed.top);
    EXPECT_EQ(now.right, placed.right);
    EXPECT_EQ(now.bottom, placed.bottom);
  }
}

// A class of the item's name that already exists makes RegisterClass fail: the partial item is
// taken down and the Today screen gets no window.
TEST_F(TodayPluginTest, AFailedRegisterClassGivesNoWindowAndLeavesTheItemDisabled) {
  install_skin(staged_skin());
  WNDCLASSW taken{};
  taken.lpfnWndProc = DefWindowProcW;
  taken.hInstance = record_.hinstDLL;
  taken.lpszClassName = u"OMBRIXTodayClassHalvane";
  ASSERT_NE(RegisterClassW(&taken), 0);
  EXPECT_EQ(start(), nullptr);
  EXPECT_EQ(enabled_value(), 0u);
  EXPECT_EQ(today::today_owner(), nullptr);
  UnregisterClassW(u"OMBRIXTodayClassHalvane", record_.hinstDLL);
  EXPECT_NE(start(), nullptr);
}

// The icon button follows the row's icon size on every density, as the list's icons do: at
// 131 dpi (icons of 22 drawn from the 16 and 32 sheets) the 16-px logo in its 20-px button grows
// to 22 in 28, its highlight with it, and the list starts that much further right.
struct Density {
  const char* name;
  const char* conf;
  int32_t button;  // the button's and its highlight's side
  int32_t list_x;
  int32_t logo;  // the logo's side as drawn
};

class TodayIconButton : public TodayPluginTest, public ::testing::WithParamInterface<Density> {
 protected:
  TodayIconButton() : TodayPluginTest(GetParam().conf) {}
};

TEST_P(TodayIconButton, FollowsTheRowsIconSize) {
  install_skin(staged_skin());
  write_launch(launch_ini(applet("apl_ind", "RAM")));
  HWND window = start();
  ASSERT_NE(window, nullptr) << log_text(dev_);
  record_.hwndCustom = window;
  query();
  today::FormTodayMain& form = *today::today_owner()->form();
  const Density& d = GetParam();
  // Again after the refresh's layout, which starts from the skin's rectangles.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const Point button = form.button_icon().position();
    EXPECT_EQ(form.button_icon().size(), (Point{d.button, d.button}));
    const Control* highlight = form.find_control(u"frmIconHighlight");
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->position(), button);
    EXPECT_EQ(highlight->size(), form.button_icon().size());
    EXPECT_EQ(form.list_icons().position().x, d.list_x);

    halvane_testing::DibTarget target(80, 80, 0xFFFFFF);
    CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{80, 80});
    form.button_icon().paint(canvas, Point{0, 0}, Point{80, 80});
    // The logo fills the button as the 16-px one fills its 20 (its edges may add a faint pixel
    // on either side), its four white squares whole.
    const RECT ink = target.ink();
    EXPECT_GE(ink.right - ink.left, d.logo);
    EXPECT_LE(ink.right - ink.left, d.logo + 2);
    EXPECT_GE(ink.bottom - ink.top, d.logo);
    EXPECT_LE(ink.bottom - ink.top, d.logo + 2);
    for (const Point square : {Point{7, 7}, Point{13, 7}, Point{7, 13}, Point{13, 13}})
      EXPECT_EQ(target.at(button.x + square.x * d.button / 20, button.y + square.y * d.button / 20), 0xFFFFFFu)
          << square.x << "," << square.y;

    std::string many;
    for (int i = 0; i < 20; ++i) many += applet("apl_ind", "RAM");
    write_launch(launch_ini(many));
    query();
  }
}

INSTANTIATE_TEST_SUITE_P(Densities, TodayIconButton,
                         ::testing::Values(Density{"dpi96", "", 20, 24, 16}, Density{"dpi131", "dpi=131\n", 28, 32, 22},
                                           Density{"dpi192", "screen=480x640\ndpi=192\n", 40, 48, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TodayKeyNames, TheTableNamesTheFrameworkKeysForTheLog) {
  struct Row {
    int32_t key;
    const char* name;
  } rows[] = {{0, "None"}, {6, "Up"}, {9, "Enter"},      {20, "A"},           {45, "Z"},     {46, "0"},    {55, "9"},
              {56, "*"},   {57, "#"}, {58, "CALL_MAKE"}, {64, "VOLUME_DOWN"}, {65, nullptr}, {-1, nullptr}};
  for (const Row& row : rows) {
    size_t length = 99;
    const char* name = today::find_key_name(row.key, length);
    if (row.name == nullptr) {
      EXPECT_EQ(name, nullptr) << row.key;
      EXPECT_EQ(length, 0u);
    } else {
      ASSERT_NE(name, nullptr) << row.key;
      EXPECT_STREQ(name, row.name);
      EXPECT_EQ(length, std::strlen(row.name));
    }
  }
}

}  // namespace
