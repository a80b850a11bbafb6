// The cookie store: what "Set-cookie" and "Set-cookie2" lines store, what goes out in the
// "Cookie" and "Cookie2" lines, expiry by the injected clock, and hostile input.
#include "net/cookie_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolmaro::net {
namespace {

using std::chrono::seconds;
using TimePoint = std::chrono::system_clock::time_point;

// Max-Age expiries below are written as kT0 plus the seconds.
constexpr std::int64_t kT0 = 1800000000;  // Fri, 15 Jan 2027 08:00:00 GMT
constexpr char kHost[] = "translate.example.com";
// Its directory is "/translate_a/", whose default cookie path is "/translate_a"; the speech path's
// directory is "/", giving the empty default path.
constexpr char kTranslatePath[] = "/translate_a/t";
constexpr char kSpeechPath[] = "/translate_tts";

// Seconds since the epoch as a system_clock time point, the form the store's clock returns.
TimePoint At(std::int64_t s) { return TimePoint(seconds(s)); }

// A store whose clock the test moves.
struct ClockedStore {
  // The clock lambda captures this and reads now at every call, so a test moves time by assigning
  // now. now is declared first, so it is set before the store; a copy of this struct would keep
  // reading the original's now.
  TimePoint now = At(kT0);
  CookieStore store{[this] { return now; }};
};

// What a stored cookie should look like; expiry in seconds since the epoch.
struct Want {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  std::optional<std::int64_t> expiry = std::nullopt;
  bool secure = false;
  std::vector<std::uint16_t> ports = {};
  bool has_port_list = false;
};

// Flattens a cookie to one line, so comparing vectors of these strings prints readable
// differences. The expiry is written in whole seconds and the port list only when has_port_list is
// set, each port followed by a comma, so an empty list with the flag still prints " ports=".
std::string Describe(const Cookie& c) {
  std::string s = c.name + "=" + c.value + " domain=" + c.domain + " path=" + c.path;
  if (c.expiry) {
    s += " expiry=" + std::to_string(
                          std::chrono::duration_cast<seconds>(c.expiry->time_since_epoch()).count());
  }
  if (c.secure) s += " secure";
  if (c.has_port_list) {
    s += " ports=";
    for (auto p : c.ports) s += std::to_string(p) + ",";
  }
  return s;
}

std::string Describe(const Want& w) {
  // Aggregate initialisation in Cookie's member order: name, value, domain, path, expiry, secure,
  // ports, has_port_list.
  Cookie c{w.name, w.value, w.domain, w.path, std::nullopt, w.secure, w.ports, w.has_port_list};
  if (w.expiry) c.expiry = At(*w.expiry);
  return Describe(c);
}

std::vector<std::string> DescribeAll(const std::vector<Cookie>& cookies) {
  std::vector<std::string> out;
  for (const auto& c : cookies) out.push_back(Describe(c));
  return out;
}

std::vector<std::string> DescribeAll(const std::vector<Want>& wants) {
  std::vector<std::string> out;
  for (const auto& w : wants) out.push_back(Describe(w));
  return out;
}

HeaderField SC(std::string value) { return {"Set-Cookie", std::move(value)}; }
HeaderField SC2(std::string value) { return {"Set-Cookie2", std::move(value)}; }

// The domain a cookie gets when it names none: a dot plus the request host.
const std::string kDomain = std::string(".") + kHost;

// Each case goes to a fresh store as one answer for a request to kHost at the translation path on
// port 80, unless host, path or port are given.
struct TakeCase {
  const char* reason;
  HeaderFields headers;
  std::vector<Want> want;
  std::string host = kHost;
  std::string path = kTranslatePath;
  int port = 80;
};

TEST(CookieStoreTake, StoresWhatTheRulesAccept) {
  // "big=" plus kMaxCookieBytes bytes passes the cookie limit by the name and '='; the long line
  // holds more than kMaxLineBytes bytes in its comment alone.
  const std::string big_value(kMaxCookieBytes, 'v');
  const std::string long_line = "a=1; Comment=" + std::string(kMaxLineBytes, 'c');
  // Max-Age counts from the clock, so Max-Age=60 taken at kT0 expires at kT0 + 60. A later
  // Set-cookie of the same name and domain takes the earlier one's place. A comma splits the line
  // only where a new cookie starts, so commas inside a date, a plain value or a quoted port list
  // stay.
  const std::vector<TakeCase> cases = {
      {"no attributes: domain is '.' + host, path the directory without its final '/'",
       {SC("a=1")},
       {{"a", "1", kDomain, "/translate_a"}}},
      {"request in the root directory: the default path is empty",
       {SC("a=1")},
       {{"a", "1", kDomain, ""}},
       kHost,
       kSpeechPath},
      {"a query after the path does not count for the directory",
       {SC("a=1")},
       {{"a", "1", kDomain, "/translate_a"}},
       kHost,
       "/translate_a/t?x=/y/z"},
      {"header names without regard to case",
       {{"SET-COOKIE", "a=1"}, {"set-cookie2", "b=2; Version=1"}},
       {{"a", "1", kDomain, "/translate_a"}, {"b", "2", kDomain, "/translate_a"}}},
      {"other header lines are not cookies",
       {{"Cookie", "a=1"}, {"Set-Cookie3", "b=2"}, {"X-Set-Cookie", "c=3"}},
       {}},
      {"blanks around name and value are dropped",
       {SC("  a  =  1  ;  Path = / ")},
       {{"a", "1", kDomain, "/"}}},
      {"Domain and Path attributes taken, names of attributes without regard to case",
       {SC("a=1; DOMAIN=.example.com; pAtH=/")},
       {{"a", "1", ".example.com", "/"}}},
      {"quoted attribute values lose their quotation marks",
       {SC2("a=1; Version=\"1\"; Domain=\".example.com\"; Path=\"/\"")},
       {{"a", "1", ".example.com", "/"}}},
      {"a quoted cookie value is kept as given and may hold ';' and ','",
       {SC("a=\"x; y, z=1\"; Path=/")},
       {{"a", "\"x; y, z=1\"", kDomain, "/"}}},
      {"the first of two equal attributes counts",
       {SC("a=1; Path=/; Path=/translate_a")},
       {{"a", "1", kDomain, "/"}}},
      {"Set-cookie: a Domain without a leading dot is rejected",
       {SC("a=1; Domain=example.com"), SC("b=2")},
       {{"b", "2", kDomain, "/translate_a"}}},
      {"Set-cookie2: a Domain without a leading dot gets one",
       {SC2("a=1; Version=1; Domain=example.com")},
       {{"a", "1", ".example.com", "/translate_a"}}},
      {"a Domain without an embedded dot is rejected",
       {SC("a=1; Domain=.com"), SC2("b=1; Version=1; Domain=com"), SC("c=1; Domain=."),
        SC("d=1; Domain=")},
       {}},
      {"a Domain that the host does not domain-match is rejected",
       {SC("a=1; Domain=.other.com"), SC("b=1; Domain=.ample.com"),
        SC2("c=1; Version=1; Domain=.example.org")},
       {}},
      {"a host whose part in front of the Domain holds a dot is rejected",
       {SC("a=1; Domain=.example.com"), SC("b=2; Domain=.b.example.com")},
       {{"b", "2", ".b.example.com", "/translate_a"}},
       "a.b.example.com"},
      {"a host may name its own domain with a leading dot",
       {SC("a=1; Domain=.Example.COM")},
       {{"a", "1", ".Example.COM", "/translate_a"}},
       "example.com"},
      {"an IP address host matches only itself",
       {SC("a=1; Domain=.0.0.1"), SC("b=2"), SC("c=3; Domain=.127.0.0.1")},
       {{"b", "2", ".127.0.0.1", "/translate_a"}, {"c", "3", ".127.0.0.1", "/translate_a"}},
       "127.0.0.1"},
      {"Set-cookie2: a single-label host may use Domain=.local",
       {SC2("a=1; Version=1; Domain=.local"), SC("b=1; Domain=.local")},
       {{"a", "1", ".local", "/translate_a"}},
       "localhost"},
      {"a Path that is no prefix of the request path is rejected; case does not count",
       {SC("a=1; Path=/other"), SC("b=2; Path=/TRANSLATE_A"), SC("c=3; Path=/translate_a/t/x"),
        SC("d=4; Path=/translate_a/t")},
       {{"b", "2", kDomain, "/TRANSLATE_A"}, {"d", "4", kDomain, "/translate_a/t"}}},
      {"an empty Path is a prefix of every path", {SC("a=1; Path=")}, {{"a", "1", kDomain, ""}}},
      {"a cookie without a name, or without '=', is rejected",
       {SC("=1"), SC("lonely"), SC("; Path=/"), SC(""), SC("b=2")},
       {{"b", "2", kDomain, "/translate_a"}}},
      {"an empty value is stored (it is not sent)",
       {SC("a=; Path=/"), SC("b")},
       {{"a", "", kDomain, "/"}}},
      {"Secure marks the cookie, with or without a value",
       {SC("a=1; Secure"), SC("b=2; secure=yes"), SC2("c=3; Version=1; Secure")},
       {{"a", "1", kDomain, "/translate_a", std::nullopt, true},
        {"b", "2", kDomain, "/translate_a", std::nullopt, true},
        {"c", "3", kDomain, "/translate_a", std::nullopt, true}}},
      {"Comment, CommentURL, Discard and Version change nothing stored",
       {SC2("a=1; Version=1; Comment=\"x; y\"; CommentURL=\"http://x/a,b=c\"; Discard")},
       {{"a", "1", kDomain, "/translate_a"}}},
      {"expires in the four date forms",
       {SC("a=1; expires=Wed, 09 Jun 2027 10:18:14 GMT"),
        SC("b=2; expires=Wednesday, 09-Jun-27 10:18:14 GMT"),
        SC("c=3; expires=Wed Jun  9 10:18:14 2027"),
        SC("d=4; expires=Wed, 09-Jun-2027 10:18:14 GMT")},
       {{"a", "1", kDomain, "/translate_a", 1812536294},
        {"b", "2", kDomain, "/translate_a", 1812536294},
        {"c", "3", kDomain, "/translate_a", 1812536294},
        {"d", "4", kDomain, "/translate_a", 1812536294}}},
      {"an expires that is no date leaves a cookie for the life of the store",
       {SC("a=1; expires=tomorrow"), SC("b=2; expires=")},
       {{"a", "1", kDomain, "/translate_a"}, {"b", "2", kDomain, "/translate_a"}}},
      {"Set-cookie2 knows no expires",
       {SC2("a=1; Version=1; expires=Wed, 09 Jun 2027 10:18:14 GMT")},
       {{"a", "1", kDomain, "/translate_a"}}},
      {"Max-Age counts from now and wins over expires",
       {SC("a=1; Max-Age=60"), SC("b=2; expires=Wed, 09 Jun 2027 10:18:14 GMT; Max-Age=\"3600\""),
        SC2("c=3; Version=1; Max-Age=1")},
       {{"a", "1", kDomain, "/translate_a", kT0 + 60},
        {"b", "2", kDomain, "/translate_a", kT0 + 3600},
        {"c", "3", kDomain, "/translate_a", kT0 + 1}}},
      {"a huge Max-Age is clamped, never overflows",
       {SC("a=1; Max-Age=99999999999999999999999999999999")},
       {{"a", "1", kDomain, "/translate_a", kT0 + kMaxLifetimeSeconds}}},
      {"a Max-Age that is no number is ignored",
       {SC("a=1; Max-Age=soon")},
       {{"a", "1", kDomain, "/translate_a"}}},
      {"Max-Age=0, a negative Max-Age or a past expires: not stored",
       {SC("a=1; Max-Age=0"), SC("b=2; Max-Age=-5"),
        SC("c=3; expires=Sun, 06 Nov 1994 08:49:37 GMT"), SC("d=4")},
       {{"d", "4", kDomain, "/translate_a"}}},
      {"several cookies in one Set-cookie line; the commas of a date stay in it",
       {SC("a=1; expires=Wed, 09 Jun 2027 10:18:14 GMT, b=2; Path=/, "
           "c=3; expires=Wednesday, 09-Jun-27 10:18:14 GMT")},
       {{"a", "1", kDomain, "/translate_a", 1812536294},
        {"b", "2", kDomain, "/"},
        {"c", "3", kDomain, "/translate_a", 1812536294}}},
      {"a comma that does not start a cookie stays in the value",
       {SC("a=x,y; Path=/")},
       {{"a", "x,y", kDomain, "/"}}},
      {"several cookies in one Set-cookie2 line; a quoted port list keeps its commas",
       {SC2("a=1; Version=1; Port=\"80,8080\", b=2; Version=1")},
       {{"a", "1", kDomain, "/translate_a", std::nullopt, false, {80, 8080}, true},
        {"b", "2", kDomain, "/translate_a"}}},
      {"Port without a value is the request's port",
       {SC2("a=1; Version=1; Port")},
       {{"a", "1", kDomain, "/translate_a", std::nullopt, false, {8080}, true}},
       kHost,
       kTranslatePath,
       8080},
      {"a port list without the request's port, or that is no list of ports: rejected",
       {SC2("a=1; Version=1; Port=\"81,8080\""), SC2("b=1; Version=1; Port=\"80,x\""),
        SC2("c=1; Version=1; Port=\"70000\""), SC2("d=1; Version=1; Port=\"\"")},
       {{"d", "1", kDomain, "/translate_a", std::nullopt, false, {80}, true}}},
      {"Set-cookie has no Port attribute",
       {SC("a=1; Port=\"81\"")},
       {{"a", "1", kDomain, "/translate_a"}}},
      {"a Set-cookie2 cookie replaces the Set-cookie one of the same name, before or after it",
       {SC("a=1; Path=/"), SC("b=2"), SC2("a=3; Version=1"), SC2("c=4; Version=1"), SC("c=5")},
       {{"b", "2", kDomain, "/translate_a"},
        {"a", "3", kDomain, "/translate_a"},
        {"c", "4", kDomain, "/translate_a"}}},
      {"one name per domain: the later cookie replaces the earlier in its place",
       {SC("a=1"), SC("b=2"), SC("a=3; Path=/")},
       {{"a", "3", kDomain, "/"}, {"b", "2", kDomain, "/translate_a"}}},
      {"the same name in two domains is two cookies; domains in first-stored order",
       {SC("a=1"), SC("a=2; Domain=.example.com"), SC("b=3")},
       {{"a", "1", kDomain, "/translate_a"},
        {"b", "3", kDomain, "/translate_a"},
        {"a", "2", ".example.com", "/translate_a"}}},
      {"domains compare without regard to case",
       {SC("a=1; Domain=.example.com"), SC("b=2; Domain=.EXAMPLE.com")},
       {{"a", "1", ".example.com", "/translate_a"}, {"b", "2", ".EXAMPLE.com", "/translate_a"}}},
      {"CR, LF and other control bytes in a name or value reject that cookie only",
       {SC("a=1\r\nX-Injected: yes"), SC("b=2\n"), SC(std::string("c=3\0x", 5)), SC("d\te=4"),
        SC("e=5\x7f"), SC("f g=6"), SC("h=\"x\ry\""), SC("ok=1, bad=\x01, ok2=2")},
       {{"ok", "1", kDomain, "/translate_a"}, {"ok2", "2", kDomain, "/translate_a"}}},
      {"bytes above 0x7F in a name or a value reject the cookie: request lines are ASCII",
       {SC("a=\xcf\xf0\xe8\xe2\xe5\xf2"), SC("\xe8\xec\xff=1"), SC("b=x\x80y"), SC("c=plain")},
       {{"c", "plain", kDomain, "/translate_a"}}},
      {"an unterminated quoted value rejects its cookie",
       {SC("a=\"abc; Path=/"), SC("b=2")},
       {{"b", "2", kDomain, "/translate_a"}}},
      {"a line over the size limit is ignored; a cookie over its limit is rejected",
       {SC(long_line), SC("big=" + big_value), SC("b=2")},
       {{"b", "2", kDomain, "/translate_a"}}},
  };
  // A fresh ClockedStore per case, so no case sees another's cookies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    ClockedStore s;
    s.store.TakeCookies(c.headers, c.host, c.path, c.port);
    EXPECT_EQ(DescribeAll(s.store.Cookies()), DescribeAll(c.want));
  }
}

