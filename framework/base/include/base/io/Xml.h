// XML documents: launch.ini and settings.ini are a root element whose values are
// all attributes. Every operation accepts a null node and then reports failure.
#pragma once

#include <platform/xmldom.h>

#include <string>
#include <string_view>

// A counted reference to one node of a document (or the document itself); the
// document lives while any reference to it or to one of its nodes does.
class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(xmldom::Node node) : node_(std::move(node)) {}

  explicit operator bool() const { return static_cast<bool>(node_); }
  const xmldom::Node& dom() const { return node_; }
  friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.node_ == b.node_; }

 private:
  xmldom::Node node_;
};

XmlNode xml_create();
// Null when the file is missing, empty or not one well-formed document.
XmlNode xml_load(const std::u16string& path);
// Writes a temporary file beside the target and renames it over the target, so a
// failed save leaves the old file as it was. False on any failure, and then GetLastError tells
// why (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ...).
bool xml_save(const XmlNode& document, const std::u16string& path);

int xml_child_count(const XmlNode& node);
XmlNode xml_child_at(const XmlNode& node, int index);
// The first child whose name equals `name` exactly (case-sensitive).
XmlNode xml_find_child(const XmlNode& node, const std::u16string& name);
XmlNode xml_append_child(const XmlNode& node, std::u16string_view name);
std::u16string xml_node_name(const XmlNode& node);

void xml_set_attribute(const XmlNode& element, std::u16string_view name, std::u16string_view value);
// False and `value` unchanged when the attribute is missing.
bool xml_get_attribute(const XmlNode& node, const std::u16string& name, std::u16string& value);

void xml_set_string(const XmlNode& element, std::u16string_view name, std::u16string_view value);
void xml_set_int(const XmlNode& element, std::u16string_view name, int value);
void xml_set_bool(const XmlNode& element, std::u16string_view name, bool value);
// A missing attribute leaves the target as it was, so a default set beforehand survives.
bool xml_get_string(const XmlNode& node, const std::u16string& name, std::u16string& value);
// A present value without a number at its start answers false and leaves 0.
bool xml_get_int(const XmlNode& node, const std::u16string& name, int& value);
bool xml_get_bool(const XmlNode& node, const std::u16string& name, bool& value);
