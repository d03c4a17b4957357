// The add-items form's list panel: the candidates of one group with their ticks.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/PictureHandle.h>
#include <base/os/KeyCodes.h>

#include <ui/controls/list/ControlGrid.h>
#include <ui/controls/list/GridIndexCursor.h>

#include <launcher/LauncherModel.h>
#include <program/GroupSource.h>
#include <program/Panel.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class PanelApplication : public Panel {
 public:
  // The four group sources, built (scanned and ticked) with the list, and the one the settings'
  // group names shown in two columns: the tick, drawn with the pictures "checked" and "empty",
  // and the title. The action key or a tap on the tick column toggles a row's tick; a tap on the
  // title only selects the row. Left and Right jump to the first and last row; Up on the first
  // and Down on the last row are left to the panel, which moves the focus on.
  class ListApplication : public ControlGrid, public GridIndexCursor, public ModelObserver {
   public:
    ListApplication(Container& container, const std::u16string& name, Kind kind);
    ~ListApplication() override;

    void on_focus_in() override;
    void on_focus_out() override;
    bool on_key_down(KeyCode key) override;
    void load_properties() override;
    void draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                   bool highlighted) override;
    void on_cell_clicked(const CellEvent& event) override;
    // Column 0 the tick column, column 1 the rest.
    int32_t get_column_width(int32_t column) const override;
    int32_t get_row_count() const override;
    int32_t get_column_count() const override { return 2; }
    using ControlGrid::on_highlight_changed;
    using ControlGrid::on_selection_changed;
    // A change of the settings' group shows that group's source.
    void on_model_changed(const LauncherModel::Event& event) override;

    // Toggles the tick of a row of the current source; rows outside it change nothing.
    void toggle_row(int32_t row);
    // Every source commits its ticks, whether the user looked at it or not.
    void commit();

    GroupSource* current_source() const { return current_; }
    GroupSource& source(AddItemsGroupId group) { return *sources_[group]; }
    int32_t tick_column_width() const { return tick_column_width_; }

   private:
    std::array<std::unique_ptr<GroupSource>, kGroupCount> sources_;
    GroupSource* current_ = nullptr;
    PictureHandle ticked_;
    PictureHandle unticked_;
    int32_t tick_column_width_ = 20;
  };

  PanelApplication(Container& container, const std::u16string& name, Kind kind);
  ~PanelApplication() override;

  ListApplication& list() { return list_application_; }

 private:
  ListApplication list_application_;
};
