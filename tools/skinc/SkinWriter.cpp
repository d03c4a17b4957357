// Binary layout: header, string pool, the short strings (node names, string values, control
// list names) sorted and shared, record names, then per record its node arrays and the record.
#include "SkinCompiler.h"

#include <algorithm>
#include <map>

namespace skinc {
namespace {

namespace format = skin_format;

// A growing byte buffer addressed by offset. The put methods overwrite bytes that must already
// exist and check no bounds, so space has to come first from reserve, append_string or align4;
// each of these fills what it adds with zeros, so a field nobody writes reads as 0.
class Output {
 public:
  std::string bytes;
  void put8(uint32_t at, uint32_t v) { bytes[at] = static_cast<char>(v & 0xFF); }
  // Low byte first: 0x1234 becomes 34 12. put8 masks its value, so bits above the sixteenth are
  // dropped without an error.
  void put16(uint32_t at, uint32_t v) {
    put8(at, v);
    put8(at + 1, v >> 8);
  }
  void put32(uint32_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }
  // Adds one unit more than the text has and leaves it zero as the terminator, so "ab" takes 6
  // bytes and an empty string 2. Returns the offset of the first unit.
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
  // Rounds the size up to a multiple of 4: 13 becomes 16, and 16 stays.
  void align4() { bytes.resize((bytes.size() + 3) & ~size_t{3}, '\0'); }
};

// A balanced tree over names sorted ascending: the middle is the root.
struct TreeLinks {
  // The left and right child of each record in the tree, with nullptr where there is none.
  std::map<const Record*, std::pair<const Record*, const Record*>> children;
  const Record* root = nullptr;
};

// Builds the subtree for the half-open range [lo, hi) and returns its root, or nullptr for an
// empty range. With five names the root is index 2, its children are 1 and 4, and below them hang
// 0 and 3, each as a left child. Halving the range keeps the recursion shallow.
const Record* build_tree(const std::vector<const Record*>& sorted, size_t lo, size_t hi, TreeLinks& links) {
  if (lo >= hi) return nullptr;
  const size_t mid = lo + (hi - lo) / 2;
  const Record* left = build_tree(sorted, lo, mid, links);
  const Record* right = build_tree(sorted, mid + 1, hi, links);
  links.children[sorted[mid]] = {left, right};
  return sorted[mid];
}

TreeLinks tree_of(const std::vector<const Record*>& sorted) {
  TreeLinks links;
  links.root = build_tree(sorted, 0, sorted.size(), links);
  return links;
}

template <typename R>
std::vector<const Record*> sorted_records(const std::vector<R>& records) {
  // The pointers lead into the caller's vector, so they hold only while that vector is neither
  // resized nor destroyed. Their addresses later serve as map keys, which is why records must not
  // be copied on the way.
  std::vector<const Record*> sorted;
  for (const R& r : records) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(), [](const Record* a, const Record* b) { return name_less(a->name, b->name); });
  return sorted;
}

// One node of a record's array; `at` is where its space was reserved.
void write_node(Output& out, uint32_t at, const Property& p, const std::map<std::u16string, uint32_t>& short_offsets) {
  // Names and texts are looked up with at(), which throws for a string that write_short_strings
  // did not collect; that step therefore has to run before any node is written.
  out.put16(at + format::kNodeName, short_offsets.at(p.name));
  switch (p.kind) {
    case NodeKind::kInteger:
      out.put32(at + format::IntegerNode::kValue, static_cast<uint32_t>(p.integer));
      break;
    case NodeKind::kPoint:
      // The casts keep the low 16 bits, so a coordinate of -1 is stored as 0xFFFF.
      out.put16(at + format::PointNode::kX, static_cast<uint16_t>(p.x));
      out.put16(at + format::PointNode::kY, static_cast<uint16_t>(p.y));
      break;
    case NodeKind::kString:
      out.put16(at + format::StringNode::kText, short_offsets.at(p.text));
      break;
    case NodeKind::kPicture:
      // The points as x, y pairs in order: each a u16.
      for (uint32_t i = 0; i < p.points.size(); ++i) out.put16(at + format::PictureNode::kPoints + 2 * i, p.points[i]);
      out.put8(at + format::PictureNode::kIndex, p.picture);
      out.put8(at + format::PictureNode::kStretch, p.stretch ? 1 : 0);
      break;
    case NodeKind::kColor:
      for (uint32_t i = 0; i < p.color.size(); ++i) out.put8(at + format::ColorNode::kRgba + i, p.color[i]);
      break;
    case NodeKind::kFont:
      out.put32(at + format::FontNode::kIndex, static_cast<uint32_t>(p.integer));
      break;
  }
}

// Lays a skin out in the order of the format, one step a part; the records are placed before
// they are linked, since a link needs the offset of a record placed after it.
class Writer {
 public:
  // Keeps a reference, not a copy: the skin must outlive the writer and stay unchanged while it
  // runs.
  explicit Writer(const Skin& skin) : skin_(skin) {}

