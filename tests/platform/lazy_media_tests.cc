// The lazy media service: the media module is loaded at the first "play" only, then plays;
// commands before it and a module that cannot be loaded are silent. Runs with or without a
// sound device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/lazy_media.h"
#include "platform/module.h"
#include "tests/support/qt_wait.h"
#include "tests/support/read_file.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;

using tolmaro::test::ProcessUntil;

// The path of a file mapped into this process whose name contains `name`; "" when none is.
std::string MappedPath(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.find(name, slash) != std::string::npos) {
      return line.substr(slash);
    }
  }
  return std::string();
}
bool Mapped(const std::string& name) {
  return !MappedPath(name).empty();
}

class LazyMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char pattern[] = "/tmp/tolmaro-lazy-media-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    const std::string speech = tolmaro::test::ReadFile(TOLMARO_TEST_MP3);
    ASSERT_GT(speech.size(), 1000u);
    WriteWholeFile("1.mp3", speech);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path old_cwd_, dir_;
};

// In one test, because a loaded module stays loaded: the media module is not in the process
// until the first "play" ("stop" before it loads nothing), and the media library never is (it
// lives in the player process); then the speech plays and stops.
TEST_F(LazyMediaTest, TheModuleComesWithTheFirstPlayAndPlays) {
  ASSERT_FALSE(Mapped("libQt6Multimedia")) << "the test program itself brought Qt Multimedia";
  LazyMediaService media(TOLMARO_MEDIA_MODULE);
  for (const char* command : {"stop 1.mp3", "pause 1.mp3", "close all", "", "play"}) {
    media.SendCommand(command);
    EXPECT_FALSE(media.Loaded()) << "after \"" << command << "\"";
  }
  EXPECT_FALSE(Mapped("libQt6Multimedia"));
  EXPECT_FALSE(Mapped("tolmaro-media"));

  media.SendCommand("play 1.mp3");
  ASSERT_TRUE(media.Loaded());
  EXPECT_TRUE(Mapped("tolmaro-media"));
  EXPECT_FALSE(Mapped("libQt6Multimedia"));
  EXPECT_TRUE(media.IsPlaying("1.mp3"));
  EXPECT_TRUE(ProcessUntil([&] { return media.PlayedMs("1.mp3") > 0; }, 10000))
      << "playback never moved into the file";
  media.SendCommand("stop 1.mp3");
  EXPECT_FALSE(media.IsPlaying("1.mp3"));
  // Played again after the file was written anew, as the next translation does.
  WriteWholeFile("1.mp3", tolmaro::test::ReadFile(TOLMARO_TEST_MP3));
  media.SendCommand("play 1.mp3");
  EXPECT_TRUE(ProcessUntil([&] { return media.PlayedMs("1.mp3") > 0; }, 10000));
}

TEST_F(LazyMediaTest, AModuleThatCannotBeLoadedIsSilent) {
  WriteWholeFile("not-a-module.so", "This is text, not a shared library.\n");
  // The real module in the current directory: reached only by a relative path.
  fs::copy_file(TOLMARO_MEDIA_MODULE, "libtolmaro-media.so");
  const std::string here = fs::current_path().string();
  const std::string qt_core = MappedPath("libQt6Core");
  ASSERT_FALSE(qt_core.empty());
  struct Case {
    const char* why;
    std::string path;
  };
  const Case cases[] = {
      {"no path (the executable's folder unknown)", ""},
      {"no file there", here + "/missing/libtolmaro-media.so"},
      {"a file that is no module", here + "/not-a-module.so"},
      {"a folder", here},
      {"a library without the factory", qt_core},
      // Relative paths would load from the current directory: never taken.
      {"a relative path", "./libtolmaro-media.so"},
      {"a name without a folder", "libtolmaro-media.so"},
  };
  for (const Case& c : cases) {
    LazyMediaService media(c.path);
    EXPECT_NO_THROW(media.SendCommand("play 1.mp3")) << c.why;
    EXPECT_NO_THROW(media.SendCommand("play 1.mp3")) << c.why;
    EXPECT_NO_THROW(media.SendCommand("stop 1.mp3")) << c.why;
    EXPECT_FALSE(media.Loaded()) << c.why;
    EXPECT_FALSE(media.IsPlaying("1.mp3")) << c.why;
    EXPECT_EQ(media.PlayedMs("1.mp3"), 0) << c.why;
  }
  EXPECT_FALSE(Mapped(here + "/libtolmaro-media")) << "the module was loaded by a relative path";
}

TEST(MediaModulePathTest, IsBesideTheExecutable) {
  const Text path = MediaModulePath();
  EXPECT_EQ(FolderOf(path), FolderOf(ModuleFileName()));
  EXPECT_EQ(FileNameOf(path), kMediaModuleFileName);
  EXPECT_EQ(path.front(), '/');
}

}  // namespace
}  // namespace tolmaro::platform
