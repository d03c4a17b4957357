// What the device's document programs show of the document they are asked to open: its name,
// a line saying what it is, and its first lines of text (or a folder's first entries).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace document_page {

// The document is outside input: only its beginning is read, and only this much is shown.
constexpr size_t kReadBytes = 8192;
constexpr size_t kMaxLines = 40;
constexpr size_t kMaxLineLength = 160;
constexpr size_t kMaxFolderEntries = 100000;

struct Page {
  std::u16string title;  // the document's name
  std::u16string kind;   // "Text Document, 23 bytes", "Folder, 3 items", or why it cannot be opened
                         // (the path is then the one line)
  std::vector<std::u16string> lines;
};

// The document a command line names: its first argument, quoted or up to the first blank.
std::u16string document_of(const std::u16string& command_line);

// Reads a device path. A file whose beginning is text (UTF-16 or UTF-8 with their byte-order
// marks, UTF-8, or the system code page) shows its first lines; any other file shows only its
// kind.
Page read(const std::u16string& path);

// What the web browser shows of a link: the site's name, and the whole link in pieces that fit
// the screen's width. The device has no connection, so no page is fetched.
Page web_page(const std::u16string& link);

}  // namespace document_page
