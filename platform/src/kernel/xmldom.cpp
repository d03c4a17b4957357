#include <platform/xmldom.h>

#include <pugixml.hpp>

#include <platform/kernel.h>
#include <platform/testing.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/utf.h"

namespace xmldom {

struct Node::Document {
  pugi::xml_document doc;

  // Where child_at last stopped in a few child lists, so that a walk by index steps from one
  // child to the next instead of from the first child every time, also with other lists walked
  // inside the walk. Nodes are never removed, and appending keeps every index, so a cursor
  // stays right for the life of the document.
  struct Cursor {
    pugi::xml_node_struct* parent = nullptr;
    pugi::xml_node_struct* child = nullptr;
    size_t index = 0;
    uint64_t last_use = 0;
  };
  std::mutex cursor_lock;  // the nodes of one document may be read on several threads
  std::array<Cursor, 4> cursors;
  uint64_t cursor_uses = 0;

  // Where set_attribute and append_element encode names and values. A saved list sets
  // thousands of attributes, and these keep their room from one to the next. They belong to the
  // document, not to the thread: a document is changed by one thread at a time, and a thread's
  // own objects are gone before the process's static objects and exit handlers run, which may
  // still save.
  std::string key_scratch;
  std::string text_scratch;
};

namespace {

std::atomic<uint64_t> g_index_steps{0};

pugi::xml_node as_pugi(void* node) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node)); }

