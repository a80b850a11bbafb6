// The cookie store: parsing of "Set-cookie" (RFC 2109, with the older expires attribute) and
// "Set-cookie2" (RFC 2965) lines, the rejection rules of both, and the cookie lines of requests.
#include "net/cookie_store.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "net/ascii_text.h"

namespace tolmaro::net {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What may not go into a request line: control bytes, and bytes above 0x7F (request lines are
// ASCII).
bool IsUnsafeOnTheWire(char c) {
  return IsControl(c) || static_cast<unsigned char>(c) >= 0x80;
}

// The token characters of HTTP: what a cookie or attribute name is made of.
bool IsTokenChar(char c) {
  if (IsUnsafeOnTheWire(c)) return false;
  return std::string_view("()<>@,;:\\\"/[]?={} \t").find(c) == std::string_view::npos;
}

// An attribute value without the quotation marks around it, when it has both.
std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Four decimal numbers separated by dots, or an IPv6 literal.
bool IsIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;
  int parts = 0;
  std::size_t digits = 0;
  for (char c : host) {
    if (IsDigit(c)) {
      if (++digits > 3) return false;
    } else if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 3;
}

// One "name=value" or "name" piece of a cookie.
struct Pair {
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

struct ParsedCookie {
  std::vector<Pair> pairs;  // the first is the cookie itself, the rest its attributes
  bool malformed = false;   // an unterminated quoted value
};

// Whether the comma at `comma` separates two cookies: it does when a token and "=" follow it
// (the start of the next cookie), and not inside an expires date ("Sun, 06 Nov 1994 ...") or a
// value that merely holds a comma.
bool IsCookieSeparator(std::string_view line, std::size_t comma) {
  std::size_t i = comma + 1;
  while (i < line.size() && IsSpaceOrTab(line[i])) ++i;
  const std::size_t name_start = i;
  while (i < line.size() && IsTokenChar(line[i])) ++i;
  if (i == name_start) return false;
  while (i < line.size() && IsSpaceOrTab(line[i])) ++i;
  return i < line.size() && line[i] == '=';
}

// Splits one header value into cookies and their pieces. Semicolons end a piece; a comma ends a
// piece and, when IsCookieSeparator says so, the cookie. A value that begins with a quotation
// mark runs to the closing one (backslash escapes inside), so it may hold ";" and ",".
std::vector<ParsedCookie> SplitCookies(std::string_view line) {
  std::vector<ParsedCookie> cookies(1);
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    Pair pair;
    // Name: up to "=", ";" or ",".
    const std::size_t name_start = i;
    while (i < n && line[i] != '=' && line[i] != ';' && line[i] != ',') ++i;
    pair.name = TrimSpaceAndTab(line.substr(name_start, i - name_start));
    if (i < n && line[i] == '=') {
      pair.has_value = true;
      ++i;
      while (i < n && IsSpaceOrTab(line[i])) ++i;
      const std::size_t value_start = i;
      if (i < n && line[i] == '"') {
        ++i;
        bool closed = false;
        while (i < n) {
          if (line[i] == '\\' && i + 1 < n) {
            i += 2;
          } else if (line[i] == '"') {
            ++i;
            closed = true;
            break;
          } else {
            ++i;
          }
        }
        if (!closed) cookies.back().malformed = true;
      }
      while (i < n && line[i] != ';' && !(line[i] == ',' && IsCookieSeparator(line, i))) ++i;
      pair.value = TrimSpaceAndTab(line.substr(value_start, i - value_start));
    }
    // An empty first piece stays, so that "; Path=/" is a cookie without a name.
    if (!pair.name.empty() || pair.has_value || cookies.back().pairs.empty()) {
      cookies.back().pairs.push_back(pair);
    }
    if (i < n) {
      const bool next_cookie = line[i] == ',' && IsCookieSeparator(line, i);
      ++i;
      if (next_cookie) cookies.emplace_back();
    }
  }
  return cookies;
}

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int DaysInMonth(std::int64_t year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Seconds since the epoch as a time point, clamped to what the clock can hold.
TimePoint ToTimePoint(std::int64_t seconds) {
  using Duration = std::chrono::system_clock::duration;
  const std::int64_t max_s =
      std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count() - 1;
  const std::int64_t min_s =
      std::chrono::duration_cast<std::chrono::seconds>(Duration::min()).count() + 1;
  seconds = std::clamp(seconds, min_s, max_s);
  return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(seconds)));
}

// now + seconds, saturating at the latest time point.
TimePoint Later(TimePoint now, std::int64_t seconds) {
  const auto delta =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(seconds));
  if (now > TimePoint::max() - delta) return TimePoint::max();
  return now + delta;
}

