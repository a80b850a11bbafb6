// The service exchange end to end against the scripted server on loopback, and the pieces of a
// request (form encoding, endpoint, head) on their own.
#include "net/service_client.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/request.h"
#include "net/socket.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_socket.h"

namespace tolmaro::net {
namespace {

using namespace std::chrono_literals;
using test::Script;
using test::ScriptedServer;

// ---------------------------------------------------------------- form encoding

TEST(FormEncoding, EncodesValues) {
  struct Case {
    const char* why;
    Text value;
    Text encoded;
  };
  // Spaces become %20 rather than plus, and the form separators & = + and the marked characters
  // are escaped with upper-case hex, while a long run of punctuation passes through untouched.
  // Input bytes above 0x7F are read as single-byte code page characters and sent as
  // percent-escaped UTF-8, so one input byte can grow into two or three escapes, as 0x98 gives
  // %C2%98.
  const std::vector<Case> cases = {
      {"Cyrillic and a blank", "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!",
       "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82,%20%D0%BC%D0%B8%D1%80!"},
      {"separators of the form", "a&b=c+d", "a%26b%3Dc%2Bd"},
      {"Yo and a percent sign", "\xa8\xeb\xea\xe0 100%", "%D0%81%D0%BB%D0%BA%D0%B0%20100%25"},
      {"the other marked characters", "x*y#z<>[1]", "x%2Ay%23z%3C%3E%5B1%5D"},
      {"a language code", "zh-CN", "zh-CN"},
      {"empty", "", ""},
      {"punctuation that stays", "-._~!?,;:/'()@$^`{|}\\\"", "-._~!?,;:/'()@$^`{|}\\\""},
      {"controls and DEL", std::string("\x00\x01\t\r\n\x1f\x7f", 7), "%00%01%09%0D%0A%1F\x7f"},
      {"0x98, unassigned in the code page, read as U+0098", "\x98", "%C2%98"},
      {"other bytes above 0x7F: euro sign, no-break space, ya", "\x88\xa0\xff",
       "%E2%82%AC%C2%A0%D1%8F"},
  };
  for (const Case& c : cases) {
    // Streaming why into the expectation names the failing row, since every row reports from this
    // one line.
    EXPECT_EQ(EncodeFormValue(c.value), c.encoded) << c.why;
  }
}

TEST(FormEncoding, BuildsTheBody) {
  struct Case {
    const char* why;
    FieldList fields;
    Text body;
  };
  // Each line is split at its first equals sign and only the part after it is encoded, while the
  // key stays as written; lines are joined with & in list order. A line with no equals sign is
  // copied unchanged, and an empty list gives an empty body rather than a lone separator.
  const std::vector<Case> cases = {
      {"the translation form",
       {"ie=UTF-8", "text=\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!", "tl=en", "sl=ru", "client=x"},
       "ie=UTF-8&text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82,%20%D0%BC%D0%B8%D1%80!&tl=en&sl=ru"
       "&client=x"},
      {"empty list", {}, ""},
      {"one line", {"q=a b"}, "q=a%20b"},
      {"an empty value in the middle", {"ie=UTF-8", "text=", "tl=en"}, "ie=UTF-8&text=&tl=en"},
      {"split at the first equals sign", {"q=a=b"}, "q=a%3Db"},
      {"a line without equals sign stays as it is", {"a b", "k=v"}, "a b&k=v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildFormBody(c.fields), c.body) << c.why;
  }
  // 94 is the Content-Length the wire test below expects for the same fields: 9 for ie=UTF-8&, 5
  // for text=, 36 for twelve escapes, 1 for the comma, 3 for %20, 18 for six escapes, 1 for the
  // exclamation mark, then 6, 6 and 9 for the last three pairs.
  EXPECT_EQ(BuildFormBody(cases[0].fields).size(), 94u);
}

// ---------------------------------------------------------------- endpoint and head

TEST(Request, ParsesEndpoints) {
  struct Case {
    Text url;
    bool ok;
    std::string host;
    int port;
    std::string path;
  };
  // Only plain http is accepted, in any letter case. The port defaults to 80 and must be digits
  // from 1 to 65535, the host must not be empty, and a missing path becomes a single slash. A
  // blank or CR LF in the path is refused because the path goes unchanged into the request line.
  const std::vector<Case> cases = {
      {"http://translate.example/translate_a/t", true, "translate.example", 80, "/translate_a/t"},
      {"http://127.0.0.1:8080/translate_tts", true, "127.0.0.1", 8080, "/translate_tts"},
      {"HTTP://h:80/p", true, "h", 80, "/p"},
      {"http://h", true, "h", 80, "/"},
      {"http://h:65535/", true, "h", 65535, "/"},
      {"https://h/p", false, "", 0, ""},
      {"http:///p", false, "", 0, ""},
      {"http://h:/p", false, "", 0, ""},
      {"http://h:0/p", false, "", 0, ""},
      {"http://h:65536/p", false, "", 0, ""},
      {"http://h:8x/p", false, "", 0, ""},
      {"http://h/p q", false, "", 0, ""},
      {"http://h/p\r\nX: y", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<Endpoint> endpoint = ParseEndpoint(c.url);
    // ASSERT leaves the whole test at the first mismatch, so the dereferences below never reach an
    // empty optional.
    ASSERT_EQ(endpoint.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(endpoint->host, c.host);
    EXPECT_EQ(endpoint->port, c.port);
    EXPECT_EQ(endpoint->path, c.path);
  }
}

TEST(Request, HeadOnPort80WithCookieLines) {
  // On port 80 the Host line carries the bare host name, with no port appended.
  Endpoint endpoint{"translate.example", 80, "/translate_tts"};
  // The first cookie line goes out as Cookie and the second as Cookie2, both after User-Agent. The
  // head ends with an empty line, and Content-Length is the body size passed in, here 0.
  CookieLines cookies{"NID=1; SID=2", "$Version=\"1\""};
  EXPECT_EQ(BuildRequestHead(endpoint, 0, cookies),
            "POST /translate_tts HTTP/1.0\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 0\r\n"
            "Host: translate.example\r\n"
            "Accept: text/html, */*\r\n"
            "Accept-Encoding: identity\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "Cookie: NID=1; SID=2\r\n"
            "Cookie2: $Version=\"1\"\r\n"
            "\r\n");
}

// ---------------------------------------------------------------- on loopback

ClientOptions ShortTimeouts() {
  // Five seconds keeps a hung exchange from stalling the suite while leaving loopback ample room;
  // tests that want a timeout to fire lower one of these further.
  ClientOptions options;
  options.connect_timeout = 5s;
  options.read_timeout = 5s;
  return options;
}

// Content-Length 23 matches the body after the blank line exactly, and its Set-Cookie with Path=/
// is what the next test expects to see sent back on the second post.
const char kTranslationAnswer[] =
    "HTTP/1.1 200 OK\r\n"
    "Connection: keep-alive\r\n"
    "Content-Type: text/javascript; charset=UTF-8\r\n"
    "Set-Cookie: NID=abc; Path=/\r\n"
    "Content-Length: 23\r\n"
    "\r\n"
    "[[[\"trans\":\"hello\",\"\"]]";

TEST(ServiceClient, SendsBothPostsOfARunByteForByteEachOnItsOwnConnection) {
  // The advertised Content-Length below is computed from speech_body.size(), so it agrees with
  // whatever the string holds.
  const std::string speech_body = "ID3\x03\x00mp3 bytes\xff\xfb";
  // The two scripts answer the two posts in order: the translation answer first, then the speech
  // answer.
  ScriptedServer server(
      {Script::Answer(kTranslationAnswer),
       Script::Answer("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: " +
                      std::to_string(speech_body.size()) + "\r\n\r\n" + speech_body)});
  // Taken up front so the expected Host lines of both requests can be built from it.
  const std::string host = server.HostPort();
  {
    // The inner scope destroys the client before the wait below, since both answers ask for
    // keep-alive and their connections only end when the client does.
    ServiceClient client(ShortTimeouts());
    AnswerBuffer text;
    client.PostForm(server.Url("/translate_a/t"),
                    {"ie=UTF-8", "text=\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!", "tl=en", "sl=ru",
                     "client=x"},
                    text);
    EXPECT_EQ(text, "[[[\"trans\":\"hello\",\"\"]]");
    AnswerBuffer bytes;
    client.PostForm(server.Url("/translate_tts"), {"ie=UTF-8", "q=hello", "tl=en", "prev=input"},
                    bytes);
    EXPECT_EQ(bytes, speech_body);
  }
  // Waiting for both connections to finish means Requests() then holds the complete bytes of each
  // post.
  ASSERT_TRUE(server.WaitForConnections(2));
  std::vector<std::string> requests = server.Requests();
  // Two connections despite keep-alive: the client does not reuse a kept connection for its next
  // post.
  ASSERT_EQ(requests.size(), 2u) << "every post opens a connection of its own";
  EXPECT_EQ(requests[0],
            "POST /translate_a/t HTTP/1.0\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 94\r\n"
            "Host: " + host + "\r\n"
            "Accept: text/html, */*\r\n"
            "Accept-Encoding: identity\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "\r\n"
            "ie=UTF-8&text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82,%20%D0%BC%D0%B8%D1%80!&tl=en"
            "&sl=ru&client=x");
  // The cookie that the first answer set for the path "/" goes back with the second post.
  EXPECT_EQ(requests[1],
            "POST /translate_tts HTTP/1.0\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 33\r\n"
            "Host: " + host + "\r\n"
            "Accept: text/html, */*\r\n"
            "Accept-Encoding: identity\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "Cookie: NID=abc\r\n"
            "Cookie2: $Version=\"1\"\r\n"
            "\r\n"
            "ie=UTF-8&q=hello&tl=en&prev=input");
  // Any complaint the server recorded while playing its scripts fails the test here.
  EXPECT_TRUE(server.Problems().empty());
}

// Flattens either result of a post into one value; on success kind and number keep their defaults,
// so only ok and body mean anything then.
struct PostOutcome {
  bool ok = false;
  AnswerBuffer body;
  ServiceErrorKind kind = ServiceErrorKind::kOther;
  std::int32_t number = 0;
  std::string message;
};

// A fresh client per call, so neither cookies nor connections carry over between cases. Only
// ServiceError is caught; anything else escapes and fails the test by itself.
PostOutcome Post(const std::string& url, ClientOptions options = ShortTimeouts()) {
  PostOutcome outcome;
  ServiceClient client(std::move(options));
  try {
    client.PostForm(url, {"q=x"}, outcome.body);
    outcome.ok = true;
  } catch (const ServiceError& error) {
    outcome.kind = error.Kind();
    outcome.number = error.Number();
    outcome.message = error.Message();
  }
  return outcome;
}

TEST(ServiceClient, AnswersOverTheWire) {
  struct Case {
    const char* why;
    Script script;
    bool ok;
    std::string body;  // on success
    ServiceErrorKind kind;
    std::int32_t number;
    std::string message;
  };
  using K = ServiceErrorKind;
  // The shared message of every kConnectionClosed row below.
  const std::string closed = "Connection Closed Gracefully.";
  std::vector<Case> cases;
  cases.push_back({"chunked", Script::Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                             "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"),
                   true, "abcde", K::kOther, 0, ""});
  cases.push_back({"up to the close, sent in pieces",
                   Script()
                       .ReadRequest()
                       .Send("HTTP/1.0 200 OK\r\n\r\nfirst ")
                       .Pause(50ms)
                       .Send("second")
                       .Close(),
                   true, "first second", K::kOther, 0, ""});
  // A body shorter than its Content-Length still counts as success: what arrived before the close
  // is returned.
  cases.push_back({"short Content-Length",
                   Script::Answer("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nsome"), true,
                   "some", K::kOther, 0, ""});
  cases.push_back({"Content-Length 0", Script::Answer("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"),
                   true, "", K::kOther, 0, ""});
  cases.push_back({"204", Script::Answer("HTTP/1.0 204 No Content\r\n\r\n"), true, "", K::kOther,
                   0, ""});
  cases.push_back({"201 with Location",
                   Script::Answer("HTTP/1.0 201 Created\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok"),
                   true, "ok", K::kOther, 0, ""});
  // The interim 100 block is passed over and the final 200 answer supplies the body.
  cases.push_back({"100 then 200",
                   Script::Answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nfine"), true,
                   "fine", K::kOther, 0, ""});
  // A redirect is reported, not followed: the failure carries the status code and the status line
  // as received.
  cases.push_back({"302 not followed",
                   Script::Answer("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\n"
                                  "Content-Length: 5\r\n\r\nmoved"),
                   false, "", K::kHttpStatus, 302, "HTTP/1.1 302 Found"});
  // A Location header makes even a 200 fail with kHttpStatus and that code.
  cases.push_back({"200 with Location",
                   Script::Answer("HTTP/1.0 200 OK\r\nLocation: /y\r\n\r\nbody"), false, "",
                   K::kHttpStatus, 200, "HTTP/1.0 200 OK"});
  cases.push_back({"404", Script::Answer("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"),
                   false, "", K::kHttpStatus, 404, "HTTP/1.1 404 Not Found"});
  // A status line with no code in it reports number -1.
  cases.push_back({"status line with no number", Script::Answer("HTTP/1.0 OK\r\n\r\n"), false, "",
                   K::kHttpStatus, -1, "HTTP/1.0 OK"});
  cases.push_back({"closed before the status line", Script().ReadRequest().Close(), false, "",
                   K::kConnectionClosed, 0, closed});
  cases.push_back({"closed before the request was read", Script().Close(), false, "",
                   K::kConnectionClosed, 0, closed});
  // Where the close falls decides the kind: a close inside an unfinished line gives kOther with
  // Not Connected, while a close before the status line, right after a line, or inside the chunks
  // gives kConnectionClosed.
  cases.push_back({"closed inside the status line", Script::Answer("HTTP/1.0 2"), false, "",
                   K::kOther, 0, "Not Connected"});
  cases.push_back({"closed right after the status line", Script::Answer("HTTP/1.0 200 OK\r\n"),
                   false, "", K::kConnectionClosed, 0, closed});
  cases.push_back({"closed inside a header line",
                   Script::Answer("HTTP/1.0 200 OK\r\nContent-Type: te"), false, "", K::kOther, 0,
                   "Not Connected"});
  cases.push_back({"closed inside the chunks",
                   Script::Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc"),
                   false, "", K::kConnectionClosed, 0, closed});
  // A reset surfaces as kSocket with its number and a two-line message, whether it comes before
  // the request is read, after it, or in the middle of a body.
  cases.push_back({"reset as soon as accepted", Script().Reset(), false, "", K::kSocket, 10054,
                   "Socket Error # 10054\r\nConnection reset by peer."});
  cases.push_back({"reset after the request", Script().ReadRequest().Reset(), false, "",
                   K::kSocket, 10054, "Socket Error # 10054\r\nConnection reset by peer."});
  cases.push_back({"reset inside the body",
                   Script()
                       .ReadRequest()
                       .Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart")
                       .Pause(100ms)
                       .Reset(),
                   false, "", K::kSocket, 10054, "Socket Error # 10054\r\nConnection reset by peer."});

  for (Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row gets a server of its own that holds only its one script.
    ScriptedServer server({c.script});
    PostOutcome outcome = Post(server.Url("/translate_a/t"));
    // The message is streamed so an unexpected failure shows its cause.
    ASSERT_EQ(outcome.ok, c.ok) << outcome.message;
    if (c.ok) {
      EXPECT_EQ(outcome.body, c.body);
    } else {
      EXPECT_EQ(outcome.kind, c.kind);
      EXPECT_EQ(outcome.number, c.number);
      EXPECT_EQ(outcome.message, c.message);
    }
    EXPECT_TRUE(server.WaitForConnections(1));
    // Exactly one accept per row: the client neither retries a failure nor follows a Location.
    EXPECT_EQ(server.AcceptedCount(), 1u) << "no retry, no redirect followed";
  }
}

TEST(ServiceClient, ReadsAnswersOfSomeMegabytesOverTheWire) {
  // Eight MiB plus 3 bytes gives 128 full 65536-byte chunks and a last chunk of 3, so the chunked
  // copy ends on a short chunk.
  std::string body(8 * 1024 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31) ^ (i >> 10));
  std::string chunked;
  for (std::size_t at = 0; at < body.size(); at += 65536) {
    std::size_t n = std::min<std::size_t>(65536, body.size() - at);
    char size_line[32];
    // %zx writes the chunk size in hex, as chunked encoding needs: 10000 for a full chunk and 3
    // for the last one.
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
    chunked += size_line + body.substr(at, n) + "\r\n";
  }
  // One server answers with the Content-Length form first and the chunked form second.
  ScriptedServer server(
      {Script::Answer("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body),
       Script::Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked +
                      "0\r\n\r\n")});
  // One client makes both posts; the path text also labels any failure.
  ServiceClient client(ShortTimeouts());
  for (const char* path : {"/content-length", "/chunked"}) {
    AnswerBuffer answer;
    client.PostForm(server.Url(path), {"q=1"}, answer);
    // The size is checked first and equality through == inside EXPECT_TRUE, so a failure prints
    // two lengths instead of dumping megabytes of body.
    EXPECT_EQ(answer.size(), body.size()) << path;
    EXPECT_TRUE(answer == body) << path;
  }
}

TEST(ServiceClient, KeepsTheConnectionOpenOnlyWhenTheAnswerAskedForIt) {
  struct Case {
    const char* why;
    std::string answer;
    bool kept;
  };
  // The Connection header decides, matched in any letter case, and Proxy-Connection counts only
  // when Connection is absent. A failing status does not drop a kept connection, while an answer
  // that says nothing, or says close, is closed.
  const std::vector<Case> cases = {
      {"keep-alive", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nx", true},
      {"any case", "HTTP/1.1 200 OK\r\nconnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx", true},
      {"failing answer", "HTTP/1.1 404 Not Found\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n",
       true},
      {"Proxy-Connection when there is no Connection",
       "HTTP/1.1 200 OK\r\nProxy-Connection: keep-alive\r\nContent-Length: 1\r\n\r\nx", true},
      {"Connection decides before Proxy-Connection",
       "HTTP/1.1 200 OK\r\nConnection: close\r\nProxy-Connection: keep-alive\r\n"
       "Content-Length: 1\r\n\r\nx",
       false},
      {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", false},
      {"nothing said", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The server stays on the connection until the client closes it.
    ScriptedServer server({Script().ReadRequest().Send(c.answer).StaySilent()});
    {
      ServiceClient client(ShortTimeouts());
      AnswerBuffer answer;
      try {
        // The 404 row throws here; the catch checks that no other error kind is thrown.
        client.PostForm(server.Url("/p"), {"q=1"}, answer);
      } catch (const ServiceError& error) {
        EXPECT_EQ(error.Kind(), ServiceErrorKind::kHttpStatus);
      }
      if (c.kept) {
        // With a 300 ms bound the wait returns false while the connection is still open.
        EXPECT_FALSE(server.WaitForConnections(1, 300ms)) << "closed although asked to stay";
      } else {
        EXPECT_TRUE(server.WaitForConnections(1)) << "left open";
      }
    }
    // Either way, destroying the client must end the connection.
    EXPECT_TRUE(server.WaitForConnections(1)) << "the end of the client closes it";
  }
}

TEST(ServiceClient, ASilentServerRunsIntoTheReadTimeout) {
  // Silence right after the request, in the middle of a body, and before the request was even read
  // all end in the same read timeout, kOther with number 0.
  for (Script script : {Script().ReadRequest().StaySilent(),
                        Script().ReadRequest().Send("HTTP/1.0 200 OK\r\n\r\npart").StaySilent(),
                        Script().StaySilent()}) {
    ScriptedServer server({script});
    ClientOptions options = ShortTimeouts();
    // Only the read limit is lowered; the connect timeout stays at five seconds, so it is the read
    // timeout that fires.
    options.read_timeout = 300ms;
    PostOutcome outcome = Post(server.Url("/p"), options);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.kind, ServiceErrorKind::kOther);
    EXPECT_EQ(outcome.number, 0);
    EXPECT_EQ(outcome.message, "Read timed out.");
  }
}

TEST(ServiceClient, SocketFailures) {
  // A loopback port expected to have no listener; 0 means the helper found none.
  const int free_port = test::sock::FreeLoopbackPort();
  ASSERT_NE(free_port, 0);
  PostOutcome refused = Post("http://127.0.0.1:" + std::to_string(free_port) + "/p");
  EXPECT_EQ(refused.kind, ServiceErrorKind::kSocket);
  // A refused connect reports kSocket with number 10061 and a two-line message joined by CR LF.
  EXPECT_EQ(refused.number, 10061);
  EXPECT_EQ(refused.message, "Socket Error # 10061\r\nConnection refused.");

  try {
    // An empty host name must throw with 11001.
    ResolveIpv4("");
    ADD_FAILURE() << "an empty host resolves to nothing";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.Number(), 11001);
    EXPECT_EQ(error.Message(), "Socket Error # 11001\r\nHost not found.");
  }
  EXPECT_EQ(ResolveIpv4("127.0.0.2"), 0x7f000002u);
  EXPECT_EQ(ResolveIpv4("localhost") >> 24, 127u);

  // A scheme other than http fails as kOther.
  PostOutcome bad = Post("ftp://127.0.0.1/p");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.kind, ServiceErrorKind::kOther);
}

TEST(ServiceClient, AConnectThatIsNeverAnsweredTimesOut) {
  namespace sock = test::sock;
  // A listener that never accepts, with its queue filled: further connects get no answer.
  int port = 0;
  // Port 0 lets the system choose, and the chosen port is written back into port.
  const sock::Handle listener = sock::BindLoopback(0, port);
  ASSERT_NE(listener, sock::kInvalid);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::vector<sock::Handle> fillers;
  bool full = false;
  // Up to 16 non-blocking connects fill the listener's queue. A poll for writability that returns
  // 0 after 200 ms shows the connect is still pending, which means the queue is full.
  for (int i = 0; i < 16 && !full; ++i) {
    const sock::Handle fd = sock::NewTcpSocket();
    ASSERT_NE(fd, sock::kInvalid);
    fillers.push_back(fd);
    ASSERT_TRUE(sock::SetNonBlocking(fd));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    sock::PollEntry entry{};
    entry.fd = fd;
    entry.events = POLLOUT;
    full = sock::Poll(&entry, 1, 200) == 0;  // this one waits: the queue is full
  }
  // Only with a full queue does the client's connect stay unanswered; it must then give up after
  // 300 ms with kSocket, 10060 and the timed out message.
  if (full) {
    ClientOptions options = ShortTimeouts();
    options.connect_timeout = 300ms;
    PostOutcome outcome = Post("http://127.0.0.1:" + std::to_string(port) + "/p", options);
    EXPECT_EQ(outcome.kind, ServiceErrorKind::kSocket);
    EXPECT_EQ(outcome.number, 10060);
    EXPECT_EQ(outcome.message, "Socket Error # 10060\r\nConnection timed out.");
  }
  // The sockets are closed before the skip because GTEST_SKIP returns from the test body.
  for (const sock::Handle fd : fillers) sock::Close(fd);
  sock::Close(listener);
  if (!full) GTEST_SKIP() << "the listen queue of this system did not fill up";
}

TEST(ServiceClient, CookiesOfEveryHeaderBlockReachTheNextPost) {
  // The interim answer and the failing answer set cookies; the second post carries what the
  // store then gives for it.
  ScriptedServer server(
      {Script::Answer("HTTP/1.1 100 Continue\r\nSet-Cookie: a=1; Path=/\r\n\r\n"
                      "HTTP/1.1 404 Not Found\r\nSet-Cookie: b=2; Path=/\r\nContent-Length: 0\r\n\r\n"),
       Script::Answer("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")});
  // One client makes both posts, so its cookie store carries over from the first to the second.
  ServiceClient client(ShortTimeouts());
  AnswerBuffer answer;
  // The 404 throws, yet the cookies from both the interim 100 block and the 404 block are stored.
  EXPECT_THROW(client.PostForm(server.Url("/translate_a/t"), {"q=1"}, answer), ServiceError);
  client.PostForm(server.Url("/translate_tts"), {"q=2"}, answer);
  ASSERT_TRUE(server.WaitForConnections(2));
  // The first post went out with no cookie line at all.
  EXPECT_EQ(server.Requests().at(0).find("Cookie"), std::string::npos);
  const std::string second = server.Requests().at(1);
  // Both cookies come back on one Cookie line in the order they were set, followed by Cookie2,
  // then the blank line and the body.
  EXPECT_NE(second.find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                        "Cookie: a=1; b=2\r\nCookie2: $Version=\"1\"\r\n\r\nq=2"),
            std::string::npos)
      << second;
}

}  // namespace
}  // namespace tolmaro::net
