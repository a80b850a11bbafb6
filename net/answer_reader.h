#pragma once
// Reading one answer of the service: the status line, the header blocks (interim 100 answers
// passed over), the decision by status, and the body in one of its four ways. It reads from
// any ByteSource, so it works on a connection as well as on bytes held in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/answer_buffer.h"
#include "net/header_field.h"
#include "net/service_error.h"
#include "net/socket.h"
#include "platform/text.h"

namespace tolmaro::net {

// Limits on the head of an answer, so that a hostile server cannot make it grow without bound:
//  - one status or header line (without its line feed) holds at most kMaxLineLength bytes;
//    a longer one fails the post with LineTooLong();
//  - one header block (the header lines after a status line, lines that continue a value
//    included, each counted without its line end) holds at most kMaxHeaderLines lines and
//    kMaxHeaderBytes bytes; more fails the post with HeaderTooLarge().
inline constexpr std::size_t kMaxLineLength = 64 * 1024;
inline constexpr std::size_t kMaxHeaderLines = 1000;
inline constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

// kind kOther, number 0, "Answer line too long.".
ServiceError LineTooLong();

// kind kOther, number 0, "Answer header too large.".
ServiceError HeaderTooLarge();

// A buffered reader over a ByteSource: lines up to a line feed and blocks of bytes.
class BufferedReader {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  // The most that one receive straight into an answer buffer asks for.
  static constexpr std::size_t kDirectPiece = 4 * 1024 * 1024;
  // The most that one receive of a chunked body straight into an answer buffer asks for: such
  // a receive may take bytes past the body's end, and the room it asks for is readied memory.
  static constexpr std::size_t kChunkedPiece = 1024 * 1024;

  enum class Line { kRead, kClosedBeforeFirstByte, kClosedInside };

  explicit BufferedReader(ByteSource& source);

  // Reads the bytes up to a line feed into `line`, without the line feed and without one
  // carriage return right before it.
  Line ReadLine(std::string& line);

  // Reads up to `count` bytes and appends them to `into` (drops them when it is null); gives
  // the number read, less than `count` only when the peer closed the connection first. Large
  // runs are received straight into `into`, past the reader's own buffer, and never beyond
  // `count` bytes.
  std::uint64_t ReadBytes(std::uint64_t count, AnswerBuffer* into);

  // Reads every byte up to the close of the connection into `into` (drops them when null).
  void ReadToClose(AnswerBuffer* into);

  // Reads a chunked body up to the empty line that ends its trailer and appends the chunks'
  // data to `into` (drops it when null); size lines, their extensions, the line ends after the
  // data and the trailer lines are passed over. A size line that reads as 0 (ChunkSizeOf) ends
  // the chunks. Each of these lines is bounded as ReadLine's (LineTooLong()); a close before
  // the trailer's end throws the "Connection Closed Gracefully." ServiceError, with the data
  // that came appended. Once `into` holds kBufferSize bytes the rest is received straight into
  // it and the framing taken out in place; bytes that came in such a receive behind the body
  // are dropped.
  void ReadChunks(AnswerBuffer* into);

  // The peer has closed the connection (a receive gave 0).
  bool SawClose() const { return closed_; }

 private:
  bool Fill();  // false when the peer closed
  // How much one receive straight into `into` asks for, at most `size`: room grows with what
  // has come (a piece is at most what the buffer holds already), never by what the rest is
  // said to be.
  static std::size_t DirectPiece(const AnswerBuffer& into, std::size_t size);
  // Receives up to `size` bytes straight into `into`'s room; false when the peer closed.
  bool ReceiveInto(AnswerBuffer& into, std::size_t size);
  // Moves up to `count` buffered bytes to `into` (or drops them); gives how many.
  std::size_t TakeBuffered(std::size_t count, AnswerBuffer* into);

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;  // kBufferSize bytes, not cleared
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool closed_ = false;
};

// The head of the latest answer, as far as it came.
struct AnswerHead {
  Text status_line;        // as read, without line end
  std::int32_t status = -1;
  HeaderFields headers;
};

// The value of the first header named `name` (compared without regard to case), or nullptr.
const std::string* FindHeader(const HeaderFields& headers, std::string_view name);

// The status code in a status line: its second blank-separated word as a decimal number, -1
// when it is none.
std::int32_t StatusCodeOf(std::string_view status_line);

// The number of a chunk size line: the text before its first ";", blanks trimmed, read as
// hexadecimal; 0 when it is no hexadecimal number. Values beyond 64 bits stay at the maximum.
std::uint64_t ChunkSizeOf(std::string_view size_line);

// Reads one whole answer. `on_headers` gets every header block (interim ones included) as soon
// as it is read. On success the body is appended to `body`; a failing status drops the body
// and throws ServiceError of kind HTTP status. Every other failure throws its ServiceError.
// `head` holds what came of the final head, also when this throws.
void ReadAnswer(BufferedReader& reader, AnswerBuffer& body,
                const std::function<void(const HeaderFields&)>& on_headers, AnswerHead& head);

// A ByteSource over bytes in memory, handing out at most `piece` bytes per receive; the end of
// the bytes reads as the peer's close.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece == 0 ? 1 : piece) {}
  std::size_t Receive(char* into, std::size_t size) override;

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace tolmaro::net
