// Starting the decoder on Windows: ShellExecuteA finds lame.exe in the folder it is given,
// starts it hidden there with its arguments, and does not wait for it.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "tests/support/host_path.h"
#include "tests/support/read_file.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tolmaro::testing::ReadFile;

// Waits (bounded) for the probe's report, complete with its last line; the report, or nothing.
std::optional<std::string> WaitForReport(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) {
      const std::string report = ReadFile(path);
      if (report.find("\nshow=") != std::string::npos) return report;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tolmaro-launcher-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "elsewhere");
    ASSERT_TRUE(::SetEnvironmentVariableA("TOLMARO_PROBE_OUT", (dir_ / "out").string().c_str()));
  }
  void TearDown() override {
    ::SetEnvironmentVariableA("TOLMARO_PROBE_OUT", nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void PlaceProbe(const fs::path& folder) {
    fs::copy_file(tolmaro::testing::HostPath(TOLMARO_TEST_LAME_PROBE), folder / "lame.exe",
                  fs::copy_options::overwrite_existing);
  }
  fs::path dir_;
};

TEST_F(LauncherTest, StartsLameFromTheGivenFolderHiddenWithItsArguments) {
  PlaceProbe(dir_ / "bin");
  const Text folder = (dir_ / "bin").string();
  SystemLauncher().StartHidden(kDecoderProgram, {"--decode", "1.mp3"}, folder);
  const auto report = WaitForReport(dir_ / "out", 20s);
  ASSERT_TRUE(report.has_value()) << "lame.exe did not start";
  EXPECT_EQ(*report, "arg=--decode\narg=1.mp3\ncwd=" + folder + "\nself=" + folder +
                         "\\lame.exe\nshow=" + std::to_string(SW_HIDE) + "\n");
}

TEST_F(LauncherTest, AnArgumentWithBlanksArrivesAsOne) {
  PlaceProbe(dir_ / "bin");
  SystemLauncher().StartHidden(kDecoderProgram, {"--decode", "my speech.mp3"},
                               (dir_ / "bin").string());
  const auto report = WaitForReport(dir_ / "out", 20s);
  ASSERT_TRUE(report.has_value()) << "lame.exe did not start";
  EXPECT_EQ(report->substr(0, report->find("cwd=")), "arg=--decode\narg=my speech.mp3\n");
}

TEST_F(LauncherTest, AMissingDecoderIsSilent) {
  // Nothing named lame.exe in the folder, nor beside this test program, nor on its path.
  SystemLauncher().StartHidden(kDecoderProgram, {"--decode", "1.mp3"},
                               (dir_ / "elsewhere").string());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

}  // namespace
}  // namespace tolmaro::platform