  // Each step appends to the buffer and leaves offsets for later ones, so the order is fixed. The
  // short strings come ahead of the record names and records because their offsets have to fit 16
  // bits. The bytes are moved out at the end, so a writer serves for one run.
  std::string run() {
    check_pools();
    write_header();
    write_string_pool();
    write_short_strings();
    write_record_names();
    order_records();
    place_records();
    link_records();
    return std::move(out_.bytes);
  }

 private:
  using Ranges = std::array<std::pair<uint32_t, uint32_t>, format::kNodeKindCount>;

  // A parsed skin cannot exceed them; a skin built otherwise might.
  void check_pools() const {
    if (skin_.pictures.size() > format::kMaxPictures) throw tools::SourceError{0, "more than 256 pictures", {}};
    if (skin_.fonts.size() > format::kMaxFonts) throw tools::SourceError{0, "more than 256 fonts", {}};
  }

  // Must run on the empty buffer, as the header fields are addressed from offset 0. The string
  // pool offset and the two tree roots stay zero here and are filled in once they are known.
  void write_header() {
    out_.reserve(format::kHeaderSize);
    for (uint32_t i = 0; i < format::kMagicUnits; ++i) out_.put16(format::kMagicField + 2 * i, format::kMagic[i]);
    // The name fields keep their terminator.
    auto put_field = [&](uint32_t field, const std::u16string& text) {
      // Text too long for the field is cut to kNameUnits - 1 units; the last unit keeps the zero
      // that reserve put there.
      for (uint32_t i = 0; i < text.size() && i + 1 < format::kNameUnits; ++i) out_.put16(field + 2 * i, text[i]);
    };
    put_field(format::kNameField, skin_.name);
    put_field(format::kDevicesField, skin_.devices);
    out_.put32(format::kPictureCount, static_cast<uint32_t>(skin_.pictures.size()));
    out_.put32(format::kFontCount, static_cast<uint32_t>(skin_.fonts.size()));
    // Resolutions past kResolutionCount are left out, and unused slots stay zero.
    for (uint32_t i = 0; i < skin_.resolutions.size() && i < format::kResolutionCount; ++i) {
      const uint32_t entry = format::kResolutions + format::kResolutionSize * i;
      out_.put32(entry + format::kResolutionWidth, static_cast<uint32_t>(skin_.resolutions[i].first));
      out_.put32(entry + format::kResolutionHeight, static_cast<uint32_t>(skin_.resolutions[i].second));
    }
  }

  // Pictures first, then fonts, in the skin's own order with repeats kept. Only the two counts in
  // the header tell where one group ends and the other begins.
  void write_string_pool() {
    out_.put32(format::kStringPool, static_cast<uint32_t>(out_.bytes.size()));
    for (const std::u16string& name : skin_.pictures) out_.append_string(name);
    for (const std::u16string& font : skin_.fonts) out_.append_string(font);
  }

