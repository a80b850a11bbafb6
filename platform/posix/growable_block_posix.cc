// Growable blocks as anonymous mappings, grown by remapping their pages rather than copying
// their bytes. Room that is never written is never touched, so it costs no memory.
//
// The mappings use the system's normal pages. Large pages (MADV_HUGEPAGE) were measured and
// left out: on the virtual machines this runs on, freed memory is handed back to the host in
// 2 MiB blocks, so a large page is nearly always memory that the host must first supply
// again, and writing 256 MiB that way took several times longer than with normal pages.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/growable_block.h"

namespace tolmaro::platform {
namespace {

constexpr std::size_t kStep = std::size_t{64} << 10;  // capacities are whole steps

char* const kFailed = static_cast<char*>(MAP_FAILED);

char* Map(std::size_t size) {
  char* start = static_cast<char*>(
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (start == kFailed) throw std::bad_alloc();
  return start;
}

}  // namespace

void GrowableBlock::Release() noexcept {
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

void GrowableBlock::Grow(std::size_t capacity, std::size_t keep) {
  if (capacity <= capacity_) return;
  if (capacity > SIZE_MAX - kStep) throw std::bad_alloc();
  capacity = (capacity + kStep - 1) / kStep * kStep;
  if (data_ == nullptr) {
    data_ = Map(capacity);
    capacity_ = capacity;
    return;
  }
#ifdef MREMAP_MAYMOVE
  // In place when the address space behind the block is free, otherwise the pages move.
  void* moved = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (moved != MAP_FAILED) {
    data_ = static_cast<char*>(moved);
    capacity_ = capacity;
    return;
  }
#endif
  // No remapping: a new mapping and a copy of what is kept.
  char* target = Map(capacity);
  std::memcpy(target, data_, keep < capacity_ ? keep : capacity_);
  Release();
  data_ = target;
  capacity_ = capacity;
}

void GrowableBlock::Prepare(std::size_t from, std::size_t count) noexcept {
#ifdef __linux__
  // MADV_POPULATE_WRITE (Linux 5.14): fault the pages in with one call. Older systems refuse
  // it, and the pages then come one by one as they are written.
  constexpr int kPopulateWrite = 23;
  constexpr std::size_t kPage = 4096;
  if (data_ == nullptr || from >= capacity_) return;
  if (count > capacity_ - from) count = capacity_ - from;
  const std::size_t start = from / kPage * kPage;
  const std::size_t end = (from + count + kPage - 1) / kPage * kPage;
  ::madvise(data_ + start, (end < capacity_ ? end : capacity_) - start, kPopulateWrite);
#else
  (void)from;
  (void)count;
#endif
}

}  // namespace tolmaro::platform
