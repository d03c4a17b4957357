// The plug-in's model: launch.ini from the installation folder, read again only when its time
// changed, with the previous items kept whenever the file cannot be read whole.
#include "TodayFixture.h"

#include <base/core/Locks.h>
#include <launcher/LaunchFile.h>
#include <launcher/LauncherModel.h>
#include <platform/testing.h>
#include <today/Gauges.h>
#include <today/TodayModel.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace today_test;
using today::TodayModel;

namespace {

// The document with white space added after its root element, to `size` bytes in all.
std::string padded(std::string document, size_t size) {
  document.resize(size, ' ');
  return document;
}

class TodayModelTest : public TodayFixture {
 protected:
  std::vector<std::pair<int, std::u16string>> contents(const TodayModel& model) {
    std::vector<std::pair<int, std::u16string>> out;
    for (const auto& item : model.items()) out.emplace_back(item->get_type(), item->get_key());
    return out;
  }

  const std::string two_items_ = launch_ini(applet("apl_ind", "RAM") + file_item("app_pgm", "\\Windows\\calc.exe"));
};

TEST_F(TodayModelTest, ReadsOnlyWhenTheTimeChanged) {
  TodayModel model;
  // No file yet: its time is the zero time, which is what the model starts with.
  EXPECT_FALSE(model.load());
  EXPECT_TRUE(model.items().empty());
  EXPECT_EQ(model.parses(), 0u);

  write_launch(two_items_);
  EXPECT_TRUE(model.load());
  EXPECT_EQ(contents(model), (std::vector<std::pair<int, std::u16string>>{{Item::kAplInd, u"RAM"},
                                                                          {Item::kAppPgm, u"\\Windows\\calc.exe"}}));
  const uint64_t checks = model.time_checks();
  const uint64_t parses = model.parses();

  // Unchanged: one look at the file's time, no parse, the same item objects.
  const Item* first = model.items()[0].get();
  EXPECT_FALSE(model.load());
  EXPECT_EQ(model.time_checks(), checks + 1);
  EXPECT_EQ(model.parses(), parses);
  EXPECT_EQ(model.items()[0].get(), first);

  // Saved again with the same bytes: the time moved, so every item is built anew.
  write_launch(two_items_);
  EXPECT_TRUE(model.load());
  EXPECT_EQ(model.parses(), parses + 1);
  EXPECT_EQ(model.items().size(), 2u);

  // A changed file gives the new items.
  write_launch(launch_ini(applet("apl_set", "Clock")));
  EXPECT_TRUE(model.load());
  EXPECT_EQ(contents(model), (std::vector<std::pair<int, std::u16string>>{{Item::kAplSet, u"Clock"}}));
}

TEST_F(TodayModelTest, SeesTwoSavesWithinOneMillisecond) {
  TodayModel model;
  write_launch(launch_ini(applet("apl_ind", "RAM")));
  ASSERT_TRUE(model.load());
  // 300 ns later: the same millisecond, but another file time.
  write_launch(launch_ini(applet("apl_ind", "ROM")), 3);
  EXPECT_TRUE(model.load());
  ASSERT_EQ(model.items().size(), 1u);
  EXPECT_EQ(model.items()[0]->get_key(), u"ROM");
}

TEST_F(TodayModelTest, KeepsThePreviousItemsWhenTheFileCannotBeRead) {
  const std::string whole = launch_ini(applet("apl_ind", "Battery") + applet("apl_set", "Sound"));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"another root", "<?xml version=\"1.0\"?><Settings><Items/></Settings>"},
      {"torn in the middle", whole.substr(0, whole.size() / 2)},
      {"damaged", std::string("\x01\xFF<Launch><Items>\x00garbage", 24)},
      {"empty", ""},
      {"larger than the program reads", padded(launch_ini(applet("apl_ind", "ROM")), LaunchFile::kMaxBytes + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TodayModel model;
    write_launch(whole, 10'000'000);
    ASSERT_TRUE(model.load());
    write_launch(c.bytes);
    EXPECT_FALSE(model.load());
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items()[0]->get_key(), u"Battery");
    // The bad file's time is taken: it is not parsed again until it changes once more.
    const uint64_t parses = model.parses();
    EXPECT_FALSE(model.load());
    EXPECT_EQ(model.parses(), parses);
    // Once the program has written it whole, the new items come.
    write_launch(launch_ini(applet("apl_ind", "ROM")));
    EXPECT_TRUE(model.load());
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0]->get_key(), u"ROM");
  }
}