  // Every short string must start inside the first 64 KB, since nodes hold 16-bit offsets; one
  // that does not is reported where it is first written.
  void write_short_strings() {
    std::map<std::u16string, std::pair<int, int>> short_strings;  // text -> first file and line that use it
    auto note = [&](const std::u16string& text, int file, int line) {
      // Keeps the smallest pair, comparing the file index before the line: a text noted at (1, 4)
      // and then at (0, 9) ends with (0, 9).
      auto [at, added] = short_strings.emplace(text, std::pair{file, line});
      if (!added && std::pair{file, line} < at->second) at->second = {file, line};
    };
    // Takes exactly the strings that write_node looks up: the name of every property, and the text
    // of string properties. A new node kind that stores a short string has to be added here too.
    auto note_record = [&](const Record& r) {
      for (const Property& p : r.properties) {
        note(p.name, p.file, p.line);
        if (p.kind == NodeKind::kString) note(p.text, p.file, p.line);
      }
    };
    for (const Variant& v : skin_.variants) {
      note_record(v);
      for (const Record& c : v.controls) note_record(c);
      for (const ControlEntry& e : v.control_list) {
        note(e.name, e.file, e.line);
        note(e.kind, e.file, e.line);
      }
    }
    for (const Record& k : skin_.kinds) note_record(k);
    for (const auto& [text, where] : short_strings) {
      const uint32_t at = out_.append_string(text);
      // Only the start of a string is tested, so the last one may run past the limit. The string
      // pool written before counts towards it as well.
      if (at >= format::kShortOffsetLimit) {
        // The file is an index into the skin's file list. One outside the list, including a
        // negative one, which becomes huge as size_t, gives an empty file name instead of a bad
        // access.
        const auto [file, line] = where;
        throw tools::SourceError{line,
                                 "names or strings beyond the first 65,536 bytes of the skin (too many or too long)",
                                 static_cast<size_t>(file) < skin_.files.size() ? skin_.files[file] : std::string()};
      }
      short_offsets_[text] = at;
    }
  }

  // Record names take 32-bit offsets.
  void write_record_names() {
    // The first pass collects the names with offset 0, so records of the same name share one
    // string; the last loop then appends them in map order and sets the real offsets. They are
    // kept apart from the short strings, so a text used as both is stored twice.
    auto note_name = [&](const Record& r) { record_names_.emplace(r.name, 0); };
    for (const Variant& v : skin_.variants) {
      note_name(v);
      for (const Record& c : v.controls) note_name(c);
    }
    for (const Record& k : skin_.kinds) note_name(k);
    for (auto& [text, at] : record_names_) at = out_.append_string(text);
  }

  // Variants by name, each followed by its controls by name, then the kinds by name.
  void order_records() {
    variants_sorted_ = sorted_records(skin_.variants);
    for (const Record* r : variants_sorted_) {
      // The cast is valid because variants_sorted_ is made from skin_.variants alone.
      const Variant* v = static_cast<const Variant*>(r);
      // The second member marks a variant, whose record needs more room; controls and kinds carry
      // nullptr. Variant A with controls x and y, and a kind K, give the order A, x, y, K.
      order_.push_back({r, v});
      controls_sorted_[v] = sorted_records(v->controls);
      for (const Record* c : controls_sorted_[v]) order_.push_back({c, nullptr});
    }
    kinds_sorted_ = sorted_records(skin_.kinds);
    for (const Record* k : kinds_sorted_) order_.push_back({k, nullptr});
  }

  // Each record's node arrays, sorted by name, then room for the record itself.
  void place_records() {
    for (const auto& [record, variant] : order_) {
      out_.align4();
      Ranges r{};
      // Walks the node kinds by number, so the enumerators of NodeKind must run from 0 to
      // kNodeKindCount - 1 and agree with range_field.
      for (uint32_t k = 0; k < format::kNodeKindCount; ++k) {
        const NodeKind kind = static_cast<NodeKind>(k);
        std::vector<const Property*> nodes;
        for (const Property& p : record->properties)
          if (p.kind == kind) nodes.push_back(&p);
        std::sort(nodes.begin(), nodes.end(),
                  [](const Property* a, const Property* b) { return name_less(a->name, b->name); });
        const uint32_t begin = static_cast<uint32_t>(out_.bytes.size());
        // The space is reserved while the arguments are evaluated, so the buffer has already grown
        // when write_node fills it in.
        for (const Property* p : nodes) write_node(out_, out_.reserve(format::node_size(kind)), *p, short_offsets_);
        // The end is exclusive: two nodes of 8 bytes placed from 96 would give 96 and 112. A kind
        // without nodes gets two equal offsets.
        r[k] = {begin, static_cast<uint32_t>(out_.bytes.size())};
      }
      ranges_[record] = r;
      // A variant's record ends in its control list, so its size grows with the number of entries.
      const uint32_t size = variant
                                ? format::kVariantRecordSize +
                                      format::kControlEntrySize * static_cast<uint32_t>(variant->control_list.size())
                                : format::kRecordSize;
      record_at_[record] = out_.reserve(size);
    }
  }

