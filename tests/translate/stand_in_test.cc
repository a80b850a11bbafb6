// The stand-in translation service: its text work, its answers over loopback, its switches and
// its program's command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/service_client.h"
#include "platform/cp1251.h"
#include "tools/stand-in/stand_in.h"
#include "translate/answer_text.h"
#include "translate/koi_to_win.h"

// Declared for posix_spawn, so the child gets the test's own environment.
extern char** environ;

namespace tolmaro::standin {
namespace {

using namespace std::chrono_literals;

// The rows check that a plus becomes a space, escapes become raw bytes with no charset change even
// under ie=UTF-8, a truncated or malformed escape stays as written, an equals sign inside a value
// is kept, and a repeated field keeps its last value.
TEST(StandInForm, DecodingTable) {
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

// A reference conversion: iconv needs non-const input, hence the copy; four output bytes per input
// byte plus four leave room for one call, and failures come back as text so that they show in the
// comparison.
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

TEST(StandInKoi8, AllRussianLettersAgreeWithIconvBothWays) {
  std::string letters;
  // U+0410 through U+0044F are the 64 letters from capital А to small я, and Ё and ё are added
  // apart; each is one KOI8-R byte, hence 66.
  for (char32_t c = 0x0410; c <= 0x044F; ++c) cp1251::AppendUtf8(letters, c);
  cp1251::AppendUtf8(letters, 0x0401);
  cp1251::AppendUtf8(letters, 0x0451);
  const std::string koi = Utf8ToKoi8(letters);
  EXPECT_EQ(koi, IconvTo("KOI8-R", "UTF-8", letters));
  EXPECT_EQ(koi.size(), 66u);
  EXPECT_EQ(Koi8ToUtf8(koi), letters);
  // A two-byte sequence outside KOI8-R gives one '?', and a lone byte that starts no valid
  // sequence gives another.
  EXPECT_EQ(Utf8ToKoi8("a\xC3\xA9z\xFF"), "a?z?") << "outside KOI8-R, and malformed";
}

// The rows expect whole phrases before words, the longest run of known words first, unknown words
// in brackets, a capital or small start carried over from the source, and an equal pair returning
// the text untouched.
TEST(StandInTranslate, PhraseTable) {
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
    EXPECT_EQ(TranslateText(c.text, c.sl, c.tl), c.expected) << c.why;
  }
}

TEST(StandInAnswer, TheRunCutsTheTranslationOutOfTheBody) {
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
    // Quotes and backslashes must come out as their JSON escapes, since the run cuts the raw text
    // and decodes none of them; the body must also begin with this exact prefix.
    const std::string body = TranslationAnswerBody(c.translated, "orig", "ru");
    EXPECT_EQ(body.find("{\"sentences\":[{\"trans\":\""), 0u) << body;
    EXPECT_EQ(KoiToWin(CutTranslation(body)), c.shown) << body;
  }
}

// Posts like the run does, with the service client, to a stand-in on loopback.
std::string Post(const std::string& endpoint, const net::FieldList& fields,
                 net::ClientOptions options = {}) {
  // A ServiceError from the post reaches the caller; options carry limits such as the read timeout
  // the fault cases set.
  net::ServiceClient client(std::move(options));
  net::AnswerBuffer answer;
  client.PostForm(endpoint, fields, answer);
  return answer.str();
}

std::string Url(const Server& s, const char* path) {
  return "http://127.0.0.1:" + std::to_string(s.Port()) + path;
}

// The text travels as Windows-1251 bytes and the other fields as fixed text, as in a run.
const net::FieldList kTranslateForm = {"ie=UTF-8", "text=" + cp1251::FromUtf8("Привет, мир!"),
                                       "tl=en", "sl=ru", "client=x"};

TEST(StandInServer, AnswersBothEndpoints) {
  Options o;
  o.speech = SpeechSource::kBundled;
  o.set_cookie = "NID=abc; Path=/";
  Server server(o);
  net::ServiceClient client;
  net::AnswerBuffer answer;
  // One client makes both posts, so the cookie from the first answer stays in its jar.
  client.PostForm(Url(server, "/translate_a/t"), kTranslateForm, answer);
  EXPECT_EQ(KoiToWin(CutTranslation(answer)), "Hello, world!");
  ASSERT_EQ(client.Cookies().Cookies().size(), 1u);
  // Only the value is kept from set_cookie, without its name or the Path attribute.
  EXPECT_EQ(client.Cookies().Cookies()[0].value, "abc");

  net::AnswerBuffer speech;
  // The speech request carries the cut translation as q, as a run sends it.
  client.PostForm(Url(server, "/translate_tts"),
                  {"ie=UTF-8", "q=" + CutTranslation(answer), "tl=en", "prev=input"}, speech);
  // With bundled speech the answer must equal the bundled bytes.
  EXPECT_EQ(speech, std::string(BundledSpeech()));
  EXPECT_GT(speech.size(), 1000u);
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(StandInServer, SynthesisedSpeechIsMp3) {
  // Synthesis needs both programs at these fixed paths; without them the test is skipped rather
  // than failed.
  if (::access("/usr/bin/espeak-ng", X_OK) != 0 || ::access("/usr/bin/lame", X_OK) != 0) {
    GTEST_SKIP() << "espeak-ng or lame is not installed";
  }
  Server server(Options{});
  // What a run sends: the KOI8-R bytes of "привет мир" read as Windows-1251.
  const std::string q = Utf8ToKoi8("привет мир");
  const std::string mp3 =
      Post(Url(server, "/translate_tts"), {"ie=UTF-8", "q=" + q, "tl=ru", "prev=input"});
  ASSERT_GT(mp3.size(), 200u);
  // An MP3 opens either with an ID3 tag or with a frame sync of eleven set bits, that is 0xFF
  // followed by a byte whose top three bits are set.
  const bool id3 = mp3.compare(0, 3, "ID3") == 0;
  const bool frame = static_cast<unsigned char>(mp3[0]) == 0xFF &&
                     (static_cast<unsigned char>(mp3[1]) & 0xE0) == 0xE0;
  EXPECT_TRUE(id3 || frame) << "no MP3 header";
  // Differing from the bundled file shows the speech was synthesised, not the bundled file sent
  // back.
  EXPECT_NE(mp3, std::string(BundledSpeech()));
}

TEST(StandInServer, FaultSwitches) {
  // Builds one row's fault options; speech is set afterwards for every row.
  const auto options = [](int status, bool close_early, int delay_ms, FaultTarget on) {
    Options o;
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
    Options options;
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
    Options o = c.options;
    o.speech = SpeechSource::kBundled;
    Server server(o);
    net::ClientOptions client_options;
    // Half a second is less than the 3000 ms delay row, so that row ends in the client's read
    // timeout.
    client_options.read_timeout = 500ms;
    std::string message;
    try {
      Post(Url(server, c.path), kTranslateForm, client_options);
    } catch (const net::ServiceError& e) {
      // The client's exception text is what each row compares.
      message = e.Message();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST(StandInServer, RefusesAMultiLineCookie) {
  Options o;
  // CR LF in the value would begin another header line, so the constructor must throw
  // invalid_argument.
  o.set_cookie = "a=b\r\nX-Injected: 1";
  EXPECT_THROW(Server{o}, std::invalid_argument);
}

// ---- The program --------------------------------------------------------------------------------

struct Child {
  // Both stay -1 when the pipe cannot be made.
  pid_t pid = -1;
  int out = -1;
};

Child Start(const std::vector<std::string>& given) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, the read end is closed and
  // standard error goes to /dev/null.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv[0] is the program's path; posix_spawn uses it as given, without searching PATH.
  std::vector<std::string> args(1, std::string(TOLMARO_STAND_IN_PROGRAM));
  args.insert(args.end(), given.begin(), given.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child child;
  if (::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    // A pid of -1 tells the caller that spawning failed; out is still set, so the caller can close
    // it.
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
      // A death by signal is given as 128 plus the signal, so SIGKILL (9) yields 137; a plain exit
      // gives its status.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // Reached only after the deadline, once the child has been killed and reaped, so no zombie stays
  // behind.
  return -1;
}

TEST(StandInProgram, PrintsItsPortServesAndStopsOnSigterm) {
  for (const int stop_signal : {SIGTERM, SIGINT}) {
    // Port 0 lets the program pick a port; the first line it prints names it, and the port is the
    // text after the last colon.
    Child child = Start({"--port", "0", "--bundled-speech", "--quiet"});
    ASSERT_GT(child.pid, 0);
    const std::string line = FirstLine(child.out, 10s);
    ::close(child.out);
    ASSERT_EQ(line.rfind("listening 127.0.0.1:", 0), 0u) << line;
    const std::string port = line.substr(line.rfind(':') + 1);
    std::string shown;
    EXPECT_NO_THROW(shown = KoiToWin(CutTranslation(
                        Post("http://127.0.0.1:" + port + "/translate_a/t", kTranslateForm))));
    EXPECT_EQ(shown, "Hello, world!");
    ::kill(child.pid, stop_signal);
    // Both SIGTERM and SIGINT must end the program with status 0.
    EXPECT_EQ(WaitExit(child.pid, 10s), 0);
  }
}

TEST(StandInProgram, RejectsBadArguments) {
  // Each of these must end with status 2: a port above 65535, a status that is no number, an
  // unknown fault target and an unknown option.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--port", "70000"}, {"--status", "abc"}, {"--fault-on", "nowhere"}, {"--bogus"}}) {
    Child child = Start(args);
    ASSERT_GT(child.pid, 0);
    ::close(child.out);
    EXPECT_EQ(WaitExit(child.pid, 10s), 2) << args[0];
  }
}

}  // namespace
}  // namespace tolmaro::standin
