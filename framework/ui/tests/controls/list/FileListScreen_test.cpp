// The file list on a real form, on a Pocket PC and on a Smartphone: a folder with subfolders and
// files of several kinds, a file current, taken with `device shot` and compared with its golden
// image (tests/data/screen/filelist_<width>x<height>.png); then the device's own action key on
// that file asks the form to confirm once.
//
// Run with HALVANE_UPDATE_GOLDEN=1 to write the captures as the golden images instead; look at
// the new pictures before committing them.
#include "FileListTestSupport.h"
#include "support/FormsTestSupport.h"
#include "support/GoldenScreen.h"

#include <base/os/DeviceCaps.h>

#include <ui/controls/list/ControlFileList.h>
#include <ui/forms/Form.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using form_test::Journal;
namespace ht = halvane_testing;

struct Screen {
  const char* conf;
  bool smartphone;
  Point size;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.size.x << "x" << screen.size.y; }

class FileListScreenTest : public skin_test::SkinFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  FileListScreenTest() : SkinFixture(GetParam().conf) {}
  void SetUp() override {
    SkinFixture::SetUp();
    quiet_log();
    if (is_smartphone() != GetParam().smartphone) GTEST_SKIP() << "an earlier test fixed the device kind";
    filelist_test::draw_pictures(dev_);
    filelist_test::build_tree(dev_);
    Point bar, work;
    get_work_area(bar, work, true);
    ASSERT_TRUE(properties_.load(install("filelist"), u"", GetParam().size, work));
    form_ = std::make_unique<forms_test::LoggingForm>(nullptr, properties_, u"FormFileList", &journal_);
    list_ = std::make_unique<ControlFileList>(*form_, u"listFile", Control::kKindNamed);
    SetForegroundWindow(form_->get_window());
    ht::run_until_idle();
    form_->set_active(true);
    list_->set_focus();
    ht::run_until_idle();
  }
  void TearDown() override {
    list_.reset();
    form_.reset();
    SkinFixture::TearDown();
  }

  Properties properties_;
  Journal journal_;
  std::unique_ptr<forms_test::LoggingForm> form_;
  std::unique_ptr<ControlFileList> list_;
};

TEST_P(FileListScreenTest, AFolderOnTheScreenMatchesItsGoldenImageAndTheActionKeyConfirms) {
  ControlFileList& list = *list_;
  list.select_path(u"\\My Documents\\photo.JPG", true);
  ASSERT_EQ(list.current_entry().text, u"photo.JPG");
  ASSERT_TRUE(list.vertical_bar().is_visible());  // more rows than fit
  form_->invalidate_all();
  UpdateWindow(form_->get_window());
  ht::run_until_idle();
  RECT window{};
  GetWindowRect(form_->get_window(), &window);

  const Point screen = GetParam().size;
  const std::string name = std::to_string(screen.x) + "x" + std::to_string(screen.y);
  const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/screen/filelist_" + name + ".png";
  const std::string shot_path = dev_.host_path("\\temp\\shot.png");
  ASSERT_TRUE(golden_screen::take(shot_path));
  ht::ScreenShot shot, golden;
  ASSERT_TRUE(golden_screen::load(shot_path, golden_path, screen.x, screen.y, &shot, &golden));
  // The names are text; the icons, the rows' backgrounds and the scroll bar match exactly.
  std::vector<RECT> text_boxes;
  for (int32_t row = list.first_visible_row(); row < list.get_row_count(); ++row) {
    Point position, size;
    list.get_cell_rect(1, row, position, size);
    if (size.y <= 0) break;
    text_boxes.push_back(RECT{window.left + position.x, window.top + position.y, window.left + position.x + size.x,
                              window.top + position.y + size.y});
  }
  golden_screen::expect_same(shot, golden, window, text_boxes);

  // The device's action key on the current file: the form hears "Ok" once and the list stays.
  journal_.clear();
  ht::press_key(nullptr, VK_RETURN);
  gallery_test::pump_input();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "form: command Ok"), 1) << ::testing::PrintToString(journal_);
  EXPECT_EQ(list.current_entry().text, u"photo.JPG");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FileListScreenTest,
    ::testing::Values(Screen{"platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n", false, {240, 320}},
                      Screen{"platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=32\nos_major=4\n", true, {176, 220}}),
    [](const ::testing::TestParamInfo<Screen>& info) {
      return info.param.smartphone ? std::string("Smartphone") : std::string("PocketPc");
    });

}  // namespace
