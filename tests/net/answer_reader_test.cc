// Reading answers from bytes in memory: the body modes, the status table, the closes at every
// place, and the limits that protect against a lying server.
#include "net/answer_reader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolmaro::net {
namespace {

using Kind = ServiceErrorKind;

// What reading an answer gave: the body on success, otherwise the failure.
struct Outcome {
  // True only when ReadAnswer returned normally; after a throw, kind, number and message hold what
  // the ServiceError carried, and otherwise they keep these defaults.
  bool ok = false;
  AnswerBuffer body;
  Kind kind = Kind::kOther;
  std::int32_t number = 0;
  std::string message;
  int header_blocks = 0;
};

// Runs one answer through MemorySource and BufferedReader, with `piece` capping how many bytes
// each receive hands over; the SIZE_MAX default leaves the bytes unsplit. Only ServiceError is
// caught, so any other exception escapes to the test, and the AnswerHead is dropped after the
// call.
Outcome Read(std::string_view bytes, std::size_t piece = SIZE_MAX) {
  MemorySource source(bytes, piece);
  BufferedReader reader(source);
  Outcome outcome;
  AnswerHead head;
  try {
    // The callback only counts header blocks; their fields are not kept here.
    ReadAnswer(reader, outcome.body, [&](const HeaderFields&) { ++outcome.header_blocks; }, head);
    outcome.ok = true;
  } catch (const ServiceError& error) {
    outcome.kind = error.Kind();
    outcome.number = error.Number();
    outcome.message = error.Message();
  }
  return outcome;
}

// Reads the answer whole and in pieces of 1 and 7 bytes; all must agree.
Outcome ReadEveryWay(std::string_view bytes) {
  // Only ok, body and message are compared across the three readings; kind and number come from
  // the whole reading alone.
  Outcome whole = Read(bytes);
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
    Outcome split = Read(bytes, piece);
    EXPECT_EQ(split.ok, whole.ok) << "piece " << piece;
    EXPECT_EQ(split.body, whole.body) << "piece " << piece;
    EXPECT_EQ(split.message, whole.message) << "piece " << piece;
  }
  return whole;
}

// why feeds SCOPED_TRACE, answer holds the raw bytes as sent, and body holds the bytes the buffer
// must end with.
struct BodyCase {
  const char* why;
  std::string answer;
  std::string body;
};

