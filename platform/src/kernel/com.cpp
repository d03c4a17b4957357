// COM: nothing to start on this device; each thread only counts its initialisations.
#include <platform/kernel.h>

#include <cstdlib>

namespace {
thread_local int com_initialisations = 0;
}

HRESULT CoInitializeEx(LPVOID, DWORD) { return com_initialisations++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (com_initialisations > 0) --com_initialisations;
}

LPVOID CoTaskMemAlloc(size_t size) { return std::malloc(size); }
void CoTaskMemFree(LPVOID block) { std::free(block); }
