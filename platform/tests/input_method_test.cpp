// The input method: result strings typed through the testing API reach the focus window as
// WM_IME_COMPOSITION and are read back with ImmGetCompositionString.
#include <thread>

#include "window_test_util.h"

using namespace wtest;

namespace {

class InputMethod : public ::testing::Test {
 protected:
  void SetUp() override { drain(); }
  halvane_testing::TempDevice device_;
  Windows windows_;
};

// Reads the result string the way a window procedure does: size first, then the bytes.
struct Read {
  LONG size = -100;
  std::u16string text;
};
Read read_result(HWND hwnd) {
  Read r;
  HIMC context = ImmGetContext(hwnd);
  if (!context) return r;
  r.size = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  if (r.size > 0) {
    std::u16string buffer(static_cast<size_t>(r.size) / 2, u'\0');
    LONG got = ImmGetCompositionStringW(context, GCS_RESULTSTR, buffer.data(), static_cast<DWORD>(r.size));
    buffer.resize(static_cast<size_t>(std::max<LONG>(got, 0)) / 2);
    r.text = buffer;
  }
  ImmReleaseContext(hwnd, context);
  return r;
}

TEST_F(InputMethod, ResultStringsArriveInOrderAtTheFocusWindow) {
  std::vector<std::pair<HWND, Read>> seen;
  auto handler = [&](HWND h, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_IME_COMPOSITION && (lp & GCS_RESULTSTR)) seen.emplace_back(h, read_result(h));
    return std::nullopt;
  };
  HWND top = windows_.make(handler);
  HWND child = windows_.make(handler, WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 10, 10});
  SetForegroundWindow(top);
  SetFocus(child);
  // Both are queued before either is taken: each message carries its own text.
  halvane_testing::input_method_result(nullptr, u"(\u00e9%");
  halvane_testing::input_method_result(nullptr, u"");
  halvane_testing::input_method_result(child, u"x");
  halvane_testing::run_until_idle();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, child);
  EXPECT_EQ(seen[0].second.size, 6);  // bytes, no terminator
  EXPECT_EQ(seen[0].second.text, u"(\u00e9%");
  EXPECT_EQ(seen[1].second.size, 0);
  EXPECT_EQ(seen[2].second.text, u"x");
}

TEST_F(InputMethod, NothingIsComposedAndBuffersAreNeverOverrun) {
  // On a thread where nothing was typed there is no text at all.
  std::thread([] {
    HWND fresh = make_window();
    HIMC c = ImmGetContext(fresh);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(ImmGetCompositionStringW(c, GCS_RESULTSTR, nullptr, 0), 0);
    EXPECT_EQ(ImmGetCompositionStringW(c, GCS_COMPSTR, nullptr, 0), 0);
    DestroyWindow(fresh);
  }).join();

  HWND w = windows_.make();
  HIMC context = ImmGetContext(w);
  ASSERT_NE(context, nullptr);

  SetFocus(w);
  halvane_testing::input_method_result(w, u"abc");
  halvane_testing::run_until_idle();
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0);
  char16_t small[4] = {u'-', u'-', u'-', u'-'};
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, small, 4), 4);
  EXPECT_EQ(std::u16string(small, 4), u"ab--");
  // An odd buffer size copies the bytes that fit.
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, small, 3), 3);
  EXPECT_TRUE(ImmReleaseContext(w, context));

  // No context for a window that is not there or not this thread's.
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
  HWND other = nullptr;
  std::thread([&] { other = make_window(); }).join();  // the window dies with its thread
  EXPECT_EQ(ImmGetContext(other), nullptr);
  EXPECT_LT(ImmGetCompositionStringW(nullptr, GCS_RESULTSTR, nullptr, 0), 0);
}

}  // namespace
