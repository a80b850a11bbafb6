// Placeholder until the cookie store lands: it keeps nothing, so no request carries cookie
// lines (which is already right for the first post of every client).
#include "net/cookie_store.h"

namespace tolmaro::net {

CookieStore::CookieStore(Clock clock) : clock_(std::move(clock)) {}

void CookieStore::TakeCookies(const HeaderFields&, const std::string&, const std::string&) {}

std::optional<CookieLines> CookieStore::LinesFor(const std::string&, int, const std::string&) {
  return std::nullopt;
}

std::vector<Cookie> CookieStore::Cookies() const { return {}; }

void CookieStore::Clear() { domains_.clear(); }

}  // namespace tolmaro::net
