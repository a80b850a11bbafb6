// The local translation service: its text work, the engine's pipelines (real translations, an
// engine that crashes, stalls or answers out of step), its answers over loopback, its switches
// and its program's command line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "net/service_client.h"
#include "platform/cp1251.h"
#include "tools/local-service/apertium.h"
#include "tools/local-service/faults.h"
#include "tools/local-service/local_service.h"
#include "tools/local-service/phrase_table.h"
#include "tools/local-service/routes.h"
#include "translate/answer_text.h"
#include "translate/koi_to_win.h"

extern char** environ;

namespace tolmaro::localservice {
namespace {

using namespace std::chrono_literals;

TEST(LocalServiceForm, DecodingTable) {
  const struct {
    const char* body;
    const char* field;
    std::string value;
  } cases[] = {
      {"text=%D0%9F%D1%80%D0%B8,%20%D0%BC!&tl=en", "text", "\xD0\x9F\xD1\x80\xD0\xB8, \xD0\xBC!"},
      {"text=a+b&tl=en", "text", "a b"},
      {"text=a%2Bb%26c%3Dd", "text", "a+b&c=d"},
      {"text=&tl=en", "text", ""},
      {"text=100%&x=1", "text", "100%"},
      {"text=%zz%4", "text", "%zz%4"},
      {"text=x=y", "text", "x=y"},
      {"tl=en&tl=ru", "tl", "ru"},
      {"ie=UTF-8&q=%C2%98", "q", "\xC2\x98"},
  };
  for (const auto& c : cases) {
    auto form = ParseForm(c.body);
    EXPECT_EQ(form[c.field], c.value) << c.body;
  }
}

std::string IconvTo(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv_open failed";
  std::string copy = in;
  std::string out(in.size() * 4 + 4, '\0');
  char* in_p = copy.data();
  char* out_p = out.data();
  std::size_t in_left = copy.size(), out_left = out.size();
  const std::size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return "iconv failed";
  out.resize(out.size() - out_left);
  return out;
}

TEST(LocalServiceKoi8, AllRussianLettersAgreeWithIconvBothWays) {
  std::string letters;
  for (char32_t c = 0x0410; c <= 0x044F; ++c) cp1251::AppendUtf8(letters, c);
  cp1251::AppendUtf8(letters, 0x0401);
  cp1251::AppendUtf8(letters, 0x0451);
  const std::string koi = Utf8ToKoi8(letters);
  EXPECT_EQ(koi, IconvTo("KOI8-R", "UTF-8", letters));
  EXPECT_EQ(koi.size(), 66u);
  EXPECT_EQ(Koi8ToUtf8(koi), letters);
  EXPECT_EQ(Utf8ToKoi8("a\xC3\xA9z\xFF"), "a?z?") << "outside KOI8-R, and malformed";
}

TEST(PhraseTableFixture, Translations) {
  const struct {
    const char* why;
    std::string text, sl, tl, expected;
  } cases[] = {
      {"whole phrase with its end", "Привет, мир!", "ru", "en", "Hello, world!"},
      {"case-insensitive, capital kept from the source", "ПРИВЕТ", "ru", "en", "Hello"},
      {"small source, small result", "привет", "ru", "en", "hello"},
      {"word by word with an unknown word", "кошка и жираф", "ru", "en", "cat and [жираф]"},
      {"English to Russian", "Hello world", "en", "ru", "Привет мир"},
      {"longest run of known words first", "good morning my friend", "en", "ru",
       "доброе утро [my] друг"},
      {"numbers pass", "два 42", "ru", "en", "two 42"},
      {"guessed source language", "спасибо", "auto", "en", "thank you"},
      {"same language: unchanged", "как дела", "ru", "ru", "как дела"},
      {"a pair it does not know: every word in brackets", "hello", "en", "de", "[hello]"},
      {"empty text", "", "ru", "en", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhraseTableText(c.text, c.sl, c.tl), c.expected) << c.why;
  }
}

TEST(LocalServiceAnswer, TheRunCutsTheTranslationOutOfTheBody) {
  const struct {
    std::string translated;
    std::string shown;  // what the run gives back after its cut and KoiToWin
  } cases[] = {
      {"Привет мир", cp1251::FromUtf8("Привет мир")},
      {"Ёлка, ёж", cp1251::FromUtf8("Ёлка, ёж")},
      {"", ""},
      {",", ""},  // a single comma is cut as an empty text, as the run does with any answer
      // Quotation marks travel as \u0022 (the run decodes no escape), so that none of them can
      // end the cut early, not even one right before a comma at the end.
      {"say \"hi\"", "say \\u0022hi\\u0022"},
      {"a\",\"b", "a\\u0022,\\u0022b"},
      {"He said \"hi\",", "He said \\u0022hi\\u0022,"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) {
    const std::string body = TranslationAnswerBody(c.translated, "orig", "ru");
    EXPECT_EQ(body.find("{\"sentences\":[{\"trans\":\""), 0u) << body;
    EXPECT_EQ(KoiToWin(CutTranslation(body)), c.shown) << body;
  }
}

// Posts like the run does, with the service client, to the service on loopback.
std::string Post(const std::string& endpoint, const net::FieldList& fields,
                 net::ClientOptions options = {}) {
  net::ServiceClient client(std::move(options));
  net::AnswerBuffer answer;
  client.PostForm(endpoint, fields, answer);
  return answer.str();
}

std::string Url(const Server& s, const char* path) {
  return "http://127.0.0.1:" + std::to_string(s.Port()) + path;
}

const net::FieldList kTranslateForm = {"ie=UTF-8", "text=" + cp1251::FromUtf8("Привет, мир!"),
                                       "tl=en", "sl=ru", "client=x"};

TEST(LocalServiceServer, AnswersBothEndpoints) {
  Options o;
  o.translator = std::make_shared<PhraseTable>();
  o.speech = SpeechSource::kBundled;
  FaultOptions cookie;
  cookie.set_cookie = "NID=abc; Path=/";
  o.layer = FaultLayer(cookie);
  Server server(o);
  net::ServiceClient client;
  net::AnswerBuffer answer;
  client.PostForm(Url(server, "/translate_a/t"), kTranslateForm, answer);
  EXPECT_EQ(KoiToWin(CutTranslation(answer)), "Hello, world!");
  ASSERT_EQ(client.Cookies().Cookies().size(), 1u);
  EXPECT_EQ(client.Cookies().Cookies()[0].value, "abc");

  net::AnswerBuffer speech;
  client.PostForm(Url(server, "/translate_tts"),
                  {"ie=UTF-8", "q=" + CutTranslation(answer), "tl=en", "prev=input"}, speech);
  EXPECT_EQ(speech, std::string(BundledSpeech()));
  EXPECT_GT(speech.size(), 1000u);
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(LocalServiceServer, SynthesisedSpeechIsMp3) {
  if (::access("/usr/bin/espeak-ng", X_OK) != 0 || ::access("/usr/bin/lame", X_OK) != 0) {
    GTEST_SKIP() << "espeak-ng or lame is not installed";
  }
  Options o;
  o.translator = std::make_shared<PhraseTable>();
  Server server(o);
  // What a run sends: the KOI8-R bytes of "привет мир" read as Windows-1251.
  const std::string q = Utf8ToKoi8("привет мир");
  const std::string mp3 =
      Post(Url(server, "/translate_tts"), {"ie=UTF-8", "q=" + q, "tl=ru", "prev=input"});
  ASSERT_GT(mp3.size(), 200u);
  const bool id3 = mp3.compare(0, 3, "ID3") == 0;
  const bool frame = static_cast<unsigned char>(mp3[0]) == 0xFF &&
                     (static_cast<unsigned char>(mp3[1]) & 0xE0) == 0xE0;
  EXPECT_TRUE(id3 || frame) << "no MP3 header";
  EXPECT_NE(mp3, std::string(BundledSpeech()));
}

TEST(LocalServiceServer, FaultSwitches) {
  const auto options = [](int status, bool close_early, int delay_ms, FaultTarget on) {
    FaultOptions o;
    o.status = status;
    o.close_early = close_early;
    o.delay_ms = delay_ms;
    o.fault_on = on;
    return o;
  };
  const auto both = FaultTarget::kBoth;
  const auto speech = FaultTarget::kSpeech;
  const struct {
    const char* why;
    FaultOptions faults;
    const char* path;
    std::string message;  // empty: the post succeeds
  } cases[] = {
      {"status on both", options(503, false, 0, both), "/translate_a/t",
       "HTTP/1.0 503 Service Unavailable"},
      {"close early", options(0, true, 0, both), "/translate_a/t", "Connection Closed Gracefully."},
      {"a fault on speech leaves translation alone", options(500, false, 0, speech),
       "/translate_a/t", ""},
      {"a fault on speech", options(500, false, 0, speech), "/translate_tts",
       "HTTP/1.0 500 Internal Server Error"},
      {"a delay beyond the client's patience", options(0, false, 3000, both), "/translate_a/t",
       "Read timed out."},
      {"an unknown path", options(0, false, 0, both), "/elsewhere", "HTTP/1.0 404 Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Options o;
    o.layer = FaultLayer(c.faults);
    o.translator = std::make_shared<PhraseTable>();
    o.speech = SpeechSource::kBundled;
    Server server(o);
    net::ClientOptions client_options;
    client_options.read_timeout = 500ms;
    std::string message;
    try {
      Post(Url(server, c.path), kTranslateForm, client_options);
    } catch (const net::ServiceError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST(LocalServiceServer, RefusesAMultiLineCookieAndAMissingTranslator) {
  FaultOptions faults;
  faults.set_cookie = "a=b\r\nX-Injected: 1";
  EXPECT_THROW(FaultLayer(faults), std::invalid_argument);
  EXPECT_THROW(Server{Options{}}, std::invalid_argument);
}

// A raw exchange on loopback: sends `request` whole, returns everything the service sent back
// before it closed (at most `limit` of waiting).
int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything that comes on `fd` until the peer closes it; nullopt when it is still open after
// `limit`.
std::optional<std::string> ReadToClose(int fd, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string RawExchange(int port, const std::string& request) {
  const int fd = ConnectTo(port);
  if (fd < 0) return "no connection";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const auto got = ReadToClose(fd, 20s);
  ::close(fd);
  return got.value_or("still open");
}

// A translation post with the given head lines between the request line and Content-Length.
std::string PostWithHead(int port, const std::string& lines) {
  const std::string body = "text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82&tl=en&sl=ru";
  return RawExchange(port, "POST /translate_a/t HTTP/1.0\r\n" + lines + "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(LocalServiceServer, RefusesWebPagesAndOtherHostNamesAndServesItsOwnPosts) {
  Options o;
  o.translator = std::make_shared<PhraseTable>();
  o.speech = SpeechSource::kBundled;
  Server server(o);
  const std::string port = std::to_string(server.Port());
  const std::string served = "HTTP/1.0 200 OK\r\n";
  const std::string web_page = "HTTP/1.0 403 Forbidden\r\n";
  const std::string elsewhere = "HTTP/1.0 421 Misdirected Request\r\n";
  const struct {
    std::string head;
    const std::string& status;
  } cases[] = {
      // What the program sends.
      {"Host: 127.0.0.1:" + port + "\r\n", served},
      {"Host: localhost:" + port + "\r\n", served},
      {"Host: LocalHost\r\n", served},
      {"Host: 127.1.2.3:80\r\n", served},
      {"Host: [::1]:" + port + "\r\n", served},
      {"", served},  // HTTP/1.0 without Host: no browser sends that
      // A web page's form post or fetch, whatever it names as Host.
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://example.com\r\n", web_page},
      {"Origin: null\r\nHost: localhost:" + port + "\r\n", web_page},
      {"Origin: http://127.0.0.1:" + port + "\r\nHost: 127.0.0.1:" + port + "\r\n", web_page},
      // DNS rebinding: another name that resolves to loopback.
      {"Host: attacker.example:" + port + "\r\n", elsewhere},
      {"Host: 127.0.0.1.attacker.example\r\n", elsewhere},
      {"Host: localhost.attacker.example\r\n", elsewhere},
      {"Host: 10.0.0.1:" + port + "\r\n", elsewhere},
      {"Host: 127.0.0.256\r\n", elsewhere},
      {"Host: 127.0.0.1:\r\n", elsewhere},
      {"Host: 127.0.0.1:80x\r\n", elsewhere},
      {"Host: [::2]:" + port + "\r\n", elsewhere},
  };
  std::size_t served_count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const std::string answer = PostWithHead(server.Port(), c.head);
    EXPECT_EQ(answer.substr(0, c.status.size()), c.status) << answer;
    const std::string body = answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
    if (&c.status == &served) {
      ++served_count;
      EXPECT_EQ(KoiToWin(CutTranslation(body)), "Hello");
    } else {
      // One line that says why.
      EXPECT_EQ(body.rfind("refused: ", 0), 0u) << body;
      EXPECT_EQ(body.find('\n'), body.size() - 1) << body;
    }
  }
  EXPECT_EQ(server.RequestCount(), served_count) << "a refused request reached the service";
}

// Slow and idle clients hold only their own connections: a normal post is answered while 64
// connections trickle or stall in their heads, each stalled one is closed after the idle
// time-out and each trickling one at its request's deadline. (With a thread per connection, 16 of
// them held every thread for 10 s each: the post waited some 40 s.)
TEST(LocalServiceServer, SlowAndStalledClientsHoldNothingButTheirOwnConnection) {
  Options o;
  o.translator = std::make_shared<PhraseTable>();
  o.speech = SpeechSource::kBundled;
  o.idle_timeout = 1s;
  o.request_deadline = 3s;
  Server server(o);
  const char* half = "POST /translate_a/t HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-";
  std::vector<int> stalled, trickling;
  for (int k = 0; k < 64; ++k) {
    const int fd = ConnectTo(server.Port());
    ASSERT_GE(fd, 0);
    ::send(fd, half, std::strlen(half), MSG_NOSIGNAL);
    (k % 2 == 0 ? stalled : trickling).push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (const int fd : trickling) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(100ms);
    }
  });
  // A generous bound: the post takes milliseconds; the old server made it wait 40 s.
  net::ClientOptions patient;
  patient.read_timeout = 8s;
  std::string shown;
  EXPECT_NO_THROW(shown = KoiToWin(CutTranslation(
                      Post(Url(server, "/translate_a/t"), kTranslateForm, patient))));
  EXPECT_EQ(shown, "Hello, world!");
  for (const int fd : stalled) {
    EXPECT_TRUE(ReadToClose(fd, 20s).has_value()) << "a stalled connection was left open";
    ::close(fd);
  }
  // Trickling ones are never idle: they are closed when their request is not complete by its
  // deadline.
  for (const int fd : trickling) {
    EXPECT_TRUE(ReadToClose(fd, 20s).has_value()) << "a trickling connection was left open";
  }
  done = true;
  trickle.join();
  for (const int fd : trickling) ::close(fd);
}

TEST(LocalServiceServer, ServesOnASocketItIsGiven) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 16), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  Options o;
  o.translator = std::make_shared<PhraseTable>();
  o.speech = SpeechSource::kBundled;
  o.listen_fd = fd;
  Server server(o);
  EXPECT_EQ(server.Port(), ntohs(addr.sin_port));
  EXPECT_EQ(KoiToWin(CutTranslation(Post(Url(server, "/translate_a/t"), kTranslateForm))),
            "Hello, world!");
}

// ---- The engine's pieces ------------------------------------------------------------------------

TEST(EngineStream, TextSurvivesTheFormatBothWays) {
  const struct {
    std::string text;
    std::string stream;
  } cases[] = {
      {"Добры дзень", "Добры дзень"},
      {"a [b] c", "a \\[b\\] c"},
      {"^x$ a/b @c <d> {e} \\", "\\^x\\$ a\\/b \\@c \\<d\\> \\{e\\} \\\\"},
      {"two\nlines\r\n", "two[\n]lines[\r][\n]"},
      {"a~b", "a[~]b"},
      {"tab\there * # + |", "tab\there * # + |"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToEngineStream(c.text), c.stream) << c.text;
    EXPECT_EQ(FromEngineStream(c.stream), c.text) << c.stream;
  }
  EXPECT_EQ(ToEngineStream(std::string("a\0b", 3)), "a b") << "NUL ends a request";
  EXPECT_EQ(FromEngineStream("Хороший[][\n]день\\.[]"), "Хороший\nдень.");
}

TEST(EngineModes, PipelinesAreReadWithoutAShell) {
  using Stages = std::vector<Command>;
  const struct {
    const char* mode;
    std::optional<Stages> stages;
  } cases[] = {
      {"lt-proc -w '/p/bel-rus.automorf.bin' | apertium-tagger -g $2 '/p/x.prob' | lt-proc $1 "
       "'/p/gen.bin'\n",
       Stages{{"lt-proc", "-w", "/p/bel-rus.automorf.bin"},
              {"apertium-tagger", "-g", "/p/x.prob"},
              {"lt-proc", "-n", "/p/gen.bin"}}},
      {"prog \"a b\" 'c d'e f\\ g '$1' ''", Stages{{"prog", "a b", "c de", "f g", "$1", ""}}},
      {"cat", Stages{{"cat"}}},
      {"a; rm x", std::nullopt},
      {"a && b", std::nullopt},
      {"a > /tmp/x", std::nullopt},
      {"a `b`", std::nullopt},
      {"a $(b)", std::nullopt},
      {"a $HOME", std::nullopt},
      {"a \"$HOME\"", std::nullopt},
      {"a | | b", std::nullopt},
      {"a |", std::nullopt},
      {"a 'open", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseModePipeline(c.mode, "-n"), c.stages) << c.mode;

  Stages stages{{"lt-proc", "-w", "x"},
                {"cg-proc", "y"},
                {"/usr/bin/apertium-pretransfer"},
                {"lrx-proc", "-m", "z"},
                {"cat"}};
  AddNullFlush(stages);
  EXPECT_EQ(stages, (Stages{{"lt-proc", "-z", "-w", "x"},
                            {"cg-proc", "-z", "y"},
                            {"/usr/bin/apertium-pretransfer", "-z"},
                            {"lrx-proc", "-z", "-m", "z"},
                            {"cat"}}));
}

TEST(EngineModes, ProgramCodesFindTheirDirection) {
  const std::set<std::string> modes = {"bel-rus",    "rus-bel", "eu-en",     "spa-eng",
                                       "spa-eng_US", "eng-cat", "nob-dan",   "hbs-eng",
                                       "heb-eng",    "eng-hbs", "eng-hbs_SR"};
  const struct {
    const char* from;
    const char* to;
    const char* mode;
  } cases[] = {
      {"be", "ru", "bel-rus"},    {"ru", "be", "rus-bel"}, {"eu", "en", "eu-en"},
      {"es", "en", "spa-eng"},    {"en", "ca", "eng-cat"}, {"no", "da", "nob-dan"},
      {"sr", "en", "hbs-eng"},    {"hr", "en", "hbs-eng"}, {"iw", "en", "heb-eng"},
      {"en", "sr", "eng-hbs_SR"}, {"en", "hr", "eng-hbs"}, {"en", "es", ""},
      {"ru", "en", ""},           {"", "ru", ""},          {"be", "", ""},
      {"bel", "rus", "bel-rus"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindMode(modes, c.from, c.to), c.mode) << c.from << " > " << c.to;
  }
}

// The route table on a fixture of installed directions: what wins, and why.
TEST(Routes, TheTableOnAFixtureOfInstalledDirections) {
  // own, dictionary size: uk > ru > en as in the real table; a second way from be to en through
  // pl with bigger dictionaries but no pair of ours; es and fr reach ru only through two bridges.
  const std::vector<InstalledDirection> installed = {
      {"uk", "ru", "ukr-rus", false, 300}, {"ru", "en", "rus-eng", true, 100},
      {"be", "ru", "bel-rus", false, 200}, {"be", "pl", "bel-pol", false, 900},
      {"pl", "en", "pol-eng", false, 900}, {"uk", "en", "ukr-eng", false, 10},
      {"fr", "es", "fr-es", false, 50},    {"es", "en", "spa-eng", false, 500},
      {"es", "ca", "spa-cat", false, 400}, {"ca", "en", "cat-eng", false, 300},
      {"ca", "gl", "cat-glg", false, 100}, {"gl", "en", "glg-eng", false, 300},
      {"en", "ru", "eng-rus", true, 100},  {"it", "es", "ita-spa", false, 50},
      {"en", "de", "eng-deu", false, 700}, {"en", "de", "eng-deu2", false, 9999},
  };
  const std::vector<std::string> codes = {"ru", "en", "uk", "be", "pl", "fr",
                                          "es", "ca", "gl", "it", "de"};
  RoutePolicy policy;
  policy.two_bridges = {{"fr", "ru"}};
  policy.excluded = {{"it", "en"}};
  const auto routes = PlanRoutes(installed, codes, policy);
  const struct {
    const char* from;
    const char* to;
    std::vector<std::string> modes;  // empty: no route
    std::vector<std::string> bridges;
    const char* why;
  } cases[] = {
      {"uk", "en", {"ukr-eng"}, {}, "a direct direction wins over any route, however small"},
      {"be", "en", {"bel-rus", "rus-eng"}, {"ru"}, "our own pair wins over bigger dictionaries"},
      {"es", "gl", {"spa-cat", "cat-glg"}, {"ca"}, "the only one-bridge route"},
      {"ca", "ru", {"cat-eng", "eng-rus"}, {"en"}, "one bridge, not two through es"},
      {"es", "ru", {"spa-eng", "eng-rus"}, {"en"}, "one bridge"},
      {"fr", "ru", {"fr-es", "spa-eng", "eng-rus"}, {"es", "en"}, "two bridges where allowed"},
      {"it", "ru", {}, {}, "two bridges needed, not allowed for this pair"},
      {"fr", "en", {"fr-es", "spa-eng"}, {"es"}, "one bridge"},
      {"it", "en", {}, {}, "excluded by the policy"},
      {"en", "de", {"eng-deu"}, {}, "the first installed direction of a pair stands for it"},
      {"de", "en", {}, {}, "nothing leaves de"},
      {"ru", "uk", {}, {}, "nothing reaches uk"},
      {"be", "de", {}, {}, "be > ru > en > de needs two bridges"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " > " + c.to + ": " + c.why);
    const auto found = routes.find({c.from, c.to});
    if (c.modes.empty()) {
      EXPECT_EQ(found, routes.end());
      continue;
    }
    ASSERT_NE(found, routes.end());
    EXPECT_EQ(found->second.modes, c.modes);
    EXPECT_EQ(found->second.bridges, c.bridges);
  }
  // Of two one-bridge routes without our pairs, the one whose smallest dictionary is bigger.
  const std::vector<InstalledDirection> two_ways = {
      {"es", "ca", "spa-cat", false, 400}, {"ca", "gl", "cat-glg", false, 100},
      {"es", "en", "spa-eng", false, 500}, {"en", "gl", "eng-glg", false, 200},
      {"es", "it", "spa-ita", false, 200}, {"it", "gl", "ita-glg", false, 200},
  };
  const auto chosen = PlanRoutes(two_ways, codes, {}).at({"es", "gl"});
  EXPECT_EQ(chosen.bridges, std::vector<std::string>{"en"})
      << "en (smallest 200) and it (200) beat ca (100); en comes first in the codes";
  // And the same input gives the same table.
  EXPECT_EQ(PlanRoutes(installed, codes, policy).size(), routes.size());
}

TEST(Routes, ThePolicyFile) {
  std::string error;
  const RoutePolicy policy = ParseRoutePolicy(
      "# comment\n\ntwo-bridges fr ru   # chrF 31.0\n  exclude uk be\nexclude  it en\n"
      "prepare sr Cyrl-Latn\n",
      &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(policy.two_bridges, (std::set<LanguagePair>{{"fr", "ru"}}));
  EXPECT_EQ(policy.excluded, (std::set<LanguagePair>{{"uk", "be"}, {"it", "en"}}));
  EXPECT_EQ(policy.prepare, (std::map<std::string, std::string>{{"sr", "Cyrl-Latn"}}));
  for (const char* bad :
       {"exclude uk\n", "two-bridges fr ru en\n", "allow fr ru\n", "prepare sr\n"}) {
    error.clear();
    ParseRoutePolicy(std::string("# ok\n") + bad, &error);
    EXPECT_EQ(error, "line 2") << bad;
  }
  // The built-in policy is read without error from the file beside the service.
  EXPECT_FALSE(BuiltInRoutePolicy().two_bridges.empty());
}

// ---- The engine
// -----------------------------------------------------------------------------------

bool EngineHas(const char* mode) {
  return ::access((std::string("/usr/share/apertium/modes/") + mode + ".mode").c_str(), R_OK) ==
             0 &&
         ::access("/usr/bin/lt-proc", X_OK) == 0;
}

// A folder of mode files made for a test (the engine's programs, or plain tools standing in for
// an engine that misbehaves), removed at the end.
struct ModesDir {
  ModesDir() {
    char pattern[] = "/tmp/tolmaro-modes-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~ModesDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  void Add(const std::string& name, const std::string& pipeline) {
    std::ofstream(path + "/" + name + ".mode") << pipeline << "\n";
  }
  void CopyInstalled(const char* name) {
    std::filesystem::copy_file(std::string("/usr/share/apertium/modes/") + name + ".mode",
                               path + "/" + name + ".mode");
  }
  std::string path;
};

EngineOptions Engine(const std::string& modes_dir, std::chrono::milliseconds timeout) {
  EngineOptions options;
  options.modes_dir = modes_dir;
  options.timeout = timeout;
  return options;
}

// What the program shows: the run's cut of the answer, converted from KOI8 to Windows-1251.
std::string Shown(const std::string& answer) {
  return KoiToWin(CutTranslation(answer));
}

net::FieldList Form(const std::string& utf8, const char* tl, const char* sl) {
  return {"ie=UTF-8", "text=" + cp1251::FromUtf8(utf8), std::string("tl=") + tl,
          std::string("sl=") + sl, "client=x"};
}

// The status line of a failed post; empty when it succeeded.
std::string Failure(const Server& server, const net::FieldList& form) {
  try {
    Post(Url(server, "/translate_a/t"), form);
  } catch (const net::ServiceError& e) {
    return e.Message();
  }
  return std::string();
}

TEST(Engine, RealTranslationsComeBackAsTheProgramShowsThem) {
  if (!EngineHas("bel-rus") || !EngineHas("spa-eng")) GTEST_SKIP() << "apertium pairs missing";
  Options o;
  o.translator = std::make_shared<ApertiumTranslator>();
  o.speech = SpeechSource::kBundled;
  Server server(o);
  const struct {
    const char* text;
    const char* sl;
    const char* tl;
    const char* shown;  // UTF-8 here; the program shows it in Windows-1251
  } cases[] = {
      {"Добры дзень, як справы? Я жыву ў Мінску.", "be", "ru",
       "Хороший день, как дела? Я живу в Минске."},
      {"La casa es roja.", "es", "en", "The house is red."},
      // The second time the warm pipeline answers; the stream format's own characters pass.
      {"Добры дзень, як справы?", "be", "ru", "Хороший день, как дела?"},
      {"Hola [x] ^ a/b", "es", "en", "Hello [x] ^ To/b"},
      // Into Belarusian: the letters KOI8-R has no place for come as "?".
      {"Я живу в Минске.", "ru", "be", "Я жыву у М?нску."},
      {"Привет", "ru", "ru", "Привет"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string shown;
    ASSERT_NO_THROW(shown = Shown(Post(Url(server, "/translate_a/t"), Form(c.text, c.tl, c.sl))));
    EXPECT_EQ(shown, cp1251::FromUtf8(c.shown));
  }
}

TEST(Engine, APairThatIsNotInstalledFailsWithAStatusThatNamesIt) {
  ModesDir modes;
  modes.Add("bel-rus", "cat");
  Options o;
  o.translator = std::make_shared<ApertiumTranslator>(Engine(modes.path, 5s));
  o.speech = SpeechSource::kBundled;
  Server server(o);
  EXPECT_EQ(Failure(server, Form("Hello", "de", "en")),
            "HTTP/1.0 400 No translation from en to de");
  EXPECT_EQ(Failure(server, Form("Hello", "de\r\nX: 1", "en")),
            "HTTP/1.0 400 No translation for this pair")
      << "codes that are not plain never reach the status line";
  EXPECT_EQ(Failure(server, Form("Добры", "ru", "be")), "") << "the installed direction answers";
}

// An engine that answers nothing (sort waits for the end of its input), one that answers out of
// step (no marker: sed replaces it), one that echoes (cat).
TEST(Engine, AStalledCrashedOrOutOfStepPipelineFailsWithAStatusAndStartsAfresh) {
  ModesDir modes;
  modes.Add("aa-bb", "sort");
  modes.Add("aa-cc", "sed -u -z s/tolmaro/other/");
  modes.Add("aa-dd", "cat");
  auto engine = std::make_shared<ApertiumTranslator>(Engine(modes.path, 1500ms));
  Options o;
  o.translator = engine;
  o.speech = SpeechSource::kBundled;
  Server server(o);

  // Stalled: the deadline ends it and the pipeline is killed.
  EXPECT_EQ(Failure(server, Form("text", "bb", "aa")), "HTTP/1.0 504 Translation engine timed out");
  EXPECT_TRUE(engine->StagePids("aa", "bb").empty()) << "the stalled pipeline still runs";
  // Out of step: an answer without the request's marker is never taken for its translation.
  EXPECT_EQ(Failure(server, Form("text", "cc", "aa")), "HTTP/1.0 502 Translation engine failed");
  // The echo engine: text and marker come back, the text is the translation.
  EXPECT_EQ(Shown(Post(Url(server, "/translate_a/t"), Form("Привет [мир]", "dd", "aa"))),
            cp1251::FromUtf8("Привет [мир]"));
  const auto echo = engine->StagePids("aa", "dd");
  ASSERT_EQ(echo.size(), 1u);
  ::kill(echo[0], SIGKILL);  // crashed between two requests: the next one starts it afresh
  EXPECT_EQ(Shown(Post(Url(server, "/translate_a/t"), Form("again", "dd", "aa"))), "again");
  EXPECT_NE(engine->StagePids("aa", "dd"), echo);
}

TEST(Engine, OnlyAFewPipelinesStayWarmAndTheOldestIdleOneMakesRoom) {
  ModesDir modes;
  const std::size_t directions = ApertiumTranslator::kMaxWarm + 2;
  for (std::size_t k = 0; k < directions; ++k) modes.Add("aa-b" + std::to_string(k), "cat");
  ApertiumTranslator engine(Engine(modes.path, 5s));
  const auto running = [&] {
    std::vector<bool> warm;
    for (std::size_t k = 0; k < directions; ++k) {
      warm.push_back(!engine.StagePids("aa", "b" + std::to_string(k)).empty());
    }
    return warm;
  };
  for (std::size_t k = 0; k < directions; ++k) {
    const std::string text = "text " + std::to_string(k);
    EXPECT_EQ(engine.Translate(text, "aa", "b" + std::to_string(k)).text, text);
  }
  std::vector<bool> expected(directions, true);
  expected[0] = expected[1] = false;  // the two used longest ago
  EXPECT_EQ(running(), expected);
  EXPECT_EQ(engine.Translate("again", "aa", "b0").text, "again") << "a stopped one starts again";
}

// As the engine's own HTTP server does: an idle pipeline stops, and one that has served its
// share of requests is started afresh.
TEST(Engine, AnIdlePipelineStopsAndOneThatServedItsShareStartsAfresh) {
  ModesDir modes;
  modes.Add("aa-bb", "cat");
  EngineOptions options = Engine(modes.path, 5s);
  options.idle_stop = 1s;
  options.restart_after = 3;
  ApertiumTranslator engine(options);
  std::vector<pid_t> first;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(engine.Translate("text", "aa", "bb").text, "text");
    if (k == 0) first = engine.StagePids("aa", "bb");
    if (k < 2) {
      EXPECT_EQ(engine.StagePids("aa", "bb"), first) << "request " << k;
    }
  }
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(engine.StagePids("aa", "bb").empty()) << "stopped after its third request";
  EXPECT_EQ(engine.Translate("again", "aa", "bb").text, "again");
  const auto second = engine.StagePids("aa", "bb");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second, first);
  // Idle: stopped within a few sweeps (bounded wait), and reaped.
  for (int i = 0; i < 1000 && !engine.StagePids("aa", "bb").empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(engine.StagePids("aa", "bb").empty()) << "the idle pipeline still runs";
  EXPECT_NE(::kill(second[0], 0), 0) << "the idle pipeline's process is left";
}

TEST(Engine, APipelineKilledMidRequestFailsAtOnceAndTheNextRequestIsServed) {
  ModesDir modes;
  modes.Add("aa-bb", "sort");  // holds every request until it is killed
  // A long deadline: a request that ends in a timeout instead of at the kill shows up as 504.
  auto engine = std::make_shared<ApertiumTranslator>(Engine(modes.path, 60s));
  Translation result;
  std::thread request([&] { result = engine->Translate("text", "aa", "bb"); });
  std::vector<pid_t> pids;
  for (int i = 0; i < 1000 && pids.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    pids = engine->StagePids("aa", "bb");
  }
  ASSERT_EQ(pids.size(), 1u);
  std::this_thread::sleep_for(100ms);  // the request is written and waits for its answer
  ::kill(pids[0], SIGKILL);
  request.join();
  EXPECT_EQ(result.outcome, Translation::Outcome::kFailed);
  EXPECT_TRUE(engine->StagePids("aa", "bb").empty());

  // The real engine: a stage killed in the middle of the pipeline.
  if (!EngineHas("bel-rus")) GTEST_SKIP() << "apertium-bel-rus missing";
  ApertiumTranslator real;
  const char* text = "Добры дзень, як справы?";
  ASSERT_EQ(real.Translate(text, "be", "ru").text, "Хороший день, как дела?");
  const auto stages = real.StagePids("be", "ru");
  ASSERT_GT(stages.size(), 3u);
  ::kill(stages[stages.size() / 2], SIGKILL);
  const Translation after = real.Translate(text, "be", "ru");
  EXPECT_EQ(after.outcome, Translation::Outcome::kDone);
  EXPECT_EQ(after.text, "Хороший день, как дела?");
}

// Debian 12's Ukrainian to Russian pipeline dies in its tagger on some sentences, and the other
// way it sometimes answers nothing: each such request fails with 502 (never a hang, never another
// request's text), and the direction goes on serving.
TEST(Engine, TheUkrainianPairsFailCleanlyWhereTheEngineBreaks) {
  if (!EngineHas("ukr-rus") || !EngineHas("rus-ukr")) GTEST_SKIP() << "apertium-rus-ukr missing";
  Options o;
  o.translator = std::make_shared<ApertiumTranslator>();
  o.speech = SpeechSource::kBundled;
  Server server(o);
  const struct {
    const char* text;
    const char* sl;
    const char* tl;
  } requests[] = {
      {"Привіт, як справи?", "uk", "ru"}, {"Я живу в Києві.", "uk", "ru"},
      {"Привет, как дела?", "ru", "uk"},  {"Я живу в Москве.", "ru", "uk"},
      {"Привіт, як справи?", "uk", "ru"},
  };
  for (const auto& r : requests) {
    const std::string failure = Failure(server, Form(r.text, r.tl, r.sl));
    EXPECT_TRUE(failure.empty() || failure == "HTTP/1.0 502 Translation engine failed")
        << r.text << ": " << failure;
  }
  EXPECT_EQ(Shown(Post(Url(server, "/translate_a/t"), Form("Добрий день", "ru", "uk"))),
            cp1251::FromUtf8("Добрый день"));
}

// A route on stand-in engines: each stage sees the one before's plain text, a stage that fails
// fails the request as a direct direction would, and the deadline covers the whole route.
TEST(Engine, ARouteRunsItsDirectionsInTurnAndFailsAsTheyDo) {
  ModesDir modes;
  modes.Add("uk-ru", "sed -u -z s/k/q/g");  // uk > ru: k to q
  // ru > en: q to w, and a blank put in front of the text (after the request's marker), as
  // eng-spa leaves one where it drops a subject.
  modes.Add("ru-en", "sed -u -z -e s/q/w/g -e 's/]/] /'");
  modes.Add("ru-de", "sort");                        // stalls
  modes.Add("ru-fr", "sed -u -z s/tolmaro/other/");  // out of step
  modes.Add("prep-uk", "sed -u -z s/j/k/g");         // prepares uk text: j to k
  EngineOptions options = Engine(modes.path, 1500ms);
  options.route_policy.prepare = {{"uk", "prep-uk"}, {"be", "not-installed"}};
  auto engine = std::make_shared<ApertiumTranslator>(options);
  ASSERT_EQ(engine->Routes().count({"uk", "en"}), 1u);
  EXPECT_EQ(engine->Routes().at({"uk", "en"}).bridges, std::vector<std::string>{"ru"});
  Options o;
  o.translator = engine;
  o.speech = SpeechSource::kBundled;
  Server server(o);
  EXPECT_EQ(Shown(Post(Url(server, "/translate_a/t"), Form("j [k] ^ k/q ", "en", "uk"))),
            "w [w] ^ w/w ")
      << "j to k (prepared) to q to w, the engine's own characters passing every stage, no "
         "blank added";
  EXPECT_EQ(Shown(Post(Url(server, "/translate_a/t"), Form("j", "ru", "uk"))), "q")
      << "a direct direction's text is prepared too";
  EXPECT_EQ(Shown(Post(Url(server, "/translate_a/t"), Form("q", "en", "ru"))), " w")
      << "the direct direction answers as its engine does";
  EXPECT_FALSE(engine->StagePids("uk", "ru").empty()) << "the route's stages stay warm";
  EXPECT_FALSE(engine->StagePids("ru", "en").empty());
  EXPECT_EQ(Failure(server, Form("a", "de", "uk")), "HTTP/1.0 504 Translation engine timed out");
  EXPECT_EQ(Failure(server, Form("a", "fr", "uk")), "HTTP/1.0 502 Translation engine failed");
  EXPECT_EQ(Failure(server, Form("a", "uk", "en")), "HTTP/1.0 400 No translation from en to uk")
      << "nothing leaves en: no route";
}

TEST(Engine, ClientsAtOnceEachGetTheirOwnTranslation) {
  if (!EngineHas("bel-rus") || !EngineHas("spa-eng")) GTEST_SKIP() << "apertium pairs missing";
  Options o;
  o.translator = std::make_shared<ApertiumTranslator>();
  o.speech = SpeechSource::kBundled;
  Server server(o);
  const struct {
    const char* text;
    const char* sl;
    const char* tl;
  } requests[] = {
      {"Добры дзень, як справы?", "be", "ru"}, {"Я жыву ў Мінску.", "be", "ru"},
      {"Дзякуй за кнігу.", "be", "ru"},        {"Tengo un perro grande.", "es", "en"},
      {"Me llamo Juan.", "es", "en"},          {"La casa es roja.", "es", "en"},
  };
  constexpr std::size_t kCount = std::size(requests);
  // One at a time first: what each must get.
  std::string expected[kCount];
  for (std::size_t k = 0; k < kCount; ++k) {
    expected[k] = Shown(Post(Url(server, "/translate_a/t"),
                             Form(requests[k].text, requests[k].tl, requests[k].sl)));
    EXPECT_FALSE(expected[k].empty()) << requests[k].text;
  }
  // Then all at once, three rounds each, both directions and the same direction side by side.
  std::string got[kCount][3];
  std::vector<std::thread> clients;
  for (std::size_t k = 0; k < kCount; ++k) {
    clients.emplace_back([&, k] {
      for (auto& answer : got[k]) {
        try {
          answer = Shown(Post(Url(server, "/translate_a/t"),
                              Form(requests[k].text, requests[k].tl, requests[k].sl)));
        } catch (const net::ServiceError& e) {
          answer = e.Message();
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  for (std::size_t k = 0; k < kCount; ++k) {
    for (const auto& answer : got[k]) EXPECT_EQ(answer, expected[k]) << requests[k].text;
  }
}

// ---- The program --------------------------------------------------------------------------------

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child Start(const std::vector<std::string>& given) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args(1, std::string(TOLMARO_LOCAL_SERVICE_PROGRAM));
  args.insert(args.end(), given.begin(), given.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child child;
  if (::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  child.out = pipe_fds[0];
  return child;
}

// The first line the program prints, waiting at most `limit`.
std::string FirstLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c[64];
    const ssize_t n = ::read(fd, c, sizeof c);
    if (n <= 0) break;
    line.append(c, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

// The exit status, waiting at most `limit`; -1 when it did not end (it is then killed).
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

TEST(LocalServiceProgram, ListsItsDirectionsServesAndStopsOnSigterm) {
  ModesDir modes;
  modes.Add("rus-eng", "cat");  // an echo engine
  modes.Add("eu-en", "cat");
  Child list = Start({"--modes", modes.path, "--list"});
  ASSERT_GT(list.pid, 0);
  EXPECT_EQ(FirstLine(list.out, 10s), "ru-en rus-eng");
  ::close(list.out);
  EXPECT_EQ(WaitExit(list.pid, 10s), 0);

  for (const int stop_signal : {SIGTERM, SIGINT}) {
    Child child = Start({"--port", "0", "--modes", modes.path, "--bundled-speech", "--quiet"});
    ASSERT_GT(child.pid, 0);
    const std::string line = FirstLine(child.out, 10s);
    ::close(child.out);
    ASSERT_EQ(line.rfind("listening 127.0.0.1:", 0), 0u) << line;
    const std::string port = line.substr(line.rfind(':') + 1);
    std::string shown;
    EXPECT_NO_THROW(shown = KoiToWin(CutTranslation(
                        Post("http://127.0.0.1:" + port + "/translate_a/t", kTranslateForm))));
    EXPECT_EQ(shown, cp1251::FromUtf8("Привет, мир!"));
    ::kill(child.pid, stop_signal);
    EXPECT_EQ(WaitExit(child.pid, 10s), 0);
  }
}

// All the program prints before it ends, waiting at most `limit`.
std::string AllOutput(int fd, std::chrono::milliseconds limit) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c[4096];
    const ssize_t n = ::read(fd, c, sizeof c);
    if (n <= 0) break;
    out.append(c, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(LocalServiceProgram, ListsRoutedDirectionsWithTheirBridgeAfterTheDirectOnes) {
  ModesDir modes;
  modes.Add("rus-eng", "cat");
  modes.Add("ukr-rus", "cat");
  modes.Add("eng-spa", "cat");
  modes.Add("fr-es", "cat");
  Child list = Start({"--modes", modes.path, "--list"});
  ASSERT_GT(list.pid, 0);
  const std::string out = AllOutput(list.out, 10s);
  ::close(list.out);
  EXPECT_EQ(WaitExit(list.pid, 10s), 0);
  EXPECT_EQ(out,
            "ru-en rus-eng\n"
            "en-es eng-spa\n"
            "uk-ru ukr-rus\n"
            "fr-es fr-es\n"
            "ru-es via en (rus-eng eng-spa)\n"
            "uk-en via ru (ukr-rus rus-eng)\n");

  // Another policy: uk > en left out, and a two-bridge route allowed.
  const std::string policy = modes.path + "/policy";
  std::ofstream(policy) << "exclude uk en\ntwo-bridges uk es\n";
  Child other = Start({"--modes", modes.path, "--route-policy", policy, "--list"});
  ASSERT_GT(other.pid, 0);
  const std::string routed = AllOutput(other.out, 10s);
  ::close(other.out);
  EXPECT_EQ(WaitExit(other.pid, 10s), 0);
  EXPECT_EQ(routed.find("uk-en via"), std::string::npos) << routed;
  EXPECT_NE(routed.find("uk-es via ru en (ukr-rus rus-eng eng-spa)\n"), std::string::npos)
      << routed;
  Child bad = Start({"--route-policy", modes.path + "/missing", "--list"});
  ASSERT_GT(bad.pid, 0);
  ::close(bad.out);
  EXPECT_EQ(WaitExit(bad.pid, 10s), 2);
}

// The program on the installed pairs and our own: routed directions through the real engine,
// posted as the program posts.
TEST(LocalServiceProgram, TranslatesThroughABridgeLanguageWithTheRealEngine) {
  if (!EngineHas("spa-eng") || !EngineHas("ukr-rus")) GTEST_SKIP() << "apertium pairs missing";
  Child list = Start({"--list"});
  ASSERT_GT(list.pid, 0);
  const std::string listed = AllOutput(list.out, 10s);
  ::close(list.out);
  EXPECT_EQ(WaitExit(list.pid, 10s), 0);
  if (listed.find("ru-en rus-eng\n") == std::string::npos) {
    GTEST_SKIP() << "our own Russian-English pair is not built";
  }
  EXPECT_NE(listed.find("\nuk-en via ru (ukr-rus rus-eng)\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\nes-ru via en (spa-eng eng-rus)\n"), std::string::npos) << listed;

  Child child = Start({"--port", "0", "--bundled-speech", "--quiet"});
  ASSERT_GT(child.pid, 0);
  const std::string line = FirstLine(child.out, 10s);
  ::close(child.out);
  ASSERT_EQ(line.rfind("listening 127.0.0.1:", 0), 0u) << line;
  const std::string url = "http://127.0.0.1:" + line.substr(line.rfind(':') + 1) + "/translate_a/t";
  const auto cyrillic = [](const std::string& cp1251) {
    return std::count_if(cp1251.begin(), cp1251.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0xC0; });
  };
  std::string english, russian;
  EXPECT_NO_THROW(english = Shown(Post(url, Form("Я живу в Києві.", "en", "uk"))));
  EXPECT_EQ(cyrillic(english), 0) << english;
  EXPECT_EQ(english.find_first_of("?*#@\x80\xA8\xB8"), std::string::npos) << english;
  EXPECT_NE(english.find("live"), std::string::npos) << english;
  EXPECT_NO_THROW(russian = Shown(Post(url, Form("Mi hermano vive en Madrid.", "ru", "es"))));
  EXPECT_GE(cyrillic(russian), 10) << russian;
  EXPECT_NE(russian.find(cp1251::FromUtf8("брат")), std::string::npos) << russian;
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(WaitExit(child.pid, 30s), 0);
}

TEST(LocalServiceProgram, HelpGoesToStandardOutput) {
  Child child = Start({"--help"});
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(FirstLine(child.out, 10s).rfind("usage: tolmaro-local-service", 0), 0u);
  ::close(child.out);
  EXPECT_EQ(WaitExit(child.pid, 10s), 0);
}

TEST(LocalServiceProgram, RejectsBadArguments) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--port", "70000"},
                                                                {"--status", "abc"},
                                                                {"--fault-on", "nowhere"},
                                                                {"--engine-timeout-ms", "0"},
                                                                {"--bogus"}}) {
    Child child = Start(args);
    ASSERT_GT(child.pid, 0);
    ::close(child.out);
    EXPECT_EQ(WaitExit(child.pid, 10s), 2) << args[0];
  }
}

}  // namespace
}  // namespace tolmaro::localservice
