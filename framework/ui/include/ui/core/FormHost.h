// What the controls of a form need of the form's window.
#pragma once

#include <base/core/Point.h>

#include <cstdint>
#include <string>

// The form implements it over its window; every container knows the form it belongs to
// through it. User-interface thread only.
class FormHost {
 public:
  // Adds the rectangle, in form coordinates, to the area the next paint redraws.
  virtual void invalidate(Point position, Point size) = 0;
  // Starts a repeating window timer; the id comes back through Container::on_timer_message.
  virtual uint32_t set_timer(double seconds) = 0;
  // Id 0 does nothing.
  virtual void kill_timer(uint32_t id) = 0;
  // A modal message box with an OK button over the form's window.
  virtual void message_box(const std::u16string& caption, const std::u16string& text) = 0;

 protected:
  ~FormHost() = default;
};