TEST(AnswerReader, ReadsTheBodyInEachOfItsWays) {
  // Built with an explicit length of 14 so the embedded zero bytes stay in the string; the case
  // below expects these bytes back untouched.
  const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\x05\x00", 14);
  // Worked sizes: the size line "A " reads as hex ten, which takes exactly the ten bytes CR, LF, "
  // world" and "!!", so that CR LF lands in the body; "1A" is 26, the whole alphabet; the bare-LF
  // case stops after Content-Length 2, leaving "ay" unread.
  const std::vector<BodyCase> cases = {
      {"chunks joined, size lines, extensions and trailer dropped",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5;name=value\r\nhello\r\nA \r\n\r\n world!!\r\n0\r\nX-Trailer: 1\r\n\r\n",
       "hello\r\n world!!"},
      {"chunked named among other codings, any case, upper-case hex",
       "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, CHUNKED\r\n\r\n1A\r\n"
       "abcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
       "abcdefghijklmnopqrstuvwxyz"},
      {"chunked wins over Content-Length",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\nok\r\n0\r\n\r\n",
       "ok"},
      {"a size line that is no hex number ends the chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\nzz\r\n\r\n", "ok"},
      {"Content-Length: exactly that many bytes, the rest left unread",
       "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n0123456789", "0123"},
      {"Content-Length promises more than comes: the bytes that came",
       "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", "short"},
      {"Content-Length 0: no body", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nignored", ""},
      {"no Content-Length: up to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nto the end",
       "to the end"},
      {"negative Content-Length reads to the close",
       "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nall of it", "all of it"},
      {"Content-Length that is no number reads to the close",
       "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\nall of it", "all of it"},
      {"Content-Length beyond 64 bits reads to the close",
       "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nall", "all"},
      {"a gzip-coded body lands coded",
       "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 14\r\n\r\n" + gzip, gzip},
      {"bytes are not converted, whatever charset is named",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n" +
           std::string("\xf0\xd2\x00\x98", 4),
       std::string("\xf0\xd2\x00\x98", 4)},
      {"204 leaves the buffer empty", "HTTP/1.0 204 No Content\r\n\r\nstray bytes", ""},
      {"201 with a Location succeeds",
       "HTTP/1.0 201 Created\r\nLocation: /new\r\nContent-Length: 2\r\n\r\nok", "ok"},
      {"an empty Location is no redirect",
       "HTTP/1.0 200 OK\r\nLocation:   \r\nContent-Length: 2\r\n\r\nok", "ok"},
      {"299 succeeds", "HTTP/1.0 299 Whatever\r\n\r\nbody", "body"},
      {"status 100 passed over, also twice",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: y\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes",
       "yes"},
      {"a close right after a complete header line ends the head",
       "HTTP/1.0 200 OK\r\nServer: x\r\n", ""},
      {"bare line feeds end lines too", "HTTP/1.0 200 OK\nContent-Length: 2\n\nokay", "ok"},
  };
  // Each case runs through ReadEveryWay, so reading whole, in 1-byte and in 7-byte receives must
  // all succeed with the same body.
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.why);
    Outcome outcome = ReadEveryWay(c.answer);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.body, c.body);
  }
}

// number is the status the error carries: -1 when the status line gives no readable code, 0 for
// failures that are not about a status.
struct FailureCase {
  const char* why;
  std::string answer;
  Kind kind;
  std::int32_t number;
  std::string message;
};

TEST(AnswerReader, FailsByTheStatusTableAndByWhereTheServerClosed) {
  const Kind http = Kind::kHttpStatus;
  const Kind closed = Kind::kConnectionClosed;
  const std::string closed_text = "Connection Closed Gracefully.";
  // For status failures the message is the status line as received, even when it is empty. A close
  // exactly at a line end reports kConnectionClosed, a close inside the status or a header line
  // kOther with "Not Connected". In the last case ChunkSizeOf clamps the oversized size to
  // UINT64_MAX, so the reader keeps waiting for bytes and the close after "abc" decides the
  // outcome.
  const std::vector<FailureCase> cases = {
      {"302 is not followed", "HTTP/1.1 302 Found\r\nLocation: http://x/\r\n\r\n", http, 302,
       "HTTP/1.1 302 Found"},
      {"300", "HTTP/1.0 300 Multiple Choices\r\nContent-Length: 0\r\n\r\n", http, 300,
       "HTTP/1.0 300 Multiple Choices"},
      {"399", "HTTP/1.0 399 Odd\r\n\r\n", http, 399, "HTTP/1.0 399 Odd"},
      {"304 fails as no success", "HTTP/1.0 304 Not Modified\r\n\r\n", http, 304,
       "HTTP/1.0 304 Not Modified"},
      {"200 with a Location is taken as a redirect",
       "HTTP/1.0 200 OK\r\nLocation: /elsewhere\r\nContent-Length: 2\r\n\r\nok", http, 200,
       "HTTP/1.0 200 OK"},
      {"204 with a Location too", "HTTP/1.0 204 No Content\r\nlocation: /x\r\n\r\n", http, 204,
       "HTTP/1.0 204 No Content"},
      {"101", "HTTP/1.1 101 Switching Protocols\r\n\r\n", http, 101,
       "HTTP/1.1 101 Switching Protocols"},
      {"199", "HTTP/1.1 199 Hm\r\n\r\n", http, 199, "HTTP/1.1 199 Hm"},
      {"404 with its body dropped",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", http, 404,
       "HTTP/1.1 404 Not Found"},
      {"500 whose chunked body breaks off: the status still tells",
       "HTTP/1.1 500 Server Error\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", http, 500,
       "HTTP/1.1 500 Server Error"},
      {"599", "HTTP/1.0 599 X\r\n\r\n", http, 599, "HTTP/1.0 599 X"},
      {"600 and beyond", "HTTP/1.0 600 X\r\n\r\n", http, 600, "HTTP/1.0 600 X"},
      {"no number in the status line", "HTTP/1.0 OK\r\n\r\n", http, -1, "HTTP/1.0 OK"},
      {"status line of one word", "garbage\r\nX: y\r\n\r\n", http, -1, "garbage"},
      {"an empty status line", "\r\n\r\n", http, -1, ""},
      {"a number too big for 32 bits", "HTTP/1.0 99999999999 X\r\n\r\n", http, -1,
       "HTTP/1.0 99999999999 X"},
      {"closed before the first byte", "", closed, 0, closed_text},
      {"closed inside the status line", "HTTP/1.0 20", Kind::kOther, 0, "Not Connected"},
      {"closed right after the status line", "HTTP/1.0 200 OK\r\n", closed, 0, closed_text},
      {"closed inside a header line", "HTTP/1.0 200 OK\r\nContent-Le", Kind::kOther, 0,
       "Not Connected"},
      {"closed inside a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", closed, 0, closed_text},
      {"closed before the last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", closed, 0,
       closed_text},
      {"closed inside the trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n", closed, 0,
       closed_text},
      {"a chunk size beyond 64 bits: no allocation, the close is seen",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFF\r\nabc", closed,
       0, closed_text},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    Outcome outcome = ReadEveryWay(c.answer);
    // ASSERT_FALSE returns from the whole test body, so cases after an unexpected success are not
    // checked.
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.number, c.number);
    EXPECT_EQ(outcome.message, c.message);
  }
}

