// Panels built from skin templates inside a real form: their automatic controls of each kind,
// input passed down through nested panels, events passed up, backgrounds, hit-testing of the
// empty area, Tab through the children and on, and a skin reload.
#include "support/CraftedSkins.h"
#include "support/FormsTestSupport.h"

#include <base/gfx/Canvas.h>

#include <base/os/DeviceCaps.h>
#include <ui/controls/ControlFrame.h>
#include <ui/controls/ControlPanel.h>
#include <ui/controls/ControlPicture.h>
#include <ui/controls/button/ControlActionButton.h>

#include <ui/core/AutomaticControls.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using form_test::Journal;
using forms_test::LoggingForm;
namespace ht = halvane_testing;

constexpr uint32_t kPanelTop = 0x3050C0;
constexpr uint32_t kTemplateBack = 0x30A050;
constexpr uint32_t kTemplateFocus = 0xC0A030;
constexpr uint32_t kOwnFocus = 0xA030A0;
constexpr uint32_t kKey = 0x606060;

class PanelTest : public skin_test::SkinFixture {
 protected:
  PanelTest() : SkinFixture("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n") {}
  void SetUp() override {
    SkinFixture::SetUp();
    using skin_test::bmp;
    using skin_test::solid_bmp;
    dev_.write_file("\\skins\\paneltop.bmp", solid_bmp(8, 8, kPanelTop));
    // Black is transparent: the lower half of the panel's own background lets taps through.
    dev_.write_file("\\skins\\paneltop_1.bmp", bmp(8, 8, [](int, int y) { return y < 4 ? 0xFFFFFFu : 0u; }));
    dev_.write_file("\\skins\\tplback.bmp", solid_bmp(8, 8, kTemplateBack));
    dev_.write_file("\\skins\\tplfocus.bmp", solid_bmp(8, 8, kTemplateFocus));
    dev_.write_file("\\skins\\ownfocus.bmp", solid_bmp(8, 8, kOwnFocus));
    dev_.write_file("\\skins\\key.bmp", solid_bmp(8, 8, kKey));
    dev_.write_file("\\skins\\photo.bmp", solid_bmp(20, 20, 0x20E020));
    ASSERT_TRUE(properties_.load(install("composite"), u"", {240, 320}, {240, 294}));
    factory_ = automatic_control_factory();
    set_automatic_control_factory(create_automatic_control);
    form_ = std::make_unique<LoggingForm>(nullptr, properties_, u"FormPanels", &journal_);
    ShowWindow(form_->get_window(), SW_SHOW);
    ht::run_until_idle();
  }
  void TearDown() override {
    form_.reset();
    set_automatic_control_factory(factory_);
    SkinFixture::TearDown();
  }
  // Put back for the tests after this one.
  AutomaticControlFactory factory_ = automatic_control_factory();
  // Taps a point given in form coordinates.
  void tap(Point p) {
    POINT screen{p.x, p.y};
    ClientToScreen(form_->get_window(), &screen);
    ht::tap(screen.x, screen.y);
    ht::run_until_idle();
  }
  size_t count(const std::string& entry) const { return std::count(journal_.begin(), journal_.end(), entry); }
  uint32_t colour_at(Control& control, Point p) {
    target_.fill(0xFFFFFF);
    CanvasHolder canvas = std::make_unique<Canvas>(target_.dc(), Point{0, 0}, Point{target_.width(), target_.height()});
    control.paint(canvas, {0, 0}, {target_.width(), target_.height()});
    canvas.reset();
    return target_.at(p.x, p.y);
  }

  Properties properties_;
  Journal journal_;
  std::unique_ptr<LoggingForm> form_;
  ht::DibTarget target_{200, 200};
};

TEST_F(PanelTest, ATemplateMakesEachKindOfAutomaticControlAndTheirEventsReachTheForm) {
  ControlPanel panel(*form_, u"pnlMain", Control::kKindNamed);
  Container& inner = panel.inner();
  EXPECT_EQ(inner.get_form_kind(), u"TplMain");
  EXPECT_EQ(inner.get_form(), form_->get_form());
  EXPECT_EQ(panel.get_container(), &inner);

  Control* button = inner.find_control(u"btnAuto");
  Control* frame = inner.find_control(u"frmAuto");
  Control* picture = inner.find_control(u"picAuto");
  auto* nested = dynamic_cast<ControlPanel*>(inner.find_control(u"pnlNested"));
  ASSERT_NE(dynamic_cast<ControlActionButton*>(button), nullptr);
  EXPECT_EQ(dynamic_cast<ControlPicture*>(button), nullptr);
  EXPECT_NE(dynamic_cast<ControlFrame*>(frame), nullptr);
  EXPECT_NE(dynamic_cast<ControlPicture*>(picture), nullptr);
  ASSERT_NE(nested, nullptr);
  // An unknown kind name is skipped.
  EXPECT_EQ(inner.find_control(u"oddAuto"), nullptr);
  EXPECT_EQ(inner.controls().size(), 4u);
  for (Control* control : {button, frame, picture, static_cast<Control*>(nested)}) {
    EXPECT_FALSE(control->wants_focus()) << form_test::narrow(control->name());
  }

  // The nested panel read its own template; everything has form coordinates.
  EXPECT_EQ(nested->inner().get_form_kind(), u"TplNested");
  Control* deep = nested->inner().find_control(u"btnDeep");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(button->position(), (Point{14, 14}));
  EXPECT_EQ(nested->position(), (Point{70, 40}));
  EXPECT_EQ(deep->position(), (Point{75, 42}));

  // Taps travel down through the panels; the clicks travel up to the form.
  tap({20, 20});
  tap({80, 50});
  EXPECT_EQ(count("form: click btnAuto"), 1u);
  EXPECT_EQ(count("form: click btnDeep"), 1u);

  // A larger panel lays the template out again by its anchors.
  panel.set_rect({10, 10}, {160, 80});
  EXPECT_EQ(nested->position(), (Point{110, 40}));
  EXPECT_EQ(deep->position(), (Point{115, 42}));
}

