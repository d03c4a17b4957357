/*
 * Passes events up a chain of handlers. Each default hook hands its event unchanged to the same
 * hook of next_handler(), so an event climbs until a handler overrides that hook or the chain
 * ends. The chain must not contain a loop, because nothing here would end the recursion.
 */
#include <ui/core/EventHandler.h>

#include <utility>

// The packs are separate because Parameters come from the hook's signature, such as const
// std::u16string&, while Arguments are deduced from the call. With a null next handler the event
// is dropped silently.
template <typename... Parameters, typename... Arguments>
void EventHandler::route(void (EventHandler::*hook)(Parameters...), Arguments&&... arguments) {
  if (EventHandler* next = next_handler()) (next->*hook)(std::forward<Arguments>(arguments)...);
}

void EventHandler::on_click(Control* sender, const PointerEvent& event) {
  route(&EventHandler::on_click, sender, event);
}
void EventHandler::on_cell_click(Control* sender, const CellEvent& cell) {
  route(&EventHandler::on_cell_click, sender, cell);
}
void EventHandler::on_cell_context(Control* sender, const CellEvent& cell) {
  route(&EventHandler::on_cell_context, sender, cell);
}
void EventHandler::on_scroll(Control* sender) { route(&EventHandler::on_scroll, sender); }
void EventHandler::on_command(const std::u16string& command) { route(&EventHandler::on_command, command); }
void EventHandler::on_state_changed(Control* sender) { route(&EventHandler::on_state_changed, sender); }
void EventHandler::on_change(Control* sender) { route(&EventHandler::on_change, sender); }
void EventHandler::on_header_click(Control* sender, const HeaderEvent& header) {
  route(&EventHandler::on_header_click, sender, header);
}
void EventHandler::on_header_context(Control* sender, const HeaderEvent& header) {
  route(&EventHandler::on_header_context, sender, header);
}
void EventHandler::on_selection_changed(Control* sender) { route(&EventHandler::on_selection_changed, sender); }
void EventHandler::on_highlight_changed(Control* sender) { route(&EventHandler::on_highlight_changed, sender); }
void EventHandler::on_child_focused() { route(&EventHandler::on_child_focused); }
void EventHandler::on_menu_popup(MenuItem& item) { route(&EventHandler::on_menu_popup, item); }
void EventHandler::on_dropdown_closed(Control* sender) { route(&EventHandler::on_dropdown_closed, sender); }
