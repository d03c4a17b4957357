// The candidate lists of the add-items form on a device tree and the stand-in's control panel:
// what each group offers, in what order it shows them, which it ticks, and what its commit
// leaves in the launcher model.
#include "ProgramFixture.h"

#include <program/GroupSource.h>

#include <base/io/Paths.h>

#include <launcher/LauncherModel.h>

#include <platform/files.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace program_test;

const char kPrograms[] = "\\Windows\\Start Menu\\Programs\\";
const char kDocuments[] = "\\My Documents\\";

std::vector<std::u16string> keys_of(const GroupSource& source) {
  std::vector<std::u16string> keys;
  for (const GroupSource::Entry& entry : source.entries()) keys.push_back(entry.key);
  return keys;
}

// The titles as shown, and the keys in the same order.
std::vector<std::u16string> shown_titles(const GroupSource& source) {
  std::vector<std::u16string> titles;
  for (int32_t i = 0; i < source.count(); ++i) titles.push_back(source.get_text(i));
  return titles;
}
std::vector<std::u16string> shown_keys(const GroupSource& source) {
  std::vector<std::u16string> keys;
  for (int32_t i : source.display_order()) keys.push_back(source.entries()[static_cast<size_t>(i)].key);
  return keys;
}
std::vector<std::u16string> ticked_keys(const GroupSource& source) {
  std::vector<std::u16string> keys;
  for (const GroupSource::Entry& entry : source.entries())
    if (entry.checked) keys.push_back(entry.key);
  return keys;
}

// The model's items as "type key", in order.
std::vector<std::string> items_of(LauncherModel& model) {
  std::vector<std::string> out;
  for (const Item* item : model.items())
    out.push_back(std::to_string(item->get_type()) + " " + narrow(item->get_key()));
  return out;
}

class GroupSourceTest : public ProgramFixture {
 protected:
  explicit GroupSourceTest(const std::string& conf = kPocketPc) : ProgramFixture(conf) {}
  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  }
  void file(const std::string& path) { dev_.write_file(path, "x"); }
  // A fresh model from a launch.ini of these items.
  void model_of(const std::vector<ItemSource>& items) {
    model_.reset();
    make_model(items);
  }
};

TEST_F(GroupSourceTest, FilesOfTheTreeInWalkOrderShownByTitle) {
  for (const char* name : {"Notes.lnk", "Games\\Solitaire.lnk",
                           "\xC3\x9C"
                           "bersicht.lnk",
                           "Tools\\Deep\\calc.lnk"})
    file(kPrograms + std::string(name));
  for (const char* name : {"beta.txt", "Alpha.doc", "Work\\alpha2.txt", "Work\\Old\\b.TXT"})
    file(kDocuments + std::string(name));
  model_of({});

  struct Case {
    const char* what;
    std::function<std::unique_ptr<GroupSource>()> make;
    int32_t type;
    std::vector<std::u16string> delivered;
    std::vector<std::u16string> shown;
  } cases[] = {
      {"programs",
       [] { return std::make_unique<GroupSourcePrograms>(); },
       1,
       {u"%programs%\\Notes.lnk", u"%programs%\\\u00DCbersicht.lnk", u"%programs%\\Games\\Solitaire.lnk",
        u"%programs%\\Tools\\Deep\\calc.lnk"},
       {u"calc", u"Notes", u"Solitaire", u"\u00DCbersicht"}},
      {"documents",
       [] { return std::make_unique<GroupSourceDocuments>(); },
       2,
       {u"%my_documents%\\Alpha.doc", u"%my_documents%\\beta.txt", u"%my_documents%\\Work\\alpha2.txt",
        u"%my_documents%\\Work\\Old\\b.TXT"},
       {u"Alpha", u"alpha2", u"b", u"beta"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GroupSource> source = c.make();
    EXPECT_TRUE(source->scanned()) << c.what;
    EXPECT_EQ(source->get_type(), c.type) << c.what;
    EXPECT_EQ(keys_of(*source), c.delivered) << c.what;
    EXPECT_EQ(shown_titles(*source), c.shown) << c.what;
  }
}

// A freshly installed device has something in each file group: the Start menu's shortcuts to
// its own programs, and its pictures.
TEST_F(GroupSourceTest, AFreshlyInstalledDeviceOffersItsOwnProgramsAndPictures) {
  const std::string package = dev_.root() + "-package";
  std::filesystem::create_directories(package + "/Program Files/Halvane");
  std::ofstream(package + "/Program Files/Halvane/readme.txt") << "x";
  ASSERT_TRUE(halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"install", package}));
  std::filesystem::remove_all(package);
  model_of({});
  EXPECT_EQ(shown_titles(GroupSourcePrograms()),
            (std::vector<std::u16string>{u"Browser", u"File Explorer", u"Pictures", u"Settings"}));
  EXPECT_EQ(shown_titles(GroupSourceDocuments()), (std::vector<std::u16string>{u"Hills", u"Sunset", u"Tiles"}));
}

