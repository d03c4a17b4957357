// The add-items form on the stand-in's input: the group it opens on, the combo box switching
// groups, the list's keys and taps, and what "btnOk" and "btnCancel" leave in the model; on a
// Pocket PC by taps and on a Smartphone (in a child process, the device kind being fixed per
// process) by keys.
#include "DeviceKindChild.h"
#include "FormsFixture.h"
#include "support/LoopSteps.h"

#include <program/FormApplications.h>

#include <base/os/DeviceCaps.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;
using List = PanelApplication::ListApplication;

const char kPrograms[] = "\\Windows\\Start Menu\\Programs\\";

// The model's items as "type key", in order.
std::vector<std::string> items_of(LauncherModel& model) {
  std::vector<std::string> out;
  for (const Item* item : model.items())
    out.push_back(std::to_string(item->get_type()) + " " + narrow(item->get_key()));
  return out;
}

std::vector<bool> ticks(const GroupSource& source) {
  std::vector<bool> out;
  for (int32_t i = 0; i < source.count(); ++i) out.push_back(source.is_checked(i));
  return out;
}

class FormApplicationsTest : public FormsFixture {
 protected:
  explicit FormApplicationsTest(const std::string& conf = kPocketPc) : FormsFixture(conf) {}
  void SetUp() override {
    FormsFixture::SetUp();
    // Shown as Mail, Notes, Solitaire.
    for (const char* name : {"Notes.lnk", "Mail.lnk", "Games\\Solitaire.lnk"})
      dev_.write_file(kPrograms + std::string(name), "x");
    dev_.write_file("\\My Documents\\letter.txt", "x");
  }
  void TearDown() override {
    applications_.reset();
    FormsFixture::TearDown();
  }
  void open(const std::vector<ItemSource>& items = {}) {
    make_model(items);
    load_forms();
    applications_ = std::make_unique<FormApplications>(form_.get(), properties_);
    bring_up(*applications_);
  }
  List& list() { return applications_->list(); }
  Point cell_middle(int32_t column, int32_t row) {
    return list().get_cell_position(column, row) +
           Point{list().get_cell_size(column, row).x / 2, list().get_cell_size(column, row).y / 2};
  }
  void key(unsigned virtual_key) {
    ht::press_key(nullptr, virtual_key);
    gallery_test::pump_input();
  }

  std::unique_ptr<FormApplications> applications_;
};

TEST_F(FormApplicationsTest, OpensOnTheProgramsGroupWhateverWasChosenLast) {
  make_model({});
  model_->settings().set_group(u"groupSettings");
  load_forms();
  applications_ = std::make_unique<FormApplications>(form_.get(), properties_);
  EXPECT_EQ(list().current_source(), &list().source(kGroupPrograms));
  EXPECT_EQ(model_->settings().get_group(), u"groupPrograms");
  ControlComboBox& combo = applications_->sorting().combo();
  EXPECT_EQ(combo.get_current(), 0);
  EXPECT_EQ(combo.items(), (std::vector<std::u16string>{u"Programs", u"Documents", u"Indicators", u"Settings"}));
  EXPECT_EQ(applications_->get_focused(), &applications_->sorting());
  EXPECT_EQ(list().get_row_count(), 3);
}

TEST_F(FormApplicationsTest, TheComboBoxSwitchesTheGroupShown) {
  open();
  ControlComboBox& combo = applications_->sorting().combo();
  struct Case {
    int32_t index;
    const char16_t* group;
    GroupSource* source;
    int32_t rows;
  } cases[] = {
      {2, u"groupIndicators", &list().source(kGroupIndicators), 5},
      {1, u"groupDocuments", &list().source(kGroupDocuments), 1},
      {3, u"groupSettings", &list().source(kGroupSettings), 12},
      {0, u"groupPrograms", &list().source(kGroupPrograms), 3},
  };
  for (const Case& c : cases) {
    combo.set_current(c.index);
    EXPECT_EQ(model_->settings().get_group(), c.group);
    EXPECT_EQ(list().current_source(), c.source) << c.index;
    EXPECT_EQ(list().get_row_count(), c.rows) << c.index;
  }
}

