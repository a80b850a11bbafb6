// Growable blocks as anonymous mappings. Each mapping starts on a large-page boundary and asks
// for large pages (one fault then fills 2 MiB instead of 4 KiB, which is what writing fresh
// memory costs most), and grows by remapping its pages rather than copying them.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/growable_block.h"

namespace tolmaro::platform {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

char* const kFailed = static_cast<char*>(MAP_FAILED);

// A fresh mapping of `size` bytes (a multiple of kLargePage) that starts on a kLargePage
// boundary; the slack around it is given back at once.
char* MapAligned(std::size_t size) {
  if (size > SIZE_MAX - kLargePage) throw std::bad_alloc();
  const std::size_t span = size + kLargePage;
  char* raw = static_cast<char*>(
      ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (raw == kFailed) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  char* start = raw + ((kLargePage - at % kLargePage) % kLargePage);
  if (start > raw) ::munmap(raw, static_cast<std::size_t>(start - raw));
  char* end = start + size;
  if (end < raw + span) ::munmap(end, static_cast<std::size_t>(raw + span - end));
#ifdef MADV_HUGEPAGE
  ::madvise(start, size, MADV_HUGEPAGE);  // only a wish: without it the block still works
#endif
  return start;
}

}  // namespace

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

void GrowableBlock::Release() noexcept {
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

void GrowableBlock::Grow(std::size_t capacity, std::size_t keep) {
  if (capacity <= capacity_) return;
  if (capacity > SIZE_MAX - kLargePage) throw std::bad_alloc();
  capacity = (capacity + kLargePage - 1) / kLargePage * kLargePage;
  if (data_ == nullptr) {
    data_ = MapAligned(capacity);
    capacity_ = capacity;
    return;
  }
#ifdef MREMAP_FIXED
  // Grow in place when the address space behind the block is free.
  if (::mremap(data_, capacity_, capacity, 0) != kFailed) {
    capacity_ = capacity;
    return;
  }
  // Otherwise move the pages (not their bytes) to the front of a new aligned mapping, which
  // keeps large pages whole.
  char* target = MapAligned(capacity);
  if (::mremap(data_, capacity_, capacity_, MREMAP_MAYMOVE | MREMAP_FIXED, target) != kFailed) {
    data_ = target;
    capacity_ = capacity;
    return;
  }
#else
  char* target = MapAligned(capacity);
#endif
  // No remapping: copy what is kept.
  std::memcpy(target, data_, keep < capacity_ ? keep : capacity_);
  Release();
  data_ = target;
  capacity_ = capacity;
}

}  // namespace tolmaro::platform