// Equal titles are not kept in delivery order: b (first), b (second), a shows a, the second b,
// the first b.
TEST_F(GroupSourceTest, EqualTitlesFollowTheExchanges) {
  for (const char* name : {"b.txt", "x\\b.txt", "y\\a.txt"}) file(kDocuments + std::string(name));
  model_of({});
  GroupSourceDocuments documents;
  EXPECT_EQ(shown_keys(documents),
            (std::vector<std::u16string>{u"%my_documents%\\y\\a.txt", u"%my_documents%\\x\\b.txt",
                                         u"%my_documents%\\b.txt"}));
}

// The exchange sort the display order must agree with: every pair in turn, swapped when the
// later key is smaller.
std::vector<int32_t> exchange_order(const std::vector<GroupSource::Entry>& entries) {
  std::vector<int32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  for (size_t i = 0; i + 1 < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j)
      if (entries[static_cast<size_t>(order[j])].sort_key < entries[static_cast<size_t>(order[i])].sort_key)
        std::swap(order[i], order[j]);
  return order;
}

// Titles drawn from a few mixed-case words and their prefixes, so that most lists have many
// equal keys, some runs of equal keys, and keys that are prefixes of others.
TEST(GroupSourceOrder, AgreesWithTheExchangeSortOnRandomLists) {
  const std::u16string words[] = {u"b", u"B", u"a", u"Ab", u"aB", u"abc", u"\u00C4", u"\u00E4x", u"Z", u"", u"b2"};
  std::mt19937 random(36);
  struct Shape {
    int lists;
    size_t max_length;
    size_t kinds;  // how many of the words a list draws from
  } shapes[] = {{3000, 12, 3}, {2000, 40, 6}, {300, 200, 11}, {4, 1500, 2}, {4, 1500, 11}};
  for (const Shape& shape : shapes) {
    for (int list = 0; list < shape.lists; ++list) {
      std::vector<GroupSource::Entry> entries(random() % (shape.max_length + 1));
      for (GroupSource::Entry& entry : entries) {
        entry.title = words[random() % shape.kinds];
        if (random() % 4 == 0) entry.title += words[random() % shape.kinds];
        entry.sort_key = to_lower(entry.title);
      }
      const std::vector<int32_t> expected = exchange_order(entries);
      ASSERT_EQ(GroupSource::order_of(entries), expected)
          << "list " << list << " of " << entries.size() << " titles from " << shape.kinds << " words";
    }
  }
}

