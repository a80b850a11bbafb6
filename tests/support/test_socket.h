#pragma once
// The few socket calls that the test helpers make, the same on POSIX and Windows Sockets.
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tolmaro::test::sock {

#ifdef _WIN32
using Handle = SOCKET;
using PollEntry = WSAPOLLFD;
inline const Handle kInvalid = INVALID_SOCKET;
inline constexpr int kSendFlags = 0;
inline constexpr int kShutdownSend = SD_SEND;
inline constexpr int kWouldBlock = WSAEWOULDBLOCK;
inline constexpr int kInterrupted = WSAEINTR;
inline constexpr int kConnectionAborted = WSAECONNABORTED;
inline constexpr int kConnectionReset = WSAECONNRESET;
inline constexpr int kTimedOut = WSAETIMEDOUT;

// Windows Sockets is started once per process and stays started.
inline void Start() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
inline int LastError() {
  return ::WSAGetLastError();
}
inline void Close(Handle s) {
  ::closesocket(s);
}
inline bool SetNonBlocking(Handle s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
inline int Poll(PollEntry* entries, unsigned count, int timeout_ms) {
  return ::WSAPoll(entries, count, timeout_ms);
}
inline std::string ErrorText(int error) {
  return "error " + std::to_string(error);
}
inline void SetReceiveTimeout(Handle s, int ms) {
  const DWORD limit = static_cast<DWORD>(ms);
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}
// A TCP socket that the programs this process starts do not inherit.
inline Handle NewTcpSocket() {
  const Handle s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != kInvalid) ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return s;
}
// Accepts a connection as a non-blocking socket that started programs do not inherit.
inline Handle Accept(Handle listener) {
  const Handle s = ::accept(listener, nullptr, nullptr);
  if (s == kInvalid) return s;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  if (!SetNonBlocking(s)) {
    const int error = LastError();
    Close(s);
    WSASetLastError(error);
    return kInvalid;
  }
  return s;
}
#else
using Handle = int;
using PollEntry = pollfd;
inline constexpr Handle kInvalid = -1;
inline constexpr int kSendFlags = MSG_NOSIGNAL;
inline constexpr int kShutdownSend = SHUT_WR;
inline constexpr int kWouldBlock = EWOULDBLOCK;
inline constexpr int kInterrupted = EINTR;
inline constexpr int kConnectionAborted = ECONNABORTED;
inline constexpr int kConnectionReset = ECONNRESET;
inline constexpr int kTimedOut = EAGAIN;  // a receive that ran into SO_RCVTIMEO

inline void Start() {}
inline int LastError() {
  return errno;
}
inline void Close(Handle s) {
  ::close(s);
}
inline bool SetNonBlocking(Handle s) {
  const int flags = ::fcntl(s, F_GETFL);
  return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
inline int Poll(PollEntry* entries, unsigned count, int timeout_ms) {
  return ::poll(entries, count, timeout_ms);
}
inline std::string ErrorText(int error) {
  return std::strerror(error);
}
inline void SetReceiveTimeout(Handle s, int ms) {
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}
inline Handle NewTcpSocket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}
inline Handle Accept(Handle listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}
#endif

// Whether an error means "try again" (EAGAIN is EWOULDBLOCK on the systems we build for).
inline bool TryAgain(int error) {
  return error == kWouldBlock || error == kInterrupted;
}

// A TCP socket bound to 127.0.0.1 at an ephemeral port, listening when `backlog` >= 0; its
// port goes to `port`. kInvalid when any step fails.
inline Handle BindLoopback(int backlog, int& port) {
  Start();
  Handle s = NewTcpSocket();
  if (s == kInvalid) return kInvalid;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (backlog >= 0 && ::listen(s, backlog) != 0) ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Close(s);
    return kInvalid;
  }
  port = ntohs(address.sin_port);
  return s;
}

// A port on loopback that nobody listens on: bound, then let go. 0 when none could be bound.
inline int FreeLoopbackPort() {
  int port = 0;
  const Handle s = BindLoopback(-1, port);
  if (s == kInvalid) return 0;
  Close(s);
  return port;
}

}  // namespace tolmaro::test::sock
