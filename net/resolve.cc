// Name resolution, the same on every system: the numeric form is read here, so that no system
// resolver gets to read "010.0.0.1" as octal; every other name goes to the resolver.
#include "net/ascii_text.h"
#include "net/socket.h"

namespace tolmaro::net {

std::uint32_t ResolveIpv4(const std::string& host, const Resolver& resolve) {
  if (const std::optional<std::uint32_t> numeric = ParseDottedQuad(host)) return *numeric;
  if (host.empty() || host.find('\0') != std::string::npos) throw SocketFailure(11001);
  const std::optional<std::uint32_t> found = resolve ? resolve(host) : SystemResolveIpv4(host);
  if (!found) throw SocketFailure(11001);
  return *found;
}

}  // namespace tolmaro::net
