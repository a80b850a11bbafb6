/*
 * Sends one form as an HTTP/1.0 POST and reads its answer. The fields are joined and
 * percent-encoded, the head carries the store's cookie lines for the endpoint, and the answer's
 * cookies go back into the same store. A ServiceClient owns its options, its cookie store and at
 * most one connection kept from the latest post. PostForm drops that connection first, then
 * parses, builds, resolves, connects, sends and reads, in that order.
 */
#include "net/service_client.h"

#include <optional>
#include <utility>

#include "net/answer_reader.h"
#include "net/ascii_text.h"
#include "net/request.h"
#include "net/socket.h"
#include "platform/cp1251.h"

namespace tolmaro::net {

namespace {

// Only characters from 0x21 to 0x7f, less the ten listed, go out as they are: "a b+c" becomes
// "a%20b%2Bc".
bool CopiedUnchanged(char32_t c) {
  if (c <= 0x20 || c > 0x7f) return false;
  switch (c) {
    case '*': case '#': case '%': case '<': case '>':
    case '[': case ']': case '&': case '+': case '=':
      return false;
    default:
      return true;
  }
}

}  // namespace

Text EncodeFormValue(const Text& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text encoded;
  encoded.reserve(value.size() * 3);
  std::string utf8;
  for (char byte : value) {
    // 0x98, which the code page leaves unassigned, reads as U+0098 and goes out as %C2%98.
    char32_t c = cp1251::ToUnicode(static_cast<unsigned char>(byte));
    if (CopiedUnchanged(c)) {
      encoded += static_cast<char>(c);
      continue;
    }
    // Every other character goes out as its UTF-8 bytes, each written as "%" and two upper-case
    // hex digits.
    utf8.clear();
    cp1251::AppendUtf8(utf8, c);
    for (unsigned char u : utf8) {
      encoded += '%';
      encoded += kHex[u >> 4];
      encoded += kHex[u & 0x0f];
    }
  }
  return encoded;
}

Text BuildFormBody(const FieldList& fields) {
  Text body;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) body += '&';
    const Text& line = fields[i];
    std::size_t equals = line.find('=');
    // A line without "=" goes out unencoded, and a key is never encoded; only the value after the
    // first "=" is, so {"a=x=y", "b"} gives "a=x%3Dy&b".
    if (equals == Text::npos) {
      body += line;
    } else {
      body.append(line, 0, equals + 1);
      body += EncodeFormValue(line.substr(equals + 1));
    }
  }
  return body;
}

struct ServiceClient::Impl {
  // options must stay declared before cookies: members start in declaration order, and the store
  // reads options.clock.
  explicit Impl(ClientOptions given) : options(std::move(given)), cookies(options.clock) {}

  ClientOptions options;
  CookieStore cookies;
  std::unique_ptr<Connection> connection;  // left open by the latest post when it asked so
};

ServiceClient::ServiceClient() : ServiceClient(ClientOptions{}) {}

ServiceClient::ServiceClient(ClientOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ServiceClient::~ServiceClient() = default;

CookieStore& ServiceClient::Cookies() noexcept { return impl_->cookies; }

void ServiceClient::PostForm(const Text& url, const FieldList& fields, AnswerBuffer& answer) {
  // Every post has a connection of its own.
  impl_->connection.reset();

  std::optional<Endpoint> endpoint = ParseEndpoint(url);
  if (!endpoint) throw ServiceError(ServiceErrorKind::kOther, 0, "Invalid URL: " + url);

  const Text body = BuildFormBody(fields);
  // The cookie lines are taken before the connect, so cookies that this answer sets only reach the
  // next post.
  const std::string head = BuildRequestHead(
      *endpoint, body.size(), impl_->cookies.LinesFor(endpoint->host, endpoint->port,
                                                      endpoint->path));

  const std::uint32_t address = ResolveIpv4(endpoint->host, impl_->options.resolve);
  auto connection =
      std::make_unique<Connection>(address, endpoint->port, impl_->options.connect_timeout,
                                   impl_->options.read_timeout, impl_->options.start_connect);
  connection->SendAll(head.data(), head.size());
  if (!body.empty()) connection->SendAll(body.data(), body.size());

  BufferedReader reader(*connection);
  AnswerHead latest;
  auto take_cookies = [&](const HeaderFields& headers) {
    impl_->cookies.TakeCookies(headers, endpoint->host, endpoint->path, endpoint->port);
  };
  // The connection stays open only when the answer asked for it and the server has not closed
  // it; the next post or the end of the client closes it at the latest.
  auto keep_if_asked = [&] {
    // Connection wins over Proxy-Connection, and only a value equal to "keep-alive" in any case
    // keeps the socket. A connection that is not moved into impl_ closes when the local pointer
    // leaves scope.
    const std::string* value = FindHeader(latest.headers, "Connection");
    if (value == nullptr) value = FindHeader(latest.headers, "Proxy-Connection");
    if (value != nullptr && EqualsNoCase(*value, "keep-alive") && !reader.SawClose() &&
        !connection->PeerClosed())
      impl_->connection = std::move(connection);
  };
  try {
    ReadAnswer(reader, answer, take_cookies, latest);
  } catch (const ServiceError& error) {
    // Only an error status lets the connection be kept; after any other failure it closes as the
    // exception leaves the function.
    if (error.Kind() == ServiceErrorKind::kHttpStatus) keep_if_asked();
    throw;
  }
  keep_if_asked();
}

}  // namespace tolmaro::net
