/*
 * Takes over a listening socket that a service manager hands to this process through the
 * LISTEN_PID and LISTEN_FDS environment variables. TakeActivationSocket returns -1 when either
 * variable is absent or the PID names another process. Otherwise it removes the variables before
 * any check, so they are gone even when it then throws. It marks every passed descriptor
 * close-on-exec and accepts descriptor 3 only if it is a listening stream socket.
 */
#include "tools/local-service/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tolmaro::localservice {
namespace {

// Passed descriptors begin right after standard input, output and error.
constexpr int kFirstPassedFd = 3;

// Accepts only a base-10 number above zero with nothing after it: "2" gives 2, while "", "0", "-1"
// and "2x" fail and leave out unchanged.
bool ParsePositive(const char* text, long& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v <= 0) return false;
  out = v;
  return true;
}

}  // namespace

int TakeActivationSocket() {
  const char* pid_env = std::getenv("LISTEN_PID");
  const char* fds_env = std::getenv("LISTEN_FDS");
  if (pid_env == nullptr || fds_env == nullptr) return -1;
  // Copies are taken because unsetenv below may invalidate the pointers getenv returned, and the
  // error message still needs the text.
  const std::string pid_text = pid_env;
  const std::string fds_text = fds_env;
  long pid = 0;
  long count = 0;
  const bool parsed =
      ParsePositive(pid_text.c_str(), pid) && ParsePositive(fds_text.c_str(), count);
  if (parsed && pid != static_cast<long>(::getpid())) return -1;  // passed to another process
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  if (!parsed) {
    throw std::runtime_error(std::string("bad socket activation variables LISTEN_PID=") + pid_text +
                             " LISTEN_FDS=" + fds_text);
  }
  // Every passed descriptor is closed on exec; the first one is the listening socket.
  for (long i = 0; i < count; ++i) {
    ::fcntl(kFirstPassedFd + static_cast<int>(i), F_SETFD, FD_CLOEXEC);
  }
  int type = 0;
  int listening = 0;
  socklen_t len = sizeof type;
  // The option sizes are reset before each call because getsockopt writes the length back.
  if (::getsockopt(kFirstPassedFd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) {
    throw std::runtime_error("socket activation: descriptor 3 is not a stream socket");
  }
  len = sizeof listening;
  if (::getsockopt(kFirstPassedFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 ||
      listening == 0) {
    throw std::runtime_error("socket activation: descriptor 3 is not listening");
  }
  return kFirstPassedFd;
}

}  // namespace tolmaro::localservice
