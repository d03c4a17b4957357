// The device's XML document service: a small DOM of documents, elements, text
// and comments. A node is a counted reference that keeps its whole document alive.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace xmldom {

enum class NodeType { null, document, element, text, comment };

class Node {
 public:
  Node() = default;  // the null node: every query answers empty, every change fails

  explicit operator bool() const { return node_ != nullptr; }
  NodeType type() const;
  // Elements give their tag; other nodes "#document", "#text", "#comment".
  std::u16string name() const;
  // The text of a text or comment node; empty for the rest.
  std::u16string value() const;

  // Children of every type, in document order. Walking them by index costs a step or
  // two per index, forwards or backwards.
  size_t child_count() const;
  Node child_at(size_t index) const;  // null past the end
  Node first_child() const;
  Node next_sibling() const;
  Node parent() const;
  // The document this node belongs to (the node itself for a document).
  Node owner_document() const;

  // Attributes of elements only. get answers false and leaves `value` alone when
  // the node is no element or has no such attribute.
  bool has_attributes() const;
  bool get_attribute(std::u16string_view name, std::u16string& value) const;
  bool set_attribute(std::u16string_view name, std::u16string_view value);

  // Creates an element with this node's document and appends it as the last child.
  // Fails (null) on a name that is not an XML name, on a node that is not a document
  // or an element, and on a document that already has its one root element.
  Node append_element(std::u16string_view name);

  // Two references to the same node of the same document.
  friend bool operator==(const Node& a, const Node& b) { return a.node_ == b.node_; }

  struct Document;  // the document's storage, shared by all its nodes

 private:
  Node(std::shared_ptr<Document> document, void* node) : document_(std::move(document)), node_(node) {}
  friend Node create_document();
  friend Node load(const void* bytes, size_t size, const char16_t*& error);
  friend bool save(const Node& document, std::string& bytes);

  std::shared_ptr<Document> document_;
  void* node_ = nullptr;  // the node inside document_
};

// A new empty document.
Node create_document();
// Parses a whole document: UTF-8 with or without byte-order mark, UTF-16 with its
// mark, or the ANSI code page (Windows-1252) when the declaration names it. Text
// that is only white space between elements is dropped, comments are kept, the
// declaration and processing instructions are not. Null when the bytes are not one
// well-formed document with exactly one root element.
Node load(const void* bytes, size_t size);
// The same; when it answers null, `error` names the rule the bytes broke ("XML: end tag does
// not match its start tag"), a static text.
Node load(const void* bytes, size_t size, const char16_t*& error);
// Serialises a document exactly as its tree stands: UTF-8 without byte-order mark,
// without declaration, without added indentation or line breaks. False when the
// node is not a document or the document has no root element.
bool save(const Node& document, std::string& bytes);

}  // namespace xmldom
