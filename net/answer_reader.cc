#include "net/answer_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "net/ascii_text.h"

namespace tolmaro::net {

namespace {

ServiceError ClosedGracefully() {
  return ServiceError(ServiceErrorKind::kConnectionClosed, 0, "Connection Closed Gracefully.");
}

ServiceError NotConnected() { return ServiceError(ServiceErrorKind::kOther, 0, "Not Connected"); }

// Content-Length as a decimal number with an optional sign; -1 when it is none, negative or
// beyond 63 bits.
std::int64_t ContentLengthOf(const HeaderFields& headers) {
  const std::string* value = FindHeader(headers, "Content-Length");
  if (value == nullptr) return -1;
  std::string_view text = *value;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::optional<std::uint64_t> number =
      ParseDecimal(text, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  return number ? static_cast<std::int64_t>(*number) : -1;
}

}  // namespace

ServiceError LineTooLong() {
  return ServiceError(ServiceErrorKind::kOther, 0, "Answer line too long.");
}

ServiceError HeaderTooLarge() {
  return ServiceError(ServiceErrorKind::kOther, 0, "Answer header too large.");
}

BufferedReader::BufferedReader(ByteSource& source)
    : source_(source), buffer_(new char[kBufferSize]) {}

bool BufferedReader::Fill() {
  if (closed_) return false;
  begin_ = 0;
  end_ = source_.Receive(buffer_.get(), kBufferSize);
  if (end_ == 0) closed_ = true;
  return end_ > 0;
}

BufferedReader::Line BufferedReader::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) return any ? Line::kClosedInside : Line::kClosedBeforeFirstByte;
    const char* start = buffer_.get() + begin_;
    std::size_t available = end_ - begin_;
    const void* found = std::memchr(start, '\n', available);
    std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - start)
                             : available;
    if (line.size() + take > kMaxLineLength) throw LineTooLong();
    line.append(start, take);
    any = true;
    if (found) {
      begin_ += take + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return Line::kRead;
    }
    begin_ = end_;
  }
}

std::size_t BufferedReader::DirectPiece(const AnswerBuffer& into, std::size_t size) {
  return std::min({size, kDirectPiece, std::max(kBufferSize, into.size())});
}

bool BufferedReader::ReceiveInto(AnswerBuffer& into, std::size_t size) {
  if (closed_) return false;
  const std::size_t piece = DirectPiece(into, size);
  char* room = into.RoomFor(piece);
  const std::size_t got = source_.Receive(room, piece);
  if (got == 0) {
    closed_ = true;
    return false;
  }
  into.Commit(got);
  return true;
}

std::size_t BufferedReader::TakeBuffered(std::size_t count, AnswerBuffer* into) {
  const std::size_t take = std::min(end_ - begin_, count);
  if (into != nullptr) into->append(buffer_.get() + begin_, take);
  begin_ += take;
  return take;
}

std::uint64_t BufferedReader::ReadBytes(std::uint64_t count, AnswerBuffer* into) {
  auto piece = [](std::uint64_t left) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(left, SIZE_MAX));
  };
  std::uint64_t done = TakeBuffered(piece(count), into);
  while (done < count) {
    const std::uint64_t left = count - done;
    if (into != nullptr && left >= kBufferSize) {
      // A large run: from the connection into the answer, without a stop in between.
      const std::size_t before = into->size();
      if (!ReceiveInto(*into, piece(left))) break;
      done += into->size() - before;
      continue;
    }
    if (begin_ == end_ && !Fill()) break;
    done += TakeBuffered(piece(left), into);
  }
  return done;
}

void BufferedReader::ReadToClose(AnswerBuffer* into) {
  TakeBuffered(SIZE_MAX, into);
  if (into == nullptr) {
    while (Fill()) begin_ = end_;
    return;
  }
  while (ReceiveInto(*into, SIZE_MAX)) {
  }
}

namespace {

// The framing of a chunked body, walked over its bytes window by window as they come; it keeps
// its place (and a line begun) from one window to the next.
class ChunkWalk {
 public:
  bool Done() const { return at_ == At::kDone; }

  struct Step {
    std::size_t walked;   // bytes of the window passed over
    std::size_t written;  // chunk data written to `to`
  };

