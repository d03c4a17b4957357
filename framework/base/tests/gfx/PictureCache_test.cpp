/*
 * Checks how picture handles share loaded pictures through PictureCache. A handle's key finds or
 * creates an entry, copies and assignments add and release uses, and the entry goes with its last
 * use. Stretching and the border points belong to the handle, so handles on one entry can differ
 * in them. The fixture supplies an archive on a temporary device, and the final tests cover styles
 * that own handles and the order of keys.
 */
#include "support/PictureTestFiles.h"

#include <base/gfx/PictureCache.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureRep.h>
#include <base/gfx/Style.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <optional>

using namespace picture_test;

namespace {

const char* const kDeviceConf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";

class PictureCacheTest : public testing::Test {
 protected:
  PictureCacheTest() : device_(kDeviceConf) {
    device_.write_file("\\skin\\a.skin",
                       zip({{"sheet.gif", gif(traced_picture(96, 32))}, {"btn.bmp", bmp(solid(8, 4, 0x102030))}}));
  }
  // Runs after the test body's locals are destroyed but before the fixture's members are, so a
  // handle kept as a member would fail here.
  void TearDown() override {
    EXPECT_EQ(PictureCache::live_handles(), 0);
    EXPECT_EQ(PictureCache::entry_count(), 0u);
  }

