// Test support for the device stand-in. Never included by the system's own code.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <platform/gdi.h>
#include <platform/user.h>

namespace halvane_testing {

// A fresh device in a temporary folder for the life of the object: its root is
// HALVANE_DEVICE, with the standard folders and a device.conf of the given lines. When it goes,
// every process still running on it is ended (and named on standard error) before the folder
// is removed.
class TempDevice {
 public:
  explicit TempDevice(const std::string& conf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n");
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  // Host path of the device root, and of a device path under it ('\' separated).
  const std::string& root() const { return root_; }
  std::string host_path(const std::string& device_path) const;
  // Writes or reads a whole host file under the root.
  void write_file(const std::string& device_path, const std::string& bytes) const;
  std::string read_file(const std::string& device_path) const;
  bool exists(const std::string& device_path) const;

 private:
  std::string root_;
  std::string previous_;
  bool had_previous_ = false;
};

// The tick clock (GetTickCount and everything timed on it): manual until use_real_clock.
void use_manual_clock(uint32_t start_ms = 0);
void advance_clock(uint32_t ms);
void use_real_clock();

// The device path GetModuleFileName(NULL) reports for this process ("" restores the default).
void set_module_path(const std::u16string& device_path);

// Puts what the device's own system brings into the current device, as `device install` does:
// the control panel's library and host program and the document programs in \Windows and the
// document types in HKEY_CLASSES_ROOT, each only where it is missing. False when something could
// not be put.
bool provide_shell_defaults();

// The data of a resource of a named type (type "CEUX", name "HI_RES_AWARE", say) that a module
// (also one loaded only as a data file) carries; false when there is no such module or resource.
bool module_typed_resource(HMODULE module, const std::u16string& type, const std::u16string& name, std::string* data);

// Runs `body` in a forked child process; its return value is the exit code. Waits at most
// `timeout_ms`, then kills the child. `output` is what the child wrote to stdout and stderr.
struct ChildResult {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, 0 when none
  bool timed_out = false;
  std::string output;
};
ChildResult run_in_child(const std::function<int()>& body, int timeout_ms = 30000);

// Runs a program (the device tool, say) while this thread keeps handling its messages, since
// such a program's requests are answered by the foreground window's thread. True when it
// exited with 0 within `timeout_ms`; killed after that.
bool run_program_pumping(const std::string& program, const std::vector<std::string>& arguments, int timeout_ms = 20000);

// A program (`device today`, say) running in the background, headless, with its standard output
// and error written to `output_path`; killed when the object goes.
class BackgroundProgram {
 public:
  // `environment` ("NAME=value") is set over the headless display and the rest of this process's.
  BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& output_path, const std::vector<std::string>& environment = {});
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  std::string output() const;
  // True once the output holds `text`; false when it did not within `timeout_ms`.
  bool wait_for_output(const std::string& text, int timeout_ms = 30000) const;
  bool running() const;

 private:
  std::string output_path_;
  int pid_ = -1;
};

// A top-level window of an X server: where its inside begins on the screen, its size and title
// (for a window of the device, the program's name, a colon and the keys).
struct XWindow {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
  std::string title;
};

// The top-level windows of an X server bottom to top, and the one holding the keyboard focus
// ("0" when none does).
struct XDesktop {
  std::vector<XWindow> windows;
  std::string focus = "0";

  // The window of the program whose title begins with `program` and a colon; null when none.
  const XWindow* find(const std::string& program) const;
  size_t count(const std::string& program) const;
  // That program's window is the top one and holds the focus.
  bool in_front(const std::string& program) const;
  // For a failing test's message.
  std::string describe() const;
};

// An X server of the test's own for tests of the desktop display (Xvfb, which scripts/setup
// installs): on a display number that no other server holds, without network access, ended
// when the object goes.
class XServer {
 public:
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N" while it runs; empty when it could not be started, and then `failure` says why.
  const std::string& display() const { return display_; }
  const std::string& failure() const { return failure_; }
  // Runs `program` (a test's X input driver, say) as a client of this server; true when it
  // exited with 0 within `timeout_ms`. `output` gets what it wrote to its standard output.
  bool run(const std::string& program, const std::vector<std::string>& arguments, std::string* output = nullptr,
           int timeout_ms = 10000) const;
  // What a program of the device needs in its environment ("NAME=value") to show its windows on
  // this server: DISPLAY and HALVANE_DISPLAY=sdl, and for the leak checker of a sanitizer build
  // the memory that libdbus (which SDL loads) keeps to the end.
  std::vector<std::string> program_environment() const;
  // The windows as the tests' X input driver (`driver`, platform/tests/fixtures/xdrive.cpp) lists
  // them; none when it could not.
  XDesktop desktop(const std::string& driver) const;

