/*
 * Checks which path the platform reports for the running program and its libraries, and how it
 * loads, searches and unloads library files. The program's path is state shared by the whole
 * process, so tests that set it put it back to empty. The library tests work in a temporary device
 * folder, into which a real host library is copied first. Environment variables tell whether that
 * library's code has run, so they are cleared before the first load.
 */
#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using halvane_testing::TempDevice;

namespace {

std::u16string module_file_name(HMODULE module) {
  WCHAR buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH);
  return std::u16string(buffer, n);
}

// Puts a host file where the device path leads. The folders are made first because copy_file does
// not create them; a failure throws and so fails the test.
void install(const TempDevice& dev, const char* host_file, const std::string& device_path) {
  std::filesystem::path target = dev.host_path(device_path);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(host_file, target, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

TEST(ModuleFileName, ProcessPathFromTestingThenEnvironment) {
  TempDevice dev;
  halvane_testing::set_module_path(u"");
  ::setenv("HALVANE_MODULE_PATH", "\\Program Files\\Env\\Env.exe", 1);
  EXPECT_EQ(module_file_name(nullptr), u"\\Program Files\\Env\\Env.exe");
  halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
  // The environment variable is still set here, so this shows that the path set for testing wins
  // over it.
  EXPECT_EQ(module_file_name(nullptr), u"\\Program Files\\Halvane\\Halvane.exe");
  EXPECT_EQ(module_file_name(GetModuleHandleW(nullptr)), u"\\Program Files\\Halvane\\Halvane.exe");
  halvane_testing::set_module_path(u"");
  ::unsetenv("HALVANE_MODULE_PATH");
  // Started from outside the device and saying nothing: at least its own name.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(module_file_name(nullptr), u"\\" + std::u16string(exe.begin(), exe.end()));
}

TEST(ModuleFileName, BufferTooSmallIsCutAndReportsItsSize) {
  halvane_testing::set_module_path(u"\\Windows\\abc.exe");  // 16 characters
  struct Case {
    DWORD size;
    DWORD result;
    std::u16string text;
  };
  // A size of 17 just holds the 16 characters and the terminator. At 16 only 15 characters fit,
  // and the result equals the size, which is how a caller notices the cut; at 1 only the
  // terminator fits.
  for (const Case& c : {Case{64, 16, u"\\Windows\\abc.exe"}, Case{17, 16, u"\\Windows\\abc.exe"},
                        Case{16, 16, u"\\Windows\\abc.ex"}, Case{4, 4, u"\\Wi"}, Case{1, 1, u""}}) {
    SCOPED_TRACE(c.size);
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, c.size), c.result);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
  halvane_testing::set_module_path(u"");
}

TEST(Library, LoadByDevicePathAndFindExports) {
  TempDevice dev;
  install(dev, HALVANE_TEST_EXPORTS, "\\Windows\\Exports.dll");
  ::unsetenv("HALVANE_TEST_EXPORTS_RAN");
  ::unsetenv("HALVANE_TEST_EXPORTS_MAIN");

  // Data files give resources only: none of their code runs and nothing can be called.
  HMODULE data = LoadLibraryExW(u"\\windows\\exports.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::getenv("HALVANE_TEST_EXPORTS_RAN"), nullptr);
  // The same ordinal gives a callable function once the file is loaded as a real library below.
  EXPECT_EQ(GetProcAddressW(data, MAKEINTRESOURCEW(240)), nullptr);
  EXPECT_EQ(module_file_name(data), u"\\windows\\exports.DLL");

  HMODULE module = LoadLibraryW(u"/Windows/Exports.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module, data);
  EXPECT_NE(std::getenv("HALVANE_TEST_EXPORTS_RAN"), nullptr);
  // Loaded with forward slashes, yet the library sees the path with backslashes.
  EXPECT_STREQ(std::getenv("HALVANE_TEST_EXPORTS_MAIN"), "\\Windows\\Exports.dll");
  EXPECT_EQ(module_file_name(module), u"\\Windows\\Exports.dll");
  EXPECT_EQ(GetModuleHandleW(u"exports.dll"), module);

  auto answer =
      reinterpret_cast<intptr_t (*)()>(reinterpret_cast<void*>(GetProcAddressW(module, MAKEINTRESOURCEW(240))));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  auto add_one = reinterpret_cast<intptr_t (*)(intptr_t)>(reinterpret_cast<void*>(GetProcAddressW(module, u"AddOne")));
  ASSERT_NE(add_one, nullptr);
  EXPECT_EQ(add_one(4), 5);
  EXPECT_EQ(GetProcAddressW(module, MAKEINTRESOURCEW(1)), GetProcAddressW(module, u"AddOne"));
  for (LPCWSTR missing : std::initializer_list<LPCWSTR>{MAKEINTRESOURCEW(2), u"addone", u""}) {
    // Cleared each time so that an error left by an earlier call cannot pass for this one. The
    // name "addone" fails because export names are case-sensitive.
    SetLastError(0);
    EXPECT_EQ(GetProcAddressW(module, missing), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }

  // Loads are counted: the module stays until the last FreeLibrary.
  EXPECT_EQ(LoadLibraryW(u"\\Windows\\Exports.dll"), module);
  // Two loads are open here, so the first release leaves the code callable. The second detaches
  // it, after which answer and add_one must not be called, and a third is refused.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(answer(), 42);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_STREQ(std::getenv("HALVANE_TEST_EXPORTS_MAIN"), "detached");
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"exports.dll"), nullptr);
  // The data file handle has its own count, untouched by the releases above.
  EXPECT_TRUE(FreeLibrary(data));
}

TEST(Library, MissingOrForeignFilesFail) {
  TempDevice dev;
  dev.write_file("\\Windows\\text.dll", "not a library");
  struct Case {
    const char16_t* path;
    DWORD error;
  };
  // A bare name is also found in \Windows, as text.dll shows. The path with parent steps must not
  // leave the device folder: a host file reached that way would exist and give ERROR_BAD_FORMAT
  // instead.
  for (const Case& c : {Case{u"\\Windows\\missing.dll", ERROR_MOD_NOT_FOUND}, Case{u"missing.dll", ERROR_MOD_NOT_FOUND},
                        Case{u"\\..\\..\\etc\\passwd", ERROR_MOD_NOT_FOUND},
                        Case{u"\\Windows\\text.dll", ERROR_BAD_FORMAT}, Case{u"text.dll", ERROR_BAD_FORMAT}}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.path), nullptr)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
  }
}
