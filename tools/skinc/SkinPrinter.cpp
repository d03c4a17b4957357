// Reading a binary skin back into the model, and printing the model as source.
#include "SkinCompiler.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace skinc {
namespace {

namespace format = skin_format;

[[noreturn]] void bad(const std::string& message) { throw tools::SourceError{0, message, {}}; }

// A little-endian view of the data, in which the other reads go through u8() and its bounds check.
// It holds a reference, so the string must outlive it.
class Bytes {
 public:
  explicit Bytes(const std::string& bytes) : b_(bytes) {}
  uint32_t size() const { return static_cast<uint32_t>(b_.size()); }
  uint32_t u8(uint64_t at) const {
    if (at + 1 > b_.size()) bad("offset beyond the data");
    return static_cast<unsigned char>(b_[at]);
  }
  // The low byte comes first: 34 12 reads as 0x1234.
  uint32_t u16(uint64_t at) const { return u8(at) | (u8(at + 1) << 8); }
  uint32_t u32(uint64_t at) const { return u16(at) | (u16(at + 2) << 16); }
  std::u16string string(uint64_t at) const {
    std::u16string text;
    // Ends at a zero unit; if there is none, u16() throws at the end of the data.
    for (;; at += 2) {
      const uint32_t unit = u16(at);
      if (unit == 0) return text;
      text += static_cast<char16_t>(unit);
    }
  }
  std::u16string field(uint32_t at) const {
    std::u16string text;
    // A text that fills the whole field has no zero behind it, so the count ends the loop.
    for (uint32_t i = 0; i < format::kNameUnits; ++i) {
      const uint32_t unit = u16(at + 2 * i);
      if (unit == 0) break;
      text += static_cast<char16_t>(unit);
    }
    return text;
  }

 private:
  const std::string& b_;
};

void read_properties(const Bytes& b, uint32_t record, const Skin& skin, Record& out) {
  out.name = b.string(b.u32(record + format::kRecordName));
  for (uint32_t i = 0; i < format::kNodeKindCount; ++i) {
    // The cast relies on the kinds being numbered from 0 without gaps. Properties come out grouped
    // by kind, in array order within each.
    const NodeKind kind = static_cast<NodeKind>(i);
    const uint32_t size = format::node_size(kind);
    const uint32_t range = record + format::range_field(kind);
    const uint32_t begin = b.u32(range + format::kRangeBegin);
    const uint32_t end = b.u32(range + format::kRangeEnd);
    if (end <= begin) continue;
    // A remainder shorter than one node is skipped. at has 64 bits, so adding size near the top of
    // the 32-bit range cannot wrap round and repeat the loop.
    for (uint64_t at = begin; at + size <= end; at += size) {
      Property p;
      p.kind = kind;
      p.name = b.string(b.u16(at + format::kNodeName));
      switch (kind) {
        case NodeKind::kInteger:
          p.integer = static_cast<int32_t>(b.u32(at + format::IntegerNode::kValue));
          break;
        case NodeKind::kPoint:
          p.x = static_cast<int16_t>(b.u16(at + format::PointNode::kX));
          p.y = static_cast<int16_t>(b.u16(at + format::PointNode::kY));
          break;
        case NodeKind::kString:
          p.text = b.string(b.u16(at + format::StringNode::kText));
          break;
        case NodeKind::kPicture:
          for (uint32_t k = 0; k < p.points.size(); ++k)
            p.points[k] = static_cast<uint16_t>(b.u16(at + format::PictureNode::kPoints + 2 * k));
          p.picture = static_cast<uint8_t>(b.u8(at + format::PictureNode::kIndex));
          p.stretch = b.u8(at + format::PictureNode::kStretch) != 0;
          if (p.picture >= skin.pictures.size()) bad("picture index beyond the pictures");
          break;
        case NodeKind::kColor:
          for (uint32_t k = 0; k < p.color.size(); ++k)
            p.color[k] = static_cast<uint8_t>(b.u8(at + format::ColorNode::kRgba + k));
          break;
        case NodeKind::kFont:
          p.integer = static_cast<int32_t>(b.u32(at + format::FontNode::kIndex));
          // As unsigned, a negative index becomes a very large one, so a single test covers both
          // ends.
          if (static_cast<uint32_t>(p.integer) >= skin.fonts.size()) bad("font index beyond the fonts");
          break;
      }
      out.properties.push_back(std::move(p));
    }
  }
}

// In-order: records come out sorted by name.
void walk(const Bytes& b, uint32_t record, std::set<uint32_t>& seen, std::vector<uint32_t>& out) {
  if (record == 0) return;
  // Marked before going down, so a cycle stops at its first repeat. read_binary() passes one set
  // for its trees, so a record that two of them share is refused too.
  if (!seen.insert(record).second) bad("a record tree with a cycle");
  walk(b, b.u32(record + format::kRecordLeft), seen, out);
  out.push_back(record);
  walk(b, b.u32(record + format::kRecordRight), seen, out);
}

// Narrower than a word of tokenize(), so a name that passes reads back as one word. Keywords need
// no quotes, as the parser knows them by their place in the line.
bool is_bare(const std::u16string& name) {
  if (name.empty() || name[0] == u'#' || name[0] == u'-' || (name[0] >= u'0' && name[0] <= u'9')) return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' ||
           c == u'-' || c == u'+';
  });
}