TEST_F(FormApplicationsTest, KeysOfTheList) {
  open();
  struct Case {
    const char* what;
    int32_t from;  // current row first
    unsigned key;
    int32_t row;  // afterwards; -1 when the focus left the list
    const char16_t* focused;
    std::vector<bool> ticks;
  } cases[] = {
      {"Enter toggles", 1, VK_RETURN, 1, u"panelApplication", {false, true, false}},
      {"Enter again", 1, VK_RETURN, 1, u"panelApplication", {false, false, false}},
      {"Left to the first row", 2, VK_LEFT, 0, u"panelApplication", {false, false, false}},
      {"Right to the last row", 0, VK_RIGHT, 2, u"panelApplication", {false, false, false}},
      {"Down", 0, VK_DOWN, 1, u"panelApplication", {false, false, false}},
      {"Up", 2, VK_UP, 1, u"panelApplication", {false, false, false}},
      {"Up on the first row", 0, VK_UP, -1, u"panelSorting", {false, false, false}},
      {"Down on the last row", 2, VK_DOWN, -1, u"panelButtons", {false, false, false}},
  };
  for (const Case& c : cases) {
    applications_->applications().set_focus();
    list().set_index(c.from);
    key(c.key);
    EXPECT_EQ(list().index(), c.row) << c.what;
    ASSERT_NE(applications_->get_focused(), nullptr) << c.what;
    EXPECT_EQ(narrow(applications_->get_focused()->name()), narrow(c.focused)) << c.what;
    EXPECT_EQ(ticks(list().source(kGroupPrograms)), c.ticks) << c.what;
  }
}

// After a switch to a group with fewer rows than the current row number, Enter toggles
// nothing; an empty group neither.
TEST_F(FormApplicationsTest, EnterOutsideTheRowsTogglesNothing) {
  open();
  applications_->applications().set_focus();
  list().set_index(2);
  applications_->sorting().combo().set_current(1);  // one document
  key(VK_RETURN);
  EXPECT_EQ(ticks(list().source(kGroupDocuments)), std::vector<bool>{false});
}

TEST_F(FormApplicationsTest, ATapOnTheTickColumnTogglesOneOnTheTextOnlySelects) {
  open({{"app_pgm", "%programs%\\Notes.lnk"}});
  EXPECT_EQ(ticks(list().source(kGroupPrograms)), (std::vector<bool>{false, true, false}));
  struct Step {
    int32_t column, row;
    std::vector<bool> ticks;
  } steps[] = {
      {0, 1, {false, false, false}},
      {1, 2, {false, false, false}},
      {0, 2, {false, false, true}},
      {1, 0, {false, false, true}},
  };
  for (const Step& s : steps) {
    tap_on(*applications_, cell_middle(s.column, s.row));
    EXPECT_EQ(list().index(), s.row) << s.column << "," << s.row;
    EXPECT_EQ(ticks(list().source(kGroupPrograms)), s.ticks) << s.column << "," << s.row;
  }
}

