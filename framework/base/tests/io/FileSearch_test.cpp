#include <base/io/FileSearch.h>

#include <base/io/Log.h>
#include <base/io/Registry.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using halvane_testing::TempDevice;
using Paths = std::vector<std::u16string>;

// Records every call in order and refuses the paths it is told to, and every call after the
// first `budget` (so that a walk that would not end does).
class Recorder : public FileVisitor {
 public:
  explicit Recorder(Paths refuse = {}, size_t budget = 1000) : refuse_(std::move(refuse)), budget_(budget) {}
  bool on_file(const std::u16string& path) override { return note(u"file " + path); }
  bool on_directory(const std::u16string& path) override { return note(u"dir " + path); }
  Paths calls;

 private:
  bool note(const std::u16string& call) {
    if (calls.size() >= budget_) return false;
    calls.push_back(call);
    return std::find(refuse_.begin(), refuse_.end(), call) == refuse_.end();
  }
  Paths refuse_;
  size_t budget_;
};

// \Windows\Start Menu\Programs with files at three depths and a folder that looks like a file.
void make_programs(const TempDevice& dev) {
  const std::string programs = "\\Windows\\Start Menu\\Programs\\";
  dev.write_file(programs + "b.lnk", "");
  dev.write_file(programs + "A.lnk", "");
  dev.write_file(programs + "Games\\Solitaire.lnk", "");
  dev.write_file(programs + "Games\\Deep\\Chess.lnk", "");
  dev.write_file(programs + "x.lnk\\inside.lnk", "");
  std::filesystem::create_directories(dev.host_path(programs + "Empty"));
}

TEST(FindFiles, RecursesFilesBeforeSubfolders) {
  TempDevice dev;
  make_programs(dev);
  Recorder all;
  EXPECT_TRUE(find_files(all, u"%programs%", u"*.*", u"*", true));
  EXPECT_EQ(all.calls, (Paths{
                           u"file %programs%\\A.lnk",
                           u"file %programs%\\b.lnk",
                           u"dir %programs%\\Empty",
                           u"dir %programs%\\Games",
                           u"file %programs%\\Games\\Solitaire.lnk",
                           u"dir %programs%\\Games\\Deep",
                           u"file %programs%\\Games\\Deep\\Chess.lnk",
                           u"dir %programs%\\x.lnk",
                           u"file %programs%\\x.lnk\\inside.lnk",
                       }));

  FileNameCollector files;
  find_files(files, u"%programs%", u"*.lnk", u"*", true);
  EXPECT_EQ(files.names(), (Paths{u"%programs%\\A.lnk", u"%programs%\\b.lnk", u"%programs%\\Games\\Solitaire.lnk",
                                  u"%programs%\\Games\\Deep\\Chess.lnk", u"%programs%\\x.lnk\\inside.lnk"}));
}

TEST(FindFiles, WithoutRecursionFoldersAreReportedNotEntered) {
  TempDevice dev;
  make_programs(dev);
  FileNameCollector files;
  DirectoryNameCollector folders;
  find_files(files, u"%programs%/", u"*", u"*", false);
  find_files(folders, u"%programs%", u"*", u"G*", false);
  EXPECT_EQ(files.names(), (Paths{u"%programs%\\A.lnk", u"%programs%\\b.lnk"}));
  EXPECT_EQ(folders.names(), (Paths{u"%programs%\\Games"}));
}