  // 0 stands for no link. It cannot be mistaken for a record, since the header occupies offset 0.
  uint32_t offset_of(const Record* r) const { return r ? record_at_.at(r) : 0u; }

  // The record must belong to the tree that the links describe, and must have been placed, or the
  // lookups throw.
  void write_record(const Record* r, const TreeLinks& links) {
    const uint32_t at = record_at_.at(r);
    const auto& [left, right] = links.children.at(r);
    out_.put32(at + format::kRecordLeft, offset_of(left));
    out_.put32(at + format::kRecordRight, offset_of(right));
    out_.put32(at + format::kRecordName, record_names_.at(r->name));
    for (uint32_t k = 0; k < format::kNodeKindCount; ++k) {
      const auto& [begin, end] = ranges_.at(r)[k];
      const uint32_t range = at + format::range_field(static_cast<NodeKind>(k));
      out_.put32(range + format::kRangeBegin, begin);
      out_.put32(range + format::kRangeEnd, end);
    }
  }

  // Each tree balanced over its sorted names; a variant also gets its control tree and list.
  void link_records() {
    const TreeLinks variant_links = tree_of(variants_sorted_);
    const TreeLinks kind_links = tree_of(kinds_sorted_);
    for (const Record* r : variants_sorted_) {
      const Variant* v = static_cast<const Variant*>(r);
      const std::vector<const Record*>& controls = controls_sorted_.at(v);
      // Every variant has a tree of its own for its controls; without controls the root is nullptr
      // and is written as 0.
      const TreeLinks control_links = tree_of(controls);
      write_record(r, variant_links);
      const uint32_t at = record_at_.at(r);
      out_.put32(at + format::kControlRoot, offset_of(control_links.root));
      // Counts the entries of the control list, which is separate from the control records in the
      // tree.
      out_.put32(at + format::kControlCount, static_cast<uint32_t>(v->control_list.size()));
      for (uint32_t i = 0; i < v->control_list.size(); ++i) {
        const uint32_t entry = at + format::kControlList + format::kControlEntrySize * i;
        out_.put16(entry + format::kControlEntryName, short_offsets_.at(v->control_list[i].name));
        out_.put16(entry + format::kControlEntryKind, short_offsets_.at(v->control_list[i].kind));
      }
      for (const Record* c : controls) write_record(c, control_links);
    }
    for (const Record* k : kinds_sorted_) write_record(k, kind_links);
    out_.put32(format::kVariantRoot, offset_of(variant_links.root));
    out_.put32(format::kKindRoot, offset_of(kind_links.root));
  }

  const Skin& skin_;
  Output out_;
  std::map<std::u16string, uint32_t> short_offsets_;
  std::map<std::u16string, uint32_t> record_names_;
  std::vector<std::pair<const Record*, const Variant*>> order_;  // a record, and its variant when it is one
  std::vector<const Record*> variants_sorted_;
  std::map<const Variant*, std::vector<const Record*>> controls_sorted_;
  std::vector<const Record*> kinds_sorted_;
  // Keyed by the address of the record, since controls in different variants may share a name.
  std::map<const Record*, uint32_t> record_at_;
  std::map<const Record*, Ranges> ranges_;
};

}  // namespace

// Lets tools::SourceError through when there are too many pictures or fonts, or when a short
// string starts too far into the skin.
std::string compile(const Skin& skin) { return Writer(skin).run(); }

}  // namespace skinc
