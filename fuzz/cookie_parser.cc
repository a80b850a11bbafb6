// fuzz-libs: tolmaro_net
// The cookie store against arbitrary header blocks.
//
// Input: the first byte picks the request (host, path, port); the rest are header lines
// separated by "\n", "Name: value" (a line without a colon is a Set-Cookie value); an empty
// line ends one answer's header block, and the clock moves on a second per block.
//
// Invariants: the store stays within its bounds; no stored name or value holds a control byte,
// and neither does a Cookie line; every stored cookie's domain domain-matches the request host
// and its path begins the request path; one name per domain; and what is stored, written back
// as Set-Cookie2 lines and taken by a new store, stores the same.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/cookie_store.h"

namespace {

using tolmaro::net::Cookie;
using tolmaro::net::CookieStore;
using tolmaro::net::HeaderField;
using tolmaro::net::HeaderFields;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool HasControl(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

struct Request {
  const char* host;
  const char* path;
  int port;
};

constexpr std::array<Request, 8> kRequests = {{
    {"translate.example.com", "/translate_a/t", 80},
    {"translate.example.com", "/translate_tts", 8080},
    {"127.0.0.1", "/translate_a/t", 8123},
    {"localhost", "/translate_a/t", 80},
    {"a.b.example.com", "/x/y/z", 80},
    {"example.com", "/", 443},
    {"translate.example.com", "/translate_a/t?q=/a/b", 80},
    {"EXAMPLE.com", "/A/b", 80},
}};

std::string PathOnly(std::string_view path) {
  return std::string(path.substr(0, path.find_first_of("?#")));
}

std::int64_t Seconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The stored cookie written back as one Set-Cookie2 line.
std::string WriteBack(const Cookie& c, const Request& request, std::int64_t now) {
  std::string line = c.name + "=" + c.value + "; Version=1";
  if (!EqualNoCase(c.domain, std::string(".") + request.host)) line += "; Domain=" + c.domain;
  line += "; Path=" + c.path;
  if (c.expiry) line += "; Max-Age=" + std::to_string(Seconds(*c.expiry) - now);
  if (c.secure) line += "; Secure";
  if (c.has_port_list) {
    line += "; Port=\"";
    for (std::size_t i = 0; i < c.ports.size(); ++i) {
      if (i > 0) line += ",";
      line += std::to_string(c.ports[i]);
    }
    line += "\"";
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Request& request = kRequests[data[0] % kRequests.size()];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::int64_t now = 1800000000;
  CookieStore store([&now] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); });

  // Header blocks.
  HeaderFields block;
  const auto take = [&] {
    store.TakeCookies(block, request.host, request.path, request.port);
    block.clear();
    ++now;
  };
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty()) {
      take();
      continue;
    }
    const std::size_t colon = line.find(':');
    HeaderField field;
    if (colon == std::string_view::npos) {
      field = {"Set-Cookie", std::string(line)};
    } else {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      field = {std::string(line.substr(0, colon)), std::string(value)};
    }
    // The date reader on its own: a date it gives lies in the years it accepts.
    if (const auto date = tolmaro::net::ParseCookieDate(field.value)) {
      Check(*date >= -11644473600 && *date <= 253402300799);
    }
    block.push_back(std::move(field));
  }
  take();

  // Sending drops what has expired; the lines hold no control byte.
  if (const auto lines = store.LinesFor(request.host, request.port, request.path)) {
    Check(!lines->cookie.empty() && !HasControl(lines->cookie));
    Check(lines->cookie2 == "$Version=\"1\"");
  }

  const std::vector<Cookie> cookies = store.Cookies();
  Check(cookies.size() <= tolmaro::net::kMaxCookies);
  const std::string path = PathOnly(request.path);
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    const Cookie& c = cookies[i];
    Check(!c.name.empty() && !HasControl(c.name) && !HasControl(c.value));
    Check(c.name.size() + c.value.size() <= tolmaro::net::kMaxCookieBytes);
    Check(tolmaro::net::DomainMatches(request.host, c.domain));
    Check(c.path.size() <= path.size() && EqualNoCase(path.substr(0, c.path.size()), c.path));
    Check(!c.expiry || Seconds(*c.expiry) > now);
    Check(c.has_port_list || c.ports.empty());
    if (c.has_port_list) {
      bool has_port = false;
      for (auto p : c.ports) has_port = has_port || p == request.port;
      Check(has_port);
    }
    for (std::size_t j = 0; j < i; ++j) {
      Check(!(cookies[j].name == c.name && EqualNoCase(cookies[j].domain, c.domain)));
    }
  }

  // Written back and taken again, the store holds the same.
  HeaderFields again;
  for (const Cookie& c : cookies) again.push_back({"Set-Cookie2", WriteBack(c, request, now)});
  CookieStore copy([&now] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); });
  copy.TakeCookies(again, request.host, request.path, request.port);
  const std::vector<Cookie> copied = copy.Cookies();
  Check(copied.size() == cookies.size());
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    const Cookie& a = cookies[i];
    const Cookie& b = copied[i];
    Check(a.name == b.name && a.value == b.value && EqualNoCase(a.domain, b.domain));
    Check(a.path == b.path && a.secure == b.secure);
    Check(a.has_port_list == b.has_port_list && a.ports == b.ports);
    Check(a.expiry.has_value() == b.expiry.has_value());
    if (a.expiry && Seconds(*a.expiry) - now <= tolmaro::net::kMaxLifetimeSeconds) {
      Check(a.expiry == b.expiry);
    }
  }
  return 0;
}