// Gives plain ASCII that tokenize() turns back into the same units. Other characters go out unit
// by unit, so a surrogate pair becomes two escapes.
std::string quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Room for the six characters of an escape and the terminator.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out + "\"";
}

std::string name_text(const std::u16string& name) {
  if (!is_bare(name)) return quoted(name);
  return std::string(name.begin(), name.end());
}

void print_properties(const Skin& skin, const Record& r, const std::string& indent, std::string& out) {
  for (const Property& p : r.properties) {
    out += indent + name_text(p.name) + " = ";
    switch (p.kind) {
      case NodeKind::kInteger:
        out += std::to_string(p.integer);
        break;
      case NodeKind::kPoint:
        out += std::to_string(p.x) + " " + std::to_string(p.y);
        break;
      case NodeKind::kString:
        out += quoted(p.text);
        break;
      case NodeKind::kPicture:
        out += "picture " + quoted(skin.pictures[p.picture]);
        // The wider gap sets off the four points for the eye; the tokenizer skips spaces of any
        // number.
        for (size_t i = 0; i < 8; ++i) out += (i % 2 == 0 ? "  " : " ") + std::to_string(p.points[i]);
        if (p.stretch) out += " stretch";
        break;
      case NodeKind::kColor: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", p.color[0], p.color[1], p.color[2], p.color[3]);
        out += buffer;
        break;
      }
      case NodeKind::kFont:
        out += "font " + quoted(skin.fonts[static_cast<size_t>(p.integer)]);
        break;
    }
    out += "\n";
  }
}

}  // namespace