TEST(CookieStoreTake, LaterAnswersReplaceInPlaceAndDelete) {
  ClockedStore s;
  s.store.TakeCookies({SC("a=1; Path=/"), SC("b=2; Path=/"), SC("c=3; Path=/")}, kHost,
                      kTranslatePath);
  // The second answer comes for the speech path; Path=/ is a prefix of it, so these cookies are
  // accepted and b is replaced in its second place.
  s.store.TakeCookies({SC("b=9; Path=/"), SC("d=4; Path=/")}, kHost, kSpeechPath);
  EXPECT_EQ(DescribeAll(s.store.Cookies()),
            DescribeAll(std::vector<Want>{{"a", "1", kDomain, "/"},
                                          {"b", "9", kDomain, "/"},
                                          {"c", "3", kDomain, "/"},
                                          {"d", "4", kDomain, "/"}}));
  // A server deletes with Max-Age=0 or a past date.
  s.store.TakeCookies({SC("a=x; Max-Age=0"), SC("c=x; expires=Sun, 06-Nov-1994 08:49:37 GMT")},
                      kHost, kTranslatePath);
  // Deleting leaves the remaining cookies in their order.
  EXPECT_EQ(DescribeAll(s.store.Cookies()),
            DescribeAll(std::vector<Want>{{"b", "9", kDomain, "/"}, {"d", "4", kDomain, "/"}}));
  // After a domain lost all its cookies, a new one is stored again.
  s.store.TakeCookies({SC("b=x; Max-Age=0"), SC("d=x; Max-Age=0")}, kHost, kTranslatePath);
  // After every cookie is deleted the store is empty, yet the next one for the same domain is
  // still taken.
  EXPECT_TRUE(s.store.Cookies().empty());
  s.store.TakeCookies({SC("e=5")}, kHost, kTranslatePath);
  EXPECT_EQ(s.store.Cookies().size(), 1u);
  s.store.Clear();
  EXPECT_TRUE(s.store.Cookies().empty());
  // With nothing stored, LinesFor gives no lines at all rather than empty ones.
  EXPECT_FALSE(s.store.LinesFor(kHost, 80, kSpeechPath));
}

