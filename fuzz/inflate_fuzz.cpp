// Arbitrary bytes as a zlib stream. The sink reads every byte it is handed and, steered by the
// input's last byte, stops early now and then so that the stop path runs too.
#include <base/Inflate.h>

namespace {
class Sink : public InflateSink {
public:
  explicit Sink(size_t limit) : limit_(limit) {}
  bool put_byte(uint8_t byte) override {
    checksum_ = checksum_ * 31 + byte;
    return ++count_ < limit_;
  }
  uint32_t checksum_ = 0;

private:
  size_t count_ = 0;
  size_t limit_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink sink(size > 0 && data[size - 1] == 0xFF ? data[0] : SIZE_MAX);
  inflate_stream(sink, size, data);
  return 0;
}
