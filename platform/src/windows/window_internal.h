// Inside the window system: windows, classes and per-thread message queues.
//
// Everything here is guarded by one lock (user::state().lock); window procedures,
// hooks and tasks always run with the lock released.
//
// Hooks for other parts of the stand-in:
// - post_to_thread / run_on_thread inject a message or a piece of work into a thread's
//   queue from any thread and wake its message loop (GetMessage, SendMessage waits). A
//   reader thread of another message source (a socket, say) uses them to deliver.
// - wake_thread wakes a thread's loop without a message, so that it looks again.
// - set_foreign_window_hooks lets another window source answer SendMessage and
//   PostMessage for handles that are not windows of this process.
// - set_broadcast_forwarder is told about every PostMessage(HWND_BROADCAST) after the
//   local top-level windows got it.
// - set_paint_hooks lets the drawing code supply the DCs of BeginPaint and GetDC;
//   without them BeginPaint validates and gives a null HDC, GetDC a bare window DC.
#pragma once

#include <platform/user.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace user {

struct Queue;

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  int windows = 0;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<Queue> queue;  // of the thread that created it
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  HWND parent = nullptr;       // children only
  HWND owner = nullptr;        // top-level windows only
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};                 // in the parent's client coordinates, or the screen's
  std::u16string text;
  HINSTANCE instance = nullptr;
  bool has_update = false;
  bool erase = false;
  RECT update{};  // client coordinates
  bool destroying = false;
};

// One task or sent message waiting for the receiving thread.
struct Sent {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::function<void()> task;  // runs instead of a message when set
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;  // woken when done; null when nobody waits
};

// A posted message. Injected input is resolved to its window when it is taken.
struct Posted {
  MSG msg{};
  // `pause` is no message: time passing on the manual clock, spent when the loop reaches it.
  enum class Input { none, key, stylus, pause } input = Input::none;
  POINT screen{};             // stylus position
  std::u16string ime_result;  // the input method's result string that comes with this message
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  DWORD due = 0;
  TIMERPROC proc = nullptr;
};

struct Queue {
  DWORD thread_id = 0;
  bool alive = true;
  std::condition_variable wake;
  uint64_t wakes = 0;  // bumped by every wake so a waiter never misses one
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<Sent>> sent;
  std::vector<Timer> timers;
  UINT_PTR next_thread_timer = 1;
  bool quit = false;
  int quit_code = 0;
  HWND focus = nullptr;
  HWND active = nullptr;
  BYTE keys[256] = {};
  std::u16string ime_result;  // of the last WM_IME_COMPOSITION taken
  // Double-tap detection.
  HWND last_down = nullptr;
  DWORD last_down_time = 0;
  POINT last_down_point{};
  bool last_was_double = false;
  // A visible top-level window of this thread has finished a paint.
  bool painted_top_level = false;
  // Called once the loop next finds nothing to do (see when_idle).
  std::vector<std::function<void()>> idle_waiters;
};

struct State {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> top_level;                                     // z-order, top first
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by lower-cased name
  ATOM next_atom = 0xC000;
  std::map<DWORD, std::shared_ptr<Queue>> queues;
  uintptr_t next_handle = 0x10000;  // the process id goes above it (see CreateWindowExW)
  HWND foreground = nullptr;
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
};

State& state();
DWORD current_thread_id();
// The calling thread's queue, made on first use.
std::shared_ptr<Queue> current_queue();
// Wakes the queue's waiters; lock held.
void notify_locked(Queue& queue);

// Lookups; lock held.
std::shared_ptr<Window> find_locked(HWND hwnd);
// The same, but a missing window sets ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> find_or_fail_locked(HWND hwnd);
// A window of this process (IsWindow also answers for the other processes' windows); lock not held.
bool is_local_window(HWND hwnd);
std::vector<HWND>& siblings_locked(Window& window);
POINT origin_locked(const Window& window);  // client origin on the screen
bool visible_locked(const Window& window);  // it and all its ancestors
bool is_descendant_locked(HWND ancestor, HWND hwnd);
HWND top_level_of_locked(HWND hwnd);
HWND hit_test_locked(POINT screen, bool skip_disabled);