TEST(FindFiles, AFalseAnswerEndsTheWalkOfThatFolder) {
  TempDevice dev;
  make_programs(dev);
  struct Case {
    std::u16string refuse;
    Paths calls;
  } cases[] = {
      {u"file %programs%\\A.lnk", {u"file %programs%\\A.lnk"}},
      {u"dir %programs%\\Games",
       {u"file %programs%\\A.lnk", u"file %programs%\\b.lnk", u"dir %programs%\\Empty", u"dir %programs%\\Games"}},
      // A stop inside a subfolder ends that subfolder only.
      {u"file %programs%\\Games\\Solitaire.lnk",
       {u"file %programs%\\A.lnk", u"file %programs%\\b.lnk", u"dir %programs%\\Empty", u"dir %programs%\\Games",
        u"file %programs%\\Games\\Solitaire.lnk", u"dir %programs%\\x.lnk", u"file %programs%\\x.lnk\\inside.lnk"}},
  };
  for (const Case& c : cases) {
    Recorder recorder({c.refuse});
    find_files(recorder, u"%programs%", u"*", u"*", true);
    EXPECT_EQ(recorder.calls, c.calls);
  }
}

TEST(FindFiles, MissingFolderGivesNoCalls) {
  TempDevice dev;
  Recorder recorder;
  EXPECT_TRUE(find_files(recorder, u"\\No Such Folder", u"*", u"*", true));
  EXPECT_TRUE(find_files(recorder, u"%my_documents%", u"*.none", u"none*", true));
  EXPECT_TRUE(recorder.calls.empty());
}

// Links back to the folder walked, to a folder above and to one entered already: each folder is
// entered once, by the first path the walk meets, and the links that lead to entered folders
// are reported as folders but not entered. Equal masks search each folder once.
TEST(WalkFiles, EntersEachFolderOnceWhateverLinksLeadBack) {
  TempDevice dev;
  make_programs(dev);
  const std::string programs = dev.host_path("\\Windows\\Start Menu\\Programs");
  std::filesystem::create_directory_symlink(programs, programs + "/Loop");
  std::filesystem::create_directory_symlink(programs + "/Games", programs + "/Games/Deep/Up");
  std::filesystem::create_directory_symlink(programs + "/Games/Deep", programs + "/Shortcut");
  std::filesystem::remove_all(programs + "/x.lnk");
  Recorder recorder;
  halvane_testing::SearchRecorder searches;
  const WalkReport report = walk_files(recorder, u"%programs%", u"*", u"*", true, kDefaultWalkLimits);
  EXPECT_EQ(recorder.calls, (Paths{
                                u"file %programs%\\A.lnk",
                                u"file %programs%\\b.lnk",
                                u"dir %programs%\\Empty",
                                u"dir %programs%\\Games",
                                u"file %programs%\\Games\\Solitaire.lnk",
                                u"dir %programs%\\Games\\Deep",
                                u"file %programs%\\Games\\Deep\\Chess.lnk",
                                u"dir %programs%\\Games\\Deep\\Up",
                                u"dir %programs%\\Loop",
                                u"dir %programs%\\Shortcut",
                            }));
  const std::u16string at = u"\\Windows\\Start Menu\\Programs";
  EXPECT_EQ(searches.folders(), (Paths{at, at + u"\\Empty", at + u"\\Games", at + u"\\Games\\Deep"}));
  EXPECT_EQ(report.folders, 4u);
  EXPECT_EQ(report.entries, 10u);
  EXPECT_FALSE(report.cut);
}

// The limits end the whole walk where it would enter one folder more or read one entry more.
// The tree: Programs holds A.lnk, b.lnk, Empty, Games, x.lnk (a folder); Games holds
// Solitaire.lnk and Deep; Deep holds Chess.lnk; x.lnk holds inside.lnk.
TEST(WalkFiles, LimitsCutTheWholeWalk) {
  TempDevice dev;
  make_programs(dev);
  struct Case {
    WalkLimits limits;
    size_t calls;
    size_t folders;
    bool cut;
  } cases[] = {
      {{5, 100}, 9, 5, false}, {{4, 100}, 8, 4, true},  // x.lnk is reported, not entered
      {{1, 100}, 3, 1, true},                           // Empty is reported, not entered
      {{0, 100}, 0, 0, true},  {{5, 9}, 9, 5, false},   // nine entries in all
      {{5, 8}, 8, 5, true},                             // the last entry, x.lnk\inside.lnk, is not read
      {{5, 2}, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limits.folders) + " folders, " + std::to_string(c.limits.entries) + " entries");
    Recorder recorder;
    const WalkReport report = walk_files(recorder, u"%programs%", u"*", u"*", true, c.limits);
    EXPECT_EQ(recorder.calls.size(), c.calls);
    EXPECT_EQ(report.folders, c.folders);
    EXPECT_EQ(report.cut, c.cut);
  }
}