Skin read_binary(const std::string& bytes) {
  const Bytes b(bytes);
  if (b.size() < format::kHeaderSize) bad("shorter than a skin header");
  for (uint32_t i = 0; i < format::kMagicUnits; ++i)
    if (b.u16(format::kMagicField + 2 * i) != format::kMagic[i]) bad("not a skin: wrong magic");
  Skin skin;
  skin.name = b.field(format::kNameField);
  skin.devices = b.field(format::kDevicesField);
  for (uint32_t i = 0; i < format::kResolutionCount; ++i) {
    const uint32_t entry = format::kResolutions + format::kResolutionSize * i;
    const int32_t w = static_cast<int32_t>(b.u32(entry + format::kResolutionWidth));
    const int32_t h = static_cast<int32_t>(b.u32(entry + format::kResolutionHeight));
    // An entry with both sizes zero is an unused slot. Slots are skipped one by one, so a gap
    // closes up in the list.
    if (w != 0 || h != 0) skin.resolutions.emplace_back(w, h);
  }
  const uint32_t pictures = b.u32(format::kPictureCount);
  const uint32_t fonts = b.u32(format::kFontCount);
  // Bounding both counts first keeps their sum below from wrapping. A font takes at least the two
  // bytes of its terminator, hence the half of the size.
  if (pictures > format::kMaxPictures || fonts > format::kMaxFonts || fonts > b.size() / 2)
    bad("too many pictures or fonts");
  uint64_t at = b.u32(format::kStringPool);
  for (uint32_t i = 0; i < pictures + fonts; ++i) {
    std::u16string text = b.string(at);
    // Steps over the text and its terminator: "ab" takes six bytes. The pictures come first and
    // the fonts follow on directly.
    at += 2 * text.size() + 2;
    (i < pictures ? skin.pictures : skin.fonts).push_back(std::move(text));
  }
  std::set<uint32_t> seen;
  std::vector<uint32_t> variants;
  walk(b, b.u32(format::kVariantRoot), seen, variants);
  for (uint32_t record : variants) {
    Variant v;
    read_properties(b, record, skin, v);
    const uint32_t count = b.u32(record + format::kControlCount);
    // Refuses an impossible count before the loop starts to fill the list.
    if (count > b.size() / format::kControlEntrySize) bad("control list longer than the data");
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t entry = record + format::kControlList + uint64_t{format::kControlEntrySize} * i;
      v.control_list.push_back(
          {b.string(b.u16(entry + format::kControlEntryName)), b.string(b.u16(entry + format::kControlEntryKind)), 0});
    }
    std::vector<uint32_t> controls;
    // The control tree hangs off its form's record, so it is walked once per form.
    walk(b, b.u32(record + format::kControlRoot), seen, controls);
    for (uint32_t c : controls) {
      Record control;
      read_properties(b, c, skin, control);
      v.controls.push_back(std::move(control));
    }
    skin.variants.push_back(std::move(v));
  }
  std::vector<uint32_t> kinds;
  walk(b, b.u32(format::kKindRoot), seen, kinds);
  for (uint32_t record : kinds) {
    Record k;
    read_properties(b, record, skin, k);
    skin.kinds.push_back(std::move(k));
  }
  return skin;
}

// Pools are printed in index order in a header at the top, so that parsing the text again hands
// out the same indexes. Names of colours and pictures, comments and includes are not in the model
// and do not come back.
std::string print_source(const Skin& skin) {
  std::string out = "header {\n";
  out += "  name = " + quoted(skin.name) + "\n";
  // Left out when empty, which is also what the parser leaves when the key is missing.
  if (!skin.devices.empty()) out += "  devices = " + quoted(skin.devices) + "\n";
  for (const auto& [w, h] : skin.resolutions)
    out += "  resolution = " + std::to_string(w) + " " + std::to_string(h) + "\n";
  for (const std::u16string& p : skin.pictures) out += "  picture = " + quoted(p) + "\n";
  for (const std::u16string& f : skin.fonts) out += "  font = " + quoted(f) + "\n";
  out += "}\n";
  for (const Variant& v : skin.variants) {
    out += "\nform " + name_text(v.name) + " {\n";
    print_properties(skin, v, "  ", out);
    for (const ControlEntry& e : v.control_list)
      out += "  auto " + name_text(e.name) + " = " + name_text(e.kind) + "\n";
    for (const Record& c : v.controls) {
      out += "  control " + name_text(c.name) + " {\n";
      print_properties(skin, c, "    ", out);
      out += "  }\n";
    }
    out += "}\n";
  }
  for (const Record& k : skin.kinds) {
    out += "\nkind " + name_text(k.name) + " {\n";
    print_properties(skin, k, "  ", out);
    out += "}\n";
  }
  return out;
}

}  // namespace skinc
