// Windows and classes: creation, destruction, hierarchy, geometry, text and state.
#include "windows/window_internal.h"

#include <algorithm>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

#include "kernel/clock.h"
#include "kernel/device.h"

namespace user {
namespace {

// Makes the keys of the class table, so class names match without regard to case, for the letters
// A to Z only.
std::u16string lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// An atom travels in the pointer itself, with nothing above the low 16 bits. Null passes this test
// too, so callers check for null first where it matters.
bool is_atom(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

// Set once the thread's queue is gone; objects destroyed after it (statics at process end)
// may still call in and find their windows stale.
thread_local bool thread_ended = false;

// Set while the child of a fork forgets its parent's windows: the drawing code drops what it
// kept for them by itself, since a thread that held its lock is not in the child.
bool forgetting_parents_windows = false;

// Windows of a thread that ends (or of a process that exits) go without messages: their
// procedures may belong to objects that no longer exist.
struct QueueOwner {
  // Null on a thread that did not ask for a queue; the destructor then has nothing to clean up.
  std::shared_ptr<Queue> queue;
  ~QueueOwner() {
    if (!queue) return;
    State& s = state();
    // Gathered first because forgetting a window erases it from `s.windows`, which would upset a
    // loop over that map. The shared pointers keep the windows alive meanwhile.
    std::vector<std::shared_ptr<Window>> doomed;
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& [h, w] : s.windows)
      if (w->queue == queue) doomed.push_back(w);
    for (auto& w : doomed) forget_window_locked(*w);
    queue->alive = false;
    // Nobody will answer these messages any more. They are marked done and their senders woken, so
    // that no thread goes on waiting for this one.
    for (auto& sent : queue->sent) {
      sent->done = true;
      if (sent->sender) notify_locked(*sent->sender);
    }
    queue->sent.clear();
    queue->posted.clear();
    queue->timers.clear();
    auto it = s.queues.find(queue->thread_id);
    // Thread ids are reused by the system, so the entry is removed only if it still holds this
    // very queue.
    if (it != s.queues.end() && it->second == queue) s.queues.erase(it);
    thread_ended = true;
  }
};
thread_local QueueOwner current;

void after_fork_in_child() {
  // The lock may have been held by a thread that does not exist in the child.
  State& s = state();
  new (&s.lock) std::mutex;
  if (current.queue) {
    // Only the forking thread goes on in the child, and under a new id, so its queue moves to that
    // id in the table.
    s.queues.erase(current.queue->thread_id);
    current.queue->thread_id = current_thread_id();
    s.queues[current.queue->thread_id] = current.queue;
  }
  // The parent's windows stay the parent's: another process reaches them through their
  // handles, which name the parent. They go without messages, as at the end of a thread.
  std::vector<std::shared_ptr<Window>> inherited;
  // Copied for the same reason as in QueueOwner: the loop that forgets the windows changes the
  // table.
  for (auto& [h, w] : s.windows) inherited.push_back(w);
  forgetting_parents_windows = true;
  for (auto& w : inherited) forget_window_locked(*w);
  forgetting_parents_windows = false;
}

std::shared_ptr<WindowClass> find_class_locked(LPCWSTR name) {
  State& s = state();
  // Tested before `is_atom`, which would take null for atom 0.
  if (!name) return nullptr;
  if (is_atom(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& [n, c] : s.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = s.classes.find(lower(name));
  return it == s.classes.end() ? nullptr : it->second;
}

LRESULT CALLBACK static_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Runs inside the initialiser of `state()`, so it works on the State passed in; calling `state()`
// here would enter that initialiser again.
void register_builtin_classes_locked(State& s) {
  auto c = std::make_shared<WindowClass>();
  c->name = u"STATIC";
  c->atom = s.next_atom++;
  c->proc = static_proc;
  s.classes[lower(c->name)] = c;
  auto dialog = std::make_shared<WindowClass>();
  dialog->name = u"#32770";
  dialog->atom = s.next_atom++;
  dialog->proc = dialog_proc;
  s.classes[lower(dialog->name)] = dialog;
}

// Puts a top-level window at the top of the z-order, below any topmost ones.
void insert_top_level_locked(State& s, Window& w) {
  // The front of the list is the top. With topmost T1 and T2 above A, a plain window B gives T1,
  // T2, B, A, while a topmost one goes to the very front. The window must already be out of the
  // list, or it would stand there twice.
  auto pos = s.top_level.begin();
  if (!(w.ex_style & WS_EX_TOPMOST)) {
    while (pos != s.top_level.end()) {
      auto other = find_locked(*pos);
      if (!other || !(other->ex_style & WS_EX_TOPMOST)) break;
      ++pos;
    }
  }
  s.top_level.insert(pos, w.handle);
}

// The list is chosen through `w.parent`, so this must run before the parent is changed.
void unlink_locked(Window& w) {
  auto& list = siblings_locked(w);
  list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// Cuts the pending update rectangle to the new size and drops it when nothing is left. An update
// of 100x100 in a window shrunk to 50x0 gets bottom 0 and is cleared. Growth adds nothing here;
// SetWindowPos invalidates for that.
void clear_update_after_resize_locked(Window& w) {
  if (!w.has_update) return;
  LONG width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  w.update.right = std::min(w.update.right, width);
  w.update.bottom = std::min(w.update.bottom, height);
  if (w.update.right <= w.update.left || w.update.bottom <= w.update.top) w.has_update = false;
}

bool activating_show(int command) {
  return command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE || command == 9 ||
         command == SW_SHOWMAXIMIZED;
}

// Activation of a top-level window of another thread happens on that thread.
void activate_anywhere(HWND top) {
  std::shared_ptr<Queue> owner;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_locked(top);
    if (!w) return;
    // The queue is copied out and the lock dropped before activation starts, since the lock is not
    // recursive and window procedures may run. The foreground window is recorded at once, even
    // when the owning thread has yet to act.
    owner = w->queue;
    s.foreground = top;
  }
  if (owner == current_queue())
    SetActiveWindow(top);
  else
    run_on_thread(
        owner->thread_id, [top] { SetActiveWindow(top); }, false);
}

// As on the device: a window hears WM_DESTROY while all its children still exist, then its
// children go the same way, top first, and its WM_NCDESTROY comes after theirs. Owned windows
// go before their owner. A handler may destroy any of them meanwhile: what is gone by the time
// the walk gets there is passed over.
void destroy_tree(const std::shared_ptr<Window>& w) {
  // The caller has already set `destroying`, which keeps a DestroyWindow called from a handler
  // from starting a second walk over the same window.
  HWND hwnd = w->handle;
  std::vector<HWND> owned;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Only handles are gathered under the lock; DestroyWindow takes the lock itself and sends
    // messages, so it is called after the block.
    for (HWND h : s.top_level) {
      auto o = find_locked(h);
      if (o && o->owner == hwnd && !o->destroying) owned.push_back(h);
    }
  }
  for (HWND h : owned) DestroyWindow(h);
  send(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Read only after WM_DESTROY, so it reflects what the handler did to the children. A copy is
    // needed because the children take themselves out of the original as they go.
    children = w->children;
  }
  for (HWND h : children) {
    std::shared_ptr<Window> c;
    {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      c = find_locked(h);
      // Gone, already being destroyed, or moved to another parent by a handler: in each case the
      // child is no longer this walk's to destroy.
      if (!c || c->destroying || c->parent != hwnd) continue;
      c->destroying = true;
    }
    destroy_tree(c);
  }
  send(hwnd, WM_NCDESTROY, 0, 0);
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // The window leaves the table last, so its handle still works inside the WM_NCDESTROY handler.
  forget_window_locked(*w);
}

}  // namespace

// Built on first use. The fork handler and the clock callback are registered along with it, once
// per process image, and a forked child keeps both.
State& state() {
  static State* s = [] {
    auto* st = new State;  // never destroyed: thread-exit clean-ups use it at process end
    register_builtin_classes_locked(*st);
    ::pthread_atfork(nullptr, nullptr, after_fork_in_child);
    kernel_clock::on_advance(wake_all_queues);
    return st;
  }();
  return *s;
}

DWORD current_thread_id() { return static_cast<DWORD>(::gettid()); }

// Takes the state lock when it first makes a queue, so it must be called before locking; the
// functions below fetch their queue first for that reason.
std::shared_ptr<Queue> current_queue() {
  if (thread_ended) {
    // A fresh queue outside the table: it equals no window's queue, so late calls are treated as
    // coming from a thread that owns nothing.
    auto dead = std::make_shared<Queue>();
    dead->thread_id = current_thread_id();
    dead->alive = false;
    return dead;
  }
  if (!current.queue) {
    auto q = std::make_shared<Queue>();
    q->thread_id = current_thread_id();
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.queues[q->thread_id] = q;
    current.queue = q;
  }
  return current.queue;
}

// The count rises with the signal, so a wake leaves a trace even when no thread is waiting at that
// moment.
void notify_locked(Queue& queue) {
  ++queue.wakes;
  queue.wake.notify_all();
}

// Here and below, `_locked` means that the caller holds `state().lock`. It is a plain mutex, so
// calling a function that locks it again would hang. The returned pointer keeps the Window alive
// after unlocking, but by then it may have left the table.
std::shared_ptr<Window> find_locked(HWND hwnd) {
  auto& windows = state().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> find_or_fail_locked(HWND hwnd) {
  auto w = find_locked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// The z-order list the window belongs to, top first. A window without a parent, or whose parent is
// gone, counts as top-level. The reference may be used only while the lock is held.
std::vector<HWND>& siblings_locked(Window& window) {
  if (window.parent) {
    if (auto p = find_locked(window.parent)) return p->children;
  }
  return state().top_level;
}

// Rectangles count from the parent's corner, so the corners are added up the chain: a child at
// (10, 20) in a top-level window at (5, 26) starts at (15, 46) on the screen. Owners play no part.
POINT origin_locked(const Window& window) {
  POINT p{window.rect.left, window.rect.top};
  for (HWND h = window.parent; h;) {
    auto p_window = find_locked(h);
    if (!p_window) break;
    p.x += p_window->rect.left;
    p.y += p_window->rect.top;
    h = p_window->parent;
  }
  return p;
}

// The window and its whole chain of parents must have WS_VISIBLE. A hidden owner does not matter,
// and a parent missing from the table counts as hidden.
bool visible_locked(const Window& window) {
  const Window* w = &window;
  for (;;) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    auto p = find_locked(w->parent);
    if (!p) return false;
    w = p.get();
  }
}

// A window is not its own descendant, so callers that mean "this window or anything in it" also
// compare the handles.
bool is_descendant_locked(HWND ancestor, HWND hwnd) {
  auto w = find_locked(hwnd);
  while (w && w->parent) {
    if (w->parent == ancestor) return true;
    w = find_locked(w->parent);
  }
  return false;
}

// Gives the window itself when it has no parent, and null when it is unknown.
HWND top_level_of_locked(HWND hwnd) {
  auto w = find_locked(hwnd);
  while (w && w->parent) {
    auto p = find_locked(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

namespace {
// `client` counts from the corner of `w` and is shifted for each level down. The first visible
// child under the point wins, as the list runs from the top; nothing below it is tried. A disabled
// child hands the point to its parent.
HWND hit_children_locked(Window& w, POINT client, bool skip_disabled) {
  for (HWND h : w.children) {
    auto c = find_locked(h);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    if (client.x < c->rect.left || client.x >= c->rect.right || client.y < c->rect.top || client.y >= c->rect.bottom)
      continue;
    if (skip_disabled && (c->style & WS_DISABLED)) return w.handle;
    POINT inner{client.x - c->rect.left, client.y - c->rect.top};
    return hit_children_locked(*c, inner, skip_disabled);
  }
  return w.handle;
}
}  // namespace

// The first visible top-level window containing the point decides. For a window at (10, 26),
// screen point (30, 50) goes on to the children as (20, 24).
HWND hit_test_locked(POINT screen, bool skip_disabled) {
  for (HWND h : state().top_level) {
    auto w = find_locked(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (screen.x < w->rect.left || screen.x >= w->rect.right || screen.y < w->rect.top || screen.y >= w->rect.bottom)
      continue;
    // A disabled window (one under a modal form, say) swallows the point.
    if (skip_disabled && (w->style & WS_DISABLED)) return nullptr;
    return hit_children_locked(*w, POINT{screen.x - w->rect.left, screen.y - w->rect.top}, skip_disabled);
  }
  return nullptr;
}

void forget_window_locked(Window& w) {
  State& s = state();
  // Makes a repeated call harmless. That is needed because the lists gathered at thread end and
  // after a fork hold children as well as the parents that already took them along.
  if (!s.windows.count(w.handle)) return;
  unlink_locked(w);
  for (HWND child : w.children) {
    // Clearing the parent also makes the child's own unlinking look in the top-level list, so the
    // vector under this loop stays unchanged.
    if (auto c = find_locked(child)) {
      c->parent = nullptr;  // children normally went first; keep the table consistent anyway
      forget_window_locked(*c);
    }
  }
  s.windows.erase(w.handle);
  // Called with the state lock held, so the hook must not call anything that takes this lock.
  if (auto gone = paint_hooks().window_gone; gone && !forgetting_parents_windows) gone(w.handle);
  // UnregisterClassW refuses a class while this count is above zero.
  if (w.cls) --w.cls->windows;
  if (s.capture == w.handle) s.capture = nullptr;
  if (s.foreground == w.handle) s.foreground = nullptr;
  // Focus, activation, posted messages and timers that name the window go with it, so the queue
  // does not deliver anything to a handle that no longer exists.
  if (auto& q = w.queue) {
    if (q->focus == w.handle) q->focus = nullptr;
    if (q->active == w.handle) q->active = nullptr;
    if (q->last_down == w.handle) q->last_down = nullptr;
    auto& posted = q->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const Posted& p) { return p.msg.hwnd == w.handle; }),
                 posted.end());
    auto& timers = q->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == w.handle; }),
                 timers.end());
  }
}

// Tells only about this process, and takes the lock itself, so it is not for code that already
// holds it.
bool is_local_window(HWND hwnd) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return find_locked(hwnd) != nullptr;
}

