// The Today item's one form, "Main": the icon list of the user's items, the plug-in's own icon
// button, a background frame, the highlight of the icon button and, for an empty list, a status
// text with a button. The Today screen's refresh query reaches it as the command "refresh".
#pragma once

#include <launcher/IconCatalogue.h>
#include <today/FormToday.h>
#include <today/ListIcons.h>
#include <today/TodayControls.h>
#include <ui/controls/ControlFrame.h>

#include <cstdint>
#include <memory>
#include <string>

namespace today {

class FormTodayMain : public FormToday {
 public:
  // The form owns the window object from here on.
  FormTodayMain(FormTodayImpl* window_object, Properties& properties);
  ~FormTodayMain() override;

  void on_click(Control* sender, const PointerEvent& event) override;
  void set_active(bool active) override;
  bool on_key_down(KeyCode key) override;
  // Only "refresh" (exactly) does anything: everything shown is read again and the form takes
  // its preferred height, which the refresh query then hands to the Today screen.
  void on_other_instance_started(const std::u16string& command) override;
  // Lays the controls out, then gives the icon button the row's icon size.
  void set_rect(Point position, Point size) override;

  // The design height, or the icon list's bottom plus the gap below it when that is larger.
  int32_t get_preferred_height() const;
  // Re-reads the item list, the background picture and the language.
  void update();

  ListIcons& list_icons() { return *list_icons_; }
  ButtonToday& button_icon() { return *btn_icon_; }
  ControlFrame& frame_background() { return *frm_background_; }
  FrameStatus& frame_status() { return *frm_status_; }
  ButtonToday& button_status() { return *btn_status_; }
  int32_t gap() const { return gap_; }

 private:
  // The skin draws the icon button for the icon size of its sheets; at a density between the
  // sheets' (131 dpi: icons of 22 beside a 16-px logo) the button, its highlight and the list's
  // start grow with the row's icons, as the gauges beside them do.
  void fit_icon_button();

  int32_t gap_ = 0;
  int32_t design_height_ = 0;
  // The icon sheets are read from the installation folder, not the Today screen's own.
  ::IconCatalogue picture_store_;
  std::u16string language_path_;
  bool language_loaded_ = false;
  bool background_set_ = false;
  std::unique_ptr<ListIcons> list_icons_;
  std::unique_ptr<ButtonToday> btn_icon_;
  std::unique_ptr<ControlFrame> frm_background_;
  std::unique_ptr<FrameIconHighlight> frm_icon_highlight_;
  std::unique_ptr<FrameStatus> frm_status_;
  std::unique_ptr<ButtonToday> btn_status_;
};

}  // namespace today
