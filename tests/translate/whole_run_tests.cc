// Whole runs on the real platform layer: the local service (with its phrase table) on loopback,
// real files in a temporary current directory, the real decoder start and the real player on a
// PulseAudio null sink of the test's own (its monitor recorded).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "platform/cp1251.h"
#include "platform/launcher.h"
#include "platform/pulse/media_pulse.h"
#include "tests/support/private_pulse.h"
#include "tests/support/read_file.h"
#include "tools/local-service/phrase_table.h"
#include "translate/translate.h"

namespace tolmaro {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// Waits until `done` holds, at most `limit`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

using tolmaro::test::ReadFile;

bool DecoderInstalled() {
  const char* path = ::getenv("PATH");
  std::string list = path ? path : "";
  std::size_t i = 0;
  while (i <= list.size()) {
    const auto colon = list.find(':', i);
    const std::string dir =
        list.substr(i, colon == std::string::npos ? std::string::npos : colon - i);
    if (!dir.empty() && ::access((dir + "/lame").c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    i = colon + 1;
  }
  return false;
}

TEST(WholeRun, TranslatesSpeaksDecodesAndFailsCleanly) {
  const fs::path old_cwd = fs::current_path();
  char pattern[] = "/tmp/tolmaro-whole-run-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::current_path(dir);

  localservice::Options options;
  options.translator = std::make_shared<localservice::PhraseTable>();
  options.speech = localservice::SpeechSource::kBundled;
  auto server = std::make_unique<localservice::Server>(options);
  const std::string base = "http://127.0.0.1:" + std::to_string(server->Port());

  test::PrivatePulse pulse;
  std::optional<test::MonitorRecorder> recorder;
  if (pulse.Started()) {
    recorder.emplace(pulse.Monitor());
    ASSERT_TRUE(recorder->Recording()) << recorder->Error();
    recorder->Arm();
  } else {
    std::printf("[ NOTE     ] not heard: %s\n", pulse.Error().c_str());
  }
  platform::PulseMedia media;
  RunServices services;
  services.media = &media;
  services.launcher = &platform::SystemLauncher();
  services.files = &platform::SystemFiles();
  // The decoder starts in the executable's folder; a program lying in this folder makes it
  // find the speech file there and leave its output beside it.
  services.module_path = (dir / "tolmaro").string();
  services.translate_endpoint = base + "/translate_a/t";
  services.speech_endpoint = base + "/translate_tts";

  // Russian to English, spoken.
  EXPECT_EQ(
      RunTranslation(cp1251::FromUtf8("Привет, мир!"), "en", "ru", kSpeechFile, true, services),
      "Hello, world!");
  EXPECT_EQ(ReadFile(dir / "1.mp3"), std::string(localservice::BundledSpeech()));
  if (recorder) {
    EXPECT_TRUE(recorder->WaitForSound(10s)) << "the speech was not heard";
  }
  if (DecoderInstalled()) {
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(dir / "1.wav"); }, 20s))
        << "the decoder did not decode the speech file";
  }

  // English to Russian while the first speech may still play, not spoken: the new text comes
  // back in Windows-1251 and the playback has been stopped.
  EXPECT_EQ(RunTranslation("Good morning... my friend.", "ru", "en", kSpeechFile, false, services),
            cp1251::FromUtf8("Доброе утро [my] друг,"));
  EXPECT_FALSE(media.Playing(kSpeechFile));
  if (recorder) {
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(recorder->SilentFor(500ms)) << "the speech went on after the next run";
  }

  // With the service gone the run fails with the socket error and leaves the file alone.
  server.reset();
  std::string message;
  try {
    RunTranslation("text", "ru", "en", kSpeechFile, true, services);
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(ReadFile(dir / "1.mp3"), std::string(localservice::BundledSpeech()));
  EXPECT_FALSE(media.Playing(kSpeechFile));

  fs::current_path(old_cwd);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace tolmaro
