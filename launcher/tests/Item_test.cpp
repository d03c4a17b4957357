// The six item kinds: their names, keys and type numbers, their icons drawn into a bitmap,
// their "Item" elements read and written, and what they start.
#include <launcher/IconCatalogue.h>
#include <launcher/Item.h>

#include "IconFixture.h"

#include <base/io/Xml.h>

#include <csignal>
#include <memory>
#include <sstream>

using namespace icon_test;
using halvane_testing::DibTarget;

namespace {

using ItemPtr = std::unique_ptr<Item>;

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class ItemTest : public IconFixture {
 protected:
  explicit ItemTest(int dpi = 96) : IconFixture(dpi) {}
  explicit ItemTest(const std::string& conf) : IconFixture(conf) {}
  void SetUp() override {
    IconFixture::SetUp();
    ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  }
  void TearDown() override {
    // Nobody closes the windows of the programs that were started.
    for (const std::string& line : journal()) {
      size_t at = line.find("started ");
      if (at != std::string::npos && std::stol(line.substr(at + 8)) > 0)
        ::kill(static_cast<pid_t>(std::stol(line.substr(at + 8))), SIGKILL);
    }
    IconFixture::TearDown();
  }

  // Journal lines without their time stamps: "VERB\tFILE\tPARAMETERS\tRESULT".
  std::vector<std::string> journal() const {
    std::istringstream in(dev_.exists("\\.platform\\launch.log") ? dev_.read_file("\\.platform\\launch.log") : "");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find('\t') + 1));
    return lines;
  }
};

class ItemTestLarge : public ItemTest {
 protected:
  ItemTestLarge() : ItemTest(192) {}
};

// The four screens the program runs on, with the sheet sizes of their small and large icons:
// a density between the sheets' (131 dpi: icons of 21 and 43) takes the next smaller sheet.
struct Screen {
  const char* name;
  const char* conf;
  int small_sheet;
  int large_sheet;
};

class ItemScreens : public ItemTest, public ::testing::WithParamInterface<Screen> {
 protected:
  ItemScreens() : ItemTest(std::string(GetParam().conf)) {}
};

TEST_F(ItemTest, FactoryMakesEachKindWithItsKeyAndName) {
  struct Case {
    int type;
    std::u16string key;
    std::u16string name;
  } cases[] = {
      {0, u"\\My Documents\\notes.txt", u"notes"},
      {1, u"%programs%/Pocket Wörd.lnk", u"Pocket Wörd"},
      {2, u"%my_documents%/Résumé 2.pdf", u"Résumé 2"},
      {3, u"Nothing", u""},
      {4, u"RAM", u"Memory (RAM)"},
      {5, u"Owner Info", u"Owner Information"},
  };
  for (const Case& c : cases) {
    ItemPtr item(Item::create(c.type, c.key));
    ASSERT_NE(item, nullptr) << c.type;
    EXPECT_EQ(item->get_type(), c.type);
    EXPECT_EQ(item->get_key(), c.key);
    EXPECT_EQ(item->get_name(), c.name) << c.type;
  }
  EXPECT_EQ(Item::create(-1, u"RAM"), nullptr);
  EXPECT_EQ(Item::create(6, u"RAM"), nullptr);
}

