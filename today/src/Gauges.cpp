// Indicator gauges and the plug-in's applet pictures.
#include <today/Gauges.h>

#include <base/core/Text.h>
#include <base/gfx/Resample.h>
#include <base/io/FileSearch.h>
#include <base/io/Paths.h>
#include <base/io/Registry.h>
#include <launcher/IconCatalogue.h>
#include <launcher/IconRef.h>
#include <platform/files.h>
#include <today/TodayRegistry.h>

#include <algorithm>
#include <string>

namespace today {

namespace {

// Process-wide: the three gauge fonts, set from the icon list's skin, and the label colour,
// which stays black.
FontHandle gauge_fonts[3];
const Color kGaugeColour{0, 0, 0, 0};

double clamp_ratio(double ratio) { return std::clamp(ratio, 0.0, 1.0); }

// The first storage card's folder, as the file search reports it.
class FirstCard : public FileVisitor {
 public:
  bool on_directory(const std::u16string& path) override {
    card = path;
    return false;
  }
  std::u16string card;
};

const PictureHandle& stored_picture(const std::u16string& name) {
  static const PictureHandle kNone;
  IconCatalogue* store = IconCatalogue::instance();
  return store ? store->get(name) : kNone;
}

// "id_size", the store's name of a gauge picture: the family of the sheet size at or below the
// icon size of the size class.
std::u16string picture_name(const std::u16string& id, bool large) {
  return id + u"_" + decimal_text(::IconCatalogue::sheet_size(get_icon_size(large)));
}

// A gauge family is drawn for its sheet size; at an icon size between the sheets' (131 dpi) it is
// scaled with the row, as the applets beside it are, rather than left at the smaller sheet's.
::IconCatalogue::SheetScale gauge_scale(bool large) { return ::IconCatalogue::sheet_scale(get_icon_size(large)); }

// The applets' icons come from the sheet that the icon size is resampled from, as in the
// program's grid, so that they share the row's size with the shell's icons.
std::u16string applet_picture_name(const std::u16string& id, bool large) {
  return id + u"_" + decimal_text(::IconCatalogue::nearest_sheet_size(get_icon_size(large)));
}

Point applet_icon_size(const std::u16string& id, bool large) {
  const PictureHandle& picture = stored_picture(applet_picture_name(id, large));
  if (!picture.rep() || picture.size().x <= 0 || picture.size().y <= 0) return Point{0, 0};
  const int s = get_icon_size(large);
  return {s, s};
}

bool draw_applet(CanvasHolder& canvas, const std::u16string& id, Point position, bool large) {
  const PictureHandle& picture = stored_picture(applet_picture_name(id, large));
  const Point size = applet_icon_size(id, large);
  if (size.x > 0) draw_resampled(canvas, picture, position, size);
  // Drawn or not, the icon list shows no missing-icon frame for an applet.
  return true;
}

}  // namespace

std::u16string format_size(uint64_t bytes) {
  // At most 2^44 megabytes: every figure fits a signed 64-bit number.
  const int64_t megabytes = static_cast<int64_t>(bytes / 1024 / 1024);
  if (megabytes < 1000) return decimal_text(megabytes) + u"Mb";
  const int64_t tenths = megabytes * 10 / 1024;
  return decimal_text(tenths / 10) + u"." + decimal_text(tenths % 10) + u"Gb";
}

void set_gauge_fonts(const FontHandle& small, const FontHandle& middle, const FontHandle& large) {
  gauge_fonts[0] = small;
  gauge_fonts[1] = middle;
  gauge_fonts[2] = large;
}

FontHandle get_gauge_font(int icon_size) {
  if (icon_size < 32) return gauge_fonts[0];
  if (icon_size >= 64) return gauge_fonts[2];
  return gauge_fonts[1];
}

Color get_gauge_colour() { return kGaugeColour; }

FontHandle gauge_label_font(bool large) {
  const ::IconCatalogue::SheetScale scale = gauge_scale(large);
  const FontHandle font = get_gauge_font(get_icon_size(large));
  return scale.none() ? font : font.scaled(scale.icon, scale.sheet);
}

namespace {

// The full scale is twice the stored level; none or 0 stands for 4.
int32_t max_brightness_of(DWORD level) {
  if (level == 0) level = 4;
  // A stored level beyond reason must not overflow the doubling.
  return static_cast<int32_t>(std::min<uint64_t>(uint64_t{level} * 2, 0x7FFFFFFF));
}

int32_t brightness_of(DWORD level) { return static_cast<int32_t>(std::min<DWORD>(level, 0x7FFFFFFF)); }

}  // namespace

int32_t get_max_brightness() {
  DWORD level = 4;
  registry_read_dword(kBacklightKey, u"DefaultACBrightness", level);
  return max_brightness_of(level);
}

int32_t get_brightness(bool external_power) {
  DWORD level = 0;
  registry_read_dword(kBacklightKey, external_power ? u"ACBrightNess" : u"BrightNess", level);
  return brightness_of(level);
}

Measurement measure_indicator(const std::u16string& key) {
  Measurement m;
  if (key == u"ROM") {
    STORE_INFORMATION store{};
    GetStoreInformation(&store);
    m.ratio = store.dwStoreSize ? double(store.dwFreeSize) / double(store.dwStoreSize) : 0.0;
    m.label = format_size(store.dwFreeSize);
  } else if (key == u"RAM") {
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    // The used share: this gauge grows with use, the others with free space.
    m.ratio = memory.dwMemoryLoad / 100.0;
    m.label = format_size(memory.dwAvailPhys);
  } else if (key == u"Storage") {
    FirstCard first;
    find_drives(first);
    if (first.card.empty()) {
      m.ratio = 0.0;
    } else {
      ULARGE_INTEGER available{}, total{}, total_free{};
      if (!GetDiskFreeSpaceExW(expand_path_macros(first.card).c_str(), &available, &total, &total_free))
        total.QuadPart = total_free.QuadPart = 0;
      const uint64_t all = total.QuadPart;
      const uint64_t unused = std::min<uint64_t>(total_free.QuadPart, all);
      // Whole percent, without the overflow of unused * 100 for the largest counts.
      const uint64_t percent =
          all == 0 ? 0 : static_cast<uint64_t>((static_cast<unsigned __int128>(unused) * 100) / all);
      m.ratio = percent / 100.0;
      m.label = format_size(unused);
    }
  } else if (key == u"Battery") {
    SYSTEM_POWER_STATUS_EX power{};
    GetSystemPowerStatusEx(&power, FALSE);
    // The platform's "unknown" shows as a full gauge.
    const int percent =
        power.BatteryLifePercent == BATTERY_PERCENTAGE_UNKNOWN ? 100 : std::min<int>(power.BatteryLifePercent, 100);
    m.ratio = percent / 100.0;
    m.label = decimal_text(percent) + u"%";
  } else if (key == u"Backlight") {
    // Both levels from one opening of the key, as get_max_brightness and get_brightness read them.
    DWORD top = 4, level = 0;
    RegistryKeyHolder backlight;
    if (open_registry_key_for_read(kBacklightKey, backlight)) {
      registry_read_dword(backlight.key, u"DefaultACBrightness", top);
      registry_read_dword(backlight.key, u"BrightNess", level);
    }
    const int32_t maximum = max_brightness_of(top);
    m.ratio = maximum > 0 ? double(brightness_of(level)) / double(maximum) : 0.0;
  }
  m.ratio = clamp_ratio(m.ratio);
  return m;
}

const Measurement& Measurements::of(const std::u16string& key) {
  for (const auto& [taken, m] : taken_)
    if (taken == key) return m;
  taken_.emplace_back(key, measure_indicator(key));
  return taken_.back().second;
}

int32_t gauge_width(const PictureHandle& full, double ratio) {
  const int32_t left = full.inner_start().x - full.outer_start().x;
  const int32_t middle = full.inner_end().x - full.inner_start().x;
  return static_cast<int32_t>(left + clamp_ratio(ratio) * middle);
}

Point ItemApl::get_icon_size(bool large) const { return applet_icon_size(get_key(), large); }

bool ItemApl::draw_icon(CanvasHolder& canvas, Point position, bool large) const {
  return draw_applet(canvas, get_key(), position, large);
}

Point ItemAplSet::get_icon_size(bool large) const { return applet_icon_size(get_key(), large); }

bool ItemAplSet::draw_icon(CanvasHolder& canvas, Point position, bool large) const {
  return draw_applet(canvas, get_key(), position, large);
}

const ItemAplInd::PictureNames& ItemAplInd::picture_names(bool large) const {
  PictureNames& names = names_[large ? 1 : 0];
  const int icon_size = ::get_icon_size(large);
  if (names.icon_size != icon_size) {
    const std::u16string name = picture_name(id(), large);
    names.empty = name + u"_empty";
    names.full = name + u"_full";
    names.icon_size = icon_size;
  }
  return names;
}

Point ItemAplInd::get_icon_size(bool large) const {
  return gauge_scale(large).apply(stored_picture(picture_names(large).full).size());
}

bool ItemAplInd::draw_icon(CanvasHolder& canvas, Point position, bool large) const {
  draw_gauge(canvas, position, large, measure_indicator(get_key()));
  return true;
}

void ItemAplInd::draw_gauge(CanvasHolder& canvas, Point position, bool large, const Measurement& m) const {
  const ::IconCatalogue::SheetScale scale = gauge_scale(large);
  const PictureNames& names = picture_names(large);
  const PictureHandle& empty = stored_picture(names.empty);
  const PictureHandle& full = stored_picture(names.full);
  const int32_t width = gauge_width(full, m.ratio);
  const Point bar = scale.apply(full.size());
  if (scale.none()) {
    empty.draw(canvas, position, empty.size());
    full.draw(canvas, position, Point{width, full.size().y});
  } else {
    draw_resampled(canvas, empty, empty.size(), position, scale.apply(empty.size()));
    draw_resampled(canvas, full, Point{width, full.size().y}, position, Point{scale.apply(width), bar.y});
  }
  // On the bar itself, so that the label never reaches into the row above or below, nor under
  // the selection frame.
  if (!m.label.empty()) gauge_label_font(large).draw_text(canvas, get_gauge_colour(), m.label, position, bar, 1, 1);
  shown_.width = scale.apply(width);
  shown_.label = m.label;
  shown_whole_ = true;
  repaint_pending_ = false;
}

Point ItemAplInd::get_drawn_size(bool large) const {
  const PictureNames& names = picture_names(large);
  const Point empty = stored_picture(names.empty).size(), full = stored_picture(names.full).size();
  return gauge_scale(large).apply(Point{std::max(empty.x, full.x), std::max(empty.y, full.y)});
}

GaugeView ItemAplInd::view(bool large, const Measurement& m) const {
  const PictureHandle& full = stored_picture(picture_names(large).full);
  return GaugeView{gauge_scale(large).apply(gauge_width(full, m.ratio)), m.label};
}

const GaugeView& GaugeViews::of(const ItemAplInd& gauge) {
  const std::u16string& key = gauge.id();
  for (const auto& [known, view] : views_)
    if (known == key) return view;
  views_.emplace_back(key, gauge.view(large_, measurements_.of(key)));
  return views_.back().second;
}

Item* create_item_from_node(const XmlNode& node) {
  Item* item = Item::create_from_node(node);
  if (!item) return nullptr;
  // The applet kinds draw from the plug-in's own store; the file kinds are the launcher's.
  Item* replacement = nullptr;
  switch (item->get_type()) {
    case Item::kApl:
      replacement = new ItemApl(item->get_key());
      break;
    case Item::kAplInd:
      replacement = new ItemAplInd(item->get_key());
      break;
    case Item::kAplSet:
      replacement = new ItemAplSet(item->get_key());
      break;
    default:
      return item;
  }
  delete item;
  return replacement;
}

}  // namespace today
