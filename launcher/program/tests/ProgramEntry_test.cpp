// The program's entry: which skin a start shows, the message box and exit code when it can show
// none, long lists and files another program holds through a start and a close, and a second
// start handing its command line to the first.
#include "FaultySkins.h"
#include "FormsFixture.h"

#include <program/ProgramEntry.h>

#include <launcher/LauncherModel.h>

#include <ui/forms/Form.h>
#include <ui/skin/Properties.h>

#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>

#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace program_test;
namespace ht = halvane_testing;

const char kFolder[] = "\\Program Files\\Halvane\\";
const char kSettingsIni[] = "\\Program Files\\Halvane\\settings.ini";
const char kDialogsSkin[] = "\\Program Files\\Halvane\\dialogs.skin";
constexpr int kChildLimit = 60000;

// What the child saw while program_main ran, printed for the parent: the skin of the main form
// in front, or the message box's caption and whether a second start could take the instance
// mutex meanwhile. Then it leaves the form or the box.
void CALLBACK look_and_leave(HWND, UINT, UINT_PTR id, DWORD) {
  if (Form* form = current_modal_form()) {
    KillTimer(nullptr, id);
    std::printf("[form %s]\n", narrow(form->get_properties().skin_path()).c_str());
    std::fflush(stdout);
    PostMessageW(form->get_window(), WM_CLOSE, 0, 0);
    return;
  }
  const HWND box = FindWindowW(u"#32770", nullptr);
  if (!box) return;
  KillTimer(nullptr, id);
  char16_t caption[64] = {};
  GetWindowTextW(box, caption, 64);
  bool mutex_free = false;
  std::thread([&mutex_free] {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, u"RuvelkClass_Halvane");
    mutex_free = WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT;
    if (mutex_free) ReleaseMutex(mutex);
    CloseHandle(mutex);
  }).join();
  std::printf("[box %s%s]\n", narrow(caption).c_str(), mutex_free ? " mutex free" : "");
  std::fflush(stdout);
  ht::press_key(box, VK_RETURN);
}

// Frees the files a FileHolder holds, and returns once they are free.
void free_held_files() {
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, ht::FileHolder::kReleaseEvent);
  SetEvent(release);
  CloseHandle(release);
  for (int tries = 0; tries < 1000; ++tries) {
    const HANDLE file = CreateFileW(u"\\Program Files\\Halvane\\launch.ini", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return;
    }
    Sleep(5);
  }
}

// Like look_and_leave for a start that may show message boxes before its form: each box is noted
// by its caption and closed; then the files a FileHolder holds are freed, and the form is noted
// and left.
void CALLBACK note_boxes_and_leave(HWND, UINT, UINT_PTR id, DWORD) {
  static HWND last_box = nullptr;
  if (Form* form = current_modal_form()) {
    KillTimer(nullptr, id);
    free_held_files();
    std::printf("[form %s]\n", narrow(form->get_properties().skin_path()).c_str());
    std::fflush(stdout);
    PostMessageW(form->get_window(), WM_CLOSE, 0, 0);
    return;
  }
  const HWND box = FindWindowW(u"#32770", nullptr);
  if (!box || box == last_box) return;
  last_box = box;
  char16_t caption[64] = {};
  GetWindowTextW(box, caption, 64);
  std::printf("[box %s]\n", narrow(caption).c_str());
  std::fflush(stdout);
  ht::press_key(box, VK_RETURN);
}

// For a start whose list cannot be written: once its main form is up, an item is moved and the
// form is left; every box is noted with its text and closed, and the form noted.
void CALLBACK change_and_leave(HWND, UINT, UINT_PTR, DWORD) {
  static bool changed = false;
  if (const HWND box = FindWindowW(u"#32770", nullptr)) {
    char16_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    std::printf("[box %s: %s]\n", narrow(caption).c_str(), narrow(ht::message_box_text(box)).c_str());
    std::fflush(stdout);
    PostMessageW(box, WM_CLOSE, 0, 0);
    return;
  }
  Form* form = current_modal_form();
  if (form == nullptr || changed) return;
  changed = true;
  LauncherModel::instance()->move_item(0, 1);
  std::printf("[form]\n");
  std::fflush(stdout);
  PostMessageW(form->get_window(), WM_CLOSE, 0, 0);
}

// Named events between the two starts of the hand-over test: the first's form is up; the second
// start has returned.
constexpr char16_t kFirstShown[] = u"ProgramEntryTest first shown";
constexpr char16_t kSecondDone[] = u"ProgramEntryTest second done";