// Opening the add-items form walks the documents. A link back to My Documents and a second name
// of a subfolder lead to folders walked already, so each folder is searched once per mask; a
// folder of many files is read only as far as the bound on the walk, which then fails the scan.
TEST_F(GroupSourceTest, TheDocumentsWalkEntersEachFolderOnceAndReadsNoFurtherThanItsBound) {
  namespace fs = std::filesystem;
  for (const char* name : {"a.txt", "Sub\\b.txt"}) file(kDocuments + std::string(name));
  const std::string documents = dev_.host_path("\\My Documents");
  fs::create_directory_symlink(documents, documents + "/Sub/Back");
  fs::create_directory_symlink(documents + "/Sub", documents + "/Under");
  model_of({});
  {
    halvane_testing::SearchRecorder searches;
    GroupSourceDocuments source;
    EXPECT_TRUE(source.scanned());
    EXPECT_EQ(keys_of(source), (std::vector<std::u16string>{u"%my_documents%\\a.txt", u"%my_documents%\\Sub\\b.txt"}));
    EXPECT_EQ(searches.folders(), (std::vector<std::u16string>{u"\\My Documents", u"\\My Documents",
                                                               u"\\My Documents\\Sub", u"\\My Documents\\Sub"}));
  }

  const std::string many = documents + "/Many";
  fs::create_directories(many);
  for (size_t i = 0; i < kMaxScannedEntries + 2000; ++i) std::ofstream(many + "/" + std::to_string(i) + ".txt");
  halvane_testing::SearchRecorder searches;
  GroupSourceDocuments source;
  EXPECT_FALSE(source.scanned());
  EXPECT_EQ(source.count(), static_cast<int32_t>(kMaxScannedEntries) - 1);  // a.txt and the folder Many count too
  // Besides the names of the small folders, those of Many up to the bound and a few more.
  EXPECT_LE(searches.names_read(), kMaxScannedEntries + 20);
}

TEST_F(GroupSourceTest, TicksComeFromTheItemsOfTheSourcesType) {
  for (const char* name : {"Notes.lnk", "Games\\Solitaire.lnk", "Mail.lnk"}) file(kPrograms + std::string(name));
  file(std::string(kDocuments) + "letter.txt");
  model_of({
      {"app", "%programs%\\Mail.lnk"},                                       // type 0: ticks nothing
      {"app_pgm", "\\WINDOWS\\Start Menu\\Programs\\games\\SOLITAIRE.LNK"},  // expanded, other case
      {"app_pgm", "%programs%\\Notes.lnk"},
      {"app_pgm", "%programs%\\Notes.lnk"},  // a second item for the one entry
      {"app_doc", "%programs%\\Notes.lnk"},  // a document item for a program's file
      {"apl_ind", "Battery"},
      {"apl_set", "RAM"},  // a settings item with an indicator's id
      {"apl_set", "Clock"},
  });
  GroupSourcePrograms programs;
  GroupSourceIndicators indicators;
  GroupSourceSettings settings;
  EXPECT_EQ(ticked_keys(programs),
            (std::vector<std::u16string>{u"%programs%\\Notes.lnk", u"%programs%\\Games\\Solitaire.lnk"}));
  EXPECT_EQ(ticked_keys(indicators), (std::vector<std::u16string>{u"Battery"}));
  EXPECT_EQ(ticked_keys(settings), (std::vector<std::u16string>{u"Clock"}));
  // Display positions reach the entries through the display order.
  EXPECT_EQ(shown_titles(programs), (std::vector<std::u16string>{u"Mail", u"Notes", u"Solitaire"}));
  EXPECT_FALSE(programs.is_checked(0));
  programs.set_checked(0, true);
  EXPECT_TRUE(programs.entries()[1].checked);  // Mail.lnk, delivered second
}

