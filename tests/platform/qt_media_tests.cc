// Media command strings through Qt Multimedia: play returns at once and plays on, stop stops and
// lets go of the file, everything else is silent. Runs with or without a sound device.
#include <gtest/gtest.h>
#include <stdlib.h>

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
  QtMediaService media;
  media.SendCommand("stop 1.mp3");  // nothing open yet: nothing happens
  EXPECT_FALSE(media.IsPlaying("1.mp3"));
  media.SendCommand("play 1.mp3");
  EXPECT_TRUE(ProcessUntil([&] { return media.IsPlaying("1.mp3"); }, 10000));
  media.SendCommand("stop 1.mp3");
  EXPECT_FALSE(media.IsPlaying("1.mp3"));
}

TEST_F(QtMediaTest, AFileReplacedAfterStopIsPlayedAnew) {
  QtMediaService media;
  media.SendCommand("play 1.mp3");
  ASSERT_TRUE(ProcessUntil([&] { return media.IsPlaying("1.mp3"); }, 10000));
  media.SendCommand("stop 1.mp3");
  // What the next run does between its stop and its play: the file is written again.
  EXPECT_NO_THROW(WriteWholeFile("1.mp3", SpeechBytes()));
  media.SendCommand("play 1.mp3");
  EXPECT_TRUE(ProcessUntil([&] { return media.IsPlaying("1.mp3"); }, 10000));
}

TEST_F(QtMediaTest, WhatCannotBeDoneIsSilent) {
  QtMediaService media;
  for (const char* command : {"play missing.mp3", "stop missing.mp3", "pause 1.mp3",
                              "open 1.mp3 alias x", "play", "", "play ", "close all"}) {
    EXPECT_NO_THROW(media.SendCommand(command)) << command;
  }
  EXPECT_FALSE(ProcessUntil([&] { return media.IsPlaying("missing.mp3"); }, 500));
  EXPECT_FALSE(media.IsPlaying("1.mp3")) << "a command other than play started playback";
}

}  // namespace
}  // namespace tolmaro::platform
