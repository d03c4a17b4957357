// Binary layout: header, string pool, the short strings (node names, string values, control
// list names) sorted and shared, record names, then per record its node arrays and the record.
#include "SkinCompiler.h"

#include <algorithm>
#include <map>

namespace skinc {
namespace {

namespace format = skin_format;
using format::ColorNode;
using format::FontNode;
using format::IntegerNode;
using format::PictureNode;
using format::PointNode;
using format::StringNode;

class Output {
 public:
  std::string bytes;
  void put8(uint32_t at, uint32_t v) { bytes[at] = static_cast<char>(v & 0xFF); }
  void put16(uint32_t at, uint32_t v) {
    put8(at, v);
    put8(at + 1, v >> 8);
  }
  void put32(uint32_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }
  uint32_t append_string(const std::u16string& text) {
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.resize(bytes.size() + 2 * (text.size() + 1), '\0');
    for (size_t i = 0; i < text.size(); ++i) put16(at + 2 * static_cast<uint32_t>(i), text[i]);
    return at;
  }
  uint32_t reserve(uint32_t count) {
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.resize(bytes.size() + count, '\0');
    return at;
  }
  void align4() { bytes.resize((bytes.size() + 3) & ~size_t{3}, '\0'); }
};

// A balanced tree over names sorted ascending: the middle is the root.
struct TreeLinks {
  std::map<const Record*, std::pair<const Record*, const Record*>> children;
  const Record* root = nullptr;
};

const Record* build_tree(const std::vector<const Record*>& sorted, size_t lo, size_t hi, TreeLinks& links) {
  if (lo >= hi) return nullptr;
  const size_t mid = lo + (hi - lo) / 2;
  const Record* left = build_tree(sorted, lo, mid, links);
  const Record* right = build_tree(sorted, mid + 1, hi, links);
  links.children[sorted[mid]] = {left, right};
  return sorted[mid];
}

template <typename R>
std::vector<const Record*> sorted_records(const std::vector<R>& records) {
  std::vector<const Record*> sorted;
  for (const R& r : records) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(), [](const Record* a, const Record* b) { return name_less(a->name, b->name); });
  return sorted;
}

}  // namespace