bool is_name_start(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

bool is_name_char(char16_t c) { return is_name_start(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

// Names the serialiser would write unchanged and a parser would read back.
bool is_xml_name(std::u16string_view name) {
  if (name.empty() || !is_name_start(name[0])) return false;
  for (char16_t c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

bool is_text_node(pugi::xml_node node) { return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata; }

// Sorted rather than hashed: a file can pick names that collide in a hash, never ones that
// slow a sort. `names` is scratch space kept between elements.
bool has_unique_attributes(pugi::xml_node element, std::vector<std::string_view>& names) {
  names.clear();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) names.emplace_back(a.name());
  if (names.size() < 2) return true;
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// Walks the whole tree without recursion: a deeply nested file must not exhaust the stack.
bool all_attributes_unique(const pugi::xml_document& doc) {
  std::vector<std::string_view> names;
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element && !has_unique_attributes(node, names)) return false;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return true;
}

// A document has one root element; beside it only comments may stand.
bool is_well_formed_document(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) {
      ++elements;
    } else if (child.type() != pugi::node_comment) {
      return false;
    }
  }
  return elements == 1;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The encoding the XML declaration names, or empty: a document without a byte-order mark that
// opens with "<?xml", read up to "?>".
std::string_view declared_encoding(std::string_view text) {
  if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !is_xml_space(text[5])) return {};
  size_t at = 5;
  for (;;) {
    while (at < text.size() && is_xml_space(text[at])) ++at;
    const size_t name_start = at;
    while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z'))) ++at;
    const std::string_view name = text.substr(name_start, at - name_start);
    if (name.empty()) return {};  // "?>" or something that is no declaration
    while (at < text.size() && is_xml_space(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return {};
    ++at;
    while (at < text.size() && is_xml_space(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return {};
    const size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) return {};
    if (name == "encoding") return text.substr(at + 1, close - at - 1);
    at = close + 1;
  }
}

// A document in the device's ANSI code page, as UTF-8; the parser knows only the Unicode
// encodings and Latin-1, which differs from the code page in 0x80-0x9F.
bool ansi_to_utf8(std::string_view text, std::string& out) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  const int count = static_cast<int>(text.size());
  std::u16string wide(text.size(), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text.data(), count, wide.data(), count) != count) return false;
  out = utf::to_utf8(wide);
  return true;
}

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

}  // namespace

NodeType Node::type() const {
  switch (as_pugi(node_).type()) {
    case pugi::node_document:
      return NodeType::document;
    case pugi::node_element:
      return NodeType::element;
    case pugi::node_pcdata:
    case pugi::node_cdata:
      return NodeType::text;
    case pugi::node_comment:
      return NodeType::comment;
    default:
      return NodeType::null;
  }
}

std::u16string Node::name() const {
  switch (type()) {
    case NodeType::document:
      return u"#document";
    case NodeType::element:
      return utf::from_utf8(as_pugi(node_).name());
    case NodeType::text:
      return u"#text";
    case NodeType::comment:
      return u"#comment";
    case NodeType::null:
      break;
  }
  return {};
}

std::u16string Node::value() const {
  pugi::xml_node node = as_pugi(node_);
  if (is_text_node(node) || node.type() == pugi::node_comment) return utf::from_utf8(node.value());
  return {};
}

size_t Node::child_count() const {
  size_t count = 0;
  for (pugi::xml_node child = as_pugi(node_).first_child(); child; child = child.next_sibling()) ++count;
  g_index_steps.fetch_add(count, std::memory_order_relaxed);
  return count;
}

Node Node::child_at(size_t index) const {
  const pugi::xml_node parent = as_pugi(node_);
  if (!parent) return {};
  std::lock_guard<std::mutex> hold(document_->cursor_lock);
  auto& cursors = document_->cursors;
  Document::Cursor* cursor = &cursors[0];
  for (Document::Cursor& c : cursors) {
    if (c.parent == parent.internal_object()) {
      cursor = &c;
      break;
    }
    if (c.last_use < cursor->last_use) cursor = &c;
  }
  if (cursor->parent != parent.internal_object()) *cursor = Document::Cursor{parent.internal_object()};

  // From the cursor, or from the first child when that is nearer.
  pugi::xml_node child(cursor->child);
  size_t at = cursor->index;
  if (!child || (index < at && index < at - index)) {
    child = parent.first_child();
    at = 0;
  }
  size_t steps = 0;
  for (; child && at < index; ++at, ++steps) child = child.next_sibling();
  for (; child && at > index; --at, ++steps) child = child.previous_sibling();
  g_index_steps.fetch_add(steps, std::memory_order_relaxed);
  if (!child) return {};
  cursor->child = child.internal_object();
  cursor->index = index;
  cursor->last_use = ++document_->cursor_uses;
  return Node(document_, child.internal_object());
}

Node Node::first_child() const {
  pugi::xml_node child = as_pugi(node_).first_child();
  return child ? Node(document_, child.internal_object()) : Node();
}

Node Node::next_sibling() const {
  pugi::xml_node sibling = as_pugi(node_).next_sibling();
  return sibling ? Node(document_, sibling.internal_object()) : Node();
}

Node Node::parent() const {
  pugi::xml_node parent = as_pugi(node_).parent();
  return parent ? Node(document_, parent.internal_object()) : Node();
}

Node Node::owner_document() const {
  if (!node_) return {};
  pugi::xml_node root = document_->doc;
  return Node(document_, root.internal_object());
}

bool Node::has_attributes() const {
  pugi::xml_node node = as_pugi(node_);
  return node.type() == pugi::node_element && node.first_attribute();
}

bool Node::get_attribute(std::u16string_view name, std::u16string& value) const {
  pugi::xml_node node = as_pugi(node_);
  if (node.type() != pugi::node_element) return false;
  // Names are short and ASCII: converted on the stack, as they are read for each item of a list.
  char ascii[32];
  pugi::xml_attribute attribute;
  if (name.size() < sizeof ascii &&
      std::all_of(name.begin(), name.end(), [](char16_t c) { return c != 0 && c < 0x80; })) {
    std::transform(name.begin(), name.end(), ascii, [](char16_t c) { return static_cast<char>(c); });
    ascii[name.size()] = '\0';
    attribute = node.attribute(ascii);
  } else {
    attribute = node.attribute(utf::to_utf8(name).c_str());
  }
  if (!attribute) return false;
  value = utf::from_utf8(attribute.value());
  return true;
}

bool Node::set_attribute(std::u16string_view name, std::u16string_view value) {
  pugi::xml_node node = as_pugi(node_);
  if (node.type() != pugi::node_element || !is_xml_name(name)) return false;
  // XML has no way to carry a NUL character.
  if (value.find(u'\0') != std::u16string_view::npos) return false;
  std::string& key = document_->key_scratch;
  std::string& text = document_->text_scratch;
  utf::to_utf8(name, key);
  pugi::xml_attribute attribute = node.attribute(key.c_str());
  if (!attribute) attribute = node.append_attribute(key.c_str());
  if (!attribute) return false;
  utf::to_utf8(value, text);
  const bool set = attribute.set_value(text.data(), text.size());
  // A very long name or value does not keep its room for the rest of the document's life.
  if (key.capacity() > 4096) std::string().swap(key);
  if (text.capacity() > 4096) std::string().swap(text);
  return set;
}

Node Node::append_element(std::u16string_view name) {
  pugi::xml_node node = as_pugi(node_);
  if (!is_xml_name(name)) return {};
  if (node.type() == pugi::node_document) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element) return {};
    }
  } else if (node.type() != pugi::node_element) {
    return {};
  }
  std::string& key = document_->key_scratch;
  utf::to_utf8(name, key);
  pugi::xml_node child = node.append_child(key.c_str());
  if (key.capacity() > 4096) std::string().swap(key);
  return child ? Node(document_, child.internal_object()) : Node();
}