 private:
  std::string display_;
  std::string failure_;
  std::string folder_;  // the leak checker's suppressions
  int pid_ = -1;
};

// Another process of the device that holds files open and shares them with no one, as a copy or
// backup program may: from construction until release(), `hold_ms` have passed, or any process
// of the device sets the event kReleaseEvent, whichever comes first. One holder at a time.
class FileHolder {
 public:
  static constexpr char16_t kReleaseEvent[] = u"halvane_testing FileHolder release";

  explicit FileHolder(const std::vector<std::u16string>& device_paths, uint32_t hold_ms = 0xFFFFFFFF);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Every file was opened, and is held until the release.
  bool held() const { return held_; }
  // Returns once the files are free again; true when every file had been held.
  bool release();

 private:
  int pid_ = -1;
  bool held_ = false;
};

// Windows and input. Input is queued like the device's: keys for a window (or, when it is
// null, for the focus window of the foreground window), taps at screen coordinates for the
// window under the point or the one holding the capture, resolved when the loop takes them.
void press_key(HWND window, unsigned virtual_key);  // down, then up
void key_down(HWND window, unsigned virtual_key);
void key_up(HWND window, unsigned virtual_key);
void tap(int x, int y);  // down, then up
void stylus_down(int x, int y);
void stylus_move(int x, int y);
void stylus_up(int x, int y);
// The input stays as it is for `ms`: when the loop reaches this point of the input, the manual
// clock moves on by `ms` (a real clock is left alone). stylus_down, hold, stylus_up is a
// tap-and-hold.
void hold(uint32_t ms);
// The input method's result string, as WM_IME_COMPOSITION with GCS_RESULTSTR for the window's
// focus window (null: the foreground's); ImmGetCompositionString then reads it.
void input_method_result(HWND window, const std::u16string& text);

// Translates and dispatches the calling thread's messages until none is left, timers that
// are due included; handles at most `limit`. Returns how many it handled. A WM_QUIT stops it
// and stays queued.
int run_until_idle(int limit = 10000);

// Logs the messages a window receives: subclasses it through GWL_WNDPROC and passes every
// message on. One recorder per window at a time; it puts the procedure back when it goes.
struct RecordedMessage {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
class MessageRecorder {
 public:
  explicit MessageRecorder(HWND window);
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<RecordedMessage> messages() const;
  // The message ids in order, optionally only those in `only`.
  std::vector<UINT> ids(std::initializer_list<UINT> only = {}) const;
  size_t count(UINT message) const;
  void clear();

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  HWND window_;
  WNDPROC previous_;
  mutable std::mutex lock_;
  std::vector<RecordedMessage> messages_;
};

// The sibling steps the XML DOM has taken, over the whole process, to find the nodes that
// Node::child_at and Node::child_count were asked for: what walking a child list costs.
uint64_t xml_index_steps();

// What the folder searches of this process (FindFirstFile with a wildcard, and FindNextFile) do
// while the recorder lives: the folders searched, as device paths in the host's spelling (a
// folder reached through a link under the link's path), one per search; the names read from
// the host's folders, whether they matched or not; the entries handed out. One recorder at a
// time.
class SearchRecorder {
 public:
  SearchRecorder();
  ~SearchRecorder();
  SearchRecorder(const SearchRecorder&) = delete;
  SearchRecorder& operator=(const SearchRecorder&) = delete;

