// The main form: its popup of skins and languages, the roads that change them (and refuse what
// cannot be shown or read), the screen change, the add-items and about forms it runs, the save
// when it is deactivated and the hand-over of a second start.
#include "FaultySkins.h"
#include "FormsFixture.h"
#include "support/LoopSteps.h"

#include <program/FormAbout.h>
#include <program/FormApplications.h>
#include <program/FormMain.h>

#include <base/io/Paths.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

const char kFolder[] = "\\Program Files\\Halvane\\";
const char kSettingsIni[] = "\\Program Files\\Halvane\\settings.ini";
const char kMainLanguage[] =
    "mitApps Add items\n"
    "mitMenu Menu\n"
    "mitSkin Skin\n"
    "mitLanguage Language\n"
    "mitAbout About\n"
    "mitExit Exit\n"
    "msgSkinRefused This skin cannot be shown\n"
    "msgLanguageRefused This language cannot be read\n"
    "msgNotSaved Not saved in %1: %2.\n"
    "msgReasonDiskFull full\n"
    "msgReasonReadOnly read-only\n"
    "msgReasonAccessDenied denied\n"
    "msgReasonInUse in use\n"
    "msgReasonError error %1\n"
    "msgListKeptAside Kept as %1.\n";

// The form with its message boxes noted instead of shown, and whether the form was on the
// screen under each.
class TestFormMain : public FormMain {
 public:
  using FormMain::FormMain;
  void message_box(const std::u16string& caption, const std::u16string& text) override {
    boxes.emplace_back(narrow(caption), narrow(text));
    shown_under.push_back(IsWindowVisible(get_window()) != FALSE);
  }
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<bool> shown_under;
};

// One entry of a menu as "id|text", with " [x]" when checked and " --" before a separator.
std::vector<std::string> entries(const MenuItem& menu) {
  std::vector<std::string> out;
  for (const MenuItem& child : menu.children)
    out.push_back(narrow(child.id) + "|" + narrow(child.text) + (child.checked ? " [x]" : "") +
                  (child.separator_after ? " --" : ""));
  return out;
}

class FormMainTest : public FormsFixture {
 protected:
  explicit FormMainTest(const std::string& conf = kPocketPc) : FormsFixture(conf) {}
  void TearDown() override {
    main_.reset();
    FormsFixture::TearDown();
  }
  // A skin file of the program under the skin folder ("Aurora.skin", "Dark\\Night.skin"),
  // with the test pictures beside it.
  std::u16string add_skin(const std::string& relative, const std::string& source = "program") {
    const std::string path = kFolder + std::string("skin\\") + relative;
    dev_.write_file(path, skin_test::compiled(source));
    const std::filesystem::path folder = std::filesystem::path(dev_.host_path(path)).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(HALVANE_TEST_PICTURES)) {
      if (entry.path().extension() != ".gif") continue;
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                 std::filesystem::copy_options::skip_existing);
    }
    return u"%app_path%/skin\\" + std::u16string(relative.begin(), relative.end());
  }
  // The model, the main form built from `skin` (a path as the menu gives it) in English.
  void open(const std::u16string& skin) {
    dev_.write_file(kLanguage, std::string(kLanguageText) + kMainLanguage);
    dev_.write_file("\\Windows\\Start Menu\\Programs\\Notes.lnk", "x");
    make_model(numbered_items(3));
    model_->settings().set_skin(skin);
    model_->settings().set_language(u"%app_path%\\English.lng");
    ASSERT_TRUE(properties_.load(skin, model_->settings().get_language(), screen_size(), Point{0, 0}));
    main_ = std::make_unique<TestFormMain>(properties_);
    bring_up(*main_);
  }
  MenuItem popup(const std::u16string& id = u"mitMenu") {
    MenuItem item(id, u"Menu");
    main_->on_menu_popup(item);
    return item;
  }

  std::unique_ptr<TestFormMain> main_;
};

