#include <program/ProgramEntry.h>

#include <base/io/Log.h>
#include <base/os/DeviceCaps.h>

#include <ui/forms/Application.h>
#include <ui/skin/Properties.h>

#include <launcher/IconCatalogue.h>
#include <launcher/LauncherModel.h>
#include <launcher/LauncherSettings.h>
#include <program/FormMain.h>
#include <program/ProgramSkin.h>

#include <platform/user.h>

#include <memory>
#include <new>

namespace {

constexpr char16_t kApplicationName[] = u"Halvane";
constexpr char16_t kFallbackSkin[] = u"%app_path%/dialogs.skin";
constexpr char16_t kNoSkinText[] = u"No skin of Halvane can be shown on this screen.";

void log_fault(const std::u16string& skin, const std::u16string& fault) {
  get_log()
      .write_text(u"program_main: skin '")
      .write_string(skin)
      .write_text(u"' cannot be used: ")
      .write_string(fault)
      .write_text(u"\n");
}

// Loads the chosen skin and language into `main` and checks the skin for this screen; falls
// back to the installation's dialogs.skin. False when neither can be shown. Reads the choices
// without the model, so that a start that ends here has written nothing.
bool load_main_skin(Properties& main) {
  const LauncherSettings settings;
  const Point screen = screen_size();
  main.load_language(settings.get_language());
  // Each skin is read once: the one that passed is the one that goes live.
  for (const std::u16string& path : {settings.get_skin(), std::u16string(kFallbackSkin)}) {
    LoadedSkin skin = std::make_unique<PropertiesImpl>(path, screen, Point{0, 0});
    const std::u16string fault = program_skin_fault(main, skin);
    if (fault.empty()) return main.use_skin(std::move(skin));
    log_fault(path, fault);
  }
  return false;
}

}  // namespace

int program_main(HINSTANCE module, const std::u16string& command_line) {
  Application application(module);
  if (application.show_running_instance_open_bracket(command_line, kApplicationName)) return 0;

  std::unique_ptr<WaitCursor> wait_cursor(new (std::nothrow) WaitCursor);
  IconCatalogue catalogue;
  Properties main_skin;
  if (!load_main_skin(main_skin)) {
    // Released first: a second start meanwhile finds this box instead of waiting for it.
    application.release_instance_mutex();
    wait_cursor.reset();
    MessageBoxW(nullptr, main_skin.get_text(u"msgNoSkin", kNoSkinText).c_str(), kApplicationName, MB_OK);
    return kExitNoSkin;
  }

  // Built only after the skin passed: it writes settings.ini while it loads and launch.ini
  // when it goes.
  LauncherModel model;
  FormMain main_form(main_skin);
  application.release_instance_mutex();
  wait_cursor.reset();
  main_form.tell_files_in_use();
  // What the start could not save, or a damaged list it kept aside.
  main_form.tell_notices();
  main_form.do_modal();
  return 0;
}
