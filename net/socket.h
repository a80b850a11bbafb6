#pragma once
// The socket layer under the service exchange: IPv4 name resolution and one TCP connection,
// with finite waits. Every failure is a ServiceError whose number is the Windows Sockets number
// of the platform's error, so that the messages read the same on every system.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/service_error.h"

namespace tolmaro::net {

// The system's name lookup: the first IPv4 address of a host name, in host byte order; nothing
// when the name has none.
using Resolver = std::function<std::optional<std::uint32_t>(const std::string& name)>;

// Connects the socket `handle` to address:port (host byte order): gives 0 when it is connected,
// 10036 while the connect is still under way (the connection then waits for it, at most its
// connect time-out), otherwise the Windows Sockets number of the failure.
using ConnectStarter = int (*)(std::intptr_t handle, std::uint32_t address, int port);

// The Windows Sockets number for an errno value of the POSIX socket calls (POSIX builds; on
// Windows the numbers are the system's own).
std::int32_t SocketNumberFromErrno(int error) noexcept;

// The IPv4 address of `host`, in host byte order. Four decimal numbers separated by dots are
// used as they stand (ParseDottedQuad); any other name goes to `resolve`, the system's resolver
// when it is empty. Every failure is SocketFailure(11001) "Host not found.".
std::uint32_t ResolveIpv4(const std::string& host, const Resolver& resolve = {});

// The system's resolver, IPv4 only: the first address it gives for `name`.
std::optional<std::uint32_t> SystemResolveIpv4(const std::string& name);

// The system's connect, as a ConnectStarter.
int SystemStartConnect(std::intptr_t handle, std::uint32_t address, int port);

// Where the bytes of an answer come from. Receive fills `into` with 1 to `size` bytes and gives
// their number, or 0 when the peer has closed the connection; it throws ServiceError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Receive(char* into, std::size_t size) = 0;
};

// One TCP connection. Not copyable; closing twice is harmless.
class Connection : public ByteSource {
 public:
  // Connects to address:port (address in host byte order), the connect started by `start`
  // (SystemStartConnect when null). A connect that takes longer than `connect_timeout` fails
  // with 10060; the connection then waits at most `io_timeout` for each receive or send (a
  // receive that runs out fails with ReadTimedOut(), a send with 10060).
  Connection(std::uint32_t address, int port, std::chrono::milliseconds connect_timeout,
             std::chrono::milliseconds io_timeout, ConnectStarter start = nullptr);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void SendAll(const char* data, std::size_t size);
  std::size_t Receive(char* into, std::size_t size) override;

  // True when the peer has closed its side or the connection is broken (looked at without
  // waiting and without taking bytes).
  bool PeerClosed() const;
  void Close() noexcept;

 private:
  std::intptr_t handle_;
  std::chrono::milliseconds io_timeout_;
};

}  // namespace tolmaro::net
