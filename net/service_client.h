#pragma once
// The exchange with the translation service: HTTP/1.0 form posts over plain TCP, one connection
// per post, the answer's body read byte for byte into the caller's buffer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/answer_buffer.h"
#include "net/cookie_store.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace tolmaro::net {

// An ordered list of "key=value" lines; each is split at its first "=".
using FieldList = std::vector<Text>;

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

// Time-outs of a client. Tests hand in short ones.
inline constexpr std::chrono::milliseconds kConnectTimeout{15000};
inline constexpr std::chrono::milliseconds kReadTimeout{30000};

// The system's name lookup: the first IPv4 address of a host name, in host byte order; nothing
// when the name has none.
using Resolver = std::function<std::optional<std::uint32_t>(const std::string& name)>;

// Connects the socket `handle` to address:port (host byte order): gives 0 when it is connected,
// 10036 while the connect is still under way (the connection then waits for it, at most its
// connect time-out), otherwise the Windows Sockets number of the failure.
using ConnectStarter = int (*)(std::intptr_t handle, std::uint32_t address, int port);

struct ClientOptions {
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds read_timeout = kReadTimeout;
  CookieStore::Clock clock = [] { return std::chrono::system_clock::now(); };
  // Where the client meets the system; empty means the system's own. Tests put in their own.
  Resolver resolve;
  ConnectStarter start_connect = nullptr;
};

// Percent-encodes one form value (Windows-1251 bytes in, ASCII out).
Text EncodeFormValue(const Text& value);

// Joins the lines of a Field list into a form body: key=EncodeFormValue(value), "&" between.
Text BuildFormBody(const FieldList& fields);

class ServiceClient {
 public:
  ServiceClient();
  explicit ServiceClient(ClientOptions options);
  ~ServiceClient();  // closes an open connection, drops the cookie store
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // Posts the form to `endpoint` ("http://host[:port]/path") and puts the answer's body into
  // `answer`. Throws ServiceError on every failure; `answer` is then not to be used.
  void PostForm(const Text& endpoint, const FieldList& fields, AnswerBuffer& answer);

  CookieStore& Cookies() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolmaro::net
