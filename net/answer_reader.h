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

#include "net/cookie_store.h"
#include "net/service_client.h"
#include "net/socket.h"

namespace tolmaro::net {

// The longest status or header line (without its line feed) that an answer may hold. A longer
// one fails the post with LineTooLong() instead of growing without limit.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;

// kind kOther, number 0, "Answer line too long.".
ServiceError LineTooLong();

// A buffered reader over a ByteSource: lines up to a line feed and blocks of bytes.
class BufferedReader {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  enum class Line { kRead, kClosedBeforeFirstByte, kClosedInside };

  explicit BufferedReader(ByteSource& source);

  // Reads the bytes up to a line feed into `line`, without the line feed and without one
  // carriage return right before it.
  Line ReadLine(std::string& line);

  // Hands up to `count` bytes to `sink` in pieces, as they come; gives the number handed over,
  // less than `count` only when the peer closed the connection first.
  std::uint64_t ReadBytes(std::uint64_t count,
                          const std::function<void(const char*, std::size_t)>& sink);

  // Hands every byte up to the close of the connection to `sink`.
  void ReadToClose(const std::function<void(const char*, std::size_t)>& sink);

  // The peer has closed the connection (a receive gave 0).
  bool SawClose() const { return closed_; }

 private:
  bool Fill();  // false when the peer closed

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

// Compares ASCII texts without regard to case.
bool EqualsNoCase(std::string_view a, std::string_view b);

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