TEST(CookieStoreTake, StoreIsBounded) {
  ClockedStore s;
  HeaderFields headers;
  // kMaxCookies + 20 distinct names, so the last 20 find the store full.
  for (std::size_t i = 0; i < kMaxCookies + 20; ++i) {
    headers.push_back(SC(std::string("c").append(std::to_string(i)).append("=v; Path=/")));
  }
  s.store.TakeCookies(headers, kHost, kTranslatePath);
  auto cookies = s.store.Cookies();
  ASSERT_EQ(cookies.size(), kMaxCookies);
  // The store keeps the first kMaxCookies and drops the rest; older cookies are not evicted for
  // new ones.
  EXPECT_EQ(cookies.back().name, std::string("c").append(std::to_string(kMaxCookies - 1)));
  // A full store still takes replacements and, after a deletion, a new cookie.
  s.store.TakeCookies({SC("c0=new; Path=/"), SC("c1=x; Max-Age=0"), SC("fresh=1; Path=/")}, kHost,
                      kTranslatePath);
  cookies = s.store.Cookies();
  // c0 is replaced in place and c1 deleted, and that freed slot lets fresh in at the end: the
  // count stays kMaxCookies and c2 moves up to index 1.
  ASSERT_EQ(cookies.size(), kMaxCookies);
  EXPECT_EQ(cookies.front().value, "new");
  EXPECT_EQ(cookies[1].name, "c2");
  EXPECT_EQ(cookies.back().name, "fresh");
}

