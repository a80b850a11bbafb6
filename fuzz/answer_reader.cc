// fuzz-libs: tolmaro_net
// The answer reader on arbitrary bytes. Beyond not crashing:
//  - the outcome (body or failure) does not depend on how the bytes are split into receives;
//  - a successful body is never longer than the input, and without chunks it is a run of bytes
//    that stands in the input as it is;
//  - the input taken as a body, sent in chunks whose sizes the input picks, reads back whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "net/answer_reader.h"

namespace {

using tolmaro::net::AnswerBuffer;
using tolmaro::net::AnswerHead;
using tolmaro::net::BufferedReader;
using tolmaro::net::FindHeader;
using tolmaro::net::HeaderFields;
using tolmaro::net::MemorySource;
using tolmaro::net::ServiceError;

struct Outcome {
  bool ok = false;
  AnswerBuffer body;
  std::string failure;
  bool chunked = false;
};

Outcome Read(std::string_view bytes, std::size_t piece) {
  MemorySource source(bytes, piece);
  BufferedReader reader(source);
  Outcome outcome;
  AnswerHead head;
  try {
    tolmaro::net::ReadAnswer(reader, outcome.body, [](const HeaderFields&) {}, head);
    outcome.ok = true;
  } catch (const ServiceError& error) {
    outcome.failure = std::to_string(static_cast<int>(error.Kind())) + " " +
                      std::to_string(error.Number()) + " " + error.Message();
  }
  const std::string* coding = FindHeader(head.headers, "Transfer-Encoding");
  outcome.chunked = coding != nullptr;
  return outcome;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string Hex(std::size_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Outcome whole = Read(bytes, SIZE_MAX);
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
  const Outcome split = Read(bytes, piece);
  Check(whole.ok == split.ok);
  Check(whole.body == split.body || !whole.ok);
  Check(whole.failure == split.failure);
  if (whole.ok) {
    Check(whole.body.size() <= size);
    if (!whole.chunked && !whole.body.empty())
      Check(bytes.find(whole.body) != std::string_view::npos);
  }

  // Round trip through chunks: each input byte (cycled) gives the size of the next chunk.
  std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::size_t at = 0;
  for (std::size_t i = 0; at < size; ++i) {
    std::size_t chunk = 1 + data[i % size] % 32;
    if (chunk > size - at) chunk = size - at;
    answer += Hex(chunk) + (i % 3 == 0 ? ";ext=1" : "") + "\r\n";
    answer.append(bytes.substr(at, chunk));
    answer += "\r\n";
    at += chunk;
  }
  answer += "0\r\n\r\n";
  const Outcome round = Read(answer, piece);
  Check(round.ok);
  Check(round.body == bytes);
  return 0;
}
