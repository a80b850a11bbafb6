#pragma once
// The answer buffer: the body of one answer, byte for byte, in one contiguous run of memory.
//
// Its room grows with the bytes that have come (doubling), never with what the server
// announces. Small bodies live on the heap; from kLargeFrom bytes on the buffer moves once into
// a platform::GrowableBlock, which grows without copying where the system allows it and whose
// unwritten room costs no memory, so a large body needs little more memory than its own size.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/growable_block.h"

namespace tolmaro::net {

class AnswerBuffer {
 public:
  static constexpr std::size_t kLargeFrom = std::size_t{1} << 20;
  static constexpr std::size_t kPrepareStep = std::size_t{1} << 20;

  AnswerBuffer() noexcept = default;
  ~AnswerBuffer();
  AnswerBuffer(AnswerBuffer&& other) noexcept;
  AnswerBuffer& operator=(AnswerBuffer&& other) noexcept;
  // Not copyable: a body is held once. str() makes a copy where one is really wanted.
  AnswerBuffer(const AnswerBuffer&) = delete;
  AnswerBuffer& operator=(const AnswerBuffer&) = delete;

  const char* data() const noexcept { return data_ != nullptr ? data_ : ""; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // The room held now, written or not.
  std::size_t capacity() const noexcept { return capacity_; }

  std::string_view view() const noexcept { return {data(), size_}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: a view, no copy
  std::string str() const { return std::string(view()); }

  void append(const char* bytes, std::size_t count);
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  void clear() noexcept { size_ = 0; }

  // Room for at least `count` more bytes behind the content, to be written in place and then
  // taken in with Commit. Gives the start of the room; RoomSize() tells how much there is, of
  // which at least the first `count` bytes are readied for writing (GrowableBlock::Prepare).
  char* RoomFor(std::size_t count);
  std::size_t RoomSize() const noexcept { return capacity_ - size_; }
  // Takes `count` bytes written into the room into the content.
  void Commit(std::size_t count) noexcept { size_ += count; }

  friend bool operator==(const AnswerBuffer& a, std::string_view b) noexcept {
    return a.view() == b;
  }

 private:
  void Reserve(std::size_t count);
  void Release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  char* heap_ = nullptr;           // the small form
  platform::GrowableBlock large_;  // the large form, once kLargeFrom bytes are wanted
  std::size_t prepared_ = 0;       // the large form's room is readied up to here
};

// Prints the content (for test messages).
std::ostream& operator<<(std::ostream& out, const AnswerBuffer& buffer);

}  // namespace tolmaro::net
