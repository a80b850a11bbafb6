// Media command strings through MCI: "play" opens a device for the file and plays it, "stop"
// stops it, and closing every device leaves none open. (A command naming a file opens a device
// for it by itself, status queries included, so openness is asked of "sysinfo".) Wine needs an audio output for MCI; the
// test run provides one (a PulseAudio null sink) and says so in TOLMARO_EXPECT_AUDIO=1. Without
// it, a device that cannot be opened skips the test with the system's reason.
#include <windows.h>
// After <windows.h>.
#include <mmsystem.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/media_win32.h"
#include "tests/support/host_path.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

TEST(MciMedia, PlayStopAndCloseEveryDevice) {
  const fs::path dir =
      fs::temp_directory_path() / ("tolmaro-mci-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(dir);
  fs::copy_file(tolmaro::testing::HostPath(TOLMARO_TEST_MP3), dir / "1.mp3",
                fs::copy_options::overwrite_existing);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir);

  // A "stop" before anything plays does no harm.
  MciMedia().SendCommand("stop 1.mp3");

  MciMedia().SendCommand("play 1.mp3");
  const std::string mode = Ask("status 1.mp3 mode");
  if (mode.rfind("error", 0) == 0 && !AudioExpected()) {
    fs::current_path(old_cwd);
    fs::remove_all(dir);
    GTEST_SKIP() << "no MCI device plays MP3 here (" << mode
                 << "); the test run sets TOLMARO_EXPECT_AUDIO=1 when it provides audio";
  }
  EXPECT_EQ(mode, "playing");

  MciMedia().SendCommand("stop 1.mp3");
  EXPECT_EQ(Ask("status 1.mp3 mode"), "stopped");
  MciMedia().SendCommand("play 1.mp3");
  EXPECT_EQ(Ask("status 1.mp3 mode"), "playing");

  EXPECT_NE(Ask("sysinfo all quantity open"), "0");
  CloseAllMciDevices();
  EXPECT_EQ(Ask("sysinfo all quantity open"), "0") << "a device is still open";
  fs::current_path(old_cwd);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace tolmaro::platform
