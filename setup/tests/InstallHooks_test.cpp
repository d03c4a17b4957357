// The setup library as the installer loads it: through its export table, in this process.
#include <base/io/Registry.h>
#include <gtest/gtest.h>
#include <platform/setup.h>
#include <platform/testing.h>

#include <filesystem>
#include <memory>

#include "TodayItemValues.h"

namespace {

using halvane_testing::MessageRecorder;
using halvane_testing::TempDevice;

LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Gives each test its own device, a loaded setup library and a window that records messages. The
// device is declared first, so it is destroyed after the other members.
class InstallHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library is loaded by its device path, so the copy has to be there first.
    std::filesystem::copy_file(HALVANE_SETUP_DLL, device_.host_path("\\Windows\\setup.dll"));
    library_ = LoadLibraryW(u"\\Windows\\setup.dll");
    // A failure here leaves SetUp before the window and recorder exist. TearDown still runs, which
    // is why it checks library_ for null.
    ASSERT_NE(library_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = u"InstallHooksTest";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"InstallHooksTest", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    recorder_ = std::make_unique<MessageRecorder>(window_);
  }
  void TearDown() override {
    // The recorder goes before the window it was made for, and the window before its class, which
    // cannot be unregistered while a window uses it. The next test registers the same class name
    // again.
    recorder_.reset();
    DestroyWindow(window_);
    UnregisterClassW(u"InstallHooksTest", nullptr);
    if (library_) FreeLibrary(library_);
  }

  template <typename F>
  F entry(WORD ordinal) {
    // The ordinal travels in the name argument. F must be the hook's exact function pointer type,
    // since nothing checks the cast.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddressW(library_, MAKEINTRESOURCEW(ordinal))));
  }
  int install_exit() {
    return entry<pfnINSTALL_EXIT>(SETUP_ORDINAL_INSTALL_EXIT)(nullptr, u"\\Program Files\\Halvane", 0, 0, 0, 0, 0);
  }
  int uninstall_init() {
    return entry<pfnUNINSTALL_INIT>(SETUP_ORDINAL_UNINSTALL_INIT)(nullptr, u"\\Program Files\\Halvane");
  }
  // The settings-change broadcasts this process's window received.
  size_t broadcasts() {
    // Broadcasts are posted, so they have to be pumped out of the queue before counting. The count
    // runs from the creation of the recorder and is not reset between calls: two installations
    // give 1, then 2.
    halvane_testing::run_until_idle();
    size_t n = 0;
    for (auto& m : recorder_->messages())
      if (m.message == WM_WININICHANGE && m.wparam == 0xF2 && m.lparam == 0) ++n;
    return n;
  }

  TempDevice device_;
  HMODULE library_ = nullptr;
  HWND window_ = nullptr;
  std::unique_ptr<MessageRecorder> recorder_;
};

TEST_F(InstallHooks, EntryPointsSitAtTheirOrdinals) {
  const struct {
    WORD ordinal;
    const char16_t* name;
  } entries[] = {{1, u"Install_Exit"}, {2, u"Install_Init"}, {3, u"Uninstall_Exit"}, {4, u"Uninstall_Init"}};
  for (auto& e : entries) {
    FARPROC by_ordinal = GetProcAddressW(library_, MAKEINTRESOURCEW(e.ordinal));
    EXPECT_NE(by_ordinal, nullptr) << e.ordinal;
    // Both ways of looking up must lead to the same function, which catches a table row with its
    // ordinal or name swapped.
    EXPECT_EQ(by_ordinal, GetProcAddressW(library_, e.name)) << e.ordinal;
  }
  auto dll_main = reinterpret_cast<BOOL (*)(HINSTANCE, DWORD, LPVOID)>(
      reinterpret_cast<void*>(GetProcAddressW(library_, u"DllMain")));
  ASSERT_NE(dll_main, nullptr);
  // The four reasons Windows defines: process detach and attach, thread attach and detach.
  for (DWORD reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(dll_main(nullptr, reason, nullptr), TRUE);
}

TEST_F(InstallHooks, InstallExitWritesTheSevenValuesAndBroadcasts) {
  EXPECT_EQ(install_exit(), 0);
  EXPECT_EQ(machine_values(kTodayItem), kTodayItemValues);
  EXPECT_EQ(broadcasts(), 1u);

  // Installing over an earlier installation rewrites the same values, and puts back a changed one.
  ASSERT_TRUE(registry_write_dword(u"HKEY_LOCAL_MACHINE\\" + kTodayItem, u"Order", 5));
  EXPECT_EQ(install_exit(), 0);
  // The comparison covers names, types, bytes and order, so Order must be back from 5 to 33 and
  // still stand last.
  EXPECT_EQ(machine_values(kTodayItem), kTodayItemValues);
  EXPECT_EQ(broadcasts(), 2u);
}

TEST_F(InstallHooks, UninstallInitDeletesTheKeyAndBroadcastsEvenWhenItIsGone) {
  ASSERT_EQ(install_exit(), 0);
  // Round 0 deletes the key and round 1 finds none. Counting the one from install_exit, the
  // broadcasts come to 2 and then 3.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(uninstall_init(), 0) << round;
    EXPECT_EQ(machine_values(kTodayItem), std::nullopt) << round;
    EXPECT_EQ(broadcasts(), 2u + round) << round;
  }
  // The parent keys stay: other Today items live there.
  EXPECT_NE(machine_values(u"Software\\Microsoft\\Today\\Items"), std::nullopt);
}

TEST_F(InstallHooks, InstallInitAndUninstallExitChangeNothing) {
  // The round without the item has to come first, as both rounds share one device and nothing
  // uninstalls in between.
  for (bool installed : {false, true}) {
    if (installed) {
      ASSERT_EQ(install_exit(), 0);
    }
    // Taken after install_exit, so that its broadcast belongs to the starting count.
    size_t before = broadcasts();
    std::string registry = device_.read_file("\\.platform\\registry.txt");
    EXPECT_EQ(entry<pfnINSTALL_INIT>(SETUP_ORDINAL_INSTALL_INIT)(nullptr, TRUE, installed, u"\\Program Files\\Halvane"),
              0);
    EXPECT_EQ(entry<pfnUNINSTALL_EXIT>(SETUP_ORDINAL_UNINSTALL_EXIT)(nullptr), 0);
    EXPECT_EQ(device_.read_file("\\.platform\\registry.txt"), registry);
    EXPECT_EQ(broadcasts(), before);
  }
}

}  // namespace