bool event_set(const char16_t* name) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
  const bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return set;
}

// The first start's timer: says when its main form is up, and leaves it once the second start
// has returned.
void CALLBACK show_until_second_done(HWND, UINT, UINT_PTR id, DWORD) {
  Form* form = current_modal_form();
  if (form == nullptr) return;
  const HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, kFirstShown);
  SetEvent(shown);
  CloseHandle(shown);
  if (!event_set(kSecondDone)) return;
  KillTimer(nullptr, id);
  PostMessageW(form->get_window(), WM_CLOSE, 0, 0);
}

class ProgramEntryTest : public FormsFixture {
 protected:
  // A compiled test skin at a device path, with the test pictures beside it.
  void put_skin(const std::string& path, const std::string& source) {
    put_skin_bytes(path, source.empty() ? std::string("not a skin") : skin_test::compiled(source));
  }
  void put_skin_bytes(const std::string& path, const std::string& bytes) {
    dev_.write_file(path, bytes);
    const std::filesystem::path folder = std::filesystem::path(dev_.host_path(path)).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(HALVANE_TEST_PICTURES)) {
      if (entry.path().extension() != ".gif") continue;
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                 std::filesystem::copy_options::skip_existing);
    }
  }
  // program_main in a child process that looks at what it shows and leaves it.
  static ht::ChildResult start(const std::u16string& command_line = u"") {
    return ht::run_in_child(
        [command_line] {
          ht::use_real_clock();
          SetTimer(nullptr, 0, 20, look_and_leave);
          return program_main(GetModuleHandleW(nullptr), command_line);
        },
        kChildLimit);
  }
};

TEST_F(ProgramEntryTest, ShowsTheStoredSkinOrDialogsSkinAndElseSaysSoWritingNothing) {
  const struct {
    const char* what;
    const char* stored;   // source of skin\Chosen.skin; "" a file that is no skin, null none
    const char* dialogs;  // source of dialogs.skin, as above
    const char* shown;    // what the child saw
    int exit_code;
  } cases[] = {
      {"stored skin good", "program", nullptr, "[form \\Program Files\\Halvane\\skin\\Chosen.skin]", 0},
      {"stored skin broken", "", "program", "[form %app_path%/dialogs.skin]", 0},
      {"stored skin lacks the main form", "forms_plain", "program", "[form %app_path%/dialogs.skin]", 0},
      {"no skin at all", nullptr, nullptr, "[box Halvane mutex free]", kExitNoSkin},
      {"both broken", "", "", "[box Halvane mutex free]", kExitNoSkin},
      {"dialogs.skin lacks the main form", "", "forms_plain", "[box Halvane mutex free]", kExitNoSkin},
  };
  const std::string stored_path = std::string(kFolder) + "skin\\Chosen.skin";
  const std::string settings =
      "<Settings skin=\"%app_path%/skin\\Chosen.skin\" language=\"%app_path%\\English.lng\" "
      "sorting=\"sortName\" background_path=\"\"/>";
  for (const auto& c : cases) {
    std::filesystem::remove_all(dev_.host_path(std::string(kFolder) + "skin"));
    std::filesystem::remove(dev_.host_path(kDialogsSkin));
    std::filesystem::remove(dev_.host_path(kLaunchIni));
    if (c.stored) put_skin(stored_path, c.stored);
    if (c.dialogs) put_skin(kDialogsSkin, c.dialogs);
    dev_.write_file(kSettingsIni, settings);
    std::string shown = c.shown;
    if (shown.find("Chosen") != std::string::npos) shown = "[form %app_path%/skin\\Chosen.skin]";

    const ht::ChildResult result = start();
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << result.output;
    EXPECT_NE(result.output.find(shown), std::string::npos) << c.what << "\n" << result.output;
    // The user's choice stays whichever skin was shown.
    EXPECT_NE(dev_.read_file(kSettingsIni).find("Chosen.skin"), std::string::npos) << c.what;
    if (c.exit_code == 0) {
      EXPECT_TRUE(dev_.exists(kLaunchIni)) << c.what;
    } else {
      EXPECT_EQ(dev_.read_file(kSettingsIni), settings) << c.what;
      EXPECT_FALSE(dev_.exists(kLaunchIni)) << c.what;
    }
  }
}

