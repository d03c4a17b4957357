// The main form's panels on the stand-in: the gap, icon-size and background panels store each
// change and make the icon grid lay itself out again, and the focus walks the panels.
#include "ProgramFixture.h"

#include <program/FormBackground.h>
#include <program/MainPanels.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

// The UTF-16 form of the path that make_panels() writes to the device, used as the expected stored
// value in the cases where the background must stay as it was.
const char16_t kBeach[] = u"\\My Documents\\Pictures\\beach.jpg";

class MainPanelsTest : public ProgramFixture {
 protected:
  // The panels were built on *form_, so they are released before the base fixture takes down its
  // own part. Tests that loop have already emptied these pointers, and resetting an empty one does
  // nothing.
  void TearDown() override {
    size_.reset();
    background_.reset();
    indent_.reset();
    ProgramFixture::TearDown();
  }
  // The four panels of the main form, the grid focused.
  void make_panels(int gap = 4, bool large = false, const std::string& background = "") {
    // Two pictures in one folder, so that Down in the background form has a next file to reach:
    // beach.jpg, then dunes.bmp.
    dev_.write_file("\\My Documents\\Pictures\\beach.jpg", "picture");
    dev_.write_file("\\My Documents\\Pictures\\dunes.bmp", "picture");
    make_model(numbered_items(12), gap, large, background);
    load_skin();
    // The grid comes first, then gap, background and icon size. The walk test expects Down to
    // visit the panels in this same order and then return to the grid.
    make_icons();
    indent_ = std::make_unique<PanelIndent>(*form_, u"panelIndent", Control::kKindNamed);
    background_ = std::make_unique<PanelBackground>(*form_, u"panelBackground", Control::kKindNamed);
    size_ = std::make_unique<PanelIconSize>(*form_, u"panelIconSize", Control::kKindNamed);
    icons_->set_focus();
    ht::run_until_idle();
  }
  std::string focused() {
    Control* focus = form_->get_focused();
    return focus ? narrow(focus->name()) : "none";
  }
  // Counts how often the grid's update line stands in the log. The log is searched as raw UTF-16
  // bytes, so the needle is encoded the same way and loses its first two bytes, the byte order
  // mark, which would not occur in mid-text. The count runs from the start of the log, so callers
  // compare it with an earlier count.
  int layouts() {
    const std::string text = log();
    const std::string line = skin_test::utf16_file(u"PanelIcons::GridIcons::update()").substr(2);
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
  }
  void log_on() {
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
    get_log();
  }
  // Saves first, so the text returned holds the settings as they are now and not as they were last
  // written.
  std::string launch_file() {
    model_->save();
    return dev_.read_file(kLaunchIni);
  }
  // Where the background form's button will be: a form made once to look.
  Point background_button(int which) {
    // Needs make_panels() to have run, for form_ and properties_. The probe lives only for this
    // call; what remains is the middle of the button in screen coordinates, which is what a tap
    // takes.
    FormBackground probe(form_.get(), properties_, u"");
    ht::run_until_idle();
    FormBackground::PanelButtons& b = probe.buttons();
    // The cast gives the conditional the common type Control&. A value other than 0 or 1 picks the
    // none button.
    Control& button = which == 0 ? static_cast<Control&>(b.ok()) : which == 1 ? b.cancel() : b.none();
    POINT p{button.position().x + button.size().x / 2, button.position().y + button.size().y / 2};
    ClientToScreen(probe.get_window(), &p);
    return Point{p.x, p.y};
  }

  std::unique_ptr<PanelIndent> indent_;
  std::unique_ptr<PanelBackground> background_;
  std::unique_ptr<PanelIconSize> size_;
};

// The three values differ from make_panels()'s defaults, so a panel that ignored the settings
// would show. The cell is the large icon's 32 pixels plus the gap of 7, which is 39.
TEST_F(MainPanelsTest, BuildingThePanelsShowsTheSettingsAndWritesNothing) {
  make_panels(7, true, "\\My Documents\\Pictures\\beach.jpg");
  EXPECT_EQ(indent_->spin().get_value(), 7);
  EXPECT_TRUE(size_->check_box().is_checked());
  EXPECT_EQ(background_->frame().get_text(), u"beach");
  EXPECT_EQ(grid().cell_size(), 32 + 7);
  // Every write of the settings marks the model changed.
  EXPECT_FALSE(model_->is_dirty());
}

TEST_F(MainPanelsTest, TheGapSpinStoresEachStepAndWrapsRound) {
  // The gap runs from 1 to 15: two steps inside the range, then one past each end. A small cell is
  // 16 plus the gap, so going from 4 to 5 makes it 21.
  struct Case {
    int gap;
    unsigned key;
    int stored;
  } cases[] = {
      {4, VK_RIGHT, 5},
      {4, VK_LEFT, 3},
      {1, VK_LEFT, 15},
      // The spin wraps round at its maximum.
      {15, VK_RIGHT, 1},
  };
  for (const Case& c : cases) {
    make_panels(c.gap);
    log_on();
    const int before = layouts();
    indent_->set_focus();
    press(c.key);
    EXPECT_EQ(model_->settings().get_indent(), c.stored) << c.gap;
    EXPECT_EQ(indent_->spin().get_value(), c.stored) << c.gap;
    EXPECT_EQ(grid().cell_size(), 16 + c.stored) << c.gap;
    EXPECT_EQ(layouts(), before + 1) << c.gap;
    EXPECT_TRUE(dev_.exists("\\Program Files\\Halvane\\settings.ini"));
    EXPECT_NE(launch_file().find("indent=\"" + std::to_string(c.stored) + "\""), std::string::npos) << c.gap;
    // Each turn builds everything anew, so the panels and the grid go before the form they stand
    // on, and the model goes last.
    size_.reset();
    background_.reset();
    indent_.reset();
    icons_.reset();
    form_.reset();
    model_.reset();
  }
}