// Max-Age: decimal digits, clamped to kMaxLifetimeSeconds; a negative number means at once.
std::optional<std::int64_t> ParseMaxAge(std::string_view text) {
  text = TrimSpaceAndTab(Unquote(TrimSpaceAndTab(text)));
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const std::optional<std::uint64_t> seconds =
      ParseDecimal(text, static_cast<std::uint64_t>(kMaxLifetimeSeconds), AboveLimit::kClamp);
  if (!seconds) return std::nullopt;
  return negative ? 0 : static_cast<std::int64_t>(*seconds);
}

// A Port attribute value: decimal port numbers separated by commas.
std::optional<std::vector<std::uint16_t>> ParsePortList(std::string_view text) {
  text = Unquote(TrimSpaceAndTab(text));
  std::vector<std::uint16_t> ports;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = TrimSpaceAndTab(text.substr(0, comma));
    if (item.size() > 5) return std::nullopt;
    const std::optional<std::uint64_t> port = ParseDecimal(item, 65535);
    if (!port || *port < 1) return std::nullopt;
    ports.push_back(static_cast<std::uint16_t>(*port));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ports;
}

bool PathBegins(std::string_view path, std::string_view prefix) {
  return StartsWithNoCase(path, prefix);
}

std::string_view PathOnly(std::string_view request_path) {
  return request_path.substr(0, request_path.find_first_of("?#"));
}

// A dot with characters on both sides.
bool HasEmbeddedDot(std::string_view domain) {
  if (domain.size() < 3) return false;
  return domain.substr(1, domain.size() - 2).find('.') != std::string_view::npos;
}

bool SafeOnTheWire(std::string_view s) {
  return std::none_of(s.begin(), s.end(), IsUnsafeOnTheWire);
}

bool ValidName(std::string_view name) {
  return !name.empty() && SafeOnTheWire(name) &&
         std::none_of(name.begin(), name.end(), IsSpaceOrTab);
}

// The first attribute of that name (no case), as RFC 2965 asks; attributes only, not the
// cookie's own pair.
const Pair* FindAttribute(const ParsedCookie& parsed, std::string_view name) {
  for (std::size_t i = 1; i < parsed.pairs.size(); ++i) {
    if (EqualsNoCase(parsed.pairs[i].name, name)) return &parsed.pairs[i];
  }
  return nullptr;
}

enum class Form { kSetCookie, kSetCookie2 };

struct Candidate {
  const ParsedCookie* parsed;
  Form form;
};

struct Request {
  std::string_view host;
  std::string_view path;  // without the query
  int port;
};

// Defaults and rejection rules for one parsed cookie; nothing when it is rejected.
std::optional<Cookie> MakeCookie(const ParsedCookie& parsed, Form form, const Request& request,
                                 TimePoint now) {
  if (parsed.malformed || parsed.pairs.empty()) return std::nullopt;
  const Pair& own = parsed.pairs.front();
  if (!own.has_value || !ValidName(own.name) || !SafeOnTheWire(own.value)) return std::nullopt;
  if (own.name.size() + own.value.size() > kMaxCookieBytes) return std::nullopt;

  Cookie cookie;
  cookie.name = std::string(own.name);
  cookie.value = std::string(own.value);

  // Domain.
  if (const Pair* domain = FindAttribute(parsed, "domain")) {
    std::string value(Unquote(domain->value));
    if (form == Form::kSetCookie2 && (value.empty() || value.front() != '.')) {
      value.insert(value.begin(), '.');
    }
    if (value.empty() || value.front() != '.') return std::nullopt;
    const bool local = form == Form::kSetCookie2 && EqualsNoCase(value, ".local");
    if (!HasEmbeddedDot(value) && !local) return std::nullopt;
    if (!DomainMatches(request.host, value)) return std::nullopt;
    // A host "h.x.example.com" may not set a cookie for ".example.com": the part in front of
    // the domain must hold no dot.
    if (!IsIpAddress(request.host) && request.host.size() > value.size() &&
        EndsWithNoCase(request.host, value)) {
      const std::string_view front = request.host.substr(0, request.host.size() - value.size());
      if (front.find('.') != std::string_view::npos) return std::nullopt;
    }
    cookie.domain = std::move(value);
  } else {
    // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
    cookie.domain.reserve(request.host.size() + 1);
    cookie.domain.push_back('.');
    cookie.domain.append(request.host);
  }

  // Path.
  if (const Pair* path = FindAttribute(parsed, "path")) {
    const std::string_view value = Unquote(path->value);
    if (!PathBegins(request.path, value)) return std::nullopt;
    cookie.path = std::string(value);
  } else {
    const std::string directory = RequestDirectory(request.path);
    cookie.path = directory.substr(0, directory.size() - 1);
  }

  // Lifetime: Max-Age before expires.
  std::optional<std::int64_t> max_age;
  if (const Pair* attribute = FindAttribute(parsed, "max-age")) max_age = ParseMaxAge(attribute->value);
  if (max_age) {
    cookie.expiry = Later(now, *max_age);
  } else if (form == Form::kSetCookie) {
    if (const Pair* expires = FindAttribute(parsed, "expires")) {
      if (const auto seconds = ParseCookieDate(Unquote(expires->value))) {
        cookie.expiry = ToTimePoint(*seconds);
      }
    }
  }

  cookie.secure = FindAttribute(parsed, "secure") != nullptr;

  if (form == Form::kSetCookie2) {
    if (const Pair* port = FindAttribute(parsed, "port")) {
      cookie.has_port_list = true;
      if (!port->has_value || TrimSpaceAndTab(Unquote(TrimSpaceAndTab(port->value))).empty()) {
        if (request.port < 1 || request.port > 65535) return std::nullopt;
        cookie.ports = {static_cast<std::uint16_t>(request.port)};
      } else {
        auto ports = ParsePortList(port->value);
        if (!ports) return std::nullopt;
        if (std::find(ports->begin(), ports->end(), request.port) == ports->end()) {
          return std::nullopt;
        }
        cookie.ports = std::move(*ports);
      }
    }
  }
  return cookie;
}