// Elements as launch.ini holds them; only an exact "Item" with an exact type name makes an item.
TEST_F(ItemTest, ElementsMakeItemsOnlyWhenNameAndTypeMatchExactly) {
  dev_.write_file(std::string(kFolder) + "items.xml",
                  "<Items>"
                  "<Item type=\"app\" path=\"\\Windows\\a.exe\"/>"
                  "<Item type=\"app_pgm\" path=\"%programs%/b.lnk\"/>"
                  "<Item type=\"app_doc\" path=\"%my_documents%/c.txt\"/>"
                  "<Item type=\"apl\" id=\"Clock\"/>"
                  "<Item type=\"apl_ind\" id=\"RAM\"/>"
                  "<Item type=\"apl_set\" id=\"Owner Info\"/>"
                  "<Item type=\"apl\"/>"
                  "<item type=\"app\" path=\"x\"/>"
                  "<Item type=\"App\" path=\"x\"/>"
                  "<Item type=\"apl_set \" id=\"x\"/>"
                  "<Item path=\"x\"/>"
                  "<Item type=\"\" id=\"x\"/>"
                  "<!-- a comment -->text"
                  "</Items>");
  XmlNode document = xml_load(u"%app_path%/items.xml");
  XmlNode items = xml_find_child(document, u"Items");
  ASSERT_TRUE(items);
  struct Expected {
    int type;  // -1: no item
    std::u16string key;
  } expected[] = {
      {0, u"\\Windows\\a.exe"},
      {1, u"%programs%/b.lnk"},
      {2, u"%my_documents%/c.txt"},
      {3, u"Clock"},
      {4, u"RAM"},
      {5, u"Owner Info"},
      {3, u""},
      {-1, u""},
      {-1, u""},
      {-1, u""},
      {-1, u""},
      {-1, u""},
      {-1, u""},
      {-1, u""},
  };
  ASSERT_EQ(xml_child_count(items), static_cast<int>(std::size(expected)));
  for (int i = 0; i < xml_child_count(items); ++i) {
    ItemPtr item(Item::create_from_node(xml_child_at(items, i)));
    const Expected& e = expected[i];
    if (e.type < 0) {
      EXPECT_EQ(item, nullptr) << i;
      continue;
    }
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->get_type(), e.type) << i;
    EXPECT_EQ(item->get_key(), e.key) << i;
  }
}