// Which applet rows are offered depends on the applets the control panel reports.
TEST(GroupSourceApplets, RowsWhoseAppletIsOffered) {
  struct Case {
    std::string conf;
    std::vector<std::u16string> indicators;
    std::vector<std::u16string> settings;
    bool answered;
  } cases[] = {
      {"",
       {u"RAM", u"ROM", u"Storage", u"Battery", u"Backlight"},
       {u"Owner Info", u"Running Programs", u"About", u"Input", u"Sound", u"Remove Programs", u"Menus", u"Buttons",
        u"Today", u"Clock", u"Connection", u"Bluetooth"},
       true},
      {"cpl_applets=10\n",
       {u"RAM", u"ROM", u"Storage", u"Battery", u"Backlight"},
       {u"Owner Info", u"Running Programs", u"About", u"Input", u"Sound"},
       true},
      {"cpl_applets=4\n", {u"Battery", u"Backlight"}, {u"Owner Info"}, true},
      {"cpl_init=0\n", {}, {}, false},
  };
  for (const Case& c : cases) {
    halvane_testing::TempDevice dev(kPocketPc + c.conf);
    ASSERT_TRUE(halvane_testing::provide_shell_defaults());
    GroupSourceIndicators indicators;
    GroupSourceSettings settings;
    EXPECT_EQ(keys_of(indicators), c.indicators) << c.conf;
    EXPECT_EQ(keys_of(settings), c.settings) << c.conf;
    EXPECT_EQ(indicators.scanned(), c.answered) << c.conf;
    EXPECT_EQ(settings.scanned(), c.answered) << c.conf;
  }
}

// The files the tree holds for the commit cases: programs A, B and C, documents d1 and d2.
class GroupSourceCommitTest : public GroupSourceTest {
 protected:
  void SetUp() override {
    GroupSourceTest::SetUp();
    for (const char* name : {"A.lnk", "B.lnk", "C.lnk"}) file(kPrograms + std::string(name));
    for (const char* name : {"d1.txt", "d2.txt"}) file(kDocuments + std::string(name));
  }
};

TEST_F(GroupSourceCommitTest, CommitMakesTheItemsMatchTheTicks) {
  const std::string a = "%programs%\\A.lnk", b = "%programs%\\B.lnk", c = "%programs%\\C.lnk";
  struct Case {
    const char* what;
    std::vector<ItemSource> items;
    std::function<void(GroupSource&)> edit;  // on the programs source
    std::vector<std::string> after;
  } cases[] = {
      {"no change",
       {{"app_pgm", a}, {"apl_ind", "RAM"}, {"app_pgm", b}},
       [](GroupSource&) {},
       {"1 " + a, "4 RAM", "1 " + b}},
      // Two items of one key tick one entry; the key stands once, so the earlier item goes.
      {"duplicates", {{"app_pgm", a}, {"app_pgm", b}, {"app_pgm", a}}, [](GroupSource&) {}, {"1 " + b, "1 " + a}},
      {"unticked",
       {{"app_pgm", a}, {"app", b}, {"app_pgm", b}},
       [](GroupSource& s) { s.set_checked(1, false); },
       {"1 " + a, "0 " + b}},
      {"ticked one appended after every item",
       {{"app_pgm", a}, {"apl", "Owner Info"}},
       [](GroupSource& s) { s.set_checked(2, true); },
       {"1 " + a, "3 Owner Info", "1 " + c}},
  };
  for (const Case& k : cases) {
    model_of(k.items);
    GroupSourcePrograms programs;
    k.edit(programs);
    programs.commit();
    EXPECT_EQ(items_of(*model_), k.after) << k.what;
    EXPECT_TRUE(model_->is_dirty()) << k.what;
  }
}

TEST_F(GroupSourceCommitTest, UntickingEveryIndicatorRemovesThemAndANewOneComesLast) {
  model_of({{"apl_ind", "RAM"}, {"app_doc", "%my_documents%\\d1.txt"}, {"apl_ind", "Battery"}, {"apl_set", "Clock"}});
  GroupSourceIndicators indicators;
  for (int32_t i = 0; i < indicators.count(); ++i) indicators.set_checked(i, false);
  indicators.commit();
  EXPECT_EQ(items_of(*model_), (std::vector<std::string>{"2 %my_documents%\\d1.txt", "5 Clock"}));
  GroupSourceIndicators again;
  again.set_checked(0, true);  // Backlight, first by title
  again.commit();
  EXPECT_EQ(items_of(*model_), (std::vector<std::string>{"2 %my_documents%\\d1.txt", "5 Clock", "4 Backlight"}));
}

