// A stand-in for the local translation service, for the tests of the bound start. Started as
// the offline program starts the service (PROGRAM --port PORT ...), it writes how it was started
// (its process id, current folder, whether it has a console window, its arguments) to the file
// TOLMARO_STAND_IN_OUT names (a side file renamed, so a reader never sees half of it), then:
//   TOLMARO_STAND_IN_EXIT=N      ends at once with exit code N;
//   TOLMARO_STAND_IN_HOLD=FILE   starts another stand-in bound to itself (the platform's
//                                starter), that one reporting to FILE, and waits;
//   TOLMARO_STAND_IN_LISTEN_MS=N listens on 127.0.0.1:PORT after N ms, taking and closing
//                                every connection;
// otherwise it only waits. It ends by itself after a minute whatever happens.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/bound_process.h"

namespace {

constexpr DWORD kLifeMs = 60000;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

bool Report(const std::string& out, int argc, char** argv) {
  char cwd[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryA(sizeof cwd, cwd);
  const std::string side = out + ".tmp";
  {
    std::ofstream report(side, std::ios::binary);
    report << "pid=" << ::GetCurrentProcessId() << "\n";
    report << "cwd=" << cwd << "\n";
    report << "console window=" << (::GetConsoleWindow() != nullptr ? "yes" : "no") << "\n";
    for (int i = 1; i < argc; ++i) report << "arg=" << argv[i] << "\n";
  }
  return ::MoveFileExA(side.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void Listen(int port, DWORD after_ms, DWORD until) {
  ::Sleep(after_ms);
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener == INVALID_SOCKET ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0) {
    std::exit(4);  // the port is taken: as the service, end
  }
  while (::GetTickCount() < until) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait{0, 200000};
    if (::select(0, &readable, nullptr, nullptr, &wait) == 1) {
      const SOCKET client = ::accept(listener, nullptr, nullptr);
      if (client != INVALID_SOCKET) ::closesocket(client);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const DWORD until = ::GetTickCount() + kLifeMs;
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);
  }
  const std::string out = Env("TOLMARO_STAND_IN_OUT");
  if (out.empty() || !Report(out, argc, argv)) return 2;
  if (!Env("TOLMARO_STAND_IN_EXIT").empty()) return std::atoi(Env("TOLMARO_STAND_IN_EXIT").c_str());

  std::unique_ptr<tolmaro::platform::BoundProcess> held;
  const std::string hold = Env("TOLMARO_STAND_IN_HOLD");
  if (!hold.empty()) {
    // The held one inherits this environment: it reports to FILE and holds nothing.
    ::SetEnvironmentVariableA("TOLMARO_STAND_IN_OUT", hold.c_str());
    ::SetEnvironmentVariableA("TOLMARO_STAND_IN_HOLD", nullptr);
    char self[MAX_PATH + 1] = {};
    ::GetModuleFileNameA(nullptr, self, sizeof self);
    std::string failure;
    held = tolmaro::platform::SystemBoundProcessStarter()->Start(
        self, {"--port", std::to_string(port)}, "", failure);
    if (!held) return 3;
  }
  const std::string listen_ms = Env("TOLMARO_STAND_IN_LISTEN_MS");
  if (!listen_ms.empty() && port > 0) {
    Listen(port, static_cast<DWORD>(std::atoi(listen_ms.c_str())), until);
  }
  while (::GetTickCount() < until) ::Sleep(100);
  return 0;
}
