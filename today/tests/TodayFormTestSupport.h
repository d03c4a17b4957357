// The Today item's controls on a form of the shipped skin, inside a window of a stand-in Today
// screen that answers the colour request, with the launch journal to see what was started.
#pragma once

#include "TodayFixture.h"

#include <base/gfx/Canvas.h>
#include <base/os/DeviceCaps.h>
#include <platform/testing.h>
#include <platform/today.h>
#include <platform/user.h>
#include <ui/forms/Form.h>
#include <ui/forms/FormImpl.h>
#include <ui/skin/Properties.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace today_test {

// The Today screen's text colour in these tests.
constexpr COLORREF kTodayText = 0x00563412;  // red 0x12, green 0x34, blue 0x56

inline std::string staged_skin() {
  std::ifstream in(HALVANE_TODAY_SKIN, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == TODAYM_GETCOLOR) return w == TODAYCOLOR_TEXT ? static_cast<LRESULT>(kTodayText) : 0;
  return DefWindowProcW(window, message, w, l);
}

// A zeroed target to paint controls into.
struct Target : halvane_testing::DibTarget {
  Target(int w, int h) : DibTarget(w, h, 0) {}
  CanvasHolder canvas() const { return std::make_unique<Canvas>(dc(), Point{0, 0}, Point{width(), height()}); }
};

class TodayFormFixture : public TodayFixture {
 protected:
  explicit TodayFormFixture(const std::string& extra_conf = "") : TodayFixture(extra_conf) {}

  void SetUp() override {
    TodayFixture::SetUp();
    const std::string skin = staged_skin();
    ASSERT_FALSE(skin.empty()) << HALVANE_TODAY_SKIN;
    dev_.write_file("\\Windows\\OmbrixHalvane.skin", skin);
    Point bar, work;
    get_work_area(bar, work, true);
    ASSERT_TRUE(properties_.load(u"\\Windows\\OmbrixHalvane.skin", u"", screen_size(), work));

    WNDCLASSW host_class{};
    host_class.lpfnWndProc = host_procedure;
    host_class.lpszClassName = u"TodayTestHost";
    RegisterClassW(&host_class);
    WNDCLASSW item_class{};
    item_class.lpfnWndProc = DefWindowProcW;
    item_class.lpszClassName = u"TodayTestItem";
    RegisterClassW(&item_class);
    host_ =
        CreateWindowExW(0, u"TodayTestHost", u"Today", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
    HWND item = CreateWindowExW(0, u"TodayTestItem", u"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 40, host_, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(item, nullptr);
    form_ = std::make_unique<Form>(nullptr, properties_, u"Main", nullptr, new FormImpl(item, false));
  }

  void TearDown() override {
    form_.reset();
    if (host_) DestroyWindow(host_);
  }

  // Journal lines without their time stamps: "VERB\tFILE\tPARAMETERS\tRESULT".
  std::vector<std::string> journal() const {
    std::istringstream in(dev_.exists("\\.platform\\launch.log") ? dev_.read_file("\\.platform\\launch.log") : "");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find('\t') + 1));
    return lines;
  }

  Properties properties_;
  HWND host_ = nullptr;
  std::unique_ptr<Form> form_;
};

}  // namespace today_test
