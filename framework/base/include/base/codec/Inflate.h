// Decompression of a zlib stream (RFC 1950 around RFC 1951 DEFLATE data) held whole in memory.
#pragma once

#include <base/core/Status.h>

#include <cstddef>
#include <cstdint>

// Receives the decompressed bytes in stream order. Returning false stops decoding.
class InflateSink {
 public:
  virtual ~InflateSink() = default;
  virtual bool put_byte(uint8_t byte) = 0;
  // The decoder hands its output over in runs; the default passes them on one byte at a time.
  virtual bool put_bytes(const uint8_t* bytes, size_t count);

  // A sink that knows how much output it wants may offer memory for all of it, asked once
  // before decoding: the decoder then writes the output straight into [memory, memory +
  // capacity) and calls neither put_byte nor put_bytes. Output beyond the capacity stops the
  // decoder there, as a refusing sink does. Null (the default): the bytes come through put_bytes.
  virtual uint8_t* direct_output(size_t& capacity);
  // After a decode into direct output, successful or not: how many bytes at the start of the
  // memory hold output.
  virtual void direct_output_written(size_t count);
};

// True when the final block was decoded to its end; false on bad or truncated data or when the
// sink stopped it, and then `status` names the rule the stream broke ("inflate: distance too far
// back"; "inflate: the output was refused" when the sink stopped it). Bytes handed to the sink
// before a failure stay handed.
bool inflate_stream(InflateSink& sink, size_t length, const uint8_t* bytes, Status& status);

// The decoder uses the fastest loop the processor can run; true makes it use the portable one,
// so that tests can check both. Not meant to be switched while a decode runs.
void inflate_use_portable_loop(bool portable);
