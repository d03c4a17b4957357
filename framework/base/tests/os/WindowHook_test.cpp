#include <base/os/WindowHook.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

LRESULT CALLBACK original_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER || message == WM_DESTROY) g_log.push_back("original " + std::to_string(message));
  if (message == WM_USER) return 7;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND make_window() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = original_proc;
  wc.lpszClassName = u"WindowHookTest";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"WindowHookTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// A hook that logs, optionally consumes with a result, and runs an action on WM_USER.
class TestHook : public WindowHook {
 public:
  TestHook(std::string name, bool consume = false, LRESULT result = 0)
      : name_(std::move(name)), consume_(consume), result_(result) {}
  std::function<void()> action;
  LRESULT on_message(UINT message, WPARAM, LPARAM, bool& pass_on) override {
    if (message != WM_USER && message != WM_DESTROY) return 0;
    g_log.push_back(name_ + " " + std::to_string(message));
    if (message == WM_USER && action) action();
    if (consume_) pass_on = false;
    return result_;
  }

 private:
  std::string name_;
  bool consume_;
  LRESULT result_;
};

class WindowHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = make_window();
    ASSERT_TRUE(window_);
    g_log.clear();
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  WNDPROC current_proc() const { return reinterpret_cast<WNDPROC>(GetWindowLongW(window_, GWL_WNDPROC)); }
  using Log = std::vector<std::string>;
  HWND window_ = nullptr;
};

const std::string kUser = std::to_string(WM_USER);
const std::string kDestroy = std::to_string(WM_DESTROY);

TEST_F(WindowHookTest, LastAttachedSeesFirstAndTheOwnProcedureRunsOnceAfterAll) {
  TestHook a("a"), b("b");
  a.attach(window_);
  EXPECT_EQ(current_proc(), &WindowHookRegistry::window_proc);
  b.attach(window_);
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), 7);
  EXPECT_EQ(g_log, (Log{"b " + kUser, "a " + kUser, "original " + kUser}));
  b.detach();
  b.detach();  // not attached: nothing
  EXPECT_EQ(b.get_window(), nullptr);
  EXPECT_EQ(current_proc(), &WindowHookRegistry::window_proc);
  a.detach();
  // The procedure saved at the first attach is back.
  EXPECT_EQ(current_proc(), &original_proc);
}

TEST_F(WindowHookTest, EveryHookSeesAConsumedMessageAndTheEarliestAttachedResultWins) {
  struct Case {
    bool a_consumes, b_consumes;
    LRESULT expected;
    bool original_runs;
  } cases[] = {{true, true, 1, false}, {false, true, 2, false}, {true, false, 1, false}, {false, false, 7, true}};
  for (auto& c : cases) {
    TestHook a("a", c.a_consumes, 1), b("b", c.b_consumes, 2);
    a.attach(window_);
    b.attach(window_);
    g_log.clear();
    EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), c.expected);
    Log expected{"b " + kUser, "a " + kUser};
    if (c.original_runs) expected.push_back("original " + kUser);
    EXPECT_EQ(g_log, expected);
  }
  EXPECT_EQ(current_proc(), &original_proc);  // both went with their scope
}

TEST_F(WindowHookTest, DestroyDetachesEveryHookAndRestoresTheProcedure) {
  for (bool consume : {false, true}) {
    if (!IsWindow(window_)) window_ = make_window();
    TestHook a("a"), b("b", consume);
    a.attach(window_);
    b.attach(window_);
    g_log.clear();
    DestroyWindow(window_);
    Log expected{"b " + kDestroy, "a " + kDestroy};
    if (!consume) expected.push_back("original " + kDestroy);
    EXPECT_EQ(g_log, expected) << "consume " << consume;
    EXPECT_EQ(a.get_window(), nullptr);
    EXPECT_EQ(b.get_window(), nullptr);
  }
}

TEST_F(WindowHookTest, HooksChangingTheListInTheMiddleOfAMessage) {
  // b (offered first) detaches a: a is skipped for this message; a hook attached meanwhile
  // waits for the next one.
  auto a = std::make_unique<TestHook>("a");
  TestHook b("b"), late("late");
  a->attach(window_);
  b.attach(window_);
  b.action = [&] {
    a.reset();
    late.attach(window_);
  };
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), 7);
  EXPECT_EQ(g_log, (Log{"b " + kUser, "original " + kUser}));
  b.action = nullptr;
  g_log.clear();
  SendMessageW(window_, WM_USER, 0, 0);
  EXPECT_EQ(g_log, (Log{"late " + kUser, "b " + kUser, "original " + kUser}));

  // The last hooks leaving during a message still let the saved procedure answer it.
  late.action = [&] {
    late.detach();
    b.detach();
  };
  g_log.clear();
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), 7);
  EXPECT_EQ(g_log, (Log{"late " + kUser, "original " + kUser}));
  EXPECT_EQ(current_proc(), &original_proc);
}

TEST_F(WindowHookTest, AttachingElsewhereLeavesTheFirstWindow) {
  HWND other = make_window();
  TestHook a("a");
  a.attach(window_);
  a.attach(other);
  EXPECT_EQ(current_proc(), &original_proc);
  EXPECT_EQ(a.get_window(), other);
  a.detach();
  DestroyWindow(other);
}

// A plain subclass made after the hooks, as code that knows nothing of them would make one.
WNDPROC g_saw = nullptr;
LRESULT CALLBACK later_subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER) g_log.push_back("later " + std::to_string(message));
  return CallWindowProcW(g_saw, hwnd, message, wparam, lparam);
}

TEST_F(WindowHookTest, DetachUnderALaterSubclassLeavesTheChainWhole) {
  ShowWindow(window_, SW_SHOW);
  auto paint_validates = [&] {
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    return !GetUpdateRect(window_, nullptr, FALSE);
  };
  TestHook a("a"), b("b");
  a.attach(window_);
  b.attach(window_);
  g_saw = reinterpret_cast<WNDPROC>(SetWindowLongW(window_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&later_subclass)));
  b.detach();
  a.detach();
  EXPECT_EQ(current_proc(), &later_subclass);
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), 7);
  EXPECT_EQ(g_log, (Log{"later " + kUser, "original " + kUser}));
  EXPECT_TRUE(paint_validates());

  // A hook attached meanwhile sits under the later subclass.
  a.attach(window_);
  g_log.clear();
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), 7);
  EXPECT_EQ(g_log, (Log{"later " + kUser, "a " + kUser, "original " + kUser}));
  a.detach();

  // The later subclass goes, putting back what it saw: the window answers as before.
  SetWindowLongW(window_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_saw));
  g_log.clear();
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), 7);
  EXPECT_EQ(g_log, (Log{"original " + kUser}));
  EXPECT_TRUE(paint_validates());
  EXPECT_EQ(current_proc(), &original_proc);

  // Hooks still come and go as usual afterwards; a subclass still on top when the window
  // goes takes the pass-through with it.
  a.attach(window_);
  g_saw = reinterpret_cast<WNDPROC>(SetWindowLongW(window_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&later_subclass)));
  a.detach();
  g_log.clear();
  DestroyWindow(window_);
  EXPECT_EQ(g_log, (Log{"original " + kDestroy}));
  a.attach(window_);
  EXPECT_EQ(a.get_window(), nullptr);
}

}  // namespace