TEST_F(PanelTest, AReloadRecreatesTheAutomaticControlsStillRefusingTheFocus) {
  ControlPanel panel(*form_, u"pnlMain", Control::kKindNamed);
  form_->reload_skin();
  Container& inner = panel.inner();
  EXPECT_EQ(inner.controls().size(), 4u);
  for (Control* control : inner.controls()) EXPECT_FALSE(control->wants_focus()) << form_test::narrow(control->name());
  auto* nested = dynamic_cast<ControlPanel*>(inner.find_control(u"pnlNested"));
  ASSERT_NE(nested, nullptr);
  ASSERT_NE(nested->inner().find_control(u"btnDeep"), nullptr);
  EXPECT_FALSE(nested->inner().find_control(u"btnDeep")->wants_focus());
  tap({80, 50});
  EXPECT_EQ(count("form: click btnDeep"), 1u);
}

TEST_F(PanelTest, ANewLanguageCanSwitchTheTemplateTranslatingItsNameOnce) {
  ControlPanel panel(*form_, u"pnlSwitch", Control::kKindNamed);
  ASSERT_NE(panel.inner().find_control(u"btnDeep"), nullptr);
  // The table maps the template's name, and that name again: only the first step counts.
  dev_.write_file("\\lang\\switch.lng", "TplNested TplPlain\nTplPlain TplMain\n");
  ASSERT_TRUE(properties_.load_language(u"\\lang\\switch.lng"));
  EXPECT_EQ(panel.inner().get_form_kind(), u"TplPlain");
  EXPECT_EQ(panel.inner().find_control(u"btnDeep"), nullptr);
  Control* plain = panel.inner().find_control(u"btnPlain");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->wants_focus());
  EXPECT_EQ(plain->position(), (Point{140, 10}));
}

TEST_F(PanelTest, APanelWhoseTemplateNestsItselfIsLeftEmpty) {
  ControlPanel host(*form_, u"pnlLoopHost", Control::kKindNamed);
  auto* inner = dynamic_cast<ControlPanel*>(host.inner().find_control(u"pnlLoop"));
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->inner().get_form_kind().empty());
  EXPECT_TRUE(inner->inner().controls().empty());
  EXPECT_NE(log().find(skin_test::utf16_file(u"Panel {pnlLoop} template {TplLoop} nests itself\n").substr(2)),
            std::string::npos);
  form_->reload_skin();
  EXPECT_EQ(host.inner().controls().size(), 1u);
}