  // Walks over [from, end) up to the end of the trailer at most. The chunk data goes to `to`
  // (dropped when it is null), which may lie in the same memory as the window, at or before
  // `from`: the data then closes up over the framing in place.
  Step Walk(const char* from, const char* end, char* to) {
    const char* at = from;
    char* out = to;
    while (at < end && at_ != At::kDone) {
      if (at_ == At::kData) {
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>(left_, static_cast<std::size_t>(end - at)));
        if (out != nullptr) {
          if (out != at) std::memmove(out, at, take);
          out += take;
        }
        at += take;
        left_ -= take;
        if (left_ == 0) at_ = At::kDataEnd;
        continue;
      }
      // A line: a size line, the line end after a chunk's data, or a trailer line.
      const std::size_t available = static_cast<std::size_t>(end - at);
      const void* found = std::memchr(at, '\n', available);
      const std::size_t take =
          found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - at)
                           : available;
      if (line_.size() + take > kMaxLineLength) throw LineTooLong();
      line_.append(at, take);
      at += take;
      if (found == nullptr) break;
      ++at;
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      switch (at_) {
        case At::kSizeLine:
          left_ = ChunkSizeOf(line_);
          at_ = left_ == 0 ? At::kTrailer : At::kData;
          break;
        case At::kDataEnd:
          at_ = At::kSizeLine;
          break;
        default:  // At::kTrailer
          if (line_.empty()) at_ = At::kDone;
          break;
      }
      line_.clear();
    }
    return {static_cast<std::size_t>(at - from),
            out != nullptr ? static_cast<std::size_t>(out - to) : 0};
  }

 private:
  enum class At { kSizeLine, kData, kDataEnd, kTrailer, kDone };
  At at_ = At::kSizeLine;
  std::uint64_t left_ = 0;  // data bytes of the current chunk still to come
  std::string line_;        // the part of the current line walked so far
};

}  // namespace

void BufferedReader::ReadChunks(AnswerBuffer* into) {
  ChunkWalk walk;
  for (;;) {
    if (begin_ < end_) {
      const std::size_t available = end_ - begin_;
      char* to = into != nullptr ? into->RoomFor(available) : nullptr;
      const ChunkWalk::Step step = walk.Walk(buffer_.get() + begin_, buffer_.get() + end_, to);
      begin_ += step.walked;
      if (into != nullptr) into->Commit(step.written);
      if (walk.Done()) return;
      continue;
    }
    if (into != nullptr && into->size() >= kBufferSize && !closed_) {
      // A large body: each receive lands in the answer's room, and the walk moves the data
      // over the framing there, so the bytes are not copied out of a buffer of the reader's.
      const std::size_t piece = DirectPiece(*into, kChunkedPiece);
      char* room = into->RoomFor(piece);
      const std::size_t got = source_.Receive(room, piece);
      if (got == 0) {
        closed_ = true;
        throw ClosedGracefully();
      }
      const ChunkWalk::Step step = walk.Walk(room, room + got, room);
      into->Commit(step.written);
      if (walk.Done()) return;
      continue;
    }
    if (!Fill()) throw ClosedGracefully();
  }
}

const std::string* FindHeader(const HeaderFields& headers, std::string_view name) {
  for (const HeaderField& field : headers)
    if (EqualsNoCase(field.name, name)) return &field.value;
  return nullptr;
}

std::int32_t StatusCodeOf(std::string_view status_line) {
  // Skip the first word and the blanks after it.
  std::size_t at = status_line.find_first_not_of(' ');
  if (at == std::string_view::npos) return -1;
  at = status_line.find(' ', at);
  if (at == std::string_view::npos) return -1;
  at = status_line.find_first_not_of(' ', at);
  if (at == std::string_view::npos) return -1;
  std::size_t end = status_line.find(' ', at);
  std::string_view word = status_line.substr(at, end == std::string_view::npos ? end : end - at);
  bool negative = false;
  if (word.front() == '+' || word.front() == '-') {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  const std::optional<std::uint64_t> number =
      ParseDecimal(word, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()));
  if (!number) return -1;
  const auto code = static_cast<std::int32_t>(*number);
  return negative ? -code : code;
}

