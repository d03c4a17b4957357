// Reading a binary skin back into the model, and printing the model as source.
#include "SkinCompiler.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace skinc {
namespace {

[[noreturn]] void bad(const std::string& message) { throw SourceError{0, message}; }

class Bytes {
 public:
  explicit Bytes(const std::string& bytes) : b_(bytes) {}
  uint32_t size() const { return static_cast<uint32_t>(b_.size()); }
  uint32_t u8(uint64_t at) const {
    if (at + 1 > b_.size()) bad("offset beyond the data");
    return static_cast<unsigned char>(b_[at]);
  }
  uint32_t u16(uint64_t at) const { return u8(at) | (u8(at + 1) << 8); }
  uint32_t u32(uint64_t at) const { return u16(at) | (u16(at + 2) << 16); }
  std::u16string string(uint64_t at) const {
    std::u16string text;
    for (;; at += 2) {
      const uint32_t unit = u16(at);
      if (unit == 0) return text;
      text += static_cast<char16_t>(unit);
    }
  }
  std::u16string field(uint32_t at) const {
    std::u16string text;
    for (uint32_t i = 0; i < 32; ++i) {
      const uint32_t unit = u16(at + 2 * i);
      if (unit == 0) break;
      text += static_cast<char16_t>(unit);
    }
    return text;
  }

 private:
  const std::string& b_;
};

constexpr uint32_t node_sizes[node_kind_count] = {8, 6, 4, 20, 6, 8};
constexpr NodeKind range_order[node_kind_count] = {NodeKind::Integer, NodeKind::Point, NodeKind::String,
                                                   NodeKind::Picture, NodeKind::Color, NodeKind::Font};

void read_properties(const Bytes& b, uint32_t record, const Skin& skin, Record& out) {
  out.name = b.string(b.u32(record + 8));
  for (uint32_t i = 0; i < node_kind_count; ++i) {
    const NodeKind kind = range_order[i];
    const uint32_t size = node_sizes[static_cast<int>(kind)];
    const uint32_t begin = b.u32(record + 12 + 8 * i);
    const uint32_t end = b.u32(record + 16 + 8 * i);
    if (end <= begin) continue;
    for (uint64_t at = begin; at + size <= end; at += size) {
      Property p;
      p.kind = kind;
      p.name = b.string(b.u16(at));
      switch (kind) {
        case NodeKind::Integer:
          p.integer = static_cast<int32_t>(b.u32(at + 4));
          break;
        case NodeKind::Point:
          p.x = static_cast<int16_t>(b.u16(at + 2));
          p.y = static_cast<int16_t>(b.u16(at + 4));
          break;
        case NodeKind::String:
          p.text = b.string(b.u16(at + 2));
          break;
        case NodeKind::Picture:
          for (uint32_t k = 0; k < 8; ++k) p.points[k] = static_cast<uint16_t>(b.u16(at + 2 + 2 * k));
          p.picture = static_cast<uint8_t>(b.u8(at + 18));
          p.stretch = b.u8(at + 19) != 0;
          if (p.picture >= skin.pictures.size()) bad("picture index beyond the pictures");
          break;
        case NodeKind::Color:
          for (uint32_t k = 0; k < 4; ++k) p.color[k] = static_cast<uint8_t>(b.u8(at + 2 + k));
          break;
        case NodeKind::Font:
          p.integer = static_cast<int32_t>(b.u32(at + 4));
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
  if (!seen.insert(record).second) bad("a record tree with a cycle");
  walk(b, b.u32(record), seen, out);
  out.push_back(record);
  walk(b, b.u32(record + 4), seen, out);
}

bool is_bare(const std::u16string& name) {
  if (name.empty() || name[0] == u'#' || name[0] == u'-' || (name[0] >= u'0' && name[0] <= u'9')) return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'.' || c == u'-' || c == u'+';
  });
}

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
      case NodeKind::Integer:
        out += std::to_string(p.integer);
        break;
      case NodeKind::Point:
        out += std::to_string(p.x) + " " + std::to_string(p.y);
        break;
      case NodeKind::String:
        out += quoted(p.text);
        break;
      case NodeKind::Picture:
        out += "picture " + quoted(skin.pictures[p.picture]);
        for (size_t i = 0; i < 8; ++i) out += (i % 2 == 0 ? "  " : " ") + std::to_string(p.points[i]);
        if (p.stretch) out += " stretch";
        break;
      case NodeKind::Color: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", p.color[0], p.color[1], p.color[2], p.color[3]);
        out += buffer;
        break;
      }
      case NodeKind::Font:
        out += "font " + quoted(skin.fonts[static_cast<size_t>(p.integer)]);
        break;
    }
    out += "\n";
  }
}

}  // namespace

