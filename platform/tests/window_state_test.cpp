/*
 * Exercises the window manager through the Win32 calls an application makes, and checks both the
 * values returned and the exact order of the messages sent. Most tests run on a fixture that sets
 * up a temporary device and the test window classes. Their windows get handlers that write short
 * text entries to a log, or a recorder attached to them, and the test then compares what was
 * gathered with an expected list. The device tests build a separate device for each configuration,
 * and the last test talks over pipes to a forked process that owns the window being looked at.
 */
#include <platform/shell.h>

#include <future>

#include <poll.h>
#include <unistd.h>

#include "window_test_util.h"
#include "xproc/xproc.h"

using namespace wtest;
using halvane_testing::MessageRecorder;

namespace {

// Members go in reverse order of declaration, so windows_ is torn down while device_ still exists.
// Both are constructed before SetUp runs, so the classes are registered with the device already in
// place.
class WindowState : public ::testing::Test {
 protected:
  void SetUp() override {
    drain();
    register_classes();
  }
  halvane_testing::TempDevice device_;
  Windows windows_;
};

// One direction between this process and a forked one; a read gives up after five seconds.
class Pipe {
 public:
  // Make the pipe before the fork, since the other process gets its ends by inheriting them.
  // Neither process closes the end it doesn't use, so a reader sees no end of file when its peer
  // dies; the timeout in receive is what ends such a wait.
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Sends the raw bytes of the value, so T must be trivially copyable. Window handles cross as
  // plain numbers, with nothing they might point to.
  template <typename T>
  void send(T value) {
    EXPECT_EQ(::write(fds_[1], &value, sizeof value), static_cast<ssize_t>(sizeof value));
  }
  // Gives a zero value on a timeout, an error or a short read, which looks the same as a zero that
  // was really sent. Senders therefore use values other than zero, such as a live handle or the
  // letters 'd' and 'x'.
  template <typename T>
  T receive() {
    T value{};
    pollfd p{fds_[0], POLLIN, 0};
    // The poll has to come first: read would block without limit on an empty pipe, and the ||
    // skips it unless poll reports the descriptor ready.
    if (::poll(&p, 1, 5000) != 1 || ::read(fds_[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value))
      return T{};
    return value;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Turns the rectangle into a vector so that EXPECT_EQ can compare and print it. The last two
// numbers are the right and bottom edges, not a width and height.
std::vector<LONG> rect_of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// This procedure and the next differ just in their answer to WM_USER, 1 or 2, so sending that
// message tells which of them a window is using.
LRESULT CALLBACK proc_one(HWND h, UINT m, WPARAM w, LPARAM l) { return m == WM_USER ? 1 : DefWindowProcW(h, m, w, l); }
LRESULT CALLBACK proc_two(HWND h, UINT m, WPARAM w, LPARAM l) { return m == WM_USER ? 2 : DefWindowProcW(h, m, w, l); }

TEST_F(WindowState, RegisterClassKeepsTheFirstAndUnregisterWaitsForItsWindows) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc_one;
  wc.lpszClassName = u"HalvaneClassTest";
  ASSERT_NE(RegisterClassW(&wc), 0);
  // The second attempt brings a different procedure, so the WM_USER answer of 1 below shows that
  // the failed call left the first registration untouched.
  wc.lpfnWndProc = proc_two;
  wc.lpszClassName = u"halvaneclasstest";  // names ignore case
  // Clears the error so that the check after the next call can't pass on a value left from before.
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND w =
      windows_.add(CreateWindowExW(0, u"HalvaneClassTest", u"t", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(w);
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 1);
  EXPECT_FALSE(UnregisterClassW(u"HalvaneClassTest", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassW(u"HalvaneClassTest", nullptr));
  // The class went with the call before, so a second removal fails and the creation below finds no
  // class.
  EXPECT_FALSE(UnregisterClassW(u"HalvaneClassTest", nullptr));
  EXPECT_EQ(CreateWindowExW(0, u"HalvaneClassTest", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

// The rectangle {3, 4, 53, 34} holds edges, while the create struct holds a position and a size:
// 53 - 3 = 50 wide and 34 - 4 = 30 high. Both creation messages must show these numbers before the
// size and move messages arrive.
TEST_F(WindowState, CreationMessagesCarryTheCreateStruct) {
  Log log;
  Handler h = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_NCCREATE || m == WM_CREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
      // The " params" suffix records that a creation parameter came along, without depending on
      // its value.
      log.add(std::string(m == WM_NCCREATE ? "nccreate " : "create ") + std::to_string(cs->x) + "," +
              std::to_string(cs->y) + "," + std::to_string(cs->cx) + "," + std::to_string(cs->cy) +
              (cs->lpCreateParams ? " params" : ""));
    }
    if (m == WM_SIZE) log.add("size " + std::to_string(LOWORD(l)) + "x" + std::to_string(HIWORD(l)));
    // LOWORD and HIWORD are unsigned, which suits the positions used here; a negative coordinate
    // would be logged as a large number.
    if (m == WM_MOVE) log.add("move " + std::to_string(LOWORD(l)) + "," + std::to_string(HIWORD(l)));
    // An empty result means the handler has only watched the message, and creation goes on as
    // usual.
    return std::nullopt;
  };
  HWND w = windows_.make(h, 0, nullptr, RECT{3, 4, 53, 34});
  EXPECT_EQ(log.take(), (std::vector<std::string>{"nccreate 3,4,50,30 params", "create 3,4,50,30 params", "size 50x30",
                                                  "move 3,4"}));
  EXPECT_TRUE(IsWindow(w));
  // WM_CREATE answering -1 fails the creation; a child needs a parent.
  Handler refuse = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(make_window(refuse), nullptr);
  EXPECT_EQ(make_window({}, WS_CHILD, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(WindowState, TextRoundTripsAndTruncates) {
  HWND w = windows_.add(CreateWindowExW(0, kClass, u"Hello", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  WCHAR buffer[16];
  // The count returned leaves out the terminating null, so "Hello" gives 5.
  EXPECT_EQ(GetWindowTextW(w, buffer, 16), 5);
  EXPECT_EQ(std::u16string(buffer), u"Hello");
  EXPECT_TRUE(SetWindowTextW(w, u"Launcher"));
  EXPECT_EQ(GetWindowTextLengthW(w), 8);
  // A buffer of 4 has room for three characters and the terminator, so "Launcher" is cut to "Lau"
  // and the result is 3.
  EXPECT_EQ(GetWindowTextW(w, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Lau");
  // No window has this handle, and the call answers with an empty length instead of failing hard.
  EXPECT_EQ(GetWindowTextW(reinterpret_cast<HWND>(0x8), buffer, 16), 0);
}

// A window procedure is a plain function pointer and can't capture anything, so the subclass finds
// its log and the procedure it replaced through these globals. The log belongs to the test, so the
// subclassed window has to be destroyed before that log goes out of scope.
Log* subclass_log = nullptr;
WNDPROC subclass_previous = nullptr;
LRESULT CALLBACK subclass_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Logged before the message is passed on, which puts this entry ahead of the one from the
  // replaced procedure.
  if (m == WM_DESTROY) subclass_log->add("subclass destroy");
  return CallWindowProcW(subclass_previous, h, m, w, l);
}

// Counts direct children and doesn't descend: for the family below, P has 2, although G1 lies
// under it as well.
int child_count(HWND hwnd) {
  int n = 0;
  for (HWND h = GetWindow(hwnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) ++n;
  return n;
}

// P with children C1 (whose child is G1) and C2, each logging its WM_DESTROY with the number of
// children it still has, and its WM_NCDESTROY; `on_destroy` runs in a window's WM_DESTROY.
struct DestroyFamily {
  Log log;
  std::map<std::string, HWND> by_name;
  std::function<void(const std::string&)> on_destroy;

  // The handler keeps a pointer to this object, so the family must stay where it is and outlive
  // its windows. The tests destroy the whole tree before the family goes out of scope.
  HWND make(Windows& windows, const std::string& name, DWORD style, HWND parent) {
    HWND h = windows.make(
        [this, name](HWND self, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
          if (m == WM_DESTROY) {
            // The entry, with its count, is written before on_destroy runs. That way "P:D2" still
            // shows both children even when the callback goes on to destroy one of them.
            log.add(name + ":D" + std::to_string(child_count(self)));
            if (on_destroy) on_destroy(name);
          }
          if (m == WM_NCDESTROY) log.add(name + ":NC");
          return std::nullopt;
        },
        style, parent);
    by_name[name] = h;
    return h;
  }
  // Parents have to be made before their children. C1 is made before C2, which puts it higher
  // among the siblings and so earlier in the destruction order.
  void build(Windows& windows) {
    HWND p = make(windows, "P", WS_VISIBLE, nullptr);
    HWND c1 = make(windows, "C1", WS_CHILD | WS_VISIBLE, p);
    make(windows, "G1", WS_CHILD | WS_VISIBLE, c1);
    make(windows, "C2", WS_CHILD | WS_VISIBLE, p);
  }
};

// As on the device: a window hears WM_DESTROY while all its children still exist, then each
// child goes the same way, top first; its WM_NCDESTROY comes after its children's. Owned
// windows go before their owner, and each window hears its messages through the procedure it
// has then.
TEST_F(WindowState, DestroyWindowGoesDownTheTreeAndToleratesStaleHandles) {
  DestroyFamily family;
  family.build(windows_);
  HWND parent = family.by_name["P"], child1 = family.by_name["C1"];
  // Without WS_CHILD the window passed as parent becomes the owner. O is thus not among the
  // children of P, whose count stays at 2.
  HWND owned = family.make(windows_, "O", 0, parent);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), parent);
  EXPECT_EQ(GetParent(owned), parent);
  subclass_log = &family.log;
  subclass_previous =
      reinterpret_cast<WNDPROC>(SetWindowLongW(parent, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&subclass_proc)));
  // Throws away whatever was logged so far, so that the next take holds the destruction alone.
  family.log.take();
  EXPECT_TRUE(DestroyWindow(parent));
  // The owned window is finished completely before P hears anything. The subclass entry comes just
  // before "P:D2" because both stem from one message, and "P:NC" closes the list once C1 and C2
  // are gone.
  EXPECT_EQ(family.log.take(), (std::vector<std::string>{"O:D0", "O:NC", "subclass destroy", "P:D2", "C1:D1", "G1:D0",
                                                         "G1:NC", "C1:NC", "C2:D0", "C2:NC", "P:NC"}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child1));
  EXPECT_FALSE(IsWindow(owned));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // From here on the stale handle is passed to calls that must turn it down quietly, with zero or
  // FALSE.
  EXPECT_EQ(SendMessageW(parent, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(parent, WM_USER, 0, 0));
  EXPECT_EQ(GetWindowLongW(parent, GWL_STYLE), 0);
  // Destroying itself again from its own WM_DESTROY is harmless.
  HWND again = windows_.make([](HWND self, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_DESTROY) {
      // The inner call reports success but must not send WM_DESTROY again, or this handler would
      // call itself without end.
      EXPECT_TRUE(DestroyWindow(self));
    }
    return std::nullopt;
  });
  EXPECT_TRUE(DestroyWindow(again));
  EXPECT_FALSE(IsWindow(again));
}

// Framework code tears its child windows down in its own WM_DESTROY: whatever a handler
// destroys goes at once, and the walk passes over it later.
TEST_F(WindowState, WindowsDestroyedFromInsideADestroyGoOnce) {
  // Without interference the order is P, C1, G1, C2, and three of the cases keep exactly that log:
  // P destroying C1 and C1 destroying G1 merely do early what comes next, and G1 destroying P
  // finds P already going. In the other two, C2 moves forward to the point of the call. When C1
  // destroys it, for example, "C2:D0" and "C2:NC" follow "C1:D1" directly, and the walk from P
  // doesn't repeat them.
  struct Case {
    const char* in;        // whose WM_DESTROY destroys
    const char* destroys;  // which window
    std::vector<std::string> expected;
  } cases[] = {
      {"P", "C1", {"P:D2", "C1:D1", "G1:D0", "G1:NC", "C1:NC", "C2:D0", "C2:NC", "P:NC"}},
      {"P", "C2", {"P:D2", "C2:D0", "C2:NC", "C1:D1", "G1:D0", "G1:NC", "C1:NC", "P:NC"}},
      {"C1", "C2", {"P:D2", "C1:D1", "C2:D0", "C2:NC", "G1:D0", "G1:NC", "C1:NC", "P:NC"}},
      {"C1", "G1", {"P:D2", "C1:D1", "G1:D0", "G1:NC", "C1:NC", "C2:D0", "C2:NC", "P:NC"}},
      {"G1", "P", {"P:D2", "C1:D1", "G1:D0", "G1:NC", "C1:NC", "C2:D0", "C2:NC", "P:NC"}},
  };
  for (auto& c : cases) {
    DestroyFamily family;
    family.build(windows_);
    // Set after the family is built, so by_name already holds the handles that the callback looks
    // up.
    family.on_destroy = [&](const std::string& name) {
      if (name == c.in) DestroyWindow(family.by_name[c.destroys]);
    };
    EXPECT_TRUE(DestroyWindow(family.by_name["P"]));
    EXPECT_EQ(family.log.take(), c.expected) << c.in << " destroys " << c.destroys;
    for (auto& [name, h] : family.by_name) EXPECT_FALSE(IsWindow(h)) << name;
  }
}

TEST_F(WindowState, RectanglesAndCoordinateMapping) {
  HWND parent = windows_.make({}, WS_VISIBLE, nullptr, RECT{10, 20, 110, 120});
  HWND child = windows_.make({}, WS_CHILD | WS_VISIBLE, parent, RECT{5, 6, 35, 46});
  RECT r;
  // The child's rectangle counts from its parent's corner at (10, 20), so {5, 6, 35, 46} becomes
  // {15, 26, 45, 66} on the screen.
  GetWindowRect(child, &r);
  EXPECT_EQ(rect_of(r), (std::vector<LONG>{15, 26, 45, 66}));
  GetClientRect(child, &r);
  EXPECT_EQ(rect_of(r), (std::vector<LONG>{0, 0, 30, 40}));
  POINT p{1, 2};
  // The child's corner on the screen is (15, 26), so (1, 2) becomes (16, 28). Taking off the
  // parent's (10, 20) then leaves (6, 8).
  ClientToScreen(child, &p);
  EXPECT_EQ((std::vector<LONG>{p.x, p.y}), (std::vector<LONG>{16, 28}));
  ScreenToClient(parent, &p);
  EXPECT_EQ((std::vector<LONG>{p.x, p.y}), (std::vector<LONG>{6, 8}));
  POINT pts[2] = {{0, 0}, {10, 10}};
  // Going from child to parent adds the child's offset (5, 6) to each point.
  MapWindowPoints(child, parent, pts, 2);
  EXPECT_EQ((std::vector<LONG>{pts[0].x, pts[0].y, pts[1].x, pts[1].y}), (std::vector<LONG>{5, 6, 15, 16}));
  EXPECT_EQ(WindowFromPoint(POINT{16, 27}), child);
  // This point lies inside the parent but left of the child, which begins at x = 15.
  EXPECT_EQ(WindowFromPoint(POINT{11, 21}), parent);
  EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);

  // Moves report synchronously, only what changed.
  MessageRecorder rec(child);
  // The size stays 30 by 40 and just the position changes, so WM_SIZE must not appear.
  MoveWindow(child, 7, 8, 30, 40, TRUE);
  EXPECT_EQ(rec.ids({WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_MOVE}));
  rec.clear();
  // SWP_NOMOVE makes the call ignore the two zeros, so the child stays at (7, 8) while its size
  // becomes 50 by 60.
  SetWindowPos(child, nullptr, 0, 0, 50, 60, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(rec.ids({WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_SIZE}));
  EXPECT_EQ(rec.messages().back().message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(rec.messages().back().lparam, MAKELPARAM(50, 60));
  rec.clear();
  // Repeats the current position and size, so neither message is due.
  MoveWindow(child, 7, 8, 50, 60, FALSE);
  EXPECT_TRUE(rec.ids({WM_MOVE, WM_SIZE}).empty());

  // A child made top-level keeps its numbers, which now count from the screen.
  EXPECT_EQ(SetParent(child, nullptr), parent);
  GetWindowRect(child, &r);
  // Position (7, 8) and size 50 by 60 are unchanged, which puts the edges at 57 and 68.
  EXPECT_EQ(rect_of(r), (std::vector<LONG>{7, 8, 57, 68}));
  EXPECT_EQ(GetParent(child), nullptr);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

TEST_F(WindowState, ZOrderOfSiblings) {
  HWND parent = windows_.make();
  HWND a = windows_.make({}, WS_CHILD, parent);
  HWND b = windows_.make({}, WS_CHILD, parent);
  HWND c = windows_.make({}, WS_CHILD, parent);
  // Lists the children from top to bottom. The first check shows that a new child goes below its
  // older siblings, unlike the top-level windows at the end of this test.
  auto order = [&] {
    std::vector<HWND> out;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
  };
  EXPECT_EQ(order(), (std::vector<HWND>{a, b, c}));
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{b, c, a}));
  BringWindowToTop(c);
  EXPECT_EQ(order(), (std::vector<HWND>{c, b, a}));
  // The second argument names the window to be placed behind, so a lands directly below c and {c,
  // b, a} becomes {c, a, b}.
  SetWindowPos(a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{c, a, b}));
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  HWND top1 = windows_.make();
  HWND top2 = windows_.make();
  EXPECT_EQ(GetWindow(top2, GW_HWNDNEXT), top1);  // new top-level windows go on top
}

TEST_F(WindowState, WindowLongs) {
  HWND w = windows_.make({}, WS_VISIBLE | WS_SYSMENU);
  // For a child window the menu argument carries its identifier, which is read back below through
  // GWL_ID.
  HWND child = windows_.add(CreateWindowExW(WS_EX_TOOLWINDOW, kClass, u"", WS_CHILD, 0, 0, 1, 1, w,
                                            reinterpret_cast<HMENU>(77), nullptr, nullptr));
  EXPECT_EQ(GetWindowLongW(child, GWL_ID), 77);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE)), WS_EX_TOOLWINDOW);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), WS_VISIBLE | WS_SYSMENU);
  // The call returns the previous value, which is zero for a window whose user data hasn't been
  // set.
  EXPECT_EQ(SetWindowLongW(w, GWL_USERDATA, 0x1234), 0);
  EXPECT_EQ(GetWindowLongW(w, GWL_USERDATA), 0x1234);
  SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_SYSMENU));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), WS_VISIBLE);
  // Replaced procedures chain through CallWindowProc.
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&proc_two)));
  EXPECT_EQ(old, &test_proc);
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 2);
  // Calls the given procedure directly, whichever one is installed: the answer is 1 although the
  // window now uses proc_two.
  EXPECT_EQ(CallWindowProcW(&proc_one, w, WM_USER, 0, 0), 1);
}