// Every kind written to a file and read back, with keys outside ASCII; the element carries the
// type first and then the key, and nothing else.
TEST_F(ItemTest, SavedItemsReadBackAlike) {
  const std::u16string keys[] = {u"\\Program Files\\Æsop\\Ünïcode.exe",
                                 u"%programs%/Καλημέρα.lnk",
                                 u"%my_documents%/日本語 ノート.txt",
                                 u"Nothing",
                                 u"Storage",
                                 u"Running Programs"};
  XmlNode document = xml_create();
  XmlNode items = xml_append_child(document, u"Items");
  std::vector<ItemPtr> saved;
  for (int type = 0; type < 6; ++type) {
    saved.emplace_back(Item::create(type, keys[type]));
    saved.back()->save(items);
  }
  ASSERT_TRUE(xml_save(document, u"%app_path%/launch.ini"));
  const std::string text = dev_.read_file(std::string(kFolder) + "launch.ini");
  EXPECT_NE(text.find("<Item type=\"app_doc\" path=\"%my_documents%/\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<Item type=\"apl_set\" id=\"Running Programs\"/>"), std::string::npos) << text;

  XmlNode loaded = xml_find_child(xml_load(u"%app_path%/launch.ini"), u"Items");
  ASSERT_EQ(xml_child_count(loaded), 6);
  for (int type = 0; type < 6; ++type) {
    ItemPtr item(Item::create_from_node(xml_child_at(loaded, type)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->get_type(), type);
    EXPECT_EQ(item->get_key(), keys[type]);
    EXPECT_EQ(item->get_name(), saved[static_cast<size_t>(type)]->get_name());
  }
  EXPECT_EQ(saved[2]->get_name(), u"日本語 ノート");
}

// An applet item draws the catalogue's cell for its id from the sheet of `small` or `large`
// size at the icon size of the device: the cell itself where the two agree, else averaged to
// the icon size.
void expect_applet_icons(int small, int large) {
  IconCatalogue catalogue;
  for (int type : {3, 4, 5}) {
    for (const CellPlace& cell : kCells) {
      ItemPtr item(Item::create(type, cell.id));
      for (bool big : {false, true}) {
        const int sheet = big ? large : small, s = get_icon_size(big);
        SCOPED_TRACE(narrow(cell.id) + " " + std::to_string(sheet) + " at " + std::to_string(s));
        EXPECT_EQ(item->get_icon_size(big), (Point{s, s}));
        DibTarget drawn(s + 10, s + 10);
        CanvasHolder canvas = std::make_unique<Canvas>(drawn.dc(), Point{0, 0}, Point{s + 10, s + 10});
        EXPECT_TRUE(item->draw_icon(canvas, {3, 5}, big));
        if (sheet == s) {
          DibTarget expected(s + 10, s + 10);
          draw_picture(expected, catalogue.get(std::u16string(cell.id) + u"_" + size_text(s)), {3, 5});
          EXPECT_EQ(region(drawn, 0, 0, s + 10), region(expected, 0, 0, s + 10));
        }
        RECT ink = drawn.ink();
        EXPECT_GE(ink.left, 3);
        EXPECT_GE(ink.top, 5);
        EXPECT_LE(ink.right, 3 + s);
        EXPECT_LE(ink.bottom, 5 + s);
        EXPECT_GT(ink.right - ink.left, s / 2);
      }
    }
  }
}

TEST_F(ItemTest, AppletIconsAreCatalogueCellsAtTheDeviceIconSize) { expect_applet_icons(16, 32); }
TEST_F(ItemTestLarge, AppletIconsAreCatalogueCellsAtTheDeviceIconSize) { expect_applet_icons(32, 64); }

// An empty picture is reported as not drawn, so the grid draws its frame for a missing icon:
// an id without a cell, a size without a sheet, a missing sheet, no catalogue at all.
TEST_F(ItemTest, AppletWithoutPictureDrawsNothingAndSaysSo) {
  auto expect_nothing = [](const Item& item, bool large) {
    DibTarget target(80, 80);
    CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{80, 80});
    EXPECT_EQ(item.get_icon_size(large), (Point{0, 0}));
    EXPECT_FALSE(item.draw_icon(canvas, {2, 2}, large));
    EXPECT_EQ(target.ink().right, 0);
  };
  ItemPtr ram(Item::create(4, u"RAM"));
  expect_nothing(*ram, false);
  {
    remove_sheet("icons_32.gif");
    IconCatalogue catalogue;
    expect_nothing(*ram, true);
    expect_nothing(*ItemPtr(Item::create(5, u"Nothing")), false);
    expect_nothing(*ItemPtr(Item::create(5, u"owner info")), false);
  }
}

