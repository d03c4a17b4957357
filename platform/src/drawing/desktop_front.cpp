#include "drawing/desktop_front.h"

#include <platform/shell.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "kernel/device.h"
#include "kernel/process_identity.h"
#include "shell/menubar.h"

namespace {

std::atomic<unsigned> fronts{0};

// How often a display looks for the program that is to come to the front: asking the others
// costs a round trip to each.
constexpr auto kLookEvery = std::chrono::milliseconds(250);

std::string stacking_file() { return device::state_dir() + "/desktop"; }

std::string read_stacking() {
  std::ifstream in(stacking_file());
  std::string line;
  std::getline(in, line);
  return line;
}

// A new record, different from every earlier one: who wrote it, and when.
void write_stacking() {
  const std::string file = stacking_file();
  const std::string temp = file + "." + std::to_string(identity::self().pid);
  {
    std::ofstream out(temp);
    out << identity::self().pid << " " << std::chrono::steady_clock::now().time_since_epoch().count() << "\n";
    if (!out) return;
  }
  std::rename(temp.c_str(), file.c_str());
}

// Whether this process shows anything of its own: a visible top-level window other than the
// task bar and the menu bars, which each process has and which show nothing alone.
bool shows_a_window() {
  for (const xproc::WindowInfo& w : xproc::own_windows()) {
    if (!w.visible || w.owner) continue;
    std::u16string name = w.class_name;
    for (char16_t& c : name)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (name != TRAY_CLASS && name != shell::kMenuBarClass) return true;
  }
  return false;
}

}  // namespace

void DesktopFront::came_to_front() { fronts.fetch_add(1); }

bool DesktopFront::ours(const xproc::Noted& noted) const {
  return noted.pid == identity::self().pid && noted.start == identity::self().start;
}

void DesktopFront::window_shown() {
  // It came up on top of whatever was there: the display of the program in front raises that
  // again, unless this is it.
  write_stacking();
}

void DesktopFront::turn(const std::function<void()>& raise) {
  const xproc::Noted noted = xproc::noted_foreground();
  const auto now = Clock::now();
  if (ours(noted)) {
    if (shows_a_window()) {
      had_window_ = true;
      nothing_since_.reset();
      const std::string stacking = read_stacking();
      const unsigned count = fronts.load();
      if (raised_once_ && noted == raised_for_ && stacking == raised_stacking_ && count == raised_fronts_) return;
      raise();
      raised_once_ = true;
      raised_for_ = noted;
      raised_stacking_ = stacking;
      raised_fronts_ = count;
      // Another program came to the front while this window was raised: its display may have
      // raised its window first. Told by the record, it raises again.
      if (!(xproc::noted_foreground() == noted)) write_stacking();
      return;
    }
    // It closed its last window and has not ended yet (it may be writing what it holds): the
    // next program comes to the front now, not once this one has gone. Not while it only changes
    // one window for another (a new skin makes its forms anew).
    if (!had_window_) return;
    if (!nothing_since_) nothing_since_ = now;
    if (now - *nothing_since_ < kLookEvery || now - last_look_ < kLookEvery) return;
    last_look_ = now;
    const int32_t next = xproc::next_foreground_process();
    if (next && next != identity::self().pid) {
      auto hwnd = xproc::foreground_of(next);
      if (hwnd && *hwnd) xproc::set_foreground(*hwnd);
    }
    return;
  }
  // Another program is in front. When it comes back to this one, the window is raised again.
  raised_once_ = false;
  had_window_ = false;
  nothing_since_.reset();
  if (noted.pid && identity::process_alive(noted.pid, noted.start)) return;
  // The program in front has ended. The next one brings itself to the front; each display looks
  // whether that is its own program.
  if (now - last_look_ < kLookEvery) return;
  last_look_ = now;
  if (xproc::next_foreground_process() != identity::self().pid) return;
  if (HWND front = GetForegroundWindow()) SetForegroundWindow(front);
}

void DesktopFront::pressed() {
  if (ours(xproc::noted_foreground())) return;
  if (HWND front = GetForegroundWindow()) SetForegroundWindow(front);
}