TEST_F(WindowState, VisibilityAndEnabledState) {
  HWND parent = windows_.make({}, 0, nullptr, RECT{0, 0, 100, 100});
  HWND child = windows_.make({}, WS_CHILD | WS_VISIBLE, parent, RECT{0, 0, 50, 50});
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  // The result tells whether the window was visible before, not whether the call worked. It is
  // FALSE the first time and TRUE when repeated.
  EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(parent, SW_SHOW));
  MessageRecorder rec(parent);
  // Here the result tells whether the window was disabled before, so disabling an enabled window
  // gives FALSE.
  EXPECT_FALSE(EnableWindow(parent, FALSE));
  EXPECT_FALSE(IsWindowEnabled(parent));
  EXPECT_TRUE(EnableWindow(parent, FALSE));  // already disabled: no second WM_ENABLE
  EXPECT_EQ(rec.ids({WM_ENABLE}), (std::vector<UINT>{WM_ENABLE}));
  EXPECT_EQ(rec.messages().back().wparam, static_cast<WPARAM>(FALSE));
  // A disabled window swallows taps.
  halvane_testing::run_until_idle();
  MessageRecorder rchild(child);
  // The point lies over the child, which is itself enabled; its disabled parent is enough to keep
  // the tap from it.
  halvane_testing::tap(10, 10);
  halvane_testing::run_until_idle();
  EXPECT_EQ(rchild.count(WM_LBUTTONDOWN), 0u);
  EXPECT_TRUE(EnableWindow(parent, TRUE));
  halvane_testing::tap(10, 10);
  halvane_testing::run_until_idle();
  EXPECT_EQ(rchild.count(WM_LBUTTONDOWN), 1u);
  ShowWindow(parent, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(parent));
}