TEST(AnswerReader, ParsesHeaderLines) {
  // Five fields are expected: lines beginning with a blank or tab continue X-Folded instead of
  // starting new fields, a line without a colon still yields a field named by the whole line, and
  // values split only at the first colon.
  MemorySource source(
      "HTTP/1.0 200 OK\r\n"
      "Set-Cookie:   a=b; Path=/  \r\n"
      "X-Folded: first\r\n"
      " second \r\n"
      "\tthird\r\n"
      "NoColon\r\n"
      "X-Empty:\r\n"
      "X-Colons: a:b:c\r\n"
      "\r\n");
  BufferedReader reader(source);
  AnswerBuffer body;
  AnswerHead head;
  std::vector<HeaderFields> blocks;
  // Called without a try block, so any ServiceError here fails the test.
  ReadAnswer(reader, body, [&](const HeaderFields& h) { blocks.push_back(h); }, head);
  ASSERT_EQ(blocks.size(), 1u);
  const HeaderFields& h = blocks[0];
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h[0].name, "Set-Cookie");
  EXPECT_EQ(h[0].value, "a=b; Path=/");
  // Continuation lines are trimmed and joined to the value with one space each.
  EXPECT_EQ(h[1].value, "first second third");
  EXPECT_EQ(h[2].name, "NoColon");
  EXPECT_EQ(h[3].value, "");
  EXPECT_EQ(h[4].value, "a:b:c");
  // FindHeader compares names without regard to case and gives null when no field matches.
  ASSERT_NE(FindHeader(h, "SET-COOKIE"), nullptr);
  EXPECT_EQ(*FindHeader(h, "x-colons"), "a:b:c");
  EXPECT_EQ(head.status, 200);
}

