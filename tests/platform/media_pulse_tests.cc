// The speech player on a PulseAudio null sink of the test's own, its monitor recorded: a real
// MP3 is heard, "stop" silences it and lets go of the file, a file replaced since is played
// anew; a file that cannot be played, no sound server, or one that never answers are silence
// and say nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/pulse/media_pulse.h"
#include "tests/support/private_pulse.h"
#include "tests/support/read_file.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::MonitorRecorder;
using test::PrivatePulse;

// Whether this process holds `file` open.
bool HeldOpen(const fs::path& file) {
  std::error_code error;
  const fs::path target = fs::absolute(file);
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == target) return true;
  }
  return false;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class PulseMediaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Speech of a few seconds, as the local service makes it: espeak-ng, then LAME.
    char pattern[] = "/tmp/tolmaro-pulse-media-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = new fs::path(pattern);
    const std::string wav = (*dir_ / "speech.wav").string();
    const std::string mp3 = (*dir_ / "speech.mp3").string();
    const std::string make = "espeak-ng -v en -w " + wav +
                             " 'one two three four five six seven eight nine ten'"
                             " && lame --quiet " +
                             wav + " " + mp3;
    ASSERT_EQ(std::system(make.c_str()), 0)
        << "espeak-ng and lame make the speech (scripts/setup-deps.sh installs them)";
    speech_ = new std::string(test::ReadFile(mp3));
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (dir_ != nullptr) fs::remove_all(*dir_, ignored);
    delete dir_;
    delete speech_;
    dir_ = nullptr;
    speech_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(speech_, nullptr);
    old_cwd_ = fs::current_path();
    fs::current_path(*dir_);
    WriteWholeFile("1.mp3", *speech_);
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  static fs::path* dir_;
  static std::string* speech_;
  fs::path old_cwd_;
};
fs::path* PulseMediaTest::dir_ = nullptr;
std::string* PulseMediaTest::speech_ = nullptr;

#define START_SOUND_SERVER(pulse, recorder)                                                \
  PrivatePulse pulse;                                                                      \
  if (!pulse.Started()) GTEST_SKIP() << "no sound server for the test: " << pulse.Error(); \
  MonitorRecorder recorder(pulse.Monitor());                                               \
  ASSERT_TRUE(recorder.Recording()) << recorder.Error()

TEST_F(PulseMediaTest, PlaysStopsLetsGoOfTheFileAndPlaysTheNewFile) {
  START_SOUND_SERVER(pulse, recorder);
  PulseMedia media;
  media.Stop("1.mp3");  // nothing plays yet: nothing happens
  recorder.Arm();
  media.Play("1.mp3");
  ASSERT_TRUE(recorder.WaitForSound(10s)) << "the speech was not heard";
  EXPECT_TRUE(media.Playing("1.mp3"));

  // Stop: the file is closed when it returns, and the sink falls silent.
  media.Stop("1.mp3");
  EXPECT_FALSE(HeldOpen("1.mp3")) << "the file is still open after stop";
  EXPECT_FALSE(media.Playing("1.mp3"));
  std::this_thread::sleep_for(100ms);  // what the sink had already taken
  EXPECT_TRUE(recorder.SilentFor(600ms)) << "sound went on after stop";

  // The next run writes the file anew (here: no sound at first), then plays it.
  WriteWholeFile("1.mp3", "This is text, not sound.\n");
  media.Play("1.mp3");
  EXPECT_TRUE(WaitUntil([&] { return !media.Playing("1.mp3"); }, 10s));
  EXPECT_TRUE(recorder.SilentFor(300ms));
  WriteWholeFile("1.mp3", *speech_);
  recorder.Arm();
  media.Play("1.mp3");
  EXPECT_TRUE(recorder.WaitForSound(10s)) << "the file written anew was not heard";
  // A play of the same file again starts it over; a play of another file ends it (one voice at
  // a time) and lets go of it.
  media.Play("1.mp3");
  EXPECT_TRUE(media.Playing("1.mp3"));
  WriteWholeFile("2.mp3", *speech_);
  media.Play("2.mp3");
  EXPECT_TRUE(WaitUntil([&] { return !media.Playing("1.mp3") && !HeldOpen("1.mp3"); }, 10s));
  EXPECT_TRUE(media.Playing("2.mp3"));
  media.Stop("2.mp3");
  EXPECT_FALSE(HeldOpen("2.mp3"));
  recorder.Arm();
  media.Play("1.mp3");
  EXPECT_TRUE(recorder.WaitForSound(10s));

  // Played to its end by itself: the file is let go of, the playback ends.
  EXPECT_TRUE(WaitUntil([&] { return !media.Playing("1.mp3"); }, 20s))
      << "the playback did not end";
  EXPECT_FALSE(HeldOpen("1.mp3"));
}