Node create_document() {
  auto document = std::make_shared<Node::Document>();
  pugi::xml_node root = document->doc;
  return Node(document, root.internal_object());
}

namespace {

// The parser's verdict as the rule the text broke.
const char16_t* parse_error(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_ok:
      return nullptr;
    case pugi::status_unrecognized_tag:
      return u"XML: unrecognised tag";
    case pugi::status_bad_pi:
      return u"XML: bad processing instruction";
    case pugi::status_bad_comment:
      return u"XML: bad comment";
    case pugi::status_bad_cdata:
      return u"XML: bad CDATA section";
    case pugi::status_bad_doctype:
      return u"XML: bad document type declaration";
    case pugi::status_bad_pcdata:
      return u"XML: bad character data";
    case pugi::status_bad_start_element:
      return u"XML: bad start tag";
    case pugi::status_bad_attribute:
      return u"XML: bad attribute";
    case pugi::status_bad_end_element:
      return u"XML: bad end tag";
    case pugi::status_end_element_mismatch:
      return u"XML: end tag does not match its start tag";
    case pugi::status_no_document_element:
      return u"XML: no root element";
    default:
      return u"XML: not a document";
  }
}

}  // namespace

Node load(const void* bytes, size_t size) {
  const char16_t* error = nullptr;
  return load(bytes, size, error);
}

Node load(const void* bytes, size_t size, const char16_t*& error) {
  error = nullptr;
  if (!bytes || size == 0) {
    error = u"XML: empty document";
    return {};
  }
  auto document = std::make_shared<Node::Document>();
  // Parsed as a fragment so that text beside the root element stays visible to the
  // check below instead of being dropped silently.
  const unsigned flags = pugi::parse_default | pugi::parse_comments | pugi::parse_fragment;
  const std::string_view text(static_cast<const char*>(bytes), size);
  pugi::xml_parse_result result;
  if (equals_ignoring_case(declared_encoding(text), "windows-1252")) {
    std::string utf8;
    if (!ansi_to_utf8(text, utf8)) {
      error = u"XML: text not in its declared encoding";
      return {};
    }
    result = document->doc.load_buffer(utf8.data(), utf8.size(), flags, pugi::encoding_utf8);
  } else {
    result = document->doc.load_buffer(bytes, size, flags, pugi::encoding_auto);
  }
  if (!result) {
    error = parse_error(result.status);
    return {};
  }
  if (!is_well_formed_document(document->doc)) {
    error = u"XML: not exactly one root element, with nothing but comments beside it";
    return {};
  }
  if (!all_attributes_unique(document->doc)) {
    error = u"XML: an attribute repeated in one element";
    return {};
  }
  pugi::xml_node root = document->doc;
  return Node(document, root.internal_object());
}

bool save(const Node& document, std::string& bytes) {
  if (document.type() != NodeType::document || !is_well_formed_document(document.document_->doc)) return false;
  std::string out;
  StringWriter writer(out);
  document.document_->doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  bytes = std::move(out);
  return true;
}

}  // namespace xmldom

namespace halvane_testing {

uint64_t xml_index_steps() { return xmldom::g_index_steps.load(std::memory_order_relaxed); }

}  // namespace halvane_testing