// ParseCookieDate gives seconds since the epoch, or nullopt; the same moment in each accepted form
// gives the same count, and any extra, missing or out-of-range field rejects the whole text.
TEST(CookieDate, ReadsTheFormsServersSend) {
  const struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},     // RFC 1123
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},    // RFC 850
      {"Sun Nov  6 08:49:37 1994", 784111777},          // asctime
      {"Sun, 06-Nov-1994 08:49:37 GMT", 784111777},     // the common cookie form
      {"sun, 06 NOV 1994 08:49:37 utc", 784111777},     // case does not count
      {"06 November 1994 08:49:37", 784111777},         // no weekday, full month
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600},     // leap day
      {"Tue, 01 Jan 69 00:00:00 GMT", 3124224000},      // two-digit 69 is 2069
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},  // far future, no overflow
      {"Sun, 06 Nov 1994 08:49 GMT", 784111740},        // no seconds
      {"", std::nullopt},
      {"tomorrow", std::nullopt},
      {"Sun, 06 Nov 1994 GMT", std::nullopt},           // no time
      {"Sun, 06 1994 08:49:37 GMT", std::nullopt},      // no month
      {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},  // no such day
      {"Wed, 29 Feb 1995 08:49:37 GMT", std::nullopt},  // 1995 has no leap day
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 19940 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov Dec 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37:12 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT+0100", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT 08:49:37", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCookieDate(c.text), c.want);
  }
}

