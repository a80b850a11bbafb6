// The socket layer on POSIX sockets. (This file and its Windows Sockets sibling are the only
// places of net/ that know the operating system; CMake builds one of them. Name resolution and
// the socket address, the same on both, are in resolve.cc.)
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/socket.h"
#include "net/socket_system.h"

namespace tolmaro::net {

std::int32_t SocketNumberFromErrno(int error) noexcept {
  switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EPERM: return 10013;  // refused by a local rule: an access right, as EACCES
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case ENFILE: return 10024;
    case EWOULDBLOCK: return 10035;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN: return 10035;
#endif
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054;
    case ENOBUFS: return 10055;
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    default:
      // No Windows Sockets counterpart: the number as the system gave it; the message then
      // has nothing after its line break.
      return error;
  }
}

// POSIX sockets need no start.
void StartSockets() {}

int SystemStartConnect(std::intptr_t handle, std::uint32_t address, int port) {
  const sockaddr_in target = Ipv4SocketAddress(address, port);
  if (::connect(static_cast<int>(handle), reinterpret_cast<const sockaddr*>(&target),
                sizeof target) == 0)
    return 0;
  const int error = errno;
  // On a blocking socket EINPROGRESS means that the send time-out ran out first; after EINTR
  // the connect goes on without us.
  if (error == EINPROGRESS) return 10060;
  return error == EINTR ? 10036 : SocketNumberFromErrno(error);
}

namespace {

int PollTimeout(std::chrono::milliseconds timeout) {
  auto count = timeout.count();
  if (count < 0) return 0;
  if (count > 0x7fffffff) return 0x7fffffff;
  return static_cast<int>(count);
}

// Waits for `events` on fd at most `timeout`; gives what poll reported, 0 when the time ran
// out. EINTR restarts the wait with the time that is left.
short WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pollfd entry{fd, events, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int count = ::poll(&entry, 1, PollTimeout(left));
    if (count > 0) return entry.revents;
    if (count == 0) return 0;
    if (errno != EINTR) throw SocketFailure(SocketNumberFromErrno(errno));
  }
}

}  // namespace

namespace {

// A time-out for SO_SNDTIMEO and SO_RCVTIMEO, where zero would mean no limit.
timeval TimeVal(std::chrono::milliseconds timeout) {
  const long long ms = std::max<long long>(1, timeout.count());
  timeval value{};
  value.tv_sec = static_cast<time_t>(ms / 1000);
  value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
  return value;
}

}  // namespace

// The socket blocks, bounded by its send and receive time-outs: each operation is then one
// system call, with no wait of its own before it.
Connection::Connection(std::uint32_t address, int port, std::chrono::milliseconds connect_timeout,
                       std::chrono::milliseconds io_timeout, ConnectStarter start)
    : handle_(-1), io_timeout_(io_timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) throw SocketFailure(SocketNumberFromErrno(errno));
  handle_ = fd;
  // The head and the body go out as two writes; without this the body would wait for the
  // acknowledgement of the head.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The connect gives up after the send time-out (EINPROGRESS); sends and receives then wait
  // at most io_timeout.
  const timeval connect_limit = TimeVal(connect_timeout);
  const timeval io_limit = TimeVal(io_timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connect_limit, sizeof connect_limit);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &io_limit, sizeof io_limit);

  const int started = (start != nullptr ? start : SystemStartConnect)(handle_, address, port);
  if (started == 10036) {
    // Under way still (an interrupted connect, or a starter of its own): wait for it.
    short ready = 0;
    try {
      ready = WaitFor(fd, POLLOUT, connect_timeout);
    } catch (...) {
      Close();
      throw;
    }
    if (ready == 0) {
      Close();
      throw SocketFailure(10060);
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      Close();
      throw SocketFailure(SocketNumberFromErrno(error));
    }
  } else if (started != 0) {
    Close();
    throw SocketFailure(started);
  }
  if (connect_limit.tv_sec != io_limit.tv_sec || connect_limit.tv_usec != io_limit.tv_usec)
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &io_limit, sizeof io_limit);
}

Connection::~Connection() { Close(); }

void Connection::Close() noexcept {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
    handle_ = -1;
  }
}

void Connection::SendAll(const char* data, std::size_t size) {
  int fd = static_cast<int>(handle_);
  if (fd < 0) throw SocketFailure(10057);
  while (size > 0) {
    ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
    if (put > 0) {
      data += put;
      size -= static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // The peer took nothing for the whole time-out: the same failure as a silent peer.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) throw SocketFailure(10060);
    throw SocketFailure(SocketNumberFromErrno(put < 0 ? errno : EPIPE));
  }
}

std::size_t Connection::Receive(char* into, std::size_t size) {
  int fd = static_cast<int>(handle_);
  if (fd < 0) throw SocketFailure(10057);
  for (;;) {
    ssize_t got = ::recv(fd, into, size, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) throw ReadTimedOut();
    throw SocketFailure(SocketNumberFromErrno(errno));
  }
}

bool Connection::PeerClosed() const {
  int fd = static_cast<int>(handle_);
  if (fd < 0) return true;
  char byte;
  ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0) return true;
  if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  return false;
}

}  // namespace tolmaro::net