TEST_F(WindowState, CaptureChangesAreSentAtOnceAndRouteTheStylus) {
  HWND a = windows_.make({}, WS_VISIBLE, nullptr, RECT{0, 0, 50, 50});
  HWND b = windows_.make({}, WS_VISIBLE, nullptr, RECT{100, 100, 150, 150});
  halvane_testing::run_until_idle();
  MessageRecorder ra(a), rb(b);
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  // Nothing held the capture before, so there was no window to tell; the message goes to the one
  // that loses it.
  EXPECT_EQ(ra.count(WM_CAPTURECHANGED), 0u);
  EXPECT_EQ(SetCapture(b), a);
  ASSERT_EQ(ra.ids({WM_CAPTURECHANGED}).size(), 1u);
  // The message names the window taking over. On the plain release further down that value is
  // zero.
  EXPECT_EQ(ra.messages().back().lparam, reinterpret_cast<LPARAM>(b));
  // While b holds the capture a tap over a goes to b, in b's coordinates.
  halvane_testing::tap(10, 20);
  halvane_testing::run_until_idle();
  EXPECT_EQ(ra.count(WM_LBUTTONDOWN), 0u);
  // This is a copy of the recorded messages, so the iterator found below stays valid whatever is
  // recorded later.
  auto downs = rb.messages();
  auto it = std::find_if(downs.begin(), downs.end(), [](auto& m) { return m.message == WM_LBUTTONDOWN; });
  ASSERT_NE(it, downs.end());
  // The tap at (10, 20) less b's corner (100, 100) gives (-90, -80). The signed macros are needed
  // here: LOWORD would read the first number as 65446.
  EXPECT_EQ(GET_X_LPARAM(it->lparam), -90);
  EXPECT_EQ(GET_Y_LPARAM(it->lparam), -80);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(rb.count(WM_CAPTURECHANGED), 1u);
  EXPECT_EQ(rb.messages().back().lparam, 0);
  // A destroyed capture window lets go of it.
  SetCapture(b);
  // The capture was given to b again just before, so the destruction itself has to clear it.
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowState, FocusAndActivationMessages) {
  Log log;
  HWND first = nullptr, second = nullptr, child = nullptr;
  // Looks the handles up by reference, so the three windows must exist before anything is logged:
  // with first still null, a null handle would come out as "first" instead of "none". Creating the
  // two top-level windows hidden puts off their activation until then.
  auto name = [&](HWND h) -> std::string {
    return h == first ? "first" : h == second ? "second" : h == child ? "child" : h ? "?" : "none";
  };
  Handler h = [&](HWND self, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_SETFOCUS) log.add(name(self) + " setfocus from " + name(reinterpret_cast<HWND>(wp)));
    if (m == WM_KILLFOCUS) log.add(name(self) + " killfocus to " + name(reinterpret_cast<HWND>(wp)));
    // A zero low word means the window is being deactivated. The last parameter names the other
    // window of the change, or is null if there is none.
    if (m == WM_ACTIVATE)
      log.add(name(self) + (LOWORD(wp) ? " active, was " : " inactive, now ") + name(reinterpret_cast<HWND>(lp)));
    return std::nullopt;
  };
  first = windows_.make(h, 0);
  second = windows_.make(h, 0);
  child = windows_.make(h, WS_CHILD | WS_VISIBLE, second);
  ShowWindow(first, SW_SHOW);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"first active, was none", "first setfocus from none"}));
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_EQ(GetFocus(), first);
  // Focus on a child of another window activates that window first.
  EXPECT_EQ(SetFocus(child), first);
  // Activating second gives it the focus for a moment before the focus moves on to the child,
  // which is why second both gains and loses it here.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"first inactive, now second", "second active, was first",
                                                  "first killfocus to second", "second setfocus from first",
                                                  "second killfocus to child", "child setfocus from second"}));
  EXPECT_EQ(SetForegroundWindow(first), TRUE);
  EXPECT_EQ(GetForegroundWindow(), first);
  // The activation pair comes before the focus pair, and the focus leaves the child that really
  // had it, not its top-level window.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"second inactive, now first", "first active, was second",
                                                  "child killfocus to first", "first setfocus from child"}));
  EXPECT_EQ(SetFocus(nullptr), first);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"first killfocus to none"}));
  // Disabling or destroying the focus window takes the focus away.
  SetFocus(child);
  log.take();
  EnableWindow(child, FALSE);
  // The focus isn't handed to the parent or to another window, so the log has a loss and no gain.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"child killfocus to none"}));
}

