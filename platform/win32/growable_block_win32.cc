// Growable blocks on the heap: reallocation, which may copy when the block moves.
#include <cstdlib>
#include <new>

#include "platform/growable_block.h"

namespace tolmaro::platform {

void GrowableBlock::Release() noexcept {
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

void GrowableBlock::Grow(std::size_t capacity, std::size_t /*keep*/) {
  if (capacity <= capacity_) return;
  void* moved = std::realloc(data_, capacity);
  if (moved == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(moved);
  capacity_ = capacity;
}

void GrowableBlock::Prepare(std::size_t /*from*/, std::size_t /*count*/) noexcept {}

}  // namespace tolmaro::platform
