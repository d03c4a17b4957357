/*
 * Turns a path or a link into a Page of plain strings for a window to draw. document_of takes the
 * argument out of a command line, and read then branches: a path that cannot be opened becomes an
 * error page, a folder a list of entries, a file its type, size and first lines. A file's bytes
 * pass through as_text, which settles the encoding or gives up, and then lines_of, which breaks
 * and clips the text. web_page works on the link's characters alone. The functions share no state,
 * and each Page is returned by value.
 */
#include "document_page.h"

#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/shellapi.h>

#include <algorithm>
#include <optional>
#include <string>

namespace document_page {
namespace {

// Digits come out lowest first, so each goes in at the front. The loop runs once even for zero,
// which gives "0".
std::u16string number(unsigned long long n) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n);
  return digits;
}

std::u16string counted(unsigned long long n, const char16_t* one, const char16_t* many) {
  return number(n) + u" " + (n == 1 ? one : many);
}

// Trailing separators are dropped first, so "\Docs\" gives "Docs". The root keeps its one
// character, leaves nothing after the slash and is named "\".
std::u16string name_of(const std::u16string& path) {
  std::u16string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == u'\\' || trimmed.back() == u'/')) trimmed.pop_back();
  const size_t slash = trimmed.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? trimmed : trimmed.substr(slash + 1);
  return name.empty() ? u"\\" : name;
}

// Nothing means the conversion failed. Empty input is answered beforehand, because
// MultiByteToWideChar returns 0 for it, which would look like a failure.
std::optional<std::u16string> decode(UINT code_page, const std::string& bytes) {
  if (bytes.empty()) return std::u16string();
  // Strict only for UTF-8: the refusal of a wrong byte is what lets as_text fall back to the
  // system code page.
  const DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  std::u16string text(bytes.size(), u'\0');
  const int n = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                    static_cast<int>(text.size()));
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  return text;
}

// Reading starts at `from`, past the byte-order mark. An odd last byte has no partner and is left
// out.
std::u16string utf16(const std::string& bytes, size_t from, bool big_endian) {
  std::u16string text;
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    text += static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  }
  return text;
}

// A UTF-8 sequence cut by the end of what was read is left out, not taken for a wrong byte.
std::string without_cut_sequence(std::string bytes) {
  // Steps back over at most three continuation bytes to reach the lead byte, whose value tells the
  // sequence's full length. For a text ending in E2 82, back is 1 and the length 3, more than the
  // 2 bytes present, so both go; E2 82 AC is complete and stays.
  size_t back = 0;
  while (back < 3 && back < bytes.size() && (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80)
    ++back;
  if (back < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > back + 1) bytes.resize(bytes.size() - 1 - back);
  }
  return bytes;
}

// Tabs, line breaks and form feeds pass because lines_of handles them; another control character
// makes as_text treat the file as not text.
bool control(char16_t c) { return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f') || c == 0x7F; }

// The text of a file's beginning; nothing when it is not text.
std::optional<std::u16string> as_text(const std::string& bytes, bool whole) {
  std::optional<std::u16string> text;
  auto starts = [&](const char* mark) { return bytes.rfind(mark, 0) == 0; };
  // The UTF-16 marks are tested before the search for zero bytes, since plain Latin text in UTF-16
  // is full of them.
  if (starts("\xFF\xFE")) {
    text = utf16(bytes, 2, false);
  } else if (starts("\xFE\xFF")) {
    text = utf16(bytes, 2, true);
  } else if (starts("\xEF\xBB\xBF")) {
    text = decode(CP_UTF8, whole ? bytes.substr(3) : without_cut_sequence(bytes.substr(3)));
  } else {
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    text = decode(CP_UTF8, whole ? bytes : without_cut_sequence(bytes));
    // UTF-8 goes first because it is the stricter test; a single-byte code page would accept most
    // UTF-8 text and show it garbled.
    if (!text) text = decode(CP_ACP, bytes);
  }
  if (!text || std::any_of(text->begin(), text->end(), control)) return std::nullopt;
  return text;
}

// Begins with one open line, which the last step removes if it stayed empty: "" gives no lines,
// "a\n" gives one, and "a\n\n" gives "a" and a blank line.
std::vector<std::u16string> lines_of(const std::u16string& text) {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF counts as one break; CR or LF alone is a break too.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (lines.size() == kMaxLines) return lines;
      lines.emplace_back();
      continue;
    }
    std::u16string& line = lines.back();
    if (c == u'\f') continue;
    // Fills up to the next multiple of eight: after "ab" come six blanks, after eight characters a
    // full eight.
    if (c == u'\t')
      line.append(8 - line.size() % 8, u' ');
    else
      line += c;
    // Clipped after each character, so a huge line without breaks does not grow in memory.
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  }
  // A last line break ends the last line; it does not begin another.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// The path goes on a line of its own: it is often wider than the screen.
