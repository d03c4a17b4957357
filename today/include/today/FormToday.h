// The Today item's window object and form base: the window object answers the Today screen's
// custom-item messages on the item window and passes everything else to the framework; the form
// base paints the Today screen's watermark behind its controls.
#pragma once

#include <base/core/Writer.h>
#include <base/gfx/Color.h>
#include <base/os/KeyCodes.h>
#include <ui/forms/Form.h>
#include <ui/forms/FormImpl.h>

#include <cstddef>
#include <string>

class Properties;

namespace today {

// The name the navigation log lines give a framework key code; null (length 0) when the table
// has no row for it.
const char* find_key_name(int32_t key, size_t& length);
// Writes the key's name, nothing for a key the table does not know.
Writer& write_key_name(Writer& writer, int32_t key);

// The Today screen's text colour, opaque; the form's own window asks its parent.
Color get_today_text_colour(const Form& form);

// Sits on the item window that the plug-in made for the Today screen.
class FormTodayImpl : public FormImpl {
 public:
  explicit FormTodayImpl(HWND item_window);
  ~FormTodayImpl() override;

  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

 private:
  LRESULT answer_refresh_query(Form* form, WPARAM wparam);
};

// A form inside the Today screen: the Today screen paints its background first and places the
// item window.
class FormToday : public Form {
 public:
  FormToday(Properties& properties, const std::u16string& form_kind, FormTodayImpl* window_object);
  ~FormToday() override;

  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  // The Today screen places and sizes its items: a reload, an activation or a change of the
  // screen leaves the item window where the Today screen put it.
  void position() override;
};

}  // namespace today