// For sending, a domain with a leading dot matches the host named by the rest and its subdomains
// at any depth, but only on a label boundary; an address host matches only its own dotted form,
// and a single-label host also matches ".local".
TEST(CookieDomain, DomainMatch) {
  const struct {
    const char* host;
    const char* domain;
    bool want;
  } cases[] = {
      {"example.com", "example.com", true},
      {"example.com", ".example.com", true},  // a host matches its own "." + host
      {"EXAMPLE.com", ".example.COM", true},
      {"www.example.com", ".example.com", true},
      {"a.b.example.com", ".example.com", true},  // sending allows any depth
      {"www.example.com", "example.com", false},  // a domain without a dot names one host
      {"wwwexample.com", ".example.com", false},
      {"example.com", ".www.example.com", false},
      {"127.0.0.1", ".127.0.0.1", true},
      {"127.0.0.1", ".0.0.1", false},  // no suffix match for an address
      {"localhost", ".local", true},   // a single-label host is host.local
      {"localhost", ".localhost", true},
      {"localhost", ".host", false},
      {"", ".example.com", false},
      {"example.com", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " ~ " + c.domain);
    EXPECT_EQ(DomainMatches(c.host, c.domain), c.want);
  }
}

// Sending: one store filled by one answer to the translation post, asked for many requests.
TEST(CookieStoreSend, ChoosesMatchingCookiesInStoredOrder) {
  ClockedStore s;
  s.store.TakeCookies(
      {SC("root=r; Path=/"), SC("deflt=d"), SC("sec=s; Path=/; Secure"), SC("empty=; Path=/"),
       SC("wide=w; Domain=.example.com; Path=/"),
       SC2("ported=p; Version=1; Path=/; Port=\"80,8080\""), SC("upper=u; Path=/Translate_A"),
       SC("deep=x; Path=/translate_a/t")},
      kHost, kTranslatePath);
  // All eight are stored, the Secure and the empty one included, and "/Translate_A" and
  // "/translate_a/t" pass as prefixes of the request path.
  ASSERT_EQ(s.store.Cookies().size(), 8u);
  const struct {
    const char* reason;
    const char* host;
    int port;
    const char* path;
    std::optional<std::string> want;  // value of the Cookie line; nothing: no cookie lines
  } cases[] = {
      {"speech post: Path=/ cookies of both domains, not the /translate_a ones", kHost, 80,
       kSpeechPath, "root=r; ported=p; wide=w"},
      {"translation post: its directory begins with /translate_a, case aside", kHost, 80,
       kTranslatePath, "root=r; deflt=d; ported=p; upper=u; wide=w"},
      {"directory compared without regard to case", kHost, 80, "/TRANSLATE_A/x",
       "root=r; deflt=d; ported=p; upper=u; wide=w"},
      {"a port outside the port list", kHost, 8081, kSpeechPath, "root=r; wide=w"},
      {"a port in the port list", kHost, 8080, kSpeechPath, "root=r; ported=p; wide=w"},
      {"host without regard to case", "TRANSLATE.Example.com", 80, kSpeechPath,
       "root=r; ported=p; wide=w"},
      {"another host of the wider domain", "www.example.com", 80, kSpeechPath, "wide=w"},
      {"the wider domain's own name", "example.com", 80, kSpeechPath, "wide=w"},
      {"a host of another domain: no cookie lines", "example.org", 80, kSpeechPath,
       std::nullopt},
      {"a host that merely ends in the same letters", "myexample.com", 80, kSpeechPath,
       std::nullopt},
  };
  // Lines list cookies in stored order, the kHost ones before wide, whose domain was stored later.
  // deep, whose path equals the whole translation path, is left out of every line, so sending does
  // not take the full request path as matching it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const auto lines = s.store.LinesFor(c.host, c.port, c.path);
    ASSERT_EQ(lines.has_value(), c.want.has_value());
    if (lines) {
      EXPECT_EQ(lines->cookie, *c.want);
      // Whenever any cookie goes out, the Cookie2 line is this 12-byte version mark.
      EXPECT_EQ(lines->cookie2, "$Version=\"1\"");
      EXPECT_EQ(lines->cookie2.size(), 12u);
    }
  }
  // Asking changes nothing stored.
  EXPECT_EQ(s.store.Cookies().size(), 8u);
}

