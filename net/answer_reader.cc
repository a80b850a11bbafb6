#include "net/answer_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace tolmaro::net {

namespace {

ServiceError ClosedGracefully() {
  return ServiceError(ServiceErrorKind::kConnectionClosed, 0, "Connection Closed Gracefully.");
}

ServiceError NotConnected() { return ServiceError(ServiceErrorKind::kOther, 0, "Not Connected"); }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }


bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// Content-Length as a signed decimal number; nullopt-like -1 when it is none (or too big).
std::int64_t ContentLengthOf(const HeaderFields& headers) {
  const std::string* value = FindHeader(headers, "Content-Length");
  if (value == nullptr) return -1;
  std::string_view text = *value;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return -1;
  std::int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    if (number > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return -1;
    number = number * 10 + (c - '0');
  }
  return negative ? -1 : number;
}

// Appends to the answer buffer. Capacity grows with the bytes that have come, never with what
// the server announces; only once kTrustAfter bytes of a body with an announced length have
// actually come is room for the announced rest taken in one step, which saves the copies (and
// the doubled peak) of growing a large buffer piece by piece.
class BodySink {
 public:
  static constexpr std::size_t kTrustAfter = 4 * 1024 * 1024;

  BodySink(AnswerBuffer* out, std::uint64_t announced) : out_(out), announced_(announced) {}

  void operator()(const char* data, std::size_t size) {
    if (out_ == nullptr) return;  // the body of a failing answer is dropped
    std::size_t need = out_->size() + size;
    if (need > out_->capacity()) {
      // Geometric growth; past 1 MiB by four, which copies less (untouched room costs no
      // resident memory, so the peak stays what the copies touch).
      std::size_t factor = out_->capacity() >= (std::size_t{1} << 20) ? 4 : 2;
      std::size_t target = std::max(need, out_->capacity() * factor);
      if (announced_ > 0 && need >= kTrustAfter && announced_ >= need &&
          announced_ <= out_->max_size() / 2) {
        try {
          out_->reserve(static_cast<std::size_t>(announced_));
          announced_ = 0;  // once only
        } catch (const std::bad_alloc&) {
          announced_ = 0;
        }
      }
      if (need > out_->capacity()) out_->reserve(target);
    }
    out_->append(data, size);
  }

 private:
  AnswerBuffer* out_;
  std::uint64_t announced_;
};

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

ServiceError LineTooLong() {
  return ServiceError(ServiceErrorKind::kOther, 0, "Answer line too long.");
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

std::uint64_t BufferedReader::ReadBytes(
    std::uint64_t count, const std::function<void(const char*, std::size_t)>& sink) {
  std::uint64_t done = 0;
  while (done < count) {
    if (begin_ == end_ && !Fill()) break;
    std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(end_ - begin_, count - done));
    sink(buffer_.get() + begin_, take);
    begin_ += take;
    done += take;
  }
  return done;
}

void BufferedReader::ReadToClose(const std::function<void(const char*, std::size_t)>& sink) {
  for (;;) {
    if (begin_ == end_ && !Fill()) return;
    sink(buffer_.get() + begin_, end_ - begin_);
    begin_ = end_;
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
  if (word.empty()) return -1;
  std::int64_t number = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
    if (number > std::numeric_limits<std::int32_t>::max()) return -1;
  }
  return static_cast<std::int32_t>(negative ? -number : number);
}

std::uint64_t ChunkSizeOf(std::string_view size_line) {
  std::string_view text = Trim(size_line.substr(0, size_line.find(';')));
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
    if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
      std::string_view more = Trim(line);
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
      head.headers.push_back({line.substr(0, colon),
                              std::string(Trim(std::string_view(line).substr(colon + 1)))});
    }
  }
}

// Reads the body by the headers' way, handing it to `sink`.
void ReadBody(BufferedReader& reader, const HeaderFields& headers, AnswerBuffer* out) {
  const std::string* coding = FindHeader(headers, "Transfer-Encoding");
  if (coding != nullptr && ContainsNoCase(*coding, "chunked")) {
    BodySink sink(out, 0);
    std::string line;
    for (;;) {
      if (reader.ReadLine(line) != BufferedReader::Line::kRead) throw ClosedGracefully();
      std::uint64_t size = ChunkSizeOf(line);
      if (size == 0) break;
      if (reader.ReadBytes(size, std::ref(sink)) < size) throw ClosedGracefully();
      if (reader.ReadLine(line) != BufferedReader::Line::kRead) throw ClosedGracefully();
    }
    do {
      if (reader.ReadLine(line) != BufferedReader::Line::kRead) throw ClosedGracefully();
    } while (!line.empty());
    return;
  }
  std::int64_t length = ContentLengthOf(headers);
  if (length > 0) {
    BodySink sink(out, static_cast<std::uint64_t>(length));
    reader.ReadBytes(static_cast<std::uint64_t>(length), std::ref(sink));  // a short body is kept
    return;
  }
  if (length == 0) return;
  BodySink sink(out, 0);
  reader.ReadToClose(std::ref(sink));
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