// The cap ends the walk at the first entry past it, a folder as much as a file, and says so: a
// folder it stopped before may hold more files. Tree and order as in LimitsCutTheWholeWalk.
TEST(CollectFiles, TheCapEndsTheWalkAtTheNextEntryAndMarksItCut) {
  TempDevice dev;
  make_programs(dev);
  const std::u16string a = u"%programs%\\A.lnk", b = u"%programs%\\b.lnk",
                       solitaire = u"%programs%\\Games\\Solitaire.lnk", chess = u"%programs%\\Games\\Deep\\Chess.lnk",
                       inside = u"%programs%\\x.lnk\\inside.lnk";
  struct Case {
    size_t cap;
    CapCounts counts;
    WalkLimits limits;
    Paths names;
    bool cut;
  } cases[] = {
      {5, CapCounts::kFiles, kDefaultWalkLimits, {a, b, solitaire, chess, inside}, false},
      {4, CapCounts::kFiles, kDefaultWalkLimits, {a, b, solitaire, chess}, true},  // stopped at x.lnk
      {2, CapCounts::kFiles, kDefaultWalkLimits, {a, b}, true},                    // stopped at Empty
      {0, CapCounts::kFiles, kDefaultWalkLimits, {}, true},
      {9, CapCounts::kFilesAndFolders, kDefaultWalkLimits, {a, b, solitaire, chess, inside}, false},
      {8, CapCounts::kFilesAndFolders, kDefaultWalkLimits, {a, b, solitaire, chess}, true},
      {4, CapCounts::kFilesAndFolders, kDefaultWalkLimits, {a, b}, true},  // stopped at Solitaire.lnk
      {100, CapCounts::kFiles, {1, 100}, {a, b}, true},                    // the walk's own limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cap) + (c.counts == CapCounts::kFiles ? " files" : " files and folders"));
    const CollectedFiles found = collect_files(u"%programs%", u"*", true, c.limits, c.cap, c.counts);
    EXPECT_EQ(found.names, c.names);
    EXPECT_EQ(found.cut, c.cut);
  }
}

TEST(FindDrives, ReportsCardsExceptTheOneHoldingDocuments) {
  // "My Documents" is itself a card here, and "My Doc" only shares the start of its name.
  TempDevice dev("platform=PocketPC\nstorage_cards=Storage Card, My Documents, My Doc\n");
  for (const char* folder : {"Storage Card", "My Doc", "Not A Card"}) {
    std::filesystem::create_directories(dev.host_path(folder));
  }
  halvane_testing::set_module_path(u"\\temp\\Halvane.exe");
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));

  DirectoryNameCollector cards;
  EXPECT_TRUE(find_drives(cards));
  EXPECT_EQ(cards.names(), (Paths{u"\\My Doc", u"\\Storage Card"}));
  get_log().flush();
  std::string log = dev.read_file("\\temp\\Halvane.exe.txt");
  std::u16string text;
  for (size_t i = 2; i + 1 < log.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(log[i]) | (static_cast<unsigned char>(log[i + 1]) << 8));
  }
  EXPECT_EQ(text,
            u"find_drives: mydoc={\\My Documents}\n"
            u"returning result={\\My Doc}\n"
            u"skipping result={\\My Documents}\n"
            u"returning result={\\Storage Card}\n");

  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 0));
  get_log();
  halvane_testing::set_module_path(u"");

  Recorder first({u"dir \\My Doc"});
  find_drives(first);
  EXPECT_EQ(first.calls, Paths{u"dir \\My Doc"});
}

}  // namespace
