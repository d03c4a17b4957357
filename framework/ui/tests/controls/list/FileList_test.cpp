// The file list on a Pocket PC form over a device folder tree: its listing and order, filters,
// the parent entry and Esc, select_path, taps and the action key through the stand-in's input,
// the bound on a folder's entries, and the icons it draws by kind and extension.
#include "FileListTestSupport.h"
#include "support/FormTestSupport.h"

#include <ui/controls/list/ControlFileList.h>

#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using filelist_test::row_of;
using filelist_test::shown_texts;
using form_test::Journal;
using form_test::narrow;
namespace ht = halvane_testing;

using Texts = std::vector<std::string>;

// The listing of \My Documents without filters, in order.
const Texts kDocuments = {"...",       "alpha",    "Bilder",           "Zeta",
                          "map.kmz",   "notes",    "photo.JPG",        "readme.txt",
                          "route.zrq", "song.mp3", "\xC3\x84rger.txt", "\xE6\x97\xA5\xE6\x9C\xAC.png"};

class FileListTest : public skin_test::SkinFixture {
 protected:
  FileListTest() : SkinFixture("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n") {}
  void SetUp() override {
    SkinFixture::SetUp();
    filelist_test::draw_pictures(dev_);
    filelist_test::build_tree(dev_);
    ASSERT_TRUE(properties_.load(install("filelist"), u"", {240, 320}, {240, 294}));
    form_ = std::make_unique<form_test::TestForm>(properties_, u"FormFileList", &journal_);
    list_ = std::make_unique<ControlFileList>(*form_, u"listFile", Control::kKindNamed);
    list_->set_focus();
    ht::run_until_idle();
    journal_.clear();
  }
  void TearDown() override {
    list_.reset();
    form_.reset();
    SkinFixture::TearDown();
  }
  // The centre of a row's name cell, in form (and screen) coordinates.
  Point row_centre(int32_t row) const {
    Point position, size;
    list_->get_cell_rect(1, row, position, size);
    return position + Point{size.x / 2, size.y / 2};
  }
  void tap_row(int32_t row) {
    const Point p = row_centre(row);
    ht::tap(p.x, p.y);
    ht::run_until_idle();
  }
  void press(unsigned key) {
    ht::press_key(form_->window, key);
    ht::run_until_idle();
  }
  size_t count(const std::string& entry) const { return std::count(journal_.begin(), journal_.end(), entry); }

  Properties properties_;
  Journal journal_;
  std::unique_ptr<form_test::TestForm> form_;
  std::unique_ptr<ControlFileList> list_;
};

TEST_F(FileListTest, ListsTheParentThenFoldersThenFilesEachByName) {
  ControlFileList& list = *list_;
  // At first: the root, no parent entry, no current row; the storage card is one of its folders.
  EXPECT_TRUE(list.is_root());
  EXPECT_EQ(list.index(), -1);
  EXPECT_EQ(list.current_entry().kind, FileListEntry::kKindNone);
  EXPECT_EQ(list.get_current_path(), u"");
  EXPECT_EQ(shown_texts(list), (Texts{"My Documents", "Program Files", "skins", "Storage Card", "temp", "Windows"}));
  const FileListEntry& card = list.entries()[static_cast<size_t>(row_of(list, u"Storage Card"))];
  EXPECT_EQ(card.path, u"\\Storage Card");
  EXPECT_EQ(card.kind, FileListEntry::kKindFolder);

  // Folders sort apart from files, case-insensitively; the parent entry names the folder above.
  list.change_folder(u"\\My Documents");
  EXPECT_EQ(list.folder(), u"\\My Documents");
  EXPECT_EQ(shown_texts(list), kDocuments);
  const std::vector<int32_t> kinds = {1, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4};
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(list.entries()[i].kind, kinds[i]) << kDocuments[i];
  EXPECT_EQ(list.entries()[0].path, u"");  // the root, which "\" names without its separator
  EXPECT_EQ(list.entries()[2].path, u"\\My Documents\\Bilder");
  EXPECT_EQ(list.entries()[11].path, u"\\My Documents\\\u65E5\u672C.png");
  EXPECT_EQ(list.index(), 0);

  // A trailing separator is kept in the folder but never doubled in the paths.
  list.change_folder(u"\\My Documents\\Bilder\\");
  EXPECT_EQ(shown_texts(list), (Texts{"...", "Urlaub", "strand.jpg"}));
  EXPECT_EQ(list.entries()[0].path, u"\\My Documents");
  EXPECT_EQ(list.entries()[2].path, u"\\My Documents\\Bilder\\strand.jpg");
  // Reading the same folder again keeps the row number, also when the files beneath it went:
  // then no entry is current.
  list.set_index(2);
  std::filesystem::remove(dev_.host_path("\\My Documents\\Bilder\\strand.jpg"));
  list.read_folder();
  EXPECT_EQ(list.index(), 2);
  EXPECT_EQ(list.current_entry().kind, FileListEntry::kKindNone);
  EXPECT_EQ(list.get_current_path(), u"");
  // A folder that does not exist sends the list to the root.
  list.change_folder(u"\\Nowhere");
  EXPECT_EQ(list.folder(), u"/");
  EXPECT_EQ(shown_texts(list).front(), "My Documents");
}