  halvane_testing::TempDevice device_;
  const std::u16string skin_ = u"\\skin\\a.skin";
};

TEST_F(PictureCacheTest, HandlesOfOneKeyShareOneEntryUntilTheLastGoes) {
  // Held in an optional so that the handle can be destroyed in the middle of the test.
  std::optional<PictureHandle> first(std::in_place, skin_, u"sheet", false);
  ASSERT_TRUE(first->rep() && first->rep()->is_loaded());
  EXPECT_EQ(first->size().x, 96);
  EXPECT_EQ(first->size().y, 32);
  EXPECT_EQ(first->inner_start(), (Point{0, 0}));
  EXPECT_EQ(first->inner_end(), (Point{96, 32}));
  {
    // A different stretch flag still finds the same entry, because the flag isn't part of the key.
    PictureHandle second(skin_, u"sheet", true);
    EXPECT_EQ(second.rep(), first->rep());
    EXPECT_TRUE(second.stretch());
    EXPECT_EQ(PictureCache::entry_count(), 1u);
  }
  EXPECT_EQ(PictureCache::entry_count(), 1u);
  EXPECT_TRUE(first->rep()->is_loaded());
  first.reset();
  EXPECT_EQ(PictureCache::entry_count(), 0u);
}

TEST_F(PictureCacheTest, ScalesAndLetterCaseMakeEntriesOfTheirOwn) {
  PictureHandle one(skin_, u"btn", false, 1);
  PictureHandle two(skin_, u"btn", false, 2);
  PictureHandle upper(skin_, u"BTN", false, 1);
  EXPECT_NE(one.rep(), two.rep());
  EXPECT_NE(one.rep(), upper.rep());
  EXPECT_EQ(PictureCache::entry_count(), 3u);
  // Stretched to twice the size; the loaded size stays.
  EXPECT_EQ(two.size(), (Point{8, 4}));
  // The bitmap is 8 * 2 = 16 wide, while size() keeps reporting the file's own 8 x 4.
  EXPECT_EQ(read_bitmap(two.rep()->image()).width, 16);
}

TEST_F(PictureCacheTest, AssignmentKeepsUseCountsRight) {
  PictureHandle sheet(skin_, u"sheet", false);
  PictureHandle button(skin_, u"btn", false);
  PictureHandle copy(sheet);
  // Neither this nor the next assignment may change the count, as both sides already use the same
  // entry.
  copy = copy;
  copy.assign(sheet);
  EXPECT_EQ(PictureCache::entry_count(), 2u);
  copy.set_stretch(true);
  button = copy;  // the last use of btn goes
  EXPECT_EQ(PictureCache::entry_count(), 1u);
  EXPECT_EQ(button.rep(), sheet.rep());
  EXPECT_TRUE(button.stretch());
  sheet.reset();
  copy.reset();
  EXPECT_EQ(sheet.rep(), nullptr);
  EXPECT_EQ(sheet.size(), (Point{96, 32}));  // the points stay
  // button still holds the sheet after the other two let go.
  EXPECT_EQ(PictureCache::entry_count(), 1u);
  PictureHandle none;
  button = none;
  EXPECT_EQ(PictureCache::entry_count(), 0u);
  EXPECT_TRUE(button.key().name.empty());
}

TEST_F(PictureCacheTest, AMissingPictureIsEmptyAndNotRetriedWhileItsEntryLives) {
  std::optional<PictureHandle> missing(std::in_place, skin_, u"later", false);
  EXPECT_FALSE(missing->rep()->is_loaded());
  EXPECT_EQ(missing->size(), (Point{0, 0}));
  // The file appears beside the archive only after the first load has failed. A new handle shares
  // the failed entry while that lives.
  device_.write_file("\\skin\\later.bmp", bmp(solid(3, 3, 0xFFFFFF)));
  {
    PictureHandle again(skin_, u"later", false);
    EXPECT_EQ(again.rep(), missing->rep());
    EXPECT_FALSE(again.rep()->is_loaded());
  }
  // The failed entry must go first, or the next handle would share it and stay empty.
  missing.reset();
  PictureHandle fresh(skin_, u"later", false);
  EXPECT_TRUE(fresh.rep()->is_loaded());
}

TEST_F(PictureCacheTest, ACellIsARectangleOfTheSheetWithoutBorders) {
  PictureHandle sheet(skin_, u"sheet", false);
  // The arguments are position and size, so the far corner is 32 + 32 = 64 across and 0 + 32 = 32
  // down.
  PictureHandle cell(sheet, {32, 0}, {32, 32});
  EXPECT_EQ(cell.rep(), sheet.rep());
  EXPECT_EQ(cell.outer_start(), (Point{32, 0}));
  EXPECT_EQ(cell.inner_start(), (Point{32, 0}));
  EXPECT_EQ(cell.inner_end(), (Point{64, 32}));
  EXPECT_EQ(cell.outer_end(), (Point{64, 32}));
  EXPECT_EQ(cell.size(), (Point{32, 32}));
  EXPECT_EQ(cell.border_size(), (Point{0, 0}));
  cell.set_inner_start({36, 2});
  cell.set_inner_end({60, 28});
  // Opposite borders are added: (36 - 32) + (64 - 60) = 8 across and 2 + (32 - 28) = 6 down.
  EXPECT_EQ(cell.border_size(), (Point{8, 6}));
}

TEST_F(PictureCacheTest, AFilePathIsKeyedByItsFolderAndNameWithoutExtension) {
  // Set before the handle is made, since %app_path% has to resolve when the picture loads.
  halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
  device_.write_file("\\Program Files\\Halvane\\icons_64.png", png(solid(4, 2, 0x00FF00)));
  PictureHandle icons(u"%app_path%/icons_64.png", false, 1);
  // The key keeps the variable unexpanded and turns the slash into a backslash.
  EXPECT_EQ(icons.key().archive_path, u"%app_path%\\fun");
  EXPECT_EQ(icons.key().name, u"icons_64");
  EXPECT_EQ(icons.key().scale, 1);
  ASSERT_TRUE(icons.rep()->is_loaded());
  EXPECT_EQ(icons.size(), (Point{4, 2}));
  halvane_testing::set_module_path(u"");
}

TEST_F(PictureCacheTest, StylesHoldTheirPictureUntilTheyGo) {
  {
    ButtonStyles styles;
    styles[ButtonStyles::kPressed].picture = PictureHandle(skin_, u"btn", false);
    // Copying a style copies its handle, which adds a use and no new entry.
    styles[ButtonStyles::kDisabled] = styles[ButtonStyles::kPressed];
    EXPECT_EQ(PictureCache::entry_count(), 1u);
  }
  EXPECT_EQ(PictureCache::entry_count(), 0u);
}

// A picture bounded in size is an entry of its own: the same file unbounded may load.
TEST(PictureKeyTest, OrdersByScaleThenPathThenNameThenBound) {
  const PictureKey keys[] = {
      {u"b", u"b", 1, {}, {}}, {u"b", u"c", 1, {}, {}},       {u"bb", u"a", 1, {}, {}},
      {u"c", u"a", 1, {}, {}}, {u"c", u"a", 1, {}, {96, 48}}, {u"a", u"a", 2, {}, {}},
  };
  // The array is in ascending order, so one key is less than another exactly when its index is
  // lower; equal indexes check that no key precedes itself.
  for (size_t i = 0; i < std::size(keys); ++i)
    for (size_t j = 0; j < std::size(keys); ++j) EXPECT_EQ(keys[i] < keys[j], i < j) << i << " " << j;
  // Upper case sorts before lower case, so paths compare by code unit, not alphabetically.
  EXPECT_TRUE((PictureKey{u"B", u"x", 1, {}, {}} < PictureKey{u"a", u"x", 1, {}, {}}));
}

}  // namespace