TEST(CookieStoreSend, EmptyStoreAndOnlyUnsendableCookiesGiveNoLines) {
  ClockedStore s;
  EXPECT_FALSE(s.store.LinesFor(kHost, 80, kTranslatePath));
  s.store.TakeCookies({SC("sec=s; Path=/; Secure"), SC("empty=; Path=/")}, kHost, kTranslatePath);
  EXPECT_EQ(s.store.Cookies().size(), 2u);
  // Both are stored, yet neither goes out: LinesFor sends no Secure cookie and no empty value, so
  // no lines at all come back.
  EXPECT_FALSE(s.store.LinesFor(kHost, 80, kSpeechPath));
}

TEST(CookieStoreSend, ExpiredCookiesAreDroppedBeforeSending) {
  ClockedStore s;
  s.store.TakeCookies({SC("short=1; Path=/; Max-Age=60"),
                       SC("dated=2; Path=/; expires=Fri, 15-Jan-2027 09:00:00 GMT"),
                       SC("session=3; Path=/")},
                      kHost, kTranslatePath);
  // A second before Max-Age runs out, all three go out.
  s.now = At(kT0 + 59);
  ASSERT_TRUE(s.store.LinesFor(kHost, 80, kSpeechPath));
  EXPECT_EQ(s.store.LinesFor(kHost, 80, kSpeechPath)->cookie, "short=1; dated=2; session=3");
  s.now = At(kT0 + 60);  // Max-Age 60 ends now
  EXPECT_EQ(s.store.LinesFor(kHost, 80, kSpeechPath)->cookie, "dated=2; session=3");
  // LinesFor also removes expired cookies from the store, not only from the line.
  EXPECT_EQ(s.store.Cookies().size(), 2u);
  // By kT0 + 3600 the dated cookie has passed its expires too; only the session cookie, which has
  // no expiry, stays.
  s.now = At(kT0 + 3600);
  EXPECT_EQ(s.store.LinesFor(kHost, 80, kSpeechPath)->cookie, "session=3");
  EXPECT_EQ(DescribeAll(s.store.Cookies()),
            DescribeAll(std::vector<Want>{{"session", "3", kDomain, "/"}}));
  // A domain emptied by expiry takes cookies again.
  s.store.TakeCookies({SC("again=4; Max-Age=10; Domain=.example.com; Path=/")}, kHost, kSpeechPath);
  // Max-Age 10 taken at kT0 + 3600 ends at exactly kT0 + 3610, so again is already gone.
  s.now = At(kT0 + 3610);
  EXPECT_EQ(s.store.LinesFor(kHost, 80, kSpeechPath)->cookie, "session=3");
}