Page cannot_open(const std::u16string& path, DWORD error, Page page) {
  page.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? u"Cannot open it: there is no such file"
                  : u"Cannot open it (error " + number(error) + u")";
  page.lines = {path};
  return page;
}

// Counts on after the shown lines are full, up to kMaxFolderEntries, so the total can exceed what
// is listed. A search that finds nothing gives "0 items".
Page folder(const std::u16string& path, Page page) {
  std::u16string mask = path;
  if (mask.empty() || (mask.back() != u'\\' && mask.back() != u'/')) mask += u'\\';
  mask += u'*';
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(mask.c_str(), &entry);
  size_t count = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      ++count;
      if (page.lines.size() < kMaxLines) {
        std::u16string name = entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) name += u'\\';
        page.lines.push_back(name);
      }
    } while (count < kMaxFolderEntries && FindNextFileW(search, &entry));
    FindClose(search);
  }
  page.kind = u"Folder, " + counted(count, u"item", u"items");
  return page;
}

}  // namespace

// A quoted argument may hold blanks, and a missing closing quote takes the rest of the line. Text
// after the first argument is ignored.
std::u16string document_of(const std::u16string& command_line) {
  size_t start = command_line.find_first_not_of(u" \t");
  if (start == std::u16string::npos) return {};
  if (command_line[start] == u'"') {
    const size_t close = command_line.find(u'"', start + 1);
    return command_line.substr(start + 1, close == std::u16string::npos ? std::u16string::npos : close - start - 1);
  }
  const size_t blank = command_line.find_first_of(u" \t", start);
  return command_line.substr(start, blank == std::u16string::npos ? std::u16string::npos : blank - start);
}

Page read(const std::u16string& path) {
  Page page;
  if (path.empty()) {
    page.title = u"No document";
    page.kind = u"The program was started without a document to open.";
    return page;
  }
  page.title = name_of(path);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // GetLastError is read straight after the failing call, before another call can replace the
  // code.
  if (attributes == INVALID_FILE_ATTRIBUTES) return cannot_open(path, GetLastError(), page);
  // Folders must branch off here, as CreateFileW with these flags does not open a directory.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return folder(path, page);

  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return cannot_open(path, GetLastError(), page);
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  const unsigned long long size = static_cast<unsigned long long>(high) << 32 | low;
  std::string bytes(static_cast<size_t>(std::min<unsigned long long>(size, kReadBytes)), '\0');
  DWORD got = 0;
  if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
  // Cuts the buffer to what was really read; leftover zero bytes would make as_text reject the
  // file.
  bytes.resize(got);
  CloseHandle(file);

  SHFILEINFOW info{};
  std::u16string type = SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_TYPENAME) ? info.szTypeName : u"";
  if (type.empty()) type = u"File";
  page.kind = type + u", " + counted(size, u"byte", u"bytes");
  // When got is less than size, the end may have split a character: of 10000 bytes only 8192 are
  // read, and as_text then forgives a cut UTF-8 sequence.
  if (auto text = as_text(bytes, got == size)) page.lines = lines_of(*text);
  return page;
}

Page web_page(const std::u16string& link) {
  Page page;
  if (link.empty()) {
    page.title = u"No page";
    page.kind = u"The browser was started without a link to open.";
    return page;
  }
  // The title is what lies between "://", or the start if there is none, and the next slash:
  // "site/page" gives "site". If that is empty, the whole link serves.
  const size_t scheme = link.find(u"://");
  const size_t host = scheme == std::u16string::npos ? 0 : scheme + 3;
  const size_t path = link.find(u'/', host);
  page.title = link.substr(host, path == std::u16string::npos ? std::u16string::npos : path - host);
  if (page.title.empty()) page.title = link;
  page.kind = u"Web page";
  // A link is one word: it is cut where the screen ends, not at its blanks.
  constexpr size_t kPiece = 30;
  // A link of 70 characters gives pieces of 30, 30 and 10; a very long one is cut off to leave
  // room for the notice below.
  for (size_t at = 0; at < link.size() && page.lines.size() + 2 < kMaxLines; at += kPiece)
    page.lines.push_back(link.substr(at, std::min(kPiece, kMaxLineLength)));
  page.lines.push_back(u"");
  page.lines.push_back(u"The device has no connection:");
  page.lines.push_back(u"the link is shown, not opened.");
  return page;
}

}  // namespace document_page