TEST(AnswerReader, HandsEveryHeaderBlockOnInterimOnesAndFailingOnesIncluded) {
  std::vector<std::string> cookies;
  // Records "-" for a block without Set-Cookie, so the vector keeps one entry per block.
  auto collect = [&](const HeaderFields& headers) {
    const std::string* value = FindHeader(headers, "Set-Cookie");
    cookies.push_back(value ? *value : "-");
  };
  MemorySource source(
      "HTTP/1.1 100 Continue\r\nSet-Cookie: a=1\r\n\r\n"
      "HTTP/1.1 404 Not Found\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n");
  BufferedReader reader(source);
  AnswerBuffer body;
  AnswerHead head;
  // The 404 throws, yet by then the callback has seen both the interim block and the failing one,
  // and head.status already holds 404.
  EXPECT_THROW(ReadAnswer(reader, body, collect, head), ServiceError);
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(head.status, 404);
}

TEST(AnswerReader, BoundsTheLengthOfOneLine) {
  // The chunk size line alone is exactly kMaxLineLength bytes before its CR LF, so that length
  // already fails; the status and header lines are longer still by their prefixes.
  const std::string long_value(kMaxLineLength, 'v');
  for (const std::string& answer :
       {"HTTP/1.0 200 " + long_value + "\r\n\r\n",
        "HTTP/1.0 200 OK\r\nX: " + long_value + "\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + long_value + "\r\n"}) {
    // Read once only; the receive size is not varied here.
    Outcome outcome = Read(answer);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.kind, Kind::kOther);
    EXPECT_EQ(outcome.message, "Answer line too long.");
  }
  // A line just within the bound is fine.
  std::string fits = "HTTP/1.0 200 OK\r\nX: " + std::string(kMaxLineLength - 4, 'v') +
                     "\r\nContent-Length: 1\r\n\r\nz";
  // The header line holds 3 + (kMaxLineLength - 4) = kMaxLineLength - 1 bytes before its CR LF,
  // one under the chunk size line that failed above.
  EXPECT_EQ(Read(fits).body, "z");
}

TEST(AnswerReader, BoundsTheWholeHeaderBlock) {
  // Repeats `line` `lines` times, with a CR LF after each.
  auto header_block = [](std::size_t lines, const std::string& line) {
    std::string block;
    for (std::size_t i = 0; i < lines; ++i) block += line + "\r\n";
    return block;
  };
  // Each continuation line is a blank plus these 60000 bytes; since the expected failure is
  // "Answer header too large", each line on its own stays within the line bound and only the
  // joined field, 40 × 60001 = 2400040 bytes, breaks the block bound.
  const std::string folded(60000, 'f');
  struct Case {
    const char* why;
    std::string head;  // the header lines, without the empty line that ends them
    bool fits;
  };
  // Counts: "one line too many" sends kMaxHeaderLines lines of X: y plus Content-Length, one more
  // than the fitting case. The block cases use 50000-byte lines (3 + 49997), kMaxHeaderBytes /
  // 50000 + 1 of them, which alone pass kMaxHeaderBytes; and 32768-byte lines, one fewer than fit
  // in kMaxHeaderBytes, leaving a line's worth of room for the CR LFs and the rest.
  const std::vector<Case> cases = {
      {"40 continuation lines of 60,000 bytes each",
       "X-Folded: start\r\n" + header_block(40, " " + folded), false},
      // The Content-Length line below is one of the lines.
      {"one line too many", header_block(kMaxHeaderLines, "X: y"), false},
      {"as many lines as allowed", header_block(kMaxHeaderLines - 1, "X: y"), true},
      {"lines within the line limit that together exceed the block limit",
       header_block(kMaxHeaderBytes / 50000 + 1, "X: " + std::string(49997, 'v')), false},
      {"lines that together come close to the block limit",
       header_block(kMaxHeaderBytes / 32768 - 1, "X: " + std::string(32765, 'v')), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Every case shares this status line and a two-byte body, so success means the head was read
    // to its end.
    Outcome outcome = Read("HTTP/1.0 200 OK\r\n" + c.head + "Content-Length: 2\r\n\r\nok");
    if (c.fits) {
      ASSERT_TRUE(outcome.ok) << outcome.message;
      EXPECT_EQ(outcome.body, "ok");
    } else {
      ASSERT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.kind, Kind::kOther);
      // Size limits are not status failures, so number stays 0.
      EXPECT_EQ(outcome.number, 0);
      EXPECT_EQ(outcome.message, "Answer header too large.");
    }
  }
}

