#include <ui/menus/ControlMenuMainImpl.h>

#include <ui/core/FormHost.h>
#include <ui/menus/MenuHost.h>
#include <ui/skin/LiveForms.h>

#include <algorithm>

ControlMenuMainImpl::ControlMenuMainImpl(Container& container, const std::u16string& name, Kind kind)
    : Control(container, name, kind),
      form_(dynamic_cast<MenuHost*>(get_form())),
      live_entry_(dynamic_cast<SkinnedForm*>(get_form())) {
  set_want_focus(false);
  if (form_ != nullptr) form_->register_menu_main(this);
}

ControlMenuMainImpl::~ControlMenuMainImpl() {
  // A form leaves the live list first thing in its destructor; after that its own parts are
  // gone and the container is destroying this control: there is nothing left to unregister from.
  const auto& forms = live_forms();
  if (form_ != nullptr && std::find(forms.begin(), forms.end(), live_entry_) != forms.end()) {
    form_->unregister_menu_main(this);
  }
}

void ControlMenuMainImpl::paint(CanvasHolder&, Point, Point) {}

bool ControlMenuMainImpl::contains_point(Point) const { return false; }
