#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tolmaro::test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Script& Script::ReadRequest() {
  steps_.push_back({Action::kReadRequest, {}, 0, milliseconds(0)});
  return *this;
}
Script& Script::ReadBytes(std::size_t count) {
  steps_.push_back({Action::kReadBytes, {}, count, milliseconds(0)});
  return *this;
}
Script& Script::Send(std::string bytes) {
  steps_.push_back({Action::kSend, std::move(bytes), 0, milliseconds(0)});
  return *this;
}
Script& Script::Pause(milliseconds duration) {
  steps_.push_back({Action::kPause, {}, 0, duration});
  return *this;
}
Script& Script::Close() {
  steps_.push_back({Action::kClose, {}, 0, milliseconds(0)});
  return *this;
}
Script& Script::Reset() {
  steps_.push_back({Action::kReset, {}, 0, milliseconds(0)});
  return *this;
}
Script& Script::StaySilent(milliseconds at_most) {
  steps_.push_back({Action::kSilent, {}, 0, at_most});
  return *this;
}
Script Script::Answer(std::string answer) {
  Script script;
  script.ReadRequest().Send(std::move(answer)).Close();
  return script;
}

ScriptedServer::ScriptedServer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
  if (scripts_.empty()) scripts_.push_back(Script().ReadRequest().Close());
  if (::pipe(wake_pipe_) != 0) throw std::runtime_error("scripted server: pipe failed");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("scripted server: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    int error = errno;
    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    throw std::runtime_error(std::string("scripted server: cannot listen: ") +
                             std::strerror(error));
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  char byte = 1;
  [[maybe_unused]] auto written = ::write(wake_pipe_[1], &byte, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

std::string ScriptedServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string ScriptedServer::Url(const std::string& path) const {
  return "http://" + HostPort() + path;
}

bool ScriptedServer::WaitForConnections(std::size_t count, milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return finished_ >= count; });
}

std::size_t ScriptedServer::AcceptedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

std::vector<std::string> ScriptedServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> ScriptedServer::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

bool ScriptedServer::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

namespace {

enum class Wait { kReady, kStopped, kTimedOut };

// Waits until `fd` is ready for `events` or the wake pipe says stop, at most until `deadline`.
Wait WaitFor(int fd, short events, int wake_fd, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {fd, events, 0}};
    int count = ::poll(fds, fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (count < 0) {
      if (errno == EINTR) continue;
      return Wait::kStopped;
    }
    if (fds[0].revents != 0) return Wait::kStopped;
    if (fd >= 0 && fds[1].revents != 0) return Wait::kReady;
    if (Clock::now() >= deadline) return Wait::kTimedOut;
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number of body bytes that a request head announces (0 when none).
std::size_t ContentLengthOf(const std::string& head) {
  std::string lower = Lower(head);
  auto at = lower.find("\ncontent-length:");
  if (at == std::string::npos) return 0;
  at += std::strlen("\ncontent-length:");
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t')) ++at;
  std::size_t value = 0;
  while (at < lower.size() && std::isdigit(static_cast<unsigned char>(lower[at])) &&
         value < (std::size_t{1} << 40)) {
    value = value * 10 + static_cast<std::size_t>(lower[at] - '0');
    ++at;
  }
  return value;
}

}  // namespace

void ScriptedServer::Serve() {
  for (std::size_t index = 0;; ++index) {
    if (WaitFor(listen_fd_, POLLIN, wake_pipe_[0], Clock::now() + std::chrono::hours(24)) !=
        Wait::kReady)
      return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        --index;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      problems_.push_back(std::string("accept failed: ") + std::strerror(errno));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++accepted_;
      requests_.emplace_back();
    }
    RunScript(fd, scripts_[std::min(index, scripts_.size() - 1)], index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++finished_;
    }
    changed_.notify_all();
  }
}