TEST(AnswerReader, MemoryFollowsTheBytesThatCameNotTheAnnouncedSize) {
  // Each announced size is far beyond the 1000 bytes that follow.
  for (std::string announced : {"Content-Length: 9223372036854775807",
                                       "Content-Length: 1073741824000",
                                       "Transfer-Encoding: chunked"}) {
    SCOPED_TRACE(announced);
    std::string answer = "HTTP/1.0 200 OK\r\n" + announced + "\r\n\r\n";
    // The chunked case announces one huge chunk in hex before the bytes.
    if (announced.find("chunked") != std::string::npos) answer += "7FFFFFFFFFFFFFFF\r\n";
    answer += std::string(1000, 'x');
    Outcome outcome = Read(answer);
    // Staying under 1 MiB shows the buffer grew with the 1000 bytes that came, not with the size
    // announced.
    EXPECT_LT(outcome.body.capacity(), 1u << 20);
    // A Content-Length short of its promise gives the bytes that came; the chunked case ends with
    // a close inside its chunk, a failure.
    if (outcome.ok) {
      EXPECT_EQ(outcome.body, std::string(1000, 'x'));
    } else {
      EXPECT_EQ(outcome.kind, Kind::kConnectionClosed);
    }
  }
  // Past some MiB too: what a lying server announces never turns into room ahead.
  const std::string body(9 << 20, 'b');
  // Bodies of 9 MiB read in 64 KiB receives, under sizes announced far above them.
  for (std::string head :
       {"Content-Length: 8589934592\r\n\r\n", "Content-Length: 1152921504606846976\r\n\r\n",
        "Transfer-Encoding: chunked\r\n\r\n1000000000\r\n"}) {
    SCOPED_TRACE(head);
    Outcome outcome = Read("HTTP/1.0 200 OK\r\n" + head + body, 64 * 1024);
    // For 9 MiB the bound is 2 × 9437184 + 4194304 = 23068672 bytes: room for growth by doubling
    // plus slack, never the announced size.
    EXPECT_LE(outcome.body.capacity(), 2 * body.size() + (std::size_t{4} << 20));
    // The size is checked only on success, since the chunked case fails when the bytes stop inside
    // its chunk.
    if (outcome.ok) {
      EXPECT_EQ(outcome.body.size(), body.size());
    }
  }
}