TEST_F(PulseMediaTest, WhatCannotBePlayedIsSilentAndSaysNothing) {
  START_SOUND_SERVER(pulse, recorder);
  fs::create_directories("a-folder.mp3");
  WriteWholeFile("text.mp3", "This is text, not sound.\n");
  WriteWholeFile("empty.mp3", "");
  WriteWholeFile("cut.mp3", speech_->substr(0, 300));  // its header and no whole frame
  struct Case {
    const char* file;
    const char* why;
  };
  const Case cases[] = {
      {"missing.mp3", "no such file"}, {"text.mp3", "text, no MPEG audio"},
      {"empty.mp3", "an empty file"},  {"cut.mp3", "cut off after the header"},
      {"a-folder.mp3", "a folder"},    {"", "no name"},
  };
  for (const Case& c : cases) {
    PulseMedia media;
    recorder.Arm();
    testing::internal::CaptureStderr();
    media.Play(c.file);
    EXPECT_TRUE(WaitUntil([&] { return !media.Playing(c.file); }, 10s)) << c.why;
    media.Stop(c.file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.why;
    EXPECT_FALSE(recorder.WaitForSound(300ms)) << c.why << ": sound was heard";
    if (fs::is_regular_file(c.file)) {
      EXPECT_FALSE(HeldOpen(c.file)) << c.why;
    }
  }
}

TEST_F(PulseMediaTest, NoSoundServerIsSilenceWithoutWaiting) {
  // A server socket that takes connections and never answers.
  const std::string mute = (*dir_ / "mute-server").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  mute.copy(address.sun_path, sizeof address.sun_path - 1);
  ::unlink(mute.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);

  struct Case {
    std::string server;
    const char* why;
  };
  const Case cases[] = {
      {"unix:" + (*dir_ / "no-server").string(), "no socket there"},
      {"tcp:127.0.0.1:1", "a port nothing listens on"},
      {"unix:" + mute, "a server that never answers"},
  };
  for (const Case& c : cases) {
    test::ScopedEnv server("PULSE_SERVER", c.server);
    testing::internal::CaptureStderr();
    {
      // Left alone, a playback gives up after its connect limit.
      PulseMedia::Options options;
      options.connect_limit = 500ms;
      PulseMedia media(options);
      media.Play("1.mp3");
      EXPECT_TRUE(WaitUntil([&] { return !media.Playing("1.mp3"); }, 10s))
          << c.why << ": the playback did not give up";
      EXPECT_FALSE(HeldOpen("1.mp3")) << c.why;
    }
    {
      // "stop" does not wait for the connect limit: it ends the wait.
      PulseMedia::Options options;
      options.connect_limit = 60s;
      PulseMedia media(options);
      media.Play("1.mp3");
      std::this_thread::sleep_for(50ms);
      const auto before = std::chrono::steady_clock::now();
      media.Stop("1.mp3");
      EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << c.why << ": stop waited";
      EXPECT_FALSE(HeldOpen("1.mp3")) << c.why;
      media.Play("1.mp3");  // and the player's end stops it as well
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.why;
  }
  ::close(listener);
}

}  // namespace
}  // namespace tolmaro::platform
