// The speech through MCI: Play opens a device of its own for the file and plays it, Stop stops
// and closes it so that the file can be written anew, a new Play reads the new file, a missing
// file plays nothing, and the player closes its devices when it goes. Wine needs
// an audio output for MCI; the test run provides one (a PulseAudio null sink) and says so in
// TOLMARO_EXPECT_AUDIO=1. Without it, a device that cannot be opened skips the test.
#include <windows.h>
// After <windows.h>.
#include <mmsystem.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/media_win32.h"
#include "tests/support/host_path.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;

// The device's answer to a status query, or "error <text>".
std::string Ask(const std::string& command) {
  char answer[256] = {};
  const MCIERROR error = ::mciSendStringA(command.c_str(), answer, sizeof answer, nullptr);
  if (error != 0) {
    char text[256] = {};
    ::mciGetErrorStringA(error, text, sizeof text);
    return std::string("error ") + text;
  }
  return answer;
}

bool AudioExpected() {
  const char* value = std::getenv("TOLMARO_EXPECT_AUDIO");
  return value != nullptr && std::string(value) == "1";
}

// Opens the file for writing with no sharing, as the program stores the speech: fails while
// any device still holds the file open.
bool CanRewrite(const fs::path& file) {
  const HANDLE handle = ::CreateFileA(file.string().c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return true;
}

// The mode of the one device this process has open, found by its name.
std::string ModeOfOpenDevice() {
  const std::string name = Ask("sysinfo all name 1 open");
  if (name.rfind("error", 0) == 0 || name.empty()) return "no device: " + name;
  return Ask("status " + name + " mode");
}

TEST(MciMedia, PlayStopReplaceAndCloseEveryDevice) {
  const fs::path dir =
      fs::temp_directory_path() / ("tolmaro-mci-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(dir);
  const fs::path mp3 = tolmaro::test::HostPath(TOLMARO_TEST_MP3);
  fs::copy_file(mp3, dir / "1.mp3", fs::copy_options::overwrite_existing);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir);

  MciMedia media;
  // A "stop" before anything plays opens nothing.
  media.Stop("1.mp3");
  EXPECT_EQ(Ask("sysinfo all quantity open"), "0");

  media.Play("1.mp3");
  const std::string open = Ask("sysinfo all quantity open");
  if (open == "0" && !AudioExpected()) {
    fs::current_path(old_cwd);
    fs::remove_all(dir);
    GTEST_SKIP() << "no MCI device plays MP3 here; the test run sets TOLMARO_EXPECT_AUDIO=1 "
                    "when it provides audio";
  }
  EXPECT_EQ(open, "1");
  EXPECT_EQ(ModeOfOpenDevice(), "playing");
  EXPECT_FALSE(CanRewrite("1.mp3")) << "the playing device does not hold the file";

  // "stop" lets the file go, so the next run can store its speech.
  media.Stop("1.mp3");
  EXPECT_EQ(Ask("sysinfo all quantity open"), "0");
  EXPECT_TRUE(CanRewrite("1.mp3")) << "the file is still held after stop";
  fs::copy_file(mp3, dir / "1.mp3", fs::copy_options::overwrite_existing);

  // "play" reads the new file; a second "play" replaces the device rather than adding one.
  media.Play("1.mp3");
  EXPECT_EQ(ModeOfOpenDevice(), "playing");
  media.Play("1.mp3");
  EXPECT_EQ(Ask("sysinfo all quantity open"), "1");
  EXPECT_EQ(ModeOfOpenDevice(), "playing");

  // A missing file plays nothing and leaves no device behind.
  media.Stop("1.mp3");
  fs::remove(dir / "1.mp3");
  media.Play("1.mp3");
  EXPECT_EQ(Ask("sysinfo all quantity open"), "0");

  fs::copy_file(mp3, dir / "1.mp3", fs::copy_options::overwrite_existing);
  {
    MciMedia other;
    other.Play("1.mp3");
    EXPECT_EQ(Ask("sysinfo all quantity open"), "1");
  }
  EXPECT_EQ(Ask("sysinfo all quantity open"), "0") << "a player left its device open";
  media.Play("1.mp3");
  EXPECT_EQ(Ask("sysinfo all quantity open"), "1");
  CloseAllMciDevices();
  EXPECT_EQ(Ask("sysinfo all quantity open"), "0") << "a device is still open";
  fs::current_path(old_cwd);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace tolmaro::platform