TEST_P(ItemScreens, AppletIconsComeFromTheSheetForTheDeviceIconSize) {
  expect_applet_icons(GetParam().small_sheet, GetParam().large_sheet);
  // The catalogue itself holds no cell under a size without a sheet.
  IconCatalogue catalogue;
  for (bool large : {false, true}) {
    const int size = get_icon_size(large);
    if (size != 16 && size != 32 && size != 64) {
      EXPECT_EQ(catalogue.get(u"Clock_" + size_text(size)).size(), (Point{0, 0}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ItemScreens,
    ::testing::Values(
        Screen{"PocketPC_240x320", "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n", 16, 32},
        Screen{"PocketPC_480x640", "platform=PocketPC\nscreen=480x640\ndpi=192\nbpp=16\nos_major=4\n", 32, 64},
        Screen{"SmartPhone_176x220", "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n", 16, 32},
        Screen{"SmartPhone_240x320_131", "platform=SmartPhone\nscreen=240x320\ndpi=131\nbpp=16\nos_major=4\n", 32, 64}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

// The sheet for an icon size: the largest not larger, the smallest below every sheet.
TEST(IconCatalogueSheets, SheetSizeForAnIconSize) {
  const int cases[][2] = {{0, 16},  {8, 16},  {15, 16}, {16, 16}, {21, 16}, {31, 16},
                          {32, 32}, {43, 32}, {63, 32}, {64, 64}, {87, 64}, {1000, 64}};
  for (const auto& c : cases) EXPECT_EQ(IconCatalogue::sheet_size(c[0]), c[1]) << c[0];
}

// The sheet an icon is resampled from: the smallest not smaller, so that drawing only shrinks,
// the largest for an icon larger than every sheet.
TEST(IconCatalogueSheets, NearestSheetSizeForAnIconSize) {
  const int cases[][2] = {{0, 16},  {8, 16},  {16, 16}, {17, 32}, {22, 32},  {32, 32},
                          {33, 64}, {44, 64}, {64, 64}, {65, 64}, {1000, 64}};
  for (const auto& c : cases) EXPECT_EQ(IconCatalogue::nearest_sheet_size(c[0]), c[1]) << c[0];
}

// File items show the shell's icon at the system sizes; a file without one is reported as not
// drawn.
TEST_F(ItemTest, FileIconsComeFromTheShell) {
  dev_.write_file("\\My Documents\\notes.txt", "hello");
  dev_.write_file("\\My Documents\\to notes.lnk", "23#\\My Documents\\notes.txt");
  for (int type : {0, 1, 2}) {
    ItemPtr document(Item::create(type, u"\\My Documents\\notes.txt"));
    for (bool big : {false, true}) {
      const int s = big ? 32 : 16;
      EXPECT_EQ(document->get_icon_size(big), (Point{s, s}));
      DibTarget target(48, 48);
      CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{48, 48});
      EXPECT_TRUE(document->draw_icon(canvas, {4, 6}, big));
      RECT ink = target.ink();
      EXPECT_GE(ink.left, 4);
      EXPECT_GE(ink.top, 6);
      EXPECT_LE(ink.right, 4 + s);
      EXPECT_LE(ink.bottom, 6 + s);
      EXPECT_GT(ink.right, ink.left);
    }
  }
  ItemPtr link(Item::create(1, u"\\My Documents\\to notes.lnk"));
  DibTarget target(48, 48);
  CanvasHolder canvas = std::make_unique<Canvas>(target.dc(), Point{0, 0}, Point{48, 48});
  EXPECT_FALSE(link->draw_icon(canvas, {0, 0}, true));
  EXPECT_EQ(target.ink().right, 0);
}

// The launch journal shows what each kind starts and with which arguments; a start that fails
// or an unknown applet still answers 0.
TEST_F(ItemTest, LaunchStartsTheFileOrTheControlPanelPage) {
  dev_.write_file("\\My Documents\\Ünïcode notes.txt", "hello");
  struct Case {
    int type;
    std::u16string key;
    std::string entry;  // the journal line's verb, file and parameters; empty: nothing started
  } cases[] = {
      {2, u"%my_documents%/Ünïcode notes.txt",
       "open\t\\My Documents\\\xC3\x9Cn\xC3\xAF"
       "code notes.txt\t\t"},
      {1, u"\\Windows\\missing.exe", "open\t\\Windows\\missing.exe\t\t"},
      {0, u"\\Windows\\ctlpnl.exe", "open\t\\Windows\\ctlpnl.exe\t\t"},
      {5, u"Owner Info", "CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,2\t"},
      {5, u"Running Programs", "CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,4,2\t"},
      {4, u"ROM", "CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,4,0\t"},
      {4, u"Backlight", "CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,0\t"},
      {3, u"Bluetooth", "CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,23\t"},
      {5, u"owner info", ""},
      {3, u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.key));
    const size_t before = journal().size();
    ItemPtr item(Item::create(c.type, c.key));
    EXPECT_EQ(item->launch(), 0);
    std::vector<std::string> lines = journal();
    if (c.entry.empty()) {
      EXPECT_EQ(lines.size(), before);
      continue;
    }
    ASSERT_GT(lines.size(), before);
    EXPECT_EQ(lines.back().substr(0, c.entry.size()), c.entry) << lines.back();
  }
}

}  // namespace
