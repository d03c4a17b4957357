// A shared, copy-on-write block of bytes.
#pragma once

#include <platform/kernel.h>

#include <cstdint>

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // A block of `size` bytes, not cleared.
  explicit ByteBuffer(int32_t size);
  ByteBuffer(int32_t size, const void* source);
  ByteBuffer(const ByteBuffer& other);
  ByteBuffer& operator=(const ByteBuffer& other);
  ByteBuffer(ByteBuffer&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer() { release(); }

  // Drops this handle's share; the handle is empty afterwards.
  void release();
  // Writable bytes of a block of this handle's own, copied first when it is shared.
  uint8_t* data();
  const uint8_t* bytes() const { return block_ ? block_->data : nullptr; }
  int32_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return block_ == nullptr; }
  bool shared() const { return block_ && block_->count != 1; }

 private:
  struct Block {
    LONG volatile count;
    uint8_t* data;
    int32_t size;
  };
  static Block* make_block(int32_t size);
  Block* block_ = nullptr;
};
