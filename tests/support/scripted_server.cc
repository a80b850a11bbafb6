/*
 * Runs scripted TCP exchanges on a loopback socket for tests. A Script is a list of Steps appended
 * by chained builder calls. The constructor binds an ephemeral port and starts a thread in Serve,
 * which accepts connections one at a time and hands each to RunScript with the script for its
 * index. Every wait goes through WaitFor, which polls in 25 ms slices and checks stop_ between
 * them. mutex_ guards stop_, the counters, requests_ and problems_, and changed_ wakes
 * WaitForConnections after each finished connection.
 */
#include "tests/support/scripted_server.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "tests/support/test_socket.h"

namespace tolmaro::test {

using Clock = std::chrono::steady_clock;
using sock::Handle;
using std::chrono::milliseconds;

namespace {

// The header stores handles as std::uintptr_t; this turns one back into the platform's handle
// type.
Handle AsHandle(std::uintptr_t fd) {
  return static_cast<Handle>(fd);
}

}  // namespace

// Each builder appends one Step, leaving the fields it does not use empty or zero, and returns
// *this so calls chain.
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
  // With no scripts given, a default reads one request and closes, so `scripts_.size() - 1` in
  // Serve cannot wrap around.
  if (scripts_.empty()) scripts_.push_back(Script().ReadRequest().Close());
  const Handle listener = sock::BindLoopback(16, port_);
  if (listener == sock::kInvalid) {
    throw std::runtime_error("scripted server: cannot listen: " +
                             sock::ErrorText(sock::LastError()));
  }
  listen_fd_ = static_cast<std::uintptr_t>(listener);
  // The thread starts last because Serve reads scripts_ and listen_fd_, which are set above.
  thread_ = std::thread([this] { Serve(); });
}

// Serve's waits see stop_ within one 25 ms slice, so join returns promptly. The listener is closed
// only after the join, so Serve never polls a closed handle.
ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  thread_.join();
  sock::Close(AsHandle(listen_fd_));
}

std::string ScriptedServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string ScriptedServer::Url(const std::string& path) const {
  return "http://" + HostPort() + path;
}

