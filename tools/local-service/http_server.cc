// The service's HTTP side on libmicrohttpd. Its event-driven thread (epoll; poll on Windows)
// accepts, reads heads and bodies, bounds every connection by an idle time-out and their number by
// a limit (and a sweeper thread bounds the time a request may take to arrive); a complete request
// is suspended there and handed to a worker thread, which writes the answer on the connection's
// socket itself (HTTP/1.0, Content-Length, and the status line's words chosen by the service, which
// libmicrohttpd does not let a response carry) and resumes the connection for the library to close
// it.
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
#endif
#include <microhttpd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/local-service/local_service.h"
#include "tools/local-service/process.h"

namespace tolmaro::localservice {
namespace {

using Clock = std::chrono::steady_clock;
using Socket = MHD_socket;
constexpr Socket kNoSocket = MHD_INVALID_SOCKET;

// The few calls that differ between the systems' sockets.
#ifdef _WIN32
constexpr int kSendFlags = 0;
constexpr int kShutBoth = SD_BOTH;
constexpr int kShutWrite = SD_SEND;
bool SendWouldBlock() {
  return WSAGetLastError() == WSAEWOULDBLOCK;
}
bool SendInterrupted() {
  return WSAGetLastError() == WSAEINTR;
}
int PollOne(Socket fd, short events, int ms) {
  WSAPOLLFD p{fd, events, 0};
  return ::WSAPoll(&p, 1, ms);
}
void CloseSocket(Socket fd) {
  ::closesocket(fd);
}
std::string SocketError() {
  return "error " + std::to_string(WSAGetLastError());
}
#else
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kShutWrite = SHUT_WR;
bool SendWouldBlock() {
  return errno == EAGAIN || errno == EWOULDBLOCK;
}
bool SendInterrupted() {
  return errno == EINTR;
}
int PollOne(Socket fd, short events, int ms) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, ms);
}
void CloseSocket(Socket fd) {
  ::close(fd);
}
std::string SocketError() {
  return std::strerror(errno);
}
#endif

constexpr std::chrono::seconds kWriteTimeout{10};

std::string ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 421:
      return "Misdirected Request";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default: {
      const char* known = MHD_get_reason_phrase_for(static_cast<unsigned>(status));
      return known != nullptr && std::strcmp(known, "Unknown") != 0 ? known : "Status";
    }
  }
}

bool SendAll(Socket fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const auto n = ::send(fd, bytes.data(), chunk, kSendFlags);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && SendInterrupted()) continue;
    if (n < 0 && !SendWouldBlock()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || PollOne(fd, POLLOUT, static_cast<int>(left)) <= 0) return false;
  }
  return true;
}

bool IsDecimalByte(std::string_view part) {
  if (part.empty() || part.size() > 3) return false;
  int value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

// 127.x.x.x written as four decimal numbers.
bool IsLoopbackV4(std::string_view host) {
  int parts = 0;
  std::string_view first;
  while (true) {
    const auto dot = host.find('.');
    const auto part = host.substr(0, dot);
    if (!IsDecimalByte(part)) return false;
    if (parts == 0) first = part;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4 && first == "127";
}

bool IsLoopbackHost(std::string_view value) {
  // The port, when there is one: digits after the last ":" behind the name or "]".
  std::string_view name = value;
  const auto colon = value.rfind(':');
  const auto bracket = value.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    const auto port = value.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos) {
      return false;
    }
    name = value.substr(0, colon);
  }
  if (name == "[::1]") return true;
  std::string lower(name);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "localhost" || IsLoopbackV4(name);
}

}  // namespace

std::string FormatReply(const Reply& reply) {
  std::string head = "HTTP/1.0 " + std::to_string(reply.status) + " " +
                     (reply.reason.empty() ? ReasonPhrase(reply.status) : reply.reason) + "\r\n";
  if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
  head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += reply.extra_headers;
  head += "Connection: close\r\n\r\n";
  return head + reply.body;
}

std::optional<Reply> RefusalFor(const std::optional<std::string>& host,
                                const std::optional<std::string>& origin) {
  if (origin) {
    return Reply::Plain(
        403, "refused: requests from web pages (with an Origin header) are not served\n");
  }
  if (host && !IsLoopbackHost(*host)) {
    return Reply::Plain(
        421, "refused: only requests addressed to 127.0.0.1, [::1] or localhost are served\n");
  }
  return std::nullopt;
}

// --- The server --------------------------------------------------------------------------------

// One connection's request while it is read and answered.
struct Exchange {
  std::string method;
  std::string path;
  std::string body;
  std::optional<Reply> refusal;  // answered with this instead of the handler's reply
  bool dispatched = false;       // handed to a worker; the next call closes the connection
  MHD_Connection* connection = nullptr;
  Socket fd = kNoSocket;
};