std::vector<HWND> top_level_windows() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // A copy: the windows may change or go as soon as the lock is dropped.
  return s.top_level;
}

std::u16string class_name(HWND hwnd) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_locked(hwnd);
  return w && w->cls ? w->cls->name : std::u16string();
}

}  // namespace user

using namespace user;

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (is_atom(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key = lower(wc->lpszClassName);
  // The built-in classes share this table, so registering "static" in any case fails as already
  // existing.
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  // The name keeps its case for `class_name`; only the key is in lower case.
  c->name = wc->lpszClassName;
  c->atom = s.next_atom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  s.classes[key] = c;
  return c->atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto c = find_class_locked(class_name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(lower(c->name));
  return TRUE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The window enters the table and its z-order list under the lock, and only then are messages
  // sent, without the lock. Handlers can therefore use the handle, or destroy it, during creation.
  auto queue = current_queue();
  auto w = std::make_shared<Window>();
  HWND hwnd;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto cls = find_class_locked(class_name);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    std::shared_ptr<Window> p;
    if (parent) {
      p = find_locked(parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    } else if (style & WS_CHILD) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    bool child = (style & WS_CHILD) != 0;
    // A default x or y becomes 0. A default width is 0 for a child and the screen's width for a
    // top-level window, which then also takes the screen's height if that is default too.
    if (x == CW_USEDEFAULT) x = 0, y = (y == CW_USEDEFAULT ? 0 : y);
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) {
      if (child) {
        width = 0;
        height = height == CW_USEDEFAULT ? 0 : height;
      } else {
        auto screen = device::conf("screen").value_or("240x320");
        // atoi stops at the "x": "240x320" gives 240 here, and the part after the "x" gives 320.
        width = std::atoi(screen.c_str());
        if (height == CW_USEDEFAULT) {
          auto xpos = screen.find('x');
          height = xpos == std::string::npos ? 320 : std::atoi(screen.c_str() + xpos + 1);
        }
      }
    }
    // Still default only when a width was given; the height is then 0.
    if (height == CW_USEDEFAULT) height = 0;
    // Handles are unique across the processes of the device: the upper half is the process id.
    hwnd = reinterpret_cast<HWND>((static_cast<uintptr_t>(::getpid()) << 32) | s.next_handle);
    s.next_handle += 4;
    w->handle = hwnd;
    w->cls = cls;
    w->queue = queue;
    // Copied from the class, so replacing the procedure with SetWindowLongW affects this window
    // alone.
    w->proc = cls->proc;
    // Visibility is held back until the end, so that ShowWindow finds a change to make and sends
    // WM_SHOWWINDOW and invalidates.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    w->instance = instance;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    if (child) {
      w->parent = parent;
      // For a child the menu argument carries its id.
      w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (p) {
      // For a window that is not a child, `parent` names an owner, and the owner is the top-level
      // window above it.
      w->owner = top_level_of_locked(parent);
    }
    ++cls->windows;
    s.windows[hwnd] = w;
    if (child)
      p->children.push_back(hwnd);  // later children go below earlier ones
    else
      insert_top_level_locked(s, *w);
  }
  // Position and size are the resolved numbers, while the style is the caller's own, WS_VISIBLE
  // included.
  CREATESTRUCTW cs{param,       instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
                   window_name, class_name, ex_style};
  // A refusal here drops the window without further messages. A -1 from WM_CREATE below goes
  // through DestroyWindow, so WM_DESTROY and WM_NCDESTROY are sent.
  if (!send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    forget_window_locked(*w);
    return nullptr;
  }
  if (send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A handler may have destroyed the window without returning -1. The last line checks again,
  // since the size, move and show messages give further chances.
  if (!is_local_window(hwnd)) return nullptr;
  if (!(style & WS_CHILD) && foreign_window_hooks().top_level_created) foreign_window_hooks().top_level_created(hwnd);
  send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  send(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return is_local_window(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::shared_ptr<Window> w;
  bool had_capture = false;
  HWND focus = nullptr, owner = nullptr;
  bool was_active = false;
  auto queue = current_queue();
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    w = find_locked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the thread that made a window may destroy it.
    if (w->queue != queue) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that destroys its window again during destruction gets success and no second round
    // of messages.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Capture, focus and activation are noted now, because forgetting the window wipes them from
    // the shared state.
    had_capture = s.capture && (s.capture == hwnd || is_descendant_locked(hwnd, s.capture));
    if (queue->focus && (queue->focus == hwnd || is_descendant_locked(hwnd, queue->focus))) focus = queue->focus;
    was_active = queue->active == hwnd;
    owner = w->owner;
    // Hidden at once, so that hit tests pass over it while its handlers run.
    w->style &= ~WS_VISIBLE;
  }
  if (had_capture) ReleaseCapture();
  if (focus) {
    {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      // Cleared only if unchanged, since releasing the capture may have run handlers that moved
      // the focus. WM_KILLFOCUS then goes out while the window still exists.
      if (queue->focus == focus) queue->focus = nullptr;
    }
    send(focus, WM_KILLFOCUS, 0, 0);
  }
  destroy_tree(w);
  if (was_active) {
    bool activate_owner = false;
    {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      auto o = find_locked(owner);
      // The owner must be visible and enabled at this moment, which is why MessageBoxW enables it
      // before destroying the box.
      activate_owner = o && o->queue == queue && visible_locked(*o) && !(o->style & WS_DISABLED);
    }
    if (activate_owner) SetActiveWindow(owner);
  }
  return TRUE;
}

// Every window of the device is a window to every process: one of another process is asked
// for as GetWindowText asks for its text.
BOOL IsWindow(HWND hwnd) {
  if (is_local_window(hwnd)) return TRUE;
  std::u16string text;
  return foreign_window_hooks().text && foreign_window_hooks().text(hwnd, &text) ? TRUE : FALSE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

// 0 can be a real value; only on failure does this set the last error.
LONG_PTR GetWindowLongW(HWND hwnd, int index) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_or_fail_locked(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->ex_style);
    case GWL_USERDATA:
      return w->user_data;
    case GWL_ID:
      return w->id;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_or_fail_locked(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // The bits are stored as they are: no message, no repaint and no new place in the z-order
      // follow from a changed style.
      w->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->ex_style);
      w->ex_style = static_cast<DWORD>(value);
      break;
    case GWL_USERDATA:
      old = w->user_data;
      w->user_data = value;
      break;
    case GWL_ID:
      old = w->id;
      w->id = value;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  // The old value may be 0, so a cleared last error is what tells success from failure.
  SetLastError(0);
  return old;
}

HWND GetParent(HWND hwnd) {
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (auto w = find_locked(hwnd)) {
      if (w->parent) return w->parent;
      // A top-level window reports its owner, but only while the owner is still in the table.
      return find_locked(w->owner) ? w->owner : nullptr;
    }
  }
  HWND owner = nullptr;
  if (foreign_window_hooks().owner && foreign_window_hooks().owner(hwnd, &owner)) return owner;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

HWND SetParent(HWND hwnd, HWND new_parent) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_locked(hwnd);
  std::shared_ptr<Window> p = new_parent ? find_locked(new_parent) : nullptr;
  if (!w || (new_parent && !p)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A window placed under itself or its own descendant would form a ring, and the walks up the
  // parents would not end.
  if (new_parent == hwnd || (new_parent && is_descendant_locked(hwnd, new_parent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND old = w->parent;
  // The rectangle keeps its numbers: they now count from the new parent's (or the screen's) origin.
  unlink_locked(*w);
  // Changed only after unlinking, which needed the old parent to find the right list. The WS_CHILD
  // style bit is left as it was.
  w->parent = new_parent;
  w->owner = nullptr;
  if (p)
    p->children.insert(p->children.begin(), hwnd);
  else
    insert_top_level_locked(s, *w);
  return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_or_fail_locked(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  // A child has no owner; asking for one gives null without an error.
  if (relation == GW_OWNER) return w->parent ? nullptr : (find_locked(w->owner) ? w->owner : nullptr);
  auto& list = siblings_locked(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
      // Null at the end of the list means there is no lower sibling; the list runs from top to
      // bottom.
      return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == list.end() || it == list.begin()) ? nullptr : *(it - 1);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return is_descendant_locked(parent, hwnd) ? TRUE : FALSE;
}

HWND WindowFromPoint(POINT point) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return hit_test_locked(point, true);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_locked(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT o = origin_locked(*w);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

// The client area is the whole window: the size equals that of GetWindowRect, moved to (0, 0).
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_locked(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // A null window stands for the screen, whose origin is (0, 0). From a window at (10, 30) to the
  // screen, the shift is (10, 30) and point (5, 5) becomes (15, 35).
  POINT a{0, 0}, b{0, 0};
  if (from) {
    auto w = find_or_fail_locked(from);
    if (!w) return 0;
    a = origin_locked(*w);
  }
  if (to) {
    auto w = find_or_fail_locked(to);
    if (!w) return 0;
    b = origin_locked(*w);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // A shift of nothing also returns 0, so the cleared last error sets it apart from a bad handle.
  SetLastError(0);
  return MAKELONG(dx, dy);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  // Checked here because the mapping's result cannot show failure: 0 is also a proper shift.
  if (!point || !is_local_window(hwnd)) return FALSE;
  MapWindowPoints(hwnd, nullptr, point, 1);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point || !is_local_window(hwnd)) return FALSE;
  MapWindowPoints(nullptr, hwnd, point, 1);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  // State changes happen under the lock and are noted in these flags; messages, showing and
  // activation follow after it is dropped.
  bool moved = false, sized = false, activate = false;
  RECT now{};
  int show = -1;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_or_fail_locked(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    // A negative size becomes 0, so right and bottom do not fall before left and top.
    if (!(flags & SWP_NOSIZE)) r.right = r.left + std::max(width, 0), r.bottom = r.top + std::max(height, 0);
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized =
        (r.right - r.left) != (w->rect.right - w->rect.left) || (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
    now = r;
    if (sized) clear_update_after_resize_locked(*w);
    if (!(flags & SWP_NOZORDER)) {
      // The topmost bit is set before the window is placed again, because
      // `insert_top_level_locked` reads it to choose the place.
      if (insert_after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
      if (insert_after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
      auto& list = siblings_locked(*w);
      list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
      if (insert_after == HWND_BOTTOM) {
        list.push_back(hwnd);
      } else if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
        if (w->parent)
          list.insert(list.begin(), hwnd);
        else
          insert_top_level_locked(s, *w);
      } else {
        auto it = std::find(list.begin(), list.end(), insert_after);
        // The window goes directly below `insert_after`; when that is not one of its siblings, it
        // goes to the top.
        list.insert(it == list.end() ? list.begin() : it + 1, hwnd);
      }
      activate = !(flags & SWP_NOACTIVATE) && !w->parent;
    }
    if (flags & SWP_SHOWWINDOW) show = (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW;
    // Tested second, so hiding wins when both flags are given.
    if (flags & SWP_HIDEWINDOW) show = SW_HIDE;
  }
  if (show >= 0) ShowWindow(hwnd, show);
  // Messages go out only for a real change: moving a window to the rectangle it already has sends
  // none of these.
  if (moved || sized) {
    WINDOWPOS pos{hwnd, insert_after, now.left, now.top, now.right - now.left, now.bottom - now.top, flags};
    send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (moved) send(hwnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
    if (sized) send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.right - now.left, now.bottom - now.top));
    if (!(flags & SWP_NOREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (activate && IsWindowVisible(hwnd)) activate_anywhere(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOREDRAW keeps SetWindowPos from invalidating, so `repaint` alone decides, and with it the
  // window is repainted even if nothing moved.
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW)) return FALSE;
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

// Without SWP_NOACTIVATE, a visible top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ShowWindow(HWND hwnd, int command) {
  bool was = false, show = command != SW_HIDE, top = false;
  HWND owner = nullptr;
  bool hide_active = false;
  bool activates = activating_show(command);
  HWND lost_focus = nullptr;
  auto queue = current_queue();
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_or_fail_locked(hwnd);
    if (!w) return FALSE;
    // This extended style bit overrides a command that would otherwise activate.
    if (w->ex_style & kExNoActivate) activates = false;
    was = (w->style & WS_VISIBLE) != 0;
    top = !w->parent;
    owner = w->owner;
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
    if (!show && was) {
      auto& q = *w->queue;
      hide_active = q.active == hwnd;
      // The focus is dropped only when the window belongs to the calling thread, as SetFocus below
      // works on the caller's own queue.
      if (q.focus && (q.focus == hwnd || is_descendant_locked(hwnd, q.focus)) && w->queue == queue)
        lost_focus = q.focus;
    }
  }
  if (show != was) send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (show && !was) InvalidateRect(hwnd, nullptr, TRUE);
  if (lost_focus) SetFocus(nullptr);
  if (hide_active) {
    bool owner_ok = false;
    {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      auto o = find_locked(owner);
      // When the active window hides, its owner takes over if it can be used; otherwise the thread
      // is left without an active window.
      owner_ok = o && visible_locked(*o) && !(o->style & WS_DISABLED);
    }
    if (owner_ok)
      activate_anywhere(owner);
    else if (GetActiveWindow() == hwnd)
      SetActiveWindow(nullptr);
  }
  if (show && top && activates) activate_anywhere(hwnd);
  // The result tells whether the window was visible before, not whether the call worked.
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_locked(hwnd);
  return w && visible_locked(*w) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled;
  HWND lost_focus = nullptr;
  auto queue = current_queue();
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_or_fail_locked(hwnd);
    if (!w) return FALSE;
    was_disabled = (w->style & WS_DISABLED) != 0;
    // Already in the wanted state: a disabled window with `enable` false compares true with true.
    // It returns without WM_ENABLE and without touching the focus.
    if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    auto& q = *w->queue;
    if (!enable && q.focus && (q.focus == hwnd || is_descendant_locked(hwnd, q.focus)) && w->queue == queue)
      lost_focus = q.focus;
  }
  if (lost_focus) SetFocus(nullptr);
  send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = find_locked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!is_local_window(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent as a message rather than stored here, so that a window's own procedure can see or change
  // the text.
  return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

// There are three ways to the text: WM_GETTEXT for a window of this thread, a direct copy for
// another thread's, and the hook for another process's.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::shared_ptr<Queue> owner;
  bool foreign = false;
  auto queue = current_queue();
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = find_locked(hwnd);
    if (!w) foreign = true;
    if (w) owner = w->queue;
    // Windows of other threads are read directly so that a busy thread cannot block the caller.
    if (w && owner != queue) {
      // One place is kept for the terminator: with a size of 10, a text of 20 characters gives 9
      // and the result is 9.
      int n = static_cast<int>(std::min<size_t>(w->text.size(), static_cast<size_t>(size - 1)));
      std::memcpy(buffer, w->text.data(), n * sizeof(WCHAR));
      buffer[n] = 0;
      return n;
    }
  }
  if (foreign) {
    std::u16string text;
    if (!foreign_window_hooks().text || !foreign_window_hooks().text(hwnd, &text)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      buffer[0] = 0;
      return 0;
    }
    int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
  }
  return static_cast<int>(send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  auto queue = current_queue();
  bool own_thread = false;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (auto w = find_locked(hwnd)) {
      // The same three ways as GetWindowTextW, so the length matches the text that call would
      // read.
      if (w->queue != queue) return static_cast<int>(w->text.size());
      own_thread = true;
    }
  }
  if (own_thread) return static_cast<int>(send(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::u16string text;
  if (!foreign_window_hooks().text || !foreign_window_hooks().text(hwnd, &text)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(text.size());
}

LRESULT CALLBACK DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      // `is_atom` holds for null as well, but the null test comes first; either way the window's
      // text stays empty.
      if (cs && cs->lpszName && !is_atom(cs->lpszName)) {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        if (auto w = find_locked(hwnd)) w->text = cs->lpszName;
      }
      // CreateWindowExW takes 0 as a refusal, so a procedure that handles this message itself must
      // also return nonzero.
      return TRUE;
    }
    case WM_SETTEXT: {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      auto w = find_locked(hwnd);
      if (!w) return FALSE;
      auto* text = reinterpret_cast<LPCWSTR>(lparam);
      w->text = text ? std::u16string(text) : std::u16string();
      return TRUE;
    }
    case WM_GETTEXT: {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      auto w = find_locked(hwnd);
      auto* buffer = reinterpret_cast<LPWSTR>(lparam);
      if (!w || !buffer || wparam == 0) return 0;
      // `wparam` is the buffer's size with the terminator; the zero case was turned away above, so
      // the subtraction cannot wrap.
      size_t n = std::min<size_t>(w->text.size(), wparam - 1);
      std::memcpy(buffer, w->text.data(), n * sizeof(WCHAR));
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      State& s = state();
      std::lock_guard<std::mutex> g(s.lock);
      auto w = find_locked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end without drawing: this marks the update area as painted, so that WM_PAINT
      // does not keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        bool focus_inside;
        auto q = current_queue();
        {
          State& s = state();
          std::lock_guard<std::mutex> g(s.lock);
          // If the focus is already on this window or inside it, it stays there, so activating a
          // form does not pull the focus off its control.
          focus_inside = q->focus && (q->focus == hwnd || is_descendant_locked(hwnd, q->focus));
        }
        if (!focus_inside) SetFocus(hwnd);
      }
      return 0;
  }
  // Messages without a case here also answer 0, which lets WM_CREATE go on to a finished window.
  return 0;
}
