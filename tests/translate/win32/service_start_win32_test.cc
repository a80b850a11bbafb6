// The offline program's start of its local service on the real Windows layer: the system's
// bound start, the real port probe and clock, and a stand-in service that listens a second
// after it starts. A run made before it listens waits for it, then may post; the stand-in got
// "--port PORT", runs in the given folder, and ends with the start's object. A listener that
// answered at the start and then closed has a later run start the service itself.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/bound_process.h"
#include "tests/support/host_path.h"
#include "tests/support/read_file.h"
#include "translate/local_service_start.h"

namespace tolmaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch folder holding the stand-in service under the service's name, which reports what it
// was given into `out` and listens on kPort a second after it starts; at the end, the service
// must be gone with the start's object, and the folder is removed. Each suite has a port of its
// own: ctest runs them side by side.
template <int Port>
class StandInService : public ::testing::Test {
 protected:
  static constexpr int kPort = Port;

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tolmaro-service-start-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    program_ = dir_ / platform::kLocalServiceProgram;
    fs::copy_file(test::HostPath(TOLMARO_TEST_SERVICE_STAND_IN), program_);
    ASSERT_FALSE(LoopbackListening(kPort, 200ms)) << "something listens on " << kPort;
    ::SetEnvironmentVariableA("TOLMARO_STAND_IN_OUT", (dir_ / "out").string().c_str());
    ::SetEnvironmentVariableA("TOLMARO_STAND_IN_LISTEN_MS", "1000");
  }

  void TearDown() override {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (LoopbackListening(kPort, 200ms) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(LoopbackListening(kPort, 200ms)) << "the service outlived the start";
    ::SetEnvironmentVariableA("TOLMARO_STAND_IN_LISTEN_MS", nullptr);
    ::SetEnvironmentVariableA("TOLMARO_STAND_IN_OUT", nullptr);
    std::error_code ignored;
    for (int i = 0; i < 50 && fs::exists(dir_); ++i) {
      fs::remove_all(dir_, ignored);
      if (fs::exists(dir_)) std::this_thread::sleep_for(100ms);
    }
  }

  LocalServiceStartOptions Options() const {
    LocalServiceStartOptions options;
    options.program = program_.string();
    options.working_dir = dir_.string();
    options.port = kPort;
    return options;
  }

  // What the stand-in was given.
  std::string Report() const { return test::ReadFile(dir_ / "out"); }

  fs::path dir_;
  fs::path program_;
};

using LocalServiceStartWin32 = StandInService<28351>;
using LocalServiceRestartWin32 = StandInService<28353>;

TEST_F(LocalServiceStartWin32, ARunWaitsForTheServiceItStartedThenMayPost) {
  const auto begin = std::chrono::steady_clock::now();
  LocalServiceStart start(*platform::SystemBoundProcessStarter(), Options());
  start.FinishStart();
  ::SetEnvironmentVariableA("TOLMARO_STAND_IN_LISTEN_MS", nullptr);
  EXPECT_NO_THROW(start.AwaitService());
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 1s) << "it did not wait for the service";
  EXPECT_TRUE(LoopbackListening(kPort, 1s));
  const std::string report = Report();
  EXPECT_NE(report.find("cwd=" + dir_.string() + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\narg=--port\narg=" + std::to_string(kPort) + "\n"), std::string::npos)
      << report;
}

TEST_F(LocalServiceRestartWin32, WhatAnsweredAtTheStartWentAwayThenARunStartsTheService) {
  // Another window's service, as far as the start can tell.
  WSADATA wsa;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET other = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(other, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(kPort));
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(other, 8), 0);
  {
    LocalServiceStart start(*platform::SystemBoundProcessStarter(), Options());
    start.FinishStart();
    EXPECT_NO_THROW(start.AwaitService());
    EXPECT_FALSE(fs::exists(dir_ / "out")) << "a service was started beside the listener";

    // That window closes, and its service with it.
    ::closesocket(other);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(start.AwaitService());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 1s) << "it did not wait for the service";
    EXPECT_TRUE(LoopbackListening(kPort, 1s));
    const std::string report = Report();
    EXPECT_NE(report.find("\narg=--port\narg=" + std::to_string(kPort) + "\n"),
              std::string::npos)
        << report;
  }
  ::WSACleanup();
}

}  // namespace
}  // namespace tolmaro
