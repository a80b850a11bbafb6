// The Windows Sockets layer: the failures carry the system's own numbers, and those are the
// numbers of the failure texts.
#include <winsock2.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/socket.h"

namespace tolmaro::net {
namespace {

TEST(SocketLayer, TheSystemsNumbersHaveTheFailureTexts) {
  struct Case {
    int number;
    const char* text;
  };
  const std::vector<Case> cases = {
      {WSAHOST_NOT_FOUND, "Host not found."},
      {WSAECONNREFUSED, "Connection refused."},
      {WSAETIMEDOUT, "Connection timed out."},
      {WSAENETUNREACH, "Network is unreachable."},
      {WSAECONNRESET, "Connection reset by peer."},
      {WSAECONNABORTED, "Software caused connection abort."},
      {WSAEWOULDBLOCK, "Operation would block."},
      {WSAENOTCONN, "Socket is not connected."},
      {WSAEADDRNOTAVAIL, "Cannot assign requested address."},
      {WSAEHOSTUNREACH, "No route to host."},
      {WSAENOTEMPTY, "Directory not empty"},
      {WSAEINTR, "Interrupted system call."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ServiceError failure = SocketFailure(c.number);
    EXPECT_EQ(failure.Kind(), ServiceErrorKind::kSocket);
    EXPECT_EQ(failure.Message(), "Socket Error # " + std::to_string(c.number) + "\r\n" + c.text);
  }
  // A number of the system's without a text: nothing after the line break.
  EXPECT_EQ(SocketFailure(WSASYSNOTREADY).Message(),
            "Socket Error # " + std::to_string(WSASYSNOTREADY) + "\r\n");
}

}  // namespace
}  // namespace tolmaro::net
