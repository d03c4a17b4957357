/*
 * Runs a LauncherModel against files on a temporary device: a test writes launch.ini or
 * settings.ini, constructs the model, which loads them, changes it through its own calls and reads
 * the files back. Scopes carry meaning here, because the model saves once more when it is
 * destroyed and a second one cannot exist beside the first; a test that reloads must close the
 * first model's scope before it looks at the file or builds the next. Lists are compared as Entry
 * values, and model_with turns such a list into a loaded model. Checks that would end the process
 * or change its limits run in a child process.
 */
#include <launcher/LaunchFile.h>
#include <launcher/LauncherModel.h>

#include "ModelFixture.h"

#include <base/io/Registry.h>
#include <platform/files.h>
#include <platform/testing.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using model_test::ModelFixture;
using model_test::utf8;

namespace {

// The type is the number the model uses and also the index into the names in model_with: 0 to 2
// are stored with a path, 3 to 5 with an id. Equality compares the key unit by unit, so a
// difference in case or an unexpanded macro counts as a difference. That is how a test sees which
// spelling of a path was kept.
struct Entry {
  int type;
  std::u16string key;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// What items() hands out is there to read: neither the list nor an item can be changed through it.
static_assert(std::is_same_v<decltype(*std::declval<const LauncherModel&>().items().begin()), const Item*>);
static_assert(std::is_same_v<decltype(std::declval<const LauncherModel&>().items()[0]), const Item*>);

// Copies type and key out of the items, so the result can still be compared after a later call has
// removed the items it came from.
std::vector<Entry> entries(LauncherModel& model) {
  std::vector<Entry> out;
  for (const Item* item : model.items()) out.push_back({item->get_type(), item->get_key()});
  return out;
}

// Text for failure messages: a RAM indicator followed by the Owner Info applet gives "4:RAM
// 5:Owner Info ".
std::string describe(const std::vector<Entry>& list) {
  std::string out;
  for (const Entry& e : list) out += std::to_string(e.type) + ":" + utf8(e.key) + " ";
  return out;
}

class ModelTest : public ModelFixture {
 protected:
  // A model whose list is exactly `list`, built through launch.ini.
  std::unique_ptr<LauncherModel> model_with(const std::vector<Entry>& list) {
    std::string items;
    // The order must match the type numbers, since e.type indexes it unchecked: {4, RAM} becomes
    // an apl_ind element with id="RAM", and a type of 1 becomes app_pgm with a path. The key goes
    // between the quotes with no escaping here, so test keys have to do without quotes, ampersands
    // and angle brackets.
    const char* names[] = {"app", "app_pgm", "app_doc", "apl", "apl_ind", "apl_set"};
    for (const Entry& e : list) {
      items += std::string("<Item type=\"") + names[e.type] + (e.type < 3 ? "\" path=\"" : "\" id=\"") + utf8(e.key) +
               "\"/>";
    }
    write(model_test::kLaunchIni, "<Launch><Properties/><Items>" + items + "</Items></Launch>");
    // The file has to be written first because the constructor reads it. The caller must also have
    // let go of any earlier model: its destructor would save over this file, and while it lives
    // this constructor would end the process. The comparison that follows makes sure a test really
    // starts from the list it names.
    auto model = std::make_unique<LauncherModel>();
    EXPECT_EQ(entries(*model), list);
    return model;
  }
};

// Constructing a Recorder is enough to be told of changes and destroying it ends that; no test
// makes a separate call to register. It holds the log by reference, so the log must outlive it.
class Recorder : public ModelObserver {
 public:
  Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void on_model_changed(const LauncherModel::Event& event) override {
    // The entry is made before on_call runs, so the log shows this observer was reached even when
    // the callback then destroys another one. An event with both flags set gives
    // "first+items+group".
    log_.push_back(name_ + (event.items_changed ? "+items" : "") + (event.group_changed ? "+group" : ""));
    if (on_call) on_call();
  }
  std::function<void()> on_call;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

}  // namespace

TEST_F(ModelTest, OneModelAtATimeReachedThroughItsInstance) {
  EXPECT_EQ(LauncherModel::instance(), nullptr);
  {
    LauncherModel model;
    EXPECT_EQ(LauncherModel::instance(), &model);
    EXPECT_EQ(LauncherModel::get_version_text(), u"Halvane v1.21");
    // A second model ends its process with exit code 3 instead of returning to the caller, so it
    // is built in a child. Were it allowed, the child would return 0 and the check below would
    // fail.
    auto child = halvane_testing::run_in_child([]() -> int {
      LauncherModel second;
      return 0;
    });
    EXPECT_EQ(child.exit_code, 3);
  }
  EXPECT_EQ(LauncherModel::instance(), nullptr);
}

TEST_F(ModelTest, RemoveAndMoveChangeOnlyValidPositions) {
  const Entry a{4, u"RAM"}, b{4, u"ROM"}, c{5, u"Owner Info"}, d{4, u"Battery"};
  struct Move {
    int from, to;
    bool result;
    std::vector<Entry> after;
  };
  // The target is the index the item has after the move. For {0, 2}, a is taken out, leaving b c
  // d, and put back at index 2, which gives b c a d. A target equal to the size, as in {1, 4}, is
  // refused and not taken as "append", and a move onto its own place reports false and leaves the
  // model unchanged.
  const Move moves[] = {
      {0, 2, true, {b, c, a, d}},  {3, 1, true, {a, d, b, c}},  {0, 3, true, {b, c, d, a}},
      {3, 0, true, {d, a, b, c}},  {2, 2, false, {a, b, c, d}}, {-1, 2, false, {a, b, c, d}},
      {1, 4, false, {a, b, c, d}},
  };
  for (const Move& m : moves) {
    // Each row gets a fresh model, since a successful move changes the list and marks it dirty.
    // Loading alone must leave it clean, or the later dirty check would prove nothing about the
    // move.
    auto model = model_with({a, b, c, d});
    EXPECT_FALSE(model->is_dirty());
    EXPECT_EQ(model->move_item(m.from, m.to), m.result) << m.from << "->" << m.to;
    EXPECT_EQ(entries(*model), m.after) << m.from << "->" << m.to << ": " << describe(entries(*model));
    EXPECT_EQ(model->is_dirty(), m.result);
  }
  struct Removal {
    int index;
    bool result;
    std::vector<Entry> after;
  };
  // With three items the valid indexes are 0 to 2, so -1 and 3 lie just outside on either side. A
  // refused removal must not mark the model dirty.
  const Removal removals[] = {
      {-1, false, {a, b, c}}, {3, false, {a, b, c}}, {0, true, {b, c}}, {2, true, {a, b}}, {1, true, {a, c}}};
  for (const Removal& r : removals) {
    auto model = model_with({a, b, c});
    EXPECT_EQ(model->remove_item(r.index), r.result) << r.index;
    EXPECT_EQ(entries(*model), r.after) << r.index;
    EXPECT_EQ(model->is_dirty(), r.result);
  }
  auto single = model_with({a});
  EXPECT_TRUE(single->remove_item(0));
  EXPECT_TRUE(single->items().empty());
}

TEST_F(ModelTest, SetItemsOfTypeMatchesOneTypeByPath) {
  const Entry other_type{0, u"\\Windows\\Start Menu\\Programs\\Notes.lnk"};
  struct Case {
    const char* name;
    std::vector<Entry> before;
    std::vector<std::u16string> keys;
    int type;
    std::vector<Entry> after;
    // Set where the list alone cannot show what happened: dropping both RAM items and appending a
    // new one gives the same entries as keeping the later one. The test then compares the item's
    // address before and after the call.
    bool last_item_stays = false;
  };
  // In the survivors case, Battery and ROM are among the keys and stay where they are, RAM is not
  // and goes, and Storage and Backlight match no item, so they are appended in the order of the
  // keys. Owner Info has another type and is left alone. In the macro case the item keeps its own
  // spelling; the key serves for matching and does not replace it.
  const std::vector<Case> cases = {
      {"empty keys drop every item of the type",
       {{4, u"RAM"}, {5, u"Owner Info"}, {4, u"ROM"}},
       {},
       4,
       {{5, u"Owner Info"}}},
      {"empty keys with no such item", {{5, u"Owner Info"}}, {}, 4, {{5, u"Owner Info"}}},
      {"a macro path equals the written-out path in other case",
       {other_type, {1, u"\\WINDOWS\\start menu\\Programs\\notes.LNK"}},
       {u"%programs%/Notes.lnk"},
       1,
       {other_type, {1, u"\\WINDOWS\\start menu\\Programs\\notes.LNK"}}},
      {"other types are never touched",
       {other_type},
       {u"%programs%/Notes.lnk"},
       1,
       {other_type, {1, u"%programs%/Notes.lnk"}}},
      {"survivors keep their order, new keys follow in theirs",
       {{4, u"Battery"}, {5, u"Owner Info"}, {4, u"RAM"}, {4, u"ROM"}},
       {u"Storage", u"ROM", u"Backlight", u"Battery"},
       4,
       {{4, u"Battery"}, {5, u"Owner Info"}, {4, u"ROM"}, {4, u"Storage"}, {4, u"Backlight"}}},
      {"a key twice and one item: the item stays and one duplicate follows",
       {{4, u"RAM"}},
       {u"RAM", u"RAM"},
       4,
       {{4, u"RAM"}, {4, u"RAM"}}},
      {"two items and the key once: the later stays",
       {{4, u"RAM"}, {5, u"Owner Info"}, {4, u"RAM"}},
       {u"RAM"},
       4,
       {{5, u"Owner Info"}, {4, u"RAM"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = model_with(c.before);
    const Item* kept_last = c.last_item_stays ? model->items().back() : nullptr;
    model->set_items_of_type(c.keys, c.type);
    EXPECT_EQ(entries(*model), c.after) << describe(entries(*model));
    // Every call marks the model changed, even one that leaves the list as it was, such as empty
    // keys with no item of that type.
    EXPECT_TRUE(model->is_dirty());
    if (kept_last) {
      EXPECT_EQ(model->items().back(), kept_last);
    }
  }
}

// The add-items form commits each group at every OK, the keys of the items its scan could not
// see (a storage card taken out) added to the ticks, in the items' order: thousands of them are
// matched in one pass, not each item against every key.
TEST_F(ModelTest, ThousandsOfItemsTheScanCannotSeeAreMatchedInOnePass) {
  constexpr int kItems = 4096;
  std::vector<Entry> list;
  std::vector<std::u16string> keys;
  for (int i = 0; i < kItems; ++i) {
    std::u16string key = u"\\Storage Card\\Programs\\Program ";
    for (char c : std::to_string(i)) key += static_cast<char16_t>(c);
    list.push_back({1, key + u".exe"});
    // The keys differ from the items in the case of the extension, so matching has to ignore case
    // for each of them. The list must come back with the lower-case .exe, which shows that the
    // items stayed and were not replaced by new ones made from the keys.
    keys.push_back(key + u".EXE");
  }
  auto model = model_with(list);
  const auto start = std::chrono::steady_clock::now();
  model->set_items_of_type(keys, 1);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(entries(*model), list);
  RecordProperty("commit_ms", static_cast<int>(took));
  std::printf("[ commit of %d unseen items: %lld ms ]\n", kItems, static_cast<long long>(took));
  // Comparing each item with every key could take up to 4096 x 4096, about 16.8 million, path
  // comparisons. The limit is wide so that a slow machine passes; the measured time is recorded as
  // a property.
  EXPECT_LT(took, 5000);
}

TEST_F(ModelTest, ObserversHearEveryNotifyInTheirOrderUntilTheyGo) {
  LauncherModel model;
  std::vector<std::string> log;
  Recorder first(log, "first");
  auto second = std::make_unique<Recorder>(log, "second");
  Recorder third(log, "third");
  // The first flag stands for the items, the second for the group. Observers are told in the order
  // they were constructed.
  model.notify({true, false});
  EXPECT_EQ(log, (std::vector<std::string>{"first+items", "second+items", "third+items"}));

  log.clear();
  second.reset();
  model.notify({false, true});
  EXPECT_EQ(log, (std::vector<std::string>{"first+group", "third+group"}));

  // An observer that destroys a later one while it is told: the later one is not called.
  log.clear();
  // The victim is constructed last, so it is still waiting for its turn when first destroys it.
  // The walk over the observers must cope with losing one midway: third is still called, and the
  // dead one is not touched.
  auto victim = std::make_unique<Recorder>(log, "victim");
  first.on_call = [&] { victim.reset(); };
  model.notify({true, true});
  EXPECT_EQ(log, (std::vector<std::string>{"first+items+group", "third+items+group"}));
  // Telling observers is separate from recording a change: notify by itself gives the model
  // nothing to save.
  EXPECT_FALSE(model.is_dirty());
}

TEST_F(ModelTest, LaunchIniIsWrittenWhenChangedAndAlwaysAtTheEnd) {
  {
    LauncherModel model;
    // With nothing to save the call counts as a success and creates no file. The file checked
    // after this scope therefore comes from the destructor alone, which writes even an unchanged
    // model.
    EXPECT_TRUE(model.save_if_dirty());
    EXPECT_FALSE(dev_.exists(model_test::kLaunchIni));
    EXPECT_FALSE(dev_.exists(model_test::kSettingsIni));
  }
  // The end writes an empty list with the three display choices.
  EXPECT_EQ(read(model_test::kLaunchIni),
            "<Launch><Properties background=\"\" indent=\"1\" largeicon=\"false\"/><Items/></Launch>");

  LauncherModel model;
  // Reading launch.ini writes settings.ini three times, yet leaves the model unchanged.
  EXPECT_TRUE(dev_.exists(model_test::kSettingsIni));
  EXPECT_FALSE(model.is_dirty());
  model.set_items_of_type({u"RAM"}, 4);
  EXPECT_TRUE(model.save_if_dirty());
  EXPECT_FALSE(model.is_dirty());
  EXPECT_NE(read(model_test::kLaunchIni).find("<Item type=\"apl_ind\" id=\"RAM\"/>"), std::string::npos);

  // Every settings write marks the model changed, except the group.
  model.settings().set_group(u"groupSettings");
  EXPECT_FALSE(model.is_dirty());
  model.settings().set_indent(4);
  EXPECT_TRUE(model.is_dirty());
  EXPECT_EQ(registry_language(), u"");
}

TEST_F(ModelTest, AFailedSaveKeepsTheChangeAndTheOldFile) {
  LauncherModel model;
  model.set_items_of_type({u"RAM"}, 4);
  ASSERT_TRUE(model.save_if_dirty());
  const std::string before = read(model_test::kLaunchIni);

  model.set_items_of_type({u"ROM"}, 4);
  // A folder where the temporary file must go makes every write fail.
  ASSERT_TRUE(CreateDirectoryW(u"\\Program Files\\Halvane\\launch.ini.tmp", nullptr));
  // Both calls report the failure and the model stays dirty, which is what makes the later
  // save_if_dirty try again. The old file still holds RAM because new content goes to the
  // temporary file first and launch.ini is not touched until that has worked.
  EXPECT_FALSE(model.save());
  EXPECT_FALSE(model.save_if_dirty());
  EXPECT_TRUE(model.is_dirty());
  EXPECT_EQ(read(model_test::kLaunchIni), before);

  ASSERT_TRUE(RemoveDirectoryW(u"\\Program Files\\Halvane\\launch.ini.tmp"));
  EXPECT_TRUE(model.save_if_dirty());
  EXPECT_FALSE(model.is_dirty());
  EXPECT_NE(read(model_test::kLaunchIni).find("id=\"ROM\""), std::string::npos);
}

// A write that fails is noted for the user once per file, with the file's device path and the
// system's reason; the change stays in memory, the old file stays whole, every later save still
// tries, and the first that succeeds stores the change without a word. Each case runs in a child
// process: a file-size limit below launch.ini's size plays the full store there.
TEST_F(ModelTest, AFailedWriteIsNotedOncePerFileWithWhyAndLosesNothing) {
  const std::u16string launch_ini = u"\\Program Files\\Halvane\\launch.ini";
  const std::u16string settings_ini = u"\\Program Files\\Halvane\\settings.ini";
  const std::string launch_host = dev_.host_path(model_test::kLaunchIni);
  const std::string settings_host = dev_.host_path(model_test::kSettingsIni);
  auto read_only = [](const std::string& host, bool on) {
    std::filesystem::permissions(host, on ? std::filesystem::perms::owner_read
                                          : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  };
  // Lowers just the soft limit and leaves the hard one unlimited, so that the same process can
  // lift it again when the obstacle is taken away.
  auto full_store = [](bool on) {
    // Above the stand-in's own small records and settings.ini, below the list of many items.
    const rlimit limit{on ? rlim_t{4096} : RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const struct Case {
    const char* what;
    std::u16string file;
    std::function<void(bool)> block;  // every write of `file` fails while on
    uint32_t error;
  } cases[] = {
      {"a folder where the temporary file goes", launch_ini,
       [](bool on) {
         on ? CreateDirectoryW(u"\\Program Files\\Halvane\\launch.ini.tmp", nullptr)
            : RemoveDirectoryW(u"\\Program Files\\Halvane\\launch.ini.tmp");
       },
       ERROR_ACCESS_DENIED},
      {"a read-only launch.ini", launch_ini, [&](bool on) { read_only(launch_host, on); }, ERROR_ACCESS_DENIED},
      {"a full store", launch_ini, full_store, ERROR_DISK_FULL},
      {"a read-only settings.ini", settings_ini, [&](bool on) { read_only(settings_host, on); }, ERROR_ACCESS_DENIED},
  };
  std::vector<Entry> many;
  // Each of these items takes 54 bytes in the file, so 200 of them make about 10,800 bytes, well
  // over the 4096 the limit allows. The names repeat after 26 items, which does no harm because
  // the list may hold duplicates.
  for (int i = 0; i < 200; ++i) many.push_back({2, u"\\My Documents\\document " + std::u16string(1, u'a' + i % 26)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(settings_host.c_str());
    // Loading and at once destroying a model leaves both files as the program itself writes them.
    // The bytes read next are the reference for "old file whole" in the child.
    model_with(many).reset();
    const std::string list = read(model_test::kLaunchIni), settings = read(model_test::kSettingsIni);
    const bool list_fails = c.file == launch_ini;
    // SIGXFSZ would by default end the process at the first write past the limit. Ignored, it lets
    // the write fail with an error, which the model can then report as a full store.
    const halvane_testing::ChildResult child = halvane_testing::run_in_child([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      LauncherModel model;
      int heard = 0;
      model.set_notice_listener([&heard] { ++heard; });
      c.block(true);
      // Two changes, each saved as the program saves it: neither reaches the file.
      std::string out;
      // The two rounds use different indents so that the second is a real change with a failed
      // write of its own. It must add no second notice, hence "heard 1". In the settings.ini case
      // save_if_dirty still returns true, because its result speaks for launch.ini.
      for (int indent : {3, 4}) {
        model.set_items_of_type({u"RAM"}, 4);
        model.settings().set_indent(indent);
        out += model.save_if_dirty() ? "saved " : "not saved ";
      }
      out += read(list_fails ? model_test::kLaunchIni : model_test::kSettingsIni) == (list_fails ? list : settings)
                 ? "old file whole "
                 : "old file changed ";
      // Taking the notices also clears them. Without this, has_notices below would still see the
      // old one and the final save could not count as silent.
      for (const LauncherModel::Notice& notice : model.take_notices()) {
        out += "[" + std::string(notice.kind == LauncherModel::Notice::Kind::kNotSaved ? "not saved " : "kept aside ") +
               utf8(notice.path) + " " + std::to_string(notice.error) + "] ";
      }
      out += "heard " + std::to_string(heard) + " ";
      // The obstacle gone, the next save stores what was changed, without a word.
      c.block(false);
      model.settings().set_indent(5);
      out += model.save_if_dirty() && !model.has_notices() ? "then saved" : "then not saved";
      // The braces mark the start and end of the result, so the search in the child's output
      // matches the whole line and an extra notice or word would make it fail.
      std::printf("{%s}\n", out.c_str());
      return 0;
    });
    const std::string expected = std::string("{") + (list_fails ? "not saved not saved " : "saved saved ") +
                                 "old file whole [not saved " + utf8(c.file) + " " + std::to_string(c.error) +
                                 "] heard 1 then saved}";
    EXPECT_NE(child.output.find(expected), std::string::npos) << child.output;
    EXPECT_EQ(child.exit_code, 0) << child.output;
    EXPECT_NE(read(model_test::kLaunchIni).find("id=\"RAM\""), std::string::npos);
    EXPECT_NE(read(model_test::kSettingsIni).find("<Settings"), std::string::npos);
    EXPECT_NE(read(model_test::kLaunchIni).find("indent=\"5\""), std::string::npos);
  }
}

TEST_F(ModelTest, ItemsAndDisplayChoicesSurviveARoundTripWithNonAsciiNames) {
  const std::vector<Entry> list = {
      {0, u"\\My Documents\\Überblick 日本語.txt"},
      {1, u"%programs%/Café ☕.lnk"},
      {2, u"%my_documents%/Notizen – 𝄞.pxt"},
      {3, u"Owner Info"},
      {4, u"RAM"},
      {5, u"Ünbekannt"},
  };
  const std::u16string background = u"\\My Documents\\Fotos\\Straße 🌊.jpg";
  {
    auto model = model_with({});
    // One call per entry works because every type occurs once: a second call with the same type
    // would drop the item added by the first. Unmatched keys are appended, so the calls build the
    // list in its order.
    for (const Entry& e : list) model->set_items_of_type({e.key}, e.type);
    model->settings().set_background(background);
    model->settings().set_indent(7);
    model->settings().set_large_icons(true);
  }
  // The first model has saved on leaving its scope, so this one sees nothing but the files. The
  // names include characters beyond U+FFFF, which take two units in UTF-16 and four bytes in
  // UTF-8, and the macro paths must come back unexpanded.
  LauncherModel again;
  EXPECT_EQ(entries(again), list) << describe(entries(again));
  EXPECT_EQ(utf8(again.settings().get_background()), utf8(background));
  EXPECT_EQ(again.settings().get_indent(), 7);
  EXPECT_TRUE(again.settings().get_large_icons());
  EXPECT_FALSE(again.is_dirty());
}

TEST_F(ModelTest, DisplayChoicesAreCheckedOnLoading) {
  struct Case {
    std::string properties;  // the "Properties" element, or nothing
    int indent;
    bool large;
  };
  // The indent is held within 1 to 15: 16 becomes 15, while 0, -5 and text that is no number
  // become 1. For large icons "TRUE" and "1" count as true and "yes" as false. An absent element
  // or attribute leaves the defaults.
  const Case cases[] = {
      {"<Properties indent=\"0\"/>", 1, false},
      {"<Properties indent=\"-5\"/>", 1, false},
      {"<Properties indent=\"16\"/>", 15, false},
      {"<Properties indent=\"abc\"/>", 1, false},
      {"<Properties indent=\"9\" largeicon=\"TRUE\"/>", 9, true},
      {"<Properties largeicon=\"1\"/>", 1, true},
      {"<Properties largeicon=\"yes\"/>", 1, false},
      {"", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    // Removed so that the last check of the row shows that this load created settings.ini, and not
    // the row before.
    std::remove(dev_.host_path(model_test::kSettingsIni).c_str());
    write(model_test::kLaunchIni,
          "<Launch>" + c.properties + "<Items><Item type=\"apl\" id=\"RAM\"/></Items></Launch>");
    LauncherModel model;
    EXPECT_EQ(model.settings().get_indent(), c.indent);
    EXPECT_EQ(model.settings().get_large_icons(), c.large);
    EXPECT_EQ(model.settings().get_background(), u"");
    EXPECT_EQ(entries(model), (std::vector<Entry>{{3, u"RAM"}}));
    EXPECT_TRUE(dev_.exists(model_test::kSettingsIni));
  }
}

TEST_F(ModelTest, UnknownItemsAreDroppedAndTheRestKeepTheirOrder) {
  write(model_test::kLaunchIni,
        "<Launch><Properties/><Items>"
        "<Item type=\"apl_ind\" id=\"RAM\"/>"
        "<Item type=\"App\" path=\"\\x.exe\"/>"
        "<!-- a comment -->"
        "<Item id=\"ROM\"/>"
        "<item type=\"apl\" id=\"Battery\"/>"
        "<Item type=\"app_doc\" path=\"\\My Documents\\a.txt\"/>"
        "<Other type=\"apl\" id=\"Storage\"/>"
        "<Item type=\"apl\"/>"
        "</Items></Launch>");
  // Type and element names are matched with their case, so "App" and the lower-case "item" element
  // are dropped, as is an Item without a type. An Item that has a type but no id is kept with an
  // empty key, and must survive the save and the second load too.
  const std::vector<Entry> valid = {{4, u"RAM"}, {2, u"\\My Documents\\a.txt"}, {3, u""}};
  {
    LauncherModel model;
    EXPECT_EQ(entries(model), valid) << describe(entries(model));
  }
  const std::string saved = read(model_test::kLaunchIni);
  EXPECT_EQ(saved.find("App"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Battery"), std::string::npos) << saved;
  LauncherModel again;
  EXPECT_EQ(entries(again), valid);
}

TEST_F(ModelTest, ADamagedLaunchIniIsKeptAsideAndTheNextSaveWritesAGoodOne) {
  // Logging has to be on before the first model is built, since the lines checked below are
  // written while it loads.
  ASSERT_TRUE(registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1));
  const std::string good =
      "<Launch><Properties indent=\"5\"/><Items><Item type=\"apl_ind\" id=\"RAM\"/>"
      "<Item type=\"apl_ind\" id=\"ROM\"/></Items></Launch>";
  const char16_t* const kOneRoot = u"XML: not exactly one root element, with nothing but comments beside it";
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string rule;  // as the log names it
  };
  // The good text has 118 bytes, so the truncated case keeps 59 and ends right after
  // type="apl_ind" of the first item, inside a start tag. The binary case gives its length because
  // a string built from the literal alone would stop at the first zero byte. The oversized
  // document is well formed, so its size is the one reason to refuse it.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), u"XML: bad start tag"},
      {"not XML", "indent=5\nRAM\nROM\n", kOneRoot},
      {"wrong root", "<Settings><Items><Item type=\"apl_ind\" id=\"RAM\"/></Items></Settings>",
       u"launch.ini: the root element is not Launch"},
      {"empty", "", u"XML: empty document"},
      {"binary", std::string("\0\xFF\xFE<\0L\0", 8), kOneRoot},
      {"too large", "<Launch><Properties/><Items/><Pad x=\"" + std::string(9 * 1024 * 1024, 'x') + "\"/></Launch>",
       u"document: larger than its limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy left from the case before would push this one to the next free name, and kLaunchBad
    // would hold the wrong bytes. settings.ini goes too, so the check below can show that a
    // damaged list leads to no settings write.
    std::remove(dev_.host_path(model_test::kLaunchBad).c_str());
    std::remove(dev_.host_path(model_test::kSettingsIni).c_str());
    write(model_test::kLaunchIni, c.bytes);
    {
      LauncherModel model;
      EXPECT_TRUE(model.items().empty());
      EXPECT_EQ(model.settings().get_indent(), 1);
      EXPECT_FALSE(dev_.exists(model_test::kSettingsIni));
      EXPECT_EQ(read(model_test::kLaunchBad), c.bytes);
      // The user is to hear where the list went, once.
      const std::vector<LauncherModel::Notice> notices = model.take_notices();
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].kind, LauncherModel::Notice::Kind::kKeptAside);
      EXPECT_EQ(notices[0].path, u"\\Program Files\\Halvane\\launch.ini.bad");
      model.set_items_of_type({u"Battery"}, 4);
      EXPECT_TRUE(model.save_if_dirty());
      EXPECT_FALSE(model.has_notices());
    }
    // Read again after the model has gone: neither the save above nor the one in the destructor
    // may touch the copy.
    EXPECT_EQ(read(model_test::kLaunchBad), c.bytes);
    LauncherModel again;
    EXPECT_EQ(entries(again), (std::vector<Entry>{{4, u"Battery"}}));
    std::string line;
    // The log is UTF-16 with the low byte first, so each unit of the expected line is split into
    // two bytes before the search.
    for (char16_t unit : u"launch.ini {%app_path%/launch.ini} damaged: " + c.rule + u"\n")
      line += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    EXPECT_NE(read(model_test::kLogFile).find(line), std::string::npos);
  }
  const std::string log = read(model_test::kLogFile);
  std::string expected_line;
  for (char c : std::string("launch.ini could not be read; kept as launch.ini.bad\n")) {
    expected_line += c;
    expected_line += '\0';
  }
  size_t lines = 0;
  for (size_t at = log.find(expected_line); at != std::string::npos; at = log.find(expected_line, at + 1)) ++lines;
  // The log grows over all cases, so one line per case also proves that reloading the repaired
  // file logged no further damage.
  EXPECT_EQ(lines, std::size(cases));
}

// Each damaged list goes to a name of its own: an earlier copy may be the one the user wants back.
TEST_F(ModelTest, AnEarlierCopyOfADamagedListIsNeverReplaced) {
  // The first copy has no number and the second ends in 2. With launch.ini.bad taken by the
  // earlier file, the first model moves its damaged list to launch.ini.bad2 and the next to
  // launch.ini.bad3.
  const std::string bad2 = std::string(model_test::kLaunchBad) + "2";
  const std::string bad3 = std::string(model_test::kLaunchBad) + "3";
  write(model_test::kLaunchBad, "earlier");
  write(model_test::kLaunchIni, "<Launch><Items>");
  { LauncherModel model; }
  write(model_test::kLaunchIni, "<Launch><Items><Item");
  {
    LauncherModel model;
    const std::vector<LauncherModel::Notice> notices = model.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].path, u"\\Program Files\\Halvane\\launch.ini.bad3");
  }
  EXPECT_EQ(read(model_test::kLaunchBad), "earlier");
  EXPECT_EQ(read(bad2.c_str()), "<Launch><Items>");
  EXPECT_EQ(read(bad3.c_str()), "<Launch><Items><Item");
  EXPECT_EQ(read(model_test::kLaunchIni),
            "<Launch><Properties background=\"\" indent=\"1\" largeicon=\"false\"/><Items/></Launch>");
}

TEST_F(ModelTest, ADamagedFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  const std::string damaged = "<Launch><Items>";
  write(model_test::kLaunchIni, damaged);
  // Folders under every name a copy may take: the file cannot be kept aside.
  auto copy_name = [](int copy) {
    std::u16string name = u"\\Program Files\\Halvane\\launch.ini.bad";
    // Gives launch.ini.bad for 1 and launch.ini.bad2 for 2, the same names the program tries. The
    // loop below must block all of them up to kMaxCopiesAside, or the file would find a free one.
    if (copy > 1) {
      for (char c : std::to_string(copy)) name += static_cast<char16_t>(c);
    }
    return name;
  };
  for (int copy = 1; copy <= LaunchFile::kMaxCopiesAside; ++copy)
    ASSERT_TRUE(CreateDirectoryW(copy_name(copy).c_str(), nullptr));
  {
    LauncherModel model;
    EXPECT_TRUE(model.items().empty());
    model.set_items_of_type({u"RAM"}, 4);
    // Each save first tries again to move the damaged file aside and gives up when it cannot, so
    // launch.ini keeps its bytes and the change stays pending in memory.
    EXPECT_FALSE(model.save_if_dirty());
    EXPECT_FALSE(model.save_if_dirty());
    EXPECT_TRUE(model.is_dirty());
    EXPECT_EQ(read(model_test::kLaunchIni), damaged);
    // The list not saved is told once.
    std::vector<LauncherModel::Notice> notices = model.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, LauncherModel::Notice::Kind::kNotSaved);
    EXPECT_EQ(notices[0].path, u"\\Program Files\\Halvane\\launch.ini");
    // Once a name is free the damaged file goes there and the list is written.
    ASSERT_TRUE(RemoveDirectoryW(copy_name(1).c_str()));
    EXPECT_TRUE(model.save_if_dirty());
    notices = model.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, LauncherModel::Notice::Kind::kKeptAside);
    EXPECT_EQ(notices[0].path, u"\\Program Files\\Halvane\\launch.ini.bad");
  }
  EXPECT_EQ(read(model_test::kLaunchBad), damaged);
  EXPECT_NE(read(model_test::kLaunchIni).find("id=\"RAM\""), std::string::npos);
}

// A copy or backup program may hold launch.ini or settings.ini open for a moment: the start waits
// for it. One that keeps a file past the wait costs nothing either: the program starts without
// what the file holds and writes nothing over it, also once the file is free again.
TEST_F(ModelTest, AFileAnotherProgramHoldsIsWaitedForAndNeverWrittenOver) {
  const std::string list =
      "<Launch><Properties indent=\"5\"/><Items><Item type=\"apl_ind\" id=\"RAM\"/></Items></Launch>";
  const std::string settings =
      "<Settings skin=\"\" language=\"%app_path%\\x.lng\" sorting=\"sortLaunch\" background_path=\"\"/>";
  struct Case {
    const char* name;
    const char* file;
    DWORD hold_ms;  // INFINITE: until the model has read its files
  } cases[] = {
      {"launch.ini for a moment", model_test::kLaunchIni, 200},
      {"launch.ini past the wait", model_test::kLaunchIni, INFINITE},
      {"settings.ini for a moment", model_test::kSettingsIni, 200},
      {"settings.ini past the wait", model_test::kSettingsIni, INFINITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares pointers, not text, so a case has to name the model_test constant itself and not an
    // equal string.
    const bool is_list = c.file == model_test::kLaunchIni;
    const bool kept = c.hold_ms == INFINITE;
    write(model_test::kLaunchIni, list);
    write(model_test::kSettingsIni, settings);
    // A model that reads settings.ini replaces this value. Finding "before" at the end therefore
    // means the held settings.ini was not applied to the registry either.
    ASSERT_TRUE(registry_write_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane", u"Language", u"before"));
    {
      // Declared before the model so that it is destroyed after it. The name is widened byte by
      // byte, which is right for ASCII names such as these. The check that the file is held must
      // pass before the model starts, or the case would test an ordinary load.
      halvane_testing::FileHolder holder({std::u16string(c.file, c.file + std::string(c.file).size())}, c.hold_ms);
      ASSERT_TRUE(holder.held());
      LauncherModel model;
      // In the INFINITE cases the file is free from here on, so the changes below and the save in
      // the destructor could reach it. That it stays the same is the model's own doing, decided
      // when it loaded.
      ASSERT_TRUE(holder.release());
      EXPECT_EQ(model.list_in_use(), kept && is_list);
      EXPECT_EQ(model.settings().file_in_use(), kept && !is_list);
      const std::vector<Entry> none, ram = {{4, u"RAM"}};
      EXPECT_EQ(entries(model), kept && is_list ? none : ram);
      EXPECT_EQ(model.settings().get_sorting(), kept && !is_list ? u"sortName" : u"sortLaunch");
      // A change to each file.
      model.set_items_of_type({u"ROM"}, 4);
      model.settings().set_indent(3);
    }
    // A file in use is not a damaged one: no copy is put aside. The comparisons after it check
    // both directions, the held file keeping its bytes and the other file still taking its change.
    EXPECT_FALSE(dev_.exists(model_test::kLaunchBad));
    EXPECT_EQ(read(model_test::kLaunchIni) == list, kept && is_list);
    EXPECT_EQ(read(model_test::kSettingsIni) == settings, kept && !is_list);
    EXPECT_EQ(registry_language() == u"before", kept && !is_list);
  }
}
