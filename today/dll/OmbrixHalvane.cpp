// The library the Today screen loads: only its export table leaves it.
#include <today/TodayPlugin.h>

#include <platform/kernel.h>
#include <platform/today.h>

namespace {

BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// The Today screen finds the entry by its ordinal alone.
HWND initialize_custom_item(TODAYLISTITEM* item, HWND parent) { return today::InitializeCustomItem(item, parent); }

template <typename F>
FARPROC entry(F* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const HalvaneExport halvane_exports[] = {
    {nullptr, TODAY_ENTRY_ORDINAL, entry(&initialize_custom_item)},
    {"DllMain", 0, entry(&DllMain)},
    {nullptr, 0, nullptr},
};
