#pragma once
// The socket layer under the service exchange: IPv4 name resolution and one TCP connection,
// with finite waits. Every failure is a ServiceError whose number is the Windows Sockets number
// of the platform's error, so that the messages read the same on every system.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/service_error.h"

namespace tolmaro::net {

// The Windows Sockets number for an errno value of the POSIX socket calls (POSIX builds; on
// Windows the numbers are the system's own).
std::int32_t SocketNumberFromErrno(int error) noexcept;

// The IPv4 address of `host`, in host byte order. A dotted quad is used as it stands; any other
// name goes to the system's resolver (IPv4 only) and its first address is taken. Every failure
// is SocketFailure(11001) "Host not found.".
std::uint32_t ResolveIpv4(const std::string& host);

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
  // Connects to address:port (address in host byte order). A connect that takes longer than
  // `connect_timeout` fails with 10060; the connection then waits at most `io_timeout` for
  // each receive or send (a receive that runs out fails with ReadTimedOut()).
  Connection(std::uint32_t address, int port, std::chrono::milliseconds connect_timeout,
             std::chrono::milliseconds io_timeout);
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
