// The pop-up form of a dropdown: opened over its owner, it holds the pointer capture and
// closes itself as soon as it loses it (a tap outside it, or any close).
#pragma once

#include <base/core/Point.h>

#include <ui/forms/Form.h>

#include <string>

class FormCombo : public Form {
 public:
  // `position` is in the owner's client coordinates. The owner runs run_message_loop with the
  // pop-up's window and deletes the form when the loop returns.
  FormCombo(Form* owner, Properties& properties, const std::u16string& form_kind, EventHandler* sink, Point position,
            Point size);

  bool can_close() override;

 private:
  static FormImpl* open_window(Form* owner, Point position, Point size);
};