// Calls a window's current procedure on this thread, or waits for its thread.
LRESULT send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Runs one sent message or task on the receiving thread and wakes its sender.
void deliver(const std::shared_ptr<Sent>& sent);
// Forgets a dead window everywhere: lock held.
void forget_window_locked(Window& window);

// Hooks for other sources (see the top of this file).
bool post_to_thread(DWORD thread_id, const MSG& message);
bool run_on_thread(DWORD thread_id, std::function<void()> task, bool wait);
void wake_thread(DWORD thread_id);
// Every loop looks again (the tick clock calls it when a manual clock moves).
void wake_all_queues();
std::vector<HWND> top_level_windows();
std::u16string class_name(HWND hwnd);

struct ForeignWindowHooks {
  // Each answers false when the handle is not one of its windows.
  bool (*send)(HWND, UINT, WPARAM, LPARAM, LRESULT* result) = nullptr;
  bool (*post)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  bool (*text)(HWND, std::u16string* text) = nullptr;
  bool (*set_foreground)(HWND) = nullptr;
  bool (*owner)(HWND, HWND* owner) = nullptr;  // GetParent of another process's top-level window
  // Told of each new top-level window of this process, outside the lock.
  void (*top_level_created)(HWND) = nullptr;
  // Told when a window of this process comes to the front, outside the lock.
  void (*came_to_front)(HWND) = nullptr;
};
void set_foreign_window_hooks(const ForeignWindowHooks& hooks);
const ForeignWindowHooks& foreign_window_hooks();
void set_broadcast_forwarder(void (*forward)(UINT, WPARAM, LPARAM));
void (*broadcast_forwarder())(UINT, WPARAM, LPARAM);

struct PaintHooks {
  HDC (*begin_paint)(HWND, const RECT& update) = nullptr;
  void (*end_paint)(HWND, HDC) = nullptr;
  HDC (*get_dc)(HWND) = nullptr;  // null window: the screen
  int (*release_dc)(HWND, HDC) = nullptr;
  // The window left the window table: what was drawn for it goes too. Called with the lock
  // held: it must not call back into the window system.
  void (*window_gone)(HWND) = nullptr;
};
void set_paint_hooks(const PaintHooks& hooks);
const PaintHooks& paint_hooks();

// Keys that the shell takes before the focus window: given the top-level window whose focus
// would get a key press or release, a window that gets it instead (a Smartphone menu bar takes
// the soft keys and the back key), or null. Called with the lock held: it must not call back
// into the window system.
void set_key_router(HWND (*router)(HWND top_level, UINT virtual_key));
// Told, outside the lock, when a window of this process comes to the front: the task bar shows
// the title of the window in front.
void set_front_listener(void (*listener)());
void tell_front_listener();
// A top-level window of this extended style is not activated by a tap (menu bars, the tray).
constexpr DWORD kExNoActivate = 0x08000000u;

// The procedure of the predefined dialog class "#32770" (message boxes).
LRESULT CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Injected input (the testing API and the display use them).
void inject_key(HWND hwnd, UINT message, UINT vk);
void inject_stylus(UINT message, POINT screen);
// The input method's result string for the focus window (WM_IME_COMPOSITION, GCS_RESULTSTR).
void inject_ime_result(HWND hwnd, const std::u16string& text);
// Time passing between input events: the manual clock moves on by `ms` when the loop reaches it.
void inject_pause(DWORD ms);
// Spends the first pause of the calling thread's input when no stylus event comes before it
// (the other input waits its turn): true when there was one.
bool spend_pause_before_stylus();
// Calls `call` on the calling thread when its message loop next finds nothing to do: every
// posted and sent message taken and dispatched, no window to paint, no timer due. Only a loop
// that asks for any message counts (GetMessage or PeekMessage without a window or range), so a
// modal loop (a menu, a message box, a form) counts where it runs, and a look for one kind of
// message from inside a handler does not. Dropped uncalled when the thread's queue ends.
void when_idle(std::function<void()> call);
// The calling thread's wake count, then a wait until it changes (a message, a send, a move of
// the manual clock) or `ms` have passed on the host's clock. Sent messages are not handled.
uint64_t wake_mark();
void wait_for_change(uint64_t mark, DWORD ms);

}  // namespace user
