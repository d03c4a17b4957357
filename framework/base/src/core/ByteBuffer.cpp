/*
 * Implements a byte array whose copies share one counted block until writable bytes are asked for.
 * Copying raises the count, release() lowers it and frees the block at zero, and data() swaps a
 * shared block for a private copy. Move assignment leaves its source without a block, so null has
 * to be handled.
 */
#include <base/core/ByteBuffer.h>

#include <base/core/Locks.h>

#include <cstring>

ByteBuffer::Block* ByteBuffer::make_block(int32_t size) {
  if (size < 0) size = 0;
  Block* block = new Block{1, nullptr, size};
  try {
    block->data = new uint8_t[static_cast<size_t>(size)];
  } catch (...) {
    delete block;
    throw;
  }
  return block;
}

ByteBuffer::ByteBuffer(int32_t size) : block_(make_block(size)) {}

ByteBuffer::ByteBuffer(int32_t size, const void* source) : block_(make_block(size)) {
  if (block_->size > 0) std::memcpy(block_->data, source, static_cast<size_t>(block_->size));
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) : block_(other.block_) {
  if (block_) atomic_increment(block_->count);
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  // Buffers already on the same block, self-assignment included, need no change of count.
  if (block_ != other.block_) {
    if (other.block_) atomic_increment(other.block_->count);
    release();
    block_ = other.block_;
  }
  return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    release();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void ByteBuffer::release() {
  if (!block_) return;
  if (atomic_decrement(block_->count) == 0) {
    delete[] block_->data;
    delete block_;
  }
  block_ = nullptr;
}

uint8_t* ByteBuffer::data() {
  if (!block_) return nullptr;
  // The copy is made before release(), so a failed allocation leaves this buffer as it was.
  if (block_->count != 1) {
    Block* own = make_block(block_->size);
    if (own->size > 0) std::memcpy(own->data, block_->data, static_cast<size_t>(own->size));
    release();
    block_ = own;
  }
  return block_->data;
}