// A scan that failed commits nothing, and a good scan keeps the items its candidates do not
// know: neither a storage card taken out, nor a control panel that does not answer, nor a walk
// cut by the bound takes items away.
TEST_F(GroupSourceCommitTest, ItemsTheScanCouldNotSeeStay) {
  const std::vector<ItemSource> items = {
      {"app_doc", "\\Storage Card\\song.mp3"}, {"app_doc", "%my_documents%\\d1.txt"}, {"apl_ind", "RAM"},
      {"app_pgm", "\\Storage Card\\Game.exe"}, {"app_pgm", "%programs%\\A.lnk"},      {"apl_set", "Clock"},
  };
  struct Case {
    const char* what;
    std::function<void(halvane_testing::TempDevice&)> prepare;
    size_t limit;
    std::vector<std::string> after;  // once every entry of every group is unticked
  } cases[] = {
      {"scans that succeeded",
       [](halvane_testing::TempDevice&) {},
       kMaxScannedEntries,
       {"2 \\Storage Card\\song.mp3", "1 \\Storage Card\\Game.exe"}},
      {"no documents folder",
       [](halvane_testing::TempDevice& dev) { std::filesystem::remove_all(dev.host_path("\\My Documents")); },
       kMaxScannedEntries,
       {"2 \\Storage Card\\song.mp3", "2 %my_documents%\\d1.txt", "1 \\Storage Card\\Game.exe"}},
      {"a control panel that does not answer",
       [](halvane_testing::TempDevice&) { ASSERT_TRUE(DeleteFileW(u"\\Windows\\cplmain.cpl")); },
       kMaxScannedEntries,
       {"2 \\Storage Card\\song.mp3", "4 RAM", "1 \\Storage Card\\Game.exe", "5 Clock"}},
      // Three programs and two documents: a bound of 2 cuts the programs' walk only.
      {"a walk cut by the bound",
       [](halvane_testing::TempDevice&) {},
       2,
       {"2 \\Storage Card\\song.mp3", "1 \\Storage Card\\Game.exe", "1 %programs%\\A.lnk"}},
  };
  for (const Case& c : cases) {
    c.prepare(dev_);
    model_of(items);
    GroupSourcePrograms programs(c.limit);
    GroupSourceDocuments documents(c.limit);
    GroupSourceIndicators indicators;
    GroupSourceSettings settings;
    for (GroupSource* source : std::initializer_list<GroupSource*>{&programs, &documents, &indicators, &settings}) {
      for (int32_t i = 0; i < source->count(); ++i) source->set_checked(i, false);
      source->commit();
    }
    EXPECT_EQ(items_of(*model_), c.after) << c.what;
    // Back to the tree of the fixture.
    file(std::string(kDocuments) + "d1.txt");
    file(std::string(kDocuments) + "d2.txt");
    ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  }
}

TEST_F(GroupSourceCommitTest, TheBoundCountsFilesAndFolders) {
  struct Case {
    size_t limit;
    bool scanned;
  } cases[] = {{3, true}, {2, false}, {0, false}};
  for (const Case& c : cases) {
    std::vector<std::u16string> keys;
    EXPECT_EQ(get_program_files(keys, c.limit), c.scanned) << c.limit;
    EXPECT_LE(keys.size(), c.limit);
  }
  file(kPrograms + std::string("Sub\\D.lnk"));
  std::vector<std::u16string> keys;
  EXPECT_FALSE(get_program_files(keys, 4));  // three files, a folder and its file
  EXPECT_TRUE(get_program_files(keys, 5));
  EXPECT_EQ(keys.size(), 4u);
}

}  // namespace
