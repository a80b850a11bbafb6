/*
 * Keeps one answer body contiguous in room that doubles as bytes come, never below 64 bytes. Below
 * kLargeFrom the room is a realloc'd heap block; once a larger target is wanted the content moves
 * once into a GrowableBlock and stays there. RoomFor reserves room and readies large room ahead of
 * writing, and append writes through it. A move hands over every pointer and leaves the source
 * empty.
 */
#include "net/answer_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace tolmaro::net {

AnswerBuffer::~AnswerBuffer() {
  Release();
}

AnswerBuffer::AnswerBuffer(AnswerBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      heap_(std::exchange(other.heap_, nullptr)),
      large_(std::move(other.large_)),
      prepared_(std::exchange(other.prepared_, 0)) {}

AnswerBuffer& AnswerBuffer::operator=(AnswerBuffer&& other) noexcept {
  if (this != &other) {
    // Frees this buffer's own memory before taking the other's, so nothing leaks.
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    heap_ = std::exchange(other.heap_, nullptr);
    large_ = std::move(other.large_);
    prepared_ = std::exchange(other.prepared_, 0);
  }
  return *this;
}

void AnswerBuffer::Release() noexcept {
  std::free(heap_);
  heap_ = nullptr;
  large_ = platform::GrowableBlock();
  data_ = nullptr;
  size_ = capacity_ = prepared_ = 0;
}

void AnswerBuffer::Reserve(std::size_t count) {
  // Guards size_ + count against wrapping; an impossible size fails like a failed allocation.
  if (count > SIZE_MAX - size_) throw std::bad_alloc();
  const std::size_t need = size_ + count;
  if (need <= capacity_) return;
  // Example: capacity 100 with need 150 gives 200; an empty buffer needing 10 gets 64.
  std::size_t target = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : capacity_ * 2;
  if (target < need) target = need;
  if (target < 64) target = 64;
  // Once the large form exists it is kept, even for a small target.
  if (target < kLargeFrom && large_.capacity() == 0) {
    void* grown = std::realloc(heap_, target);
    if (grown == nullptr) throw std::bad_alloc();
    heap_ = static_cast<char*>(grown);
    data_ = heap_;
    capacity_ = target;
    return;
  }
  large_.Grow(target, size_);
  if (heap_ != nullptr) {  // the one move from the small form
    std::memcpy(large_.data(), heap_, size_);
    std::free(heap_);
    heap_ = nullptr;
  }
  data_ = large_.data();
  capacity_ = large_.capacity();
}

void AnswerBuffer::append(const char* bytes, std::size_t count) {
  // An empty append touches neither room nor memory.
  if (count == 0) return;
  std::memcpy(RoomFor(count), bytes, count);
  size_ += count;
}

char* AnswerBuffer::RoomFor(std::size_t count) {
  Reserve(count);
  if (large_.data() != nullptr && prepared_ < size_ + count) {
    // Fresh pages cost most when they come one by one: ready the room about to be written in
    // steps of at least kPrepareStep (less only at the end of the room).
    const std::size_t from = prepared_ > size_ ? prepared_ : size_;
    // Example: size_ 0 and count 10 ready 1 MiB, cut back to capacity_ if that is less.
    std::size_t until = size_ + (count > kPrepareStep ? count : kPrepareStep);
    if (until > capacity_) until = capacity_;
    large_.Prepare(from, until - from);
    prepared_ = until;
  }
  return data_ + size_;
}

std::ostream& operator<<(std::ostream& out, const AnswerBuffer& buffer) {
  return out << buffer.view();
}

}  // namespace tolmaro::net
