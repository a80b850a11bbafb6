#pragma once
// A scripted TCP server on loopback for tests.
//
// It listens on 127.0.0.1 at an ephemeral port and serves the accepted connections one after
// the other on its own thread. Connection i follows scripts[i]; the last script serves every
// further connection. Every byte a connection receives while its script runs is recorded, so a
// test can compare the request bytes after the exchange.
//
//   ScriptedServer server({Script::Answer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi")});
//   client.PostForm(server.Url("/translate_a/t"), fields, answer);
//   ASSERT_TRUE(server.WaitForConnections(1));
//   EXPECT_EQ(server.Requests()[0], "POST /translate_a/t HTTP/1.0\r\n...");
//
// Every wait inside the server is bounded (ScriptedServer::kStepTimeout per step, unless the
// step says otherwise), and the destructor stops the thread within a fraction of a second,
// whatever the script was doing. A step that runs out of time ends its connection with a close
// and is noted in Problems().
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolmaro::test {

// What the server does on one connection, step by step. Build it with the chained calls below.
// A script that ends without Close() or Reset() closes gracefully.
class Script {
 public:
  enum class Action {
    kReadRequest,  // read up to the end of a request: the empty line after the head, then
                   // Content-Length bytes of body (none when the head has no Content-Length)
    kReadBytes,    // read until `count` more bytes have come
    kSend,         // send `bytes`
    kPause,        // wait `duration`
    kClose,        // graceful close: FIN, then keep reading (recorded) until the peer closes
    kReset,        // abortive close: SO_LINGER 0, then close, so the peer sees a reset
    kSilent,       // send nothing and keep reading (recorded) until the peer closes or
                   // `duration` has passed; then close
  };
  struct Step {
    Action action;
    std::string bytes;
    std::size_t count = 0;
    std::chrono::milliseconds duration{0};
  };

  Script& ReadRequest();
  Script& ReadBytes(std::size_t count);
  Script& Send(std::string bytes);
  Script& Pause(std::chrono::milliseconds duration);
  Script& Close();
  Script& Reset();
  Script& StaySilent(std::chrono::milliseconds at_most = std::chrono::seconds(20));

  // The usual exchange: read the request, send `answer`, close.
  static Script Answer(std::string answer);

  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

class ScriptedServer {
 public:
  static constexpr std::chrono::milliseconds kStepTimeout{10000};

  // Starts listening and serving at once. Throws std::runtime_error when it cannot listen.
  explicit ScriptedServer(std::vector<Script> scripts);
  ~ScriptedServer();  // stops serving, closes every socket, joins the thread
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>" and "http://127.0.0.1:<port><path>".
  std::string HostPort() const;
  std::string Url(const std::string& path) const;

  // Waits until `count` connections have ended their scripts, at most `timeout`. False when
  // the time ran out.
  bool WaitForConnections(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  std::size_t AcceptedCount() const;        // connections accepted so far
  std::vector<std::string> Requests() const;  // bytes received, one entry per accepted connection
  std::vector<std::string> Problems() const;  // steps that ran out of time or failed

 private:
  void Serve();
  void RunScript(std::uintptr_t fd, const Script& script, std::size_t index);
  bool Stopping() const;

  std::vector<Script> scripts_;
  std::uintptr_t listen_fd_ = 0;  // the listening socket (a handle of the system's sockets)
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  std::size_t accepted_ = 0;
  std::size_t finished_ = 0;
  std::vector<std::string> requests_;
  std::vector<std::string> problems_;

  std::thread thread_;
};

}  // namespace tolmaro::test
