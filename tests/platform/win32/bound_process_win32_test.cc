// The bound start on Windows (CreateProcess into a Job object that kills on close) with a
// stand-in service that reports how it was started: its arguments arrive as given, it runs in
// the given folder with no console window, it ends when its object is released and when the
// program that started it is killed, its exit code is seen, and a program that is not there is
// a failure with the system's text.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/bound_process.h"
#include "platform/files.h"
#include "tests/support/host_path.h"
#include "tests/support/read_file.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (bounded) for the stand-in's report; its lines, or nothing.
std::optional<std::string> WaitForReport(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return tolmaro::test::ReadFile(path);
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

DWORD PidOf(const std::string& report) {
  return static_cast<DWORD>(std::stoul(report.substr(report.find("pid=") + 4)));
}

// True when the process `pid` has ended within `limit` (or is gone already).
bool EndsWithin(DWORD pid, std::chrono::milliseconds limit) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const DWORD waited = ::WaitForSingleObject(process, static_cast<DWORD>(limit.count()));
  ::CloseHandle(process);
  return waited == WAIT_OBJECT_0;
}

class BoundProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tolmaro-bound-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "my folder");
    fs::copy_file(tolmaro::test::HostPath(TOLMARO_TEST_SERVICE_STAND_IN),
                  dir_ / "my folder" / "tolmaro-local-service.exe");
    program_ = (dir_ / "my folder" / "tolmaro-local-service.exe").string();
    ::SetEnvironmentVariableA("TOLMARO_STAND_IN_OUT", (dir_ / "out").string().c_str());
  }
  void TearDown() override {
    for (const char* name : {"TOLMARO_STAND_IN_OUT", "TOLMARO_STAND_IN_EXIT",
                             "TOLMARO_STAND_IN_HOLD"}) {
      ::SetEnvironmentVariableA(name, nullptr);
    }
    std::error_code ignored;
    for (int i = 0; i < 50 && fs::exists(dir_); ++i) {  // a stand-in may still be ending
      fs::remove_all(dir_, ignored);
      if (fs::exists(dir_)) std::this_thread::sleep_for(100ms);
    }
  }
  fs::path dir_;
  Text program_;
};

TEST_F(BoundProcessTest, StartsWithItsArgumentsInItsFolderWithoutAWindowAndEndsWhenReleased) {
  const Text folder = (dir_ / "my folder").string();
  const std::vector<Text> args = {"--port", "28352", "two words", "a \"quoted\" one",
                                  "ends in a backslash\\", ""};
  Text failure;
  auto process = SystemBoundProcessStarter()->Start(program_, args, folder, failure);
  ASSERT_NE(process, nullptr) << failure;
  const auto report = WaitForReport(dir_ / "out", 20s);
  ASSERT_TRUE(report.has_value()) << "the stand-in did not start";
  std::string expected = "cwd=" + folder + "\nconsole window=no\n";
  for (const Text& arg : args) expected += "arg=" + arg + "\n";
  EXPECT_EQ(report->substr(report->find("cwd=")), expected);
  EXPECT_TRUE(process->Running());
  EXPECT_EQ(process->ExitCode(), -1);

  process.reset();
  EXPECT_TRUE(EndsWithin(PidOf(*report), 10s)) << "the stand-in outlived its object";
}

TEST_F(BoundProcessTest, EndsWhenTheProgramThatStartedItIsKilled) {
  // The stand-in started plainly here starts a second one bound to itself, then is killed:
  // nothing of it runs on to close the job, yet the second one ends.
  const fs::path held_report = dir_ / "held";
  ::SetEnvironmentVariableA("TOLMARO_STAND_IN_HOLD", held_report.string().c_str());
  std::string command_line = "\"" + program_ + "\" --port 28352";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(::CreateProcessA(program_.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &holder));
  ::SetEnvironmentVariableA("TOLMARO_STAND_IN_HOLD", nullptr);
  const auto report = WaitForReport(held_report, 20s);
  if (!report.has_value()) ::TerminateProcess(holder.hProcess, 1);
  ASSERT_TRUE(report.has_value()) << "the held stand-in did not start";
  const DWORD held = PidOf(*report);
  EXPECT_FALSE(EndsWithin(held, 300ms)) << "the held stand-in ended before its holder";

  ASSERT_TRUE(::TerminateProcess(holder.hProcess, 9));
  ::WaitForSingleObject(holder.hProcess, 10000);
  ::CloseHandle(holder.hThread);
  ::CloseHandle(holder.hProcess);
  EXPECT_TRUE(EndsWithin(held, 10s)) << "the held stand-in outlived the program that started it";
}

TEST_F(BoundProcessTest, AProgramThatEndsAtOnceGivesItsExitCode) {
  ::SetEnvironmentVariableA("TOLMARO_STAND_IN_EXIT", "3");
  Text failure;
  auto process = SystemBoundProcessStarter()->Start(program_, {"--port", "28352"}, "", failure);
  ASSERT_NE(process, nullptr) << failure;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (process->Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(process->Running());
  EXPECT_EQ(process->ExitCode(), 3);
}

TEST_F(BoundProcessTest, AProgramThatIsNotThereIsAFailureWithTheSystemsText) {
  Text failure;
  auto process = SystemBoundProcessStarter()->Start((dir_ / "missing.exe").string(),
                                                    {"--port", "28352"}, "", failure);
  EXPECT_EQ(process, nullptr);
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(failure, SystemErrorText(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace tolmaro::platform
