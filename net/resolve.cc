// Name resolution, the same on every system: the numeric form is read here, so that no system
// resolver gets to read "010.0.0.1" as octal; every other name goes to the resolver. The
// system's resolver and the socket address are built here once, on the calls that both socket
// APIs share; what differs between them stays in socket_posix.cc and socket_win32.cc.
#include <optional>

#include "net/ascii_text.h"
#include "net/socket.h"
#include "net/socket_system.h"

namespace tolmaro::net {

std::uint32_t ResolveIpv4(const std::string& host, const Resolver& resolve) {
  if (const std::optional<std::uint32_t> numeric = ParseDottedQuad(host)) return *numeric;
  if (host.empty() || host.find('\0') != std::string::npos) throw SocketFailure(11001);
  const std::optional<std::uint32_t> found = resolve ? resolve(host) : SystemResolveIpv4(host);
  if (!found) throw SocketFailure(11001);
  return *found;
}

std::optional<std::uint32_t> SystemResolveIpv4(const std::string& name) {
  StartSockets();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    if (found != nullptr) ::freeaddrinfo(found);
    return std::nullopt;
  }
  std::optional<std::uint32_t> address;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
      break;
    }
  }
  ::freeaddrinfo(found);
  return address;
}

sockaddr_in Ipv4SocketAddress(std::uint32_t address, int port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(address);
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  return target;
}

}  // namespace tolmaro::net
