// Arbitrary bytes as a zlib stream, decoded three ways that must agree on verdict and bytes: by
// the plain reference inflater, through the sink, and into offered memory. Steered by the
// input's last byte, the sink stops early now and then and the memory is made short, so that the
// stop paths run too. Inputs of odd length run the portable decode loop.
#include <base/codec/Inflate.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../framework/base/tests/support/InflateReference.h"

namespace {
class Sink : public InflateSink {
 public:
  explicit Sink(size_t limit) : limit_(limit) {}
  bool put_byte(uint8_t byte) override {
    out.push_back(byte);
    return out.size() < limit_;
  }
  std::vector<uint8_t> out;

 private:
  size_t limit_;
};

class MemorySink : public InflateSink {
 public:
  explicit MemorySink(size_t capacity) : memory(capacity) {}
  bool put_byte(uint8_t) override { __builtin_trap(); }
  uint8_t* direct_output(size_t& capacity) override {
    offered = true;
    capacity = memory.size();
    return memory.data();
  }
  void direct_output_written(size_t count) override {
    if (count > memory.size()) __builtin_trap();
    memory.resize(count);
  }
  std::vector<uint8_t> memory;
  bool offered = false;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  inflate_use_portable_loop(size % 2 == 1);
  const bool stopping = size > 0 && data[size - 1] == 0xFF;
  const size_t limit = stopping ? data[0] : SIZE_MAX;
  Sink reference(limit);
  const bool reference_ok = inflate_reference::reference_inflate_stream(reference, size, data);
  Sink sink(limit);
  Status status;
  const bool ok = inflate_stream(sink, size, data, status);
  if (ok != reference_ok || sink.out != reference.out) __builtin_trap();

  // The reference's whole output fits; a stopping input offers only `limit` bytes.
  Sink whole(SIZE_MAX);
  const bool whole_ok = stopping ? inflate_reference::reference_inflate_stream(whole, size, data) : reference_ok;
  const std::vector<uint8_t>& expected = stopping ? whole.out : reference.out;
  const size_t capacity = std::min(expected.size() + 64, limit);
  MemorySink memory(capacity);
  const bool memory_ok = inflate_stream(memory, size, data, status);
  const size_t kept = std::min(expected.size(), capacity);
  const bool expected_ok = whole_ok && expected.size() <= capacity;
  if (memory_ok != expected_ok) __builtin_trap();
  if (!memory.offered) {
    if (!expected.empty()) __builtin_trap();
  } else if (!std::equal(expected.begin(), expected.begin() + long(kept), memory.memory.begin(), memory.memory.end())) {
    __builtin_trap();
  }
  return 0;
}