TEST_F(TodayModelTest, DeletedFileLeavesTheItemsShown) {
  TodayModel model;
  write_launch(two_items_);
  ASSERT_TRUE(model.load());
  std::filesystem::remove(launch_path());
  EXPECT_FALSE(model.load());
  EXPECT_EQ(model.items().size(), 2u);
}

TEST_F(TodayModelTest, WithoutInstallDirReadsNothing) {
  // A launch.ini at the device root must not be taken for the package's.
  dev_.write_file("\\launch.ini", launch_ini(applet("apl_ind", "RAM")));
  registry_write_string(u"HKEY_LOCAL_MACHINE\\Security\\AppInstall\\OMBRIX Halvane", u"InstallDir", u"");
  TodayModel model;
  EXPECT_FALSE(model.load());
  EXPECT_TRUE(model.items().empty());
  EXPECT_EQ(model.time_checks(), 0u);
}

TEST_F(TodayModelTest, DisplayChoices) {
  TodayModel model;
  EXPECT_EQ(model.indent(), 1);
  EXPECT_FALSE(model.large_icons());
  const struct {
    const char* properties;
    int indent;
    bool large;
  } steps[] = {
      {"indent=\"7\" largeicon=\"1\"", 7, true},
      {"", 7, true},  // missing values keep the current ones
      {"indent=\"20\"", 15, true},
      {"indent=\"0\" largeicon=\"0\"", 1, false},
      {"indent=\"12\" largeicon=\"maybe\"", 12, false},
      {"indent=\"wide\"", 1, false},  // no number reads as 0
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.properties);
    write_launch(launch_ini("", s.properties));
    ASSERT_TRUE(model.load());
    EXPECT_EQ(model.indent(), s.indent);
    EXPECT_EQ(model.large_icons(), s.large);
  }
}

TEST_F(TodayModelTest, BackgroundPictureFromTheFile) {
  dev_.write_file("\\My Documents\\back.bmp", solid_bmp(6, 4, 0x336699));
  TodayModel model;
  write_launch(launch_ini("", "background=\"\\My Documents\\back.bmp\""));
  ASSERT_TRUE(model.load());
  EXPECT_EQ(model.background().size(), (Point{6, 4}));
  write_launch(launch_ini("", "background=\"\\My Documents\\gone.bmp\""));
  ASSERT_TRUE(model.load());
  EXPECT_EQ(model.background().size(), (Point{0, 0}));
  write_launch(launch_ini(""));
  ASSERT_TRUE(model.load());
  EXPECT_EQ(model.background().rep(), nullptr);
}