Skin read_binary(const std::string& bytes) {
  const Bytes b(bytes);
  if (b.size() < 540) bad("shorter than a skin header");
  const char16_t magic[4] = {0x0421, 0x043A, 0x0438, 0x043D};
  for (uint32_t i = 0; i < 4; ++i)
    if (b.u16(2 * i) != magic[i]) bad("not a skin: wrong magic");
  Skin skin;
  skin.name = b.field(8);
  skin.devices = b.field(476);
  for (uint32_t i = 0; i < 32; ++i) {
    const int32_t w = static_cast<int32_t>(b.u32(92 + 12 * i));
    const int32_t h = static_cast<int32_t>(b.u32(96 + 12 * i));
    if (w != 0 || h != 0) skin.resolutions.emplace_back(w, h);
  }
  const uint32_t pictures = b.u32(80);
  const uint32_t fonts = b.u32(84);
  if (pictures > 256 || fonts > 256 || fonts > b.size() / 2) bad("too many pictures or fonts");
  uint64_t at = b.u32(88);
  for (uint32_t i = 0; i < pictures + fonts; ++i) {
    std::u16string text = b.string(at);
    at += 2 * text.size() + 2;
    (i < pictures ? skin.pictures : skin.fonts).push_back(std::move(text));
  }
  std::set<uint32_t> seen;
  std::vector<uint32_t> variants;
  walk(b, b.u32(72), seen, variants);
  for (uint32_t record : variants) {
    Variant v;
    read_properties(b, record, skin, v);
    const uint32_t count = b.u32(record + 64);
    if (count > b.size() / 4) bad("control list longer than the data");
    for (uint32_t i = 0; i < count; ++i)
      v.control_list.push_back({b.string(b.u16(record + 68 + 4 * i)), b.string(b.u16(record + 70 + 4 * i)), 0});
    std::vector<uint32_t> controls;
    walk(b, b.u32(record + 60), seen, controls);
    for (uint32_t c : controls) {
      Record control;
      read_properties(b, c, skin, control);
      v.controls.push_back(std::move(control));
    }
    skin.variants.push_back(std::move(v));
  }
  std::vector<uint32_t> kinds;
  walk(b, b.u32(76), seen, kinds);
  for (uint32_t record : kinds) {
    Record k;
    read_properties(b, record, skin, k);
    skin.kinds.push_back(std::move(k));
  }
  return skin;
}

std::string print_source(const Skin& skin) {
  std::string out = "header {\n";
  out += "  name = " + quoted(skin.name) + "\n";
  if (!skin.devices.empty()) out += "  devices = " + quoted(skin.devices) + "\n";
  for (const auto& [w, h] : skin.resolutions) out += "  resolution = " + std::to_string(w) + " " + std::to_string(h) + "\n";
  for (const std::u16string& p : skin.pictures) out += "  picture = " + quoted(p) + "\n";
  for (const std::u16string& f : skin.fonts) out += "  font = " + quoted(f) + "\n";
  out += "}\n";
  for (const Variant& v : skin.variants) {
    out += "\nform " + name_text(v.name) + " {\n";
    print_properties(skin, v, "  ", out);
    for (const ControlEntry& e : v.control_list) out += "  auto " + name_text(e.name) + " = " + name_text(e.kind) + "\n";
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