struct HttpServer::Impl {
  HttpOptions options;
  HttpServer* owner = nullptr;
  MHD_Daemon* daemon = nullptr;
  Socket listen_fd = kNoSocket;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::condition_variable work;
  std::deque<Exchange*> queue;
  std::vector<std::thread> workers;
  bool stopped = false;

  // Every open connection whose request is not complete yet, with its socket and when it
  // opened; the sweeper shuts down those past the request deadline (the library then closes
  // them). An entry goes before the library closes its socket, so no socket is shut down that
  // is not this connection's.
  struct Opening {
    Socket fd = kNoSocket;
    Clock::time_point since;
  };
  std::mutex open_mutex;
  std::map<MHD_Connection*, Opening> opening;
  std::condition_variable sweep_wake;
  bool sweep_end = false;
  std::thread sweeper;

  static void Notify(void* self, MHD_Connection* connection, void** /*socket_context*/,
                     MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Impl*>(self);
    std::lock_guard<std::mutex> lock(impl->open_mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info != nullptr) impl->opening[connection] = Opening{info->connect_fd, Clock::now()};
    } else {
      impl->opening.erase(connection);
    }
  }

  void Sweep() {
    const auto period = std::clamp<std::chrono::milliseconds>(
        options.request_deadline / 4, std::chrono::milliseconds(20), std::chrono::seconds(1));
    std::unique_lock<std::mutex> lock(open_mutex);
    while (!sweep_wake.wait_for(lock, period, [this] { return sweep_end; })) {
      const auto now = Clock::now();
      for (auto it = opening.begin(); it != opening.end();) {
        if (now - it->second.since < options.request_deadline) {
          ++it;
          continue;
        }
        ::shutdown(it->second.fd, kShutBoth);
        it = opening.erase(it);
      }
    }
  }

  static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char* /*version*/, const char* upload_data,
                           size_t* upload_data_size, void** con_cls) {
    auto* impl = static_cast<Impl*>(self);
    auto* exchange = static_cast<Exchange*>(*con_cls);
    if (exchange == nullptr) {
      // The head is complete: check it before reading the body.
      exchange = new Exchange;
      *con_cls = exchange;
      exchange->method = method;
      exchange->path = url;
      exchange->connection = connection;
      const auto header = [&](const char* name) -> std::optional<std::string> {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
      };
      exchange->refusal = RefusalFor(header(MHD_HTTP_HEADER_HOST), header("Origin"));
      if (const auto length = header(MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        if (std::strtoull(length->c_str(), nullptr, 10) > kMaxBody) {
          return impl->Dispatch(exchange, Reply::Plain(413, "request too large\n")) ? MHD_YES
                                                                                    : MHD_NO;
        }
      }
      return MHD_YES;
    }
    if (exchange->dispatched) return MHD_NO;  // answered: close the connection
    if (*upload_data_size > 0) {
      if (!exchange->refusal) {
        if (exchange->body.size() + *upload_data_size > kMaxBody) {
          *upload_data_size = 0;
          return impl->Dispatch(exchange, Reply::Plain(413, "request too large\n")) ? MHD_YES
                                                                                    : MHD_NO;
        }
        exchange->body.append(upload_data, *upload_data_size);
      }
      *upload_data_size = 0;
      return MHD_YES;
    }
    return impl->Dispatch(exchange, std::nullopt) ? MHD_YES : MHD_NO;
  }

  static void Completed(void* /*self*/, MHD_Connection* /*connection*/, void** con_cls,
                        MHD_RequestTerminationCode /*why*/) {
    delete static_cast<Exchange*>(*con_cls);
    *con_cls = nullptr;
  }

  // Suspends the connection and queues its request (answered with `fixed` when given); false
  // when the server stops (the connection is then closed unanswered).
  bool Dispatch(Exchange* exchange, std::optional<Reply> fixed) {
    {
      std::lock_guard<std::mutex> lock(open_mutex);
      opening.erase(exchange->connection);  // complete: the request deadline is met
    }
    if (fixed) exchange->refusal = std::move(fixed);
    exchange->dispatched = true;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(exchange->connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    exchange->fd = info != nullptr ? info->connect_fd : kNoSocket;
    std::lock_guard<std::mutex> lock(mutex);
    if (stopped) return false;
    MHD_suspend_connection(exchange->connection);
    queue.push_back(exchange);
    work.notify_one();
    return true;
  }

  void Work() {
    for (;;) {
      Exchange* exchange = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [this] { return !queue.empty() || stopped; });
        if (queue.empty()) return;
        exchange = queue.front();
        queue.pop_front();
      }
      Answer(*exchange);
      MHD_resume_connection(exchange->connection);
    }
  }

  void Answer(Exchange& exchange) {
    Reply reply;
    if (exchange.refusal) {
      reply = *exchange.refusal;
    } else {
      ++owner->requests_;
      Request request{exchange.method, exchange.path, std::move(exchange.body), &stopping};
      try {
        reply = options.handler->Handle(request);
      } catch (const std::exception& e) {
        reply = Reply::Plain(500, std::string("internal error: ") + e.what() + "\n");
      }
    }
    if (options.log_requests) {
      std::string said = "closed early";
      if (!reply.close_without_answer) {
        said = "HTTP/1.0 " + std::to_string(reply.status) + " " +
               (reply.reason.empty() ? ReasonPhrase(reply.status) : reply.reason);
      }
      std::fprintf(stderr, "%s %s: %s\n", exchange.method.c_str(), exchange.path.c_str(),
                   said.c_str());
    }
    if (reply.close_without_answer || exchange.fd == kNoSocket) return;
    if (SendAll(exchange.fd, FormatReply(reply), Clock::now() + kWriteTimeout)) {
      ::shutdown(exchange.fd, kShutWrite);
    }
  }
};