bool Expired(const Cookie& cookie, TimePoint now) { return cookie.expiry && *cookie.expiry <= now; }

}  // namespace

std::optional<std::int64_t> ParseCookieDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  static constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu",
                                                                "fri", "sat", "sun"};
  static constexpr std::array<std::string_view, 7> kFullWeekdays = {
      "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  static constexpr std::array<std::string_view, 12> kFullMonths = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  int day = -1, month = -1, hour = -1, minute = -1, second = -1;
  std::int64_t year = -1;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '-') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',' &&
           text[end] != '-') {
      ++end;
    }
    const std::string_view token = text.substr(i, end - i);
    i = end;
    if (token.find(':') != std::string_view::npos) {
      if (hour >= 0) return std::nullopt;
      int parts[3] = {-1, -1, 0};
      int index = 0;
      std::size_t digits = 0;
      for (char t : token) {
        if (t == ':') {
          if (digits == 0 || ++index > 2) return std::nullopt;
          digits = 0;
        } else if (IsDigit(t) && digits < 2) {
          parts[index] = (digits == 0 ? 0 : parts[index] * 10) + (t - '0');
          ++digits;
        } else {
          return std::nullopt;
        }
      }
      if (digits == 0 || index < 1) return std::nullopt;
      hour = parts[0];
      minute = parts[1];
      second = parts[2];
      if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
      second = std::min(second, 59);
    } else if (std::all_of(token.begin(), token.end(), IsDigit)) {
      if (token.size() <= 2 && day < 0 && year < 0) {
        day = (token.size() == 1 ? 0 : (token[0] - '0') * 10) + (token.back() - '0');
      } else if ((token.size() == 2 || token.size() == 4) && year < 0) {
        std::int64_t value = 0;
        for (char t : token) value = value * 10 + (t - '0');
        if (token.size() == 2) value += value < 70 ? 2000 : 1900;
        year = value;
      } else {
        return std::nullopt;
      }
    } else if (std::all_of(token.begin(), token.end(), IsAlpha)) {
      std::string lower(token);
      for (char& t : lower) t = LowerAscii(t);
      const auto is = [&](const auto& names) {
        return std::find(names.begin(), names.end(), lower) != names.end();
      };
      bool known = false;
      for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (lower == kMonths[m] || lower == kFullMonths[m]) {
          if (month >= 0) return std::nullopt;
          month = static_cast<int>(m) + 1;
          known = true;
        }
      }
      if (!known && !is(kWeekdays) && !is(kFullWeekdays) && lower != "gmt" && lower != "utc" &&
          lower != "ut" && lower != "z") {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (day < 1 || month < 1 || year < 1601 || year > 9999 || hour < 0) return std::nullopt;
  if (day > DaysInMonth(year, month)) return std::nullopt;
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

bool DomainMatches(std::string_view host, std::string_view domain) {
  if (host.empty() || domain.empty()) return false;
  if (EqualsNoCase(host, domain)) return true;
  if (domain.front() != '.') return false;
  if (EqualsNoCase(host, domain.substr(1))) return true;  // the host's own "." + host
  if (IsIpAddress(host)) return false;
  if (host.size() > domain.size() && EndsWithNoCase(host, domain)) return true;
  // A single-label host is "host.local" for the matching of RFC 2965.
  if (host.find('.') == std::string_view::npos) {
    const std::string effective = std::string(host) + ".local";
    return effective.size() > domain.size() && EndsWithNoCase(effective, domain);
  }
  return false;
}

std::string RequestDirectory(std::string_view request_path) {
  const std::string_view path = PathOnly(request_path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "/";
  return std::string(path.substr(0, slash + 1));
}

CookieStore::CookieStore(Clock clock) : clock_(std::move(clock)) {}

void CookieStore::TakeCookies(const HeaderFields& headers, const std::string& host,
                              const std::string& request_path, int request_port) {
  if (host.empty()) return;
  // Parse every cookie of the block first, so that a "Set-cookie2" cookie can replace a
  // "Set-cookie" cookie of the same name wherever it stands.
  std::vector<std::vector<ParsedCookie>> lines;
  std::vector<Form> forms;
  for (const HeaderField& field : headers) {
    Form form;
    if (EqualsNoCase(field.name, "set-cookie")) {
      form = Form::kSetCookie;
    } else if (EqualsNoCase(field.name, "set-cookie2")) {
      form = Form::kSetCookie2;
    } else {
      continue;
    }
    if (field.value.size() > kMaxLineBytes) continue;
    lines.push_back(SplitCookies(field.value));
    forms.push_back(form);
  }
  std::unordered_set<std::string_view> names2;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (forms[l] != Form::kSetCookie2) continue;
    for (const ParsedCookie& parsed : lines[l]) {
      if (!parsed.pairs.empty() && parsed.pairs.front().has_value) {
        names2.insert(parsed.pairs.front().name);
      }
    }
  }

  const Request request{host, PathOnly(request_path), request_port};
  const TimePoint now = clock_();
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const ParsedCookie& parsed : lines[l]) {
      if (forms[l] == Form::kSetCookie && !parsed.pairs.empty() &&
          names2.count(parsed.pairs.front().name) != 0) {
        continue;  // the answer's "Set-cookie2" cookie of that name takes its place
      }
      if (auto cookie = MakeCookie(parsed, forms[l], request, now)) Store(std::move(*cookie), now);
    }
  }
}