TEST_F(MainPanelsTest, TheLargeIconsBoxStoresItsStateAndTheGridLosesColumns) {
  make_panels(4, false);
  const int small_columns = grid().get_column_count();
  size_->set_focus();
  press(VK_RETURN);
  EXPECT_TRUE(size_->check_box().is_checked());
  EXPECT_TRUE(model_->settings().get_large_icons());
  // 32 + 4, where the small icons had 16 + 4 = 20; wider cells in the same grid leave room for
  // fewer columns. The second Return must bring back the first count.
  EXPECT_EQ(grid().cell_size(), 36);
  EXPECT_LT(grid().get_column_count(), small_columns);
  EXPECT_NE(launch_file().find("largeicon=\"true\""), std::string::npos);
  press(VK_RETURN);
  EXPECT_FALSE(model_->settings().get_large_icons());
  EXPECT_EQ(grid().get_column_count(), small_columns);
  EXPECT_NE(launch_file().find("largeicon=\"false\""), std::string::npos);
}

TEST_F(MainPanelsTest, TheBackgroundFormsAnswerIsStoredShownAndLaysTheGridOut) {
  struct Case {
    const char* what;
    int button;  // 0 btnOk, 1 btnCancel, 2 btnNone; -1: the action key on the second file
    std::string start;
    std::u16string stored;
    std::u16string shown;
  } cases[] = {
      {"cancelled", 1, "\\My Documents\\Pictures\\beach.jpg", kBeach, u"beach"},
      {"none", 2, "\\My Documents\\Pictures\\beach.jpg", u"", u""},
      {"ok on the opening file", 0, "\\My Documents\\Pictures\\beach.jpg", kBeach, u"beach"},
      {"the action key on the next file", -1, "\\My Documents\\Pictures\\beach.jpg",
       u"\\My Documents\\Pictures\\dunes.bmp", u"dunes"},
      {"cancelled with no background", 1, "", u"", u""},
  };
  for (const Case& c : cases) {
    make_panels(4, false, c.start);
    // Found before the count is taken, so that nothing the probe form does can add to it. The key
    // case has no button and leaves the point unused.
    const Point button = c.button >= 0 ? background_button(c.button) : Point{};
    log_on();
    const int before = layouts();
    background_->set_focus();
    // Right anywhere in the panel opens the form; the input after it goes to the form.
    ht::press_key(nullptr, VK_RIGHT);
    if (c.button >= 0) {
      ht::tap(button.x, button.y);
    } else {
      // The form opens on the current background, beach.jpg, so one Down reaches dunes.bmp and
      // Return answers with it.
      ht::press_key(nullptr, VK_DOWN);
      ht::press_key(nullptr, VK_RETURN);
    }
    gallery_test::pump_input();
    EXPECT_EQ(narrow(model_->settings().get_background()), narrow(c.stored)) << c.what;
    EXPECT_EQ(narrow(background_->frame().get_text()), narrow(c.shown)) << c.what;
    // Exactly one layout for every answer, cancelling included: the panel handles the unchanged
    // path like a new one.
    EXPECT_EQ(layouts(), before + 1) << c.what;
    // Stored even when unchanged.
    EXPECT_TRUE(model_->is_dirty()) << c.what;
    // Once the form has closed, the focus is back on the panel's own button.
    EXPECT_TRUE(background_->button().is_focused()) << c.what;
    size_.reset();
    background_.reset();
    indent_.reset();
    icons_.reset();
    form_.reset();
    model_.reset();
  }
}

TEST_F(MainPanelsTest, UpAndDownWalkThePanelsAndTheGridPassesDownOnlyOnItsLastRow) {
  make_panels();
  // Twelve small icons in one row of eleven and one more: Down on row 0 moves within the grid.
  ASSERT_EQ(grid().get_column_count(), 11);
  // The steps build on one another, each starting where the last one ended. Items 0 to 10 fill row
  // 0 and item 11 stands alone on row 1. Down from item 0 lands on 11; Down from item 1 would be
  // 12, which does not exist, and also lands on 11. Coming back to the grid from the last panel
  // starts at item 0 again, and Up on row 0 stays there.
  struct Step {
    unsigned key;
    const char* focus;
    int item;  // the grid's current item, -1: none
  } steps[] = {
      {VK_DOWN, "panelIcons", 11},    {VK_DOWN, "panelIndent", -1}, {VK_DOWN, "panelBackground", -1},
      {VK_DOWN, "panelIconSize", -1}, {VK_DOWN, "panelIcons", 0},   {VK_UP, "panelIcons", 0},
      {VK_RIGHT, "panelIcons", 1},    {VK_DOWN, "panelIcons", 11},  {VK_UP, "panelIcons", 0},
  };
  for (const Step& s : steps) {
    press(s.key);
    EXPECT_EQ(focused(), s.focus) << s.key;
    EXPECT_EQ(current_index(), s.item) << s.key;
  }
  // Walking with the arrows only moves the focus; the items keep their order.
  EXPECT_EQ(order(*model_), "0 1 2 3 4 5 6 7 8 9 10 11");
}

}  // namespace
