// A whole translation run against the scripted loopback server, with recording services. The
// failure table is the POSIX one (its system texts and ways to fail are POSIX); the Windows
// failures have their own test (win32/run_win32_test.cc).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "net/service_client.h"
#include "platform/launcher.h"
#include "platform/module.h"
#include "tests/support/read_file.h"
#include "tests/support/scripted_server.h"
#include "tests/translate/fakes.h"
#include "translate/service_host.h"
#include "translate/translate.h"

namespace tolmaro {
namespace {

namespace fs = std::filesystem;
using test::EventLog;
using test::RecordingFiles;
using test::RecordingLauncher;
using test::RecordingMedia;
using test::Script;
using test::ScriptedServer;

// Builds a complete HTTP/1.0 200 reply whose Content-Length is counted from the body, so a body of
// "abc" gives "Content-Length: 3". Each extra header must end in CRLF, because the headers go in
// just before Content-Length.
std::string Ok(const std::string& body, const std::string& headers = "") {
  return "HTTP/1.0 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Returns what follows the first blank line of a raw request, or an empty string when no header
// terminator is found. The 4 skips the CRLFCRLF itself.
std::string BodyOf(const std::string& request) {
  const auto end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

using tolmaro::testing::ReadFile;

// "Привет.\r\nмир..." in Windows-1251.
const std::string kSource = "\xCF\xF0\xE8\xE2\xE5\xF2.\r\n\xEC\xE8\xF0...";
// The Russian word for hello in KOI8-R, and in Windows-1251.
const std::string kKoiHello = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string kWinHello = "\xCF\xF0\xE8\xE2\xE5\xF2";
// The "trans" field holds the KOI8-R hello, and the runs are expected to return kWinHello. The
// tests therefore see the KOI8-R to Windows-1251 conversion in the result.
const std::string kTranslationBody = "{\"sentences\":[{\"trans\":\"" + kKoiHello +
                                     "\",\"orig\":\"x\",\"backend\":1}],\"src\":\"en\"}";
// The explicit length of 16 keeps the embedded zero bytes in the body. Built from the bare
// literal, the string would end at the first zero byte.
const std::string kSpeechBytes = std::string("ID3\x03\x00\x00\xFF\xFB\x90\x00speech", 16);
#ifdef _WIN32
// A fixed module path, so the folder named in kDecoderStart is the same on every machine.
const char kModulePath[] = "C:\\Program Files\\tolmaro\\tolmaro.exe";
#else
const char kModulePath[] = "/opt/tolmaro/bin/tolmaro";
#endif
// The decoder start that a run with kModulePath asks for.
const std::string kDecoderStart = std::string("start: ") + platform::kDecoderProgram +
                                  " [--decode] [1.mp3] in " + platform::FolderOf(kModulePath);

// Every test runs in a fresh temporary folder as the current directory.
class RunTest : public ::testing::Test {
 protected:
  // The cwd is saved first so that TearDown can return to it.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // A folder of this test's own: the test's name and a clock reading make it unique.
    dir_ = fs::temp_directory_path() /
           ("tolmaro-run-test-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // create_directories returns false when the folder already exists, so a name collision stops
    // the test before it runs.
    ASSERT_TRUE(fs::create_directories(dir_));
    // The runs write the speech file under a relative name, so it lands in dir_. That is where the
    // tests read "1.mp3".
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored before the folder is removed, so the process never sits in a
    // deleted directory.
    fs::current_path(old_cwd_);
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ignored);
  }

  // Points one run at the recording services and at this server's two paths. The pointers are
  // borrowed, so media, launcher and files must outlive every run that uses the result. The
  // timeouts make a stuck exchange fail instead of hanging the test.
  RunServices Services(const ScriptedServer& server, platform::MediaService& media,
                       platform::ProcessLauncher& launcher, platform::FileService& files) {
    RunServices s;
    s.media = &media;
    s.launcher = &launcher;
    s.files = &files;
    s.module_path = kModulePath;
    s.translate_endpoint = server.Url("/translate_a/t");
    s.speech_endpoint = server.Url("/translate_tts");
    s.client_options.connect_timeout = std::chrono::seconds(5);
    s.client_options.read_timeout = std::chrono::seconds(10);
    return s;
  }

  fs::path old_cwd_;
  fs::path dir_;
};

TEST_F(RunTest, EffectsInOrderWithBothBodiesAndTheFile) {
  // The same run is checked with and without speaking, and only the last expected event differs.
  for (const bool speak : {true, false}) {
    SCOPED_TRACE(speak ? "speak" : "silent");
    // Answers are served in order: the translation answer (with a cookie for every path), then the
    // speech bytes.
    ScriptedServer server({Script::Answer(Ok(kTranslationBody, "Set-Cookie: sid=42; Path=/\r\n")),
                           Script::Answer(Ok(kSpeechBytes))});
    // The log can read the server's requests, which is how the POST entries land among the media,
    // file and launcher events.
    EventLog log([&server] { return server.Requests(); });
    RecordingMedia media(log);
    RecordingLauncher launcher(log);
    // Writes go through to the real file service, so the file can be read back at the end.
    RecordingFiles files(log, &platform::SystemFiles());
    const Text source = kSource;

    const Text result = RunTranslation(source, "en", "ru", kSpeechFile, speak,
                                       Services(server, media, launcher, files));

    EXPECT_EQ(result, kWinHello);
    EXPECT_EQ(source, kSource) << "the caller's text was changed";
    ASSERT_TRUE(server.WaitForConnections(2)) << "a connection was left open";
    // Playback is stopped before any post. The file is written only after both posts, and the
    // decoder is started before anything plays.
    std::vector<std::string> expected = {
        "media: stop 1.mp3", "POST /translate_a/t", "POST /translate_tts",
        "file: 1.mp3",       kDecoderStart,
    };
    if (speak) expected.push_back("media: play 1.mp3");
    EXPECT_EQ(log.Finish(), expected);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second argument of RunTranslation becomes tl and the third becomes sl: here "en" and
    // "ru".
    EXPECT_EQ(BodyOf(requests[0]),
              "ie=UTF-8&text=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82,%20%D0%BC%D0%B8%D1%80"
              "&tl=en&sl=ru&client=x");
    // The cut text goes to the speech post unconverted: its KOI8 bytes read as Windows-1251.
    EXPECT_EQ(BodyOf(requests[1]),
              "ie=UTF-8&q=%D1%80%D0%A2%D0%99%D0%A7%D0%95%D0%A4&tl=en&prev=input");
    // The first post carries no cookie; the second must carry the one set by the first answer.
    EXPECT_EQ(requests[0].find("\r\nCookie:"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nCookie: sid=42\r\n"), std::string::npos)
        << "the speech post should carry the cookie of the translation answer";
    EXPECT_EQ(ReadFile(dir_ / "1.mp3"), kSpeechBytes);
    EXPECT_TRUE(server.Problems().empty());
  }
}

TEST_F(RunTest, EmptyTextsStillMakeTheWholeRun) {
  // None of these answers gives the run a translation, so each case expects an empty result. The
  // speech answer still differs per case, so the file's contents show it was written.
  const struct {
    const char* why;
    std::string answer;
    std::string speech;
  } cases[] = {
      {"markers adjacent", R"({"sentences":[{"trans":"","orig":""}]})", ""},
      {"no end marker", R"({"sentences":[{"trans":"abc)", "x"},
      {"a single comma", R"({"trans":",","orig":""})", "y"},
      {"no start marker", R"({"error":"unexpected","code":"1"})", "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedServer server({Script::Answer(Ok(c.answer)), Script::Answer(Ok(c.speech))});
    EventLog log([&server] { return server.Requests(); });
    RecordingMedia media(log);
    RecordingLauncher launcher(log);
    RecordingFiles files(log, &platform::SystemFiles());

    EXPECT_EQ(
        RunTranslation("", "ru", "en", kSpeechFile, true, Services(server, media, launcher, files)),
        "");
    ASSERT_TRUE(server.WaitForConnections(2));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // An empty text is still posted, with an empty text= field.
    EXPECT_EQ(BodyOf(requests[0]), "ie=UTF-8&text=&tl=ru&sl=en&client=x");
    EXPECT_EQ(BodyOf(requests[1]), "ie=UTF-8&q=&tl=ru&prev=input");
    EXPECT_EQ(ReadFile(dir_ / "1.mp3"), c.speech);
    // The count shows that every step ran even with nothing to translate.
    EXPECT_EQ(log.Finish().size(), 6u) << "stop, two posts, file, decoder, play";
  }
}

#ifndef _WIN32
// Each row: what goes wrong, what the user is shown, and which effects happened.
TEST_F(RunTest, FailureTable) {
  // Event prefixes shared by the failure rows, one for each step at which a run can stop.
  const std::vector<std::string> up_to_translate = {"media: stop F", "POST /translate_a/t"};
  const std::vector<std::string> up_to_speech = {"media: stop F", "POST /translate_a/t",
                                                 "POST /translate_tts"};
  const std::vector<std::string> up_to_file = {"media: stop F", "POST /translate_a/t",
                                               "POST /translate_tts", "file: F"};
  const std::string translation = Ok(kTranslationBody);
  const std::string speech = Ok(kSpeechBytes);
  const std::string cwd = dir_.string();

  // The environment each row arranges before its run; kNone changes nothing.
  enum class Setup { kNone, kMissingFolder, kLockedElsewhere, kNoDecoderAnywhere };
  const struct {
    const char* why;
    std::vector<Script> scripts;
    std::string file;  // the speech file name; "F" in the expected events stands for it
    Setup setup;
    std::optional<std::pair<std::string, std::string>> failure;  // class name, message
    std::vector<std::string> events;
    bool old_file_kept;  // a speech file from before is still unchanged
  } rows[] = {
      {"translation post answered 404",
       {Script::Answer("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")},
       "1.mp3",
       Setup::kNone,
       std::make_pair("ServiceError", "HTTP/1.0 404 Not Found"),
       up_to_translate,
       true},
      {"translation post: server closes without answering",
       {Script().ReadRequest().Close()},
       "1.mp3",
       Setup::kNone,
       std::make_pair("ServiceError", "Connection Closed Gracefully."),
       up_to_translate,
       true},
      {"speech post answered 503",
       {Script::Answer(translation),
        Script::Answer("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 3\r\n\r\nbad")},
       "1.mp3",
       Setup::kNone,
       std::make_pair("ServiceError", "HTTP/1.1 503 Service Unavailable"),
       up_to_speech,
       true},
      {"speech post: server closes in the header block",
       {Script::Answer(translation),
        Script().ReadRequest().Send("HTTP/1.0 200 OK\r\nConte").Close()},
       "1.mp3",
       Setup::kNone,
       std::make_pair("ServiceError", "Not Connected"),
       up_to_speech,
       true},
      {"speech file cannot be created: its folder is missing",
       {Script::Answer(translation), Script::Answer(speech)},
       "missing/1.mp3",
       Setup::kMissingFolder,
       std::make_pair("EFCreateError", "Cannot create file \"" + cwd +
                                           "/missing/1.mp3\". No such file or directory"),
       up_to_file,
       true},
      {"speech file held by another opener",
       {Script::Answer(translation), Script::Answer(speech)},
       "1.mp3",
       Setup::kLockedElsewhere,
       std::make_pair("EFCreateError",
                      "Cannot create file \"" + cwd + "/1.mp3\". Resource temporarily unavailable"),
       up_to_file,
       true},
      {"writing the speech file stops short",
       {Script::Answer(translation), Script::Answer(speech)},
       "/dev/full",
       Setup::kNone,
       std::make_pair("EWriteError", "Stream write error"),
       up_to_file,
       true},
      {"the decoder is nowhere: the run goes on",
       {Script::Answer(translation), Script::Answer(speech)},
       "1.mp3",
       Setup::kNoDecoderAnywhere,
       std::nullopt,
       {"media: stop F", "POST /translate_a/t", "POST /translate_tts", "file: F",
        "start: lame [--decode] [F] in " + cwd + "/bin", "media: play F"},
       false},
  };

  // Each row runs against its own server and logs, but they all share dir_.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    // Rows that write to /dev/full are skipped on systems without that device.
    if (row.file == "/dev/full" && !fs::exists("/dev/full")) continue;
    const std::string old_bytes = "speech of an earlier run";
    // An older file is written before each row, so old_file_kept can tell whether the run touched
    // it. It also gives the lock row a file to open.
    std::ofstream(dir_ / "1.mp3", std::ios::binary) << old_bytes;

    int locker = -1;
    std::optional<std::string> saved_path;
    if (row.setup == Setup::kLockedElsewhere) {
      // O_CLOEXEC keeps any process the run starts from inheriting this descriptor and its lock.
      locker = ::open((dir_ / "1.mp3").c_str(), O_RDONLY | O_CLOEXEC);
      // A non-blocking exclusive flock held on another descriptor. The run's own attempt then
      // fails with the "Resource temporarily unavailable" text that the row expects.
      ASSERT_EQ(::flock(locker, LOCK_EX | LOCK_NB), 0);
    }
    if (row.setup == Setup::kNoDecoderAnywhere) {
      // No decoder beside the executable (an empty folder) nor on PATH (another empty one).
      fs::create_directories(dir_ / "bin");
      fs::create_directories(dir_ / "empty");
      // PATH is saved so that it can be restored after the run.
      if (const char* p = ::getenv("PATH")) saved_path = p;
      ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    }

    ScriptedServer server(row.scripts);
    EventLog log([&server] { return server.Requests(); });
    RecordingMedia media(log);
    // Unlike the other tests, this launcher goes on to the system launcher, so the real lookup for
    // the decoder happens.
    RecordingLauncher launcher(log, &platform::SystemLauncher());
    RecordingFiles files(log, &platform::SystemFiles());
    RunServices services = Services(server, media, launcher, files);
    // The executable's folder becomes the empty dir_/bin, which matches the "in cwd/bin" start
    // event of that row.
    if (row.setup == Setup::kNoDecoderAnywhere) services.module_path = cwd + "/bin/tolmaro";

    std::optional<std::pair<std::string, std::string>> failure;
    Text result;
    // Only a thrown Exception is recorded, as its class name and message. A run that returns
    // leaves failure empty, to match a nullopt row.
    try {
      result = RunTranslation("text", "ru", "en", row.file, true, services);
    } catch (const Exception& e) {
      failure = std::make_pair(std::string(e.ClassName()), e.Message());
    }

    // The lock and PATH are restored right after the run, so the next row starts with an unlocked
    // file and the usual PATH.
    if (locker >= 0) ::close(locker);
    if (saved_path) ::setenv("PATH", saved_path->c_str(), 1);

    EXPECT_EQ(failure, row.failure);
    if (!row.failure) {
      EXPECT_EQ(result, kWinHello);
    }
    std::vector<std::string> events = log.Finish();
    // Replaces the first appearance of the row's file name with F, so rows can share the prefix
    // vectors. For example, "file: missing/1.mp3" becomes "file: F".
    for (auto& e : events) {
      const auto at = e.find(row.file);
      if (at != std::string::npos) e.replace(at, row.file.size(), "F");
    }
    EXPECT_EQ(events, row.events);
    // Rows that fail early accept fewer than two connections, so the wait is for as many as were
    // accepted.
    EXPECT_TRUE(server.WaitForConnections(server.AcceptedCount()))
        << "the run left a connection open";
    // Rows that write elsewhere or stop before the file must leave the older "1.mp3" alone. The
    // decoder row overwrites it with the new speech.
    if (row.old_file_kept) {
      EXPECT_EQ(ReadFile(dir_ / "1.mp3"), old_bytes) << "the speech file was touched";
    } else {
      EXPECT_EQ(ReadFile(dir_ / "1.mp3"), kSpeechBytes);
    }
  }
}

#endif  // _WIN32

TEST_F(RunTest, NothingPassesFromOneRunToTheNext) {
  // The first run is given a cookie for every path; the next run's posts carry none of it.
  ScriptedServer server({Script::Answer(Ok(kTranslationBody, "Set-Cookie: sid=1; Path=/\r\n")),
                         Script::Answer(Ok(kSpeechBytes)), Script::Answer(Ok(kTranslationBody)),
                         Script::Answer(Ok(kSpeechBytes))});
  // This log has no way to read requests, and its events are not checked here.
  EventLog log;
  RecordingMedia media(log);
  RecordingLauncher launcher(log);
  RecordingFiles files(log);
  // Both runs share one services object, so any cookie carried over could only be kept inside the
  // run itself.
  const RunServices services = Services(server, media, launcher, files);
  RunTranslation("a", "ru", "en", kSpeechFile, false, services);
  RunTranslation("b", "ru", "en", kSpeechFile, false, services);
  ASSERT_TRUE(server.WaitForConnections(4));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // Within the first run, the speech post carries the cookie; neither post of the second run may.
  EXPECT_NE(requests[1].find("\r\nCookie: sid=1\r\n"), std::string::npos);
  EXPECT_EQ(requests[2].find("Cookie"), std::string::npos);
  EXPECT_EQ(requests[3].find("Cookie"), std::string::npos);
}

TEST_F(RunTest, TheFiveArgumentRunUsesTheProcessWideServices) {
  // A reference, so the assignment at 357 changes the services the five-argument overload uses.
  RunServices& defaults = DefaultRunServices();
  EXPECT_EQ(defaults.media, &platform::SilentMedia());
  EXPECT_EQ(defaults.launcher, &platform::SystemLauncher());
  EXPECT_EQ(defaults.files, &platform::SystemFiles());
  EXPECT_EQ(defaults.module_path, platform::ModuleFileName());
  EXPECT_EQ(defaults.translate_endpoint, TranslateEndpoint());
  EXPECT_EQ(defaults.speech_endpoint, SpeechEndpoint());

  ScriptedServer server({Script::Answer(Ok(kTranslationBody)), Script::Answer(Ok(kSpeechBytes))});
  EventLog log([&server] { return server.Requests(); });
  RecordingMedia media(log);
  RecordingLauncher launcher(log);
  RecordingFiles files(log);
  // The process-wide services are copied first and put back right after the run, so later tests
  // see the defaults checked above.
  const RunServices saved = defaults;
  defaults = Services(server, media, launcher, files);
  const Text result = RunTranslation("x", "ru", "en", kSpeechFile, true);
  defaults = saved;
  EXPECT_EQ(result, kWinHello);
  EXPECT_EQ(log.Finish(), (std::vector<std::string>{"media: stop 1.mp3", "POST /translate_a/t",
                                                    "POST /translate_tts", "file: 1.mp3",
                                                    kDecoderStart, "media: play 1.mp3"}));
  // This RecordingFiles is given no file service, so the bytes the run wrote are read from it
  // directly.
  EXPECT_EQ(files.Bytes(), kSpeechBytes);
}

// The host and both endpoints are built from the loopback address and the
// TOLMARO_EXPECTED_STANDIN_PORT value of the build. The endpoints add the same two paths the
// scripted tests use.
TEST(ServiceHost, OfflineBuildPostsToTheStandInOnLoopback) {
  EXPECT_EQ(ServiceHost(), "127.0.0.1:" TOLMARO_EXPECTED_STANDIN_PORT);
  EXPECT_EQ(TranslateEndpoint(),
            "http://127.0.0.1:" TOLMARO_EXPECTED_STANDIN_PORT "/translate_a/t");
  EXPECT_EQ(SpeechEndpoint(), "http://127.0.0.1:" TOLMARO_EXPECTED_STANDIN_PORT "/translate_tts");
}

}  // namespace
}  // namespace tolmaro
