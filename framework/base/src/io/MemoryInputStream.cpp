/*
 * Serves reads from a byte string the stream owns, so the caller's buffer may go once construction
 * ends. The position stays between 0 and the size, which read, skip and seek rely on.
 */
#include <base/io/MemoryInputStream.h>

#include <algorithm>
#include <cstring>
#include <limits>

MemoryInputStream::MemoryInputStream(const void* bytes, size_t count)
    : MemoryInputStream(bytes ? std::string(static_cast<const char*>(bytes), count) : std::string()) {}

MemoryInputStream::MemoryInputStream(std::string bytes) : bytes_(std::move(bytes)) {
  // Positions and sizes are int32_t; larger content is dropped and reported, leaving an empty
  // stream.
  if (bytes_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    bytes_.clear();
    add_error(Status(u"stream too large"));
  }
}

int32_t MemoryInputStream::read(void* buffer, int32_t count) {
  // Clamped to what is left: with 10 bytes, position 8 and count 5, two are copied. A negative
  // count reads nothing.
  const int32_t n = std::min(std::max(count, 0), size() - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// Moves forward only; going back takes seek.
int32_t MemoryInputStream::skip(int32_t count) {
  const int32_t n = std::min(std::max(count, 0), size() - position_);
  position_ += n;
  return n;
}

int32_t MemoryInputStream::size() { return static_cast<int32_t>(bytes_.size()); }

bool MemoryInputStream::seek(int32_t position) {
  // The end itself is a valid position, where reads return 0.
  if (position < 0 || position > size()) return false;
  position_ = position;
  return true;
}

int32_t MemoryInputStream::position() { return position_; }
