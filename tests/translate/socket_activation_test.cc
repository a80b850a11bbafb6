// The local service started by a service manager: the listening socket it takes from
// LISTEN_PID/LISTEN_FDS (descriptor 3), and the server serving on a socket passed to it.
#include "tools/local-service/socket_activation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "net/service_client.h"
#include "platform/cp1251.h"
#include "tools/local-service/local_service.h"
#include "tools/local-service/phrase_table.h"
#include "translate/answer_text.h"
#include "translate/koi_to_win.h"

namespace tolmaro::localservice {
namespace {

// A TCP socket on 127.0.0.1, any port; listening when asked.
int LoopbackSocket(bool listening) {
  // The address's port is left at zero, so bind lets the kernel pick a free port; a failing step
  // is recorded as a test failure, and the descriptor is returned all the same.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      (listening && ::listen(fd, 8) != 0)) {
    ADD_FAILURE() << "cannot make a loopback socket";
  }
  return fd;
}

// Reads back the port that bind chose, turned from network to host byte order.
int PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// Descriptor 3 as the test sets it; what was there before is put back at the end.
class Descriptor3 {
 public:
  // F_DUPFD_CLOEXEC copies whatever is open at 3 onto the lowest free descriptor from 10 up, out
  // of the test's way; saved_ is -1 when 3 was not open.
  Descriptor3() : saved_(::fcntl(3, F_DUPFD_CLOEXEC, 10)) {}
  ~Descriptor3() {
    // The saved descriptor goes back to 3, or 3 is closed if nothing was there before.
    if (saved_ >= 0) {
      ::dup2(saved_, 3);
      ::close(saved_);
    } else {
      ::close(3);
    }
  }
  Descriptor3(const Descriptor3&) = delete;
  Descriptor3& operator=(const Descriptor3&) = delete;
  void Put(int fd) {
    // Each case closes 3 first, so socket() may itself return 3; moving and then closing it would
    // leave nothing at 3.
    if (fd == 3) return;
    ::dup2(fd, 3);
    ::close(fd);
  }

 private:
  int saved_;
};

// Only whether the variable exists counts, not its value.
bool Set(const char* name) {
  return std::getenv(name) != nullptr;
}

TEST(SocketActivation, TakesDescriptor3OnlyWhenPassedToThisProcessAsAListeningSocket) {
  const std::string self = std::to_string(::getpid());
  // One above ours, so the variables name some process other than this one.
  const std::string other = std::to_string(::getpid() + 1);
  enum class Result { kNone, kSocket, kThrows };
  struct Case {
    const char* what;
    const char* pid;  // nullptr: unset
    const char* fds;
    bool listening;  // what sits at descriptor 3
    Result result;
    // Whether the three variables are still set afterwards: in these rows they must be gone in
    // every case meant for this process, even when it throws, and kept only for another process.
    bool vars_left;
  };
  const Case cases[] = {
      {"no variables", nullptr, nullptr, true, Result::kNone, false},
      {"meant for another process", other.c_str(), "1", true, Result::kNone, true},
      {"a listening socket", self.c_str(), "1", true, Result::kSocket, false},
      {"a socket that does not listen", self.c_str(), "1", false, Result::kThrows, false},
      {"a malformed count", self.c_str(), "one", true, Result::kThrows, false},
  };
  // Saved once for the whole loop, so descriptor 3 is restored when the test ends.
  Descriptor3 fd3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::close(3);
    // Each case's socket replaces whatever 3 held; LISTEN_FDNAMES is cleared next, so the case
    // with no variables has no name left from the case before.
    fd3.Put(LoopbackSocket(c.listening));
    ::unsetenv("LISTEN_FDNAMES");
    if (c.pid != nullptr) {
      ::setenv("LISTEN_PID", c.pid, 1);
      ::setenv("LISTEN_FDS", c.fds, 1);
      ::setenv("LISTEN_FDNAMES", "tolmaro-local-service.socket", 1);
    } else {
      ::unsetenv("LISTEN_PID");
      ::unsetenv("LISTEN_FDS");
    }
    switch (c.result) {
      case Result::kNone:
        EXPECT_EQ(TakeActivationSocket(), -1);
        break;
      case Result::kSocket:
        EXPECT_EQ(TakeActivationSocket(), 3);
        // Close-on-exec keeps the listening socket out of any program the service later starts.
        EXPECT_EQ(::fcntl(3, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "inherited by children";
        break;
      case Result::kThrows:
        EXPECT_THROW(TakeActivationSocket(), std::runtime_error);
        break;
    }
    EXPECT_EQ(Set("LISTEN_PID"), c.vars_left);
    EXPECT_EQ(Set("LISTEN_FDS"), c.vars_left);
    EXPECT_EQ(Set("LISTEN_FDNAMES"), c.vars_left);
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
  }
}

TEST(SocketActivation, TheServerServesOnThePassedSocketAndClosesItWhenItStops) {
  const int fd = LoopbackSocket(true);
  const int port = PortOf(fd);
  Options o;
  o.listen_fd = fd;
  o.port = 1;  // not used with a passed socket
  o.translator = std::make_shared<PhraseTable>();
  o.speech = SpeechSource::kBundled;
  {
    // The server takes over the given socket, so Port reports the port the socket was bound to,
    // not o.port.
    Server server(o);
    EXPECT_EQ(server.Port(), port);
    net::ServiceClient client;
    net::AnswerBuffer answer;
    client.PostForm(
        "http://127.0.0.1:" + std::to_string(port) + "/translate_a/t",
        {"ie=UTF-8", "text=" + cp1251::FromUtf8("Привет, мир!"), "tl=en", "sl=ru", "client=x"},
        answer);
    EXPECT_EQ(KoiToWin(CutTranslation(answer)), "Hello, world!");
  }
  // F_GETFD on a closed descriptor returns -1, which shows the server closed the socket when it
  // went out of scope.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the passed socket is still open";
}

}  // namespace
}  // namespace tolmaro::localservice