TEST_F(PanelTest, TheTemplatesBackgroundsWinAndTheFocusedOneDefaultsToTheBackground) {
  ControlPanel main(*form_, u"pnlMain", Control::kKindNamed);
  ControlPanel own(*form_, u"pnlOwn", Control::kKindNamed);
  ControlPanel bare(*form_, u"pnlBare", Control::kKindNamed);
  form_->set_active(true);
  struct Case {
    const char* what;
    ControlPanel* panel;
    Point at;
    uint32_t unfocused;
    uint32_t focused;
  } cases[] = {
      {"template over record", &main, {100, 80}, kTemplateBack, kTemplateFocus},
      {"record, focused defaults to it", &own, {80, 105}, kPanelTop, kPanelTop},
      {"no background", &bare, {170, 105}, 0xFFFFFF, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    c.panel->set_focus();
    EXPECT_TRUE(c.panel->is_focused()) << c.what;
    EXPECT_EQ(colour_at(*c.panel, c.at), c.focused) << c.what;
    form_->set_focus(nullptr);
    EXPECT_EQ(colour_at(*c.panel, c.at), c.unfocused) << c.what;
  }
}

TEST_F(PanelTest, TheEmptyAreaTakesTapsOnlyWhereTheBackgroundIsOpaque) {
  // The device kind is asked once per process (ctest runs each test in its own).
  if (is_smartphone() != static_capability_is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
  ControlPanel own(*form_, u"pnlOwn", Control::kKindNamed);
  ControlPanel bare(*form_, u"pnlBare", Control::kKindNamed);
  ControlActionButton under(*form_, u"btnUnder", Control::kKindNamed);
  // pnlOwn: its child, its opaque upper half, not its transparent lower half.
  EXPECT_TRUE(own.contains_point({15, 105}));
  EXPECT_TRUE(own.contains_point({80, 105}));
  EXPECT_FALSE(own.contains_point({80, 135}));
  // pnlBare: only its child; a tap beside it reaches the button beneath.
  EXPECT_TRUE(bare.contains_point({110, 110}));
  EXPECT_FALSE(bare.contains_point({170, 105}));
  tap({150, 130});
  tap({110, 110});
  EXPECT_EQ(count("form: click btnUnder"), 1u);
  EXPECT_EQ(count("form: click btnPlain"), 1u);
}

TEST_F(PanelTest, TabMovesThroughThePanelsChildrenAndThenOnInTheForm) {
  // The device kind is asked once per process (ctest runs each test in its own).
  if (is_smartphone() != static_capability_is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
  ControlPanel panel(*form_, u"pnlMain", Control::kKindNamed);
  ControlActionButton first(panel.inner(), u"btnFirst", Control::kKindNamed);
  ControlActionButton second(panel.inner(), u"btnSecond", Control::kKindNamed);
  ControlActionButton after(*form_, u"btnAfter", Control::kKindNamed);
  form_->set_active(true);
  panel.set_focus();
  // Focusing the panel focused its first child; automatic controls are passed over.
  EXPECT_TRUE(first.is_focused());
  EXPECT_TRUE(panel.on_key_down(kKeyTab));
  EXPECT_TRUE(second.is_focused());
  // Past the last child the panel leaves the key to the form, which moves on.
  EXPECT_TRUE(form_->on_key_down(kKeyTab));
  EXPECT_TRUE(after.is_focused());
  EXPECT_FALSE(panel.is_focused());
  EXPECT_FALSE(panel.inner().is_active());
  // Focusing a child by the stylus focuses the panel in the form.
  tap({70, 70});
  EXPECT_TRUE(panel.is_focused());
  EXPECT_TRUE(second.is_focused());
}

// Every control in the container and in the panels nested in it.
size_t controls_within(const Container& container) {
  size_t count = 0;
  for (const Control* control : container.controls()) {
    ++count;
    if (const auto* panel = dynamic_cast<const ControlPanel*>(control)) count += controls_within(panel->inner());
  }
  return count;
}

size_t g_made = 0;

Control* counting_factory(const std::u16string& kind_name, Container& container, const std::u16string& control_name,
                          Control::Kind kind) {
  ++g_made;
  return create_automatic_control(kind_name, container, control_name, kind);
}

// Templates that fan out would build exponentially many panels: one form builds at most 4096
// automatic controls across all its nested containers, says so once, and builds as many again
// after a reload, each control once. A sound nesting is built whole.
TEST_F(PanelTest, OneFormBuildsABoundedNumberOfControlsFromTemplatesThatFanOut) {
  form_.reset();
  set_automatic_control_factory(counting_factory);
  const std::u16string line = u"Form {FormFan} reached 4096 automatic controls: further panels stay empty\n";
  auto lines = [&] {
    const std::string all = log(), one = skin_test::utf16_file(line).substr(2);
    size_t count = 0;
    for (size_t at = all.find(one); at != std::string::npos; at = all.find(one, at + 1)) ++count;
    return count;
  };
  struct Case {
    int depth;
    int fan;
    size_t controls;
  } cases[] = {
      {3, 3, 1 + 3 + 9 + 27},
      {18, 2, 4096},
      {1, 4500, 4096},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.depth) + " x " + std::to_string(c.fan);
    Properties properties;
    dev_.write_file("\\skins\\fan.skin", crafted::fan_out_skin(c.depth, c.fan));
    ASSERT_TRUE(properties.load(u"\\skins\\fan.skin", u"", {240, 320}, {240, 294})) << label;
    const size_t before = lines();
    g_made = 0;
    LoggingForm form(nullptr, properties, u"FormFan", nullptr);
    EXPECT_EQ(controls_within(form), c.controls) << label;
    EXPECT_EQ(g_made, c.controls) << label;
    const size_t capped = c.controls == 4096 ? 1 : 0;
    EXPECT_EQ(lines() - before, capped) << label;
    g_made = 0;
    form.reload_skin();
    EXPECT_EQ(controls_within(form), c.controls) << label << ", reloaded";
    EXPECT_EQ(g_made, c.controls) << label << ", reloaded";
    EXPECT_EQ(lines() - before, 2 * capped) << label << ", reloaded";
  }
}

}  // namespace