TEST(WindowDevice, CapsAndParametersFollowDeviceConf) {
  // bar is the expected height of the bar at the top in pixels, and it grows with the density: 26
  // at 96 dpi becomes 52 at 192. Cases that don't set os_major expect major version 4.
  struct Case {
    const char* conf;
    int width, height, dpi, bpp;
    const char16_t* platform;
    int bar;
    DWORD major;
  } cases[] = {
      {"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\n", 240, 320, 96, 16, u"PocketPC", 26, 4},
      {"platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=5\n", 176, 220, 96, 16, u"SmartPhone", 20, 5},
      {"platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=32\n", 480, 640, 192, 32, u"PocketPC", 52, 4},
      // Without a density the screen's size gives it, so that the bars scale with the forms.
      {"platform=PocketPC\nscreen=480x640\nbpp=32\n", 480, 640, 192, 32, u"PocketPC", 52, 4},
      {"platform=PocketPC\nscreen=240x320\nbpp=16\n", 240, 320, 96, 16, u"PocketPC", 26, 4},
  };
  for (auto& c : cases) {
    // Each round has a device of its own, destroyed at the end of the round, so no setting carries
    // over to the next case.
    halvane_testing::TempDevice dev(c.conf);
    SCOPED_TRACE(c.conf);
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bpp);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // The first release ended this handle, so a second one fails and asking it for a capability
    // gives 0.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.height);
    // Icons scale with the density: 32 at 96 dpi, and 32 * 192 / 96 = 64 at 192.
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32 * c.dpi / 96);

    WCHAR platform[200];
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, 200, platform, 0));
    EXPECT_EQ(std::u16string(platform), c.platform);
    // Three characters can't hold either platform name, and the call must fail instead of cutting
    // the name short.
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, 3, platform, 0));
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(rect_of(work), (std::vector<LONG>{0, c.bar, c.width, c.height}));

    SIPINFO sip{};
    sip.cbSize = 48;
    ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
    EXPECT_EQ(sip.fdwFlags & SIPF_ON, 0u);
    // The visible desktop also leaves out a strip as high as the bar at the bottom, which the work
    // area above includes. On a 240x320 screen the one ends at 320 - 26 = 294, the other at 320.
    EXPECT_EQ(rect_of(sip.rcVisibleDesktop), (std::vector<LONG>{0, c.bar, c.width, c.height - c.bar}));

    OSVERSIONINFOW version{};
    // The caller has to fill in the size of the structure before the call.
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwMajorVersion, c.major);
  }
}