// The run's case: the translation answer sets cookies; the speech post, to the same host,
// carries back the one with Path "/", not the one that got the default path "/translate_a".
TEST(CookieStoreSend, TranslationCookiesReachTheSpeechPost) {
  ClockedStore s;
  // Before any answer the store is empty, so the first post carries no cookie lines.
  EXPECT_FALSE(s.store.LinesFor("127.0.0.1", 8123, kTranslatePath));  // the first post
  s.store.TakeCookies({{"Set-Cookie", "NID=abc123; expires=Wed, 09-Jun-2027 10:18:14 GMT; "
                                      "path=/; domain=.127.0.0.1; HttpOnly"},
                       {"Set-Cookie", "TR=x"}},
                      "127.0.0.1", kTranslatePath, 8123);
  // NID is sent: its domain .127.0.0.1 is the host's own dotted form and its path "/" prefixes the
  // speech path; TR got "/translate_a", which does not, and HttpOnly does not hold NID back.
  const auto lines = s.store.LinesFor("127.0.0.1", 8123, kSpeechPath);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->cookie, "NID=abc123");
  EXPECT_EQ(lines->cookie2, "$Version=\"1\"");
}

// RequestDirectory keeps the path up to and including its last '/' before any '?' or '#', so
// "/a#frag/x" gives "/"; an empty path gives "/".
TEST(CookieStoreTake, RequestDirectory) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"/translate_a/t", "/translate_a/"}, {"/translate_tts", "/"}, {"/", "/"},
      {"", "/"},  {"/a/b/?q=/x", "/a/b/"}, {"/a#frag/x", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(RequestDirectory(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace tolmaro::net