void CookieStore::Store(Cookie cookie, TimePoint now) {
  auto domain = std::find_if(domains_.begin(), domains_.end(), [&](const auto& entry) {
    return EqualsNoCase(entry.first, cookie.domain);
  });
  if (domain != domains_.end()) {
    auto& cookies = domain->second;
    const auto same = std::find_if(cookies.begin(), cookies.end(),
                                   [&](const Cookie& c) { return c.name == cookie.name; });
    if (same != cookies.end()) {
      if (Expired(cookie, now)) {  // Max-Age=0 or a past date: the server deletes it
        cookies.erase(same);
        --count_;
        if (cookies.empty()) domains_.erase(domain);
      } else {
        *same = std::move(cookie);
      }
      return;
    }
  }
  if (Expired(cookie, now) || count_ >= kMaxCookies) return;
  if (domain == domains_.end()) {
    domains_.emplace_back(cookie.domain, std::vector<Cookie>{});
    domain = std::prev(domains_.end());
  }
  domain->second.push_back(std::move(cookie));
  ++count_;
}

std::optional<CookieLines> CookieStore::LinesFor(const std::string& host, int port,
                                                 const std::string& request_path) {
  const TimePoint now = clock_();
  for (auto& [domain, cookies] : domains_) {
    const auto old_size = cookies.size();
    std::erase_if(cookies, [&](const Cookie& c) { return Expired(c, now); });
    count_ -= old_size - cookies.size();
  }
  std::erase_if(domains_, [](const auto& entry) { return entry.second.empty(); });

  const std::string directory = RequestDirectory(request_path);
  std::string line;
  for (const auto& [domain, cookies] : domains_) {
    if (!DomainMatches(host, domain)) continue;
    for (const Cookie& c : cookies) {
      if (c.has_port_list &&
          std::find(c.ports.begin(), c.ports.end(), port) == c.ports.end()) {
        continue;
      }
      if (!PathBegins(directory, c.path) || c.secure || c.value.empty()) continue;
      if (!line.empty()) line += "; ";
      line += c.name;
      line += '=';
      line += c.value;
    }
  }
  if (line.empty()) return std::nullopt;
  return CookieLines{std::move(line), "$Version=\"1\""};
}

std::vector<Cookie> CookieStore::Cookies() const {
  std::vector<Cookie> all;
  all.reserve(count_);
  for (const auto& entry : domains_) all.insert(all.end(), entry.second.begin(), entry.second.end());
  return all;
}

void CookieStore::Clear() {
  domains_.clear();
  count_ = 0;
}

}  // namespace tolmaro::net