std::string compile(const Skin& skin) {
  if (skin.pictures.size() > format::kMaxPictures) throw SourceError{0, "more than 256 pictures"};
  if (skin.fonts.size() > format::kMaxFonts) throw SourceError{0, "more than 256 fonts"};
  Output out;
  out.reserve(format::kHeaderSize);
  for (uint32_t i = 0; i < format::kMagicUnits; ++i) out.put16(format::kMagicField + 2 * i, format::kMagic[i]);
  // The name fields keep their terminator.
  auto put_field = [&](uint32_t field, const std::u16string& text) {
    for (uint32_t i = 0; i < text.size() && i + 1 < format::kNameUnits; ++i) out.put16(field + 2 * i, text[i]);
  };
  put_field(format::kNameField, skin.name);
  put_field(format::kDevicesField, skin.devices);
  out.put32(format::kPictureCount, static_cast<uint32_t>(skin.pictures.size()));
  out.put32(format::kFontCount, static_cast<uint32_t>(skin.fonts.size()));
  for (uint32_t i = 0; i < skin.resolutions.size() && i < format::kResolutionCount; ++i) {
    const uint32_t entry = format::kResolutions + format::kResolutionSize * i;
    out.put32(entry + format::kResolutionWidth, static_cast<uint32_t>(skin.resolutions[i].first));
    out.put32(entry + format::kResolutionHeight, static_cast<uint32_t>(skin.resolutions[i].second));
  }

  // String pool.
  out.put32(format::kStringPool, static_cast<uint32_t>(out.bytes.size()));
  for (const std::u16string& name : skin.pictures) out.append_string(name);
  for (const std::u16string& font : skin.fonts) out.append_string(font);

  // Short strings: every one must start inside the first 64 KB, since nodes hold 16-bit offsets.
  std::map<std::u16string, int> short_strings;  // text -> first line that uses it
  auto note = [&](const std::u16string& text, int line) {
    auto [at, added] = short_strings.emplace(text, line);
    if (!added && line < at->second) at->second = line;
  };
  auto note_record = [&](const Record& r) {
    for (const Property& p : r.properties) {
      note(p.name, p.line);
      if (p.kind == NodeKind::string) note(p.text, p.line);
    }
  };
  for (const Variant& v : skin.variants) {
    note_record(v);
    for (const Record& c : v.controls) note_record(c);
    for (const ControlEntry& e : v.control_list) {
      note(e.name, e.line);
      note(e.kind, e.line);
    }
  }
  for (const Record& k : skin.kinds) note_record(k);
  std::map<std::u16string, uint32_t> short_offsets;
  for (const auto& [text, line] : short_strings) {
    const uint32_t at = out.append_string(text);
    if (at >= format::kShortOffsetLimit)
      throw SourceError{line, "names or strings beyond the first 65,536 bytes of the skin (too many or too long)"};
    short_offsets[text] = at;
  }

  // Record names, 32-bit offsets.
  std::map<std::u16string, uint32_t> record_names;
  auto note_name = [&](const Record& r) { record_names.emplace(r.name, 0); };
  for (const Variant& v : skin.variants) {
    note_name(v);
    for (const Record& c : v.controls) note_name(c);
  }
  for (const Record& k : skin.kinds) note_name(k);
  for (auto& [text, at] : record_names) at = out.append_string(text);

  // Records in a fixed order: variants by name, each followed by its controls by name, then kinds.
  std::vector<std::pair<const Record*, const Variant*>> order;
  std::map<const Variant*, std::vector<const Record*>> controls_sorted;
  std::vector<const Record*> variants_sorted = sorted_records(skin.variants);
  for (const Record* r : variants_sorted) {
    const Variant* v = static_cast<const Variant*>(r);
    order.push_back({r, v});
    controls_sorted[v] = sorted_records(v->controls);
    for (const Record* c : controls_sorted[v]) order.push_back({c, nullptr});
  }
  std::vector<const Record*> kinds_sorted = sorted_records(skin.kinds);
  for (const Record* k : kinds_sorted) order.push_back({k, nullptr});

  // Node arrays first, then each record; offsets of records are needed before the links are
  // written, so records are laid out first and linked afterwards.
  std::map<const Record*, uint32_t> record_at;
  using Ranges = std::array<std::pair<uint32_t, uint32_t>, format::kNodeKindCount>;
  std::map<const Record*, Ranges> ranges;
  for (const auto& [record, variant] : order) {
    out.align4();
    Ranges r{};
    for (uint32_t k = 0; k < format::kNodeKindCount; ++k) {
      const NodeKind kind = static_cast<NodeKind>(k);
      std::vector<const Property*> nodes;
      for (const Property& p : record->properties)
        if (p.kind == kind) nodes.push_back(&p);
      std::sort(nodes.begin(), nodes.end(),
                [](const Property* a, const Property* b) { return name_less(a->name, b->name); });
      const uint32_t begin = static_cast<uint32_t>(out.bytes.size());
      for (const Property* p : nodes) {
        const uint32_t at = out.reserve(format::node_size(kind));
        out.put16(at + format::kNodeName, short_offsets.at(p->name));
        switch (kind) {
          case NodeKind::integer:
            out.put32(at + IntegerNode::kValue, static_cast<uint32_t>(p->integer));
            break;
          case NodeKind::point:
            out.put16(at + PointNode::kX, static_cast<uint16_t>(p->x));
            out.put16(at + PointNode::kY, static_cast<uint16_t>(p->y));
            break;
          case NodeKind::string:
            out.put16(at + StringNode::kText, short_offsets.at(p->text));
            break;
          case NodeKind::picture:
            // The points as x, y pairs in order: each a u16.
            for (uint32_t i = 0; i < p->points.size(); ++i) out.put16(at + PictureNode::kPoints + 2 * i, p->points[i]);
            out.put8(at + PictureNode::kIndex, p->picture);
            out.put8(at + PictureNode::kStretch, p->stretch ? 1 : 0);
            break;
          case NodeKind::color:
            for (uint32_t i = 0; i < p->color.size(); ++i) out.put8(at + ColorNode::kRgba + i, p->color[i]);
            break;
          case NodeKind::font:
            out.put32(at + FontNode::kIndex, static_cast<uint32_t>(p->integer));
            break;
        }
      }
      r[k] = {begin, static_cast<uint32_t>(out.bytes.size())};
    }
    ranges[record] = r;
    const uint32_t size = variant ? format::kVariantRecordSize +
                                        format::kControlEntrySize * static_cast<uint32_t>(variant->control_list.size())
                                  : format::kRecordSize;
    record_at[record] = out.reserve(size);
  }

  TreeLinks variant_links, kind_links;
  variant_links.root = build_tree(variants_sorted, 0, variants_sorted.size(), variant_links);
  kind_links.root = build_tree(kinds_sorted, 0, kinds_sorted.size(), kind_links);
  std::map<const Variant*, TreeLinks> control_links;
  for (auto& [v, sorted] : controls_sorted)
    control_links[v].root = build_tree(sorted, 0, sorted.size(), control_links[v]);

  auto offset_of = [&](const Record* r) { return r ? record_at.at(r) : 0u; };
  auto write_record = [&](const Record* r, const TreeLinks& links) {
    const uint32_t at = record_at.at(r);
    const auto& [left, right] = links.children.at(r);
    out.put32(at + format::kRecordLeft, offset_of(left));
    out.put32(at + format::kRecordRight, offset_of(right));
    out.put32(at + format::kRecordName, record_names.at(r->name));
    for (uint32_t k = 0; k < format::kNodeKindCount; ++k) {
      const auto& [begin, end] = ranges.at(r)[k];
      const uint32_t range = at + format::range_field(static_cast<NodeKind>(k));
      out.put32(range + format::kRangeBegin, begin);
      out.put32(range + format::kRangeEnd, end);
    }
  };
  for (const Record* r : variants_sorted) {
    const Variant* v = static_cast<const Variant*>(r);
    write_record(r, variant_links);
    const uint32_t at = record_at.at(r);
    out.put32(at + format::kControlRoot, offset_of(control_links[v].root));
    out.put32(at + format::kControlCount, static_cast<uint32_t>(v->control_list.size()));
    for (uint32_t i = 0; i < v->control_list.size(); ++i) {
      const uint32_t entry = at + format::kControlList + format::kControlEntrySize * i;
      out.put16(entry + format::kControlEntryName, short_offsets.at(v->control_list[i].name));
      out.put16(entry + format::kControlEntryKind, short_offsets.at(v->control_list[i].kind));
    }
    for (const Record* c : controls_sorted[v]) write_record(c, control_links[v]);
  }
  for (const Record* k : kinds_sorted) write_record(k, kind_links);
  out.put32(format::kVariantRoot, offset_of(variant_links.root));
  out.put32(format::kKindRoot, offset_of(kind_links.root));
  return out.bytes;
}

}  // namespace skinc