bool ScriptedServer::WaitForConnections(std::size_t count, milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts finished scripts, not accepted connections. The predicate is rechecked on every wakeup,
  // and its value at the time-out is returned.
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

// How often a wait looks whether the server is stopping.
constexpr milliseconds kStopCheck{25};

// Waits until `fd` is ready for `events` (only for the stop when `fd` is kInvalid), at most until
// `deadline`; kStopped as soon as the server is stopping.
template <class StopFn>
Wait WaitFor(Handle fd, short events, const StopFn& stopping, Clock::time_point deadline) {
  // Each pass waits at most kStopCheck. With the deadline 60 ms away, the slices are 25, 25 and 10
  // ms, then a zero-length poll, then kTimedOut. Poll failures other than an interruption end the
  // wait as kStopped.
  for (;;) {
    if (stopping()) return Wait::kStopped;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    const int slice = static_cast<int>(std::min<long long>(left, kStopCheck.count()));
    if (fd == sock::kInvalid) {
      std::this_thread::sleep_for(milliseconds(slice));
    } else {
      sock::PollEntry entry{};
      entry.fd = fd;
      entry.events = events;
      const int count = sock::Poll(&entry, 1, slice);
      if (count < 0) {
        if (sock::LastError() == sock::kInterrupted) continue;
        return Wait::kStopped;
      }
      // Any revents counts, including hang-up or error; the caller's next recv or send then
      // reports it.
      if (count > 0 && entry.revents != 0) return Wait::kReady;
    }
    // The deadline is checked after the wait, so a socket that became ready in the last slice
    // still returns kReady.
    if (Clock::now() >= deadline) return Wait::kTimedOut;
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number of body bytes that a request head announces (0 when none).
std::size_t ContentLengthOf(const std::string& head) {
  // The leading newline means only a header line matches, never the request line. For
  // "...\r\nContent-Length:  42\r\n", the blanks are skipped and 42 is read, stopping at '\r'. A
  // missing header or a value without digits gives 0.
  std::string lower = Lower(head);
  auto at = lower.find("\ncontent-length:");
  if (at == std::string::npos) return 0;
  at += std::strlen("\ncontent-length:");
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t')) ++at;
  std::size_t value = 0;
  // The cap at max/16 stops the parse before value * 10 + 9 can overflow.
  while (at < lower.size() && std::isdigit(static_cast<unsigned char>(lower[at])) &&
         value < std::numeric_limits<std::size_t>::max() / 16) {
    value = value * 10 + static_cast<std::size_t>(lower[at] - '0');
    ++at;
  }
  return value;
}

}  // namespace

void ScriptedServer::Serve() {
  const auto stopping = [this] { return Stopping(); };
  for (std::size_t index = 0;; ++index) {
    // The 24-hour deadline leaves readiness or stop as the only real ends of this wait.
    if (WaitFor(AsHandle(listen_fd_), POLLIN, stopping, Clock::now() + std::chrono::hours(24)) !=
        Wait::kReady)
      return;
    Handle fd = sock::Accept(AsHandle(listen_fd_));
    if (fd == sock::kInvalid) {
      const int error = sock::LastError();
      if (error == sock::kInterrupted || error == sock::kConnectionAborted) {
        // An interrupted or aborted accept gets no script. Decrementing undoes the loop's
        // increment, and the unsigned wrap from 0 is undone by that same increment.
        --index;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      problems_.push_back("accept failed: " + sock::ErrorText(error));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++accepted_;
      // The empty entry is made before the script runs, so RunScript can append at
      // requests_[index] and Requests() has one entry per accepted connection.
      requests_.emplace_back();
    }
    // Connections past the last script reuse it: with two scripts, connection 2 gets scripts_[1].
    RunScript(static_cast<std::uintptr_t>(fd), scripts_[std::min(index, scripts_.size() - 1)],
              index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++finished_;
    }
    changed_.notify_all();
  }
}

void ScriptedServer::RunScript(std::uintptr_t socket, const Script& script, std::size_t index) {
  const Handle fd = AsHandle(socket);
  const auto stopping = [this] { return Stopping(); };
  std::string received;      // every byte of this connection so far
  // A read step starts at consumed, so bytes that came early, together with the previous request,
  // count toward the next step.
  std::size_t consumed = 0;  // bytes that earlier read steps have taken
  bool peer_closed = false;

  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    problems_.push_back("connection " + std::to_string(index) + ": " + what);
  };
  // Reads what is there (waiting at most until deadline). False when the wait ended without
  // data: stop, time-out, peer closed or a failure.
  auto read_some = [&](Clock::time_point deadline, Wait& why) -> bool {
    why = WaitFor(fd, POLLIN, stopping, deadline);
    if (why != Wait::kReady) return false;
    char buffer[65536];
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    // A spurious wakeup returns true without data, so read_until loops and waits again under the
    // same deadline.
    if (got < 0 && sock::TryAgain(sock::LastError())) return true;
    // A recv of 0 bytes or a hard error both mark the peer as gone.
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
    // One deadline covers the whole step, however many reads it takes.
    auto deadline = Clock::now() + kStepTimeout;
    while (!done()) {
      Wait why = Wait::kReady;
      if (!read_some(deadline, why)) {
        // A wait ended by the server stopping is not noted; only a time-out or an early close is.
        if (why == Wait::kTimedOut) note(std::string(what) + ": timed out");
        if (peer_closed) note(std::string(what) + ": peer closed first");
        return false;
      }
    }
    return true;
  };
  // FIN, then read (recording) until the peer closes, at most the step time-out.
  auto close_gracefully = [&] {
    ::shutdown(fd, sock::kShutdownSend);
    // After the FIN, reading until the peer closes records whatever it still sends.
    auto deadline = Clock::now() + kStepTimeout;
    Wait why = Wait::kReady;
    while (!peer_closed && read_some(deadline, why)) {
    }
    sock::Close(fd);
  };

  for (const Script::Step& step : script.Steps()) {
    switch (step.action) {
      case Script::Action::kReadRequest: {
        std::size_t end = std::string::npos;
        bool ok = read_until(
            [&] {
              // Traced on "POST /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc": the head ends at 35,
              // so end = 35 + 4 + 3 = 42, the full request.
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
        // The byte count is measured from consumed, not from the start of the connection.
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
          Wait why = WaitFor(fd, POLLOUT, stopping, deadline);
          // A stop or a time-out closes at once, without the graceful drain.
          if (why != Wait::kReady) {
            if (why == Wait::kTimedOut) note("sending: timed out");
            sock::Close(fd);
            return;
          }
          // Chunks of at most 1 MiB keep the int cast of the length in range.
          const std::size_t chunk = std::min<std::size_t>(step.bytes.size() - sent, 1 << 20);
          const auto put =
              ::send(fd, step.bytes.data() + sent, static_cast<int>(chunk), sock::kSendFlags);
          if (put < 0) {
            const int error = sock::LastError();
            // Going back to the POLLOUT wait keeps the retry under the step's deadline.
            if (sock::TryAgain(error)) continue;
            note("sending: " + sock::ErrorText(error));
            sock::Close(fd);
            return;
          }
          sent += static_cast<std::size_t>(put);
        }
        break;
      }
      case Script::Action::kPause:
        // kInvalid makes WaitFor a sliced sleep, so reaching the deadline is the normal end and
        // only a stop ends the script.
        if (WaitFor(sock::kInvalid, 0, stopping, Clock::now() + step.duration) == Wait::kStopped) {
          sock::Close(fd);
          return;
        }
        break;
      case Script::Action::kClose:
        close_gracefully();
        return;
      case Script::Action::kReset: {
        linger option{};
        // Linger on with a zero timeout makes close abort the connection with a reset instead of a
        // FIN.
        option.l_onoff = 1;
        option.l_linger = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option),
                     sizeof option);
        sock::Close(fd);
        return;
      }
      case Script::Action::kSilent: {
        auto deadline = Clock::now() + step.duration;
        Wait why = Wait::kReady;
        // Ends on peer close, on the deadline or on stop; none of these is noted as a problem.
        while (!peer_closed && read_some(deadline, why)) {
        }
        sock::Close(fd);
        return;
      }
    }
  }
  // A script that runs out of steps closes gracefully.
  close_gracefully();
}

}  // namespace tolmaro::test
