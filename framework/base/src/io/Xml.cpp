/*
 * Loads, edits and saves XML documents through xmldom, with XmlNode as the handle passed in and
 * out. Loading reads the whole file into memory before parsing. Saving serializes to memory,
 * writes a temporary file and moves it over the target, so a failed write leaves the old document
 * in place. Attributes are held as text, and the int and bool accessors convert on top of the
 * plain attribute calls.
 */
#include <base/io/Xml.h>

#include <base/core/Text.h>
#include <base/io/Paths.h>
#include <platform/files.h>

#include <algorithm>
#include <vector>

namespace {

// Scoped close of a file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The member is reset before the handle is closed, so the destructor does nothing after an
  // explicit close, whose result the caller can still check.
  bool close() {
    if (!valid()) return true;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != FALSE;
  }

 private:
  HANDLE handle_;
};

// Appends to bytes, so the caller passes an empty string; after a failed read it may hold the part
// read so far. A successful read of zero bytes marks the end of the file.
bool read_whole_file(const std::u16string& path, std::string& bytes) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return false;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) return false;
    if (read == 0) return true;
    bytes.append(chunk.data(), read);
  }
}

// False with GetLastError telling why, also once the handle is closed.
bool write_whole_file(const std::u16string& path, const std::string& bytes) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  // The error is passed by value before the close, because CloseHandle may overwrite the thread's
  // last error.
  auto failed = [&file](DWORD error) {
    file.close();
    SetLastError(error);
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    // One call takes at most 1 MiB, and a short write only moves done forward: 2.5 MiB needs at
    // least three calls.
    DWORD count = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file.get(), bytes.data() + done, count, &written, nullptr)) return failed(GetLastError());
    // Nothing written and no error: the store took no more.
    if (written == 0) return failed(ERROR_DISK_FULL);
    done += written;
  }
  // Flushed before the caller moves the file into place, so the target name is not given to data
  // still waiting in the system cache.
  if (!FlushFileBuffers(file.get())) return failed(GetLastError());
  return file.close();
}

}  // namespace

XmlNode xml_create() { return XmlNode(xmldom::create_document()); }

XmlNode xml_load(const std::u16string& path) {
  std::string bytes;
  if (!read_whole_file(expand_path_macros(path), bytes)) return {};
  return XmlNode(xmldom::load(bytes.data(), bytes.size()));
}

bool xml_save(const XmlNode& document, const std::u16string& path) {
  std::string bytes;
  if (!xmldom::save(document.dom(), bytes)) {
    // The serializer reports only success or failure, so an error code is set here for callers
    // that read GetLastError.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const std::u16string target = expand_path_macros(path);
  // Kept beside the target because MoveFileExW, without MOVEFILE_COPY_ALLOWED, does not move a
  // file to another volume.
  const std::u16string temporary = target + u".tmp";
  if (write_whole_file(temporary, bytes) && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  // The caller tells the user why: the step that failed keeps its error, not the clean-up.
  const DWORD error = GetLastError();
  DeleteFileW(temporary.c_str());
  SetLastError(error);
  return false;
}

int xml_child_count(const XmlNode& node) { return static_cast<int>(node.dom().child_count()); }

XmlNode xml_child_at(const XmlNode& node, int index) {
  // Checked before the cast, which would turn -1 into a huge size_t.
  if (index < 0) return {};
  return XmlNode(node.dom().child_at(static_cast<size_t>(index)));
}

// Searches direct children only. The first match in document order wins, and no match gives an
// empty node.
XmlNode xml_find_child(const XmlNode& node, const std::u16string& name) {
  for (xmldom::Node child = node.dom().first_child(); child; child = child.next_sibling()) {
    if (child.name() == name) return XmlNode(child);
  }
  return {};
}

XmlNode xml_append_child(const XmlNode& node, std::u16string_view name) {
  xmldom::Node parent = node.dom();
  return XmlNode(parent.append_element(name));
}

std::u16string xml_node_name(const XmlNode& node) { return node.dom().name(); }

void xml_set_attribute(const XmlNode& element, std::u16string_view name, std::u16string_view value) {
  xmldom::Node target = element.dom();
  target.set_attribute(name, value);
}

bool xml_get_attribute(const XmlNode& node, const std::u16string& name, std::u16string& value) {
  return node.dom().get_attribute(name, value);
}

void xml_set_string(const XmlNode& element, std::u16string_view name, std::u16string_view value) {
  xml_set_attribute(element, name, value);
}

void xml_set_int(const XmlNode& element, std::u16string_view name, int value) {
  std::u16string text;
  if (int_to_text(value, text)) xml_set_attribute(element, name, text);
}

void xml_set_bool(const XmlNode& element, std::u16string_view name, bool value) {
  xml_set_attribute(element, name, value ? u"true" : u"false");
}

bool xml_get_string(const XmlNode& node, const std::u16string& name, std::u16string& value) {
  return xml_get_attribute(node, name, value);
}

// A missing attribute returns false and leaves value untouched; otherwise the answer is that of
// text_to_int.
bool xml_get_int(const XmlNode& node, const std::u16string& name, int& value) {
  std::u16string text;
  if (!xml_get_attribute(node, name, text)) return false;
  return text_to_int(text, value);
}

bool xml_get_bool(const XmlNode& node, const std::u16string& name, bool& value) {
  std::u16string text;
  if (!xml_get_attribute(node, name, text)) return false;
  return text_to_bool(text, value);
}
