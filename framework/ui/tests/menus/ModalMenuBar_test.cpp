// A form opened modally from another brings its own device menu, which goes with the form's
// window: once the child closes, the parent's menu bar or soft keys take the input at once,
// although the child object still exists.
#include "support/LoopSteps.h"
#include "support/MenuBarTestSupport.h"

#include <ui/menus/MenuManagerImplPocket.h>
#include <ui/menus/SoftKeyBar.h>

namespace {

using menubar_test::Journal;
using menubar_test::MenuForm;

struct Device {
  const char* name;
  const char* conf;
  Point screen;
};

void PrintTo(const Device& device, std::ostream* out) { *out << device.name; }

HWND bar_of(Form& form) {
  MenuManager* manager = form.window_object().get_menu_manager();
  if (auto* keys = dynamic_cast<SoftKeyBar*>(manager)) return keys->bar_window();
  if (auto* bar = dynamic_cast<MenuManagerImplPocket*>(manager)) return bar->bar_window();
  return nullptr;
}

// The middle of the bar's first button (the left soft key on a Smartphone), on the screen.
POINT first_button(HWND bar) {
  TBBUTTON button{};
  RECT rect{};
  if (!SendMessageW(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button)) ||
      !SendMessageW(bar, TB_GETRECT, static_cast<WPARAM>(button.idCommand), reinterpret_cast<LPARAM>(&rect))) {
    ADD_FAILURE() << "the bar has no first button";
  }
  POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(bar, &middle);
  return middle;
}

class ModalMenuBarTest : public menubar_test::MenuBarFixture, public ::testing::WithParamInterface<Device> {
 protected:
  ModalMenuBarTest() : MenuBarFixture(GetParam().conf, GetParam().screen) {}
};

TEST_P(ModalMenuBarTest, AfterAModalChildClosesTheParentsMenuTakesTheInputAtOnce) {
  MenuForm parent(properties_, &journal_);
  ControlMenuMainImpl parent_menu(parent, u"menu", Control::kKindCode);
  ControlMenuItem parent_item(parent, u"mitParent", u"Parent", 0, u"#smartphone_ok#");
  SetForegroundWindow(parent.get_window());
  settle();
  const HWND parent_bar = bar_of(parent);
  ASSERT_NE(parent_bar, nullptr);

  MenuForm child(properties_, &journal_, &parent, u"FormMenuChild");
  ControlMenuMainImpl child_menu(child, u"menu", Control::kKindCode);
  ControlMenuItem child_item(child, u"mitChild", u"Child", 0, u"#smartphone_ok#");
  HWND child_bar = nullptr;
  {
    loop_test::Steps steps;
    steps.then([&] {
      child_bar = bar_of(child);
      if (child_bar != nullptr && IsWindowVisible(child_bar)) child.close();
    });
    child.do_modal();
    ASSERT_FALSE(steps.timed_out()) << "the child's bar did not show while it ran";
  }
  settle();
  EXPECT_FALSE(IsWindowVisible(child.get_window()));
  EXPECT_FALSE(IsWindowVisible(child_bar));

  const POINT tap = first_button(parent_bar);
  halvane_testing::tap(tap.x, tap.y);
  settle();
  Journal expected{"command mitParent"};
  if (is_smartphone()) {
    halvane_testing::press_key(nullptr, VK_TSOFT1);
    settle();
    expected.push_back("command mitParent");
  }
  EXPECT_EQ(journal_, expected);

  // Shown again, the child's window brings its bar back.
  ShowWindow(child.get_window(), SW_SHOW);
  settle();
  EXPECT_TRUE(IsWindowVisible(child_bar));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ModalMenuBarTest,
    ::testing::Values(
        Device{"smartphone_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", {176, 220}},
        Device{"pocketpc_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", {240, 320}}),
    [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
