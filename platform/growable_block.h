#pragma once
// Memory for one large buffer that grows while bytes arrive. The bytes it holds keep their
// place in memory when it grows wherever the system allows it (no copy, and so no moment with
// the old and the new block both in memory), and room that is never written costs no memory.
// On POSIX the block is mapped memory that grows by remapping its pages; elsewhere it is
// ordinary heap memory that grows by reallocation.
#include <cstddef>

namespace tolmaro::platform {

class GrowableBlock {
 public:
  GrowableBlock() noexcept = default;
  ~GrowableBlock();
  GrowableBlock(GrowableBlock&& other) noexcept;
  GrowableBlock& operator=(GrowableBlock&& other) noexcept;
  GrowableBlock(const GrowableBlock&) = delete;
  GrowableBlock& operator=(const GrowableBlock&) = delete;

  char* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Makes the block hold at least `capacity` bytes (it may round up), keeping its first `keep`
  // bytes. Never shrinks. Throws std::bad_alloc when the system gives no memory.
  void Grow(std::size_t capacity, std::size_t keep);

  // Readies the bytes [from, from + count) of the block for writing, where the system can do
  // that for many pages at once faster than page by page as they are first written. Only a
  // hint: it changes no byte and may do nothing.
  void Prepare(std::size_t from, std::size_t count) noexcept;

 private:
  void Release() noexcept;

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace tolmaro::platform