// A stored skin whose forms meet a skin fault only as they are built (the main form's list
// names a panel its code makes, or runs on into the next variant's list) is passed over for
// dialogs.skin like a broken one; the same skin as dialogs.skin leaves the program nothing to
// show, which it says.
TEST_F(ProgramEntryTest, AStoredSkinWhoseFormsMeetASkinFaultFallsBackToDialogsSkin) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a panel listed", skin_naming_a_code_control()},
      {"a list run on", skin_with_a_lengthened_list()},
  };
  const std::string stored_path = std::string(kFolder) + "skin\\Chosen.skin";
  dev_.write_file(kSettingsIni,
                  "<Settings skin=\"%app_path%/skin\\Chosen.skin\" language=\"\" sorting=\"sortName\" "
                  "background_path=\"\"/>");
  for (const auto& c : cases) {
    put_skin_bytes(stored_path, c.bytes);
    put_skin(kDialogsSkin, "program");
    ht::ChildResult result = start();
    EXPECT_EQ(result.exit_code, 0) << c.what << "\n" << result.output;
    EXPECT_NE(result.output.find("[form %app_path%/dialogs.skin]"), std::string::npos) << c.what << "\n"
                                                                                       << result.output;

    put_skin_bytes(kDialogsSkin, c.bytes);
    result = start();
    EXPECT_EQ(result.exit_code, kExitNoSkin) << c.what << "\n" << result.output;
    EXPECT_NE(result.output.find("[box Halvane mutex free]"), std::string::npos) << c.what << "\n" << result.output;
  }
}

TEST_F(ProgramEntryTest, AStartThatShowsNoSkinLeavesAnExistingListAsItWas) {
  make_model(numbered_items(2));
  model_.reset();
  std::filesystem::remove(dev_.host_path(kSettingsIni));
  const std::string list = dev_.read_file(kLaunchIni);
  put_skin(kDialogsSkin, "");
  const ht::ChildResult result = start();
  EXPECT_EQ(result.exit_code, kExitNoSkin) << result.output;
  EXPECT_EQ(dev_.read_file(kLaunchIni), list);
  EXPECT_FALSE(dev_.exists(kSettingsIni));
}

// However long the list, a start and a close keep every item in its order.
TEST_F(ProgramEntryTest, EveryItemOfALongListSurvivesAStartAndAClose) {
  put_skin(std::string(kFolder) + "skin\\Chosen.skin", "program");
  for (const int count : {5000, 20000}) {
    SCOPED_TRACE(count);
    std::vector<ItemSource> items;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      if (i % 2 == 0)
        items.push_back({"app_doc", "\\My Documents\\item" + n + ".txt"});
      else
        items.push_back({"apl_set", "Applet " + n});
    }
    const std::string list = launch_ini(items, 3, false);
    dev_.write_file(kLaunchIni, list);
    const auto begin = std::chrono::steady_clock::now();
    const ht::ChildResult result = start();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    std::printf("[ a start and a close with %d items: %lld ms ]\n", count, static_cast<long long>(took));
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(dev_.read_file(kLaunchIni), list);
  }
}

// launch.ini and settings.ini held open by another program for the whole start: the program
// waits for them a moment, then starts without them, tells of each in a box and writes over
// neither, though they are free again before it ends.
TEST_F(ProgramEntryTest, AStartWhileAnotherProgramHoldsTheFilesTellsOfThemAndWritesNeither) {
  put_skin(std::string(kFolder) + "skin\\Chosen.skin", "program");
  const std::string settings =
      "<Settings skin=\"%app_path%/skin\\Chosen.skin\" language=\"%app_path%\\English.lng\" "
      "sorting=\"sortLaunch\" background_path=\"\"/>";
  dev_.write_file(kSettingsIni, settings);
  const std::string list = launch_ini(numbered_items(3), 4, true);
  dev_.write_file(kLaunchIni, list);

  ht::FileHolder holder({u"\\Program Files\\Halvane\\launch.ini", u"\\Program Files\\Halvane\\settings.ini"});
  ASSERT_TRUE(holder.held());
  const ht::ChildResult result = ht::run_in_child(
      [] {
        ht::use_real_clock();
        SetTimer(nullptr, 0, 20, note_boxes_and_leave);
        return program_main(GetModuleHandleW(nullptr), u"");
      },
      kChildLimit);
  EXPECT_TRUE(holder.release());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("[box Halvane]\n[box Halvane]\n[form "), std::string::npos) << result.output;
  EXPECT_EQ(dev_.read_file(kLaunchIni), list);
  EXPECT_EQ(dev_.read_file(kSettingsIni), settings);
  EXPECT_FALSE(dev_.exists(std::string(kLaunchIni) + ".bad"));
}

