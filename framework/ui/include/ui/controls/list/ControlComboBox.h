// The combo box: its frame shows the current item's text, its pop-up list draws the items.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>

#include <ui/controls/list/ControlComboBoxBase.h>

#include <cstdint>
#include <string>

class ControlComboBox : public ControlComboBoxBase {
 public:
  ControlComboBox(Container& container, const std::u16string& name, Kind kind);
  ~ControlComboBox() override;

  // The list's item style picture, then the text left and centred vertically inside the list's
  // borders and indent.
  void draw_item(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                 bool highlighted) override;
  // The text follows the current item before the event goes on.
  void on_selection_changed(Control* sender) override;

  // After the owner changed the items: the open list is laid out again and the text follows.
  void show_current_text();

 private:
  void update_text();
};
