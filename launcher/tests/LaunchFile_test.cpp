// launch.ini as the program reads and writes it: long lists kept whole, files in the device's
// ANSI code page, and the cost of walking a long list.
#include <launcher/LaunchFile.h>
#include <launcher/LauncherModel.h>

#include "ModelFixture.h"

#include <base/io/Registry.h>
#include <platform/testing.h>

#include <string>
#include <vector>

using model_test::ModelFixture;
using model_test::utf8;

namespace {

class LaunchFileTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));
  }

  // The log file holds UTF-16 text.
  bool logged(const std::string& line) const {
    std::string wide;
    for (char c : line) wide += {c, '\0'};
    return read(model_test::kLogFile).find(wide) != std::string::npos;
  }

  static std::u16string applet_id(size_t i) {
    std::u16string id = u"Applet ";
    for (char c : std::to_string(i)) id += static_cast<char16_t>(c);
    return id;
  }

  static std::string applets(size_t first, size_t count) {
    std::string items;
    for (size_t i = first; i < first + count; ++i)
      items += "<Item type=\"apl_set\" id=\"" + utf8(applet_id(i)) + "\"/>";
    return items;
  }
};

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// However long the list, the program keeps every item of a file it reads, in its order, and
// writes them all back; the list grows past any length by adding. Only the Today plug-in, which
// never writes the file, reads a bounded number.
TEST_F(LaunchFileTest, EveryItemOfALongListSurvivesALoadAndASave) {
  for (const size_t count : {size_t{5000}, size_t{20000}}) {
    SCOPED_TRACE(count);
    const std::string items = applets(0, count);
    write(model_test::kLaunchIni, "<Launch><Properties indent=\"6\"/><Items>" + items + "</Items></Launch>");
    {
      LauncherModel model;
      ASSERT_EQ(model.items().size(), count);
      EXPECT_EQ(model.items().back()->get_key(), applet_id(count - 1));
      EXPECT_EQ(model.settings().get_indent(), 6);
      model.set_items_of_type({u"RAM"}, Item::kAplInd);
      EXPECT_EQ(model.items().size(), count + 1);
    }
    const std::string saved = read(model_test::kLaunchIni);
    EXPECT_EQ(count_of(saved, "<Item "), count + 1);
    EXPECT_NE(saved.find(items + "<Item type=\"apl_ind\" id=\"RAM\"/>"), std::string::npos);
    EXPECT_FALSE(logged("the rest are ignored"));
  }

  std::vector<std::unique_ptr<Item>> shown;
  LaunchFile::Choices choices;
  Status why;
  ASSERT_EQ(
      LaunchFile(u"%app_path%/launch.ini").read(Item::create_from_node, shown, choices, why, LaunchFile::kMaxItems),
      DocumentState::kRead);
  ASSERT_EQ(shown.size(), LaunchFile::kMaxItems);
  EXPECT_EQ(shown.back()->get_key(), applet_id(LaunchFile::kMaxItems - 1));
  EXPECT_TRUE(logged("launch.ini holds more than 4096 items; the rest are ignored\n"));
}

// A file that declares the device's ANSI code page keeps its characters, and the next save
// writes them as UTF-8.
TEST_F(LaunchFileTest, AFileInTheAnsiCodePageKeepsItsCharacters) {
  write(model_test::kLaunchIni,
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
        "<Launch><Properties background=\"\\My Documents\\Pl\xE4ne.bmp\"/><Items>"
        "<Item type=\"app_doc\" path=\"\\My Documents\\Caf\xE9 \x80.txt\"/></Items></Launch>");
  {
    LauncherModel model;
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0]->get_key(), u"\\My Documents\\Caf\u00E9 \u20AC.txt");
    EXPECT_EQ(model.settings().get_background(), u"\\My Documents\\Pl\u00E4ne.bmp");
  }
  const std::string saved = read(model_test::kLaunchIni);
  EXPECT_NE(saved.find("path=\"\\My Documents\\Caf\xC3\xA9 \xE2\x82\xAC.txt\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\xEF\xBF\xBD"), std::string::npos) << saved;  // no U+FFFD
}

// A long run of elements that are no items costs a few DOM steps each: the list is walked by
// index, and each index continues where the last one stopped.
TEST_F(LaunchFileTest, ALongListIsWalkedInAFewStepsPerElement) {
  constexpr size_t junk = 20000;
  std::string items = applets(0, 1);
  for (size_t i = 0; i < junk; ++i) items += "<x/>";
  items += applets(1, 2);
  write(model_test::kLaunchIni, "<Launch><Properties/><Items>" + items + "</Items></Launch>");
  const uint64_t before = halvane_testing::xml_index_steps();
  LauncherModel model;
  const uint64_t steps = halvane_testing::xml_index_steps() - before;
  EXPECT_EQ(model.items().size(), 3u);
  EXPECT_LE(steps, 3 * (junk + 3));
  RecordProperty("dom_steps", static_cast<int>(steps));
}

// The reader and writer on their own, with an item factory of the caller's.
TEST_F(LaunchFileTest, ReadsWithTheCallersFactoryAndLeavesItsArgumentsAloneOnFailure) {
  static int made = 0;
  const LaunchFile::ItemFactory only_indicators = [](const XmlNode& node) -> Item* {
    Item* item = Item::create_from_node(node);
    if (item && item->get_type() != Item::kAplInd) {
      delete item;
      return nullptr;
    }
    ++made;
    return item;
  };
  const LaunchFile file(u"%app_path%/launch.ini");
  std::vector<std::unique_ptr<Item>> items;
  LaunchFile::Choices choices{u"\\old.bmp", 9, true};

  Status why;
  EXPECT_EQ(file.read(only_indicators, items, choices, why), DocumentState::kMissing);
  EXPECT_TRUE(why.ok());
  write(model_test::kLaunchIni, "<Launch><Items>" + applets(0, 2) + "</Items>");
  EXPECT_EQ(file.read(only_indicators, items, choices, why), DocumentState::kDamaged);
  EXPECT_FALSE(why.ok());
  write(model_test::kLaunchIni, "<Other><Items/></Other>");
  Status not_launch;
  EXPECT_EQ(file.read(only_indicators, items, choices, not_launch), DocumentState::kDamaged);
  EXPECT_EQ(std::u16string(not_launch.rule()), u"launch.ini: the root element is not Launch");
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(choices.background, u"\\old.bmp");
  EXPECT_EQ(made, 0);

  write(model_test::kLaunchIni, "<Launch><Properties largeicon=\"false\"/><Items>" + applets(0, 2) +
                                    "<Item type=\"apl_ind\" id=\"RAM\"/></Items></Launch>");
  ASSERT_EQ(file.read(only_indicators, items, choices, why), DocumentState::kRead);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->get_key(), u"RAM");
  EXPECT_EQ(choices.background, u"");  // none in the file
  EXPECT_EQ(choices.indent, 9);        // not in the file: kept
  EXPECT_FALSE(choices.large_icons);
  EXPECT_EQ(made, 1);

  ASSERT_TRUE(file.write(items, {u"\\b.bmp", 3, true}));
  EXPECT_EQ(read(model_test::kLaunchIni),
            "<Launch><Properties background=\"\\b.bmp\" indent=\"3\" largeicon=\"true\"/>"
            "<Items><Item type=\"apl_ind\" id=\"RAM\"/></Items></Launch>");
}

}  // namespace