// A list that cannot be written as the program ends (a read-only launch.ini), after a change:
// the user is told once, before the form goes, in the program's box naming the file and why; the
// program still ends with 0 and the old list stays whole. A damaged list kept aside at the start
// is told there, naming the copy.
TEST_F(ProgramEntryTest, WhatCouldNotBeSavedOrWasKeptAsideIsToldOnce) {
  put_skin(std::string(kFolder) + "skin\\Chosen.skin", "program");
  dev_.write_file(kSettingsIni,
                  "<Settings skin=\"%app_path%/skin\\Chosen.skin\" language=\"%app_path%\\English.lng\" "
                  "sorting=\"sortName\" background_path=\"\"/>");
  dev_.write_file(kLanguage, std::string(kLanguageText) +
                                 "msgNotSaved Halvane could not save your changes in %1: %2.\n"
                                 "msgReasonReadOnly the file is read-only\n"
                                 "msgListKeptAside The list was kept as %1.\n");
  auto run = [] {
    return ht::run_in_child(
        [] {
          ht::use_real_clock();
          SetTimer(nullptr, 0, 20, change_and_leave);
          return program_main(GetModuleHandleW(nullptr), u"");
        },
        kChildLimit);
  };
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };

  const std::string list = launch_ini(numbered_items(2), 4, false);
  dev_.write_file(kLaunchIni, list);
  std::filesystem::permissions(dev_.host_path(kLaunchIni), std::filesystem::perms::owner_read);
  ht::ChildResult result = run();
  std::filesystem::permissions(dev_.host_path(kLaunchIni),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("[form]\n[box Halvane: Halvane could not save your changes in \\Program "
                               "Files\\Halvane\\launch.ini: the file is read-only.]\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(count(result.output, "[box "), 1u) << result.output;
  EXPECT_EQ(dev_.read_file(kLaunchIni), list);

  dev_.write_file(kLaunchIni, "<Launch><Items><Item type=");
  result = run();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("[box Halvane: The list was kept as \\Program Files\\Halvane\\launch.ini.bad.]\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(count(result.output, "[box "), 1u) << result.output;
  EXPECT_EQ(dev_.read_file(std::string(kLaunchIni) + ".bad"), "<Launch><Items><Item type=");
}

TEST_F(ProgramEntryTest, ASecondStartHandsItsCommandLineToTheFirstAndEnds) {
  put_skin(std::string(kFolder) + "skin\\Chosen.skin", "program");
  dev_.write_file(kSettingsIni,
                  "<Settings skin=\"%app_path%/skin\\Chosen.skin\" language=\"%app_path%\\English.lng\" "
                  "sorting=\"sortName\" background_path=\"\"/>");
  registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Log", 1);
  // Held here, so that both starts see the same two events whichever opens them first.
  const HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, kFirstShown);
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, kSecondDone);

  ht::ChildResult first;
  std::thread first_start([&first] {
    first = ht::run_in_child(
        [] {
          ht::use_real_clock();
          SetTimer(nullptr, 0, 20, show_until_second_done);
          return program_main(GetModuleHandleW(nullptr), u"");
        },
        kChildLimit);
  });
  const ht::ChildResult second = ht::run_in_child(
      [] {
        ht::use_real_clock();
        set_log_file(u"\\Program Files\\Halvane\\second.txt");
        const HANDLE first_shown = CreateEventW(nullptr, TRUE, FALSE, kFirstShown);
        const bool ready = WaitForSingleObject(first_shown, kChildLimit / 2) == WAIT_OBJECT_0;
        CloseHandle(first_shown);
        if (!ready || FindWindowW(u"RuvelkClass_Halvane", nullptr) == nullptr) {
          std::printf("[first not shown]\n");
          return 90;
        }
        const int code = program_main(GetModuleHandleW(nullptr), u"-open \\My Documents\\x.txt");
        const HANDLE second_done = CreateEventW(nullptr, TRUE, FALSE, kSecondDone);
        SetEvent(second_done);
        CloseHandle(second_done);
        return code;
      },
      kChildLimit);
  SetEvent(done);  // the first leaves even when the second did not get as far
  first_start.join();
  CloseHandle(shown);
  CloseHandle(done);

  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(first.exit_code, 0) << first.output;
  const std::string line =
      skin_test::utf16_file(u"FormMain::on_other_instance_started '-open \\My Documents\\x.txt'\n");
  EXPECT_NE(log().find(line.substr(2)), std::string::npos);
}

}  // namespace