TEST(WindowDevice, SystemCursors) {
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(wait, nullptr);
  ASSERT_NE(arrow, nullptr);
  EXPECT_NE(wait, arrow);
  // Loading the same cursor again gives the same handle, so handles can be compared to tell
  // cursors apart.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  // SetCursor returns the cursor it replaces; the one found here is put back at the end so that
  // later tests see it unchanged.
  HCURSOR before = SetCursor(wait);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(GetCursor(), arrow);
  SetCursor(before);
}

// Every window of the device is a window to every process: another process's window is one
// while it lives, and its text has a length.
TEST_F(WindowState, AnotherProcessesWindowIsAWindowWhileItLives) {
  xproc::install_hooks();  // other tests put hooks of their own in place
  Pipe to_parent, to_child;
  // The result arrives when the child exits, and the child waits for letters from this test, so
  // the two must run side by side; std::launch::async keeps the start from being put off until
  // get(). The future is declared after the pipes because its destructor waits for the task, which
  // uses them. If a check ends the test early, the child's reads time out and that wait ends too.
  auto child = std::async(std::launch::async, [&] {
    return halvane_testing::run_in_child([&] {
      HWND theirs = make_window({}, 0, nullptr, RECT{0, 0, 10, 10}, kClass, u"Their title");
      to_parent.send(theirs);
      // The exit code tells where the talk broke off: 1 if 'd' didn't come, 2 if 'x' didn't.
      if (to_child.receive<char>() != 'd') return 1;
      DestroyWindow(theirs);
      // Sending the handle a second time reports that the destruction is done, so the parent
      // doesn't look too early.
      to_parent.send(theirs);
      // Waiting here keeps the process alive while the parent checks the handle, so the window is
      // seen to vanish through its destruction and not through the end of its process.
      return to_child.receive<char>() == 'x' ? 0 : 2;
    });
  });
  HWND theirs = to_parent.receive<HWND>();
  ASSERT_NE(theirs, nullptr);
  EXPECT_TRUE(IsWindow(theirs));
  EXPECT_EQ(GetWindowTextLengthW(theirs), 11);
  // A handle of that process that names none of its windows is no window.
  HWND unused = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(theirs) + 0x4000);
  EXPECT_FALSE(IsWindow(unused));
  SetLastError(0);
  EXPECT_EQ(GetWindowTextLengthW(unused), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  // The window goes while its process lives, then the process goes.
  to_child.send('d');
  EXPECT_EQ(to_parent.receive<HWND>(), theirs);
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_EQ(GetWindowTextLengthW(theirs), 0);
  to_child.send('x');
  auto result = child.get();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_FALSE(IsWindow(theirs));
}

}  // namespace