TEST(AnswerReader, LargeBodiesArriveWhole) {
  // Large runs go from the source straight into the buffer, which moves from the heap into a
  // growable block on the way; the bytes must still be exactly those that came, and a run
  // must stop where its length says, also when more bytes follow at once.
  std::string body(6 * 1024 * 1024 + 7, '\0');
  // Each byte mixes its position (i * 7) with its 4096-byte block number (i >> 12), so bytes
  // copied from a wrong offset or repeated generally differ from the expected ones.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + (i >> 12));
  // Builds a chunked answer from body: upper-case hex size lines (%zX), the optional extension on
  // each size line, a last chunk of 0, and the optional trailer before the final empty line.
  auto chunks_of = [&](std::size_t size, const char* extension = "", const char* trailer = "") {
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += size) {
      // The last chunk takes what remains: 6291463 bytes in chunks of 100000 give 62 full chunks
      // and one of 91463.
      std::size_t n = std::min<std::size_t>(size, body.size() - at);
      char size_line[64];
      std::snprintf(size_line, sizeof size_line, "%zX%s\r\n", n, extension);
      chunked += size_line + body.substr(at, n) + "\r\n";
    }
    return chunked + "0\r\n" + trailer + "\r\n";
  };
  // Ends without CR LF, so each case adds the line end and the empty line itself.
  const std::string length = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size());
  struct Case {
    const char* why;
    std::string answer;
    std::string expected;
    std::size_t odd_piece = 4096;  // receives this small split the framing at every place
  };
  // The case with bytes behind the answer reads in 7-byte receives, splitting every size line,
  // extension and trailer; the other cases use the 4096 default.
  const std::vector<Case> cases = {
      {"Content-Length", length + "\r\n\r\n" + body, body},
      {"Content-Length promising twice what comes",
       "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(2 * body.size()) + "\r\n\r\n" + body,
       body},
      {"Content-Length with more bytes behind the body",
       length + "\r\n\r\n" + body + "trailing bytes", body},
      {"chunked, chunks smaller than the reader's buffer", chunks_of(100000), body},
      {"chunked, chunks larger than the reader's buffer", chunks_of(1000003), body},
      {"chunked, small chunks with extensions and a trailer, framing split across receives",
       chunks_of(1000, ";name=value", "X-Trailer: 1\r\n") + "bytes behind the answer", body, 7},
      {"to the close", "HTTP/1.0 200 OK\r\n\r\n" + body, body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case is read split into odd_piece receives and unsplit.
    for (std::size_t piece : {c.odd_piece, SIZE_MAX}) {
      Outcome outcome = Read(c.answer, piece);
      ASSERT_TRUE(outcome.ok) << outcome.message;
      // Compared with == inside EXPECT_TRUE, so a failure prints only the size instead of
      // megabytes of body as EXPECT_EQ would.
      EXPECT_TRUE(outcome.body == c.expected) << "body of " << outcome.body.size() << " bytes differs";
    }
  }
}

TEST(AnswerReader, ChunkSizeAndStatusCodeParsing) {
  // Hex digits in either case, blanks around them and an extension after ';' are allowed: "1f" and
  // "1F" are 31. An empty text, a 0x prefix or a sign gives 0, and 17 hex digits, here 2^64, clamp
  // to UINT64_MAX.
  EXPECT_EQ(ChunkSizeOf("1f"), 31u);
  EXPECT_EQ(ChunkSizeOf("  1F ; ext=1"), 31u);
  EXPECT_EQ(ChunkSizeOf(""), 0u);
  EXPECT_EQ(ChunkSizeOf("0x10"), 0u);
  EXPECT_EQ(ChunkSizeOf("-1"), 0u);
  EXPECT_EQ(ChunkSizeOf("10000000000000000"), UINT64_MAX);
  // StatusCodeOf reads the word after the first blanks: extra blanks are skipped and nothing needs
  // to follow the code, while a word that is not all digits, or no second word, gives -1.
  EXPECT_EQ(StatusCodeOf("HTTP/1.0 200 OK"), 200);
  EXPECT_EQ(StatusCodeOf("HTTP/1.0  404  Not Found"), 404);
  EXPECT_EQ(StatusCodeOf("HTTP/1.0 200"), 200);
  EXPECT_EQ(StatusCodeOf("HTTP/1.0 2OO OK"), -1);
  EXPECT_EQ(StatusCodeOf("HTTP/1.0"), -1);
}

// Where a cut falls in an answer decides the outcome. Each answer below is cut after every
// byte; `expect` names the outcome for each cut length.
enum class Expect { kClosed, kNotConnected, kBodySoFar, kWholeBody };

