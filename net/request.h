#pragma once
// The parts of a post that need no connection: the endpoint split into host, port and path,
// and the bytes of the request head.
#include <optional>
#include <string>

#include "net/cookie_store.h"
#include "platform/text.h"

namespace tolmaro::net {

struct Endpoint {
  std::string host;
  int port = 80;
  std::string path;  // begins with "/"
};

// Splits "http://host[:port]/path" ("http" in any case). A missing path reads as "/". Nothing
// when the text is no such URL (other scheme, empty host, port not within 1 to 65535,
// a control character or blank anywhere).
std::optional<Endpoint> ParseEndpoint(const Text& url);

// The request line, the header lines in their fixed order and the empty line, each with CR LF.
// The "Host" line names the port only when it is not 80; "Cookie" and "Cookie2" are present
// only when `cookies` holds lines.
std::string BuildRequestHead(const Endpoint& endpoint, std::size_t body_length,
                             const std::optional<CookieLines>& cookies);

}  // namespace tolmaro::net