void ScriptedServer::RunScript(int fd, const Script& script, std::size_t index) {
  std::string received;      // every byte of this connection so far
  std::size_t consumed = 0;  // bytes that earlier read steps have taken
  bool peer_closed = false;

  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    problems_.push_back("connection " + std::to_string(index) + ": " + what);
  };
  // Reads what is there (waiting at most until deadline). False when the wait ended without
  // data: stop, time-out, peer closed or a failure.
  auto read_some = [&](Clock::time_point deadline, Wait& why) -> bool {
    why = WaitFor(fd, POLLIN, wake_pipe_[0], deadline);
    if (why != Wait::kReady) return false;
    char buffer[65536];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (got <= 0) {
      peer_closed = true;
      return false;
    }
    received.append(buffer, static_cast<std::size_t>(got));
    std::lock_guard<std::mutex> lock(mutex_);
    requests_[index].append(buffer, static_cast<std::size_t>(got));
    return true;
  };
  // Reads until `done` holds; false (and noted) when it cannot.
  auto read_until = [&](auto done, const char* what) -> bool {
    auto deadline = Clock::now() + kStepTimeout;
    while (!done()) {
      Wait why = Wait::kReady;
      if (!read_some(deadline, why)) {
        if (why == Wait::kTimedOut) note(std::string(what) + ": timed out");
        if (peer_closed) note(std::string(what) + ": peer closed first");
        return false;
      }
    }
    return true;
  };
  // FIN, then read (recording) until the peer closes, at most the step time-out.
  auto close_gracefully = [&] {
    ::shutdown(fd, SHUT_WR);
    auto deadline = Clock::now() + kStepTimeout;
    Wait why = Wait::kReady;
    while (!peer_closed && read_some(deadline, why)) {
    }
    ::close(fd);
  };

  for (const Script::Step& step : script.Steps()) {
    switch (step.action) {
      case Script::Action::kReadRequest: {
        std::size_t end = std::string::npos;
        bool ok = read_until(
            [&] {
              auto head_end = received.find("\r\n\r\n", consumed);
              if (head_end == std::string::npos) return false;
              std::size_t body = ContentLengthOf(received.substr(consumed, head_end - consumed));
              end = head_end + 4 + body;
              return received.size() >= end;
            },
            "reading the request");
        if (!ok) {
          close_gracefully();
          return;
        }
        consumed = end;
        break;
      }
      case Script::Action::kReadBytes: {
        std::size_t want = consumed + step.count;
        if (!read_until([&] { return received.size() >= want; }, "reading bytes")) {
          close_gracefully();
          return;
        }
        consumed = want;
        break;
      }
      case Script::Action::kSend: {
        std::size_t sent = 0;
        auto deadline = Clock::now() + kStepTimeout;
        while (sent < step.bytes.size()) {
          Wait why = WaitFor(fd, POLLOUT, wake_pipe_[0], deadline);
          if (why != Wait::kReady) {
            if (why == Wait::kTimedOut) note("sending: timed out");
            ::close(fd);
            return;
          }
          ssize_t put = ::send(fd, step.bytes.data() + sent, step.bytes.size() - sent,
                               MSG_NOSIGNAL);
          if (put < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            note(std::string("sending: ") + std::strerror(errno));
            ::close(fd);
            return;
          }
          sent += static_cast<std::size_t>(put);
        }
        break;
      }
      case Script::Action::kPause:
        if (WaitFor(-1, 0, wake_pipe_[0], Clock::now() + step.duration) == Wait::kStopped) {
          ::close(fd);
          return;
        }
        break;
      case Script::Action::kClose:
        close_gracefully();
        return;
      case Script::Action::kReset: {
        linger option{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        ::close(fd);
        return;
      }
      case Script::Action::kSilent: {
        auto deadline = Clock::now() + step.duration;
        Wait why = Wait::kReady;
        while (!peer_closed && read_some(deadline, why)) {
        }
        ::close(fd);
        return;
      }
    }
  }
  close_gracefully();
}

}  // namespace tolmaro::test
