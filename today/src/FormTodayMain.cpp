#include <today/FormTodayMain.h>

#include <today/TodayRegistry.h>

#include <base/io/Paths.h>
#include <base/os/DeviceCaps.h>
#include <launcher/IconCatalogue.h>
#include <launcher/IconRef.h>
#include <ui/skin/Properties.h>

#include <platform/files.h>

#include <algorithm>

namespace today {

namespace {

// The language the program takes with no choice of its own: the first "*.lng" of the folder in
// name order. Empty when there is none. The walk is bounded: the folder is the user's.
std::u16string first_language_file(const std::u16string& folder) {
  constexpr int kMaxFiles = 1024;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(join_path(folder, u"*.lng").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return u"";
  std::u16string first, first_key;
  int seen = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string name(found.cFileName);
    const std::u16string key = to_lower(name);
    if (first.empty() || key < first_key) {
      first = name;
      first_key = key;
    }
  } while (++seen < kMaxFiles && FindNextFileW(search, &found));
  FindClose(search);
  return first;
}

}  // namespace

FormTodayMain::FormTodayMain(FormTodayImpl* window_object, Properties& properties)
    : FormToday(properties, u"Main", window_object),
      picture_store_(::IconCatalogue::Table::kTodayItem, get_install_dir) {
  list_icons_ = std::make_unique<ListIcons>(*this, u"listIcons", Control::kKindNamed);
  btn_icon_ = std::make_unique<ButtonToday>(*this, u"btnIcon", Control::kKindNamed);
  frm_background_ = std::make_unique<ControlFrame>(*this, u"frmBackground", Control::kKindNamed);
  frm_icon_highlight_ = std::make_unique<FrameIconHighlight>(*this, u"frmIconHighlight", Control::kKindNamed);
  frm_status_ = std::make_unique<FrameStatus>(*this, u"frmStatus", Control::kKindNamed);
  btn_status_ = std::make_unique<ButtonToday>(*this, u"btnStatus", Control::kKindNamed);
  design_height_ = get_design_size().y;
  gap_ = design_height_ - list_icons_->get_point(u"Size", Point{}).y;
  btn_status_->set_want_focus(false);
  fit_icon_button();
  update();
}

FormTodayMain::~FormTodayMain() {
  btn_status_.reset();
  frm_status_.reset();
  frm_icon_highlight_.reset();
  frm_background_.reset();
  btn_icon_.reset();
  list_icons_.reset();
}

void FormTodayMain::update() {
  frm_icon_highlight_->update_colour();
  list_icons_->reload();
  const bool empty = list_icons_->is_empty();
  frm_status_->set_visible(empty);
  btn_status_->set_visible(empty);
  // Every refresh comes here: what did not change is not painted again.
  const PictureHandle background = list_icons_->get_background();
  if (background.rep() != frm_background_->get_picture_normal().rep() || !background_set_)
    frm_background_->set_picture(background);
  background_set_ = true;
  list_icons_->set_want_focus(!empty);
  list_icons_->set_visible(!empty);
  list_icons_->refresh_gauges();

  const std::u16string language = get_registry_language();
  if (language != language_path_ || !language_loaded_) {
    // Only the file's name counts: the language files live in the installation folder. Before
    // the program has chosen one, the one it would take by default, so that the item never shows
    // bare keys.
    const std::u16string folder = get_install_dir();
    language_path_ = language;
    language_loaded_ = true;
    if (folder.empty()) {
      get_log().write_text(u"FormTodayMain: no InstallDir, no language file loaded\n");
    } else {
      const std::u16string file = language.empty() ? first_language_file(folder) : file_name_part(language);
      if (!file.empty()) get_properties().load_language(join_path(folder, file));
    }
    frm_status_->set_text(get_properties().translate(u"no_application"));
  }
}

int32_t FormTodayMain::get_preferred_height() const {
  const int32_t list = list_icons_->get_design_size().y;
  return std::max(design_height_, list + gap_);
}

void FormTodayMain::on_other_instance_started(const std::u16string& command) {
  if (command != u"refresh") return;
  const Color colour = get_today_text_colour(*this);
  if (colour != frm_status_->get_colour()) frm_status_->set_colour(colour);
  update();
  const int32_t preferred = get_preferred_height();
  if (get_size().y != preferred) set_rect(Point{0, 0}, Point{screen_size().x, preferred});
}

void FormTodayMain::set_rect(Point position, Point size) {
  FormToday::set_rect(position, size);
  fit_icon_button();
}

void FormTodayMain::fit_icon_button() {
  const ::IconCatalogue::SheetScale scale = ::IconCatalogue::sheet_scale(get_icon_size(false));
  if (scale.none()) return;
  // From the skin's rectangles, so that fitting again after a layout never grows them twice.
  const Point button = btn_icon_->Control::get_design_size(), grown = scale.apply(button);
  btn_icon_->set_rect(btn_icon_->position(), grown);
  btn_icon_->set_resampled(true);
  frm_icon_highlight_->set_rect(frm_icon_highlight_->position(),
                                scale.apply(frm_icon_highlight_->Control::get_design_size()));
  const int32_t shift = grown.x - button.x;
  const Point at = list_icons_->position(), extent = list_icons_->size();
  if (shift > 0 && extent.x > shift)
    list_icons_->set_rect(Point{at.x + shift, at.y}, Point{extent.x - shift, extent.y});
}

void FormTodayMain::on_click(Control* sender, const PointerEvent&) {
  if (sender != btn_icon_.get() && sender != btn_status_.get()) return;
  const std::u16string folder = get_install_dir();
  if (folder.empty()) {
    // A bare name would be looked up wherever the shell likes: start nothing instead.
    get_log().write_text(u"FormTodayMain: no InstallDir, Halvane.exe not started\n");
    return;
  }
  execute_file(join_path(folder, u"Halvane.exe"), u"");
}

bool FormTodayMain::on_key_down(KeyCode key) {
  if (key == kKeyRight && btn_icon_->is_focused()) {
    if (!list_icons_->is_empty()) list_icons_->set_focus();
    return true;
  }
  return Form::on_key_down(key);
}

void FormTodayMain::set_active(bool active) {
  Form::set_active(active);
  if (!active) return;
  if (!list_icons_->is_empty())
    list_icons_->set_focus();
  else
    btn_icon_->set_focus();
}

}  // namespace today
