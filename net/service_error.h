#pragma once
// The failure of a form post, and the helpers that make the failures of the socket layer. It
// depends on nothing above it, so the socket layer can use it on its own.
#include <cstdint>

#include "platform/exception.h"
#include "platform/text.h"

namespace tolmaro::net {

enum class ServiceErrorKind { kSocket, kConnectionClosed, kHttpStatus, kOther };

// The failure of a post. number: the Windows Sockets error number for kSocket, the status code
// (-1 when the status line holds none) for kHttpStatus, 0 otherwise.
class ServiceError : public Exception {
 public:
  ServiceError(ServiceErrorKind kind, std::int32_t number, Text message)
      : Exception(std::move(message)), kind_(kind), number_(number) {}
  ServiceErrorKind Kind() const noexcept { return kind_; }
  std::int32_t Number() const noexcept { return number_; }
  const char* ClassName() const noexcept override { return "ServiceError"; }

 private:
  ServiceErrorKind kind_;
  std::int32_t number_;
};

// The text for a Windows Sockets error number, "" when the number has none.
const char* SocketErrorText(std::int32_t number) noexcept;

// A socket failure: kind kSocket, the number, message "Socket Error # %d\r\n%s".
ServiceError SocketFailure(std::int32_t number);

// The failure of a read that ran out of time: kind kOther, number 0, "Read timed out.".
ServiceError ReadTimedOut();

}  // namespace tolmaro::net
