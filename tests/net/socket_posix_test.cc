// The POSIX socket layer: system errors mapped to the Windows Sockets numbers and their texts.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/socket.h"

namespace tolmaro::net {
namespace {

// Several errors may share one number: EPIPE and ECONNRESET both become 10054. The numbers then
// pick the text, so the text is keyed by the Windows number and not by the errno.
TEST(SocketLayer, MapsSystemErrorsToWindowsSocketsNumbersAndTexts) {
  struct Case {
    int error;
    std::int32_t number;
    const char* text;
  };
  // Each text is compared verbatim. The ENOTEMPTY entry has no closing full stop, and the test
  // requires it that way.
  const std::vector<Case> cases = {
      {ECONNREFUSED, 10061, "Connection refused."},
      {ETIMEDOUT, 10060, "Connection timed out."},
      {ENETUNREACH, 10051, "Network is unreachable."},
      {ECONNRESET, 10054, "Connection reset by peer."},
      {EPIPE, 10054, "Connection reset by peer."},
      {EHOSTUNREACH, 10065, "No route to host."},
      {EHOSTDOWN, 10064, "Host is down."},
      {ECONNABORTED, 10053, "Software caused connection abort."},
      {EADDRINUSE, 10048, "Address already in use."},
      {EADDRNOTAVAIL, 10049, "Cannot assign requested address."},
      {ENETDOWN, 10050, "Network is down."},
      {EINTR, 10004, "Interrupted system call."},
      {EBADF, 10009, "Bad file number."},
      {EACCES, 10013, "Access denied."},
      {EFAULT, 10014, "Buffer fault."},
      {EINVAL, 10022, "Invalid argument."},
      {EMFILE, 10024, "Too many open files."},
      {EWOULDBLOCK, 10035, "Operation would block."},
      {EINPROGRESS, 10036, "Operation now in progress."},
      {EALREADY, 10037, "Operation already in progress."},
      {ENOTSOCK, 10038, "Socket operation on non-socket."},
      {EDESTADDRREQ, 10039, "Destination address required."},
      {EMSGSIZE, 10040, "Message too long."},
      {EPROTOTYPE, 10041, "Protocol wrong type for socket."},
      {ENOPROTOOPT, 10042, "Bad protocol option."},
      {EPROTONOSUPPORT, 10043, "Protocol not supported."},
      {ESOCKTNOSUPPORT, 10044, "Socket type not supported."},
      {EOPNOTSUPP, 10045, "Operation not supported on socket."},
      {EPFNOSUPPORT, 10046, "Protocol family not supported."},
      {EAFNOSUPPORT, 10047, "Address family not supported by protocol family."},
      {ENETRESET, 10052, "Net dropped connection or reset."},
      {ENOBUFS, 10055, "No buffer space available."},
      {EISCONN, 10056, "Socket is already connected."},
      {ENOTCONN, 10057, "Socket is not connected."},
      {ESHUTDOWN, 10058, "Cannot send or receive after socket is closed."},
      {ETOOMANYREFS, 10059, "Too many references, cannot splice."},
      {ELOOP, 10062, "Too many levels of symbolic links."},
      {ENAMETOOLONG, 10063, "File name too long."},
      {ENOTEMPTY, 10066, "Directory not empty"},
  };
  for (const Case& c : cases) {
    // Tags any failing expectation with the errno value, so one bad row of the table can be found.
    SCOPED_TRACE(c.error);
    EXPECT_EQ(SocketNumberFromErrno(c.error), c.number);
    // The failure is built from the mapped number and not from the errno, just as the socket layer
    // would raise it.
    ServiceError failure = SocketFailure(c.number);
    EXPECT_EQ(failure.Kind(), ServiceErrorKind::kSocket);
    EXPECT_EQ(failure.Number(), c.number);
    // For ECONNREFUSED this is "Socket Error # 10061\r\nConnection refused.", with a CR LF pair
    // between the number and the text.
    EXPECT_EQ(failure.Message(), "Socket Error # " + std::to_string(c.number) + "\r\n" + c.text);
  }
  // A number without a text: nothing after the line break.
  EXPECT_EQ(SocketFailure(EIO).Message(), "Socket Error # " + std::to_string(EIO) + "\r\n");
  // An errno with no mapping passes through as its own number, so EIO stays EIO. That is why the
  // message above shows the bare EIO value.
  EXPECT_EQ(SocketNumberFromErrno(EIO), EIO);
}

}  // namespace
}  // namespace tolmaro::net
