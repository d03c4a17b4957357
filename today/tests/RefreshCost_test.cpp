// What one refresh costs when launch.ini did not change: one look at the file's time and no
// allocation by the plug-in. The test binary's global operator new counts, while a count is
// running, the allocations made on the counting thread; each is put down to the module of the
// first caller outside the C++ and C runtimes, so that the stand-in's own bookkeeping (the
// device's file system and registry, which on the device are the kernel's) is told apart.
#include "TodayFixture.h"

#include <today/TodayModel.h>

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

thread_local bool counting = false;
thread_local bool inside = false;
thread_local int plugin_allocations = 0;
thread_local int platform_allocations = 0;

// A frame of the C or C++ runtime: in one of their libraries, or in a standard library template
// that was compiled into another module (whose copy a library may then be bound to).
bool is_runtime(const Dl_info& info) {
  const char* symbol = info.dli_sname;
  if (symbol && (std::strncmp(symbol, "_ZNS", 4) == 0 || std::strncmp(symbol, "_ZNKS", 5) == 0 ||
                 std::strncmp(symbol, "_ZS", 3) == 0)) {
    return true;
  }
  const char* module = info.dli_fname;
  return !module || std::strstr(module, "libstdc++") || std::strstr(module, "libc.so") ||
         std::strstr(module, "libasan") || std::strstr(module, "libubsan") || std::strstr(module, "libgcc");
}

void note_allocation() {
  if (!counting || inside) return;
  inside = true;
  void* frames[32];
  const int depth = backtrace(frames, 32);
  bool platform = false;
  // Everything up to the outermost operator new is the counter's own.
  int first = 0;
  for (int i = 0; i < depth && i < 8; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) && info.dli_sname && std::strncmp(info.dli_sname, "_Zn", 3) == 0) first = i + 1;
  }
  for (int i = first; i < depth; ++i) {
    Dl_info info{};
    if (!dladdr(frames[i], &info)) continue;
    if (is_runtime(info)) continue;
    platform = std::strstr(info.dli_fname, "libplatform") != nullptr;
    break;
  }
  ++(platform ? platform_allocations : plugin_allocations);
  inside = false;
}

}  // namespace

// None of these is inlined: GCC would then see free() or operator delete take what the other
// kind of allocation gave, and warn of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  note_allocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note_allocation();
  return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace today_test;

class RefreshCost : public TodayFixture {};

TEST_F(RefreshCost, UnchangedLaunchIniCostsOneTimeCheckAndNoAllocation) {
  write_launch(
      launch_ini(applet("apl_ind", "RAM") + applet("apl_set", "Clock") + file_item("app_pgm", "\\Windows\\calc.exe"),
                 "indent=\"4\""));
  today::TodayModel model;
  ASSERT_TRUE(model.load());
  ASSERT_FALSE(model.load());  // every buffer has its room now

  // The counter itself works: an allocation made here is seen and put down to us.
  void* frames[4];
  backtrace(frames, 4);
  // A new-expression paired with its delete may be optimised away; a call of operator new
  // itself, whose result is kept in a volatile, may not.
  counting = true;
  void* volatile probe = ::operator new(sizeof(int));
  ::operator delete(probe);
  counting = false;
  ASSERT_EQ(plugin_allocations, 1);

  plugin_allocations = platform_allocations = 0;
  const uint64_t checks = model.time_checks();
  const uint64_t parses = model.parses();
  counting = true;
  const bool reloaded = model.load();
  counting = false;
  EXPECT_FALSE(reloaded);
  EXPECT_EQ(model.time_checks(), checks + 1);
  EXPECT_EQ(model.parses(), parses);
  EXPECT_EQ(plugin_allocations, 0);
  RecordProperty("platform_allocations", platform_allocations);
}

}  // namespace
