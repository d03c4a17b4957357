/*
 * Loads an XML document from disk under a size limit and sorts the outcome into read, missing,
 * busy or damaged. read_document makes one attempt: open, read in chunks, parse; it records a rule
 * in the caller's Status only when it answers damaged. read_waiting_while_busy repeats whatever
 * attempt it is given while the answer is busy.
 */
#include <launcher/DocumentFile.h>

#include <base/io/Paths.h>
#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/xmldom.h>

#include <algorithm>
#include <vector>

namespace {

class OpenFile {
 public:
  explicit OpenFile(HANDLE handle) : handle_(handle) {}
  ~OpenFile() {
    if (valid()) CloseHandle(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

constexpr int kBusyTries = 20;
constexpr DWORD kBusyPauseMs = 50;

// Records the rule; answers `damaged`.
DocumentState damaged(Status& why, const char16_t* rule) {
  why.fail(rule);
  return DocumentState::kDamaged;
}

}  // namespace

bool file_exists(const std::u16string& path) {
  return GetFileAttributesW(expand_path_macros(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

DocumentState read_document(const std::u16string& path, size_t max_bytes, XmlNode& document, Status& why) {
  // Cleared first, so an attempt that fails early does not leave the caller an earlier document.
  document = XmlNode();
  const std::u16string name = expand_path_macros(path);
  OpenFile file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return DocumentState::kMissing;
    if (error == ERROR_SHARING_VIOLATION) return DocumentState::kBusy;
    // For other errors the attributes decide: a path that has none counts as missing, one that has
    // them as damaged.
    return file_exists(path) ? damaged(why, u"document: file cannot be opened") : DocumentState::kMissing;
  }
  // One byte beyond the limit tells a file that is too large from one that just fits.
  std::vector<char> bytes;
  const size_t chunk = 64 * 1024;
  for (;;) {
    // With a limit of 100000 the first read asks for 65536 bytes and the next for at most 34465;
    // once 100001 are held, want is 0 and the file is refused.
    const size_t want = std::min(chunk, max_bytes + 1 - bytes.size());
    if (want == 0) return damaged(why, u"document: larger than its limit");
    const size_t at = bytes.size();
    bytes.resize(at + want);
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + at, static_cast<DWORD>(want), &got, nullptr))
      return damaged(why, u"document: file could not be read");
    bytes.resize(at + got);
    if (got == 0) break;
  }
  if (bytes.size() > max_bytes) return damaged(why, u"document: larger than its limit");
  const char16_t* error = nullptr;
  document = XmlNode(xmldom::load(bytes.data(), bytes.size(), error));
  return document ? DocumentState::kRead : damaged(why, error);
}

DocumentState read_waiting_while_busy(const std::function<DocumentState()>& read) {
  DocumentState state = read();
  // The first read is try 1, so 20 reads have 19 pauses between them, 950 ms of sleep at most;
  // after that the caller gets kBusy.
  for (int tries = 1; state == DocumentState::kBusy && tries < kBusyTries; ++tries) {
    Sleep(kBusyPauseMs);
    state = read();
  }
  return state;
}
