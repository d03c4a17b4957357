#include <program/FormAbout.h>

#include <base/core/Text.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureRep.h>
#include <base/io/KeyValueFile.h>
#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/os/DeviceCaps.h>

#include <ui/skin/Properties.h>

#include <platform/kernel.h>
#include <platform/shell.h>

namespace {

constexpr char16_t kPortalFile[] = u"%app_path%/portal.txt";
constexpr char16_t kDefaultPortal[] = u"OMBRIX";
// The logo pictures: an archive of this name, else loose pictures in the program's folder.
constexpr char16_t kLogoArchive[] = u"%app_path%/fun";

bool begins_with_no_case(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && to_lower(text.substr(0, prefix.size())) == prefix;
}

bool is_loaded(const PictureHandle& picture) { return picture.rep() != nullptr && picture.rep()->is_loaded(); }

}  // namespace

bool open_url(const std::u16string& link) {
  if (!begins_with_no_case(link, u"http://") && !begins_with_no_case(link, u"https://")) {
    get_log().write_text(u"open_url: not a web link {").write_string(link).write_text(u"}\n");
    return false;
  }
  // Quoted, so that the link stays one argument whatever it holds; a quote inside cannot close it.
  std::u16string parameters = u"\"";
  for (char16_t c : link)
    if (c != u'"') parameters += c;
  parameters += u'"';
  SHELLEXECUTEINFOW info{};
  info.cbSize = 60;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  info.lpFile = u"iexplore.exe";
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&info) != FALSE;
  if (info.hProcess) CloseHandle(info.hProcess);
  return started;
}

FormAbout::Controls::Controls(FormAbout& form)
    : product(form, u"frmProduct", Control::kKindNamed),
      logo(form, u"frmLOGO", Control::kKindNamed),
      logo_button(form, u"btnLOGO", Control::kKindNamed),
      maker_button(form, u"btnOMBRIX", Control::kKindNamed),
      close_button(form, u"btnClose", Control::kKindNamed),
      exit_button(form, u"btnExit", Control::kKindNamed) {}

FormAbout::FormAbout(Form* parent, Properties& properties, const std::u16string& form_name,
                     const std::u16string& version)
    : Form(parent, properties, form_name, nullptr),
      controls_(*this),
      menu_main_(*this, u"MenuMain", Control::kKindNamed) {
  Controls& c = controls_;
  c.version = version;
  for (ControlActionButton* button : {&c.logo_button, &c.maker_button, &c.close_button, &c.exit_button})
    button->set_want_focus(false);
  c.product.set_text(version);
  // The portal and its logo are read and decoded for a form on screen, not in a skin check
  // (Control.h).
  if (properties.is_skin_check()) return;

  KeyValueFile portal_file;
  portal_file.parse(expand_path_macros(kPortalFile));
  c.portal = portal_file.get(u"Portal", kDefaultPortal);

  // A logo drawn for the form's scale ("_x2" at 480 x 640) is shown at its own pixels, as large as
  // the form around it; without one the logo keeps its own size.
  const int32_t scale = properties.skin_scale();
  const auto load_logo = [&](const std::u16string& key) {
    const std::u16string name = properties.translate(c.portal + key);
    if (scale > 1) {
      PictureHandle drawn(kLogoArchive, name + u"_x" + decimal_text(scale), true, 1);
      if (is_loaded(drawn)) return drawn;
    }
    return PictureHandle(kLogoArchive, name, true, 1);
  };
  const PictureHandle small = load_logo(u"_LOGO_S");
  const PictureHandle medium = load_logo(u"_LOGO_M");
  const Point room = c.logo.size();
  const PictureHandle& chosen =
      is_loaded(medium) && medium.size().x <= room.x && medium.size().y <= room.y ? medium : small;
  if (is_loaded(chosen)) {
    c.logo.set_picture(chosen);
  } else {
    c.logo.set_visible(false);
    c.logo_button.set_visible(false);
  }
  if (is_smartphone()) c.logo_button.set_visible(false);
}

FormAbout::~FormAbout() = default;

void FormAbout::on_click(Control* sender, const PointerEvent&) {
  Controls& c = controls_;
  if (sender == &c.close_button || sender == &c.exit_button) {
    close();
  } else if (sender == &c.logo_button) {
    open_url(get_properties().translate(c.portal + u"_LOGO_URL"));
  } else if (sender == &c.maker_button) {
    open_url(get_properties().translate(u"OMBRIX_URL"));
  }
}
