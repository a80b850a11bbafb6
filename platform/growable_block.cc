// What the growable block does the same on every system; growing and releasing its memory are
// the system's (posix/, win32/).
#include "platform/growable_block.h"

#include <utility>

namespace tolmaro::platform {

GrowableBlock::~GrowableBlock() {
  Release();
}

GrowableBlock::GrowableBlock(GrowableBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

GrowableBlock& GrowableBlock::operator=(GrowableBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

}  // namespace tolmaro::platform
