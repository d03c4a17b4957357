// The main form's icon panel and the icon grid inside it, where the user's items are shown,
// reordered and removed.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/Color.h>
#include <base/gfx/PictureHandle.h>
#include <base/os/KeyCodes.h>

#include <ui/controls/list/ControlGrid.h>
#include <ui/controls/list/GridCellCursor.h>

#include <launcher/LauncherModel.h>
#include <program/Panel.h>

#include <cstdint>
#include <string>
#include <vector>

class PanelIcons : public Panel {
 public:
  // The launcher model's items as square cells (icon size + gap) in list order, row by row.
  // The action key picks the current item up and puts it down, the navigation keys carry a
  // picked-up item through the list, the stylus drags an item, and a tap-and-hold or the
  // context key opens a menu that removes it. Every change goes straight into the model.
  // Skin: the grid's properties, "catched" (the background of the held item's cell) and the
  // frames "icon0", "icon1", ... drawn for items that have no icon of their own. With a "Focus"
  // colour the current cell is also framed over its icon ("FocusWidth" thick, corners cut
  // "FocusRadius" deep, a line of the contrasting colour inside), so that it stays plain over
  // an icon of the selection's own colour; the held cell likewise in "FocusHeld", where given.
  class GridIcons : public ControlGrid, public GridCellCursor, public ModelObserver {
   public:
    static constexpr GridCell kNoCell{-1, -1};

    GridIcons(Container& container, const std::u16string& name, Kind kind);
    ~GridIcons() override;

    void on_focus_in() override;
    void on_focus_out() override;
    void on_pointer_move(Point point) override;
    void on_pointer_down(Point point, bool double_click) override;
    void on_pointer_up(Point point, bool double_click) override;
    bool on_key_down(KeyCode key) override;
    void load_properties() override;

    void draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                   bool highlighted) override;
    void on_context_menu(const CellEvent& event) override;
    int32_t get_item_height(int32_t row) const override;
    int32_t get_column_width(int32_t column) const override;
    int32_t get_row_count() const override { return row_count_; }
    int32_t get_column_count() const override { return column_count_; }
    // The grid's behaviour, then a log line.
    void on_selection_changed() override;
    using ControlGrid::on_highlight_changed;
    using ControlGrid::on_selection_changed;

    void on_model_changed(const LauncherModel::Event& event) override;

    // Lays the grid out again for the model's items and the settings' icon size and gap.
    void update();
    // -1 for a cell outside the columns (on either side) or above the first row.
    int32_t index_of_cell(GridCell cell) const;
    GridCell cell_of_index(int32_t index) const;
    // The cell under a point in form coordinates, counted from the cell area's corner and the
    // first visible row. With `clamp`, kNoCell unless the cell holds an item.
    GridCell cell_at_point(Point point, bool clamp);

    bool large_icons() const { return large_icons_; }
    int32_t cell_size() const { return cell_size_; }
    GridCell held_cell() const { return held_; }
    int32_t chosen_frame() const { return chosen_frame_; }
    const std::vector<PictureHandle>& frames() const { return frames_; }

   private:
    int32_t item_count() const;
    void choose_frame(int32_t icon_size);
    // The menu of the item at `index` (in form coordinates, aligned as track_popup_menu takes
    // it); nothing for an index without an item.
    void open_menu(int32_t index, Point point, int32_t horizontal, int32_t vertical);

    bool large_icons_ = false;
    int32_t cell_size_ = 32;
    int32_t row_count_ = 0;
    int32_t column_count_ = 0;
    PictureHandle catched_;
    std::vector<PictureHandle> frames_;
    int32_t chosen_frame_ = -1;
    GridCell held_ = kNoCell;
    bool has_focus_frame_ = false;
    bool has_held_frame_ = false;
    Color focus_colour_{0, 0, 0, 0};
    Color held_colour_{0, 0, 0, 0};
    int32_t focus_width_ = 1;
    int32_t focus_line_ = 1;
    int32_t focus_radius_ = 0;
  };

  PanelIcons(Container& container, const std::u16string& name, Kind kind);
  ~PanelIcons() override;

  GridIcons& grid() { return list_icon_; }

 private:
  GridIcons list_icon_;
};
