// The plug-in's item drawing: indicators as live gauges (an empty picture, the full picture cut
// to the measured share, a short label), applets from the plug-in's picture store.
#pragma once

#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>
#include <base/io/Xml.h>
#include <launcher/Item.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace today {

// What a gauge shows: the share in [0, 1] and the label (empty for none).
struct Measurement {
  double ratio = 1.0;
  std::u16string label;
};

// Measures the indicator `key` ("RAM", "ROM", "Storage", "Battery", "Backlight"; exact).
Measurement measure_indicator(const std::u16string& key);

// The measurements of one paint or one refresh of the icon list: each indicator is measured once
// however many of its gauges the list holds, so that all of them show the same moment.
class Measurements {
 public:
  const Measurement& of(const std::u16string& key);

 private:
  std::vector<std::pair<std::u16string, Measurement>> taken_;
};

// Whole megabytes below 1000 as "999Mb", otherwise tenths of gigabytes as "1.5Gb".
std::u16string format_size(uint64_t bytes);

// The gauge fonts for icon sizes below 32, from 32, and from 64; empty until the icon list
// sets them from its skin.
void set_gauge_fonts(const FontHandle& small, const FontHandle& middle, const FontHandle& large);
FontHandle get_gauge_font(int icon_size);
Color get_gauge_colour();
// The font a gauge of the icon size class labels its bar with: the gauge font of the icon size,
// enlarged as the bar is where the icon size lies between the sheets' (131 dots per inch).
FontHandle gauge_label_font(bool large);

// The backlight levels: ("DefaultACBrightness", 0 or missing read as 4) x 2; the brightness
// on external power or on battery, 0 when missing.
int32_t get_max_brightness();
int32_t get_brightness(bool external_power);

// The width in pixels of the full picture drawn for `ratio`: its left border plus that share of
// its middle.
int32_t gauge_width(const PictureHandle& full, double ratio);

// The applet kinds as the plug-in draws them; everything else is the launcher's.
class ItemApl : public ::ItemApl {
 public:
  using ::ItemApl::ItemApl;
  Point get_icon_size(bool large) const override;
  // Draws the store's picture when it has one; answers true either way.
  bool draw_icon(CanvasHolder& canvas, Point position, bool large) const override;
};

class ItemAplSet : public ::ItemAplSet {
 public:
  using ::ItemAplSet::ItemAplSet;
  Point get_icon_size(bool large) const override;
  bool draw_icon(CanvasHolder& canvas, Point position, bool large) const override;
};

// What a gauge shows: the drawn width of its full picture (scaled with the row) and its label.
struct GaugeView {
  int32_t width = 0;
  std::u16string label;
  bool operator==(const GaugeView&) const = default;
};

class ItemAplInd : public ::ItemAplInd {
 public:
  using ::ItemAplInd::ItemAplInd;
  // The size of the full gauge picture "key_size_full", the family of the sheet size at or below
  // the icon size, scaled by the icon size over that sheet size (a row between the sheets'
  // sizes); (0, 0) without one.
  Point get_icon_size(bool large) const override;
  // The gauge, each picture at its own size scaled as above, the label centred on the bar;
  // always true, so the icon list never draws a missing-icon frame for it.
  bool draw_icon(CanvasHolder& canvas, Point position, bool large) const override;
  // The same with the indicator's measurement taken already.
  void draw_gauge(CanvasHolder& canvas, Point position, bool large, const Measurement& m) const;
  // The larger of the empty and the full picture: what drawing the gauge may cover.
  Point get_drawn_size(bool large) const;

  // What the gauge would show if drawn now (it measures), or with the measurement `m`.
  GaugeView view(bool large) const { return view(large, measure_indicator(get_key())); }
  GaugeView view(bool large, const Measurement& m) const;
  // True when the gauge on the screen is not what it would show now (or with `m`): its value
  // moved since it was last drawn whole, or it was never drawn whole.
  bool moved(bool large) const { return moved(large, measure_indicator(get_key())); }
  bool moved(bool large, const Measurement& m) const { return moved(view(large, m)); }
  bool moved(const GaugeView& now) const { return !shown_whole_ || now != shown_; }
  // The last drawing covered only part of the gauge: the next look repaints it whole.
  void forget_shown() const { shown_whole_ = false; }
  // A repaint of the gauge was asked for and it has not been drawn since: off the screen it may
  // never be, and asking again changes nothing, as whatever draws it measures afresh.
  bool repaint_pending() const { return repaint_pending_; }
  void set_repaint_pending() const { repaint_pending_ = true; }

 private:
  // The store's names of the gauge's two pictures for one size class, kept while its icon size
  // stays the same: every refresh works out each gauge's view.
  struct PictureNames {
    int icon_size = -1;
    std::u16string empty, full;
  };
  const PictureNames& picture_names(bool large) const;

  mutable PictureNames names_[2];
  mutable GaugeView shown_;
  mutable bool shown_whole_ = false;
  mutable bool repaint_pending_ = false;
};

// What the gauges show at one refresh of the icon list: each indicator is measured, and its view
// worked out, once, however many of its gauges the list holds.
class GaugeViews {
 public:
  explicit GaugeViews(bool large) : large_(large) {}
  const GaugeView& of(const ItemAplInd& gauge);

 private:
  bool large_;
  Measurements measurements_;
  std::vector<std::pair<std::u16string, GaugeView>> views_;
};

// An item of launch.ini's "Items" as the plug-in holds it; null as `Item::create_from_node`.
Item* create_item_from_node(const XmlNode& node);

}  // namespace today
