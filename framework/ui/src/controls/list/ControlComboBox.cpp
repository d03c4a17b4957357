/*
 * Draws the text rows of the pop-up list and mirrors the current item's text in the edit field.
 * Both a changed selection and show_current_text() lead to update_text().
 */
#include <ui/controls/list/ControlComboBox.h>

ControlComboBox::ControlComboBox(Container& container, const std::u16string& name, Kind kind)
    : ControlComboBoxBase(container, name, kind) {}

ControlComboBox::~ControlComboBox() = default;

void ControlComboBox::draw_item(int32_t, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                                bool highlighted) {
  const List* shown = list();
  if (shown == nullptr || row < 0 || row >= get_count()) return;
  const Style& style = shown->get_item_style(selected, highlighted);
  style.picture.draw(canvas, position, size);
  const Point b = shown->border_min(), e = shown->border_max();
  const int32_t indent = shown->indent();
  // The text keeps clear of the borders and the indent: with borders of 2 and an indent of 4, a
  // cell 100 wide has its text at x + 6, 92 wide.
  style.font.draw_text(canvas, style.color, items()[static_cast<size_t>(row)],
                       {position.x + b.x + indent, position.y + b.y}, {size.x - b.x - e.x - indent, size.y - b.y - e.y},
                       0, 1);
}

void ControlComboBox::on_selection_changed(Control* sender) {
  update_text();
  ControlComboBoxBase::on_selection_changed(sender);
}

void ControlComboBox::show_current_text() {
  if (List* shown = list()) shown->refresh();
  update_text();
}

void ControlComboBox::update_text() {
  const int32_t current = get_current();
  // An index outside the items, such as -1, empties the field.
  edit().set_text(current >= 0 && current < get_count() ? items()[static_cast<size_t>(current)] : std::u16string());
}
