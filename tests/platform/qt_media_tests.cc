// Media command strings through Qt Multimedia: play returns at once and plays on, stop stops and
// lets go of the file, a file replaced meanwhile is read anew, everything else is silent. Runs
// with or without a sound device.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/files.h"
#include "platform/qt/media_qt.h"
#include "tests/support/qt_wait.h"
#include "tests/support/read_file.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;

using tolmaro::test::ProcessUntil;

std::string SpeechBytes() {
  return tolmaro::test::ReadFile(TOLMARO_TEST_MP3);
}

// Whether any process of ours (this one or one it started) holds `file` open.
bool HeldOpen(const fs::path& file) {
  const fs::path target = fs::canonical(file);
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", error)) {
      if (fs::read_symlink(fd.path(), error) == target) return true;
    }
  }
  return false;
}

class QtMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char pattern[] = "/tmp/tolmaro-media-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    ASSERT_GT(SpeechBytes().size(), 1000u);
    WriteWholeFile("1.mp3", SpeechBytes());
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path old_cwd_, dir_;
};

TEST_F(QtMediaTest, PlayReturnsAtOnceAndPlaysOnUntilStopped) {
  QtMediaService media(TOLMARO_PLAYER);
  media.SendCommand("stop 1.mp3");  // nothing open yet: nothing happens
  EXPECT_FALSE(media.IsPlaying("1.mp3"));
  media.SendCommand("play 1.mp3");
  EXPECT_TRUE(media.IsPlaying("1.mp3"));
  EXPECT_TRUE(ProcessUntil([&] { return media.PlayedMs("1.mp3") > 0; }, 10000))
      << "playback never moved into the file";
  media.SendCommand("stop 1.mp3");
  EXPECT_FALSE(media.IsPlaying("1.mp3"));
  EXPECT_EQ(media.PlayedMs("1.mp3"), 0);
}

TEST_F(QtMediaTest, StopLetsGoOfTheFile) {
  QtMediaService media(TOLMARO_PLAYER);
  media.SendCommand("play 1.mp3");
  ASSERT_TRUE(ProcessUntil([] { return HeldOpen("1.mp3"); }, 10000)) << "the file was never read";
  media.SendCommand("stop 1.mp3");
  EXPECT_FALSE(HeldOpen("1.mp3"));
  // What the next run does between its stop and its play: the file is written again.
  EXPECT_NO_THROW(WriteWholeFile("1.mp3", SpeechBytes()));
}

TEST_F(QtMediaTest, AFileReplacedAfterStopIsPlayedAnew) {
  // Speech replaced by bytes that are no sound, and the other way round: each play goes by
  // what the file holds when it comes.
  struct Case {
    const char* why;
    std::string first, second;
    bool second_plays;
  };
  const std::string noise = "This is text, not sound.\n";
  const Case cases[] = {
      {"speech, then no sound", SpeechBytes(), noise, false},
      {"no sound, then speech", noise, SpeechBytes(), true},
  };
  for (const Case& c : cases) {
    QtMediaService media(TOLMARO_PLAYER);
    WriteWholeFile("1.mp3", c.first);
    media.SendCommand("play 1.mp3");
    ProcessUntil([&] { return !media.IsPlaying("1.mp3"); }, 10000);
    EXPECT_EQ(media.PlayedMs("1.mp3") > 0, !c.second_plays) << c.why << ": the first play";
    media.SendCommand("stop 1.mp3");
    WriteWholeFile("1.mp3", c.second);
    media.SendCommand("play 1.mp3");
    ProcessUntil([&] { return !media.IsPlaying("1.mp3"); }, 10000);
    EXPECT_EQ(media.PlayedMs("1.mp3") > 0, c.second_plays) << c.why << ": the second play";
  }
}

TEST_F(QtMediaTest, WhatCannotBeDoneIsSilent) {
  QtMediaService media(TOLMARO_PLAYER);
  for (const char* command : {"play missing.mp3", "stop missing.mp3", "pause 1.mp3",
                              "open 1.mp3 alias x", "play", "", "play ", "close all"}) {
    EXPECT_NO_THROW(media.SendCommand(command)) << command;
  }
  EXPECT_FALSE(ProcessUntil([&] { return media.IsPlaying("missing.mp3"); }, 500));
  EXPECT_FALSE(media.IsPlaying("1.mp3")) << "a command other than play started playback";

  // No player program where it should be: silence.
  QtMediaService without_player((dir_ / "missing" / "tolmaro-player").string());
  EXPECT_NO_THROW(without_player.SendCommand("play 1.mp3"));
  EXPECT_FALSE(without_player.IsPlaying("1.mp3"));
  EXPECT_NO_THROW(without_player.SendCommand("stop 1.mp3"));
}

}  // namespace
}  // namespace tolmaro::platform
