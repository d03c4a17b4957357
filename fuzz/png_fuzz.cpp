// Arbitrary bytes as a PNG file; the output's corners are read so that a wrong size shows.
#include <base/codec/PngDecoder.h>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PngDecoder decoder;
  const int result = decoder.decode(data, size);
  const Point image = decoder.output_size();
  if (result != 1 && result != -1) __builtin_trap();
  if (image.x > 0) {
    const size_t bytes = size_t(image.x) * size_t(image.y) * 4;
    volatile uint8_t sink = decoder.output_pixels()[0] ^ decoder.output_pixels()[bytes - 1];
    (void)sink;
  } else if (image.y != 0) {
    __builtin_trap();
  }
  return 0;
}
