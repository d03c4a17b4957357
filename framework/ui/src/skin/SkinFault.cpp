#include <ui/skin/SkinFault.h>

#include <base/io/Log.h>

#include <utility>

namespace {

// Thrown to catch_skin_fault and caught nowhere else.
struct Fault {
  std::u16string report;
};

// The catch_skin_fault calls running on this thread.
thread_local int catchers = 0;

}  // namespace

void raise_skin_fault(const std::u16string& place, const std::u16string& report) {
  if (catchers == 0) fatal_error(place, report);
  throw Fault{report};
}

std::u16string catch_skin_fault(const std::function<void()>& build) {
  struct Counted {
    Counted() { ++catchers; }
    ~Counted() { --catchers; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
  } counted;
  try {
    build();
  } catch (Fault& fault) {
    return std::move(fault.report);
  }
  return {};
}
