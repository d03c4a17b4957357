// What controls report upwards: clicks, cell and header events, changes and commands.
#pragma once

#include <base/core/Point.h>

#include <cstdint>
#include <string>

class Control;
class MenuItem;

// A click: the point in form coordinates and whether it was a double tap.
struct PointerEvent {
  uint8_t double_tap = 0;
  Point point;
};

// A grid cell that was tapped or chosen.
struct CellEvent {
  int32_t column = 0;
  int32_t row = 0;
  Point in_cell;
  Point point;  // form coordinates
  uint8_t double_tap = 0;
};

// A grid header cell that was tapped.
struct HeaderEvent {
  int32_t column = 0;
  Point in_cell;
  Point point;  // form coordinates
  uint8_t double_tap = 0;
};

// Every control and every container implements it. Events never go down the tree: a control
// raises one on itself and the defaults pass it up, a control to its container, a container to
// its sink (the composite control that embeds it), until a form handles or drops it. An
// override that wants the event to travel on calls the inherited operation.
class EventHandler {
 public:
  virtual void on_click(Control* sender, const PointerEvent& event);
  virtual void on_cell_click(Control* sender, const CellEvent& cell);
  virtual void on_cell_context(Control* sender, const CellEvent& cell);
  virtual void on_scroll(Control* sender);
  virtual void on_command(const std::u16string& command);
  virtual void on_state_changed(Control* sender);
  virtual void on_change(Control* sender);
  virtual void on_header_click(Control* sender, const HeaderEvent& header);
  virtual void on_header_context(Control* sender, const HeaderEvent& header);
  virtual void on_selection_changed(Control* sender);
  virtual void on_highlight_changed(Control* sender);
  virtual void on_child_focused();
  virtual void on_menu_popup(MenuItem& item);
  virtual void on_dropdown_closed(Control* sender);

 protected:
  ~EventHandler() = default;

 private:
  // Where the events this handler leaves travel next; null drops them.
  virtual EventHandler* next_handler() const = 0;

  // Passes one event on to next_handler(), the only way events travel up by default.
  template <typename... Parameters, typename... Arguments>
  void route(void (EventHandler::*hook)(Parameters...), Arguments&&... arguments);
};
