// The socket layer on Windows Sockets 2. Every failure carries the number that the system
// reports (WSAGetLastError), so the messages show the native numbers. The connect waits in
// select() for at most the connect time-out; sends and receives then block with SO_SNDTIMEO and
// SO_RCVTIMEO as their limit. Name resolution and the socket address, the same on both systems,
// are in resolve.cc.
#include <climits>

#include "net/socket.h"
#include "net/socket_system.h"

namespace tolmaro::net {
namespace {

[[noreturn]] void ThrowLastError() {
  throw SocketFailure(::WSAGetLastError());
}

timeval TimeVal(std::chrono::milliseconds timeout) {
  long long ms = timeout.count();
  if (ms < 0) ms = 0;
  if (ms > 24LL * 3600 * 1000) ms = 24LL * 3600 * 1000;
  timeval tv{};
  tv.tv_sec = static_cast<long>(ms / 1000);
  tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
  return tv;
}

enum class Ready { kYes, kNo, kFailed };

// Waits until the socket can be read (or written), at most `timeout`. kFailed: the exception
// set says that a connect failed.
Ready WaitFor(SOCKET s, bool for_writing, std::chrono::milliseconds timeout) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval tv = TimeVal(timeout);
  const int count = for_writing ? ::select(0, nullptr, &ready, &failed, &tv)
                                : ::select(0, &ready, nullptr, &failed, &tv);
  if (count == SOCKET_ERROR) ThrowLastError();
  if (count == 0) return Ready::kNo;
  if (FD_ISSET(s, &failed)) return Ready::kFailed;
  return Ready::kYes;
}

SOCKET AsSocket(std::intptr_t handle) {
  return static_cast<SOCKET>(handle);
}

// The time-out of a blocking send or receive in milliseconds; 0 would mean none, so at least 1.
DWORD IoTimeoutMs(std::chrono::milliseconds timeout) {
  const long long ms = timeout.count();
  if (ms < 1) return 1;
  if (ms > 0x7fffffffLL) return 0x7fffffff;
  return static_cast<DWORD>(ms);
}

}  // namespace

// Windows Sockets is started once per process, at the first use, and stays started.
void StartSockets() {
  static const int started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) throw SocketFailure(started);
}

// The socket is non-blocking while it connects: a connect under way gives 10036, and the
// connection then waits for it in select().
int SystemStartConnect(std::intptr_t handle, std::uint32_t address, int port) {
  const sockaddr_in target = Ipv4SocketAddress(address, port);
  if (::connect(AsSocket(handle), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
    return 0;
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK ? WSAEINPROGRESS : error;
}

Connection::Connection(std::uint32_t address, int port, std::chrono::milliseconds connect_timeout,
                       std::chrono::milliseconds io_timeout, ConnectStarter start)
    : handle_(-1), io_timeout_(io_timeout) {
  StartSockets();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) ThrowLastError();
  handle_ = static_cast<std::intptr_t>(s);
  try {
    // Not passed on to the programs this process starts.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // The head and the body go out as two writes; without this the body would wait for the
    // acknowledgement of the head.
    BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    u_long non_blocking = 1;
    if (::ioctlsocket(s, FIONBIO, &non_blocking) != 0) ThrowLastError();

    const int started = (start != nullptr ? start : SystemStartConnect)(handle_, address, port);
    if (started == WSAEINPROGRESS) {
      const Ready ready = WaitFor(s, true, connect_timeout);
      if (ready == Ready::kNo) throw SocketFailure(WSAETIMEDOUT);
      int result = 0;
      int length = sizeof result;
      if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0) {
        ThrowLastError();
      }
      if (result != 0) throw SocketFailure(result);
      // The exception set without a pending error still means the connect failed.
      if (ready == Ready::kFailed) throw SocketFailure(WSAECONNREFUSED);
    } else if (started != 0) {
      throw SocketFailure(started);
    }
    // Connected: from here on the socket blocks, each send and receive for at most the I/O
    // time-out. (Blocking receives also see a reset that a watcher of the socket's state, such
    // as Wine's server, would otherwise take for a close.)
    u_long blocking = 0;
    if (::ioctlsocket(s, FIONBIO, &blocking) != 0) ThrowLastError();
    const DWORD limit = IoTimeoutMs(io_timeout);
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  } catch (...) {
    Close();
    throw;
  }
}

Connection::~Connection() {
  Close();
}

void Connection::Close() noexcept {
  if (handle_ != -1) {
    ::closesocket(AsSocket(handle_));
    handle_ = -1;
  }
}

void Connection::SendAll(const char* data, std::size_t size) {
  if (handle_ == -1) throw SocketFailure(WSAENOTCONN);
  const SOCKET s = AsSocket(handle_);
  while (size > 0) {
    const int ask = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    const int put = ::send(s, data, ask, 0);
    if (put > 0) {
      data += put;
      size -= static_cast<std::size_t>(put);
      continue;
    }
    // WSAETIMEDOUT: the peer took nothing for the whole time-out, as a silent peer.
    throw SocketFailure(put == 0 ? WSAECONNRESET : ::WSAGetLastError());
  }
}

std::size_t Connection::Receive(char* into, std::size_t size) {
  if (handle_ == -1) throw SocketFailure(WSAENOTCONN);
  const int ask = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  const int got = ::recv(AsSocket(handle_), into, ask, 0);
  if (got >= 0) return static_cast<std::size_t>(got);
  const int error = ::WSAGetLastError();
  if (error == WSAETIMEDOUT) throw ReadTimedOut();
  throw SocketFailure(error);
}

bool Connection::PeerClosed() const {
  if (handle_ == -1) return true;
  const SOCKET s = AsSocket(handle_);
  // Nothing to read yet: still open. Something to read: a peek then does not wait.
  if (WaitFor(s, false, std::chrono::milliseconds(0)) == Ready::kNo) return false;
  char byte;
  return ::recv(s, &byte, 1, MSG_PEEK) <= 0;
}

}  // namespace tolmaro::net