// Filters compare lower-cased extensions; folders and the parent stay; the current entry stays
// current while it is shown, else row 0 becomes current; a filter added after a listing that was
// read with other filters shows its files at once.
TEST_F(FileListTest, FiltersShowFilesOfTheirExtensionsAndEveryFolder) {
  const Texts folders = {"...", "alpha", "Bilder", "Zeta"};
  auto with = [&](Texts files) {
    Texts all = folders;
    all.insert(all.end(), files.begin(), files.end());
    return all;
  };
  struct Case {
    std::vector<std::u16string> added;
    std::vector<std::u16string> filters;
    Texts shown;
    std::u16string current_before;  // a text, made current before the filters
    std::u16string current_after;
  } cases[] = {
      {{u"jpg"}, {u"jpg"}, with({"photo.JPG"}), u"photo.JPG", u"photo.JPG"},
      {{u".PNG", u"png"}, {u"png"}, with({"\xE6\x97\xA5\xE6\x9C\xAC.png"}), u"song.mp3", u"..."},
      {{u"x.Mp3"}, {u"mp3"}, with({"song.mp3"}), u"Bilder", u"Bilder"},
      {{u"jpg", u"png"}, {u"jpg", u"png"}, with({"photo.JPG", "\xE6\x97\xA5\xE6\x9C\xAC.png"}), u"...", u"..."},
      {{u"gif"}, {u"gif"}, folders, u"notes", u"..."},
  };
  list_.reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.added.front()) + "..");
    ControlFileList list(*form_, u"listFile", Control::kKindNamed);
    list.change_folder(u"\\My Documents");
    list.set_index(row_of(list, c.current_before));
    for (const std::u16string& text : c.added) list.add_extension(text);
    EXPECT_EQ(list.filters(), c.filters);
    EXPECT_EQ(shown_texts(list), c.shown);
    EXPECT_EQ(list.current_entry().text, c.current_after);
    // The filters hold for the next folder too.
    list.change_folder(u"\\Storage Card");
    EXPECT_EQ(shown_texts(list), c.filters.front() == u"gif" ? (Texts{"...", "Karte.gif"}) : Texts{"..."});
  }
}

// A listing read again keeps its current entry in view when new rows push it down.
TEST_F(FileListTest, TheCurrentEntryStaysInViewWhenTheFolderGrows) {
  ControlFileList& list = *list_;
  list.add_extension(u"jpg");
  list.select_path(u"\\My Documents\\photo.JPG", true);
  ASSERT_EQ(list.index(), 4);
  for (int i = 0; i < 10; ++i)
    std::filesystem::create_directories(dev_.root() + "/My Documents/f0" + std::to_string(i));
  list.read_folder();
  ASSERT_EQ(list.current_entry().text, u"photo.JPG");
  ASSERT_EQ(list.index(), 14);
  const int32_t page = list.vertical_bar().get_page();
  ASSERT_GT(page, 0);
  EXPECT_EQ(list.first_visible_row(), 14 - page + 1);
}

// At the root there is no parent row and Esc travels on; below it Esc and the parent row go up,
// making the folder just left current.
TEST_F(FileListTest, EscAndTheParentRowGoUpToTheFolderJustLeft) {
  ControlFileList& list = *list_;
  EXPECT_FALSE(list.on_key_down(kKeyEsc));
  list.change_folder(u"\\My Documents\\Bilder\\Urlaub");
  ASSERT_EQ(shown_texts(list), Texts{"..."});
  struct Step {
    const char* what;
    bool handled;
    std::u16string folder;
    std::u16string current;
  } steps[] = {
      {"Esc", true, u"\\My Documents\\Bilder", u"\\My Documents\\Bilder\\Urlaub"},
      {"parent row", true, u"\\My Documents", u"\\My Documents\\Bilder"},
      {"Esc", true, u"/", u"\\My Documents"},
      {"Esc", false, u"/", u"\\My Documents"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what + (" to " + narrow(s.folder)));
    if (std::string(s.what) == "Esc") {
      EXPECT_EQ(list.on_key_down(kKeyEsc), s.handled);
    } else {
      list.open_row(0, Point{});
    }
    EXPECT_EQ(list.folder(), s.folder);
    EXPECT_EQ(list.get_current_path(), s.current);
  }
  // go_up does nothing at the root.
  list.go_up();
  EXPECT_EQ(list.get_current_path(), u"\\My Documents");
}

