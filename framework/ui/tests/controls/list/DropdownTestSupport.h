// The dropdown skin on a device: a form that logs the drop-down events reaching it, steps that
// run inside whichever message loop runs innermost, and drop-downs with a hook at opening.
#pragma once

#include "support/FormTestSupport.h"
#include "support/GalleryTestSupport.h"
#include "support/LoopSteps.h"
#include "support/SkinTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/ControlFrame.h>
#include <ui/controls/list/ControlComboBox.h>
#include <ui/controls/list/ControlDropdown.h>
#include <ui/forms/Form.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace dropdown_test {

using form_test::Journal;
using form_test::narrow;

inline const char kPocketPc[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";
inline const char kSmartphone[] = "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n";

// Logs the events a drop-down passes to its form; `on_closed` may act on the close.
class HostForm : public Form {
 public:
  HostForm(Properties& properties, Journal* journal)
      : Form(nullptr, properties, u"FormDropdowns", nullptr), journal_(journal) {}
  void on_click(Control* sender, const PointerEvent&) override { note("click " + narrow(sender->name())); }
  void on_selection_changed(Control* sender) override { note("selection " + who(sender)); }
  void on_cell_click(Control* sender, const CellEvent& cell) override {
    note("cell click " + who(sender) + " " + std::to_string(cell.row));
  }
  void on_dropdown_closed(Control* sender) override {
    note("closed " + who(sender));
    if (on_closed) on_closed();
  }
  std::function<void()> on_closed;

 private:
  // A nameless control is named by its kind record.
  static std::string who(Control* sender) {
    return narrow(sender->name().empty() ? u"[" + sender->path() + u"]" : sender->name());
  }
  void note(const std::string& what) { journal_->push_back(what); }
  Journal* journal_;
};

using Steps = loop_test::Steps;

// Calls `on_open` with the new pop-up before its loop runs: input queued there reaches the loop.
template <class Base>
class Hooked : public Base {
 public:
  using Base::Base;
  ControlDropdown::DropdownForm* create_dropdown(Point position, Point size) override {
    ControlDropdown::DropdownForm* form = Base::create_dropdown(position, size);
    ++opened;
    if (on_open) on_open(*form);
    return form;
  }
  std::function<void(ControlDropdown::DropdownForm&)> on_open;
  int opened = 0;
};

// The plain dropdown: a frame beside the button, an empty pop-up.
class FrameDropdown : public ControlDropdown {
 public:
  FrameDropdown(Container& container, const std::u16string& name, Kind kind)
      : ControlDropdown(container, name, kind), value_(inner(), u"DropEdit", kKindPath) {
    set_rect(position(), size());
  }
  Control* get_value_control() override { return &value_; }
  ControlFrame& value() { return value_; }

 private:
  ControlFrame value_;
};

using TestDropdown = Hooked<FrameDropdown>;
using TestCombo = Hooked<ControlComboBox>;

class DropdownFixture : public skin_test::SkinFixture {
 protected:
  DropdownFixture(const char* conf = kPocketPc, bool smartphone = false, Point screen = {240, 320})
      : SkinFixture(conf), smartphone_(smartphone), screen_(screen) {}
  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    // The device kind is asked once per process (ctest runs each test in its own).
    if (is_smartphone() != smartphone_) GTEST_SKIP() << "an earlier test fixed the device kind";
    gallery_test::draw_pictures(dev_);
    get_work_area(bar_, work_, true);
    ASSERT_TRUE(properties_.load(install("dropdown"), u"", screen_, work_));
    form_ = std::make_unique<HostForm>(properties_, &journal_);
    SetForegroundWindow(form_->get_window());
    halvane_testing::run_until_idle();
    form_->set_active(true);
    halvane_testing::run_until_idle();
  }
  void TearDown() override {
    form_.reset();
    halvane_testing::run_until_idle();
    SkinFixture::TearDown();
  }

 public:
  // A point of the form's client area on the screen.
  POINT on_screen(Point p) const {
    POINT s{p.x, p.y};
    ClientToScreen(form_->get_window(), &s);
    return s;
  }
  void tap_at(Point form_point) const {
    const POINT s = on_screen(form_point);
    halvane_testing::tap(s.x, s.y);
  }

 protected:
  bool smartphone_;
  Point screen_;
  Point bar_, work_;
  Properties properties_;
  Journal journal_;
  std::unique_ptr<HostForm> form_;
};

}  // namespace dropdown_test
