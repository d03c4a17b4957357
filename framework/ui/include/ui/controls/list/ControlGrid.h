// The scrollable table of cells that every list and icon grid is built on.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/Style.h>

#include <ui/controls/ControlScrollView.h>
#include <ui/controls/list/GridModel.h>
#include <ui/core/Control.h>
#include <ui/core/Timer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Rows of one height under an optional header row, columns of fixed width or sharing the rest
// by weight, whole-row vertical and pixel horizontal scrolling. It draws no cell itself: a
// concrete grid inherits it and one cursor (GridIndexCursor or GridCellCursor), gives the
// counts and draw_cell, and must call refresh whenever its column count changes. Holding the
// action key 0.5 s, or the context key, opens the current cell's context. Skin: "ItemHeight",
// "BorderMin", "BorderMax", the styles "ItemNormal", "ItemSelection", "ItemHighlight",
// "ItemSelectionHighlight", "HeaderNormal", the pictures "Normal", "Highlighted", "Disabled",
// and the scroll view's properties. Clicks and context events name only cells that exist (a tap
// below the last row or right of the last column is no click); a held action key arms the long
// press once until it is released or the grid loses the focus.
class ControlGrid : public ControlScrollView, public TimerHandler, public virtual GridModel {
 public:
  // The cell area: paints the header and the cells and turns the stylus into cell and header
  // events. Made by the grid in its own container, nameless, set up in code.
  class Painter : public Control {
   public:
    explicit Painter(ControlGrid& grid);

    void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
    void on_pointer_move(Point point) override;
    void on_pointer_leave(Control* next) override;
    void on_pointer_down(Point point, bool double_click) override;
    void on_pointer_up(Point point, bool double_click) override;
    void on_context_down(Point point, bool double_click) override;
    void on_context_up(Point point, bool double_click) override;
    void on_wheel(Point point, int32_t steps) override;

   private:
    enum Area : int32_t { kAreaHeader = 0, kAreaCells = 1, kAreaNone = 2 };
    // Where a point of the painter falls: the area, the column (-1: none), the row (the row
    // count: none) and the point inside that cell.
    struct Hit {
      int32_t area = kAreaNone;
      int32_t column = -1;
      int32_t row = 0;
      Point in_cell;
    };
    Hit map(Point point);
    // On an existing cell of the cell area.
    bool on_cell(const Hit& hit) const;
    // A press in the indent of column 0.
    bool in_indent(const Hit& hit, Point point, bool double_click, bool report);
    void follow_highlight(const Hit& hit);

    ControlGrid& grid_;
    int32_t press_area_ = kAreaNone;
    bool context_ = false;
  };

  ControlGrid(Container& container, const std::u16string& name, Kind kind);
  ~ControlGrid() override;

  // Control and panel operations.
  void on_scroll(Control* sender) override;
  void on_focus_out() override;
  void set_gestures(bool flag) override;
  void on_enabled_changed(bool enabled) override;
  void paint(CanvasHolder& canvas, Point clip_position, Point clip_size) override;
  bool contains_point(Point point) const override;
  void on_pointer_enter() override;
  void on_pointer_leave(Control* next) override;
  bool on_key_down(KeyCode key) override;
  bool on_key_up(KeyCode key) override;
  // Lays out the columns, the scroll bars and the cell area.
  void set_rect(Point position, Point size) override;
  void load_properties() override;

  // What a concrete grid gives or may change.
  virtual void draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                         bool highlighted) = 0;
  virtual void draw_header_cell(int32_t column, CanvasHolder& canvas, Point position, Point size);
  // Raise on_cell_click, on_cell_context, on_header_click and on_header_context on the grid.
  virtual void on_cell_clicked(const CellEvent& event);
  virtual void on_context_menu(const CellEvent& event);
  virtual void on_header_clicked(const HeaderEvent& event);
  virtual void on_header_context_menu(const HeaderEvent& event);
  // A press in the indent of column 0 (left of get_row_indent).
  virtual void on_indent_down(const CellEvent& event);
  virtual int32_t get_row_indent(int32_t row) const;
  // Every row has the height of row 0; at least 1.
  virtual int32_t get_item_height(int32_t row) const;
  // 0: no header row.
  virtual int32_t get_header_height() const;
  // Pixels when 0 or more; a negative value is a weight in the width the fixed columns leave.
  virtual int32_t get_column_width(int32_t column) const;
  virtual const Style& get_item_style(bool selected, bool highlighted) const;

  // The model's notifications and scroll requests.
  void on_selection_changed() override;
  void on_highlight_changed() override;
  void ensure_column_visible(int32_t column) override;
  void ensure_row_visible(int32_t row) override;
  // The long press of the action key.
  void on_timer(Timer& timer) override;
  using ControlScrollView::on_timer;

  // set_rect with the current rectangle, then a repaint.
  void refresh();
  // A cell's rectangle in form coordinates, clipped to the cell area.
  void get_cell_rect(int32_t column, int32_t row, Point& position, Point& size) const;
  // The unclipped rectangle for drawing; the column must be below the column count.
  Point get_cell_position(int32_t column, int32_t row) const;
  Point get_cell_size(int32_t column, int32_t row) const;

  // The index of the first visible row (the vertical bar's position).
  int32_t first_visible_row();
  const std::vector<int32_t>& column_offsets() const { return column_offsets_; }
  Painter& painter() { return painter_; }
  const Painter& painter() const { return painter_; }
  // The "HeaderNormal" look, for draw_header_cell.
  const Style& header_style() const { return styles_[kHeaderNormal]; }
  Point border_min() const { return border_min_; }
  Point border_max() const { return border_max_; }
  Timer& long_press() { return long_press_; }

  // The events an overriding grid passes on; EventHandler's operations of the same name stay
  // reachable (the model's no-argument notifications above hide them otherwise).
  using ControlScrollView::on_highlight_changed;
  using ControlScrollView::on_selection_changed;

 private:
  enum StyleIndex { kItemNormal, kItemSelection, kItemHighlight, kItemSelectionHighlight, kHeaderNormal, kStyleCount };

  void load_grid_properties();
  const PictureHandle& current_background() const;
  // The context of the current cell, for the long press and the context key.
  void open_current_context();
  // What the layout and the look-ups count with: at least one column, rows at least 1 high,
  // no negative header.
  int32_t column_total() const;
  int32_t row_height() const;
  int32_t header_height() const;

  PictureHandle picture_normal_;
  PictureHandle picture_highlighted_;
  PictureHandle picture_disabled_;
  int32_t item_height_ = 40;
  std::vector<int32_t> column_offsets_;
  Timer long_press_;
  std::array<Style, kStyleCount> styles_;
  Painter painter_;
  Point border_min_;
  Point border_max_;
  // The action key is down: its auto-repeat does not arm the long press again.
  bool action_key_down_ = false;
};