TEST_F(TodayModelTest, ItemsOfTheFileInOrderWithThePluginsAppletKinds) {
  TodayModel model;
  write_launch(launch_ini(applet("apl", "Today") + "<Other type=\"apl\" id=\"Sound\"/>" + applet("apl_zz", "RAM") +
                          file_item("app_doc", "\\My Documents\\a.txt") + applet("apl_set", "Clock") +
                          applet("apl_ind", "Backlight") + file_item("app", "\\Windows\\x.exe")));
  ASSERT_TRUE(model.load());
  ASSERT_EQ(model.items().size(), 5u);
  EXPECT_NE(dynamic_cast<const today::ItemApl*>(model.items()[0].get()), nullptr);
  EXPECT_EQ(model.items()[1]->get_type(), Item::kAppDoc);
  EXPECT_NE(dynamic_cast<const today::ItemAplSet*>(model.items()[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<const today::ItemAplInd*>(model.items()[3].get()), nullptr);
  EXPECT_EQ(model.items()[4]->get_type(), Item::kApp);
}

TEST_F(TodayModelTest, WaitsForTheProgramsWriteUnderTheMutex) {
  TodayModel model;
  write_launch(launch_ini(applet("apl_ind", "RAM")));
  ASSERT_TRUE(model.load());
  const std::string whole = launch_ini(applet("apl_ind", "ROM") + applet("apl_ind", "Storage"));
  std::atomic<bool> holding{false};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    NamedMutexLock lock(u"Halvane");
    // Half a file first, as a writer without the rename would leave it for a moment.
    write_launch(whole.substr(0, whole.size() / 3));
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    write_launch(whole);
    done = true;
  });
  while (!holding) std::this_thread::yield();
  EXPECT_TRUE(model.load());
  EXPECT_TRUE(done);
  writer.join();
  ASSERT_EQ(model.items().size(), 2u);
  EXPECT_EQ(model.items()[1]->get_key(), u"Storage");
}

// The plug-in reads launch.ini by the program's rules: the same size limit, the same decoding,
// and a walk of the list that costs a few DOM steps per element. Of a list longer than the
// plug-in's item limit it shows the first items; the program keeps them all.
TEST_F(TodayModelTest, ReadsLaunchIniByTheProgramsRules) {
  std::string many;
  for (size_t i = 0; i < LaunchFile::kMaxItems + 3; ++i) many += applet("apl_set", "Applet " + std::to_string(i));
  constexpr size_t kJunk = 20000;
  std::string junk = applet("apl_ind", "RAM");
  for (size_t i = 0; i < kJunk; ++i) junk += "<x/>";
  junk += file_item("app_pgm", "\\Windows\\calc.exe");
  const std::string one = launch_ini(applet("apl_ind", "ROM"));
  const struct {
    const char* what;
    std::string bytes;
    size_t items;  // how many the plug-in shows; 0: it is not read
    std::u16string last_key;
    size_t program_items;  // how many the program keeps
  } cases[] = {
      {"at the size limit", padded(one, LaunchFile::kMaxBytes), 1, u"ROM", 1},
      {"past the size limit", padded(one, LaunchFile::kMaxBytes + 1), 0, u"", 0},
      {"in the ANSI code page",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Launch><Items>" +
           file_item("app_doc", "\\My Documents\\Caf\xE9 \x80.txt") + "</Items><Properties/></Launch>",
       1, u"\\My Documents\\Caf\u00E9 \u20AC.txt", 1},
      {"more items than the limit", launch_ini(many), LaunchFile::kMaxItems, u"Applet " + std::u16string(u"4095"),
       LaunchFile::kMaxItems + 3},
      {"a long run of other elements", launch_ini(junk), 2, u"\\Windows\\calc.exe", 2},
  };
  halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_launch(c.bytes);
    const size_t elements = c.bytes.size() / 4;  // no element is shorter than "<x/>"
    std::vector<std::pair<int, std::u16string>> plugin;
    {
      TodayModel model;
      const uint64_t before = halvane_testing::xml_index_steps();
      EXPECT_EQ(model.load(), c.items > 0);
      EXPECT_LE(halvane_testing::xml_index_steps() - before, 3 * elements);
      plugin = contents(model);
    }
    std::vector<std::pair<int, std::u16string>> program;
    {
      const uint64_t before = halvane_testing::xml_index_steps();
      LauncherModel model;
      EXPECT_LE(halvane_testing::xml_index_steps() - before, 3 * elements);
      for (const Item* item : model.items()) program.emplace_back(item->get_type(), item->get_key());
    }
    EXPECT_EQ(program.size(), c.program_items);
    program.resize(std::min(program.size(), c.items));
    EXPECT_EQ(plugin, program);
    EXPECT_EQ(plugin.size(), c.items);
    if (c.items > 0 && !plugin.empty()) {
      EXPECT_EQ(plugin.back().second, c.last_key);
    }
  }
  halvane_testing::set_module_path(u"");
}

}  // namespace