TEST_F(FileListTest, SelectPathOpensTheFoldersAndFindsTheEntry) {
  struct Case {
    std::u16string path;
    bool open;
    std::u16string folder;
    int32_t row;
    std::u16string current;
  } cases[] = {
      {u"\\My Documents\\photo.JPG", true, u"\\My Documents\\", 6, u"\\My Documents\\photo.JPG"},
      {u"\\MY DOCUMENTS\\PHOTO.jpg", true, u"\\MY DOCUMENTS\\", 6, u"\\MY DOCUMENTS\\photo.JPG"},
      {u"\\Storage Card\\karte.GIF", true, u"\\Storage Card\\", 1, u"\\Storage Card\\Karte.gif"},
      {u"\\My Documents\\Bilder\\Urlaub", true, u"\\My Documents\\Bilder\\", 1, u"\\My Documents\\Bilder\\Urlaub"},
      {u"\\My Documents\\missing.txt", true, u"\\My Documents\\", 0, u""},
      {u"\\Nowhere\\x.jpg", true, u"/", 0, u"\\My Documents"},
      {u"", true, u"/", 0, u"\\My Documents"},
      {u"", false, u"/", 0, u"\\My Documents"},
      {u"\\Storage Card", false, u"/", 3, u"\\Storage Card"},
      {u"\\Windows", false, u"/", 5, u"\\Windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.path) + (c.open ? " opened" : ""));
    list_->select_path(c.path, c.open);
    EXPECT_EQ(list_->folder(), c.folder);
    EXPECT_EQ(list_->index(), c.row);
    EXPECT_EQ(list_->get_current_path(), c.current);
  }
}

// Through the stand-in's stylus and keys: a tap on a folder or the parent opens it, a tap on a
// file only selects it, the action key on a file raises "Ok" on the form exactly once.
TEST_F(FileListTest, TapsOpenFoldersAndSelectFilesTheActionKeyConfirms) {
  ControlFileList& list = *list_;
  list.change_folder(u"\\My Documents");
  journal_.clear();
  tap_row(row_of(list, u"Bilder"));
  EXPECT_EQ(list.folder(), u"\\My Documents\\Bilder");
  EXPECT_EQ(list.index(), 0);
  EXPECT_GE(count("form: selection listFile"), 1u);
  tap_row(0);
  EXPECT_EQ(list.folder(), u"\\My Documents");
  EXPECT_EQ(list.current_entry().text, u"Bilder");

  journal_.clear();
  const int32_t photo = row_of(list, u"photo.JPG");
  tap_row(photo);
  EXPECT_EQ(list.folder(), u"\\My Documents");
  EXPECT_EQ(list.index(), photo);
  EXPECT_EQ(count("form: command Ok"), 0u);
  press(VK_RETURN);
  EXPECT_EQ(count("form: command Ok"), 1u);
  EXPECT_EQ(list.folder(), u"\\My Documents");

  // Up to a folder with the keys, then the action key opens it, and Esc comes back.
  for (int i = photo; i > row_of(list, u"Zeta"); --i) press(VK_UP);
  ASSERT_EQ(list.current_entry().text, u"Zeta");
  press(VK_RETURN);
  EXPECT_EQ(list.folder(), u"\\My Documents\\Zeta");
  EXPECT_EQ(list.current_entry().text, u"...");
  press(VK_ESCAPE);
  EXPECT_EQ(list.folder(), u"\\My Documents");
  EXPECT_EQ(list.current_entry().text, u"Zeta");
  EXPECT_EQ(count("form: command Ok"), 1u);
}

// A tap opens a row only when its point lies on that row, from the left of its icon cell to the
// list's width past it and one row height down, bounds included.
TEST_F(FileListTest, ATapOffTheRowOpensNothing) {
  ControlFileList& list = *list_;
  list.change_folder(u"\\My Documents");
  const int32_t row = row_of(list, u"alpha");
  const Point top_left = list.get_cell_position(0, row);
  const int32_t right = top_left.x + list.size().x, bottom = top_left.y + list.get_cell_size(0, row).y;
  struct Case {
    Point point;
    bool opens;
  } cases[] = {
      {top_left, true},
      {{right, bottom}, true},
      {{top_left.x - 1, top_left.y + 5}, false},
      {{top_left.x + 5, top_left.y - 1}, false},
      {{right + 1, top_left.y + 5}, false},
      {{top_left.x + 5, bottom + 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    list.change_folder(u"\\My Documents");
    list.set_index(row);
    list.open_row(row, c.point);
    EXPECT_EQ(list.folder(), c.opens ? u"\\My Documents\\alpha" : u"\\My Documents");
  }
  // Rows that are not shown open nothing, by key or by tap.
  for (int32_t bad : {-1, static_cast<int32_t>(list.shown().size())}) {
    list.open_row(bad, Point{});
    EXPECT_EQ(list.folder(), u"\\My Documents");
  }
}

// A folder's content is outside input: the listing stops at its bound and says so in the log.
TEST_F(FileListTest, AHugeFolderIsListedUpToTheBound) {
  const std::string many = dev_.root() + "/temp/many";
  std::filesystem::create_directories(many);
  for (size_t i = 0; i < ControlFileList::kMaxEntries + 20; ++i)
    std::ofstream(many + "/f" + std::to_string(100000 + i) + ".txt") << "x";
  list_->change_folder(u"\\temp\\many");
  EXPECT_EQ(list_->entries().size(), ControlFileList::kMaxEntries);
  EXPECT_EQ(list_->entries().front().kind, FileListEntry::kKindParent);
  EXPECT_EQ(static_cast<size_t>(list_->get_row_count()), ControlFileList::kMaxEntries);
  EXPECT_NE(log().find(skin_test::utf16_file(u"listed only up to 2048 entries").substr(2)), std::string::npos);
}

// Each row's icon, drawn centred in the icon column: the pixels of the skin picture for its kind
// and extension where the picture shows, the row's own background where its mask leaves it out.
TEST_F(FileListTest, RowsShowTheIconOfTheirKindAndExtension) {
  const auto all = filelist_test::pictures();
  struct Case {
    const char* form;
    const char16_t* control;
    std::vector<const char*> icons;  // per row of \My Documents; "" for none
  } cases[] = {
      {"FormFileList",
       u"listFile",
       {"fl_up", "fl_folder", "fl_folder", "fl_folder", "fl_kmz", "fl_file", "fl_image", "fl_file", "fl_zrq",
        "fl_audio", "fl_file", "fl_image"}},
      {"FormFileListBare",
       u"listBare",
       {"", "fl_folder", "fl_folder", "fl_folder", "fl_file", "fl_file", "fl_file", "fl_file", "fl_file", "fl_file",
        "fl_file", "fl_file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    list_.reset();
    form_ = std::make_unique<form_test::TestForm>(properties_, std::u16string(c.form, c.form + strlen(c.form)));
    form_->background = Color{0, 0, 0, 255};
    ControlFileList list(*form_, c.control, Control::kKindNamed);
    list.change_folder(u"\\My Documents");
    ASSERT_EQ(list.icon_width(), 20);
    ASSERT_EQ(list.shown().size(), c.icons.size());
    for (size_t row = 0; row < c.icons.size(); ++row) {
      SCOPED_TRACE(kDocuments[row]);
      list.set_index(static_cast<int32_t>(row));
      UpdateWindow(form_->window);
      ht::run_until_idle();
      const ht::ScreenShot shot = ht::capture_screen();
      Point cell, size;
      list.get_cell_rect(0, static_cast<int32_t>(row), cell, size);
      ASSERT_EQ(size, (Point{20, 18}));
      const Point origin = cell + Point{3, 2};  // (20 - 14) / 2, (18 - 14) / 2
      const uint32_t selection = 0x2E5C9A;
      const auto* icon = *c.icons[row] ? filelist_test::picture(all, c.icons[row]) : nullptr;
      int wrong = 0;
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
          const char letter = icon ? icon->rows[static_cast<size_t>(y)][static_cast<size_t>(x)] : filelist_test::kClear;
          const uint32_t want = letter == filelist_test::kClear ? selection : icon->palette.at(letter);
          wrong += shot.at(origin.x + x, origin.y + y) != want;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