std::uint64_t ChunkSizeOf(std::string_view size_line) {
  std::string_view text = TrimSpaceAndControl(size_line.substr(0, size_line.find(';')));
  if (text.empty()) return 0;
  std::uint64_t size = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    if (size > (std::numeric_limits<std::uint64_t>::max() >> 4))
      size = std::numeric_limits<std::uint64_t>::max();
    else
      size = (size << 4) | static_cast<std::uint64_t>(digit);
  }
  return size;
}

namespace {

void ReadHead(BufferedReader& reader, AnswerHead& head) {
  head = AnswerHead{};
  switch (reader.ReadLine(head.status_line)) {
    case BufferedReader::Line::kRead: break;
    case BufferedReader::Line::kClosedBeforeFirstByte: throw ClosedGracefully();
    case BufferedReader::Line::kClosedInside: throw NotConnected();
  }
  head.status = StatusCodeOf(head.status_line);
  std::string line;
  std::size_t lines = 0;
  std::size_t bytes = 0;
  for (;;) {
    BufferedReader::Line got = reader.ReadLine(line);
    if (got == BufferedReader::Line::kClosedInside) throw NotConnected();
    if (got == BufferedReader::Line::kClosedBeforeFirstByte) {
      // Right after the status line: nothing came. After a complete header line: the header
      // block ends there.
      if (head.headers.empty()) throw ClosedGracefully();
      return;
    }
    if (line.empty()) return;
    bytes += line.size();
    if (++lines > kMaxHeaderLines || bytes > kMaxHeaderBytes) throw HeaderTooLarge();
    if (IsSpaceOrTab(line.front()) && !head.headers.empty()) {
      std::string_view more = TrimSpaceAndControl(line);
      std::string& value = head.headers.back().value;
      if (!more.empty()) {
        if (!value.empty()) value += ' ';
        value.append(more);
      }
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      head.headers.push_back({line, std::string()});
    } else {
      head.headers.push_back(
          {line.substr(0, colon),
           std::string(TrimSpaceAndControl(std::string_view(line).substr(colon + 1)))});
    }
  }
}

// Reads the body by the headers' way into `out`, or drops it when `out` is null.
void ReadBody(BufferedReader& reader, const HeaderFields& headers, AnswerBuffer* out) {
  const std::string* coding = FindHeader(headers, "Transfer-Encoding");
  if (coding != nullptr && ContainsNoCase(*coding, "chunked")) {
    reader.ReadChunks(out);
    return;
  }
  std::int64_t length = ContentLengthOf(headers);
  if (length > 0) {
    reader.ReadBytes(static_cast<std::uint64_t>(length), out);  // a short body is kept
    return;
  }
  if (length == 0) return;
  reader.ReadToClose(out);
}

}  // namespace

void ReadAnswer(BufferedReader& reader, AnswerBuffer& body,
                const std::function<void(const HeaderFields&)>& on_headers, AnswerHead& head) {
  do {
    ReadHead(reader, head);
    on_headers(head.headers);
  } while (head.status == 100);

  const std::int32_t status = head.status;
  const std::string* location = FindHeader(head.headers, "Location");
  bool failed;
  if (status >= 300 && status <= 399 && status != 304) {
    failed = true;  // a redirect, not followed
  } else if (status != 201 && location != nullptr && !location->empty()) {
    failed = true;  // taken as a redirect
  } else if (status == 204) {
    return;  // success, no body
  } else {
    failed = !(status >= 200 && status <= 299);
  }
  if (!failed) {
    ReadBody(reader, head.headers, &body);
    return;
  }
  // The body of a failing answer is read off and dropped. What goes wrong while doing so does
  // not hide the status: the user learns what the server answered.
  try {
    ReadBody(reader, head.headers, nullptr);
  } catch (const ServiceError&) {
  }
  throw ServiceError(ServiceErrorKind::kHttpStatus, status, head.status_line);
}

std::size_t MemorySource::Receive(char* into, std::size_t size) {
  std::size_t take = std::min({size, piece_, bytes_.size()});
  if (take == 0) return 0;
  std::memcpy(into, bytes_.data(), take);
  bytes_.remove_prefix(take);
  return take;
}

}  // namespace tolmaro::net