TEST(StripPrefix, GivesTheRestOnlyBehindAnExactPrefix) {
  const struct {
    const char16_t* text;
    const char16_t* prefix;
    const char16_t* rest;
  } cases[] = {
      {u"mitSkinAurora.skin", u"mitSkin", u"Aurora.skin"},
      {u"mitSkin", u"mitSkin", u""},
      {u"mitskinAurora.skin", u"mitSkin", u""},
      {u"mitSki", u"mitSkin", u""},
      {u"xmitSkinA", u"mitSkin", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_prefix(c.text, c.prefix), c.rest) << narrow(c.text);
}

TEST_F(FormMainTest, BuildsItsPanelsAndMenuEntriesFromTheSkinInTheLanguage) {
  open(add_skin("Aurora.skin"));
  EXPECT_EQ(main_->apps_entry().text(), u"Add items");
  EXPECT_EQ(main_->menu_popup().text(), u"Menu");
  EXPECT_EQ(main_->icons().grid().get_row_count(), 1);
  EXPECT_EQ(main_->indent().spin().get_value(), 4);
}

TEST_F(FormMainTest, ThePopupOffersSkinsAndLanguagesOnlyWhenThereAreTwoOrMore) {
  const std::u16string aurora = add_skin("Aurora.skin");
  open(aurora);
  EXPECT_EQ(entries(popup()), (std::vector<std::string>{"mitAbout|About", "mitExit|Exit"}));
  EXPECT_TRUE(popup(u"mitApps").children.empty());

  add_skin("Slate.skin");
  add_skin("Dark\\Night.skin");
  dev_.write_file(std::string(kFolder) + "Français.lng", "mitAbout A propos\n");
  const MenuItem menu = popup();
  ASSERT_EQ(menu.children.count(), 4);
  EXPECT_EQ(entries(menu),
            (std::vector<std::string>{"mitSkin|Skin", "mitLanguage|Language --", "mitAbout|About", "mitExit|Exit"}));
  // A skin in a subfolder carries the subfolder in its id, and only its bare name as text.
  EXPECT_EQ(entries(menu.children[0]),
            (std::vector<std::string>{"mitSkinAurora.skin|Aurora [x]", "mitSkinSlate.skin|Slate",
                                      "mitSkindark\\Night.skin|Night"}));
  // The file's name is the entry's text, "Français" (narrowed here to Latin-1), after English.
  EXPECT_EQ(entries(menu.children[1]), (std::vector<std::string>{"mitLanguageEnglish.lng|English [x]",
                                                                 "mitLanguageFran\xE7"
                                                                 "ais.lng|Fran\xE7"
                                                                 "ais"}));
}

// A file's name is data: the native menu would take its "&" as a mnemonic's mark.
TEST_F(FormMainTest, SkinNamesReachTheMenuWithTheirAmpersandsDoubled) {
  open(add_skin("Aurora.skin"));
  add_skin("Black & White.skin");
  const MenuItem menu = popup();
  ASSERT_GE(menu.children.count(), 1);
  EXPECT_EQ(entries(menu.children[0]),
            (std::vector<std::string>{"mitSkinAurora.skin|Aurora [x]", "mitSkinBlack & White.skin|Black && White"}));
}

TEST_F(FormMainTest, ASkinChosenFromASubfolderIsStoredAndLoadedFromThere) {
  open(add_skin("Aurora.skin"));
  const std::u16string night = add_skin("Dark\\Night.skin");
  main_->on_command(u"mitSkindark\\Night.skin");
  EXPECT_TRUE(main_->boxes.empty());
  EXPECT_TRUE(paths_equal(model_->settings().get_skin(), night)) << narrow(model_->settings().get_skin());
  EXPECT_TRUE(paths_equal(properties_.skin_path(), night)) << narrow(properties_.skin_path());
  EXPECT_NE(dev_.read_file(kSettingsIni).find("Night.skin"), std::string::npos);
  EXPECT_EQ(main_->icons().grid().get_row_count(), 1);
}

TEST_F(FormMainTest, ASkinThatCannotBeShownHereIsRefusedAndNothingIsStored) {
  const std::u16string aurora = add_skin("Aurora.skin");
  const struct {
    const char* what;
    const char* file;
    std::string content;
  } cases[] = {
      {"not a skin", "Broken.skin", "not a skin at all"},
      {"no main form", "Forms.skin", skin_test::compiled("forms_plain")},
      {"missing file", "Gone.skin", ""},
      {"the main form lists a panel its code makes", "Twice.skin", skin_naming_a_code_control()},
      {"the main form's list runs on into the next one's", "Longer.skin", skin_with_a_lengthened_list()},
  };
  open(aurora);
  for (const auto& c : cases) {
    if (!c.content.empty()) dev_.write_file(std::string(kFolder) + "skin\\" + c.file, c.content);
    const std::string settings = dev_.read_file(kSettingsIni);
    main_->boxes.clear();
    main_->on_command(u"mitSkin" + std::u16string(c.file, c.file + std::string(c.file).size()));
    EXPECT_EQ(main_->boxes,
              (std::vector<std::pair<std::string, std::string>>{{"Halvane", "This skin cannot be shown"}}))
        << c.what;
    EXPECT_EQ(model_->settings().get_skin(), aurora) << c.what;
    EXPECT_EQ(properties_.skin_path(), aurora) << c.what;
    EXPECT_EQ(dev_.read_file(kSettingsIni), settings) << c.what;
  }
  EXPECT_EQ(main_->icons().grid().get_row_count(), 1);
}

// A skin file replaced after its check, while the choice is being stored: the skin that passed
// the check is the one the forms are built from. The replacement lacks the program's forms and
// would end the program. It is put in place once settings.ini names the new skin, while the store
// waits for the registry's write lock (the stand-in's lock file), which the test holds.
TEST_F(FormMainTest, ASkinReplacedWhileItIsChosenGoesLiveAsChecked) {
  open(add_skin("Aurora.skin"));
  const std::u16string night = add_skin("Night.skin");
  const std::string night_file = dev_.host_path(std::string(kFolder) + "skin\\Night.skin");
  const std::string settings_file = dev_.host_path(kSettingsIni);
  const std::string lock_file = dev_.root() + "/.platform/registry.lock";
  const std::string replacement = skin_test::compiled("forms_plain");
  const ht::ChildResult result = ht::run_in_child([&] {
    const int lock = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return 10;
    std::thread replace([&] {
      for (int waited = 0; waited < 20000; ++waited) {
        std::ifstream in(settings_file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("Night.skin") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::ofstream(night_file, std::ios::binary | std::ios::trunc) << replacement;
      ::flock(lock, LOCK_UN);
    });
    main_->on_command(u"mitSkinNight.skin");
    replace.join();
    ::close(lock);
    if (!main_->boxes.empty()) return 11;
    if (properties_.skin_path() != night) return 12;
    return main_->icons().grid().get_row_count() == 1 ? 0 : 13;
  });
  EXPECT_EQ(result.exit_code, 0) << result.output;
}

TEST_F(FormMainTest, ALanguageIsStoredOnlyWhenItLoaded) {
  open(add_skin("Aurora.skin"));
  main_->on_command(u"mitLanguageMissing.lng");
  EXPECT_EQ(main_->boxes,
            (std::vector<std::pair<std::string, std::string>>{{"Halvane", "This language cannot be read"}}));
  EXPECT_EQ(model_->settings().get_language(), u"%app_path%\\English.lng");
  EXPECT_EQ(properties_.translate(u"mitAbout"), u"About");

  dev_.write_file(std::string(kFolder) + "Français.lng", "mitAbout A propos\nmitApps Ajouter\n");
  main_->boxes.clear();
  main_->on_command(u"mitLanguageFrançais.lng");
  EXPECT_TRUE(main_->boxes.empty());
  EXPECT_EQ(model_->settings().get_language(), u"%app_path%\\Français.lng");
  EXPECT_EQ(properties_.translate(u"mitAbout"), u"A propos");
  EXPECT_EQ(model_->dialog_skin().translate(u"mitAbout"), u"A propos");
  EXPECT_EQ(main_->apps_entry().text(), u"Ajouter");
}

TEST_F(FormMainTest, CommandsWithNothingBehindThePrefixAreIgnored) {
  const std::u16string aurora = add_skin("Aurora.skin");
  open(aurora);
  const std::string settings = dev_.read_file(kSettingsIni);
  for (const char16_t* id : {u"mitSkin", u"mitLanguage", u"mitskinAurora.skin", u"unknown"}) main_->on_command(id);
  EXPECT_TRUE(main_->boxes.empty());
  EXPECT_EQ(dev_.read_file(kSettingsIni), settings);
  EXPECT_EQ(properties_.skin_path(), aurora);
}

TEST_F(FormMainTest, AScreenChangeReloadsTheSkinInUseAndStoresNothing) {
  const std::u16string aurora = add_skin("Aurora.skin");
  open(aurora);
  // The stored choice differs from the skin in use (as after a fall-back at start).
  const std::u16string slate = add_skin("Slate.skin");
  model_->settings().set_skin(slate);
  const std::string settings = dev_.read_file(kSettingsIni);
  main_->on_command(u"#ScreenResolution#");
  EXPECT_TRUE(main_->boxes.empty());
  EXPECT_EQ(properties_.skin_path(), aurora);
  EXPECT_EQ(model_->settings().get_skin(), slate);
  EXPECT_EQ(dev_.read_file(kSettingsIni), settings);
}

TEST_F(FormMainTest, DeactivationWritesAChangedItemList) {
  open(add_skin("Aurora.skin"));
  // Storing the skin and language at the start left the model changed.
  SendMessageW(main_->get_window(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(model_->is_dirty());
  std::filesystem::remove(dev_.host_path(kLaunchIni));
  SendMessageW(main_->get_window(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(dev_.exists(kLaunchIni)) << "nothing changed";

  ASSERT_TRUE(model_->move_item(0, 2));
  SendMessageW(main_->get_window(), WM_ACTIVATE, WA_INACTIVE, 0);
  ASSERT_TRUE(dev_.exists(kLaunchIni));
  EXPECT_FALSE(model_->is_dirty());
  EXPECT_LT(dev_.read_file(kLaunchIni).find("item1.txt"), dev_.read_file(kLaunchIni).find("item0.txt"));
}

TEST_F(FormMainTest, ASecondStartIsLoggedWithItsCommandLine) {
  open(add_skin("Aurora.skin"));
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
  get_log();
  main_->on_other_instance_started(u"-open \\My Documents\\x.txt");
  const std::string line =
      skin_test::utf16_file(u"FormMain::on_other_instance_started '-open \\My Documents\\x.txt'\n");
  EXPECT_NE(log().find(line.substr(2)), std::string::npos);
}

TEST_F(FormMainTest, TheNestedFormsRunModallyAndTheGridFollowsTheAddItemsForm) {
  open(add_skin("Aurora.skin"));
  struct Case {
    const char16_t* command;
    bool (*is_form)(Form*);
  } cases[] = {
      {u"mitApps", [](Form* f) { return dynamic_cast<FormApplications*>(f) != nullptr; }},
      {u"mitAbout", [](Form* f) { return dynamic_cast<FormAbout*>(f) != nullptr; }},
  };
  for (const Case& c : cases) {
    bool seen = false;
    {
      loop_test::Steps steps;
      steps.then([&] {
        seen = c.is_form(current_modal_form());
        // The add-items form's OK makes every group match its ticks: a program is added.
        if (auto* applications = dynamic_cast<FormApplications*>(current_modal_form())) {
          applications->list().toggle_row(0);
          applications->buttons().ok().click();
        } else {
          current_modal_form()->close();
        }
      });
      main_->on_command(c.command);
      EXPECT_FALSE(steps.timed_out()) << narrow(c.command);
    }
    EXPECT_TRUE(seen) << narrow(c.command);
    EXPECT_EQ(main_->get_focused(), &main_->icons()) << narrow(c.command);
  }
  EXPECT_EQ(model_->items().size(), 4u);
}

TEST_F(FormMainTest, ExitEndsTheModalLoop) {
  open(add_skin("Aurora.skin"));
  loop_test::Steps steps;
  steps.then([&] { main_->on_command(u"mitExit"); });
  main_->do_modal();
  EXPECT_FALSE(steps.timed_out());
}

// What a notice says, in the language's words: the file and why it was not saved (the device's
// refusal to replace a read-only file told as such; an error without words of its own by its
// number), or where a damaged list was kept. A path is shown as it is, whatever it holds.
TEST_F(FormMainTest, ANoticeNamesTheFileAndWhyInTheLanguage) {
  open(add_skin("Aurora.skin"));
  dev_.write_file("\\Program Files\\Halvane\\locked.ini", "x");
  std::filesystem::permissions(dev_.host_path("\\Program Files\\Halvane\\locked.ini"),
                               std::filesystem::perms::owner_read);
  using Kind = LauncherModel::Notice::Kind;
  const struct {
    Kind kind;
    const char16_t* path;
    uint32_t error;
    const char* text;
  } cases[] = {
      {Kind::kNotSaved, u"\\Program Files\\Halvane\\launch.ini", ERROR_DISK_FULL,
       "Not saved in \\Program Files\\Halvane\\launch.ini: full."},
      {Kind::kNotSaved, u"\\Program Files\\Halvane\\locked.ini", ERROR_ACCESS_DENIED,
       "Not saved in \\Program Files\\Halvane\\locked.ini: read-only."},
      {Kind::kNotSaved, u"\\Program Files\\Halvane\\settings.ini", ERROR_ACCESS_DENIED,
       "Not saved in \\Program Files\\Halvane\\settings.ini: denied."},
      {Kind::kNotSaved, u"\\Program Files\\Halvane\\launch.ini", ERROR_SHARING_VIOLATION,
       "Not saved in \\Program Files\\Halvane\\launch.ini: in use."},
      {Kind::kNotSaved, u"\\My Documents\\100%2 %1.ini", 1234,
       "Not saved in \\My Documents\\100%2 %1.ini: error 1234."},
      {Kind::kKeptAside, u"\\Program Files\\Halvane\\launch.ini.bad", 0,
       "Kept as \\Program Files\\Halvane\\launch.ini.bad."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrow(notice_text(properties_, LauncherModel::Notice{c.kind, c.path, c.error})), c.text);
  }
}

// A list that could not be written is told once, over the main form: not while another program
// is in front (its box would pull the form over that program) but as soon as the form is back in
// front; never again for that file, though every later save tries and fails too. A choice that
// cannot be stored is told at once. Nothing else changes: the old files stay whole, the changes
// stay in the form.
TEST_F(FormMainTest, AFailedSaveIsToldOnceOverTheMainForm) {
  open(add_skin("Aurora.skin"));
  ASSERT_TRUE(model_->save_if_dirty());
  const std::string list = dev_.read_file(kLaunchIni);
  const HWND other = CreateWindowExW(0, u"STATIC", u"Other", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // Shown, it came in front: the form is back in front before the test begins.
  SetForegroundWindow(main_->get_window());
  ht::run_until_idle();
  auto away_and_back = [&] {
    SetForegroundWindow(other);
    ht::run_until_idle();
    const size_t told_away = main_->boxes.size();
    SetForegroundWindow(main_->get_window());
    ht::run_until_idle();
    return told_away;
  };
  ASSERT_TRUE(CreateDirectoryW(u"\\Program Files\\Halvane\\launch.ini.tmp", nullptr));
  ASSERT_TRUE(model_->move_item(0, 2));
  EXPECT_EQ(away_and_back(), 0u);
  ASSERT_EQ(main_->boxes.size(), 1u);
  EXPECT_EQ(main_->boxes[0], (std::pair<std::string, std::string>{
                                 "Halvane", "Not saved in \\Program Files\\Halvane\\launch.ini: denied."}));
  ASSERT_TRUE(model_->move_item(0, 1));
  away_and_back();
  EXPECT_EQ(main_->boxes.size(), 1u);
  EXPECT_TRUE(model_->is_dirty());
  EXPECT_EQ(dev_.read_file(kLaunchIni), list);
  EXPECT_EQ(order(*model_), "2 1 0");

  const std::string settings = dev_.read_file(kSettingsIni);
  ASSERT_TRUE(CreateDirectoryW(u"\\Program Files\\Halvane\\settings.ini.tmp", nullptr));
  model_->settings().set_indent(9);
  ht::run_until_idle();
  ASSERT_EQ(main_->boxes.size(), 2u);
  EXPECT_EQ(main_->boxes[1].second, "Not saved in \\Program Files\\Halvane\\settings.ini: denied.");
  model_->settings().set_indent(10);
  ht::run_until_idle();
  EXPECT_EQ(main_->boxes.size(), 2u);
  EXPECT_EQ(dev_.read_file(kSettingsIni), settings);
  EXPECT_EQ(model_->settings().get_indent(), 10);
  DestroyWindow(other);
}

// The close writes the list once more while the form is still on the screen, so a change that
// write loses is told over the form before it goes; when nothing was changed nothing is lost,
// and nothing is said.
TEST_F(FormMainTest, TheLastWriteIsToldBeforeTheFormGoesWhenItLosesAChange) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    main_.reset();
    model_.reset();
    open(add_skin("Aurora.skin"));
    ASSERT_TRUE(model_->save_if_dirty());
    const std::string list = dev_.read_file(kLaunchIni);
    std::filesystem::permissions(dev_.host_path(kLaunchIni), std::filesystem::perms::owner_read);
    if (changed) {
      ASSERT_TRUE(model_->move_item(0, 2));
    }
    {
      loop_test::Steps steps;
      steps.then([&] { main_->on_command(u"mitExit"); });
      main_->do_modal();
      EXPECT_FALSE(steps.timed_out());
    }
    ASSERT_EQ(main_->boxes.size(), changed ? 1u : 0u);
    if (changed) {
      EXPECT_EQ(main_->boxes[0].second, "Not saved in \\Program Files\\Halvane\\launch.ini: read-only.");
      EXPECT_TRUE(main_->shown_under[0]);
    }
    EXPECT_EQ(dev_.read_file(kLaunchIni), list);
    std::filesystem::permissions(dev_.host_path(kLaunchIni),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

}  // namespace
