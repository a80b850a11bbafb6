#pragma once
// The cookie store of one ServiceClient: takes the cookies that answers set ("Set-cookie" by
// RFC 2109 with the older expires attribute, "Set-cookie2" by RFC 2965) and gives the cookie
// lines for later requests of the same client. Memory only; it lives and dies with its client.
//
// Hostile input is bounded: a Set-cookie line longer than kMaxLineBytes is ignored, a cookie
// whose name and value together exceed kMaxCookieBytes is dropped, the store holds at most
// kMaxCookies cookies (further new ones are dropped; replacing a stored one always works), and
// a cookie whose name or value holds a control byte (CR and LF among them) is dropped, so no
// cookie can break a request line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/header_field.h"

namespace tolmaro::net {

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

inline constexpr std::size_t kMaxLineBytes = 8192;    // longer Set-cookie lines are ignored
inline constexpr std::size_t kMaxCookieBytes = 4096;  // name + value of one cookie
inline constexpr std::size_t kMaxCookies = 300;       // cookies in one store
// Lifetimes (Max-Age) above this are clamped to it.
inline constexpr std::int64_t kMaxLifetimeSeconds = std::int64_t{100} * 366 * 24 * 3600;

class CookieStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The clock decides expiry; tests hand in their own.
  explicit CookieStore(Clock clock = [] { return std::chrono::system_clock::now(); });

  // Takes the cookies that one header block sets. `host` is the request's host (no port),
  // `request_path` the path of the request ("/translate_a/t"), `request_port` its port (checked
  // against the Port attribute of "Set-cookie2" cookies).
  void TakeCookies(const HeaderFields& headers, const std::string& host,
                   const std::string& request_path, int request_port = 80);

  // The cookie lines for a request to host:port/request_path, after dropping expired cookies;
  // nothing when no stored cookie matches.
  std::optional<CookieLines> LinesFor(const std::string& host, int port,
                                      const std::string& request_path);

  // Every stored cookie, domains in first-stored order, cookies of a domain in stored order.
  std::vector<Cookie> Cookies() const;

  void Clear();

 private:
  void Store(Cookie cookie, std::chrono::system_clock::time_point now);

  Clock clock_;
  // Per domain, in the order the domains were first stored.
  std::vector<std::pair<std::string, std::vector<Cookie>>> domains_;
  std::size_t count_ = 0;
};

// Helpers of the store, public for its tests and fuzz target.

// Reads an expires date in the forms servers send: RFC 1123 "Sun, 06 Nov 1994 08:49:37 GMT",
// RFC 850 "Sunday, 06-Nov-94 08:49:37 GMT", asctime "Sun Nov  6 08:49:37 1994" and
// "Sun, 06-Nov-1994 08:49:37 GMT". Gives seconds since 1970-01-01 00:00:00 UTC, or nothing
// when the text is no such date. Two-digit years 70..99 are 19xx, 00..69 are 20xx.
std::optional<std::int64_t> ParseCookieDate(std::string_view text);

// Whether the request host domain-matches a cookie domain: equal names, a domain that is "."
// followed by the host, or (for a host name that is no IP address) a domain that begins with
// "." and ends the host. A single-label host also matches as host + ".local". No case.
bool DomainMatches(std::string_view host, std::string_view domain);

// The request's directory: the path (query cut off) up to and including its last "/".
std::string RequestDirectory(std::string_view request_path);

}  // namespace tolmaro::net
