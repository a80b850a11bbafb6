// Whole translation runs on the Windows platform layer, against the scripted loopback server:
// the speech file written with CreateFileA, the decoder started through ShellExecuteA (a probe
// named lame.exe that records how it was started), and the failure of a speech file that
// another handle holds open.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/launcher.h"
#include "tests/support/host_path.h"
#include "tests/support/read_file.h"
#include "tests/support/scripted_server.h"
#include "tests/translate/fakes.h"
#include "translate/translate.h"

namespace tolmaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EventLog;
using test::RecordingLauncher;
using test::RecordingMedia;
using test::Script;
using test::ScriptedServer;
using tolmaro::testing::ReadFile;

// Builds a minimal HTTP/1.0 reply whose Content-Length counts bytes, so bodies with NUL bytes,
// such as the speech, are described whole.
std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The Russian word for hello in KOI8-R, and in Windows-1251.
const std::string kKoiHello = "\xF0\xD2\xC9\xD7\xC5\xD4";
// This is what KoiToWin makes of kKoiHello, so a run that converts the cut translation returns it.
const std::string kWinHello = "\xCF\xF0\xE8\xE2\xE5\xF2";
// The body uses square brackets rather than a JSON object, so only the markers around the
// translation let the run find it.
const std::string kTranslationBody = "[\"trans\":\"" + kKoiHello + "\",\"orig\":\"x\"]";
// The length is given explicitly because the literal holds NUL bytes; building from a plain C
// string would stop at the first one. 3 + 1 + 2 + 3 + 1 + 6 = 16.
const std::string kSpeechBytes = std::string("ID3\x03\x00\x00\xFF\xFB\x90\x00speech", 16);

