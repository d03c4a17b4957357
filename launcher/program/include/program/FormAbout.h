// The about form: the program's version, the logo of the portal that distributed this copy,
// and links to the portal's page and to the maker's web site.
#pragma once

#include <ui/controls/ControlFrame.h>
#include <ui/controls/ControlPicture.h>
#include <ui/controls/button/ControlActionButton.h>
#include <ui/forms/Form.h>
#include <ui/menus/ControlMenuMainImpl.h>

#include <string>

// Opens a web link in the device's browser. Only a link that begins with "http://" or
// "https://" (any case) starts it, as one quoted argument; any other text (a language file
// without the key hands over the key itself) starts nothing and is logged. False when nothing
// was started.
bool open_url(const std::u16string& link);

// The portal is named by "Portal" in "%app_path%/portal.txt" ("OMBRIX" without it); the
// language file names its logo pictures (portal + "_LOGO_S", "_LOGO_M") and its link
// (portal + "_LOGO_URL"), and the maker's link ("OMBRIX_URL"). The medium logo is shown when it
// fits the logo control, else the small one; with neither the logo and its button go. On a form
// drawn at scale 2 a logo's drawing for that scale (its name + "_x2") stands in for it. On a
// Smartphone the logo is no button. "btnClose" and "btnExit" both close the form.
class FormAbout : public Form {
 public:
  struct Controls {
    Controls(FormAbout& form);

    ControlFrame product;
    ControlPicture logo;
    ControlActionButton logo_button;
    ControlActionButton maker_button;
    ControlActionButton close_button;
    ControlActionButton exit_button;
    std::u16string version;
    std::u16string portal;
  };

  FormAbout(Form* parent, Properties& properties, const std::u16string& form_name, const std::u16string& version);
  ~FormAbout() override;

  void on_click(Control* sender, const PointerEvent& event) override;

  const Controls& controls() const { return controls_; }
  Controls& controls() { return controls_; }

 private:
  Controls controls_;
  ControlMenuMainImpl menu_main_;
};