// "btnOk" commits every group, those the user did not look at too; "btnCancel" nothing.
TEST_F(FormApplicationsTest, OkCommitsAllFourGroupsCancelNothing) {
  const std::vector<ItemSource> items = {
      {"app_pgm", "%programs%\\Notes.lnk"},
      {"apl_ind", "RAM"},
      {"app_doc", "%my_documents%\\gone.txt"},  // not found, but kept
      {"apl_set", "Clock"},
      {"app_pgm", "%programs%\\Notes.lnk"},
  };
  struct Case {
    const char* button;
    std::vector<std::string> after;
    bool dirty;
  } cases[] = {
      {"btnOk",
       {"4 RAM", "2 %my_documents%\\gone.txt", "5 Clock", "1 %programs%\\Notes.lnk", "1 %programs%\\Mail.lnk",
        "4 Backlight"},
       true},
      {"btnCancel",
       {"1 %programs%\\Notes.lnk", "4 RAM", "2 %my_documents%\\gone.txt", "5 Clock", "1 %programs%\\Notes.lnk"},
       false},
  };
  for (const Case& c : cases) {
    applications_.reset();
    model_.reset();
    open(items);
    list().toggle_row(0);  // Mail
    applications_->sorting().combo().set_current(2);
    list().toggle_row(0);  // Backlight
    FormApplications::PanelButtons& buttons = applications_->buttons();
    ControlActionButton& button = std::string(c.button) == "btnOk" ? buttons.ok() : buttons.cancel();
    // Handled by the form's modal loop, which the tap ends.
    POINT p{middle(button).x, middle(button).y};
    ClientToScreen(applications_->get_window(), &p);
    ht::tap(p.x, p.y);
    loop_test::Steps watchdog(3000);
    applications_->do_modal();
    EXPECT_FALSE(watchdog.timed_out()) << c.button;
    EXPECT_EQ(items_of(*model_), c.after) << c.button;
    EXPECT_EQ(model_->is_dirty(), c.dirty) << c.button;
  }
}

TEST_F(FormApplicationsTest, TheTickColumnIsAsWideAsTheTickPicturesAllow) {
  struct Case {
    const char* skin;
    int32_t width;
  } cases[] = {{"program", 16}, {"forms_plain", 0}};  // 14-pixel ticks and a fifth
  make_model({});
  for (const Case& c : cases) {
    applications_.reset();
    form_.reset();
    load_forms(c.skin);
    applications_ = std::make_unique<FormApplications>(form_.get(), properties_);
    EXPECT_EQ(list().tick_column_width(), c.width) << c.skin;
    EXPECT_EQ(list().get_cell_size(0, 0).x, c.width) << c.skin;
  }
}

// On a Smartphone everything is done by keys: Down goes from the combo box into the list,
// Enter ticks, Down past the last row reaches the buttons, Right and Left walk them and Enter
// presses one.
class FormApplicationsSmartphone : public FormApplicationsTest {
 public:
  FormApplicationsSmartphone() : FormApplicationsTest(kSmartphone) {}
  void TestBody() override {}

  // The faults, each printed.
  int run() {
    SetUp();
    int faults = 0;
    auto check = [&](bool ok, const char* what) {
      if (!ok) std::printf("%s\n", what), ++faults;
    };
    open({{"apl_ind", "RAM"}});
    check(applications_->get_focused() == &applications_->sorting(), "the group panel is focused");
    // From the combo box straight into the list (its arrow button is no stop), then row 1: Notes.
    for (unsigned k : {VK_DOWN, VK_DOWN, VK_RETURN}) key(k);
    check(applications_->get_focused() == &applications_->applications(), "Down reaches the list");
    check(ticks(list().source(kGroupPrograms)) == std::vector<bool>{false, true, false}, "Enter ticks Notes");
    for (unsigned k : {VK_RIGHT, VK_DOWN}) key(k);
    check(applications_->get_focused() == &applications_->buttons(), "Down on the last row reaches the buttons");
    check(applications_->buttons().ok().is_focused(), "btnOk is focused first");
    key(VK_RIGHT);
    check(applications_->buttons().cancel().is_focused(), "Right reaches btnCancel");
    key(VK_RIGHT);
    check(applications_->buttons().ok().is_focused(), "Right wraps round to btnOk");
    ht::press_key(nullptr, VK_RETURN);  // for the modal loop
    loop_test::Steps watchdog(3000);
    applications_->do_modal();
    check(!watchdog.timed_out(), "Enter on btnOk closes the form");
    check(items_of(*model_) == std::vector<std::string>{"4 RAM", "1 %programs%\\Notes.lnk"}, "the tick is committed");
    applications_.reset();
    TearDown();
    return faults;
  }
};

TEST(FormApplicationsOnSmartphone, KeysAlone) {
  expect_no_faults_in_child(
      true, [] { return FormApplicationsSmartphone(); }, [](FormApplicationsSmartphone& test) { return test.run(); },
      "the add-items form on a Smartphone");
}

}  // namespace
