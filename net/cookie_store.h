#pragma once
// The cookie store of one ServiceClient: takes the cookies that answers set ("Set-cookie" by
// RFC 2109, "Set-cookie2" by RFC 2965) and gives the cookie lines for later requests of the
// same client. Memory only; it lives and dies with its client.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolmaro::net {

// One header line of an answer, unfolded: name as sent, value with blanks trimmed at both ends.
struct HeaderField {
  std::string name;
  std::string value;
};
using HeaderFields = std::vector<HeaderField>;

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // the Domain attribute, or "." + request host
  std::string path;    // the Path attribute, or the request's directory without its final "/"
  std::optional<std::chrono::system_clock::time_point> expiry;  // none: lasts as the store
  bool secure = false;
  std::vector<std::uint16_t> ports;  // Set-cookie2 Port attribute; empty when none given
  bool has_port_list = false;        // a Port attribute was given (possibly without a value)
};

// The two request header values; both go out together or not at all.
struct CookieLines {
  std::string cookie;   // value of the "Cookie" line
  std::string cookie2;  // value of the "Cookie2" line: $Version="1"
};

class CookieStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The clock decides expiry; tests hand in their own.
  explicit CookieStore(Clock clock = [] { return std::chrono::system_clock::now(); });

  // Takes the cookies that one header block sets. `host` is the request's host (no port),
  // `request_path` the path of the request ("/translate_a/t").
  void TakeCookies(const HeaderFields& headers, const std::string& host,
                   const std::string& request_path);

  // The cookie lines for a request to host:port/request_path, after dropping expired cookies;
  // nothing when no stored cookie matches.
  std::optional<CookieLines> LinesFor(const std::string& host, int port,
                                      const std::string& request_path);

  // Every stored cookie, domains in first-stored order, cookies of a domain in stored order.
  std::vector<Cookie> Cookies() const;

  void Clear();

 private:
  Clock clock_;
  // Per domain, in the order the domains were first stored.
  std::vector<std::pair<std::string, std::vector<Cookie>>> domains_;
};

}  // namespace tolmaro::net