// Waits (bounded) for the probe's report, complete with its last line; the report, or nothing.
std::optional<std::string> WaitForReport(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) {
      const std::string report = ReadFile(path);
      // The report counts as complete only once it holds the "\nshow=" line, so a partly written
      // file is read again on the next poll.
      if (report.find("\nshow=") != std::string::npos) return report;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Each test runs in a fresh folder as the current directory; the "executable" lies in its bin
// folder, with the probe lame.exe beside it.
class WindowsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // The folder name holds the process id and the test's name, so concurrent processes and tests
    // never share a folder. Leftovers from an earlier run are removed first.
    dir_ = fs::temp_directory_path() /
           ("tolmaro-run-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::copy_file(tolmaro::testing::HostPath(TOLMARO_TEST_LAME_PROBE), dir_ / "bin" / "lame.exe");
    fs::current_path(dir_);
    // The probe writes its report to the path in this variable, which WaitForReport later reads.
    ASSERT_TRUE(::SetEnvironmentVariableA("TOLMARO_PROBE_OUT", (dir_ / "probe").string().c_str()));
  }
  void TearDown() override {
    ::SetEnvironmentVariableA("TOLMARO_PROBE_OUT", nullptr);
    // The old directory is restored before removal, because Windows cannot remove a folder that is
    // a current directory.
    fs::current_path(old_cwd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  RunServices Services(const ScriptedServer& server, platform::MediaService& media,
                       platform::ProcessLauncher& launcher) {
    RunServices s;
    s.media = &media;
    s.launcher = &launcher;
    s.files = &platform::SystemFiles();
    // The tests expect lame.exe to start in this path's folder.
    s.module_path = (dir_ / "bin" / "tolmaro.exe").string();
    s.translate_endpoint = server.Url("/translate_a/t");
    s.speech_endpoint = server.Url("/translate_tts");
    s.client_options.connect_timeout = 5s;
    s.client_options.read_timeout = 10s;
    return s;
  }

  fs::path old_cwd_;
  fs::path dir_;
};

TEST_F(WindowsRunTest, WritesTheSpeechFileAndStartsLameHiddenInTheExecutablesFolder) {
  ScriptedServer server({Script::Answer(Ok(kTranslationBody)), Script::Answer(Ok(kSpeechBytes))});
  EventLog log([&server] { return server.Requests(); });
  RecordingMedia media(log);
  RecordingLauncher launcher(log, &platform::SystemLauncher());

  const Text result =
      RunTranslation("Hello.", "ru", "en", kSpeechFile, true, Services(server, media, launcher));

  EXPECT_EQ(result, kWinHello);
  const std::string bin = (dir_ / "bin").string();
  // The log fixes the order: the old speech is stopped before any request, the translation comes
  // before the speech, and the decoder starts before playback.
  EXPECT_EQ(log.Finish(),
            (std::vector<std::string>{
                "media: stop 1.mp3", "POST /translate_a/t", "POST /translate_tts",
                "start: lame.exe [--decode] [1.mp3] in " + bin, "media: play 1.mp3"}));
  EXPECT_EQ(ReadFile(dir_ / "1.mp3"), kSpeechBytes);
  const auto report = WaitForReport(dir_ / "probe", 20s);
  ASSERT_TRUE(report.has_value()) << "lame.exe did not start";
  // The report must show the file argument as a bare name, the bin folder as the decoder's
  // directory and its own path, and the window shown hidden.
  EXPECT_EQ(*report, "arg=--decode\narg=1.mp3\ncwd=" + bin + "\nself=" + bin +
                         "\\lame.exe\nshow=" + std::to_string(SW_HIDE) + "\n");
}

TEST_F(WindowsRunTest, ASpeechFileHeldOpenElsewhereEndsTheRunWithTheSystemsText) {
  std::ofstream(dir_ / "1.mp3", std::ios::binary) << "old speech";
  // Held the way a player holds a file it plays: reading, sharing reading and writing.
  const HANDLE other = ::CreateFileA((dir_ / "1.mp3").string().c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ScriptedServer server({Script::Answer(Ok(kTranslationBody)), Script::Answer(Ok(kSpeechBytes))});
  EventLog log([&server] { return server.Requests(); });
  RecordingMedia media(log);
  RecordingLauncher launcher(log, &platform::SystemLauncher());
  try {
    RunTranslation("Hello.", "ru", "en", kSpeechFile, true, Services(server, media, launcher));
    // Reached only if no exception was thrown.
    ADD_FAILURE() << "expected EFCreateError";
  } catch (const EFCreateError& e) {
    // The expected text comes from the system's own message for a sharing violation, so the check
    // holds on any system language.
    const std::string text = platform::SystemErrorText(ERROR_SHARING_VIOLATION);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir_ / "1.mp3").string() + "\". " + text);
  }
  ::CloseHandle(other);
  // After the failed write, neither the decoder start nor playback may follow the two requests.
  EXPECT_EQ(log.Finish(), (std::vector<std::string>{"media: stop 1.mp3", "POST /translate_a/t",
                                                    "POST /translate_tts"}));
  EXPECT_EQ(ReadFile(dir_ / "1.mp3"), "old speech");
  // This gives a decoder that was wrongly started time to write its report before the check.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(dir_ / "probe")) << "the decoder was started";
}

TEST_F(WindowsRunTest, AMissingDecoderLeavesTheRunAsItIs) {
  fs::remove(dir_ / "bin" / "lame.exe");
  ScriptedServer server({Script::Answer(Ok(kTranslationBody)), Script::Answer(Ok(kSpeechBytes))});
  EventLog log([&server] { return server.Requests(); });
  RecordingMedia media(log);
  // Here the system launcher is passed directly, with no recording wrapper, and speaking is off.
  // The missing decoder must not change the result or the written speech file.
  const Text result = RunTranslation("Hello.", "ru", "en", kSpeechFile, false,
                                     Services(server, media, platform::SystemLauncher()));
  EXPECT_EQ(result, kWinHello);
  EXPECT_EQ(ReadFile(dir_ / "1.mp3"), kSpeechBytes);
}

}  // namespace
}  // namespace tolmaro