// For each cut from 0 to the full length, the prefix is read and checked against expect(cut);
// body_at is called only for kBodySoFar, so a test whose expect never returns that may pass
// nullptr.
void CheckEveryCut(const std::string& answer, const std::string& full_body,
                   const std::function<Expect(std::size_t)>& expect,
                   const std::function<std::string(std::size_t)>& body_at) {
  for (std::size_t cut = 0; cut <= answer.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    // Receives of 3 bytes make the cut fall sometimes on a receive boundary and sometimes inside
    // one.
    Outcome outcome = Read(std::string_view(answer).substr(0, cut), 3);
    switch (expect(cut)) {
      case Expect::kClosed:
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.kind, Kind::kConnectionClosed);
        EXPECT_EQ(outcome.message, "Connection Closed Gracefully.");
        break;
      case Expect::kNotConnected:
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.kind, Kind::kOther);
        EXPECT_EQ(outcome.message, "Not Connected");
        break;
      case Expect::kBodySoFar:
        ASSERT_TRUE(outcome.ok) << outcome.message;
        EXPECT_EQ(outcome.body, body_at(cut));
        break;
      case Expect::kWholeBody:
        ASSERT_TRUE(outcome.ok) << outcome.message;
        EXPECT_EQ(outcome.body, full_body);
        break;
    }
  }
}

TEST(AnswerReader, ChunkedAnswerCutAtEveryByte) {
  const std::string status = "HTTP/1.1 200 OK\r\n";
  const std::string headers = "Transfer-Encoding: chunked\r\nServer: s\r\n\r\n";
  const std::string chunks = "5;x\r\nhello\r\n6\r\n world\r\n0\r\nT: 1\r\n\r\n";
  const std::string answer = status + headers + chunks;
  // Ends of complete header lines (a close there ends the head; the chunks then never come).
  const std::size_t te_end = status.size() + headers.find('\n') + 1;
  // Worked: the status line is 17 bytes and "Transfer-Encoding: chunked" with CR LF 28, so te_end
  // is 45; "Server: s" with CR LF adds 11, giving server_end 56; the empty line makes head_end 58.
  const std::size_t server_end = status.size() + headers.find('\n', te_end - status.size()) + 1;
  const std::size_t head_end = status.size() + headers.size();
  CheckEveryCut(
      answer, "hello world",
      [&](std::size_t cut) {
        // A close at 0 or right after the status line is a close at a line boundary.
        if (cut == 0 || cut == status.size()) return Expect::kClosed;
        if (cut < status.size()) return Expect::kNotConnected;
        // Any cut from 18 to 57 other than 45 and 56 falls inside a header line, the empty line's
        // CR included.
        if (cut < head_end && cut != te_end && cut != server_end)
          return Expect::kNotConnected;  // inside a header line
        // A cut at a header line end, or anywhere in the chunks, leaves the chunked body
        // unfinished, so only the full answer succeeds.
        return cut == answer.size() ? Expect::kWholeBody : Expect::kClosed;
      },
      nullptr);
}

// The same walk with Content-Length framing, where a body shorter than announced is no failure.
TEST(AnswerReader, ContentLengthAnswerCutAtEveryByte) {
  const std::string status = "HTTP/1.0 200 OK\r\n";
  const std::string headers = "Content-Length: 10\r\nServer: s\r\n\r\n";
  const std::string body = "0123456789";
  const std::string answer = status + headers + body;
  const std::size_t cl_end = status.size() + headers.find('\n') + 1;
  // Worked: status 17 bytes and "Content-Length: 10" with CR LF 20, so cl_end is 37, server_end 48
  // and head_end 50; a cut at 55 expects "01234".
  const std::size_t server_end = status.size() + headers.find('\n', cl_end - status.size()) + 1;
  const std::size_t head_end = status.size() + headers.size();
  CheckEveryCut(
      answer, body,
      [&](std::size_t cut) {
        if (cut == 0 || cut == status.size()) return Expect::kClosed;
        if (cut < status.size()) return Expect::kNotConnected;
        // A close after a complete header line: the head ends, the body is what came (none).
        if (cut == cl_end || cut == server_end) return Expect::kBodySoFar;
        if (cut < head_end) return Expect::kNotConnected;
        // From head_end on, the body is what came, up to all ten bytes at the full length of 60.
        return Expect::kBodySoFar;
      },
      [&](std::size_t cut) { return cut <= head_end ? std::string() : body.substr(0, cut - head_end); });
}

}  // namespace
}  // namespace tolmaro::net