HttpServer::HttpServer(HttpOptions options) : impl_(std::make_unique<Impl>()) {
  if (!options.handler) throw std::invalid_argument("no request handler");
  impl_->options = std::move(options);
  impl_->owner = this;
  const HttpOptions& o = impl_->options;
  Socket fd = kNoSocket;
  if (o.listen_fd < 0) {
#ifdef _WIN32
    static const bool winsock = [] {
      WSADATA data;
      return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!winsock) throw std::runtime_error("cannot start Windows sockets");
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == kNoSocket) throw std::runtime_error("socket: " + SocketError());
    // No other program may take the port while it is ours (Windows would let one with
    // SO_REUSEADDR in beside it).
    const BOOL one = TRUE;
    ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                 sizeof one);
    u_long non_blocking = 1;
    ::ioctlsocket(fd, FIONBIO, &non_blocking);
#else
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 128) != 0) {
      const std::string why = SocketError();
      CloseSocket(fd);
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(o.port) + ": " + why);
    }
  } else {
#ifdef _WIN32
    throw std::invalid_argument("a listening socket is taken over on POSIX only");
#else
    fd = o.listen_fd;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
  }
  impl_->listen_fd = fd;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    if (addr.ss_family == AF_INET) {
      port_ = ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      port_ = ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    }
  }
#ifdef _WIN32
  const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME;
#else
  const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
#endif
  // The server's threads start with every signal blocked: signals are for the process's own
  // threads (the program takes SIGTERM with sigwait).
  const SignalsHeldForNewThreads held;
  impl_->daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Impl::Access, impl_.get(), MHD_OPTION_LISTEN_SOCKET, fd,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(o.idle_timeout.count()),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(o.max_connections),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024),
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::Completed, impl_.get(), MHD_OPTION_NOTIFY_CONNECTION,
      &Impl::Notify, impl_.get(), MHD_OPTION_END);
  if (impl_->daemon == nullptr) {
    if (o.listen_fd < 0) CloseSocket(fd);
    throw std::runtime_error("cannot start the HTTP server");
  }
  impl_->sweeper = std::thread([impl = impl_.get()] { impl->Sweep(); });
  for (std::size_t k = 0; k < std::max<std::size_t>(1, o.workers); ++k) {
    impl_->workers.emplace_back([impl = impl_.get()] { impl->Work(); });
  }
}

HttpServer::~HttpServer() {
  Stop();
}

void HttpServer::Stop() {
  if (impl_->daemon == nullptr) return;
  impl_->stopping = true;
  // No new connection; the listening socket is ours again (closed below).
  const Socket listening = MHD_quiesce_daemon(impl_->daemon);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopped = true;
    impl_->work.notify_all();
  }
  // The workers finish what is queued (every handler gives up when it sees `stopping`) and
  // resume those connections, so that none is left suspended when the daemon stops.
  for (auto& worker : impl_->workers) worker.join();
  impl_->workers.clear();
  {
    std::lock_guard<std::mutex> lock(impl_->open_mutex);
    impl_->sweep_end = true;
  }
  impl_->sweep_wake.notify_all();
  impl_->sweeper.join();
  MHD_stop_daemon(impl_->daemon);
  impl_->daemon = nullptr;
  if (listening != kNoSocket) CloseSocket(listening);
}

}  // namespace tolmaro::localservice
