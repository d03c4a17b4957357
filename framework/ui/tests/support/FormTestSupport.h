// A skin of controls on a device, a form stand-in with a real window, and controls that log.
#pragma once

#include "support/SkinTestSupport.h"

#include <base/os/KeyCodes.h>

#include <ui/core/Container.h>
#include <ui/core/Control.h>
#include <ui/core/FormHost.h>
#include <ui/skin/Properties.h>

#include <platform/gdi.h>
#include <platform/user.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace form_test {

using Journal = std::vector<std::string>;

// Each UTF-16 unit becomes one char, so ASCII names such as u"btnOk" come through whole, while a
// unit above 0xFF loses its high byte. Good enough for journal entries, not for real text
// conversion.
inline std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// What the form's window object will do, reduced to what these tests drive: WM_SIZE lays the
// controls out, WM_PAINT paints them, WM_TIMER, keys and the stylus reach the container.
class TestForm : public FormHost, public Container {
 public:
  // The form is its own host: it passes itself to Container, whose base is constructed after
  // FormHost, and the container then provides the size for the window.
  TestForm(Properties& properties, const std::u16string& form_kind, Journal* journal = nullptr,
           EventHandler* sink = nullptr)
      : Container(this, properties, form_kind, sink), journal_(journal) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = proc;
    window_class.lpszClassName = u"UiTestForm";
    RegisterClassW(&window_class);  // an earlier test's registration stays valid
    const Point size = get_size();
    window = CreateWindowExW(0, u"UiTestForm", u"", WS_POPUP | WS_VISIBLE, 0, 0, size.x, size.y, nullptr, nullptr,
                             nullptr, nullptr);
    // Until this is stored, proc finds no form and leaves the messages sent during
    // CreateWindowExW, the first WM_SIZE among them, to the default handling.
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Does the layout that the WM_SIZE during creation could not do.
    set_rect({0, 0}, size);
  }
  ~TestForm() override {
    // Cleared first, so that the messages DestroyWindow sends go to the default handling and not
    // to a form that is being destroyed.
    SetWindowLongW(window, GWL_USERDATA, 0);
    DestroyWindow(window);
  }

  // RECT wants edges, not a size: position 10,20 with size 30,40 gives 10,20,40,60. FALSE skips
  // the erase, as WM_PAINT fills the clip with the background itself.
  void invalidate(Point position, Point size) override {
    ++invalidations;
    RECT r{position.x, position.y, position.x + size.x, position.y + size.y};
    InvalidateRect(window, &r, FALSE);
  }
  // Ids count up from 1, which leaves 0 free to mean "no timer" in kill_timer. Fractions of a
  // millisecond are dropped, and 0.25 seconds gives 250. Without a callback the timer arrives at
  // proc as WM_TIMER, with this id in wparam.
  uint32_t set_timer(double seconds) override {
    const uint32_t id = ++next_timer_;
    SetTimer(window, id, static_cast<UINT>(seconds * 1000), nullptr);
    return id;
  }
  void kill_timer(uint32_t id) override {
    if (id != 0) KillTimer(window, id);
  }
  // Recorded instead of shown, so no modal loop holds up the test.
  void message_box(const std::u16string& caption, const std::u16string& text) override {
    boxes.emplace_back(caption, text);
  }

  void on_click(Control* sender, const PointerEvent& event) override {
    note("click " + narrow(sender->name()) + " " + std::to_string(event.point.x) + "," + std::to_string(event.point.y));
  }
  void on_command(const std::u16string& command) override { note("command " + narrow(command)); }
  void on_selection_changed(Control* sender) override { note("selection " + narrow(sender->name())); }
  // Column comes before row: column 2 of row 5 in "grid" is logged as "form: cell grid 2,5".
  void on_cell_click(Control* sender, const CellEvent& cell) override {
    note("cell " + narrow(sender->name()) + " " + std::to_string(cell.column) + "," + std::to_string(cell.row));
  }

  HWND window = nullptr;
  // Counts calls, not repaints: Windows may merge several invalid rectangles into one WM_PAINT.
  int invalidations = 0;
  std::vector<std::pair<std::u16string, std::u16string>> boxes;
  Color background{255, 255, 255, 255};

 private:
  void note(const std::string& what) {
    if (journal_) journal_->push_back("form: " + what);
  }
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* form = reinterpret_cast<TestForm*>(GetWindowLongW(window, GWL_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // One unpacking serves two uses: client coordinates for the pointer messages, width and height
    // for WM_SIZE. The macros keep the sign, which matters for a pointer left of or above the
    // window.
    const Point point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    switch (message) {
      case WM_SIZE:
        form->set_rect({0, 0}, point);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        // The canvas spans the whole client area, so controls paint at their usual coordinates and
        // only the clip narrows the work.
        CanvasHolder canvas = std::make_unique<Canvas>(dc, Point{0, 0}, Point{client.right, client.bottom});
        const Point clip{paint.rcPaint.left, paint.rcPaint.top};
        const Point clip_size{paint.rcPaint.right - paint.rcPaint.left, paint.rcPaint.bottom - paint.rcPaint.top};
        fill_rect(canvas, clip, clip_size, form->background);
        form->paint(canvas, clip, clip_size);
        // The canvas was built on dc, so it has to go before EndPaint gives dc back.
        canvas.reset();
        EndPaint(window, &paint);
        return 0;
      }
      case WM_TIMER:
        form->on_timer_message(static_cast<uint32_t>(wparam));
        return 0;
      case WM_KEYDOWN:
        // The result is dropped: a key the container does not take gets no default handling
        // either.
        form->on_key_down(vk_to_key(static_cast<unsigned>(wparam)));
        return 0;
      case WM_KEYUP:
        form->on_key_up(vk_to_key(static_cast<unsigned>(wparam)));
        return 0;
      case WM_LBUTTONDOWN:
        form->on_pointer_down(point, false);
        return 0;
      case WM_MOUSEMOVE:
        form->on_pointer_move(point);
        return 0;
      case WM_LBUTTONUP:
        form->on_pointer_up(point, false);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  Journal* journal_;
  uint32_t next_timer_ = 0;
};

// A control that fills its rectangle and logs what reaches it as "name: what".
class Probe : public Control {
 public:
  Probe(Container& container, const std::u16string& name, Journal* journal = nullptr, Kind kind = kKindNamed)
      : Control(container, name, kind), journal_(journal) {}

  // Logged before the base class acts, so this entry precedes whatever the base handler sets off.
  void on_focus_in() override {
    note("focus in");
    Control::on_focus_in();
  }
  void on_focus_out() override {
    note("focus out");
    Control::on_focus_out();
  }
  // From here to on_context_up the handlers only log; Control's own versions do not run.
  void on_pointer_enter() override { note("enter"); }
  void on_pointer_leave(Control*) override { note("leave"); }
  void on_pointer_move(Point p) override { note("move " + xy(p)); }
  void on_pointer_down(Point p, bool) override { note("down " + xy(p)); }
  void on_pointer_up(Point p, bool flag) override { note("up " + xy(p) + (flag ? " 1" : " 0")); }
  void on_middle_up(Point p, bool flag) override { note("middle up " + xy(p) + (flag ? " 1" : " 0")); }
  void on_context_up(Point p, bool flag) override { note("context up " + xy(p) + (flag ? " 1" : " 0")); }
  void on_timer() override {
    note("timer");
    if (timer_action) timer_action();
  }
  // The comma expression logs and then yields true. With takes_keys off, the && stops first, so a
  // refused key leaves no journal entry.
  bool on_key_down(KeyCode key) override { return takes_keys && (note("key " + std::to_string(key)), true); }
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override {
    note("paint");
    // Runs before the fill, so a change the action makes to `fill` already shows in this paint.
    if (paint_action) paint_action();
    fill_rect(canvas, position(), size(), fill);
    Control::paint(canvas, clip_position, clip_size);
  }
  // Only x decides: a wanted size of 0,50 is ignored in favour of Control's own.
  Point get_design_size() const override { return wanted_size.x != 0 ? wanted_size : Control::get_design_size(); }

  Color fill{0, 0, 255, 255};
  bool takes_keys = false;
  Point wanted_size;
  std::function<void()> timer_action;
  std::function<void()> paint_action;

 private:
  static std::string xy(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  // A control without a name is logged under its path, so its entries can still be told apart.
  void note(const std::string& what) {
    if (journal_) journal_->push_back(narrow(name().empty() ? path() : name()) + ": " + what);
  }
  Journal* journal_;
};

// The smallest composite: a control with an embedded container whose sink it is.
class TestPanel : public Control {
 public:
  TestPanel(Container& container, const std::u16string& name, const std::u16string& form_kind,
            Journal* journal = nullptr)
      : Control(container, name, kKindNamed),
        inner(container.get_form(), container.get_properties(), form_kind, this),
        journal_(journal) {
    // Puts the inner container on the rectangle the control got at construction; later changes go
    // through set_rect.
    inner.set_rect(position(), size());
  }
  // When a child inside takes the focus, the panel has to take it in the outer container too.
  void on_child_focused() override { set_focus(); }
  void on_click(Control* sender, const PointerEvent& event) override {
    if (journal_) journal_->push_back(narrow(name()) + ": click " + narrow(sender->name()));
    // The click is in the journal either way; swallow_clicks only keeps it from Control's
    // handling.
    if (!swallow_clicks) Control::on_click(sender, event);
  }
  void on_focus_in() override {
    Control::on_focus_in();
    inner.set_active(true);
  }
  // Mirrors on_focus_in: the inner container is switched off before the panel itself loses the
  // focus.
  void on_focus_out() override {
    inner.set_active(false);
    Control::on_focus_out();
  }
  bool on_key_down(KeyCode key) override { return inner.on_key_down(key); }
  // Points are passed on unconverted, which works because set_rect gives panel and inner container
  // the same position.
  void on_pointer_down(Point p, bool flag) override { inner.on_pointer_down(p, flag); }
  void on_pointer_up(Point p, bool flag) override { inner.on_pointer_up(p, flag); }
  void set_rect(Point position, Point size) override {
    Control::set_rect(position, size);
    inner.set_rect(position, size);
  }
  Container* get_container() override { return &inner; }

  Container inner;
  bool swallow_clicks = false;

 private:
  Journal* journal_;
};

// The controls skin on a 240 x 320 Pocket PC (or the configuration given), loaded.
class ControlsFixture : public skin_test::SkinFixture {
 protected:
  explicit ControlsFixture(const std::string& conf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n")
      : SkinFixture(conf) {}
  void SetUp() override {
    SkinFixture::SetUp();
    dev_.write_file("\\skins\\focus.bmp", skin_test::solid_bmp(4, 4, 0xFF0000));
    dev_.write_file("\\lang\\test.lng", "Far MAX_SIDE\n");
    // The files above are written first, so they are on the device when the skin loads. The sizes
    // are the screen and its work area, 26 pixels shorter, and stay the same whatever `conf` says.
    // A failed load ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(properties_.load(install("controls"), u"\\lang\\test.lng", {240, 320}, {240, 294}));
  }
  Properties properties_;
  Journal journal_;
};

}  // namespace form_test
