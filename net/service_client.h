#pragma once
// The exchange with the translation service: HTTP/1.0 form posts over plain TCP, one connection
// per post, the answer's body read byte for byte into the caller's buffer.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/cookie_store.h"
#include "net/service_error.h"
#include "platform/text.h"

namespace tolmaro::net {

// An ordered list of "key=value" lines; each is split at its first "=".
using FieldList = std::vector<Text>;

// Receives the body of one answer, exactly as the bytes came.
using AnswerBuffer = std::string;

// Time-outs of a client. Tests hand in short ones.
inline constexpr std::chrono::milliseconds kConnectTimeout{15000};
inline constexpr std::chrono::milliseconds kReadTimeout{30000};

struct ClientOptions {
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds read_timeout = kReadTimeout;
  CookieStore::Clock clock = [] { return std::chrono::system_clock::now(); };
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
