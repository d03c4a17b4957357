/*
 * Loads a skin, from an archive or a plain file, into one buffer and answers lookups by offsets
 * into it. Loading checks the header and the string pool, picks a scale, then loads pictures and
 * fonts; header_ stays set only if these steps succeed. A lookup goes from a form kind to the
 * variant that suits the device, on to a control record, and then to a typed value. Offset 0 means
 * "not found" throughout. The find methods remember their last result, so they change state, and a
 * missing form, control or kind is passed to raise_skin_fault.
 */
#include <ui/skin/PropertiesImpl.h>

#include <base/core/Text.h>
#include <base/gfx/FontDescription.h>
#include <base/gfx/PictureRep.h>
#include <base/io/FileStream.h>
#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/io/ZipReader.h>
#include <base/os/DeviceCaps.h>

#include <ui/skin/SkinFault.h>

#include <platform/user.h>

#include <algorithm>
#include <new>
#include <unordered_set>

namespace {

namespace format = skin_format;
using format::ColorNode;
using format::FontNode;
using format::IntegerNode;
using format::PictureNode;
using format::PointNode;
using format::StringNode;

// Larger files are refused before anything is allocated: real skins are far smaller, and the
// size comes from outside.
constexpr int64_t kMaxSkinSize = 64 * 1024 * 1024;

// The text after the last '.' that follows the last folder separator.
std::u16string extension_of(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"\\/");
  const size_t dot = name.rfind(u'.');
  // A dot in a folder name does not count: "dir.v2/readme" has its dot at 3 and its slash at 6, so
  // the extension is empty.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

std::u16string field_text(const SkinData& data, uint32_t field) {
  std::u16string text;
  // Stops at the end of the field even when no zero unit is found, so what follows the field is
  // not taken for part of the name.
  for (uint32_t i = 0; i < format::kNameUnits; ++i) {
    const char16_t unit = static_cast<char16_t>(data.u16(field + 2 * i));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

}  // namespace

// A padded name has at least one zero unit, and nothing but zeros after the first one. In a field
// of four units, A B 0 0 passes, while A 0 B 0 and A B C D do not.
bool is_padded_name(const SkinData& data, uint32_t field) {
  uint32_t i = 0;
  while (i < format::kNameUnits && data.u16(field + 2 * i) != 0) ++i;
  if (i == format::kNameUnits) return false;
  for (; i < format::kNameUnits; ++i) {
    if (data.u16(field + 2 * i) != 0) return false;
  }
  return true;
}

bool fits_platform(const std::u16string& devices, bool smartphone) {
  // An empty list fits every device. "SP" fits both sorts, while "P" alone leaves out a
  // smartphone.
  if (devices.empty()) return true;
  return devices.find(smartphone ? u'S' : u'P') != std::u16string::npos;
}

bool device_is_smartphone() {
  WCHAR buffer[200] = {};
  // When the query fails the text is made empty, and the device then counts as not being a
  // smartphone.
  if (!SystemParametersInfoW(SPI_GETPLATFORMTYPE, 200, buffer, 0)) buffer[0] = 0;
  std::u16string type(buffer);
  // Lower case first, so the comparison does not depend on how the device spells the word.
  if (!type.empty()) CharLowerBuffW(type.data(), static_cast<DWORD>(type.size()));
  return type == u"smartphone";
}

PropertiesImpl::PropertiesImpl() { log_node_sizes(); }

PropertiesImpl::PropertiesImpl(const std::u16string& path, Point screen_size, Point work_area_size)
    : work_area_size_(work_area_size), screen_size_(screen_size), path_(path) {
  log_node_sizes();
  // Must be known before choose_scale, which checks the skin's devices field against it.
  smartphone_ = device_is_smartphone();
  // A work area of 0 0 stands for "not given", and the device is asked for it.
  if (work_area_size_ == Point{0, 0}) {
    Point bar;
    get_work_area(bar, work_area_size_, false);
  }
  // The skin and all its pictures come from one reading of the archive's directory; the reader
  // goes with this load, so a later load sees the archive as it is then.
  ZipReader archive(path_);
  load_data(archive);
  view_ = SkinData(data_.get(), size_);
  if (check_header() && check_pool()) {
    header_ = data_.get();
    Point resolution;
    // The scale has to be settled before the pictures and fonts load, because both are created
    // with it. The returned flag is not used: if no listed resolution fits, the scale stays 1 and
    // loading goes on.
    choose_scale(header_, {}, screen_size_, scale_, resolution);
    // Clearing header_ is what makes the lookups treat the skin as missing after a failure here.
    if (!load_pictures_and_fonts(archive)) header_ = nullptr;
  }
  if (!status_.ok()) {
    get_log()
        .write_text(u"skin {")
        .write_string(path_)
        .write_text(u"} refused: ")
        .write_text(status_.rule())
        .write_text(u"\n");
  }
}

PropertiesImpl::~PropertiesImpl() = default;

// Tries the archive first and takes the first entry with the skin extension. If there is none, or
// the file is no archive, the file itself is read as a plain skin. Failures are recorded in
// status_, and the checks that follow work on whatever size_ says was read.
void PropertiesImpl::load_data(ZipReader& zip) {
  bool short_read = false;
  // Why the file, read as an archive, gave no skin.
  Status archive;
  bool is_archive = false;
  {
    archive = zip.status();
    is_archive = zip.status().ok();
    if (is_archive) {
      for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
        if (!paths_equal(extension_of(name), u"skin")) continue;
        const int64_t size = zip.size();
        // The upper limit also makes the casts to 32 bits below exact. A negative size is refused
        // here as well, before it can reach the allocation.
        if (size < 0 || size > kMaxSkinSize) {
          status_.fail(u"skin: larger than 64 MB");
          return;
        }
        data_.reset(new uint8_t[static_cast<size_t>(size) + 1]);
        size_ = static_cast<uint32_t>(size);
        if (zip.read(data_.get(), static_cast<int32_t>(size)) != size) {
          get_log().write_text(u"Error: skin [").write_string(path_).write_text(u"] failed to load from archive\n");
          status_.fail(u"skin: archive entry could not be read whole");
          short_read = true;
        }
        // An entry read in part counts as no data, so check_header refuses it by its size instead
        // of looking at unfilled bytes.
        if (short_read) size_ = 0;
        return;
      }
      // This does not end the load: the file is still read as plain data, and the reason kept here
      // goes into status_ at the end.
      archive.fail(u"skin: the archive holds no stored .skin entry");
    }
  }
  FileStream file(path_, 0);
  if (!file.status().ok()) {
    status_.fail(u"skin: file cannot be opened");
    return;
  }
  // A negative size is treated as an empty file, which check_header then finds too short.
  const int64_t size = std::max<int32_t>(file.size(), 0);
  if (size > kMaxSkinSize) {
    status_.fail(u"skin: larger than 64 MB");
    return;
  }
  data_.reset(new uint8_t[static_cast<size_t>(size) + 1]);
  size_ = static_cast<uint32_t>(size);
  if (file.read(data_.get(), static_cast<int32_t>(size)) != size) {
    get_log().write_text(u"Error: skin [").write_string(path_).write_text(u"] failed to load\n");
    status_.fail(u"skin: file could not be read whole");
    // A buffer that was never filled holds nothing worth checking.
    size_ = 0;
    return;
  }
  // A file that opens as an archive, or starts like one however damaged, is an archive: what
  // broke in it says more than that it is no plain skin, which its first bytes, never the
  // skin's magic, will show.
  static constexpr uint8_t kZipSignature[4] = {'P', 'K', 3, 4};
  if (is_archive || (size_ >= 4 && std::equal(kZipSignature, kZipSignature + 4, data_.get()))) status_.fail(archive);
}

bool PropertiesImpl::check_header() {
  // Comes first, so that the fixed fields read from here on lie within the data.
  if (size_ < format::kHeaderSize) return status_.fail(u"skin: shorter than its header");
  for (uint32_t i = 0; i < format::kMagicUnits; ++i) {
    if (view_.u16(format::kMagicField + 2 * i) != format::kMagic[i]) return status_.fail(u"skin: wrong magic");
  }
  if (!is_padded_name(view_, format::kNameField)) return status_.fail(u"skin: name field not a padded name");
  if (!is_padded_name(view_, format::kDevicesField)) return status_.fail(u"skin: devices field not a padded name");
  return true;
}

// Reads the names from the string pool, where all picture names come first and the font texts
// follow. Nodes refer to both by position, so the order in the pool must be kept.
bool PropertiesImpl::check_pool() {
  // Every name takes at least its terminator, so the counts are bounded by the data.
  const uint32_t pictures = view_.u32(format::kPictureCount);
  const uint32_t fonts = view_.u32(format::kFontCount);
  // A name takes at least two bytes, so 1000 bytes have room for 500 names. The sum is taken in 64
  // bits because two 32-bit counts could wrap round to a small number; once it has passed, the
  // 32-bit sum in the loop is exact.
  const uint64_t room = size_ / 2;
  if (pictures > room || fonts > room || uint64_t{pictures} + fonts > room)
    return status_.fail(u"skin: more pictures and fonts than the file has room for");
  if (fonts > format::kMaxFonts) return status_.fail(u"skin: more than 256 fonts");
  uint32_t at = view_.u32(format::kStringPool);
  for (uint32_t i = 0; i < pictures + fonts; ++i) {
    std::u16string text;
    if (!view_.read_string(at, text)) return status_.fail(u"skin: string pool runs off the end");
    // Two bytes for each unit and two for the terminator: "abc" moves the position on by 8.
    at += 2 * static_cast<uint32_t>(text.size()) + 2;
    (i < pictures ? picture_names_ : font_strings_).push_back(std::move(text));
  }
  return true;
}

bool PropertiesImpl::load_pictures_and_fonts(ZipReader& archive) {
  pictures_.reserve(picture_names_.size());
  // One handle for each name, in the same order, because get_picture uses a node's index directly
  // in this list.
  for (const std::u16string& name : picture_names_) {
    pictures_.emplace_back(path_, name, false, scale_, &archive);
    const PictureRep* rep = pictures_.back().rep();
    // A handle without a rep is let through. One whose rep did not load refuses the whole skin,
    // not just that picture.
    if (rep && !rep->is_loaded()) {
      get_log()
          .write_text(u"PropertiesImpl::PropertiesImpl picture failed to load {")
          .write_string(name)
          .write_text(u"}: ")
          .write_text(rep->status().rule())
          .write_text(u"\n");
      return status_.fail(u"skin: a picture failed to load");
    }
  }
  fonts_.reserve(font_strings_.size());
  for (const std::u16string& text : font_strings_) {
    FontDescription description(scale_);
    description.parse(text.data(), text.data() + text.size());
    fonts_.emplace_back(description);
  }
  return true;
}

void PropertiesImpl::log_node_sizes() {
  const struct {
    const char16_t* text;
    uint32_t size;
  } lines[] = {{u"sizeof(IntegerNode)=", IntegerNode::kSize}, {u"IntegerNode::Size=", IntegerNode::kSize},
               {u"sizeof(PointNode)=", PointNode::kSize},     {u"PointNode::Size=", PointNode::kSize},
               {u"sizeof(ColorNode)=", ColorNode::kSize},     {u"ColorNode::Size=", ColorNode::kSize},
               {u"sizeof(StringNode)=", StringNode::kSize},   {u"StringNode::Size=", StringNode::kSize},
               {u"sizeof(PictureNode)=", PictureNode::kSize}, {u"PictureNode::Size=", PictureNode::kSize}};
  for (const auto& line : lines)
    get_log().write_text(line.text).write_int(static_cast<int>(line.size)).write_text(u"\n");
}

// Looks for the listed resolution and the scale, 1 or 2, that fill the screen best. It returns
// false when the skin is for other devices, has another name than the one required, or has no
// resolution that fits. In those cases the scale is 1 and the resolution 0 0. A screen of 0 0
// skips the search and succeeds with the same values.
bool PropertiesImpl::choose_scale(const uint8_t* header, const std::u16string& required_name, Point screen,
                                  int32_t& scale, Point& resolution) const {
  if (!header) return false;
  resolution = {0, 0};
  scale = 1;
  if (!fits_platform(field_text(view_, format::kDevicesField), smartphone_)) return false;
  if (!required_name.empty() && required_name != field_text(view_, format::kNameField)) return false;
  if (screen == Point{0, 0}) return true;
  const int64_t W = screen.x;
  const int64_t H = screen.y;
  // This is the score of an empty 0 x 0 entry at any scale, and since a candidate must score
  // lower, such an entry is never picked.
  int64_t best = H * (W + 1);
  bool result = false;
  for (int64_t s = 1; s <= 2; ++s) {
    for (uint32_t i = 0; i < format::kResolutionCount; ++i) {
      const uint32_t entry = format::kResolutions + i * format::kResolutionSize;
      const int64_t w = view_.s32(entry + format::kResolutionWidth);
      const int64_t h = view_.s32(entry + format::kResolutionHeight);
      if (!(s * w <= W && s * h <= H)) continue;
      // Spare width is multiplied by the screen height, so it outweighs spare height. On a 480 x
      // 640 screen, 240 x 320 scores 320 + 640 * 240 = 153920 at scale 1 and 0 at scale 2, so
      // scale 2 is chosen.
      const int64_t d = (H - s * h) + H * (W - s * w);
      // Strictly less, so on a tie the smaller scale wins, and within one scale the earlier entry.
      if (d < best) {
        best = d;
        resolution = {static_cast<int32_t>(w), static_cast<int32_t>(h)};
        scale = static_cast<int32_t>(s);
        result = true;
      }
    }
  }
  return result;
}

uint32_t PropertiesImpl::find_in_tree(const SkinData& data, uint32_t record, const std::u16string& name) {
  return data.find_in_tree(record, name, format::kRecordSize);
}

// A record holds one begin and end pair for each kind of node, and the name is looked up between
// the two. The result is the node's offset, or 0 if the record is 0, does not fit in the data, or
// has no such property.
uint32_t PropertiesImpl::range_node(uint32_t record, format::NodeKind kind, const std::u16string& name) const {
  if (!record || !view_.holds(record, format::kRecordSize)) return 0;
  const uint32_t range = record + format::range_field(kind);
  return view_.find_node(view_.u32(range + format::kRangeBegin), view_.u32(range + format::kRangeEnd), name,
                         format::node_size(kind));
}

bool PropertiesImpl::get_integer(uint32_t record, const std::u16string& name, int32_t& value) const {
  const uint32_t node = range_node(record, format::NodeKind::kInteger, name);
  if (!node) return false;
  // The output is written only after the node is found. Callers rely on this to pass their default
  // in and get it back untouched.
  value = view_.s32(node + IntegerNode::kValue);
  return true;
}

bool PropertiesImpl::get_point(uint32_t record, const std::u16string& name, Point& value) const {
  const uint32_t node = range_node(record, format::NodeKind::kPoint, name);
  if (!node) return false;
  // The coordinates are signed 16-bit numbers, so even doubled they stay far inside 32 bits:
  // -32768 at scale 2 is -65536.
  value = {view_.s16(node + PointNode::kX) * scale_, view_.s16(node + PointNode::kY) * scale_};
  return true;
}

bool PropertiesImpl::get_color(uint32_t record, const std::u16string& name, Color& value) const {
  const uint32_t node = range_node(record, format::NodeKind::kColor, name);
  if (!node) return false;
  const uint32_t rgba = node + ColorNode::kRgba;
  value = {view_.u8(rgba), view_.u8(rgba + 1), view_.u8(rgba + 2), view_.u8(rgba + 3)};
  return true;
}

bool PropertiesImpl::get_string(uint32_t record, const std::u16string& name, std::u16string& value) const {
  const uint32_t node = range_node(record, format::NodeKind::kString, name);
  if (!node) return false;
  // The text offset is 16 bits wide, so a string node can refer only to text that starts in the
  // first 65536 bytes of the data.
  return view_.read_string(view_.u16(node + StringNode::kText), value);
}

bool PropertiesImpl::get_picture(uint32_t record, const std::u16string& name, PictureHandle& value) const {
  const uint32_t node = range_node(record, format::NodeKind::kPicture, name);
  if (!node) return false;
  const uint8_t index = view_.u8(node + PictureNode::kIndex);
  // The index is a single byte taken from the file, so it can reach no more than the first 256
  // pictures and may still point past the end of a shorter list. value is not changed before this
  // test.
  if (index >= pictures_.size()) return false;
  auto point = [&](uint32_t i) {
    // Four points follow each other in the node, each an unsigned x and y. They are scaled with
    // the same factor the picture was loaded with, so that they mark the same places in it.
    const uint32_t at = node + PictureNode::kPoints + PictureNode::kPointSize * i;
    return Point{view_.u16(at) * scale_, view_.u16(at + sizeof(uint16_t)) * scale_};
  };
  value.assign(pictures_[index]);
  value.set_outer_start(point(0));
  value.set_inner_start(point(1));
  value.set_inner_end(point(2));
  value.set_outer_end(point(3));
  value.set_stretch(view_.u8(node + PictureNode::kStretch) != 0);
  return true;
}

bool PropertiesImpl::get_font(uint32_t record, const std::u16string& name, FontHandle& value) const {
  const uint32_t node = range_node(record, format::NodeKind::kFont, name);
  if (!node) return false;
  const uint32_t index = view_.u32(node + FontNode::kIndex);
  // The index comes from the file and is checked against the list; a bad one leaves the caller's
  // font in place.
  if (index >= fonts_.size()) return false;
  value.assign(fonts_[index]);
  return true;
}

template <typename Visit>
void PropertiesImpl::walk_variants(Visit visit) const {
  // Pre-order, iteratively, each record at most once: a crafted tree can neither deepen the
  // stack nor make the walk longer than the records that fit in the data.
  uint32_t visits = size_ / format::kVariantRecordSize + 1;
  std::unordered_set<uint32_t> visited;
  std::vector<uint32_t> pending;
  pending.push_back(view_.u32(format::kVariantRoot));
  while (!pending.empty() && visits > 0) {
    const uint32_t record = pending.back();
    pending.pop_back();
    if (record == 0 || !view_.holds(record, format::kVariantRecordSize)) continue;
    // A record reached a second time is dropped together with its links, which also ends any
    // cycle.
    if (!visited.insert(record).second) continue;
    --visits;
    std::u16string name;
    bool name_cut = false;
    const bool present =
        view_.read_string(view_.u32(record + format::kRecordName), SkinData::kMaxNameUnits, name, name_cut);
    // A visitor that returns false ends the whole walk, not just this branch.
    if (!visit(record, name, name_cut, present)) return;
    // Right first onto the stack so the left subtree is walked first.
    pending.push_back(view_.u32(record + format::kRecordRight));
    pending.push_back(view_.u32(record + format::kRecordLeft));
  }
}

// Reads a variant's own properties with the same getters as a control's. The size therefore comes
// out scaled: 120 x 160 at scale 2 is weighed as 240 x 320. Properties that are missing leave the
// initial values of VariantTraits.
PropertiesImpl::VariantTraits PropertiesImpl::variant_traits(uint32_t record) const {
  VariantTraits traits;
  get_point(record, u"Size", traits.size);
  // What lies beyond a name's length cannot name a device kind.
  if (const uint32_t node = range_node(record, format::NodeKind::kString, u"Devices"))
    view_.read_string(view_.u16(node + StringNode::kText), SkinData::kMaxNameUnits, traits.devices, traits.devices_cut);
  get_integer(record, u"Fullscreen", traits.fullscreen);
  return traits;
}

// A variant must fit the whole screen if it is fullscreen, otherwise the work area. Among those
// that fit, width decides first and then height. With an area of 240 x 268 and a best of 176 x
// 200, 240 x 180 takes over, and 240 x 268 then takes over from that. Equal sizes also take over,
// so the later one wins.
bool PropertiesImpl::takes_over(const VariantTraits& traits, Point best) const {
  const Point area = traits.fullscreen != 0 ? screen_size_ : work_area_size_;
  const Point size = traits.size;
  return size.x <= area.x && size.y <= area.y && (size.x > best.x || (size.x == best.x && size.y >= best.y));
}

void PropertiesImpl::list_variants(const std::u16string& form_kind, std::u16string& list) const {
  auto add = [&list](const std::u16string& text, bool cut) {
    list += text;
    if (cut) list += u"...";
  };
  walk_variants([&](uint32_t record, const std::u16string& name, bool name_cut, bool) {
    // Tested before each line is added, so the list can run over by the last line; the cut at the
    // end removes the excess.
    if (list.size() > kMaxFormsListUnits) return false;
    // "-" marks a name that does not begin with the kind asked for, "+" one that does. Size and
    // devices are read only for the latter.
    if (name_cut || !name.starts_with(form_kind)) {
      list += u"-";
      add(name, name_cut);
      list += u"\n";
      return true;
    }
    const VariantTraits traits = variant_traits(record);
    list += u"+" + name + u" Size=" + decimal_text(traits.size.x) + u" " + decimal_text(traits.size.y) + u" Devices=";
    add(traits.devices, traits.devices_cut);
    if (fits_platform(traits.devices, smartphone_)) list += u" good_for_device";
    list += u"\n";
    return true;
  });
  if (list.size() > kMaxFormsListUnits) {
    list.resize(kMaxFormsListUnits);
    list += u"...\n";
  }
}

// Builds two lists once for the skin: variants_ keeps the record offsets in walk order, and
// variants_by_name_ holds positions in that list, sorted by name. choose_variant needs both, the
// names to find matches quickly and the walk order to settle ties.
void PropertiesImpl::index_variants() {
  walk_variants([this](uint32_t record, const std::u16string&, bool name_cut, bool present) {
    // An absent name, or one longer than a name can be, begins with no form kind.
    if (present && !name_cut) variants_.push_back(record);
    return true;
  });
  variants_by_name_.resize(variants_.size());
  for (uint32_t i = 0; i < variants_by_name_.size(); ++i) variants_by_name_[i] = i;
  // Every indexed name ends within a name's length, so a comparison reads at most that much.
  std::sort(variants_by_name_.begin(), variants_by_name_.end(), [this](uint32_t a, uint32_t b) {
    const uint32_t x = view_.u32(variants_[a] + format::kRecordName), y = view_.u32(variants_[b] + format::kRecordName);
    // Records that share one name offset are equal without reading. Names are compared by unit
    // value, and the common terminator ends the loop for equal names, so neither sorts before the
    // other.
    for (uint32_t i = 0; x != y && i <= SkinData::kMaxNameUnits; ++i) {
      const uint16_t p = view_.u16(x + 2 * i), q = view_.u16(y + 2 * i);
      if (p != q) return p < q;
      if (p == 0) break;
    }
    return false;
  });
  variants_indexed_ = true;
}

// Picks the best variant for this device whose name begins with form_kind, or 0 if none fits. The
// kind is a prefix: with the names "List", "ListWide" and "Main", the kind "List" considers the
// first two.
uint32_t PropertiesImpl::choose_variant(const std::u16string& form_kind) {
  // Indexed names are no longer than this, so none of them can begin with a longer kind.
  if (form_kind.size() > SkinData::kMaxNameUnits) return 0;
  if (!variants_indexed_) index_variants();
  // The names that begin with the kind follow each other in name order, from the first name
  // that does not sort before it.
  auto first = std::partition_point(variants_by_name_.begin(), variants_by_name_.end(), [&](uint32_t i) {
    int order = 0;
    // True while the kind sorts after the name, which holds for a run at the front of the sorted
    // list, as partition_point needs.
    return view_.compare_name(form_kind, view_.u32(variants_[i] + format::kRecordName), order) && order > 0;
  });
  std::vector<uint32_t> matches;
  for (auto it = first; it != variants_by_name_.end(); ++it) {
    std::u16string name;
    bool cut = false;
    if (!view_.read_string(view_.u32(variants_[*it] + format::kRecordName), SkinData::kMaxNameUnits, name, cut) ||
        !name.starts_with(form_kind))
      break;
    // Stores positions in variants_, not record offsets, so that sorting the numbers restores the
    // walk order.
    matches.push_back(*it);
  }
  // The choice weighs them in the order of the walk: of equal sizes the last one wins.
  std::sort(matches.begin(), matches.end());
  // A variant of size 0 x 0 can still be chosen from this start, because an equal size takes over.
  Point best{0, 0};
  uint32_t chosen = 0;
  for (uint32_t i : matches) {
    const VariantTraits traits = variant_traits(variants_[i]);
    if (fits_platform(traits.devices, smartphone_) && takes_over(traits, best)) {
      chosen = variants_[i];
      best = traits.size;
    }
  }
  return chosen;
}

std::u16string PropertiesImpl::forms_list() const {
  std::u16string list;
  // listed_kind_ is the kind last searched for, set by find_variant before it chooses, so the list
  // fits the lookup that just failed.
  if (!header_ || listed_kind_.empty()) return list;
  list_variants(listed_kind_, list);
  return list;
}

// Makes form_kind the current variant and returns whether there is one. Asking again for the
// current kind costs one comparison. Any other kind first clears the remembered variant, so a
// failed search leaves nothing of the previous form behind.
bool PropertiesImpl::find_variant(const std::u16string& form_kind) {
  if (form_kind == variant_kind_) return variant_ != 0;
  variant_ = 0;
  variant_kind_.clear();
  // The remembered control belongs to the old variant. Another form may use the same control name,
  // and would otherwise get the old form's record.
  control_ = 0;
  control_name_.clear();
  if (form_kind.empty() || !header_) return false;

  // The list of forms is made again only when a report asks for it.
  listed_kind_ = form_kind;
  auto known = chosen_variants_.find(form_kind);
  // A result of 0 is kept too, so a kind without a fitting variant is not searched for again. The
  // map holds for the life of this object, as the data and the areas it depends on are set during
  // construction.
  if (known == chosen_variants_.end()) known = chosen_variants_.emplace(form_kind, choose_variant(form_kind)).first;
  const uint32_t chosen = known->second;
  if (!chosen) return false;
  variant_ = chosen;
  variant_kind_ = form_kind;
  return true;
}

// Returns the variant's record, or reports the fault. The name lookup and the variant's properties
// are separate steps: the returned offset is passed on to the getters.
uint32_t PropertiesImpl::find_form(const std::u16string& form_kind) {
  if (!header_) report_no_skin();
  if (!find_variant(form_kind)) report_no_form(form_kind);
  return variant_;
}

bool PropertiesImpl::find_control(const std::u16string& form_kind, const std::u16string& control_name) {
  if (!find_variant(form_kind)) return false;
  // The test for 0 is needed because the remembered name is empty when there is no control, and an
  // empty control_name would then match it.
  if (control_ != 0 && control_name == control_name_) return true;
  control_ = 0;
  control_name_.clear();
  // Each variant has its own tree of controls, so find_variant must have set variant_ before this.
  const uint32_t record = find_in_tree(view_, view_.u32(variant_ + format::kControlRoot), control_name);
  if (!record) return false;
  control_ = record;
  control_name_ = control_name;
  return true;
}

bool PropertiesImpl::find_kind(const std::u16string& name) {
  // After a miss the remembered name is empty and kind_ is 0, so an empty name is answered with
  // false here, without a search, until a kind has been found.
  if (name == kind_name_) return kind_ != 0;
  kind_ = 0;
  kind_name_.clear();
  if (!header_) return false;
  const uint32_t record = find_in_tree(view_, view_.u32(format::kKindRoot), name);
  if (!record) return false;
  kind_ = record;
  kind_name_ = name;
  return true;
}

// With a form kind, name is a control in that form; without one, name is a kind shared by the
// whole skin. The returned offset is what the typed getters take.
uint32_t PropertiesImpl::find_record(const std::u16string& form_kind, const std::u16string& name) {
  if (!header_) report_no_skin();
  if (!form_kind.empty()) {
    if (!find_control(form_kind, name)) report_no_control(form_kind, name);
    return control_;
  }
  if (find_kind(name)) return kind_;
  // An empty name is no fault. It gives record 0, in which range_node finds nothing, so the
  // callers' defaults apply.
  if (!name.empty()) report_no_kind(name);
  return 0;
}

uint32_t PropertiesImpl::control_count(uint32_t variant) const {
  // This test also keeps the subtraction below from going under zero.
  if (!variant || !view_.holds(variant, format::kVariantRecordSize)) return 0;
  const uint32_t count = view_.u32(variant + format::kControlCount);
  // The count comes from the file, so it is limited to the entries that could fit between the
  // record and the end of the data.
  const uint32_t room = (view_.size() - variant - format::kVariantRecordSize) / format::kControlEntrySize;
  return std::min(count, room);
}

std::pair<std::u16string, std::u16string> PropertiesImpl::control_at(uint32_t variant, uint32_t index) const {
  std::pair<std::u16string, std::u16string> entry;
  // Uses the limited count, which also covers variant 0: its count is 0, so every index is
  // refused.
  if (index >= control_count(variant)) return entry;
  const uint32_t at = variant + format::kControlList + index * format::kControlEntrySize;
  // Both are names: a longer text names nothing, and reading it whole for every entry of a
  // long list would cost its length each time.
  bool cut[2] = {false, false};
  // The pair is returned whole or empty: if either text is unreadable or cut, a first half already
  // read is dropped too.
  if (!view_.read_string(view_.u16(at + format::kControlEntryName), SkinData::kMaxNameUnits, entry.first, cut[0]) ||
      !view_.read_string(view_.u16(at + format::kControlEntryKind), SkinData::kMaxNameUnits, entry.second, cut[1]) ||
      cut[0] || cut[1])
    return {};
  return entry;
}

void PropertiesImpl::report(const char16_t* where, const std::u16string& text) const { raise_skin_fault(where, text); }

void PropertiesImpl::report_no_skin() const {
  report(u"report_no_skin", u"Skin file {" + path_ + u"} was invalid, but no check_version performed");
}

void PropertiesImpl::report_no_form(const std::u16string& form_kind) const {
  // The message holds the work area and the list of variants, because a form can be in the skin
  // and still be refused for its size or its devices.
  report(u"report_no_form", u"Skin file {" + path_ + u"} has no form {" + form_kind + u"} for workarea_size=" +
                                decimal_text(work_area_size_.x) + u" " + decimal_text(work_area_size_.y) +
                                u". list of all forms:\n" + forms_list());
}

void PropertiesImpl::report_no_kind(const std::u16string& name) const {
  report(u"report_no_kind", u"Skin file {" + path_ + u"} has no kind {" + name + u"}");
}

void PropertiesImpl::report_no_control(const std::u16string& form_kind, const std::u16string& control_name) const {
  report(u"report_no_control",
         u"Skin file {" + path_ + u"} form {" + form_kind + u"} has no control {" + control_name + u"}");
}
