// The background form on the stand-in: where it opens, what it lists, when "btnOk" is enabled
// and what each way of closing it answers.
#include "ProgramFixture.h"

#include <program/FormBackground.h>

#include <base/io/Paths.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

const char16_t kBeach[] = u"\\My Documents\\Pictures\\beach.jpg";

class FormBackgroundTest : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    for (const char* file : {"\\My Documents\\Pictures\\beach.jpg", "\\My Documents\\Pictures\\clouds.GIF",
                             "\\My Documents\\Pictures\\dunes.bmp", "\\My Documents\\Pictures\\lake.png",
                             "\\My Documents\\Pictures\\notes.txt", "\\My Documents\\Pictures\\Old\\x.jpg"}) {
      dev_.write_file(file, "picture");
    }
    make_model({});
    load_skin();
    make_form();
  }
  std::unique_ptr<FormBackground> open(const std::u16string& path) {
    auto form = std::make_unique<FormBackground>(form_.get(), properties_, path);
    ht::run_until_idle();
    return form;
  }
  // A control's middle on the screen.
  static Point middle(FormBackground& form, Control& control) {
    POINT p{control.position().x + control.size().x / 2, control.position().y + control.size().y / 2};
    ClientToScreen(form.get_window(), &p);
    return Point{p.x, p.y};
  }
  std::vector<std::string> rows(ControlFileList& list) {
    std::vector<std::string> out;
    for (int32_t row : list.shown()) out.push_back(narrow(list.entries()[static_cast<size_t>(row)].text));
    return out;
  }
};

TEST_F(FormBackgroundTest, OpensAtTheFolderOfTheCurrentBackgroundWithItsFileCurrent) {
  struct Case {
    std::u16string path;
    bool root;
    std::u16string current;  // "" : row 0 of the root
    bool ok_enabled;
  } cases[] = {
      {u"", true, u"", false},
      {kBeach, false, kBeach, true},
      // A file that is gone: its folder, row 0 (the parent entry) current.
      {u"\\My Documents\\Pictures\\gone.jpg", false, u"\\My Documents", false},
      {u"\\Gone\\beach.jpg", true, u"", false},
  };
  for (const Case& c : cases) {
    auto form = open(c.path);
    ControlFileList& list = form->file_list();
    EXPECT_EQ(list.is_root(), c.root) << narrow(c.path);
    if (c.current.empty()) {
      EXPECT_EQ(list.index(), 0) << narrow(c.path);
    } else {
      EXPECT_TRUE(paths_equal(list.get_current_path(), c.current)) << narrow(list.get_current_path());
    }
    EXPECT_EQ(form->buttons().ok().is_enabled(), c.ok_enabled) << narrow(c.path);
    EXPECT_EQ(form->result(), c.path);
  }
}

// Opening reads the background's folder once; the root, where the list starts, is read once too
// and not again when the background lies there or there is none.
TEST_F(FormBackgroundTest, OpeningReadsEachFolderOnce) {
  struct Case {
    std::u16string path;
    std::vector<std::u16string> searched;
  } cases[] = {
      {kBeach, {u"\\", u"\\My Documents\\Pictures"}},
      {u"", {u"\\"}},
      {u"\\gone.jpg", {u"\\"}},
  };
  for (const Case& c : cases) {
    ht::SearchRecorder searches;
    auto form = open(c.path);
    EXPECT_EQ(searches.folders(), c.searched) << narrow(c.path);
  }
}

TEST_F(FormBackgroundTest, ListsFoldersAndOnlyJpgGifAndBmpFiles) {
  auto form = open(kBeach);
  EXPECT_EQ(rows(form->file_list()), (std::vector<std::string>{"...", "Old", "beach.jpg", "clouds.GIF", "dunes.bmp"}));
}

TEST_F(FormBackgroundTest, OkIsEnabledExactlyWhileAFileIsCurrent) {
  auto form = open(kBeach);
  ControlFileList& list = form->file_list();
  struct Step {
    int32_t row;
    bool enabled;
  } steps[] = {{0, false}, {1, false}, {3, true}, {4, true}, {1, false}, {2, true}};
  for (const Step& s : steps) {
    list.set_index(s.row);
    EXPECT_EQ(form->buttons().ok().is_enabled(), s.enabled) << s.row;
  }
}

TEST_F(FormBackgroundTest, EachWayOfClosingAnswersItsPath) {
  enum How { kOk, kCancel, kNone, kActionKey, kOkOnFolder };
  struct Case {
    const char* what;
    How how;
    int32_t row;  // made current first
    std::u16string result;
  } cases[] = {
      {"btnOk on the opening file", kOk, -1, kBeach},
      {"btnOk on another file", kOk, 4, u"\\My Documents\\Pictures\\dunes.bmp"},
      {"btnCancel after choosing another file", kCancel, 4, kBeach},
      {"btnNone", kNone, 3, u""},
      {"the action key on a file", kActionKey, 3, u"\\My Documents\\Pictures\\clouds.GIF"},
      // A folder change can leave "btnOk" enabled on a folder's row: it keeps the given path.
      {"btnOk while a folder is current", kOkOnFolder, 1, kBeach},
  };
  for (const Case& c : cases) {
    auto form = open(kBeach);
    if (c.row >= 0) form->file_list().set_index(c.row);
    ht::run_until_idle();
    FormBackground::PanelButtons& buttons = form->buttons();
    switch (c.how) {
      case kOk:
      case kCancel:
      case kNone: {
        const Point p = middle(*form, c.how == kOk       ? buttons.ok()
                                      : c.how == kCancel ? buttons.cancel()
                                                         : buttons.none());
        ht::tap(p.x, p.y);
        break;
      }
      case kActionKey: {
        form->file_list().set_focus();
        ht::press_key(nullptr, VK_RETURN);
        // Should the key not close the form, "btnCancel" does, and the answer shows it.
        const Point p = middle(*form, buttons.cancel());
        ht::tap(p.x, p.y);
        break;
      }
      case kOkOnFolder:
        // As the button raises it; the form is not running, so its close has nothing to end.
        buttons.on_click(&buttons.ok(), PointerEvent{});
        EXPECT_EQ(narrow(form->result()), narrow(c.result)) << c.what;
        continue;
    }
    EXPECT_EQ(narrow(form->run()), narrow(c.result)) << c.what;
  }
}

}  // namespace