  std::vector<std::u16string> folders() const;
  // The searches of one folder, its name compared without regard to case.
  size_t searches_of(std::u16string_view device_folder) const;
  uint64_t names_read() const;
  uint64_t entries() const;
};

// The text of a message box that MessageBox shows on the calling thread (called from inside its
// loop: a timer or a posted message); empty for any other window.
std::u16string message_box_text(HWND box);

// How far this process's resident memory rises while the object lives: what an operation costs
// at its peak, whatever it frees before it returns. Bytes above the resident memory at
// construction; -1 where the host keeps no peak that a process can reset (Linux's VmHWM and
// /proc/self/clear_refs).
class MemoryPeak {
 public:
  MemoryPeak();
  int64_t rise() const;

 private:
  int64_t start_ = -1;
};

// Menus of this process not yet destroyed (submenus count on their own).
size_t live_menu_count();
// The screen rectangle of an item of a menu that TrackPopupMenuEx shows now on this thread (for
// taps from inside the loop); false when it is not shown or has no such item.
bool menu_item_rect(HMENU menu, int position, RECT* rect);

// What the font code holds on to: face-name matches, faces listed by what they were made
// from, and faces open in all (listed or kept for reuse). Bounded whatever fonts were made.
struct FontCacheCounts {
  size_t matches = 0;
  size_t faces = 0;
  size_t open_faces = 0;
};
FontCacheCounts font_cache_counts();

// The surfaces that top-level windows of this process paint on: one for each such window
// that has painted and not been destroyed.
size_t window_surface_count();

// The screen as the process's visible top-level windows paint it, bottom to top (black where
// no window is): 0x00RRGGBB words, row by row.
struct ScreenShot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  bool operator==(const ScreenShot&) const = default;
};
ScreenShot capture_screen();
// Writes the screen as an RGB PNG file; false when the file cannot be written.
bool save_screen_png(const std::string& host_path);
// Reads a PNG file (a screenshot or a golden image) as 0x00RRGGBB words; false when it cannot.
bool load_png(const std::string& host_path, ScreenShot* picture);
// The largest difference of one colour channel between two 0x00RRGGBB pixels.
int channel_distance(uint32_t a, uint32_t b);

// End-to-end tests drive a device from outside with the device tool (`device_tool`, its host
// path), as a person does, and read what it shows.
// The foreground program's screen by `device shot`, through a file in the device's temp folder;
// empty (width 0) when it could not be taken.
ScreenShot device_shot(const std::string& device_tool, const TempDevice& device);
// The foreground program's screen once it stays the same for a moment, for what changes by
// itself (a refresh, a program coming to the front); empty when it did not settle in
// `timeout_ms`.
ScreenShot settled_device_shot(const std::string& device_tool, const TempDevice& device, int timeout_ms);
// The screen once it has settled into something other than `before`; empty when it did not.
ScreenShot changed_device_shot(const std::string& device_tool, const TempDevice& device, const ScreenShot& before,
                               int timeout_ms);
// The rows at the top of a Today screen that change with the time: the run of the top-left
// pixel's colour down the first column (the task bar) and the run after it (the date line).
int date_band(const ScreenShot& picture);
// Asks `done` every 25 ms until it holds or `timeout_ms` has passed; then its last answer.
bool wait_until(const std::function<bool()>& done, int timeout_ms);
// The device's launch journal; empty before anything was started.
std::string launch_journal(const TempDevice& device);

// A 32-bit top-down DIB section selected into a memory DC, its pixels (0xAARRGGBB words,
// row by row) read and written directly: the target of pixel tests.
class DibTarget {
 public:
  DibTarget(int width, int height, uint32_t fill = 0xFFFFFF);
  ~DibTarget();
  DibTarget(const DibTarget&) = delete;
  DibTarget& operator=(const DibTarget&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t* pixels() const { return pixels_; }
  // The colour at a point, without the fourth byte.
  uint32_t at(int x, int y) const { return pixels_[y * width_ + x] & 0xFFFFFF; }
  void fill(uint32_t colour);
  // Bounds of every pixel whose colour differs from `background` (right and bottom exclusive);
  // all zero when there is none.
  RECT ink(uint32_t background = 0xFFFFFF) const;

 private:
  int width_;
  int height_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  HDC dc_ = nullptr;
  uint32_t* pixels_ = nullptr;
};

}  // namespace halvane_testing

// Drops every cached piece of device state so the next call sees the current HALVANE_DEVICE.
void HalvaneResetDevice();
