// The invisible control that gives its form a menu bar.
#pragma once

#include <ui/core/Control.h>

#include <string>

class MenuHost;
class SkinnedForm;

// While it exists its form's menu manager is kept up to date: a form without one shows no menu
// bar. It draws nothing, is never hit and never takes the focus.
class ControlMenuMainImpl : public Control {
 public:
  ControlMenuMainImpl(Container& container, const std::u16string& name, Kind kind);
  ~ControlMenuMainImpl() override;

  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  bool contains_point(Point point) const override;

 private:
  MenuHost* form_;
  SkinnedForm* live_entry_;  // how the form shows in live_forms, taken while it is whole
};
