#pragma once
// The system's socket headers, and what the socket layer's sources share on top of them. Only
// net's socket layer includes this (socket_posix.cc, socket_win32.cc and the OS-neutral
// resolve.cc); the rest of the program sees net/socket.h.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>

namespace tolmaro::net {

// Readies the system's sockets before their first use: Windows Sockets is started once per
// process (a failure throws SocketFailure with its number); elsewhere there is nothing to do.
void StartSockets();

// The IPv4 socket address of address:port, both given in host byte order.
sockaddr_in Ipv4SocketAddress(std::uint32_t address, int port);

}  // namespace tolmaro::net
