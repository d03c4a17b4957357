// Windows of the other processes of the device.
//
// Each process that has made a top-level window listens on an abstract Unix socket named
// after the device root and its process id, and announces itself with a file under
// ".platform/processes" (named after the pid, holding the process's start time so that a
// reused id is not taken for it). Files of dead processes are removed by whoever lists them.
//
// A window handle carries its process id in its upper 32 bits, so any process can tell
// whose window a handle is. One connection carries one request and its answer: the list
// of a process's top-level windows, a sent message (WM_COPYDATA with its bytes), a posted
// or broadcast message, a request to bring a window to the front, or a control request of
// the device tool (inject a key or a tap, capture the screen). The listening thread
// never waits for anyone: it reads every connection as its bytes come, so that a silent or
// slow peer holds only its own connection, and it hands sent messages to the window's
// thread, which answers on the connection when its procedure returns.
//
// Nothing from the wire is trusted: the listener serves only the device's own user, the
// connecting side talks only to the process it meant (same user, the expected process id),
// and a message reaches a window only when its parameters are plain numbers (see `crosses`).
#pragma once

#include <platform/user.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xproc {

struct WindowInfo {
  HWND handle = nullptr;
  HWND owner = nullptr;
  bool visible = false;
  bool enabled = false;
  std::u16string class_name;
  std::u16string text;
  ATOM atom = 0;  // known for this process's windows only
};

// How long a sender waits for a peer to answer a sent message, and for other requests.
constexpr int kSendTimeoutMs = 10000;
constexpr int kRequestTimeoutMs = 2000;
// How long input may take to be handled and painted (see inject_key).
constexpr int kSettleTimeoutMs = 15000;

// The largest request a process accepts from another (a WM_COPYDATA body included).
constexpr uint32_t kMaxRequest = 4u << 20;

int32_t owner_pid(HWND hwnd);
int32_t self_pid();

// The abstract socket name (without its leading zero byte) a process of this device listens on.
std::string socket_name(int32_t pid);

// Whether a message may travel to another process's window; checked by the sender and again
// by the receiver. A pointer names memory of the sender only, so the parameters must be plain
// numbers (handles and ids included). WM_COPYDATA travels apart, with its bytes, and a
// WM_TIMER without its procedure (`crossing_lparam`).
bool crosses(UINT message, LPARAM lparam);
// The lParam a crossing message arrives with.
LPARAM crossing_lparam(UINT message, LPARAM lparam);

// This process's top-level windows in z-order (not those a fork left behind).
std::vector<WindowInfo> own_windows();
// Live processes of the device other than this one, in increasing id order.
std::vector<int32_t> peers();

// The top-level windows of a peer in its z-order; nothing when it did not answer.
std::optional<std::vector<WindowInfo>> windows_of(int32_t pid);
// Sends a message to a peer's window and waits for its result; nothing when the peer
// did not answer (it is gone, or did not answer in time). `data` is the body of a
// WM_COPYDATA message, passed to the receiver as its own copy.
std::optional<LRESULT> send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, const COPYDATASTRUCT* data);
// Posts to a peer's window, or to all its top-level windows for HWND_BROADCAST.
bool post(int32_t pid, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
bool set_foreground(HWND hwnd);

// The device's foreground process: the one whose window came to the front last (recorded in
// ".platform/foreground"), while it still has a foreground window; otherwise the newest peer
// that has one. 0 when no process has a foreground window.
int32_t foreground_process();
// The process that comes to the front when the noted one has closed its last window or ended:
// the newest (highest id) of the device's processes, this one included, that has a foreground
// window. 0 when none has.
int32_t next_foreground_process();
// A peer's foreground window (null when it has none); nothing when it did not answer.
std::optional<HWND> foreground_of(int32_t pid);
// Remembers this process as the device's foreground process.
void note_foreground();
// The process last remembered as the device's foreground process, whether or not it still
// lives or has a window; pid 0 when none was.
struct Noted {
  int32_t pid = 0;
  uint64_t start = 0;
  bool operator==(const Noted&) const = default;
};
Noted noted_foreground();

// Input and capture for a peer, run on the thread of its foreground window as the testing
// API would: a key pressed and released, a tap at screen coordinates, the screen written as a
// PNG file at a host path. Input is answered once that thread's message loop has dispatched it
// and is idle with nothing left to paint (a modal loop the input opened counts: a menu or a
// message box is then in front), so a capture right after shows what the input did.
enum class Taken {
  yes,
  no,      // the peer has no foreground window, or is gone
  closed,  // the peer closed the connection without an answer: it took the input and ended (the
           // input may have ended it), or it is ending
  late,    // not handled and painted within kSettleTimeoutMs
};
Taken inject_key(int32_t pid, UINT virtual_key);
Taken inject_tap(int32_t pid, POINT screen);
// One stylus message (WM_LBUTTONDOWN, WM_MOUSEMOVE or WM_LBUTTONUP) at screen coordinates: a
// drag or a hold is made of several, with time between them as the caller waits. Settle::no
// answers as soon as the message is queued: the strokes of a drag follow each other as a
// moving stylus does, not each after the program has drawn the last one.
enum class Settle { no, yes };
Taken inject_stylus(int32_t pid, UINT message, POINT screen, Settle settle);
bool capture_screen(int32_t pid, const std::string& host_path);

// Connects the window system to the other processes; done when the library loads.
void install_hooks();
// Starts listening (once per process and device root).
void ensure_listening();

}  // namespace xproc
